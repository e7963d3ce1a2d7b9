#include "update/firmware_image.h"

#include "update/update_texts.h"

#include <QFileInfo>

SourceCheck CheckSourceFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return SourceCheck::Missing;
    }
    const std::int64_t size = FileSizeOf(path);
    if (size <= 0 || size % kPageSize != 0) {
        return SourceCheck::WrongSize;
    }
    if (size / kPageSize > kMaxImagePages) {
        return SourceCheck::TooLarge;
    }
    return SourceCheck::Accepted;
}

QString SourceCheckMessage(SourceCheck result) {
    switch (result) {
    case SourceCheck::Missing:
        return update_texts::kSourceMissing;
    case SourceCheck::WrongSize:
        return update_texts::kSourceWrongSize;
    case SourceCheck::TooLarge:
        return update_texts::kSourceTooLarge;
    case SourceCheck::Accepted:
        break;
    }
    return {};
}

TBlockList LoadPageList(const QString& path) {
    TBlockList pages;
    LoadFileBlocks(pages, kPageSize, path);
    if (pages.empty()) {
        return pages;
    }
    QByteArray parity = pages.front();
    for (std::size_t p = 1; p < pages.size(); ++p) {
        for (int i = 0; i < kPageSize; ++i) {
            parity[i] = static_cast<char>(parity[i] ^ pages[p][i]);
        }
    }
    pages.push_back(parity);
    return pages;
}
