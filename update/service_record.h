#pragma once

#include "common/file_locations.h"
#include "serial/millisecond_clock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One line of KDT350Update.service.jsonl beside the log: what was done to which device, with which image
// and how it went, for the service history of a device. Appended after every write run, info read and
// update start, of the window and of the command line alike.
struct ServiceRecord {
    QString action; // "write", "info", "start-update"
    QString port;
    QString device;
    QStringList identification; // the five texts as shown
    QString imagePath;          // write only
    int packetLength = 0;
    bool verify = false;
    int subPages = 0;
    int transmissions = 0;
    int repetitions = 0;
    int mismatches = 0;
    // Calls dialled again after the carrier was lost; told only when there were some.
    int redials = 0;
    // The sub-page a write run went on from after an earlier run into the device was cut.
    std::optional<int> resumedFrom;
    qint64 durationMs = 0;
    QString result;
};

// The record as one JSON object; for a write also the image's name, size and SHA-256.
QJsonObject ServiceRecordJson(const ServiceRecord& record, const QString& timeStamp);
// Appends the record to the file in the program folder; false when it could not be written.
bool AppendServiceRecord(const QString& programFolder, const ServiceRecord& record);

// What a job put on the line since it started, and its record once it has ended.
class TServiceHistory {
public:
    TServiceHistory(QString programFolder, const MillisecondClock& clock)
        : programFolder_(std::move(programFolder)), clock_(clock), startedAt_(clock.Now()) {}

    void JobStarted();
    // Every telegram put on the line; one equal to the one before is its repetition.
    void Transmitted(std::span<const std::uint8_t> telegram);
    int Repetitions() const { return repetitions_; }
    std::uint32_t MsSinceStart() const { return MsElapsed(startedAt_, clock_.Now()); }
    // Completes the record with the counts and the duration, and appends it.
    bool Append(ServiceRecord record) const;

private:
    const QString programFolder_;
    const MillisecondClock& clock_;
    MsTime startedAt_;
    int transmissions_ = 0;
    int repetitions_ = 0;
    std::vector<std::uint8_t> lastTransmitted_;
};
