/*
 * Turns a simulated device family, and optionally its modem, into a JSON report. One helper per
 * device kind builds an object from the device's accessors, and shared helpers decode texts,
 * hex-dump records, hash firmware and tally commands. FamilyReport puts these together.
 * FamilyReportText then flattens any such object into indented lines through AppendValue and
 * AppendText, which call each other to descend into nested objects and arrays.
 */
#include "simulator/family_report.h"

#include "common/cp1250.h"
#include "simulator/device_text.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QStringList>

#include <map>
#include <string>

namespace {

// TextOf stops at the first zero byte; only what precedes it is decoded from code page 1250.
QString Text(std::span<const std::uint8_t> field) {
    const std::string text = TextOf(field);
    return Cp1250ToUnicode(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// toHex with a separator gives lowercase pairs: CR LF becomes "0d 0a".
QString Hex(std::span<const std::uint8_t> bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
            .toHex(' '));
}

QJsonObject Firmware(const FirmwareArea& area) {
    // Only the written extent is hashed, so bytes past UsedLength never change the SHA-1.
    const auto used = area.Bytes().first(area.UsedLength());
    const QByteArray bytes(reinterpret_cast<const char*>(used.data()), static_cast<qsizetype>(used.size()));
    // Counts are passed as qint64 because QJsonValue has a constructor for that type and none for
    // std::size_t.
    return {
        {"writes", static_cast<qint64>(area.WriteCount())},
        {"usedBytes", static_cast<qint64>(area.UsedLength())},
        {"sha1", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())},
    };
}

// "firmware-write": {"accepted": n, "refused": m}, for each kind that occurred.
QJsonObject Commands(const std::vector<DeviceCommand>& commands) {
    std::map<std::string, std::pair<int, int>> counts;
    for (const DeviceCommand& command : commands) {
        // The first command of a kind creates a zero pair through operator[], so kinds that never
        // occurred get no key.
        auto& [accepted, refused] = counts[std::string(CommandName(command.kind))];
        // Only the counter that matches the command's outcome is incremented.
        ++(command.accepted ? accepted : refused);
    }
    QJsonObject result;
    for (const auto& [name, count] : counts) {
        result.insert(QString::fromStdString(name),
                      QJsonObject{{"accepted", count.first}, {"refused", count.second}});
    }
    return result;
}

QJsonObject Controller(const SimulatedController& controller) {
    const auto block = controller.IdentificationBlock();
    // The block holds consecutive text fields of this length: with 16 they start at 0, 16 and 32,
    // and the spare fourth field is not reported.
    const std::size_t field = SimulatedController::kTextLength;
    return {
        {"address", SimulatedController::kAddress},
        {"software", Text(block.subspan(0, field))},
        {"hardware", Text(block.subspan(field, field))},
        {"serialNumber", Text(block.subspan(2 * field, field))},
        {"firmware", Firmware(controller.Firmware())},
        {"telegramsReceived", static_cast<qint64>(controller.Received().size())},
        {"commands", Commands(controller.Commands())},
    };
}

QJsonObject Expander(const SimulatedExpander& expander) {
    return {
        {"address", expander.Address()},
        {"software", Text(expander.TextField(ExpanderText::Software))},
        {"hardware", Text(expander.TextField(ExpanderText::Hardware))},
        {"deviceId", Text(expander.TextField(ExpanderText::DeviceId))},
        {"serialNumber", Text(expander.TextField(ExpanderText::SerialNumber))},
        {"productionDate", Text(expander.TextField(ExpanderText::ProductionDate))},
        {"firmware", Firmware(expander.Firmware())},
        {"updateStarts", expander.UpdateStarts()},
        {"resets", expander.Resets()},
        {"defaultDataRestores", expander.DefaultDataRestores()},
        {"telegramsReceived", static_cast<qint64>(expander.Received().size())},
        {"commands", Commands(expander.Commands())},
    };
}

QJsonObject ModemLinkUnit(const SimulatedModemLinkUnit& unit) {
    return {
        {"address", SimulatedModemLinkUnit::kAddress},
        {"status", unit.Status()},
        {"loggedIn", unit.LoggedIn()},
        {"writeEnabled", unit.WriteEnabled()},
        {"bypass", unit.Bypass()},
        {"identification", Text(unit.Identification())},
        {"hardwareIdentification", Text(unit.HardwareIdentification())},
        {"expanderCount", unit.ExpanderCount()},
        {"ringCount", unit.RingCount()},
        {"command1Record", Hex(unit.CommandRecord(1))},
        {"command2Record", Hex(unit.CommandRecord(2))},
        {"telegramsReceived", static_cast<qint64>(unit.Received().size())},
        {"commands", Commands(unit.Commands())},
    };
}

QJsonObject Modem(const SimulatedHayesModem& modem) {
    QJsonArray lines;
    for (const std::string& line : modem.CommandLines()) {
        // Latin-1 maps every byte to one character, so no command byte is lost or merged in the
        // report.
        lines.append(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    }
    // Any state other than Data or Dialling is reported as "command".
    const char* state = modem.CurrentState() == SimulatedHayesModem::State::Data       ? "data"
                        : modem.CurrentState() == SimulatedHayesModem::State::Dialling ? "dialling"
                                                                                       : "command";
    return {
        {"state", state},
        {"commandLines", lines},
        {"dialledNumber", QString::fromStdString(modem.DialledNumber())},
        {"hangUps", static_cast<qint64>(modem.HangUps())},
    };
}

QJsonObject Faults(const FaultInjector& faults) {
    QJsonObject applied;
    for (Fault fault : kAllFaults) {
        // Only faults that happened at least once appear under "applied"; Count scans the whole
        // list of applied faults for each kind.
        if (const std::size_t count = faults.Count(fault)) {
            applied.insert(QString::fromLatin1(FaultName(fault)), static_cast<qint64>(count));
        }
    }
    // The seed is reported so the same rules and traffic can repeat the run.
    return {{"seed", static_cast<qint64>(faults.Config().seed)}, {"applied", applied}};
}

// Declared ahead because AppendValue and AppendText call each other for nested objects.
void AppendText(QStringList& lines, const QString& indent, const QJsonObject& object);

void AppendValue(QStringList& lines, const QString& indent, const QString& key, const QJsonValue& value) {
    // Each level of nesting indents two more spaces; an object inside an array gets a bare "-"
    // line and four spaces.
    if (value.isObject()) {
        lines.append(indent + key + ":");
        AppendText(lines, indent + "  ", value.toObject());
    } else if (value.isArray()) {
        lines.append(indent + key + ":");
        for (const QJsonValue& item : value.toArray()) {
            if (item.isObject()) {
                lines.append(indent + "  -");
                AppendText(lines, indent + "    ", item.toObject());
            } else {
                // Scalar array items go through QVariant to get their text form.
                lines.append(indent + "  - " + item.toVariant().toString());
            }
        }
    } else if (value.isBool()) {
        lines.append(indent + key + ": " + (value.toBool() ? "yes" : "no"));
    } else if (value.isDouble()) {
        // Numbers are printed through toInteger, as whole numbers.
        lines.append(indent + key + ": " + QString::number(value.toInteger()));
    } else {
        // Strings, and any other value such as null, go through toString, so null prints as an
        // empty value.
        lines.append(indent + key + ": " + value.toString());
    }
}

void AppendText(QStringList& lines, const QString& indent, const QJsonObject& object) {
    // QJsonObject keeps its keys sorted, so the lines list keys alphabetically rather than in the
    // order they were inserted.
    for (auto it = object.begin(); it != object.end(); ++it) {
        AppendValue(lines, indent, it.key(), it.value());
    }
}

} // namespace

QJsonObject FamilyReport(const SimulatedDeviceFamily& family, const SimulatedHayesModem* modem) {
    QJsonArray expanders;
    for (const SimulatedExpander& expander : family.Expanders()) {
        expanders.append(Expander(expander));
    }
    QJsonObject report{
        {"controller", Controller(family.Controller())},
        {"expanders", expanders},
        {"modemLinkUnit", ModemLinkUnit(family.ModemLinkUnit())},
        {"telegramsReceived", static_cast<qint64>(family.ReceivedTelegrams().size())},
        {"promptsSent", static_cast<qint64>(family.PromptsSent())},
        {"faults", Faults(family.Faults())},
    };
    // The "modem" key exists only when a modem is passed in.
    if (modem != nullptr) {
        report.insert("modem", Modem(*modem));
    }
    return report;
}

QString FamilyReportText(const QJsonObject& report) {
    QStringList lines;
    AppendText(lines, QString(), report);
    // Every line, the last included, ends with a newline; an empty report gives just "\n".
    return lines.join('\n') + '\n';
}
