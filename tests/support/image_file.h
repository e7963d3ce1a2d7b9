#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <stdexcept>

// Firmware image files for tests and benchmarks. The bytes differ from their neighbours and from page to
// page, so a page written twice, skipped or shifted shows in what a device ends up holding; another seed
// makes another image of the same size.

inline QByteArray ImageBytes(int pages, int seed = 1) {
    QByteArray bytes(pages * 256, 0);
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 31 + seed * 17 + (i >> 8) * 7) & 0xFF);
    }
    return bytes;
}

// Writes `bytes` to `path`, making its folder; returns the path. A file that cannot be written throws, which
// fails the test where it was asked for, so no case runs on an image it never had.
inline QString WriteImageFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("the image file " + path.toStdString() + " could not be written");
    }
    return path;
}

inline QString WriteImageFile(const QString& path, int pages) {
    return WriteImageFile(path, ImageBytes(pages));
}
