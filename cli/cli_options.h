#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

// What the command line asks for, after parsing: plain values, checked, with the defaults filled in.
enum class CliCommand { Info, Write, StartUpdate, ModemSettings };
// "Dle výzvy", "Dle PC", and "Dle PC" reply-paced (the next telegram as soon as the reply is in).
enum class CliSendingMode { Prompt, Pc, Reply };

// modem-settings: what to change, as the dialog's fields would be left; nothing set reads the settings only.
// The PC's side lies in the configuration file; the device's side is reached through the modem (--dial).
struct ModemSettingsChanges {
    std::optional<QString> number;
    std::optional<bool> mute;
    std::optional<bool> pulse;
    std::optional<std::uint8_t> expanders;
    std::optional<std::uint8_t> rings;
    // Upper case, an AT command of at most 27 characters; empty removes the command.
    std::optional<QByteArray> command1;
    std::optional<QByteArray> command2;

    bool AnyOfTheDevice() const { return expanders || rings || command1 || command2; }
    bool Any() const { return number || mute || pulse || AnyOfTheDevice(); }
};

struct CliOptions {
    CliCommand command = CliCommand::Info;
    // `ports`: list the serial devices present in place of a command on a port.
    bool listPorts = false;
    QString image;     // write
    QStringList ports; // at least one; more than one only for write
    int device = 0;    // device list position: 0 the controller, 1-15 the expanders; the first of `devices`
    // Every device the command is for, in turn through the one port and call (--device 1-3,7); with
    // `everyExpander` the expander positions, of which those that do not answer are skipped.
    QList<int> devices{0};
    bool everyExpander = false;
    // Among every expander, a position that has not answered its identification by then is taken as empty.
    std::chrono::milliseconds absentExpanderWait = std::chrono::seconds{3};
    int packetLength = 130;
    CliSendingMode mode = CliSendingMode::Prompt;
    bool verify = true; // the controller's read-back
    bool yes = false;   // start-update without asking
    QString iniFile;
    std::optional<QString> dialNumber;
    std::optional<QString> password;
    bool hangUp = false;
    // A call lost during a command is dialled again this many times (--redial; 3 with --dial, else 0),
    // each after this pause, so the line and the far modem have settled.
    int redials = 0;
    // write: go on from a cut run's journal (--resume), or not (--no-resume); unset asks on a terminal and
    // starts from the beginning elsewhere.
    std::optional<bool> resume;
    std::chrono::milliseconds redialPause = std::chrono::seconds{3};
    std::uint32_t stallTimeoutS = 30;
    // A controller sub-page whose read-back differs this many times in a row ends the write with
    // kVerificationIncomplete: its flash cell is broken, and writing it again would never end.
    int maxRewrites = 5;
    bool json = false;
    QString traceFile;
    ModemSettingsChanges modemSettings;
};

// The process's exit codes, by the stage that ended the run.
namespace exit_code {
inline constexpr int kDone = 0;
inline constexpr int kUsage = 2;
inline constexpr int kPort = 3;
inline constexpr int kNoAnswer = 4;
inline constexpr int kDeviceRefused = 5;
inline constexpr int kImageRefused = 6;
inline constexpr int kVerificationIncomplete = 7;
inline constexpr int kCancelled = 8;
} // namespace exit_code

struct CliParseResult {
    std::optional<CliOptions> options; // nothing: print `text` and exit with `exitCode`
    QString text;
    int exitCode = exit_code::kUsage;
};

// "3", "1-15", "1,3,5", "0,2-4": the positions named, in order, each once; nothing when the text is none of
// these or names a position outside 0-15.
std::optional<QList<int>> ParseDeviceList(const QString& text);

// Parses the arguments (the program name first). `programFolder` is where the window keeps its configuration
// file, the default of --ini; the INI's sending mode and packet length are the defaults of --mode and
// --packet-length, so window and command line behave alike. `filesHelp` closes the help: where the files are.
CliParseResult ParseCliArguments(const QStringList& arguments, const QString& programFolder,
                                 const QString& filesHelp = QString());
