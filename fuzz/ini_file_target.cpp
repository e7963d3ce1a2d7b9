#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "common/ini_file.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

namespace {

// The lines as text: a UTF-16 file is compared in its characters, not its bytes.
QList<QByteArray> LinesOf(const QByteArray& content) {
    const bool utf16 = content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF");
    if (!utf16) {
        return content.split('\n');
    }
    QStringDecoder decoder(content.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE);
    return QString(decoder(content)).toUtf8().split('\n');
}

} // namespace

// Any file content: a key written reads back as written, and every other line stays as it was, in order.
int FuzzIniFile(const std::uint8_t* data, std::size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FindIniValue(content, QStringLiteral("Modem"), QStringLiteral("Heslo"));
    const QString value = QStringLiteral("ZP7nC8k=");
    const std::optional<QByteArray> updated =
        WithIniValue(content, QStringLiteral("Modem"), QStringLiteral("Heslo"), value);
    if (!updated) {
        return 0;
    }
    KDT_FUZZ_CHECK(FindIniValue(*updated, QStringLiteral("Modem"), QStringLiteral("Heslo")) == value);
    // The old lines stand in the new file in their order, but for at most the one line of the key.
    const QList<QByteArray> before = LinesOf(content);
    const QList<QByteArray> after = LinesOf(*updated);
    qsizetype next = 0;
    bool skipped = false;
    for (const QByteArray& line : after) {
        if (next < before.size() && line == before[next]) {
            ++next;
        } else if (!skipped && next + 1 < before.size() && line == before[next + 1]) {
            skipped = true;
            next += 2;
        }
    }
    KDT_FUZZ_CHECK(next == before.size() || (!skipped && next == before.size() - 1));
    return 0;
}
