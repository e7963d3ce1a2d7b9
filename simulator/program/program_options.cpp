#include "simulator/program/program_options.h"

#include "common/cp1250.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <stdexcept>

namespace {

std::uint32_t Number(const QString& text, const char* what) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok) {
        throw std::invalid_argument(std::string(what) + " must be a whole number, not \"" +
                                    text.toStdString() + "\"");
    }
    return value;
}

// "1,3-5" -> 1, 3, 4, 5; "none" -> nothing.
std::vector<int> Positions(const QString& text) {
    std::vector<int> positions;
    if (text == "none") {
        return positions;
    }
    const QRegularExpression item(QStringLiteral("^(\\d+)(?:-(\\d+))?$"));
    for (const QString& part : text.split(',')) {
        const QRegularExpressionMatch match = item.match(part.trimmed());
        if (!match.hasMatch()) {
            throw std::invalid_argument("expanders: \"" + part.toStdString() + "\" is no position or range");
        }
        const int first = match.captured(1).toInt();
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        for (int position = first; position <= last; ++position) {
            positions.push_back(position);
        }
    }
    return positions;
}

// NAME=every:N or NAME=P (a probability).
void AddFault(FaultConfig& faults, const QString& text) {
    const qsizetype equals = text.indexOf('=');
    const std::optional<Fault> fault = FaultFromName(text.left(equals).toStdString());
    if (equals < 0 || !fault) {
        throw std::invalid_argument("fault: \"" + text.toStdString() +
                                    "\" is not NAME=every:N or NAME=probability");
    }
    const QString rule = text.mid(equals + 1);
    if (rule.startsWith("every:")) {
        faults.Rule(*fault) = FaultRule::Every(Number(rule.mid(6), "every"));
        return;
    }
    bool ok = false;
    const double probability = rule.toDouble(&ok);
    if (!ok || probability < 0.0 || probability > 1.0) {
        throw std::invalid_argument("fault: probability \"" + rule.toStdString() + "\" is not within 0-1");
    }
    faults.Rule(*fault) = FaultRule::WithProbability(probability);
}

DialOutcome Outcome(const QString& text) {
    if (text == "connect") {
        return DialOutcome::Connect;
    }
    if (text == "busy") {
        return DialOutcome::Busy;
    }
    if (text == "no-carrier") {
        return DialOutcome::NoCarrier;
    }
    if (text == "error") {
        return DialOutcome::Error;
    }
    if (text == "silence") {
        return DialOutcome::Silence;
    }
    throw std::invalid_argument("dial-outcome: \"" + text.toStdString() +
                                "\" is none of connect, busy, no-carrier, "
                                "error, silence");
}

} // namespace

std::variant<ProgramOptions, ProgramOptionsError> ParseProgramOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Serves the simulated KDT350 device family on a pseudo-terminal. Prints "
                                     "the terminal's path on the first "
                                     "line, runs until interrupted or until standard input (a pipe or "
                                     "terminal) closes, then reports what each "
                                     "device holds.");
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption baud("baud", "Line rate in bit/s (default 4800).", "rate", "4800");
    const QCommandLineOption expanders(
        "expanders", "Expander positions present, e.g. 1,3-5, or none (default 1).", "list", "1");
    const QCommandLineOption password("password", "The modem-link unit's password (at most 8 bytes).",
                                      "text");
    const QCommandLineOption promptPeriod("prompt-period",
                                          "Controller prompt period in ms (default 0: none).", "ms", "0");
    const QCommandLineOption promptKind("prompt-kind", "memory or parameter (default memory).", "kind",
                                        "memory");
    const QCommandLineOption modem("modem",
                                   "Put a Hayes modem and a telephone line in front of the devices.");
    const QCommandLineOption dialOutcome("dial-outcome", "connect, busy, no-carrier, error or silence.",
                                         "outcome", "connect");
    const QCommandLineOption connectDelay("connect-delay", "Dial to outcome in ms (default 2000).", "ms",
                                          "2000");
    const QCommandLineOption connectSpeed(
        "connect-speed", "Speed reported after CONNECT, and the line's (default 9600).", "bps", "9600");
    const QCommandLineOption fault(
        "fault",
        "A fault: NAME=every:N or NAME=probability; NAME is drop-request, "
        "duplicate-reply, late-reply, corrupt-byte, insert-garbage, split-reply, "
        "drop-carrier or flawed-write. May be repeated.",
        "rule");
    const QCommandLineOption seed("seed", "Seed of the fault generator (default 1).", "n", "1");
    const QCommandLineOption json("json", "Report as JSON.");
    parser.addOptions({help, baud, expanders, password, promptPeriod, promptKind, modem, dialOutcome,
                       connectDelay, connectSpeed, fault, seed, json});
    if (!parser.parse(arguments)) {
        return ProgramOptionsError{parser.errorText(), false};
    }
    if (parser.isSet(help)) {
        return ProgramOptionsError{parser.helpText(), true};
    }
    try {
        ProgramOptions options;
        options.baud = Number(parser.value(baud), "baud");
        options.family.lineBaud = options.baud;
        options.family.SetExpandersPresent(Positions(parser.value(expanders)));
        if (parser.isSet(password)) {
            options.family.modemLink.password = UnicodeToCp1250(parser.value(password)).toStdString();
        }
        options.family.prompts.periodMs = Number(parser.value(promptPeriod), "prompt-period");
        if (parser.value(promptKind) != "memory" && parser.value(promptKind) != "parameter") {
            throw std::invalid_argument("prompt-kind must be memory or parameter");
        }
        options.family.prompts.kind =
            parser.value(promptKind) == "memory" ? PromptKind::Memory : PromptKind::Parameter;
        options.family.faults.seed = Number(parser.value(seed), "seed");
        for (const QString& rule : parser.values(fault)) {
            AddFault(options.family.faults, rule);
        }
        options.withModem = parser.isSet(modem);
        options.family.modem.dialOutcome = Outcome(parser.value(dialOutcome));
        options.family.modem.connectDelayMs = Number(parser.value(connectDelay), "connect-delay");
        options.family.modem.connectSpeed = Number(parser.value(connectSpeed), "connect-speed");
        options.json = parser.isSet(json);
        return options;
    } catch (const std::invalid_argument& error) {
        return ProgramOptionsError{QString::fromStdString(error.what()), false};
    }
}
