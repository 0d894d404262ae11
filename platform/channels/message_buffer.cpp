/*
 * Writes and reads the numbers of a binary message in little-endian order, whatever the byte order
 * of the machine. The writer appends to its buffer; the reader moves position_ forward through
 * take(), where the bounds are checked. Reads must repeat the order, widths and alignments of the
 * writes, as nothing in the bytes marks them.
 */
#include "platform/channels/message_buffer.h"

#include <cstring>

#include <QtEndian>

#include "platform/errors/errors.h"

namespace {

template<class T>
void appendLittleEndian(QByteArray& bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

template<class T>
T fromLittleEndian(const char* raw)
{
    return qFromLittleEndian<T>(raw);
}

} // namespace

void MessageWriter::putUint16(quint16 value)
{
    appendLittleEndian(bytes_, value);
}

void MessageWriter::putUint32(quint32 value)
{
    appendLittleEndian(bytes_, value);
}

void MessageWriter::putInt32(qint32 value)
{
    appendLittleEndian(bytes_, value);
}

void MessageWriter::putInt64(qint64 value)
{
    appendLittleEndian(bytes_, value);
}

void MessageWriter::putFloat32(float value)
{
    quint32 bits;
    // Copies the bit pattern instead of converting the number, so -0.0 and NaN payloads are kept.
    std::memcpy(&bits, &value, sizeof bits);
    putUint32(bits);
}

void MessageWriter::putFloat64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(bytes_, bits);
}

void MessageWriter::alignTo(int alignment)
{
    // Padding counts from the start of the buffer: at 5 bytes, alignTo(8) appends 3 zeros; at 8 it
    // appends none.
    const auto mod = bytes_.size() % alignment;
    if (mod != 0)
        bytes_.append(alignment - mod, '\0');
}

const char* MessageReader::take(qsizetype size)
{
    // Checked before position_ moves, so a failed read leaves the reader where it was. Comparing
    // with remaining() also avoids overflow from adding a huge size.
    if (size < 0 || size > remaining())
        throw FormatError(QStringLiteral("Message corrupted"));
    const char* at = bytes_.constData() + position_;
    position_ += size;
    return at;
}

quint8 MessageReader::getUint8()
{
    return quint8(*take(1));
}

quint16 MessageReader::getUint16()
{
    return fromLittleEndian<quint16>(take(2));
}

quint32 MessageReader::getUint32()
{
    return fromLittleEndian<quint32>(take(4));
}

qint32 MessageReader::getInt32()
{
    return fromLittleEndian<qint32>(take(4));
}

qint64 MessageReader::getInt64()
{
    return fromLittleEndian<qint64>(take(8));
}

float MessageReader::getFloat32()
{
    const quint32 bits = getUint32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double MessageReader::getFloat64()
{
    const quint64 bits = fromLittleEndian<quint64>(take(8));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray MessageReader::getBytes(qsizetype size)
{
    const char* at = take(size);
    // Makes a copy, so the result does not depend on the message's buffer.
    return QByteArray(at, size);
}

void MessageReader::alignTo(int alignment)
{
    const auto mod = position_ % alignment;
    // Skips the padding without looking at its bytes; a message that ends inside it throws.
    if (mod != 0)
        take(alignment - mod);
}
