/*
 * Turns an EncodableValue into bytes and back. Encoding visits the variant with Writer, which puts
 * a type byte and the payload into one MessageWriter and goes back through writeValue for the
 * contents of lists and maps. Decoding runs the other way: readValueAt switches on the type byte
 * and calls itself or readMap for nested values, carrying the depth along. Both sides have to pad
 * at the same points, because alignment is counted from the start of the message. Malformed input
 * ends in a FormatError, and sizes are checked against the remaining bytes before memory is
 * reserved.
 */
#include "platform/channels/standard_message_codec.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include <QHashFunctions>
#include <QStringDecoder>

#include "platform/errors/errors.h"

namespace {

enum Tag : quint8 {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    LargeInt = 5,
    Float64 = 6,
    String = 7,
    Uint8List = 8,
    Int32List = 9,
    Int64List = 10,
    Float64List = 11,
    List = 12,
    Map = 13,
    Float32List = 14,
};

[[noreturn]] void corrupted()
{
    throw FormatError(QStringLiteral("Message corrupted"));
}

// Refuses a length the 32-bit size field cannot hold; a plain cast would silently cut it down.
quint32 sizeOf(qsizetype size)
{
    if (size < 0 || quint64(size) > std::numeric_limits<quint32>::max())
        throw ArgumentError(QStringLiteral("Value too large for the standard codec: %1 elements").arg(size));
    return quint32(size);
}

void writeBytes(MessageWriter& writer, const QByteArray& bytes)
{
    StandardMessageCodec::writeSize(writer, sizeOf(bytes.size()));
    writer.putBytes(bytes.constData(), bytes.size());
}

// Typed lists: size, padding to the element alignment, then the elements.
template<class T, class Put>
void writeTypedList(MessageWriter& writer, const QList<T>& values, int alignment, Put put)
{
    StandardMessageCodec::writeSize(writer, sizeOf(values.size()));
    // Padding follows the size, not the type byte. Two int32 at the start of a message: type at 0,
    // size at 1, zeros at 2 and 3, elements at 4 and 8.
    writer.alignTo(alignment);
    for (const T value : values)
        (writer.*put)(value);
}

// Checked against what is left before anything is allocated, so a corrupt size cannot ask for gigabytes.
void requireRemaining(const MessageReader& reader, quint64 count, quint64 bytesEach)
{
    // The product cannot overflow: a 32-bit count times at most 8 bytes fits in 64 bits.
    if (count * bytesEach > quint64(reader.remaining()))
        corrupted();
}

template<class T, class Get>
QList<T> readTypedList(MessageReader& reader, int alignment, Get get)
{
    const quint32 size = StandardMessageCodec::readSize(reader);
    reader.alignTo(alignment);
    requireRemaining(reader, size, sizeof(T));
    QList<T> values;
    values.reserve(size);
    for (quint32 i = 0; i < size; ++i)
        values.append((reader.*get)());
    return values;
}

QString readUtf8(MessageReader& reader)
{
    const quint32 size = StandardMessageCodec::readSize(reader);
    requireRemaining(reader, size, 1);
    const QByteArray bytes = reader.getBytes(size);
    // A leading byte-order mark is text like any other here, not a marker to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // With the Stateless flag a sequence cut off at the end is an error too, instead of being kept
    // for a next call.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        corrupted();
    return text;
}

EncodableValue readValueAt(MessageReader& reader, int depth);

// A repeated key keeps its first place and takes the later value, as a map literal does. Keys are found
// through their hash, so a map of many entries decodes in linear time rather than searching per entry.
EncodableMap readMap(MessageReader& reader, int depth)
{
    const quint32 size = StandardMessageCodec::readSize(reader);
    // An entry takes at least two bytes, a type byte for the key and one for the value.
    requireRemaining(reader, size, 2);
    std::vector<EncodableMap::Entry> entries;
    entries.reserve(size);
    const std::size_t seed = QHashSeed::globalSeed();
    std::unordered_multimap<std::size_t, std::size_t> positions; // key hash -> index in entries
    positions.reserve(size);
    for (quint32 i = 0; i < size; ++i) {
        // Two statements fix the order, key before value; as arguments of one call they could be
        // read either way round.
        EncodableValue key = readValueAt(reader, depth);
        EncodableValue value = readValueAt(reader, depth);
        // A key holding a NaN equals no key, not even itself: always a new entry, never looked up.
        if (!(key == key)) {
            entries.emplace_back(std::move(key), std::move(value));
            continue;
        }
        const std::size_t hash = qHash(key, seed);
        const auto [first, last] = positions.equal_range(hash);
        // Different keys may share a hash, so the candidates are compared by value.
        const auto same = std::find_if(first, last, [&](const auto& at) { return entries[at.second].first == key; });
        if (same != last) {
            // Entries a: 1, b: 2, a: 3 end as a: 3, b: 2.
            entries[same->second].second = std::move(value);
            continue;
        }
        positions.emplace(hash, entries.size());
        entries.emplace_back(std::move(key), std::move(value));
    }
    // The loop has already merged equal keys, which is what lets the entries be passed on as
    // distinct.
    return EncodableMap::fromDistinctEntries(std::move(entries));
}

EncodableValue readValueAt(MessageReader& reader, int depth)
{
    switch (reader.getUint8()) {
    case Null:
        return {};
    case True:
        return true;
    case False:
        return false;
    case Int32:
        return qint64(reader.getInt32());
    case Int64:
        return reader.getInt64();
    // A large integer arrives as text and is returned as a string; written again, it gets the
    // String type byte.
    case LargeInt:
    case String:
        return readUtf8(reader);
    case Float64:
        // At the start of a message the type byte is at 0 and the number at 8; behind an envelope
        // byte the type is at 1 and the number still at 8.
        reader.alignTo(8);
        return reader.getFloat64();
    case Uint8List: {
        const quint32 size = StandardMessageCodec::readSize(reader);
        requireRemaining(reader, size, 1);
        return reader.getBytes(size);
    }
    case Int32List:
        return readTypedList<qint32>(reader, 4, &MessageReader::getInt32);
    case Int64List:
        return readTypedList<qint64>(reader, 8, &MessageReader::getInt64);
    case Float32List:
        return readTypedList<float>(reader, 4, &MessageReader::getFloat32);
    case Float64List:
        return readTypedList<double>(reader, 8, &MessageReader::getFloat64);
    case List: {
        // The outermost value has depth 0, so a list or map at depth 999 is the 1000th level and
        // one at depth 1000 is refused.
        if (depth >= StandardMessageCodec::kMaxNestingDepth)
            corrupted();
        const quint32 size = StandardMessageCodec::readSize(reader);
        requireRemaining(reader, size, 1);
        EncodableList items;
        items.reserve(size);
        for (quint32 i = 0; i < size; ++i)
            items.push_back(readValueAt(reader, depth + 1));
        return items;
    }
    case Map:
        if (depth >= StandardMessageCodec::kMaxNestingDepth)
            corrupted();
        return readMap(reader, depth + 1);
    default:
        corrupted();
    }
}

// Visitor with one overload per kind of value; the order of type byte, size, padding and elements
// mirrors readValueAt.
struct Writer {
    MessageWriter& out;

    void operator()(std::monostate) const { out.putUint8(Null); }
    void operator()(bool v) const { out.putUint8(v ? True : False); }
    void operator()(qint64 v) const
    {
        // With the type byte, 2147483647 goes out as int32 in five bytes, 2147483648 as int64 in
        // nine.
        if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            out.putUint8(Int32);
            out.putInt32(qint32(v));
        } else {
            out.putUint8(Int64);
            out.putInt64(v);
        }
    }
    void operator()(double v) const
    {
        out.putUint8(Float64);
        out.alignTo(8);
        out.putFloat64(v);
    }
    void operator()(const QString& v) const
    {
        out.putUint8(String);
        // Converted first, because the size counts UTF-8 bytes, not QString characters: "ü" has
        // size 2.
        writeBytes(out, v.toUtf8());
    }
    void operator()(const QByteArray& v) const
    {
        out.putUint8(Uint8List);
        writeBytes(out, v);
    }
    void operator()(const QList<qint32>& v) const
    {
        out.putUint8(Int32List);
        writeTypedList(out, v, 4, &MessageWriter::putInt32);
    }
    void operator()(const QList<qint64>& v) const
    {
        out.putUint8(Int64List);
        writeTypedList(out, v, 8, &MessageWriter::putInt64);
    }
    void operator()(const QList<float>& v) const
    {
        out.putUint8(Float32List);
        writeTypedList(out, v, 4, &MessageWriter::putFloat32);
    }
    void operator()(const QList<double>& v) const
    {
        out.putUint8(Float64List);
        writeTypedList(out, v, 8, &MessageWriter::putFloat64);
    }
    void operator()(const EncodableList& v) const
    {
        out.putUint8(List);
        StandardMessageCodec::writeSize(out, sizeOf(qsizetype(v.size())));
        for (const auto& item : v)
            StandardMessageCodec::writeValue(out, item);
    }
    void operator()(const EncodableMap& v) const
    {
        out.putUint8(Map);
        StandardMessageCodec::writeSize(out, sizeOf(qsizetype(v.size())));
        for (const auto& [key, value] : v.entries()) {
            StandardMessageCodec::writeValue(out, key);
            StandardMessageCodec::writeValue(out, value);
        }
    }
};

} // namespace

QByteArray StandardMessageCodec::encodeMessage(const EncodableValue& message)
{
    MessageWriter writer;
    writeValue(writer, message);
    return writer.take();
}

EncodableValue StandardMessageCodec::decodeMessage(const QByteArray& message)
{
    if (message.isEmpty())
        return {};
    MessageReader reader(message);
    EncodableValue value = readValue(reader);
    if (reader.hasRemaining())
        corrupted();
    return value;
}

void StandardMessageCodec::writeValue(MessageWriter& writer, const EncodableValue& value)
{
    std::visit(Writer{writer}, static_cast<const EncodableVariant&>(value));
}

// Leaves the reader just after the value, so that the method codec can read several in a row.
EncodableValue StandardMessageCodec::readValue(MessageReader& reader)
{
    return readValueAt(reader, 0);
}

// 253 is written as one byte, 254 as 254 and a uint16 (three bytes), 65536 as 255 and a uint32
// (five bytes).
void StandardMessageCodec::writeSize(MessageWriter& writer, quint32 size)
{
    if (size < 254) {
        writer.putUint8(quint8(size));
    } else if (size <= 0xffff) {
        writer.putUint8(254);
        writer.putUint16(quint16(size));
    } else {
        writer.putUint8(255);
        writer.putUint32(size);
    }
}

// A longer form than needed is accepted: 254 followed by the uint16 5 reads as 5.
quint32 StandardMessageCodec::readSize(MessageReader& reader)
{
    const quint8 first = reader.getUint8();
    if (first < 254)
        return first;
    if (first == 254)
        return reader.getUint16();
    return reader.getUint32();
}
