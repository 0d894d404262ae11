/*
 * Checks how method calls and their answers are laid out on top of encoded values. A call is its
 * name followed directly by its arguments; an answer starts with 0 for success or 1 for an error.
 * Calls and success envelopes are run in both directions from one table. Decoding an error
 * envelope never returns a value but throws a PlatformException carrying its fields, while
 * malformed input throws FormatError with a fixed message.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/channels/platform_exception.h"
#include "platform/channels/standard_method_codec.h"
#include "platform/errors/errors.h"
#include "tests/support/encodable_printers.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Spaces separate the fields for the reader and are dropped before conversion. The unnamed
// namespace keeps this helper local to its source file.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(QByteArray(digits).replace(' ', ""));
}

} // namespace

TEST(StandardMethodCodec, MethodCallIsTheNameFollowedByTheArguments)
{
    struct Case {
        const char* name;
        MethodCall call;
        QByteArray wire;
    };
    // In the second row the name and the double's type byte take five bytes, 07 02 61 62 06, so
    // three zeros bring the number to offset 8.
    const Case cases[] = {
        {"no arguments", {u"dismiss"_s, {}}, hex("07 07 6469736d697373 00")},
        // The arguments' alignment counts from the start of the call, after the name.
        {"double argument", {u"ab"_s, 1.0}, hex("07 02 6162 06 000000 000000000000f03f")},
        {"map argument", {u"recognize"_s, EncodableMap{{u"languages"_s, EncodableList{u"de-DE"_s}}}},
         hex("07 09 7265636f676e697a65 0d 01 07 09 6c616e677561676573 0c 01 07 05 64652d4445")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardMethodCodec::encodeMethodCall(c.call), c.wire);
        EXPECT_EQ(StandardMethodCodec::decodeMethodCall(c.wire), c.call);
    }
}

TEST(StandardMethodCodec, RejectsWhatIsNotAMethodCall)
{
    const struct {
        const char* name;
        QByteArray wire;
    } cases[] = {
        {"nothing", QByteArray()},
        {"name is not a string", hex("03 01000000 00")},
        {"arguments missing", hex("07 01 61")},
        {"bytes left over", hex("07 01 61 00 00")},
        {"corrupt arguments", hex("07 01 61 07 05 61")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Caught by hand so that the text can be checked too: damage inside the arguments, as in
        // the last row, must surface as the same "Invalid method call" and not as the inner
        // decoding error.
        try {
            StandardMethodCodec::decodeMethodCall(c.wire);
            ADD_FAILURE() << "decoded";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), u"Invalid method call"_s);
        }
    }
}

TEST(StandardMethodCodec, SuccessEnvelopeIsZeroThenTheValue)
{
    struct Case {
        const char* name;
        EncodableValue result;
        QByteArray wire;
    };
    // In the double row 00 and 06 fill two bytes, which leaves six zeros up to offset 8; the same
    // value encoded alone would have seven.
    const Case cases[] = {
        {"null", EncodableValue(), hex("00 00")},
        {"text", u"ok"_s, hex("00 07 02 6f6b")},
        // The envelope byte shifts the alignment of a double by one.
        {"double", 0.5, hex("00 06 000000000000 000000000000e03f")},
        {"device list", EncodableList{EncodableMap{{u"id"_s, u"test:0"_s}}},
         hex("00 0c 01 0d 01 07 02 6964 07 06 746573743a30")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(c.result), c.wire);
        EXPECT_EQ(StandardMethodCodec::decodeEnvelope(c.wire), c.result);
    }
}

TEST(StandardMethodCodec, ErrorEnvelopeCarriesCodeMessageAndDetails)
{
    struct Case {
        const char* name;
        QString code;
        std::optional<QString> message;
        EncodableValue details;
        QByteArray wire;
    };
    // After the 01 come code, message and details in that order. A message that is absent still
    // takes its place as a null byte, 00, so the details can be found behind it.
    const Case cases[] = {
        {"german message, no details", u"busy"_s, u"Fehler ä"_s, {}, hex("01 07 04 62757379 07 09 4665686c657220c3a4 00")},
        {"no message, details", u"x"_s, std::nullopt, 5, hex("01 07 01 78 00 03 05000000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope(c.code, c.message, c.details), c.wire);
        // Decoding a well-formed error envelope has to throw, so reaching the line after the call
        // is itself the failure.
        try {
            StandardMethodCodec::decodeEnvelope(c.wire);
            ADD_FAILURE() << "no exception";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.errorMessage(), c.message);
            EXPECT_EQ(e.details(), c.details);
            // These envelopes end with the details, and a trace that was not sent reads as
            // nullopt, not as an empty text.
            EXPECT_EQ(e.stacktrace(), std::nullopt);
        }
    }
}

TEST(StandardMethodCodec, ReadsAStackTraceAfterTheErrorDetails)
{
    try {
        // Reads as 01, the code "x", a null message, null details, then the trace "st" as a fourth
        // field. The encoder calls in these tests take no trace, so the bytes are written by hand.
        StandardMethodCodec::decodeEnvelope(hex("01 07 01 78 00 00 07 02 7374"));
        ADD_FAILURE() << "no exception";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), u"x"_s);
        EXPECT_EQ(e.stacktrace(), std::optional<QString>(u"st"_s));
        EXPECT_EQ(QString::fromUtf8(e.what()), u"PlatformException(x, null, null, st)"_s);
    }
}

TEST(StandardMethodCodec, RejectsMalformedEnvelopes)
{
    const struct {
        const char* name;
        QByteArray wire;
        // Kept per row because the empty answer has a text of its own, apart from the one shared
        // by the other malformed envelopes.
        const char* message;
    } cases[] = {
        // "Not implemented" is the empty answer; the caller tells it apart before decoding.
        {"empty", QByteArray(), "Expected envelope, got nothing"},
        {"success without a value", hex("00"), "Invalid envelope"},
        {"success with bytes left over", hex("00 00 00"), "Invalid envelope"},
        {"error code not a string", hex("01 00 00 00"), "Invalid envelope"},
        {"error message not a string", hex("01 07 01 78 03 01000000 00"), "Invalid envelope"},
        {"error without details", hex("01 07 01 78 00"), "Invalid envelope"},
        {"error with bytes after the stack trace", hex("01 07 01 78 00 00 00 00"), "Invalid envelope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            StandardMethodCodec::decodeEnvelope(c.wire);
            ADD_FAILURE() << "decoded";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}
