/*
 * Builds an icon file in memory: a header, one directory entry per image, then the PNG data in the
 * same order. Each entry states the size and position of its picture, so the pictures are encoded
 * while the directory is written and appended afterwards.
 */
#include "ico_file.h"

#include <QBuffer>
#include <QtEndian>

namespace {

// Icon files are little-endian, whatever the byte order of the machine.
void append16(QByteArray& out, quint16 value) {
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

void append32(QByteArray& out, quint32 value) {
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QByteArray icoFile(const QList<QImage>& images) {
    constexpr int headerSize = 6;
    constexpr int entrySize = 16;
    QByteArray out;
    append16(out, 0); // reserved
    append16(out, 1); // an icon, not a cursor
    append16(out, static_cast<quint16>(images.size()));
    QList<QByteArray> pictures;
    // The first picture follows the whole directory: with six images it starts at 6 + 16 * 6 =
    // 102.
    quint32 offset = headerSize + entrySize * static_cast<quint32>(images.size());
    for (const QImage& image : images) {
        pictures.append(png(image));
        // A width or height of 256 is written as 0.
        out.append(static_cast<char>(image.width() & 0xFF));
        out.append(static_cast<char>(image.height() & 0xFF));
        out.append('\0');  // no palette
        out.append('\0');  // reserved
        append16(out, 1);  // colour planes
        append16(out, 32); // bits per pixel
        append32(out, static_cast<quint32>(pictures.last().size()));
        append32(out, offset);
        offset += static_cast<quint32>(pictures.last().size());
    }
    // Must keep the order of the entries, whose offsets were summed in that order.
    for (const QByteArray& picture : pictures) {
        out.append(picture);
    }
    return out;
}
