/*
 * Turns a run's events into output in one of three styles: one compact JSON object per line, each
 * stamped with the schema version; plain text lines; or progress bars redrawn in place on a
 * terminal. `bars_` keeps the last progress of each port, so repeated reports are dropped and the
 * terminal line can show every port's bar side by side. `Line` is the only path for text in the
 * two text styles, and it first ends a bar line left open by `DrawBars`. Every write is flushed at
 * once, so a pipe reader sees each event as it happens.
 */
#include "cli/cli_reporter.h"

#include "cli/ports_command.h"
#include "update/write_estimate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Characters between the brackets: 45 of 90 sub-pages fills 45*30/90 = 15 with '#' and leaves 15
// '.'.
constexpr int kBarWidth = 30;

// A device's time in the summary table, as mm:ss.
QString Clock(qint64 seconds) {
    // Minutes do not wrap into hours: 3725 s gives "62:05"; each part is padded with zeros to two
    // digits.
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TCliReporter::TCliReporter(Style style, std::FILE* out) : style_(style), out_(out) {}

void TCliReporter::Emit(QJsonObject event) {
    // Set last, so it replaces any "schema" key the caller put in the event.
    event[QStringLiteral("schema")] = kEventSchemaVersion;
    std::fprintf(out_, "%s\n", QJsonDocument(event).toJson(QJsonDocument::Compact).constData());
    std::fflush(out_);
}

void TCliReporter::Line(const QString& text) {
    // `DrawBars` leaves the cursor at the end of an unterminated line; without this newline the
    // text would run on after the bars.
    if (barShown_) {
        std::fputs("\n", out_);
        barShown_ = false;
    }
    std::fprintf(out_, "%s\n", text.toUtf8().constData());
    std::fflush(out_);
}

void TCliReporter::Start(const QString& port, const QJsonObject& what) {
    if (style_ == Style::Json) {
        QJsonObject event = what;
        event[QStringLiteral("event")] = QStringLiteral("start");
        event[QStringLiteral("port")] = port;
        Emit(event);
        return;
    }
    QStringList parts;
    // Keys come in the object's own order, so the plain start line does not keep the order the
    // caller built them in.
    for (auto it = what.begin(); it != what.end(); ++it) {
        parts << it.key() + QLatin1Char('=') + it.value().toVariant().toString();
    }
    Line(port + QStringLiteral(": start ") + parts.join(QLatin1Char(' ')));
}

void TCliReporter::Progress(const QString& port, int done, int total, std::uint32_t leftMs) {
    // A port seen for the first time gets a fresh Bar whose lastTenth of -1 makes its first plain
    // report print.
    Bar& bar = bars_[port];
    // A report identical to the last one is dropped, so it adds no JSON event, plain line or
    // redraw.
    if (bar.done == done && bar.total == total && bar.leftMs == leftMs) {
        return;
    }
    bar.done = done;
    bar.total = total;
    bar.leftMs = leftMs;
    switch (style_) {
    case Style::Json:
        Emit({{QStringLiteral("event"), QStringLiteral("progress")},
              {QStringLiteral("port"), port},
              {QStringLiteral("done"), done},
              {QStringLiteral("total"), total},
              {QStringLiteral("left_s"), static_cast<qint64>((leftMs + 500) / 1000)}});
        break;
    case Style::Plain: {
        // 37 of 130 gives 370/130 = 3, counting down to the tenth; a line is printed only when the
        // tenth changes, so a run prints about eleven, and a total of 0 stays at tenth 0.
        const int tenth = total > 0 ? done * 10 / total : 0;
        if (tenth != bar.lastTenth) {
            bar.lastTenth = tenth;
            Line(QStringLiteral("%1: %2/%3 sub-pages, %4")
                     .arg(port)
                     .arg(done)
                     .arg(total)
                     .arg(TimeLeftText(leftMs)));
        }
        break;
    }
    case Style::Terminal:
        DrawBars();
        break;
    }
}

QString TCliReporter::BarOf(const QString& port, const Bar& bar) const {
    const int filled = bar.total > 0 ? bar.done * kBarWidth / bar.total : 0;
    return QStringLiteral("%1 [%2%3] %4/%5 %6")
        .arg(port, QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('.')))
        .arg(bar.done)
        .arg(bar.total)
        .arg(TimeLeftText(bar.leftMs));
}

void TCliReporter::DrawBars() {
    QStringList lines;
    // All ports share one line, in the map's key order; a port without a total yet has nothing to
    // draw.
    for (const auto& [port, bar] : bars_) {
        if (bar.total > 0) {
            lines << BarOf(port, bar);
        }
    }
    // \r returns to the line's start and ESC[K erases what a longer previous drawing left to the
    // right.
    std::fprintf(out_, "\r%s\033[K", lines.join(QStringLiteral(" | ")).toUtf8().constData());
    std::fflush(out_);
    barShown_ = true;
}

void TCliReporter::Mismatch(const QString& port, const QString& position, int inARow) {
    if (style_ == Style::Json) {
        Emit({{QStringLiteral("event"), QStringLiteral("mismatch")},
              {QStringLiteral("port"), port},
              {QStringLiteral("position"), position},
              {QStringLiteral("in_a_row"), inARow}});
        return;
    }
    Line(QStringLiteral("%1: read-back differs at %2 (%3 in a row)").arg(port, position).arg(inARow));
}

void TCliReporter::Message(const QString& port, const QString& text) {
    if (style_ == Style::Json) {
        Emit({{QStringLiteral("event"), QStringLiteral("message")},
              {QStringLiteral("port"), port},
              {QStringLiteral("text"), text}});
        return;
    }
    Line(port + QStringLiteral(": ") + text);
}

void TCliReporter::Redial(const QString& port, int attempt, int of, int done, int total) {
    if (style_ == Style::Json) {
        Emit({{QStringLiteral("event"), QStringLiteral("redial")},
              {QStringLiteral("port"), port},
              {QStringLiteral("attempt"), attempt},
              {QStringLiteral("of"), of},
              {QStringLiteral("done"), done},
              {QStringLiteral("total"), total}});
        return;
    }
    QString line = QStringLiteral("%1: the call was lost; redial %2 of %3").arg(port).arg(attempt).arg(of);
    // A total of 0 means no write is running, so the position is left out.
    if (total > 0) {
        line += QStringLiteral(" (at sub-page %1 of %2)").arg(done).arg(total);
    }
    Line(line);
}

void TCliReporter::Summary(const QString& port, const std::vector<DeviceRow>& rows) {
    if (style_ == Style::Json) {
        QJsonArray devices;
        for (const DeviceRow& row : rows) {
            devices.append(QJsonObject{{QStringLiteral("device"), row.device},
                                       {QStringLiteral("serial_number"), row.serialNumber},
                                       {QStringLiteral("exit"), row.exitCode},
                                       {QStringLiteral("result"), row.result},
                                       {QStringLiteral("duration_ms"), row.durationMs}});
        }
        Emit({{QStringLiteral("event"), QStringLiteral("summary")},
              {QStringLiteral("port"), port},
              {QStringLiteral("devices"), devices}});
        return;
    }
    // A negative field width left-aligns: device padded to 12, serial number to 20; time is
    // right-aligned in 6.
    QString table = QStringLiteral("%1: %2 %3 %4 %5")
                        .arg(port)
                        .arg(QStringLiteral("device"), -12)
                        .arg(QStringLiteral("serial number"), -20)
                        .arg(QStringLiteral("time"), 6)
                        .arg(QStringLiteral("result"));
    for (const DeviceRow& row : rows) {
        table +=
            QStringLiteral("\n%1: %2 %3 %4 %5")
                .arg(port)
                .arg(row.device, -12)
                .arg(row.serialNumber.isEmpty() ? QStringLiteral("-") : row.serialNumber, -20)
                .arg(Clock((row.durationMs + 500) / 1000), 6)
                .arg(row.exitCode == 0 ? row.result
                                       : QStringLiteral("%1 (exit %2)").arg(row.result).arg(row.exitCode));
    }
    Line(table);
}

void TCliReporter::End(const QString& port, int exitCode, const QString& text, const QJsonObject& details) {
    if (style_ == Style::Json) {
        QJsonObject event = details;
        // The fixed keys are written after the details are copied, so they replace any details key
        // with the same name.
        event[QStringLiteral("event")] = exitCode == 0 ? QStringLiteral("done") : QStringLiteral("error");
        event[QStringLiteral("port")] = port;
        event[QStringLiteral("exit")] = exitCode;
        event[QStringLiteral("text")] = text;
        Emit(event);
        return;
    }
    QString line = QStringLiteral("%1: %2 (exit %3)").arg(port, text).arg(exitCode);
    // Each detail follows the end line on an indented line of its own.
    for (auto it = details.begin(); it != details.end(); ++it) {
        line += QStringLiteral("\n  %1: %2").arg(it.key(), it.value().toVariant().toString());
    }
    Line(line);
}

void TCliReporter::SerialDevices(const std::vector<SerialDevice>& devices) {
    // Terminal and Plain both print the same text listing; only JSON gives one event per device.
    if (style_ != Style::Json) {
        std::fputs(SerialDevicesText(devices).toUtf8().constData(), out_);
        std::fflush(out_);
        return;
    }
    for (const SerialDevice& device : devices) {
        Emit(SerialDeviceEvent(device));
    }
}
