/*
 * Pins the message codec to exact bytes. Tables of named cases pair a value with the hex text of
 * its wire form, and loops run each row through encoding, decoding or both, with FormatError
 * expected for corrupt input. Deeply nested messages and maps with repeated keys are built by
 * helpers instead of being spelled out. The map helper writes through the codec's own writeSize
 * and writeValue, so the merging test checks how keys combine and leaves the byte layout to the
 * tables.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/channels/standard_message_codec.h"
#include "platform/channels/standard_method_codec.h"
#include "platform/errors/errors.h"
#include "tests/support/encodable_printers.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Spaces in the argument only group the digits by field: "07 fe fe00" becomes the four bytes 07 fe
// fe 00.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(QByteArray(digits).replace(' ', ""));
}

// A string of `count` copies of `unit`, and its expected wire form: `prefix` (type byte and size) + UTF-8.
struct Text {
    QString value;
    QByteArray wire;
};
// `count` counts copies of `unit`, not bytes: 127 copies of "ä" make 254 bytes. The prefix is
// spelled out by the caller and not computed from the text, so a wrong size from the encoder
// cannot also slip into the expected bytes.
Text repeated(const QString& unit, int count, const char* prefix)
{
    const QString value = unit.repeated(count);
    return {value, hex(prefix) + value.toUtf8()};
}

} // namespace

TEST(StandardMessageCodec, EncodesEveryKindByteForByteAndReadsItBack)
{
    // Both limits are held as qint64 so that int32Max + 1 and int32Min - 1 in the table are
    // computed without overflow.
    const qint64 int32Max = std::numeric_limits<qint32>::max();
    const qint64 int32Min = std::numeric_limits<qint32>::min();
    // These lengths sit on both sides of each switch in the size format. Sizes are little-endian:
    // 65535 is ff ff and still fits behind fe, while 65536 needs ff followed by 00 00 01 00.
    const Text len253 = repeated(u"a"_s, 253, "07 fd");
    const Text len254 = repeated(u"a"_s, 254, "07 fe fe00");
    const Text len255 = repeated(u"a"_s, 255, "07 fe ff00");
    const Text len65535 = repeated(u"a"_s, 65535, "07 fe ffff");
    const Text len65536 = repeated(u"a"_s, 65536, "07 ff 00000100");
    const Text umlauts254 = repeated(u"ä"_s, 127, "07 fe fe00"); // the size counts UTF-8 bytes
    const QByteArray bytes254(254, '\x07');

    struct Case {
        const char* name;
        EncodableValue value;
        QByteArray wire;
    };
    // Padding depends on the offset reached so far. In "double after 3" the bytes 0c 01 06 fill
    // offsets 0 to 2, so five zeros bring the number to offset 8; after eight bytes none are
    // needed. The elements of an int32 list align to 4 in the same way, which gives 09 02 two
    // zeros. Integers take the int32 form whenever the value fits, even when they are passed in as
    // qint64.
    const Case cases[] = {
        {"null", EncodableValue(), hex("00")},
        {"true", true, hex("01")},
        {"false", false, hex("02")},
        {"zero", 0, hex("03 00000000")},
        {"minus one", -1, hex("03 ffffffff")},
        {"int32 max", int32Max, hex("03 ffffff7f")},
        {"int32 min", int32Min, hex("03 00000080")},
        {"above int32", int32Max + 1, hex("04 0000008000000000")},
        {"below int32", int32Min - 1, hex("04 ffffff7fffffffff")},
        {"int64 max", std::numeric_limits<qint64>::max(), hex("04 ffffffffffffff7f")},
        {"int64 min", std::numeric_limits<qint64>::min(), hex("04 0000000000000080")},
        // A float64 is aligned to 8 from the start of the message, wherever its type byte falls.
        {"double at 0", 1.5, hex("06 00000000000000 000000000000f83f")},
        {"double after 3", EncodableList{1.5}, hex("0c 01 06 0000000000 000000000000f83f")},
        {"double after 7", EncodableList{true, true, true, true, 1.5}, hex("0c 05 01010101 06 00 000000000000f83f")},
        {"double after 8", EncodableList{true, true, true, true, true, 1.5}, hex("0c 06 0101010101 06 000000000000f83f")},
        {"negative zero", -0.0, hex("06 00000000000000 0000000000000080")},
        {"empty string", u""_s, hex("07 00")},
        {"ascii", u"hello"_s, hex("07 05 68656c6c6f")},
        {"non-ascii", u"ä€😀"_s, hex("07 09 c3a4 e282ac f09f9880")},
        {"253 bytes: one size byte", len253.value, len253.wire},
        {"254 bytes: 254 + uint16", len254.value, len254.wire},
        {"255 bytes", len255.value, len255.wire},
        {"65535 bytes: last uint16", len65535.value, len65535.wire},
        {"65536 bytes: 255 + uint32", len65536.value, len65536.wire},
        {"127 umlauts are 254 bytes", umlauts254.value, umlauts254.wire},
        {"bytes", QByteArray("\x01\x02\x03", 3), hex("08 03 010203")},
        {"no bytes", QByteArray(), hex("08 00")},
        {"254 bytes", bytes254, hex("08 fe fe00") + bytes254},
        {"int32 list", QList<qint32>{1, -1}, hex("09 02 0000 01000000 ffffffff")},
        {"int32 list after 3", EncodableList{true, QList<qint32>{7}}, hex("0c 02 01 09 01 000000 07000000")},
        {"int64 list", QList<qint64>{1}, hex("0a 01 000000000000 0100000000000000")},
        {"float32 list", QList<float>{1.0f, -2.0f}, hex("0e 02 0000 0000803f 000000c0")},
        {"float64 list", QList<double>{0.5}, hex("0b 01 000000000000 000000000000e03f")},
        {"empty float64 list keeps its padding", QList<double>{}, hex("0b 00 000000000000")},
        {"float64 list after 4", EncodableList{QList<double>{0.5}}, hex("0c 01 0b 01 00000000 000000000000e03f")},
        {"nested list", EncodableList{1, u"a"_s, EncodableList{EncodableValue()}},
         hex("0c 03 03 01000000 07 01 61 0c 01 00")},
        {"string-keyed map in insertion order", EncodableMap{{u"b"_s, 1}, {u"a"_s, EncodableList{true}}},
         hex("0d 02 07 01 62 03 01000000 07 01 61 0c 01 01")},
        {"map with other keys", EncodableMap{{1, u"x"_s}, {EncodableValue(), false}},
         hex("0d 02 03 01000000 07 01 78 00 02")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardMessageCodec::encodeMessage(c.value), c.wire);
        EXPECT_EQ(StandardMessageCodec::decodeMessage(c.wire), c.value);
    }
}

// Decoding only, because several of these messages are not what the encoder writes for the same
// value: 5 goes out as 03 05000000, not in the int64 form, so a round trip would not give the
// bytes back.
TEST(StandardMessageCodec, ReadsWhatOnlyOtherSidesWrite)
{
    struct Case {
        const char* name;
        QByteArray wire;
        EncodableValue want;
    };
    // In the repeated-key row the entries a=1, b=2, a=3 leave two entries, a=3 and then b=2.
    const Case cases[] = {
        {"small integer sent as int64", hex("04 0500000000000000"), 5},
        {"large integer as its hexadecimal text", hex("05 04 31323334"), u"1234"_s},
        {"byte-order mark stays text", hex("07 03 efbbbf"), u"\uFEFF"_s},
        {"padding content is not checked", hex("06 ffffffffffffff 000000000000f83f"), 1.5},
        {"repeated key keeps its place, takes the later value",
         hex("0d 03 07 01 61 03 01000000 07 01 62 03 02000000 07 01 61 03 03000000"),
         EncodableMap{{u"a"_s, 3}, {u"b"_s, 2}}},
        {"empty message", QByteArray(), EncodableValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardMessageCodec::decodeMessage(c.wire), c.want);
    }
}

TEST(StandardMessageCodec, RejectsCorruptMessages)
{
    // The oversized rows announce far more than the message holds: 4,294,967,295 list items with
    // one byte left, and 268,435,455 int64 values, which would take 2,147,483,640 bytes. In the
    // float64 row seven of the eight bytes after the type byte are used up as padding, which
    // leaves one byte for the number.
    const struct {
        const char* name;
        QByteArray wire;
    } cases[] = {
        {"unknown type byte", hex("0f")},
        {"truncated int32", hex("03 0000")},
        {"float64 without its padding", hex("06 000000000000f83f")},
        {"string shorter than its size", hex("07 05 6161")},
        {"truncated uint16 size", hex("07 fe 01")},
        {"malformed UTF-8", hex("07 01 ff")},
        {"lone surrogate in UTF-8", hex("07 03 eda080")},
        {"list size beyond the message", hex("0c ff ffffffff 00")},
        {"int64 list size beyond the message", hex("0a ff ffffff0f 000000")},
        {"map missing its last value", hex("0d 01 00")},
        {"bytes left over", hex("00 00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(StandardMessageCodec::decodeMessage(c.wire), FormatError);
    }
}

namespace {

// `depth` lists (or maps under a null key) nested inside one another around a null.
EncodableValue nested(int depth, bool maps)
{
    EncodableValue value;
    // Wraps from the inside out: the null stays innermost, each pass puts one more container
    // around it, and a depth of 0 returns the bare null.
    for (int i = 0; i < depth; ++i)
        value = maps ? EncodableValue(EncodableMap{{EncodableValue(), std::move(value)}})
                     : EncodableValue(EncodableList{std::move(value)});
    return value;
}

QByteArray nestedWire(int depth, bool maps)
{
    // A list level is a type byte and the size 1; a map level also carries its null key, and the
    // next level then stands as the value. A depth of 50,000 is therefore 100,001 bytes of lists
    // or 150,001 of maps, made without building a value that deep.
    const QByteArray level = maps ? hex("0d 01 00") : hex("0c 01");
    return level.repeated(depth) + hex("00");
}

// A map message written entry by entry, repeated keys included (an EncodableMap would merge them).
QByteArray mapWire(const std::vector<EncodableMap::Entry>& entries)
{
    MessageWriter writer;
    // 13 is the map's type byte, 0d in the hex tables.
    writer.putUint8(13);
    StandardMessageCodec::writeSize(writer, quint32(entries.size()));
    // All entries go through the one writer, key before value, so padding inside an entry counts
    // from the start of the whole message.
    for (const auto& [key, value] : entries) {
        StandardMessageCodec::writeValue(writer, key);
        StandardMessageCodec::writeValue(writer, value);
    }
    return writer.take();
}

} // namespace

TEST(StandardMessageCodec, BoundsHowDeepListsAndMapsNest)
{
    // The bound is read from the codec, so the rows follow it when it changes. The mixed message
    // after the loop opens one list and one map and then limit - 1 lists, which makes limit + 1
    // levels.
    const int limit = StandardMessageCodec::kMaxNestingDepth;
    struct Case {
        const char* name;
        int depth;
        bool maps;
        bool decodes;
    };
    const Case cases[] = {
        {"lists up to the bound", limit, false, true},
        {"maps up to the bound", limit, true, true},
        {"one list too deep", limit + 1, false, false},
        {"one map too deep", limit + 1, true, false},
        {"a hostile depth of lists", 50'000, false, false},
        {"a hostile depth of maps", 50'000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray wire = nestedWire(c.depth, c.maps);
        // The expected value is built only for rows that decode, so no value nested deeper than
        // the bound is ever created here.
        if (c.decodes) {
            EXPECT_EQ(StandardMessageCodec::decodeMessage(wire), nested(c.depth, c.maps));
        } else {
            EXPECT_THROW(StandardMessageCodec::decodeMessage(wire), FormatError);
        }
    }
    // Lists and maps count alike, and a method call's arguments are bounded as well.
    EXPECT_THROW(StandardMessageCodec::decodeMessage(hex("0c 01 0d 01 00") + nestedWire(limit - 1, false)),
                 FormatError);
    // 07 01 78 is the method name "x"; the deep lists after it stand where the arguments are read.
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(hex("07 01 78") + nestedWire(50'000, false)), FormatError);
}

TEST(StandardMessageCodec, DecodedMapsMergeKeysExactlyAsInsertDoes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<EncodableMap::Entry> entries;
    };
    // i % 1000 yields each key three times: "key 7" comes with 7, 1007 and 2007 and should end up
    // holding 2007 in its first place.
    std::vector<EncodableMap::Entry> manyRepeated;
    for (int i = 0; i < 3000; ++i)
        manyRepeated.emplace_back(u"key %1"_s.arg(i % 1000), i);
    const Case cases[] = {
        {"a later repeat replaces the value in the first place",
         {{u"a"_s, 1}, {u"b"_s, 2}, {u"a"_s, 3}, {u"c"_s, 4}, {u"b"_s, 5}}},
        {"a thousand keys, each three times", manyRepeated},
        {"0.0 and -0.0 are one key; the first spelling stays",
         {{-0.0, 1}, {0.0, 2}, {QList<double>{0.0}, 3}, {QList<double>{-0.0}, 4}}},
        {"NaN keys never merge", {{nan, 1}, {nan, 2}, {EncodableList{nan}, 3}, {EncodableList{nan}, 4}}},
        {"kinds never merge", {{1, 1}, {1.0, 2}, {u"1"_s, 3}, {true, 4}, {QList<qint64>{1}, 5}, {QList<qint32>{1}, 6}}},
        {"empty list, empty map, null and empty text differ",
         {{EncodableList{}, 1}, {EncodableMap{}, 2}, {EncodableValue(), 3}, {u""_s, 4}, {QByteArray(), 5}}},
        {"structured keys merge by value",
         {{EncodableList{1, u"x"_s}, 1}, {EncodableMap{{u"k"_s, 1}, {u"l"_s, 2}}, 2}, {EncodableList{1, u"x"_s}, 3},
          {EncodableMap{{u"l"_s, 2}, {u"k"_s, 1}}, 4}, {EncodableMap{{u"k"_s, 1}, {u"l"_s, 2}}, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expectation comes from inserting the same entries one by one, not from the row's
        // name. The test therefore proves that decoding and insert agree; a change to the merging
        // rule made in both would still pass.
        EncodableMap want;
        for (const auto& [key, value] : c.entries)
            want.insert(key, value);
        const EncodableValue got = StandardMessageCodec::decodeMessage(mapWire(c.entries));
        // Has to be fatal, because the pointer from getIf is dereferenced below.
        ASSERT_TRUE(got.is<EncodableMap>());
        // Compared as text: a map holding a NaN key is unequal even to itself.
        EXPECT_EQ(got.describe(), EncodableValue(want).describe());
        EXPECT_EQ(got.getIf<EncodableMap>()->size(), want.size());
    }
}
