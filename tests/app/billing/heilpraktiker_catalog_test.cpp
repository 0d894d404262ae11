/*
 * Checks the catalogue of services: reading single entries from rows, merging loaded entries into
 * the built-in list, and loading from the backend with the built-in list as fallback. Most checks
 * compare only the keys of a list, in order, against kBuiltInKeys, and then look at the fields of
 * a replaced entry. The load test also counts log lines, which add up over the test.
 */
#include <gtest/gtest.h>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_loader.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the entries, so a comparison covers both the content and the position.
QStringList catalogKeys(const QList<HeilpraktikerCatalogEntry>& entries)
{
    QStringList keys;
    for (const HeilpraktikerCatalogEntry& entry : entries)
        keys << entry.key();
    return keys;
}

// A key is the type, a bar and the code. The order is that of the built-in list, in which the
// merge keeps its entries.
const QStringList kBuiltInKeys{u"GebüH|1"_s, u"GebüH|2"_s,     u"GebüH|3"_s, u"GebüH|5"_s, u"GebüH|9.1"_s,
                               u"GebüH|10.5"_s, u"GebüH|39.13"_s, u"GOÄ|1"_s,   u"GOÄ|3"_s};

} // namespace

TEST(HeilpraktikerCatalog, ReadsEntriesFromRows)
{
    // The code comes as a number and must become the text "39.13", since the key is built from it;
    // the price 550.9 is cut to 550, not rounded to 551.
    const HeilpraktikerCatalogEntry entry = HeilpraktikerCatalogEntry::fromJson(
        Row{{"type", "GebüH"}, {"code", 39.13}, {"name", "Ultraschall"}, {"price_min_cents", 550.9}, {"price_max_cents", 1550}});
    EXPECT_EQ(entry.code, u"39.13"_s) << "a numeric code as its text";
    EXPECT_EQ(entry.priceMinCents, 550) << "the fraction is dropped";
    EXPECT_EQ(entry.priceMaxCents, 1550);
    EXPECT_FALSE(entry.shortName);
    EXPECT_EQ(entry.key(), u"GebüH|39.13"_s);

    const HeilpraktikerCatalogEntry bare = HeilpraktikerCatalogEntry::fromJson(Row{{"short_name", "US"}});
    EXPECT_EQ(bare.type, QString());
    EXPECT_EQ(bare.priceMaxCents, 0) << "a missing price reads as 0";
    EXPECT_EQ(bare.shortName, u"US"_s);
    // A price that is absent reads as 0, but one that is text throws.
    EXPECT_THROW(HeilpraktikerCatalogEntry::fromJson(Row{{"price_max_cents", "teuer"}}), FormatError);
}

TEST(HeilpraktikerCatalog, MergesLoadedEntriesIntoTheBuiltInList)
{
    EXPECT_EQ(catalogKeys(HeilpraktikerCatalogLoader::mergeWithDefaults({})), kBuiltInKeys);
    const HeilpraktikerCatalogEntry builtInFirst = HeilpraktikerCatalogLoader::builtIn().front();
    EXPECT_EQ(builtInFirst.name, u"Für die eingehende, das gewöhnliche Maß übersteigende Untersuchung"_s);
    EXPECT_EQ(builtInFirst.priceMinCents, 1230);
    EXPECT_EQ(builtInFirst.priceMaxCents, 2050);

    // Four loaded entries meet nine built-in ones. GOÄ 5855 is unknown and goes to the end, GebüH
    // 1 replaces the entry at index 0, and the two without a type or a code are dropped, which
    // leaves ten.
    const QList<HeilpraktikerCatalogEntry> merged = HeilpraktikerCatalogLoader::mergeWithDefaults(
        {{.type = u"GOÄ"_s, .code = u"5855"_s, .name = u"Neu"_s},
         {.type = u"GebüH"_s, .code = u"1"_s, .name = u"Korrigiert"_s, .priceMaxCents = 2100},
         {.type = QString(), .code = u"7"_s, .name = u"ohne Typ"_s},
         {.type = u"GOÄ"_s, .code = QString(), .name = u"ohne Ziffer"_s}});
    QStringList expected = kBuiltInKeys;
    expected << u"GOÄ|5855"_s;
    EXPECT_EQ(catalogKeys(merged), expected);
    EXPECT_EQ(merged[0].name, u"Korrigiert"_s) << "a loaded entry replaces the built-in one in its place";
    EXPECT_EQ(merged[0].priceMaxCents, 2100);
}

TEST(HeilpraktikerCatalog, LoadsThePracticeRowsAndFallsBackToTheBuiltInList)
{
    sync_test::SyncWorld world;
    // Code 2 replaces the built-in entry at index 1, 6018 is appended, and the deleted 9999 must
    // not appear.
    world.seed(u"default_heilpraktiker_service"_s,
               Row::array({Row{{"type", "GebüH"}, {"code", "2"}, {"name", "Homöopathie neu"}, {"price_max_cents", 4200},
                               {"deleted", false}},
                           Row{{"type", "GOÄ"}, {"code", "6018"}, {"name", "Zuschlag"}, {"deleted", false}},
                           Row{{"type", "GOÄ"}, {"code", "9999"}, {"name", "gelöscht"}, {"deleted", true}}}));
    const QList<HeilpraktikerCatalogEntry> loaded = world.run(HeilpraktikerCatalogLoader::load(*world.client));
    QStringList expected = kBuiltInKeys;
    expected << u"GOÄ|6018"_s;
    EXPECT_EQ(catalogKeys(loaded), expected);
    EXPECT_EQ(loaded[1].name, u"Homöopathie neu"_s);
    EXPECT_EQ(loaded[1].priceMaxCents, 4200);

    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"default_heilpraktiker_service"_s});
    // The failed request does not reach the caller as an exception: the built-in list is returned
    // and one line logged.
    EXPECT_EQ(catalogKeys(world.run(HeilpraktikerCatalogLoader::load(*world.client))), kBuiltInKeys);
    EXPECT_EQ(world.linesStartingWith(u"❌ load default_heilpraktiker_service failed: "_s).size(), 1);

    // A price that is no number spoils the whole list.
    const QList<HeilpraktikerCatalogEntry> spoiled = HeilpraktikerCatalogLoader::fromRows(
        Row::array({Row{{"type", "GOÄ"}, {"code", "6018"}}, Row{{"type", "GOÄ"}, {"code", "1"}, {"price_max_cents", "viel"}}, 7}));
    EXPECT_EQ(catalogKeys(spoiled), kBuiltInKeys);
    // The log still holds the line from the failed request above, so this is the second one.
    EXPECT_EQ(world.linesStartingWith(u"❌ load default_heilpraktiker_service failed: "_s).size(), 2);
}
