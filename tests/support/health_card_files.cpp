/*
 * Builds health card file images for tests: the document is compressed as gzip, a header of
 * big-endian 16-bit numbers goes in front, and zeros fill the rest.
 */
#include "tests/support/health_card_files.h"

#include <stdexcept>

#include <zlib.h>

namespace lumrik::test {

namespace {

// Only the low 16 bits are kept, so lengths and offsets must stay below 65536; 300 becomes 01 2C.
QByteArray bigEndian16(qsizetype value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char((value >> 8) & 0xFF);
    bytes[1] = char(value & 0xFF);
    return bytes;
}

QByteArray padded(QByteArray file, qsizetype size)
{
    if (file.size() < size)
        file.append(QByteArray(size - file.size(), '\0'));
    return file;
}

} // namespace

QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Room for the worst case, so that one deflate() call with Z_FINISH can complete the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // Checked after deflateEnd(), so the stream is released before the throw.
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

QByteArray personalDataFile(const QByteArray& document, qsizetype size)
{
    const QByteArray compressed = gzip(document);
    return padded(bigEndian16(compressed.size()) + compressed, size);
}

QByteArray insuranceDataFile(const QByteArray& document, qsizetype size)
{
    const QByteArray compressed = gzip(document);
    // The end offset is that of the last byte, not one past it: 100 compressed bytes occupy 8 to
    // 107.
    const qsizetype end = 8 + compressed.size() - 1;
    // Start and end of this document, then of a second one the card may carry (none here).
    return padded(bigEndian16(8) + bigEndian16(end) + bigEndian16(0) + bigEndian16(0) + compressed, size);
}

QByteArray nestedPersonDocument(int depth)
{
    return "<R>" + QByteArray("<a>x").repeated(depth) + "<Nachname>Kranz</Nachname>" + QByteArray("</a>").repeated(depth)
           + "</R>";
}

} // namespace lumrik::test
