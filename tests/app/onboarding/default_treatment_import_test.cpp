/*
 * Runs the two catalogue imports, one for ordinary treatments and one for sport therapies, against
 * a simulated backend and checks what they store. A test sets the `default_treatment` table, hands
 * the import the treatments the practice is supposed to have, and reads the `treatment` table
 * back. Those existing treatments are passed as arguments and are not stored, so the rows read
 * back are the ones the import wrote. The number an import returns is compared with them. The name
 * test behind the sport import is also checked on its own, without a backend.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/onboarding/default_treatment_import.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// Wraps both imports with the world's client, entity service and practice, so that a test varies
// just the catalogue and the existing treatments.
struct ImportWorld : sync_test::SyncWorld {
    std::shared_ptr<UniversalEntityService> entityService = sync_test::unowned(entities);

    // Replaces the backend's catalogue with `rows`.
    void setCatalogue(Row rows)
    {
        // A new backend already has example entries; the filter on positive ids clears them, so
        // the test's rows stand alone.
        run(service.from(u"default_treatment"_s).deleteRows().gt(u"id"_s, 0).execute());
        if (!rows.empty())
            seed(u"default_treatment"_s, std::move(rows));
        // Forgets the requests made by this set-up. A later look at the requests to
        // `default_treatment` then shows the import's own reads.
        controls.clearRequests();
    }

    int importAll(std::vector<Treatment> existing)
    {
        return run(importDefaultTreatments(client, entityService, std::move(existing), officeA));
    }
    int importSport(std::vector<Treatment> existing)
    {
        return run(importDefaultSportTherapies(client, entityService, std::move(existing), officeA));
    }

    // The practice's treatments on the backend, by id.
    std::vector<Row> storedTreatments()
    {
        // Ordered by id, so the index follows the order of insertion and the tests can compare by
        // position.
        return run(service.from(u"treatment"_s).select().eq(u"office_id"_s, officeA).order(u"id"_s).list());
    }
    std::vector<QString> storedNames()
    {
        std::vector<QString> names;
        for (const Row& row : storedTreatments())
            names.push_back(QString::fromStdString(row["name"].get<std::string>()));
        return names;
    }
};

// Duration 25 and price 3000 differ from the fallback values of both imports, so a copied
// treatment can be told from one filled with defaults. `deleted` makes a treatment that must not
// hide a catalogue entry.
Treatment existingTreatment(const QString& name, const QString& type = u"physiotherapie"_s, bool deleted = false)
{
    Treatment treatment;
    treatment.id = 900;
    treatment.name = name;
    treatment.duration = 25;
    treatment.priceCents = 3000;
    treatment.therapyType = type;
    treatment.deleted = deleted;
    return treatment;
}

} // namespace

TEST(DefaultTreatmentImport, ANewBackendShipsTheExampleCatalogue)
{
    ImportWorld w;
    std::vector<QString> shortNames;
    for (const Row& row : w.rowsOf(u"default_treatment"_s)) {
        EXPECT_FALSE(row["deleted"].get<bool>());
        EXPECT_FALSE(row["name"].get<std::string>().empty());
        EXPECT_GT(row["duration"].get<double>(), 0);
        shortNames.push_back(QString::fromStdString(row["short_name"].get<std::string>()));
    }
    // Checks that these ten are among the short names; further entries may be added to the
    // catalogue without touching the test.
    for (const QString& wanted : {u"KG"_s, u"KGG"_s, u"MT"_s, u"MLD-30"_s, u"MLD-45"_s, u"KG-ZNS"_s, u"KG-PNF"_s,
                                  u"WT"_s, u"EL"_s, u"MA"_s})
        EXPECT_NE(std::find(shortNames.begin(), shortNames.end(), wanted), shortNames.end()) << wanted.toStdString();

    // A new practice takes the whole catalogue as its own physiotherapy treatments.
    EXPECT_EQ(w.importAll({}), int(shortNames.size()));
    const std::vector<Row> stored = w.storedTreatments();
    // Equal counts also mean that the example names differ from each other, because an import
    // drops repeated names.
    ASSERT_EQ(stored.size(), shortNames.size());
    for (const Row& row : stored) {
        EXPECT_EQ(row["therapy_type"], "physiotherapie");
        EXPECT_EQ(row["initial_consultation"], false);
    }
}

TEST(DefaultTreatmentImport, SkipsNamesThePracticeHasAndFillsMissingValues)
{
    ImportWorld w;
    // Of these six rows two survive. "KG" is taken by the practice, "massage" repeats "  Massage
    // ", the blank name and the deleted "Fango" are skipped, and "Massage" and "Eis" remain.
    w.setCatalogue(Row::array({
        Row{{"name", "KG"}, {"short_name", "KG"}, {"duration", 20}, {"price_cents", 2600}, {"deleted", false}},
        Row{{"name", "  Massage "}, {"deleted", false}},
        Row{{"name", "massage"}, {"duration", 30}, {"deleted", false}},
        Row{{"name", "   "}, {"duration", 30}, {"deleted", false}},
        Row{{"name", "Fango"}, {"duration", 30}, {"deleted", true}},
        Row{{"name", "Eis"}, {"duration", 10}, {"duration_private", 15}, {"price_cents", 500}, {"without_therapist", true},
            {"deleted", false}},
    }));

    // A live "  kg " hides the catalogue's "KG"; a name listed twice gives one treatment.
    EXPECT_EQ(w.importAll({existingTreatment(u"  kg "_s)}), 2);
    // The name is stored without its surrounding blanks, but keeps its capital letter: trimming
    // and ignoring case serve the comparison, and just the trimming reaches the stored row.
    EXPECT_EQ(w.storedNames(), (std::vector<QString>{u"Massage"_s, u"Eis"_s}));
    const std::vector<Row> stored = w.storedTreatments();
    // 20 is the fallback for a missing duration. Had the second "massage" row won, this would be
    // 30, so the first of two equal names counts.
    EXPECT_EQ(stored[0]["duration"], 20);
    EXPECT_EQ(stored[0]["price_cents"], 0);
    EXPECT_EQ(stored[0]["without_therapist"], false);
    EXPECT_EQ(stored[0]["duration_private"], nullptr);
    EXPECT_EQ(stored[0]["office_id"], w.officeA);
    EXPECT_EQ(stored[1]["duration_private"], 15);
    EXPECT_EQ(stored[1]["price_cents"], 500);
    EXPECT_EQ(stored[1]["without_therapist"], true);

    // A deleted "kg" hides nothing.
    ImportWorld fresh;
    // A second world, since the first one already holds imported treatments.
    fresh.setCatalogue(Row::array({Row{{"name", "KG"}, {"duration", 20}, {"deleted", false}}}));
    EXPECT_EQ(fresh.importAll({existingTreatment(u"  kg "_s, u"physiotherapie"_s, true)}), 1);
    EXPECT_EQ(fresh.storedNames(), std::vector<QString>{u"KG"_s});
}

TEST(DefaultTreatmentImport, SportImportCopiesSportLikeTreatmentsBeforeReadingTheCatalogue)
{
    ImportWorld w;
    // The short name would match in spite of its mixed case, so reading this entry would show up
    // as a second import.
    w.setCatalogue(Row::array({Row{{"name", "Zirkeltraining"}, {"short_name", "kGg"}, {"deleted", false}}}));

    // A physiotherapy "Gerätetraining" becomes a sport therapy of the same name; the catalogue is not read.
    EXPECT_EQ(w.importSport({existingTreatment(u"Gerätetraining"_s), existingTreatment(u"Krankengymnastik"_s)}), 1);
    EXPECT_TRUE(w.requestsTo(u"default_treatment"_s).empty());
    std::vector<Row> stored = w.storedTreatments();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["name"], "Gerätetraining");
    EXPECT_EQ(stored[0]["therapy_type"], "sporttherapie");
    // Duration and price come from the practice's own treatment; just the therapy type is changed.
    EXPECT_EQ(stored[0]["duration"], 25);
    EXPECT_EQ(stored[0]["price_cents"], 3000);

    // Nothing sport-like of its own: the catalogue's entries whose short name says so, 30 minutes without a
    // duration; a sport therapy of that name already there is not added again.
    ImportWorld other;
    other.setCatalogue(Row::array({
        Row{{"name", "Zirkeltraining"}, {"short_name", "kGg"}, {"deleted", false}},
        Row{{"name", "Krankengymnastik"}, {"short_name", "KG"}, {"deleted", false}},
        Row{{"name", "Sporttherapie"}, {"duration", 45}, {"price_cents", 4000}, {"deleted", false}},
    }));
    // The existing entry is sport-like, but already a sport therapy, so it is no source for a copy
    // and the catalogue is read. There "Zirkeltraining" matches by short name, "Krankengymnastik"
    // does not, and "Sporttherapie" equals the existing name once blanks and case are ignored: one
    // import.
    EXPECT_EQ(other.importSport({existingTreatment(u"sporttherapie "_s, u"sporttherapie"_s)}), 1);
    stored = other.storedTreatments();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["name"], "Zirkeltraining");
    EXPECT_EQ(stored[0]["duration"], 30);
    EXPECT_EQ(stored[0]["therapy_type"], "sporttherapie");
}

TEST(DefaultTreatmentImport, AnEmptyCatalogueWritesNothing)
{
    ImportWorld w;
    // The name is sport-like, so the deleted flag alone has to keep it out of both imports.
    w.setCatalogue(Row::array({Row{{"name", "Gerätetraining"}, {"deleted", true}}}));
    EXPECT_EQ(w.importAll({}), 0);
    EXPECT_EQ(w.importSport({}), 0);
    w.setCatalogue(Row::array());
    EXPECT_EQ(w.importAll({}), 0);
    // Covers all three runs above, with the deleted entry and with the empty table.
    EXPECT_TRUE(w.storedTreatments().empty());
}

TEST(DefaultTreatmentImport, SportLikeNames)
{
    struct Case {
        const char* name;
        QString treatment;
        std::optional<QString> shortName;
        bool sportLike;
    };
    // Upper case and the spelling "AE" for the umlaut both count as a match. The last case would
    // read "Sportther" if name and short name were joined, so it shows that each is judged by
    // itself.
    const Case cases[] = {
        {"neutral name, short name KGG", u"Training"_s, u"KGG"_s, true},
        {"device training with umlaut", u"Gerätetraining"_s, std::nullopt, true},
        {"device training spelt out", u"GERAETETRAINING"_s, std::nullopt, true},
        {"sport therapy", u"Sporttherapie"_s, u""_s, true},
        {"plain physiotherapy", u"Krankengymnastik"_s, u"KG"_s, false},
        {"split across name and short name", u"Sport"_s, u"ther"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSportTherapyLikeName(c.treatment, c.shortName), c.sportLike);
    }
}
