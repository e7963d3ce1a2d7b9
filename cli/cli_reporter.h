#pragma once

#include "ports/serial_devices.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

// Every JSON event carries it as "schema": raised when a field changes meaning or goes, not when one is
// added.
inline constexpr int kEventSchemaVersion = 1;

// What the command line tells its user, for people or for machines: a progress bar on a terminal, plain
// lines in a pipe or a file, or one JSON object per event (start, progress, mismatch, message, done,
// error; port for `ports`) with --json. Every event of a run names its port, since several may run at once.
class TCliReporter {
public:
    enum class Style { Terminal, Plain, Json };

    explicit TCliReporter(Style style, std::FILE* out = stdout);

    void Start(const QString& port, const QJsonObject& what);
    // Sub-pages done of all, and the time the session reckons the run has left.
    void Progress(const QString& port, int done, int total, std::uint32_t leftMs);
    // A sub-page read back wrong, `inARow` times now; the session decides whether it is written again.
    void Mismatch(const QString& port, const QString& position, int inARow);
    void Message(const QString& port, const QString& text);
    // The call was lost and is dialled again: attempt `attempt` of `of`, the write run `done` of `total`
    // sub-pages far (0 of 0 when no write runs).
    void Redial(const QString& port, int attempt, int of, int done, int total);
    // One row of the summary of a command for several devices.
    struct DeviceRow {
        QString device;
        QString serialNumber;
        int exitCode = 0;
        QString result;
        qint64 durationMs = 0;
    };
    // The table of the devices one command went through, before its end.
    void Summary(const QString& port, const std::vector<DeviceRow>& rows);
    // The run's end: exit code 0 is "done", any other "error".
    void End(const QString& port, int exitCode, const QString& text, const QJsonObject& details = {});
    // `ports`: the serial devices present.
    void SerialDevices(const std::vector<SerialDevice>& devices);

private:
    struct Bar {
        int done = 0;
        int total = 0;
        std::uint32_t leftMs = 0;
        int lastTenth = -1;
    };
    void Emit(QJsonObject event);
    void Line(const QString& text);
    void DrawBars();
    QString BarOf(const QString& port, const Bar& bar) const;

    Style style_;
    std::FILE* out_;
    std::map<QString, Bar> bars_;
    bool barShown_ = false;
};
