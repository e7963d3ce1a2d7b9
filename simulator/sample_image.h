#pragma once

#include <QByteArray>

// A firmware image the simulated devices accept, for trying the tool on a machine without a real one: whole
// pages of bytes that differ from page to page (so a page written in the wrong place shows on read-back).
inline constexpr int kSampleImageDefaultPages = 8;
inline constexpr int kSampleImageMaxPages = 255; // the page index travels in one byte, parity takes the last

QByteArray SampleImage(int pages);
