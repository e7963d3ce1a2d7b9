#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "common/ini_file.h"

#include <QByteArray>
#include <QList>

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
    const QList<QByteArray> before = content.split('\n');
    const QList<QByteArray> after = updated->split('\n');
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
