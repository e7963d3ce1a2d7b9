/*
 * Builds one compact JSON line per job and appends it to the service record file in the program
 * folder. TServiceHistory counts the telegrams put on the line from JobStarted on, and its Append
 * copies those counts and the elapsed time into the caller's record before writing it. JobStarted
 * must be called as each job begins, or the counts and duration run on from construction or from
 * the previous job.
 */
#include "update/service_record.h"

#include "update/write_journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

QJsonObject ServiceRecordJson(const ServiceRecord& r, const QString& timeStamp) {
    QJsonObject o{
        {QStringLiteral("time"), timeStamp},
        {QStringLiteral("action"), r.action},
        {QStringLiteral("port"), r.port},
        {QStringLiteral("device"), r.device},
        {QStringLiteral("identification"), QJsonArray::fromStringList(r.identification)},
        {QStringLiteral("result"), r.result},
        {QStringLiteral("duration_ms"), r.durationMs},
        {QStringLiteral("transmissions"), r.transmissions},
        {QStringLiteral("repetitions"), r.repetitions},
    };
    // The keys resumed_from and redials appear only when they carry something, and the image keys
    // only for a record with an image path.
    if (r.resumedFrom) {
        o[QStringLiteral("resumed_from")] = *r.resumedFrom;
    }
    if (r.redials > 0) {
        o[QStringLiteral("redials")] = r.redials;
    }
    if (!r.imagePath.isEmpty()) {
        const QFileInfo image(r.imagePath);
        o[QStringLiteral("image")] = image.fileName();
        o[QStringLiteral("image_size")] = image.size();
        // The image is read and hashed again here; an unreadable file gives an empty hash.
        o[QStringLiteral("image_sha256")] = FileSha256(r.imagePath);
        o[QStringLiteral("packet_length")] = r.packetLength;
        o[QStringLiteral("verify")] = r.verify;
        o[QStringLiteral("sub_pages")] = r.subPages;
        o[QStringLiteral("mismatches")] = r.mismatches;
    }
    return o;
}

bool AppendServiceRecord(const QString& programFolder, const ServiceRecord& record) {
    QFile file(QDir(programFolder).filePath(QString::fromLatin1(kServiceRecordFileName)));
    // Append mode adds the line at the end of the file, so earlier records stay.
    if (!file.open(QIODevice::Append)) {
        return false;
    }
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QByteArray line =
        QJsonDocument(ServiceRecordJson(record, now)).toJson(QJsonDocument::Compact) + '\n';
    // Only a write of the whole line counts as success.
    return file.write(line) == line.size();
}

void TServiceHistory::JobStarted() {
    startedAt_ = clock_.Now();
    transmissions_ = 0;
    repetitions_ = 0;
    // Clearing the last telegram keeps a job's first telegram from counting as a repetition of the
    // previous job's last.
    lastTransmitted_.clear();
}

void TServiceHistory::Transmitted(std::span<const std::uint8_t> telegram) {
    ++transmissions_;
    // For example, three equal telegrams in a row give 3 transmissions and 2 repetitions.
    if (std::ranges::equal(telegram, lastTransmitted_)) {
        ++repetitions_;
    }
    lastTransmitted_.assign(telegram.begin(), telegram.end());
}

// The record is taken by value, so filling in the counts leaves the caller's copy untouched.
bool TServiceHistory::Append(ServiceRecord record) const {
    record.transmissions = transmissions_;
    record.repetitions = repetitions_;
    record.durationMs = MsSinceStart();
    return AppendServiceRecord(programFolder_, record);
}
