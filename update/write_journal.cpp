/*
 * Keeps the journal of a write run in a JSON file and decides whether a new run may go on from it.
 * WriteJournalPath gives each port and device its own file. SaveWriteJournal writes the journal
 * whole or not at all. LoadWriteJournal accepts only a complete object with every field of the
 * right type and range. ResumeSubPage then compares the loaded journal with the current run and
 * its age to pick the sub-page to restart from. FileSha256 supplies the image hash used in both
 * the journal and the service record.
 */
#include "update/write_journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace {

// A journal is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxJournalBytes = 64 * 1024;

namespace key {
// These key names are the file format: renaming one makes every existing journal fail to load.
const QString kImageSha256 = QStringLiteral("image_sha256");
const QString kImageSize = QStringLiteral("image_size");
const QString kPort = QStringLiteral("port");
const QString kDevice = QStringLiteral("device");
const QString kSerialNumber = QStringLiteral("serial_number");
const QString kHardware = QStringLiteral("hardware");
const QString kSoftware = QStringLiteral("software");
const QString kPacketLength = QStringLiteral("packet_length");
const QString kConfirmed = QStringLiteral("confirmed_sub_pages");
const QString kTotal = QStringLiteral("total_sub_pages");
const QString kSavedAt = QStringLiteral("saved_at");
} // namespace key

// A missing key, or a value that is not a string, gives nothing, and the whole journal is then
// rejected.
std::optional<QString> TextIn(const QJsonObject& o, const QString& name) {
    const QJsonValue v = o.value(name);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

// JSON numbers are doubles: only a whole number in range counts.
std::optional<qint64> WholeIn(const QJsonObject& o, const QString& name, qint64 low, qint64 high) {
    const QJsonValue v = o.value(name);
    if (!v.isDouble()) {
        return std::nullopt;
    }
    const double d = v.toDouble();
    // The range test comes first because the cast in the wholeness test is defined only for
    // doubles that fit qint64. For example, 3.5 fails the wholeness test and 1e30 fails the range
    // test.
    if (d < static_cast<double>(low) || d > static_cast<double>(high) ||
        d != static_cast<double>(static_cast<qint64>(d))) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

bool IsSha256Hex(const QString& text) {
    static constexpr int kHexDigits = 64;
    // Only lower-case hex is accepted, which is what FileSha256 writes.
    return text.size() == kHexDigits && std::all_of(text.begin(), text.end(), [](QChar c) {
               return c.isDigit() || (c >= u'a' && c <= u'f');
           });
}

} // namespace

QString WriteJournalPath(const QString& programFolder, const QString& port, int device) {
    QString name = port;
    // Every character that is not a letter or digit becomes an underscore. For example,
    // "/dev/ttyUSB0" with device 2 gives KDT350Update.resume._dev_ttyUSB0.2.json, with no path
    // separators in the name.
    for (QChar& c : name) {
        if (!c.isLetterOrNumber()) {
            c = u'_';
        }
    }
    return QDir(programFolder)
        .filePath(QStringLiteral("KDT350Update.resume.%1.%2.json").arg(name).arg(device));
}

bool SaveWriteJournal(const QString& path, const WriteJournal& j) {
    // savedAt is stored in UTC with milliseconds, the format LoadWriteJournal parses back.
    const QJsonObject o{
        {key::kImageSha256, j.imageSha256},
        {key::kImageSize, j.imageSize},
        {key::kPort, j.port},
        {key::kDevice, j.device},
        {key::kSerialNumber, j.serialNumber},
        {key::kHardware, j.hardware},
        {key::kSoftware, j.software},
        {key::kPacketLength, j.packetLength},
        {key::kConfirmed, j.confirmedSubPages},
        {key::kTotal, j.totalSubPages},
        {key::kSavedAt, j.savedAt.toUTC().toString(Qt::ISODateWithMs)},
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // commit is reached only after a full write. Without it, QSaveFile discards its temporary file
    // and the old journal stays.
    return file.write(bytes) == bytes.size() && file.commit();
}

std::optional<WriteJournal> LoadWriteJournal(const QString& path) {
    QFile file(path);
    // The size limit is checked before readAll, so an oversized file is never read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJournalBytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = document.object();
    const auto sha = TextIn(o, key::kImageSha256);
    const auto size = WholeIn(o, key::kImageSize, 1, std::numeric_limits<std::int32_t>::max());
    const auto port = TextIn(o, key::kPort);
    const auto device = WholeIn(o, key::kDevice, 0, 15);
    const auto serial = TextIn(o, key::kSerialNumber);
    const auto hardware = TextIn(o, key::kHardware);
    const auto software = TextIn(o, key::kSoftware);
    const auto packet = WholeIn(o, key::kPacketLength, 1, 1024);
    const auto total = WholeIn(o, key::kTotal, 1, 1 << 20);
    // The confirmed count may not exceed the total. When the total is missing, the bound falls to
    // 0, but the journal is rejected anyway by the total check.
    const auto confirmed = WholeIn(o, key::kConfirmed, 0, total.value_or(0));
    const auto saved = TextIn(o, key::kSavedAt);
    if (!sha || !IsSha256Hex(*sha) || !size || !port || !device || !serial || !hardware || !software ||
        !packet || !total || !confirmed || !saved) {
        return std::nullopt;
    }
    // A saved_at text that does not parse as a date rejects the journal, just like a missing
    // field.
    const QDateTime savedAt = QDateTime::fromString(*saved, Qt::ISODateWithMs);
    if (!savedAt.isValid()) {
        return std::nullopt;
    }
    return WriteJournal{*sha,
                        *size,
                        *port,
                        static_cast<int>(*device),
                        *serial,
                        *hardware,
                        *software,
                        static_cast<int>(*packet),
                        static_cast<int>(*confirmed),
                        static_cast<int>(*total),
                        savedAt.toUTC()};
}

std::optional<int> ResumeSubPage(const WriteJournal& journal, const WriteJournal& current,
                                 const QDateTime& now) {
    // confirmedSubPages and savedAt are left out of the comparison, because the current run's
    // values of these are not meaningful.
    const bool sameRun = journal.imageSha256 == current.imageSha256 &&
                         journal.imageSize == current.imageSize && journal.port == current.port &&
                         journal.device == current.device && journal.serialNumber == current.serialNumber &&
                         journal.hardware == current.hardware && journal.software == current.software &&
                         journal.packetLength == current.packetLength &&
                         journal.totalSubPages == current.totalSubPages;
    // The age is in seconds. A negative age means the journal is dated after now.
    const qint64 age = journal.savedAt.secsTo(now);
    if (!sameRun || age < 0 || age > kWriteJournalMaxAgeS || journal.confirmedSubPages <= 0 ||
        journal.confirmedSubPages > journal.totalSubPages) {
        return std::nullopt;
    }
    // For example, 40 of 120 sub-pages confirmed gives 39: the last confirmed sub-page, counted
    // from 0, is written once more before the run goes on.
    return journal.confirmedSubPages - 1;
}

QString FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads the open file through to its end.
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}
