#pragma once

#include "ports/serial_devices.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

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
    void Progress(const QString& port, int done, int total);
    // A sub-page read back wrong, `inARow` times now; the session decides whether it is written again.
    void Mismatch(const QString& port, const QString& position, int inARow);
    void Message(const QString& port, const QString& text);
    // The run's end: exit code 0 is "done", any other "error".
    void End(const QString& port, int exitCode, const QString& text, const QJsonObject& details = {});
    // `ports`: the serial devices present.
    void SerialDevices(const std::vector<SerialDevice>& devices);

private:
    struct Bar {
        int done = 0;
        int total = 0;
        int lastTenth = -1;
        QElapsedTimer since;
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
