/*
 * Checks the JSON text in which an invoice keeps its appointment ids and its links to a cancelling
 * or cancelled invoice. Encoding is strict, with one fixed form for a given content, while
 * decoding accepts free text, foreign JSON and loosely typed values without failing. The last test
 * joins both directions and shows that links survive only when the caller hands them over again.
 */
#include <optional>

#include <QList>
#include <gtest/gtest.h>

#include "app/data/billing/invoice_metadata.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(InvoiceMetadataCodec, Encode)
{
    struct Case {
        const char* name;
        QList<qint64> ids;
        InvoiceLinks links;
        QString want;
    };
    // Texts are compared exactly, so key order and the absence of spaces are part of the format.
    // Ids come out sorted and unique, the id key is written even when empty, and an unset link
    // leaves no key. The designated initializers follow the order of the struct's fields, which
    // differs from the order of the written keys.
    const Case cases[] = {
        {"duplicates removed, ascending", {5, 3, 5}, {}, uR"({"appointment_ids":[3,5]})"_s},
        {"no ids", {}, {}, uR"({"appointment_ids":[]})"_s},
        {"storno", {11, 15, 12}, {.cancelsInvoiceId = 40},
         uR"({"appointment_ids":[11,12,15],"cancels_invoice_id":40})"_s},
        {"cancelled only", {1}, {.cancelledByInvoiceId = 41},
         uR"({"appointment_ids":[1],"cancelled_by_invoice_id":41})"_s},
        {"both links in key order", {}, {.cancelledByInvoiceId = 41, .cancelsInvoiceId = 40},
         uR"({"appointment_ids":[],"cancels_invoice_id":40,"cancelled_by_invoice_id":41})"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeInvoiceMetadata(c.ids, c.links), c.want);
    }
}

TEST(InvoiceMetadataCodec, Decode)
{
    struct Case {
        const char* name;
        std::optional<QString> notes;
        QList<qint64> wantIds;
        std::optional<qint64> wantCancels;
        std::optional<qint64> wantCancelledBy;
    };
    // Decoding keeps order and duplicates, unlike encoding. Numbers lose their fraction, so 12.9
    // becomes 12 and a link of 41.7 becomes 41; null, true and texts that are not decimal integers
    // are skipped one by one. Ids given as a text void the whole record, including its usable link
    // 40, whereas ids of null leave the links readable.
    const Case cases[] = {
        {"none", std::nullopt, {}, std::nullopt, std::nullopt},
        {"blank", u"  "_s, {}, std::nullopt, std::nullopt},
        {"plain sentence", u"Patient zahlt bar."_s, {}, std::nullopt, std::nullopt},
        {"JSON list", u"[1,2]"_s, {}, std::nullopt, std::nullopt},
        {"JSON number", u"12"_s, {}, std::nullopt, std::nullopt},
        {"ids as a text", uR"({"appointment_ids":"1,2","cancels_invoice_id":40})"_s, {}, std::nullopt, std::nullopt},
        {"mixed ids, duplicates kept", uR"({"appointment_ids":[3,"4",4.0,null,"a",12.9,true]})"_s, {3, 4, 4, 12},
         std::nullopt, std::nullopt},
        {"id texts are decimal integers only", uR"({"appointment_ids":[" 7 ","+5","1,000","0x10","1e3",""]})"_s,
         {7, 5}, std::nullopt, std::nullopt},
        {"ids in a map", uR"({"appointment_ids":{"a":1}})"_s, {}, std::nullopt, std::nullopt},
        {"links as numbers and texts",
         uR"({"appointment_ids":null,"cancels_invoice_id":"40","cancelled_by_invoice_id":41.7})"_s, {}, 40, 41},
        {"unusable link", uR"({"cancels_invoice_id":"x"})"_s, {}, std::nullopt, std::nullopt},
        {"written form", uR"({"appointment_ids":[11,12,15],"cancels_invoice_id":40})"_s, {11, 12, 15}, 40,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InvoiceMetadata m = decodeInvoiceMetadata(c.notes);
        EXPECT_EQ(m.appointmentIds, c.wantIds);
        EXPECT_EQ(m.cancelsInvoiceId, c.wantCancels);
        EXPECT_EQ(m.cancelledByInvoiceId, c.wantCancelledBy);
    }
}

TEST(InvoiceMetadataCodec, ReEncodingDropsALinkThatIsNotPassedAgain)
{
    const InvoiceMetadata storno =
        decodeInvoiceMetadata(encodeInvoiceMetadata({2, 1}, {.cancelsInvoiceId = 40}));
    EXPECT_EQ(storno.appointmentIds, (QList<qint64>{1, 2}));
    EXPECT_EQ(storno.cancelsInvoiceId, 40);
    // Only the ids go back in here, so the link to 40 is lost. Code that rewrites the notes must
    // pass on the links it has read.
    EXPECT_EQ(decodeInvoiceMetadata(encodeInvoiceMetadata(storno.appointmentIds)).cancelsInvoiceId, std::nullopt);
    EXPECT_TRUE(InvoiceMetadata::empty().appointmentIds.isEmpty());
}
