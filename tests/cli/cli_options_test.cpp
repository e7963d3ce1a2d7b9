/*
 * Tests ParseCliArguments directly, without running the program. It returns either options or,
 * when there are none, an exit code and a text. The refusal test checks every bad command line for
 * the usage code and a message, and the defaults test compares the parsed options with what
 * ReadProgramSettings gives the window for the same configuration file. Configuration values are
 * written between parses, so later parses see them. The help test only checks that the text names
 * every option, example command and exit code. Each test uses a fresh temporary folder as the
 * place where the configuration file is looked up.
 */
#include "cli/cli_options.h"

#include "common/configuration_keys.h"
#include "common/funkce.h"
#include "session/program_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Prepends the program name as the first argument, so cases list only the real arguments. The
// folder is where the default configuration file is expected.
CliParseResult Parse(const QStringList& arguments, const QString& folder) {
    return ParseCliArguments(QStringList{QStringLiteral("kdt350update-cli")} + arguments, folder);
}

// Every way a command line can be wrong ends with the usage code and says what is wrong.
TEST(CliOptions, BadCommandLinesAreRefusedWithTheUsageCode) {
    QTemporaryDir dir;
    // Each case pairs arguments with a substring the text must contain, not the whole message. For
    // example, the --device case refuses both 16 and "x" as outside 0-15. The --ini case passes
    // the folder itself, which "cannot be read" as a file, and the last case names a password file
    // that is never created.
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "no command"},
        {{"flash", "--port", "COM1"}, "unknown command: flash"},
        {{"write", "--port", "COM1"}, "write needs an image file"},
        {{"info"}, "--port is required"},
        {{"info", "--port", "COM1", "--port", "COM2"}, "several --port only with write"},
        {{"info", "--port", "COM1", "--device", "16"}, "--device must be 0-15"},
        {{"info", "--port", "COM1", "--device", "x"}, "--device must be 0-15"},
        {{"info", "--port", "COM1", "--packet-length", "64"}, "--packet-length must be 26, 52 or 130"},
        {{"info", "--port", "COM1", "--mode", "fast"}, "--mode must be prompt, pc or reply"},
        {{"info", "--port", "COM1", "--stall-timeout", "0"}, "--stall-timeout must be"},
        {{"write", "fw.enc", "--port", "COM1", "--max-rewrites", "0"}, "--max-rewrites must be 1-1000"},
        {{"write", "fw.enc", "--port", "COM1", "--max-rewrites", "x"}, "--max-rewrites must be 1-1000"},
        {{"info", "--port", "COM1", "--bogus"}, "bogus"},
        {{"info", "extra", "--port", "COM1"}, "unexpected argument: extra"},
        {{"modem-settings", "--port", "COM1", "--dial", "1", "--rings", "256"}, "--rings: Neplatný počet!"},
        {{"modem-settings", "--port", "COM1", "--dial", "1", "--expanders", "-1"},
         "--expanders: Neplatný počet!"},
        {{"modem-settings", "--port", "COM1", "--dial", "1", "--at1", "XYZ"}, "--at1: Neplatný AT příkaz!"},
        {{"modem-settings", "--port", "COM1", "--dial", "1", "--at2", "AT&F&C1&D2S0=1X4M0L0E0Q0V1W2"},
         "--at2: Neplatný AT příkaz!"},
        {{"modem-settings", "--port", "COM1", "--dial", "1", "--at1", "ATŽ"}, "--at1: Neplatný AT příkaz!"},
        {{"modem-settings", "--port", "COM1", "--expanders", "3"}, "need --dial"},
        {{"modem-settings", "--port", "COM1", "--mute", "maybe"}, "--mute must be yes or no"},
        {{"modem-settings", "--port", "COM1", "--dialling", "rotary"}, "--dialling must be tone or pulse"},
        {{"info", "--port", "COM1", "--number", "123"}, "only with modem-settings"},
        {{"ports", "--number", "123"}, "only with modem-settings"},
        {{"info", "--port", "COM1", "--ini", dir.path()}, "cannot be read"},
        {{"info", "--port", "COM1", "--dial", "1", "--redial", "100"}, "--redial must be 0-99"},
        {{"info", "--port", "COM1", "--redial", "2"}, "--redial needs --dial"},
        {{"write", "fw.enc", "--port", "COM1", "--resume", "--no-resume"}, "exclude each other"},
        {{"info", "--port", "COM1", "--resume"}, "only with write"},
        {{"ports", "--port", "COM1"}, "no --port"},
        {{"info", "--port", "COM1", "--password", "x", "--password-file", "p"}, "exclude each other"},
        {{"info", "--port", "COM1", "--password-file", dir.filePath("missing")}, "--password-file"},
    };
    // Each case needs three things: no options, exit_code::kUsage, and the message somewhere in
    // the text. The streamed text shows what was said instead.
    for (const auto& [arguments, message] : cases) {
        const CliParseResult result = Parse(arguments, dir.path());
        EXPECT_FALSE(result.options.has_value()) << message;
        EXPECT_EQ(result.exitCode, exit_code::kUsage) << message;
        EXPECT_TRUE(result.text.contains(QString::fromUtf8(message))) << result.text.toStdString();
    }
}

// Without options the command line does what the window would with the same configuration file, and
// without a configuration file it starts from the window's own defaults, read by the function both front
// ends call.
TEST(CliOptions, DefaultsComeFromTheWindowsConfiguration) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QString::fromLatin1(config_keys::kIniFileName));
    // The fresh folder has no configuration file yet, so these are the built-in defaults.
    const CliParseResult unconfigured = Parse({"info", "--port", "COM1"}, dir.path());
    ASSERT_TRUE(unconfigured.options) << unconfigured.text.toStdString();
    // Reads the same missing file the window would, so both front ends' defaults can be compared.
    const ProgramSettings window = ReadProgramSettings(ini);
    EXPECT_EQ(unconfigured.options->iniFile, ini);
    EXPECT_EQ(unconfigured.options->packetLength, config_keys::kDefaultPacketLength);
    EXPECT_EQ(unconfigured.options->packetLength, window.packetLength);
    // "Dle výzvy" unless the configuration says "Dle PC".
    ASSERT_EQ(window.sendingMode, config_keys::kDefaultSendingMode);
    ASSERT_EQ(window.replyPaced, config_keys::kDefaultReplyPaced);
    EXPECT_EQ(unconfigured.options->mode, CliSendingMode::Prompt);

    // With a packet length of 52 and "Cekej na vyzvu" set to 1, the parser must give 52 and Pc
    // mode below.
    WriteIniValue(ini, "Komunikace", "DelkaPaketu", TIniValueType::Integer, 52);
    WriteIniValue(ini, "Program", "Cekej na vyzvu", TIniValueType::Integer, 1);
    // Two --port values are allowed with write and kept in the order given. "simulator" is taken
    // as a port name like any other.
    const CliParseResult result =
        Parse({"write", "fw.enc", "--port", "simulator", "--port", "COM3"}, dir.path());
    ASSERT_TRUE(result.options) << result.text.toStdString();
    const CliOptions& o = *result.options;
    EXPECT_EQ(o.command, CliCommand::Write);
    EXPECT_EQ(o.image, QStringLiteral("fw.enc"));
    EXPECT_EQ(o.ports, (QStringList{"simulator", "COM3"}));
    EXPECT_EQ(o.iniFile, ini);
    EXPECT_EQ(o.packetLength, 52);
    EXPECT_EQ(o.mode, CliSendingMode::Pc);
    // The options the configuration does not set get fixed defaults: verify on, a 30 s stall
    // timeout, 5 rewrites, no redials without --dial, and resume left unset.
    EXPECT_TRUE(o.verify);
    EXPECT_EQ(o.stallTimeoutS, 30u);
    EXPECT_EQ(o.maxRewrites, 5);
    EXPECT_EQ(o.redials, 0);
    EXPECT_FALSE(o.resume.has_value());

    // Every general option at once. The explicit --mode prompt wins over the Pc mode the
    // configuration now gives.
    const CliParseResult given =
        Parse({"start-update", "--port",          "COM1",   "--device",        "3",      "--yes",
               "--no-verify",  "--mode",          "prompt", "--packet-length", "26",     "--dial",
               "0601",         "--password",      "pw",     "--hangup",        "--json", "--trace",
               "t.txt",        "--stall-timeout", "5",      "--max-rewrites",  "2"},
              dir.path());
    ASSERT_TRUE(given.options) << given.text.toStdString();
    EXPECT_EQ(given.options->device, 3);
    EXPECT_TRUE(given.options->yes);
    EXPECT_FALSE(given.options->verify);
    EXPECT_EQ(given.options->mode, CliSendingMode::Prompt);
    EXPECT_EQ(given.options->packetLength, 26);
    EXPECT_EQ(given.options->dialNumber, QStringLiteral("0601"));
    EXPECT_EQ(given.options->password, QStringLiteral("pw"));
    EXPECT_TRUE(given.options->hangUp);
    EXPECT_TRUE(given.options->json);
    EXPECT_EQ(given.options->traceFile, QStringLiteral("t.txt"));
    EXPECT_EQ(given.options->stallTimeoutS, 5u);
    EXPECT_EQ(given.options->maxRewrites, 2);
    // Without --redial, a command with --dial gets 3 redials, not 0.
    EXPECT_EQ(given.options->redials, 3) << "a dialled command dials again by default";
    // An explicit --redial 0 is kept even with --dial. --no-resume makes resume false, which
    // differs from unset.
    const CliParseResult redial = Parse(
        {"write", "fw.enc", "--port", "COM1", "--dial", "1", "--redial", "0", "--no-resume"}, dir.path());
    ASSERT_TRUE(redial.options) << redial.text.toStdString();
    EXPECT_EQ(redial.options->redials, 0);
    EXPECT_EQ(redial.options->resume, false);

    // "ats0=2" must come back upper-cased as bytes. An empty --at2 is accepted and yields an empty
    // command.
    const CliParseResult settings =
        Parse({"modem-settings", "--port", "COM1", "--dial", "1", "--number", "0602", "--mute", "no",
               "--dialling", "pulse", "--expanders", "4", "--rings", "0", "--at1", "ats0=2", "--at2", ""},
              dir.path());
    ASSERT_TRUE(settings.options) << settings.text.toStdString();
    const ModemSettingsChanges& changes = settings.options->modemSettings;
    EXPECT_EQ(changes.number, QStringLiteral("0602"));
    EXPECT_EQ(changes.mute, false);
    EXPECT_EQ(changes.pulse, true);
    EXPECT_EQ(changes.expanders, 4);
    EXPECT_EQ(changes.rings, 0);
    EXPECT_EQ(changes.command1, QByteArray("ATS0=2"));
    EXPECT_EQ(changes.command2, QByteArray()) << "an empty command removes it";
    // Without any change options modem-settings only reads, so Any() is false.
    const CliParseResult readOnly = Parse({"modem-settings", "--port", "COM1"}, dir.path());
    ASSERT_TRUE(readOnly.options) << readOnly.text.toStdString();
    EXPECT_FALSE(readOnly.options->modemSettings.Any());

    // Adding the reply-paced key turns the configured default into Reply, yet --mode pc still
    // overrides it.
    WriteIniValue(ini, "Program", "Odesilat po odpovedi", TIniValueType::Boolean, true);
    const CliParseResult replyPaced = Parse({"info", "--port", "COM1"}, dir.path());
    ASSERT_TRUE(replyPaced.options) << replyPaced.text.toStdString();
    EXPECT_EQ(replyPaced.options->mode, CliSendingMode::Reply);
    const CliParseResult byOption = Parse({"info", "--port", "COM1", "--mode", "pc"}, dir.path());
    ASSERT_TRUE(byOption.options) << byOption.text.toStdString();
    EXPECT_EQ(byOption.options->mode, CliSendingMode::Pc);
}

// Help ends with kDone rather than the usage code. Each listed word must appear somewhere in the
// text; order and the wording around it are not checked. No folder is given.
TEST(CliOptions, HelpListsEveryOptionAnExamplePerCommandAndTheExitCodes) {
    const CliParseResult result = Parse({"--help"}, QString());
    EXPECT_EQ(result.exitCode, exit_code::kDone);
    for (const char* word : {"--port",
                             "--device",
                             "--packet-length",
                             "--mode",
                             "--no-verify",
                             "--yes",
                             "--ini",
                             "--dial",
                             "--password",
                             "--hangup",
                             "--stall-timeout",
                             "--max-rewrites",
                             "--redial",
                             "--resume",
                             "--no-resume",
                             "--json",
                             "--trace",
                             "--password-file",
                             "is visible to every",
                             "--version",
                             "kdt350update-cli ports",
                             "kdt350update-cli info",
                             "kdt350update-cli write",
                             "kdt350update-cli start-update",
                             "kdt350update-cli modem-settings",
                             "--number",
                             "--mute",
                             "--dialling",
                             "--expanders",
                             "--rings",
                             "--at1",
                             "--at2",
                             "6 image refused",
                             "7 verification could not complete",
                             "8 cancelled"}) {
        EXPECT_TRUE(result.text.contains(QString::fromLatin1(word))) << word;
    }
}

} // namespace
