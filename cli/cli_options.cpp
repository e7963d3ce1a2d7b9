#include "cli/cli_options.h"

#include "common/funkce.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

constexpr char kIniFileName[] = "KDT350Update.ini";

const QString kHelpText = QStringLiteral(R"(
Commands:
  info             read the identification of the chosen device
  write IMAGE      write the image (*.enc) into the chosen device; the controller's
                   sub-pages are read back and compared unless --no-verify
  start-update     start the newly written program of an expander (asks first
                   unless --yes)

Examples:
  kdt350update-cli info --port COM1 --device 0
  kdt350update-cli write firmware.enc --port simulator --device 1 --mode pc
  kdt350update-cli write fw.enc --port /dev/ttyUSB0 --port /dev/ttyUSB1 --json
  kdt350update-cli start-update --port COM1 --device 3 --yes
  kdt350update-cli info --port simulator-modem --dial 123 --password KDT350MD --hangup

Exit codes:
  0 done, 2 usage, 3 port, 4 no answer (stall), 5 device refused (login, short
  serial number), 6 image refused, 7 verification could not complete,
  8 cancelled (Ctrl-C cancels a write as "Zrušit zápis" does)
)");

struct Parsed {
    CliOptions options;
    QString error;
};

std::optional<int> IntegerIn(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= low && value <= high ? std::optional<int>(value) : std::nullopt;
}

} // namespace

CliParseResult ParseCliArguments(const QStringList& arguments, const QString& programFolder) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes firmware into the KDT350 family and reads its "
                                                    "identification, without a window.") +
                                     kHelpText);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("info, write or start-update"));
    parser.addPositionalArgument(QStringLiteral("image"), QStringLiteral("the image for write"),
                                 QStringLiteral("[image]"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("This help."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("COM<n> as the window maps it, a device path, simulator or "
                       "simulator-modem; repeat it to write several devices at once."),
        QStringLiteral("port"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("0 the controller (default), 1-15 the expanders."),
                                    QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption packetLength(QStringLiteral("packet-length"),
                                          QStringLiteral("26, 52 or 130 data bytes a telegram (default: the "
                                                         "configuration's, else 130)."),
                                          QStringLiteral("bytes"));
    const QCommandLineOption mode(
        QStringLiteral("mode"),
        QStringLiteral("prompt (\"Dle výzvy\"), pc (\"Dle PC\") or reply (\"Dle PC\", the "
                       "next telegram as soon as the reply is in); default: the "
                       "configuration's."),
        QStringLiteral("mode"));
    const QCommandLineOption noVerify(QStringLiteral("no-verify"), QStringLiteral("Do not read back."));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("start-update without asking."));
    const QCommandLineOption ini(
        QStringLiteral("ini"),
        QStringLiteral("Configuration file (default: the window's, beside the program)."),
        QStringLiteral("file"));
    const QCommandLineOption dial(QStringLiteral("dial"),
                                  QStringLiteral("Dial this number through the modem first."),
                                  QStringLiteral("number"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("The device password (default: the stored one, else a "
                                                     "prompt on a terminal)."),
                                      QStringLiteral("password"));
    const QCommandLineOption hangUp(QStringLiteral("hangup"),
                                    QStringLiteral("Hang up the modem at the end."));
    const QCommandLineOption stall(
        QStringLiteral("stall-timeout"),
        QStringLiteral("End a run that made no progress for this long (default 30)."),
        QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per event on stdout."));
    const QCommandLineOption trace(
        QStringLiteral("trace"), QStringLiteral("Write a wire trace to this file."), QStringLiteral("file"));
    parser.addOptions({help, port, device, packetLength, mode, noVerify, yes, ini, dial, password, hangUp,
                       stall, json, trace});

    if (!parser.parse(arguments)) {
        return {std::nullopt, parser.errorText(), exit_code::kUsage};
    }
    if (parser.isSet(help)) {
        return {std::nullopt, parser.helpText(), exit_code::kDone};
    }

    CliOptions o;
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    if (command == QLatin1String("info")) {
        o.command = CliCommand::Info;
    } else if (command == QLatin1String("write")) {
        o.command = CliCommand::Write;
        o.image = positional.value(1);
        if (o.image.isEmpty()) {
            return {std::nullopt, QStringLiteral("write needs an image file"), exit_code::kUsage};
        }
    } else if (command == QLatin1String("start-update")) {
        o.command = CliCommand::StartUpdate;
    } else {
        return {std::nullopt,
                command.isEmpty() ? QStringLiteral("no command: info, write or start-update (see --help)")
                                  : QStringLiteral("unknown command: ") + command,
                exit_code::kUsage};
    }
    const qsizetype expected = o.command == CliCommand::Write ? 2 : 1;
    if (positional.size() > expected) {
        return {std::nullopt, QStringLiteral("unexpected argument: ") + positional.at(expected),
                exit_code::kUsage};
    }

    o.ports = parser.values(port);
    if (o.ports.isEmpty()) {
        return {std::nullopt, QStringLiteral("--port is required"), exit_code::kUsage};
    }
    if (o.ports.size() > 1 && o.command != CliCommand::Write) {
        return {std::nullopt, QStringLiteral("several --port only with write"), exit_code::kUsage};
    }
    const auto deviceValue = IntegerIn(parser.value(device), 0, 15);
    if (!deviceValue) {
        return {std::nullopt, QStringLiteral("--device must be 0-15"), exit_code::kUsage};
    }
    o.device = *deviceValue;

    o.iniFile = parser.isSet(ini) ? parser.value(ini)
                                  : QDir(programFolder).filePath(QString::fromLatin1(kIniFileName));
    const int configuredLength = ReadIniValue(o.iniFile, QStringLiteral("Komunikace"),
                                              QStringLiteral("DelkaPaketu"), TIniValueType::Integer, 130)
                                     .toInt();
    const QString lengthText =
        parser.isSet(packetLength) ? parser.value(packetLength) : QString::number(configuredLength);
    if (lengthText != QLatin1String("26") && lengthText != QLatin1String("52") &&
        lengthText != QLatin1String("130")) {
        if (parser.isSet(packetLength)) {
            return {std::nullopt, QStringLiteral("--packet-length must be 26, 52 or 130"), exit_code::kUsage};
        }
        o.packetLength = 130;
    } else {
        o.packetLength = lengthText.toInt();
    }

    if (parser.isSet(mode)) {
        const QString m = parser.value(mode);
        if (m == QLatin1String("prompt")) {
            o.mode = CliSendingMode::Prompt;
        } else if (m == QLatin1String("pc")) {
            o.mode = CliSendingMode::Pc;
        } else if (m == QLatin1String("reply")) {
            o.mode = CliSendingMode::Reply;
        } else {
            return {std::nullopt, QStringLiteral("--mode must be prompt, pc or reply"), exit_code::kUsage};
        }
    } else {
        const bool byPc = ReadIniValue(o.iniFile, QStringLiteral("Program"), QStringLiteral("Cekej na vyzvu"),
                                       TIniValueType::Integer, 0)
                              .toInt() == 1;
        const bool replyPaced =
            ReadIniValue(o.iniFile, QStringLiteral("Program"), QStringLiteral("Odesilat po odpovedi"),
                         TIniValueType::Boolean, false)
                .toBool();
        o.mode = !byPc ? CliSendingMode::Prompt : (replyPaced ? CliSendingMode::Reply : CliSendingMode::Pc);
    }

    o.verify = !parser.isSet(noVerify);
    o.yes = parser.isSet(yes);
    if (parser.isSet(dial)) {
        o.dialNumber = parser.value(dial);
    }
    if (parser.isSet(password)) {
        o.password = parser.value(password);
    }
    o.hangUp = parser.isSet(hangUp);
    const auto stallValue = IntegerIn(parser.value(stall), 1, 86400);
    if (!stallValue) {
        return {std::nullopt, QStringLiteral("--stall-timeout must be 1-86400 seconds"), exit_code::kUsage};
    }
    o.stallTimeoutS = static_cast<std::uint32_t>(*stallValue);
    o.json = parser.isSet(json);
    o.traceFile = parser.value(trace);
    return {o, QString(), exit_code::kDone};
}
