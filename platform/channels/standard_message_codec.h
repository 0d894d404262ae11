#pragma once

#include <QByteArray>

#include "platform/channels/encodable_value.h"
#include "platform/channels/message_buffer.h"

// The standard message codec, byte for byte: one type byte per value, then its payload.
//
//   0 null   1 true   2 false   3 int32   4 int64   5 large integer (hex text)   6 float64
//   7 string (UTF-8)   8 uint8 list   9 int32 list   10 int64 list   11 float64 list
//   12 list   13 map   14 float32 list
//
// Sizes (string bytes, list elements, map entries) are one byte below 254, else 254 + uint16, else
// 255 + uint32. Before a float64 and before the elements of int32/float32 lists (4) and int64/float64
// lists (8) the writer pads with zeros to that alignment, counted from the start of the message.
// Integers go out as int32 when they fit, else as int64. Everything is little-endian.
//
// Decoding is strict: an unknown type byte, a size beyond the message, malformed UTF-8, lists and maps
// nested deeper than kMaxNestingDepth or bytes left over throw FormatError ("Message corrupted"). The
// depth bound keeps a hostile message from exhausting the stack; the channels send a few levels at most.
class StandardMessageCodec {
public:
    // At most this many lists and maps nested inside one another.
    static constexpr int kMaxNestingDepth = 1000;

    static QByteArray encodeMessage(const EncodableValue& message);
    // An empty message reads as null (a message without content).
    static EncodableValue decodeMessage(const QByteArray& message);

    static void writeValue(MessageWriter& writer, const EncodableValue& value);
    static EncodableValue readValue(MessageReader& reader);

    static void writeSize(MessageWriter& writer, quint32 size);
    static quint32 readSize(MessageReader& reader);
};
