#pragma once

#include "common/funkce.h"

#include <QString>

// The image file: opaque bytes, a whole number of 256-byte pages, cut into pages in file order and closed by
// a parity page (byte i the XOR of byte i of every image page).

inline constexpr int kPageSize = 256;
// The page index travels in one byte, and the parity page takes the 256th index.
inline constexpr int kMaxImagePages = 255;

enum class SourceCheck { Accepted, Missing, WrongSize, TooLarge, Unreadable };

// The checks made before a write run starts. An empty file is refused like a wrong size: it would leave a
// run with nothing to send. What is no regular file (a folder, a pipe, a device) is refused unopened: a
// pipe would block the tool until something wrote into it.
SourceCheck CheckSourceFile(const QString& path);

// The error box text for a refusal.
QString SourceCheckMessage(SourceCheck result);

struct LoadedImage {
    SourceCheck check = SourceCheck::Accepted;
    // When accepted: the image pages in file order, then the parity page; otherwise empty.
    TBlockList pages;
};

// The file in its state now, checked again on what was read: one that changed since its check, or failed
// part-way, is refused rather than written in part.
LoadedImage LoadPageList(const QString& path);
