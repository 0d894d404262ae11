#pragma once

#include <utility>

#include <QByteArray>
#include <QtGlobal>

// Byte buffers of the standard codec: little-endian, alignment counted from the start of the whole
// message (an envelope's leading byte counts too).
class MessageWriter {
public:
    void putUint8(quint8 value) { bytes_.append(char(value)); }
    void putUint16(quint16 value);
    void putUint32(quint32 value);
    void putInt32(qint32 value);
    void putInt64(qint64 value);
    void putFloat32(float value);
    void putFloat64(double value);
    void putBytes(const char* data, qsizetype size) { bytes_.append(data, size); }
    // Pads with zero bytes up to the next multiple of `alignment`.
    void alignTo(int alignment);

    const QByteArray& bytes() const { return bytes_; }
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};

// Reads what MessageWriter wrote. Reading past the end throws FormatError ("Message corrupted").
class MessageReader {
public:
    explicit MessageReader(QByteArray bytes) : bytes_(std::move(bytes)) {}

    quint8 getUint8();
    quint16 getUint16();
    quint32 getUint32();
    qint32 getInt32();
    qint64 getInt64();
    float getFloat32();
    double getFloat64();
    // `size` raw bytes.
    QByteArray getBytes(qsizetype size);
    // Skips the padding up to the next multiple of `alignment` (its content is not checked).
    void alignTo(int alignment);

    qsizetype remaining() const { return bytes_.size() - position_; }
    bool hasRemaining() const { return remaining() > 0; }
    qsizetype position() const { return position_; }

private:
    const char* take(qsizetype size);

    QByteArray bytes_; // shared, not copied
    qsizetype position_ = 0;
};
