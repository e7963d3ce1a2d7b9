#include "cli/cli_reporter.h"

#include "cli/ports_command.h"

#include <QJsonDocument>

namespace {

constexpr int kBarWidth = 30;

QString Clock(qint64 seconds) {
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TCliReporter::TCliReporter(Style style, std::FILE* out) : style_(style), out_(out) {}

void TCliReporter::Emit(QJsonObject event) {
    event[QStringLiteral("schema")] = kEventSchemaVersion;
    std::fprintf(out_, "%s\n", QJsonDocument(event).toJson(QJsonDocument::Compact).constData());
    std::fflush(out_);
}

void TCliReporter::Line(const QString& text) {
    if (barShown_) {
        std::fputs("\n", out_);
        barShown_ = false;
    }
    std::fprintf(out_, "%s\n", text.toUtf8().constData());
    std::fflush(out_);
}

void TCliReporter::Start(const QString& port, const QJsonObject& what) {
    bars_[port].since.start();
    if (style_ == Style::Json) {
        QJsonObject event = what;
        event[QStringLiteral("event")] = QStringLiteral("start");
        event[QStringLiteral("port")] = port;
        Emit(event);
        return;
    }
    QStringList parts;
    for (auto it = what.begin(); it != what.end(); ++it) {
        parts << it.key() + QLatin1Char('=') + it.value().toVariant().toString();
    }
    Line(port + QStringLiteral(": start ") + parts.join(QLatin1Char(' ')));
}

void TCliReporter::Progress(const QString& port, int done, int total) {
    Bar& bar = bars_[port];
    if (bar.done == done && bar.total == total) {
        return;
    }
    bar.done = done;
    bar.total = total;
    switch (style_) {
    case Style::Json:
        Emit({{QStringLiteral("event"), QStringLiteral("progress")},
              {QStringLiteral("port"), port},
              {QStringLiteral("done"), done},
              {QStringLiteral("total"), total}});
        break;
    case Style::Plain: {
        const int tenth = total > 0 ? done * 10 / total : 0;
        if (tenth != bar.lastTenth) {
            bar.lastTenth = tenth;
            Line(QStringLiteral("%1: %2/%3 sub-pages").arg(port).arg(done).arg(total));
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
    const double seconds = static_cast<double>(bar.since.elapsed()) / 1000.0;
    const double rate = seconds > 0 ? bar.done / seconds : 0;
    const QString left =
        rate > 0 ? Clock(static_cast<qint64>((bar.total - bar.done) / rate)) : QStringLiteral("--:--");
    return QStringLiteral("%1 [%2%3] %4/%5 %6/s %7 left")
        .arg(port, QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('.')))
        .arg(bar.done)
        .arg(bar.total)
        .arg(rate, 0, 'f', 1)
        .arg(left);
}

void TCliReporter::DrawBars() {
    QStringList lines;
    for (const auto& [port, bar] : bars_) {
        if (bar.total > 0) {
            lines << BarOf(port, bar);
        }
    }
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

void TCliReporter::End(const QString& port, int exitCode, const QString& text, const QJsonObject& details) {
    if (style_ == Style::Json) {
        QJsonObject event = details;
        event[QStringLiteral("event")] = exitCode == 0 ? QStringLiteral("done") : QStringLiteral("error");
        event[QStringLiteral("port")] = port;
        event[QStringLiteral("exit")] = exitCode;
        event[QStringLiteral("text")] = text;
        Emit(event);
        return;
    }
    QString line = QStringLiteral("%1: %2 (exit %3)").arg(port, text).arg(exitCode);
    for (auto it = details.begin(); it != details.end(); ++it) {
        line += QStringLiteral("\n  %1: %2").arg(it.key(), it.value().toVariant().toString());
    }
    Line(line);
}

void TCliReporter::SerialDevices(const std::vector<SerialDevice>& devices) {
    if (style_ != Style::Json) {
        std::fputs(SerialDevicesText(devices).toUtf8().constData(), out_);
        std::fflush(out_);
        return;
    }
    for (const SerialDevice& device : devices) {
        Emit(SerialDeviceEvent(device));
    }
}
