#pragma once

#include "common/funkce.h"

#include <QString>

// The image file: opaque bytes, a whole number of 256-byte pages, cut into pages in file order and closed by
// a parity page (byte i the XOR of byte i of every image page).

inline constexpr int kPageSize = 256;
// The page index travels in one byte, and the parity page takes the 256th index.
inline constexpr int kMaxImagePages = 255;

enum class SourceCheck { Accepted, Missing, WrongSize, TooLarge };

// The checks made before a write run starts. An empty file is refused like a wrong size: it would leave a
// run with nothing to send.
SourceCheck CheckSourceFile(const QString& path);

// The error box text for a refusal.
QString SourceCheckMessage(SourceCheck result);

// The image pages of the file, in file order, then the parity page; empty when the file holds no whole
// page. Throws std::ios_base::failure when the file exists but cannot be read.
TBlockList LoadPageList(const QString& path);
