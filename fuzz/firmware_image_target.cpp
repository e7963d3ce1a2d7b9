#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "update/firmware_image.h"

#include <QFile>
#include <QTemporaryDir>

// Any file as an image: the check refuses what cannot be written, and what it accepts loads as its pages and
// the parity page.
int FuzzFirmwareImage(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.enc"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    if (CheckSourceFile(path) != SourceCheck::Accepted) {
        return 0;
    }
    const LoadedImage image = LoadPageList(path);
    KDT_FUZZ_CHECK(image.check == SourceCheck::Accepted);
    KDT_FUZZ_CHECK(image.pages.size() == size / kPageSize + 1);
    return 0;
}
