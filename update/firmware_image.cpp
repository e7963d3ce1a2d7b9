#include "update/firmware_image.h"

#include "update/update_texts.h"

#include <QFileInfo>

#include <ios>
#include <utility>

namespace {

SourceCheck CheckSize(std::int64_t size) {
    if (size < 0) {
        return SourceCheck::Unreadable;
    }
    if (size == 0 || size % kPageSize != 0) {
        return SourceCheck::WrongSize;
    }
    if (size / kPageSize > kMaxImagePages) {
        return SourceCheck::TooLarge;
    }
    return SourceCheck::Accepted;
}

} // namespace

SourceCheck CheckSourceFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return SourceCheck::Missing;
    }
    if (!QFileInfo(path).isFile()) {
        return SourceCheck::Unreadable;
    }
    return CheckSize(FileSizeOf(path));
}

QString SourceCheckMessage(SourceCheck result) {
    switch (result) {
    case SourceCheck::Missing:
        return update_texts::kSourceMissing;
    case SourceCheck::WrongSize:
        return update_texts::kSourceWrongSize;
    case SourceCheck::TooLarge:
        return update_texts::kSourceTooLarge;
    case SourceCheck::Unreadable:
        return update_texts::kSourceUnreadable;
    case SourceCheck::Accepted:
        break;
    }
    return {};
}

LoadedImage LoadPageList(const QString& path) {
    TBlockList pages;
    try {
        LoadFileBlocks(pages, kPageSize, path);
    } catch (const std::ios_base::failure&) {
        return {SourceCheck::Unreadable, {}};
    }
    // The file as it is now must pass the check, and the whole pages read must cover it: a tail the file
    // gained or a cut it suffered while it was read shows as a size they do not match.
    const std::int64_t sizeNow = FileSizeOf(path);
    const SourceCheck check = CheckSize(sizeNow);
    if (check != SourceCheck::Accepted) {
        return {check, {}};
    }
    if (sizeNow != static_cast<std::int64_t>(pages.size()) * kPageSize) {
        return {SourceCheck::WrongSize, {}};
    }
    QByteArray parity = pages.front();
    for (std::size_t p = 1; p < pages.size(); ++p) {
        for (int i = 0; i < kPageSize; ++i) {
            parity[i] = static_cast<char>(parity[i] ^ pages[p][i]);
        }
    }
    pages.push_back(parity);
    return {SourceCheck::Accepted, std::move(pages)};
}
