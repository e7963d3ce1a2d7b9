/*
 * Turns the command line into a CliOptions for the tool. ParseCliArguments declares every option
 * once through OptionSet and lets QCommandLineParser parse. It answers --help and --version
 * directly, then runs four readers in a fixed order: the command, then the ports and devices with
 * the configuration file's defaults, then the run options and password, then the modem-settings
 * changes. Each reader fills its part of the shared CliOptions and returns either an empty string
 * or the first problem, which becomes a usage error. ParseDeviceList expands the lists and ranges
 * of --device.
 */
#include "cli/cli_options.h"

#include "cli/given_password.h"
#include "common/configuration_keys.h"
#include "common/funkce.h"
#include "common/ini_file.h"
#include "common/program_version.h"
#include "modem/at_command_record.h"
#include "modem/modem_texts.h"
#include "modem/settings_count.h"
#include "session/program_settings.h"
#include "update/page_layout.h"

#include <QCommandLineParser>
#include <QDir>

#include <functional>

namespace {

// Appended to the parser's application description, so it is printed in --help between the usage
// line and the generated option list.
const QString kHelpText = QStringLiteral(R"(
Commands:
  info             read the identification of the chosen device
  write IMAGE      write the image (*.enc) into the chosen device; the controller's
                   sub-pages are read back and compared unless --no-verify
  start-update     start the newly written program of an expander (asks first
                   unless --yes)
  modem-settings   show the modem settings: the PC's in the configuration file and,
                   with --dial, the device's; with --number, --mute, --dialling,
                   --expanders, --rings, --at1 or --at2 change them
  ports            list the serial devices present (path, description, USB ids,
                   serial number) and the COM names that reach each; no --port

Examples:
  kdt350update-cli info --port COM1 --device 0
  kdt350update-cli write firmware.enc --port simulator --device 1 --mode pc
  kdt350update-cli write fw.enc --port /dev/ttyUSB0 --port /dev/ttyUSB1 --json
  kdt350update-cli start-update --port COM1 --device 3 --yes
  kdt350update-cli info --port simulator-modem --dial 123 --password KDT350MD --hangup
  kdt350update-cli write fw.enc --port COM2 --dial 123 --redial 5
  kdt350update-cli write fw.enc --port COM1 --resume
  kdt350update-cli write exp.enc --port COM2 --dial 123 --device 1-15 --hangup
  kdt350update-cli ports --json
  KDT350_PASSWORD=KDT350MD kdt350update-cli info --port simulator-modem --dial 123 --hangup
  kdt350update-cli modem-settings --port simulator-modem --dial 123 --rings 5 --at1 ATS0=2

Exit codes:
  0 done, 2 usage or configuration file, 3 port (also: lost while open, the
  modem link lost or not connected), 4 no answer (stall), 5 device refused
  (the password three times, short serial number, a modem setting the unit
  lacks or confirms otherwise), 6 image refused, 7 verification could not complete (no read-back
  within --stall-timeout, or one sub-page read back wrong --max-rewrites times
  in a row), 8 cancelled (Ctrl-C cancels a write as "Zrušit zápis" does)
)");

// Yields a value only when the whole text parses as an int within low..high inclusive. With 0..99,
// "5" gives 5, while "100", "5x" and "" give nullopt.
std::optional<int> IntegerIn(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= low && value <= high ? std::optional<int>(value) : std::nullopt;
}

// Only the exact lower-case words are accepted; "Yes" or "1" give nullopt, which the --mute check
// turns into an error.
std::optional<bool> YesOrNo(const QString& text) {
    if (text == QLatin1String("yes")) {
        return true;
    }
    if (text == QLatin1String("no")) {
        return false;
    }
    return std::nullopt;
}

// Every option of the command line, each declared once for the parser and for reading its value.
struct OptionSet {
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("This help.")};
    const QCommandLineOption version{QStringLiteral("version"), QStringLiteral("The program's version.")};
    const QCommandLineOption port{
        QStringLiteral("port"),
        QStringLiteral("COM<n> as the window maps it, a device path, simulator or "
                       "simulator-modem; repeat it to write several devices at once."),
        QStringLiteral("port")};
    // The default "0" means parser.value on this option is never empty, so ReadLine always has
    // device text to parse.
    const QCommandLineOption device{
        QStringLiteral("device"),
        QStringLiteral("0 the controller (default), 1-15 the expanders; a list "
                       "(1,3,5) or range (1-15) does each in turn through one port "
                       "and call, expanders every expander that answers."),
        QStringLiteral("n"), QStringLiteral("0")};
    // No default value here: when the option is absent, ReadLine takes the configuration file's
    // packet length.
    const QCommandLineOption packetLength{QStringLiteral("packet-length"),
                                          QStringLiteral("26, 52 or 130 data bytes a telegram (default: the "
                                                         "configuration's, else 130)."),
                                          QStringLiteral("bytes")};
    const QCommandLineOption mode{
        QStringLiteral("mode"),
        QStringLiteral("prompt (\"Dle výzvy\"), pc (\"Dle PC\") or reply (\"Dle PC\", the "
                       "next telegram as soon as the reply is in); default: the "
                       "configuration's."),
        QStringLiteral("mode")};
    const QCommandLineOption noVerify{QStringLiteral("no-verify"), QStringLiteral("Do not read back.")};
    const QCommandLineOption yes{QStringLiteral("yes"), QStringLiteral("start-update without asking.")};
    const QCommandLineOption ini{
        QStringLiteral("ini"),
        QStringLiteral("Configuration file (default: the window's, beside the program)."),
        QStringLiteral("file")};
    const QCommandLineOption dial{QStringLiteral("dial"),
                                  QStringLiteral("Dial this number through the modem first."),
                                  QStringLiteral("number")};
    const QCommandLineOption password{
        QStringLiteral("password"),
        QStringLiteral(
            "The device password. VALUE is visible to every local user (ps, /proc, shell history): "
            "prefer - (one line from standard input), --password-file or KDT350_PASSWORD. Default: "
            "the stored one, then a prompt on a terminal."),
        QStringLiteral("VALUE|-")};
    const QCommandLineOption passwordFile{QStringLiteral("password-file"),
                                          QStringLiteral("The device password: the first line of this file."),
                                          QStringLiteral("file")};
    const QCommandLineOption hangUp{QStringLiteral("hangup"),
                                    QStringLiteral("Hang up the modem at the end.")};
    const QCommandLineOption redial{
        QStringLiteral("redial"),
        QStringLiteral("Dial again this many times when the call is lost during a command (default 3 "
                       "with --dial): a write goes on where it stood, info and start-update are repeated."),
        QStringLiteral("n")};
    const QCommandLineOption resume{
        QStringLiteral("resume"),
        QStringLiteral("write: go on without asking where an earlier run of the same image into the same "
                       "device was cut.")};
    const QCommandLineOption noResume{QStringLiteral("no-resume"),
                                      QStringLiteral("write: start from the beginning without asking.")};
    // The default text "30" goes through the same range check as a typed value, so ReadRun always
    // finds a number in 1..86400.
    const QCommandLineOption stall{
        QStringLiteral("stall-timeout"),
        QStringLiteral("End a run that made no progress for this long (default 30)."),
        QStringLiteral("seconds"), QStringLiteral("30")};
    const QCommandLineOption maxRewrites{
        QStringLiteral("max-rewrites"),
        QStringLiteral("write: give up (exit 7) once one sub-page of the controller has read back wrong this "
                       "many times in a row (default 5)."),
        QStringLiteral("n"), QStringLiteral("5")};
    const QCommandLineOption json{QStringLiteral("json"),
                                  QStringLiteral("One JSON object per event on stdout.")};
    const QCommandLineOption trace{
        QStringLiteral("trace"), QStringLiteral("Write a wire trace to this file."), QStringLiteral("file")};
    const QCommandLineOption number{QStringLiteral("number"),
                                    QStringLiteral("modem-settings: the number the window dials."),
                                    QStringLiteral("number")};
    const QCommandLineOption mute{QStringLiteral("mute"),
                                  QStringLiteral("modem-settings: mute the modem while dialling, yes or no."),
                                  QStringLiteral("yes|no")};
    const QCommandLineOption dialling{QStringLiteral("dialling"),
                                      QStringLiteral("modem-settings: tone or pulse dialling."),
                                      QStringLiteral("tone|pulse")};
    const QCommandLineOption expanders{QStringLiteral("expanders"),
                                       QStringLiteral("modem-settings: the device's expander count, 0-255."),
                                       QStringLiteral("n")};
    const QCommandLineOption rings{QStringLiteral("rings"),
                                   QStringLiteral("modem-settings: the rings before the device's modem "
                                                  "answers, 0-255 (software 2.12 on)."),
                                   QStringLiteral("n")};
    const QCommandLineOption at1{QStringLiteral("at1"),
                                 QStringLiteral("modem-settings: the device's first user AT command; an "
                                                "empty one removes it."),
                                 QStringLiteral("command")};
    const QCommandLineOption at2{QStringLiteral("at2"),
                                 QStringLiteral("modem-settings: the device's second user AT command."),
                                 QStringLiteral("command")};

    // An option left out of this list would be rejected by the parser as unknown; all 27 members
    // appear here.
    QList<QCommandLineOption> All() const {
        return {help, version,  port,         device, packetLength, mode,      noVerify, yes,   ini,
                dial, password, passwordFile, hangUp, redial,       resume,    noResume, stall, maxRewrites,
                json, trace,    number,       mute,   dialling,     expanders, rings,    at1,   at2};
    }
};

// The command and its image. An empty text when they are right, else what is wrong.
QString ReadCommand(const QCommandLineParser& parser, CliOptions& o) {
    // QStringList::value returns an empty string past the end, so a missing command or image is
    // caught by the isEmpty checks rather than by an out-of-range index.
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    if (command == QLatin1String("info")) {
        o.command = CliCommand::Info;
    } else if (command == QLatin1String("write")) {
        o.command = CliCommand::Write;
        o.image = positional.value(1);
        if (o.image.isEmpty()) {
            return QStringLiteral("write needs an image file");
        }
    } else if (command == QLatin1String("start-update")) {
        o.command = CliCommand::StartUpdate;
    } else if (command == QLatin1String("modem-settings")) {
        o.command = CliCommand::ModemSettings;
    } else if (command == QLatin1String("ports")) {
        // "ports" sets only listPorts and leaves o.command at its default. ReadLine then forbids
        // --port for it, and the argument count below expects the command alone.
        o.listPorts = true;
    } else {
        return command.isEmpty()
                   ? QStringLiteral(
                         "no command: info, write, start-update, modem-settings or ports (see --help)")
                   : QStringLiteral("unknown command: ") + command;
    }
    // write takes the command and its image; every other command takes only itself. For example,
    // "info x" fails naming "x".
    const qsizetype expected = o.command == CliCommand::Write ? 2 : 1;
    if (positional.size() > expected) {
        return QStringLiteral("unexpected argument: ") + positional.at(expected);
    }
    return QString();
}

// The ports, the device and what the configuration file gives as defaults.
QString ReadLine(const QCommandLineParser& parser, const OptionSet& set, const QString& programFolder,
                 CliOptions& o) {
    // Every --port occurrence is kept in the order given; several are refused below for any
    // command but write.
    o.ports = parser.values(set.port);
    if (o.listPorts && !o.ports.isEmpty()) {
        return QStringLiteral("ports lists every port: no --port");
    }
    if (o.ports.isEmpty() && !o.listPorts) {
        return QStringLiteral("--port is required");
    }
    if (o.ports.size() > 1 && o.command != CliCommand::Write) {
        return QStringLiteral("several --port only with write");
    }
    const QString deviceText = parser.value(set.device);
    // The word "expanders" stands for the range 1-15 and also sets everyExpander.
    o.everyExpander = deviceText == QLatin1String("expanders");
    const auto devices =
        o.everyExpander ? ParseDeviceList(QStringLiteral("1-15")) : ParseDeviceList(deviceText);
    if (!devices) {
        return QStringLiteral("--device must be 0-15, a list (1,3,5), a range (1-15) or expanders");
    }
    if (devices->size() > 1 && o.command != CliCommand::Write && o.command != CliCommand::Info) {
        return QStringLiteral("several devices only with write and info");
    }
    // A list of devices is done in turn through one port and one call, so it cannot be combined
    // with several ports.
    if (devices->size() > 1 && o.ports.size() > 1) {
        return QStringLiteral("several devices only through one --port");
    }
    o.devices = *devices;
    // ParseDeviceList returns at least one device whenever it succeeds, since each accepted part
    // adds low..high, so front() has a value. For "3,1" it is 3.
    o.device = devices->front();

    // Without --ini, the configuration file is looked for beside the program under its configured
    // name.
    o.iniFile = parser.isSet(set.ini)
                    ? parser.value(set.ini)
                    : QDir(programFolder).filePath(QString::fromLatin1(config_keys::kIniFileName));
    // A scripted run on defaults in place of the configured port map and settings would do the wrong thing
    // quietly.
    if (IniFileUnreadable(o.iniFile)) {
        return QStringLiteral(
                   "the configuration file %1 cannot be read (a folder, or no permission to read it)")
            .arg(QDir::toNativeSeparators(o.iniFile));
    }
    // The configuration's sending mode and packet length are the defaults of --mode and --packet-length.
    const ProgramSettings settings = ReadProgramSettings(o.iniFile);
    o.packetLength = settings.packetLength;
    if (parser.isSet(set.packetLength)) {
        // The 0..kPageOnWire range check turns non-numbers and out-of-range values into nullopt;
        // IsValidPacketLength then narrows what remains to the lengths it allows.
        const auto length = IntegerIn(parser.value(set.packetLength), 0, TPageLayout::kPageOnWire);
        if (!length || !TPageLayout::IsValidPacketLength(*length)) {
            return QStringLiteral("--packet-length must be 26, 52 or 130");
        }
        o.packetLength = *length;
    }

    if (parser.isSet(set.mode)) {
        const QString m = parser.value(set.mode);
        if (m == QLatin1String("prompt")) {
            o.mode = CliSendingMode::Prompt;
        } else if (m == QLatin1String("pc")) {
            o.mode = CliSendingMode::Pc;
        } else if (m == QLatin1String("reply")) {
            o.mode = CliSendingMode::Reply;
        } else {
            return QStringLiteral("--mode must be prompt, pc or reply");
        }
    } else {
        // Only a stored sending mode of 1 selects "Dle PC"; any other value gives prompt mode.
        // Within "Dle PC", the stored reply-paced flag picks reply over pc.
        const bool byPc = settings.sendingMode == 1;
        o.mode = !byPc ? CliSendingMode::Prompt
                       : (settings.replyPaced ? CliSendingMode::Reply : CliSendingMode::Pc);
    }
    return QString();
}

QString ReadRun(const QCommandLineParser& parser, const OptionSet& set, CliOptions& o) {
    // Verification is on unless --no-verify is present.
    o.verify = !parser.isSet(set.noVerify);
    o.yes = parser.isSet(set.yes);
    if (parser.isSet(set.dial)) {
        o.dialNumber = parser.value(set.dial);
    }
    // ReadGivenPassword chooses among the option's value, the file and standard input. Its own
    // error text is returned unchanged as the usage error.
    const GivenPassword given = ReadGivenPassword(
        parser.isSet(set.password) ? std::optional(parser.value(set.password)) : std::nullopt,
        parser.isSet(set.passwordFile) ? std::optional(parser.value(set.passwordFile)) : std::nullopt, stdin);
    if (!given.error.isEmpty()) {
        return given.error;
    }
    o.password = given.password;
    o.hangUp = parser.isSet(set.hangUp);
    // Three redials are the default once a number is dialled, and none without one. An explicit
    // --redial overrides this. A positive count without --dial is refused, while --redial 0 is
    // accepted either way.
    o.redials = o.dialNumber ? 3 : 0;
    if (parser.isSet(set.redial)) {
        const auto redials = IntegerIn(parser.value(set.redial), 0, 99);
        if (!redials) {
            return QStringLiteral("--redial must be 0-99");
        }
        if (*redials > 0 && !o.dialNumber) {
            return QStringLiteral("--redial needs --dial: only a call can be dialled again");
        }
        o.redials = *redials;
    }
    // When neither option is given, o.resume is left as it was. Otherwise it is true for --resume
    // and false for --no-resume.
    if (parser.isSet(set.resume) || parser.isSet(set.noResume)) {
        if (parser.isSet(set.resume) && parser.isSet(set.noResume)) {
            return QStringLiteral("--resume and --no-resume exclude each other");
        }
        if (o.command != CliCommand::Write) {
            return QStringLiteral("--resume and --no-resume only with write");
        }
        o.resume = parser.isSet(set.resume);
    }
    // parser.value falls back to the option's default "30", so an absent option still passes
    // through this range check.
    const auto stallValue = IntegerIn(parser.value(set.stall), 1, 86400);
    if (!stallValue) {
        return QStringLiteral("--stall-timeout must be 1-86400 seconds");
    }
    o.stallTimeoutS = static_cast<std::uint32_t>(*stallValue);
    const auto rewritesValue = IntegerIn(parser.value(set.maxRewrites), 1, 1000);
    if (!rewritesValue) {
        return QStringLiteral("--max-rewrites must be 1-1000");
    }
    o.maxRewrites = *rewritesValue;
    o.json = parser.isSet(set.json);
    // The trace path is an empty string when --trace is absent.
    o.traceFile = parser.value(set.trace);
    return QString();
}

QString ReadModemSettings(const QCommandLineParser& parser, const OptionSet& set, CliOptions& o) {
    ModemSettingsChanges& changes = o.modemSettings;
    if (parser.isSet(set.number)) {
        changes.number = parser.value(set.number);
    }
    if (parser.isSet(set.mute)) {
        // YesOrNo's nullopt is stored in changes.mute, so the empty optional itself is the test
        // for a bad word.
        changes.mute = YesOrNo(parser.value(set.mute));
        if (!changes.mute) {
            return QStringLiteral("--mute must be yes or no");
        }
    }
    if (parser.isSet(set.dialling)) {
        const QString d = parser.value(set.dialling);
        if (d != QLatin1String("tone") && d != QLatin1String("pulse")) {
            return QStringLiteral("--dialling must be tone or pulse");
        }
        changes.pulse = d == QLatin1String("pulse");
    }
    // Both counts are parsed and checked alike. The error names the option by its first name, for
    // example "--rings: " followed by the invalid-count text.
    for (const auto& [option, count] :
         {std::pair{&set.expanders, &changes.expanders}, {&set.rings, &changes.rings}}) {
        if (parser.isSet(*option)) {
            *count = SettingsCountFromText(parser.value(*option));
            if (!*count) {
                return QStringLiteral("--%1: %2").arg(option->names().front(), modem_texts::kInvalidCount);
            }
        }
    }
    // The two AT commands go through TypedATCommand. An unusable one is reported as "--at1: " or
    // "--at2: " with the invalid-command text.
    for (const auto& [option, command] :
         {std::pair{&set.at1, &changes.command1}, {&set.at2, &changes.command2}}) {
        if (parser.isSet(*option)) {
            *command = TypedATCommand(parser.value(*option));
            if (!*command) {
                return QStringLiteral("--%1: %2")
                    .arg(option->names().front(), modem_texts::kInvalidATCommand);
            }
        }
    }
    // Checked only after every value is parsed, so a malformed value is reported before a change
    // given with the wrong command.
    if (changes.Any() && o.command != CliCommand::ModemSettings) {
        return QStringLiteral("--number, --mute, --dialling, --expanders, --rings, --at1 and --at2 only with "
                              "modem-settings");
    }
    // Device-side changes need --dial because they reach the device through the modem. PC-side
    // ones (--number, --mute, --dialling) do not.
    if (changes.AnyOfTheDevice() && !o.dialNumber) {
        return QStringLiteral("--expanders, --rings, --at1 and --at2 need --dial: the device's settings are "
                              "reached through the modem");
    }
    return QString();
}

} // namespace

// Each comma-separated part is one number or a low-high range within 0..15, with spaces around the
// numbers trimmed. Duplicates are dropped, keeping first-seen order. For example, "3,1-4" gives
// 3,1,2,4, while "5-2", "1-2-3", "16" or an empty part such as in "1," fail the whole text.
std::optional<QList<int>> ParseDeviceList(const QString& text) {
    QList<int> devices;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList bounds = part.split(QLatin1Char('-'));
        const auto low = IntegerIn(bounds.value(0).trimmed(), 0, 15);
        const auto high = bounds.size() == 2 ? IntegerIn(bounds.value(1).trimmed(), 0, 15) : low;
        if (bounds.size() > 2 || !low || !high || *low > *high) {
            return std::nullopt;
        }
        for (int d = *low; d <= *high; ++d) {
            if (!devices.contains(d)) {
                devices.append(d);
            }
        }
    }
    return devices;
}

CliParseResult ParseCliArguments(const QStringList& arguments, const QString& programFolder,
                                 const QString& filesHelp) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes firmware into the KDT350 family and reads its "
                                                    "identification, without a window.") +
                                     kHelpText);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("info, write, start-update, modem-settings or ports"));
    parser.addPositionalArgument(QStringLiteral("image"), QStringLiteral("the image for write"),
                                 QStringLiteral("[image]"));
    const OptionSet set;
    parser.addOptions(set.All());

    // A parse error, such as an unknown option or a missing value, returns the parser's own text
    // as a usage error.
    if (!parser.parse(arguments)) {
        return {std::nullopt, parser.errorText(), exit_code::kUsage};
    }
    // --help and --version return before any reader runs, so they succeed without a command or
    // --port.
    if (parser.isSet(set.help)) {
        return {std::nullopt, parser.helpText() + filesHelp, exit_code::kDone};
    }
    if (parser.isSet(set.version)) {
        return {std::nullopt, QStringLiteral("kdt350update-cli ") + QLatin1String(kProgramVersion),
                exit_code::kDone};
    }
    CliOptions o;
    // In this order, each on what the ones before it read; the first that finds something wrong ends it.
    const std::function<QString()> steps[] = {
        [&] { return ReadCommand(parser, o); }, [&] { return ReadLine(parser, set, programFolder, o); },
        [&] { return ReadRun(parser, set, o); }, [&] { return ReadModemSettings(parser, set, o); }};
    // ReadLine relies on the command read by ReadCommand. ReadRun needs the command for --resume.
    // ReadModemSettings needs both the command and the dial number read by ReadRun.
    for (const auto& step : steps) {
        if (const QString error = step(); !error.isEmpty()) {
            return {std::nullopt, error, exit_code::kUsage};
        }
    }
    // Options are returned only when all four readers found nothing wrong, and then always with
    // kDone.
    return {o, QString(), exit_code::kDone};
}
