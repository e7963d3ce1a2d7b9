#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// One line of KDT350Update.service.jsonl beside the log: what was done to which device, with which image
// and how it went, for the service history of a device. Appended after every write run, info read and
// update start of the command line.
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
    qint64 durationMs = 0;
    QString result;
};

inline constexpr char kServiceRecordFileName[] = "KDT350Update.service.jsonl";

// The record as one JSON object; for a write also the image's name, size and SHA-256.
QJsonObject ServiceRecordJson(const ServiceRecord& record, const QString& timeStamp);
// Appends the record to the file in the program folder; false when it could not be written.
bool AppendServiceRecord(const QString& programFolder, const ServiceRecord& record);
