/*
 * Fills the requested number of 256-byte pages with a counting pattern whose offset shifts on each
 * page.
 */
#include "simulator/sample_image.h"

namespace {
constexpr int kPageBytes = 256;
} // namespace

QByteArray SampleImage(int pages) {
    QByteArray image(pages * kPageBytes, 0);
    for (int i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + i / kPageBytes * 13 + 1);
    }
    return image;
}
