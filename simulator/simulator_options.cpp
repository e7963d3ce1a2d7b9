/*
 * Declares the simulator's command-line options and turns parsed values into SimulatorOptions laid
 * over given defaults. Small converters turn text into numbers, expander positions, a dial outcome
 * or a fault rule. Each throws std::invalid_argument with a message naming the option. Reading
 * refuses stray words first, then applies the family options and then the modem options. Only
 * options that were given change a default, and flag options can only switch a setting on.
 * ParseSimulatorOptions wraps the whole run and hands back either the options or the error text.
 */
#include "simulator/simulator_options.h"

#include "common/cp1250.h"

#include <QRegularExpression>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct DialOutcomeName {
    DialOutcome outcome;
    const char* name;
};

// One table serves both parsing and the help text, so the help lists exactly the names Outcome
// accepts, in this order.
constexpr std::array kDialOutcomeNames = {
    DialOutcomeName{DialOutcome::Connect, "connect"},
    DialOutcomeName{DialOutcome::Busy, "busy"},
    DialOutcomeName{DialOutcome::NoCarrier, "no-carrier"},
    DialOutcomeName{DialOutcome::NoDialtone, "no-dialtone"},
    DialOutcomeName{DialOutcome::NoAnswer, "no-answer"},
    DialOutcomeName{DialOutcome::Error, "error"},
    DialOutcomeName{DialOutcome::Silence, "silence"},
};

// "connect, busy, ... or silence"
QString DialOutcomeChoices() {
    QStringList names;
    for (const DialOutcomeName& entry : kDialOutcomeNames) {
        names.append(QString::fromLatin1(entry.name));
    }
    // With the seven names, the first six are joined by commas and the last follows " or ".
    // takeLast needs the table to be non-empty.
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

DialOutcome Outcome(const QString& text) {
    for (const DialOutcomeName& entry : kDialOutcomeNames) {
        // Exact, case-sensitive match: "Busy" is refused.
        if (text == QLatin1String(entry.name)) {
            return entry.outcome;
        }
    }
    throw std::invalid_argument("dial-outcome: \"" + text.toStdString() + "\" is none of " +
                                DialOutcomeChoices().toStdString());
}

std::uint32_t Number(const QString& text, const char* what) {
    bool ok = false;
    // Fails on anything but digits within the unsigned range, so "-1" or "4800bps" throws, naming
    // the option.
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
    // An empty value is not "none": it splits into one empty part, which fails the pattern below
    // and throws.
    if (text == "none") {
        return positions;
    }
    const QRegularExpression item(QStringLiteral("^(\\d+)(?:-(\\d+))?$"));
    // Each part is trimmed, so "1, 3-5" works. Positions are kept in the order given, repeats
    // included.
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
    // Without '=', indexOf gives -1 and left(-1) yields the whole text. Both that case and an
    // unknown name end in the same error.
    const qsizetype equals = text.indexOf('=');
    const std::optional<Fault> fault = FaultFromName(text.left(equals).toStdString());
    if (equals < 0 || !fault) {
        throw std::invalid_argument("fault: \"" + text.toStdString() +
                                    "\" is not NAME=every:N or NAME=probability");
    }
    const QString rule = text.mid(equals + 1);
    // "every:" is six characters, so "NAME=every:5" leaves "5" for Number. A bad count is reported
    // under the name "every".
    if (rule.startsWith("every:")) {
        faults.Rule(*fault) = FaultRule::Every(Number(rule.mid(6), "every"));
        return;
    }
    bool ok = false;
    const double probability = rule.toDouble(&ok);
    // Both ends are allowed: "0" and "1" pass, "1.5" throws.
    if (!ok || probability < 0.0 || probability > 1.0) {
        throw std::invalid_argument("fault: probability \"" + rule.toStdString() + "\" is not within 0-1");
    }
    // A later rule for the same fault replaces an earlier one, since each one assigns the fault's
    // single rule.
    faults.Rule(*fault) = FaultRule::WithProbability(probability);
}

void ReadFamilyOptions(const QCommandLineParser& parser, FamilyConfig& family) {
    if (parser.isSet("baud")) {
        family.lineBaud = Number(parser.value("baud"), "baud");
    }
    if (parser.isSet("expanders")) {
        family.SetExpandersPresent(Positions(parser.value("expanders")));
    }
    if (parser.isSet("password")) {
        // Converted to CP1250 bytes; the unit's 8-byte limit is not checked here.
        family.modemLink.password = UnicodeToCp1250(parser.value("password")).toStdString();
    }
    if (parser.isSet("prompt-period")) {
        family.prompts.periodMs = Number(parser.value("prompt-period"), "prompt-period");
    }
    if (parser.isSet("prompt-kind")) {
        const QString kind = parser.value("prompt-kind");
        if (kind != "memory" && kind != "parameter") {
            throw std::invalid_argument("prompt-kind must be memory or parameter");
        }
        family.prompts.kind = kind == "memory" ? PromptKind::Memory : PromptKind::Parameter;
    }
    // The flag can only add to the default; no option turns it off.
    family.dtrKeyed = family.dtrKeyed || parser.isSet("dtr-keyed");
    if (parser.isSet("seed")) {
        family.faults.seed = Number(parser.value("seed"), "seed");
    }
    // Rules apply in command-line order.
    for (const QString& rule : parser.values("fault")) {
        AddFault(family.faults, rule);
    }
}

void ReadModemOptions(const QCommandLineParser& parser, HayesModemConfig& modem) {
    // Read even without --modem, so a modem given by the defaults can still be tuned.
    if (parser.isSet("dial-outcome")) {
        modem.dialOutcome = Outcome(parser.value("dial-outcome"));
    }
    if (parser.isSet("connect-delay")) {
        modem.connectDelayMs = Number(parser.value("connect-delay"), "connect-delay");
    }
    if (parser.isSet("connect-speed")) {
        modem.connectSpeed = Number(parser.value("connect-speed"), "connect-speed");
    }
    ResultCodeStyle& style = modem.resultStyle;
    style.bareConnect = style.bareConnect || parser.isSet("bare-connect");
    style.crOnly = style.crOnly || parser.isSet("cr-only");
    style.lowerCase = style.lowerCase || parser.isSet("lower-case");
    if (parser.isSet("split-results")) {
        style.splitGapMs = Number(parser.value("split-results"), "split-results");
    }
    if (parser.isSet("drop-carrier-after-ms")) {
        modem.dropCarrierAfterMs = Number(parser.value("drop-carrier-after-ms"), "drop-carrier-after-ms");
    }
    if (parser.isSet("drop-carrier-after-bytes")) {
        modem.dropCarrierAfterBytes =
            Number(parser.value("drop-carrier-after-bytes"), "drop-carrier-after-bytes");
    }
}

} // namespace

void AddSimulatorOptions(QCommandLineParser& parser) {
    // Entries with a third element take a value; the others are flags.
    parser.addOptions({
        {"baud", "The devices' line rate in bit/s (default 4800).", "rate"},
        {"expanders", "Expander positions present, e.g. 1,3-5, or none (default 1).", "list"},
        {"password", "The modem-link unit's password (at most 8 bytes).", "text"},
        {"prompt-period", "Controller prompt period in ms (default 0: none).", "ms"},
        {"prompt-kind", "memory or parameter (default memory).", "kind"},
        {"dtr-keyed",
         "On the direct line, lose what is sent while DTR is down (on a port of the tool: a pseudo-terminal "
         "has no DTR)."},
        {"modem", "Put a Hayes modem and a telephone line in front of the devices."},
        {"dial-outcome", "How a dial ends: " + DialOutcomeChoices() + " (default connect).", "outcome"},
        {"connect-delay", "Dial to outcome in ms (default 2000).", "ms"},
        {"connect-speed", "Speed reported after CONNECT, and the line's (default 9600).", "bps"},
        {"bare-connect", "Report CONNECT without the speed."},
        {"cr-only", "End result code lines with CR alone, not CR LF."},
        {"lower-case", "Send result codes in lower case."},
        {"split-results",
         "Send each result code in two pieces, ms apart; the first ends after the code's first word.", "ms"},
        {"drop-carrier-after-ms", "Drop the carrier this long after CONNECT (default 0: never).", "ms"},
        {"drop-carrier-after-bytes",
         "Drop the carrier once this many data bytes have crossed the telephone line, both ways together "
         "(default 0: never).",
         "n"},
        {"fault", "A fault: NAME=every:N or NAME=probability; the names are listed below. May be repeated.",
         "rule"},
        {"seed", "Seed of the fault generator (default 1).", "n"},
    });
}

SimulatorOptions ReadSimulatorOptions(const QCommandLineParser& parser, SimulatorOptions defaults) {
    // Refused before anything else is read, so a misspelt value detached from its option is
    // reported rather than ignored.
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        throw std::invalid_argument("\"" + stray.join(' ').toStdString() + "\" belongs to no option");
    }
    SimulatorOptions options = std::move(defaults);
    ReadFamilyOptions(parser, options.family);
    ReadModemOptions(parser, options.family.modem);
    options.withModem = options.withModem || parser.isSet("modem");
    return options;
}

QString FaultHelp() {
    QString help = "\nFaults (--fault NAME=...):\n";
    // Each name is padded to 16 columns on the left, so the descriptions line up.
    for (const FaultKind& kind : kFaultKinds) {
        help += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromLatin1(kind.name), -16)
                    .arg(QString::fromLatin1(kind.description));
    }
    return help;
}

std::variant<SimulatorOptions, QString> ParseSimulatorOptions(const QStringList& options,
                                                              const SimulatorOptions& defaults) {
    QCommandLineParser parser;
    AddSimulatorOptions(parser);
    // QCommandLineParser takes the first element as the program name, so one is put in front.
    // Unknown options or missing values come back as the parser's text.
    if (!parser.parse(QStringList{QStringLiteral("simulator")} + options)) {
        return parser.errorText();
    }
    try {
        return ReadSimulatorOptions(parser, defaults);
    } catch (const std::invalid_argument& error) {
        return QString::fromStdString(error.what());
    }
}
