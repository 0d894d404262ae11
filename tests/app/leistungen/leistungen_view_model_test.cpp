// The service catalogue's view model over scripted streams: the role usage and the empty-category count,
// the search and the consultation filter, the one-time sport-therapy conversion and the toasts of the
// imports and deletes.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/office/screens/leistungen/leistungen_category_count.h"
#include "app/ui/office/screens/leistungen/leistungen_view_model.h"
#include "platform/log/dev_log.h"
#include "tests/app/leistungen/leistungen_test_world.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::awaitTask;
using lumrik::test::drainEvents;

namespace {

using leistungen_test::ready;
using leistungen_test::therapistWithRoles;
using leistungen_test::treatment;

// Keeps the order of the list, so comparing the names checks the sorting as well as the selection.
QStringList namesOf(const std::vector<Treatment>& treatments)
{
    QStringList names;
    for (const Treatment& t : treatments)
        names << t.name;
    return names;
}

// The co_return after the throw is never reached, but it makes this function a coroutine. Without
// it the exception would leave the call itself instead of being stored in the task and rethrown
// where the task is awaited.
QCoro::Task<int> failing()
{
    throw std::runtime_error("Netzwerk weg");
    co_return 0;
}

// The order of the members matters: the streams in the base and the log capture exist before
// viewModel() runs, so messages logged during construction are captured too. On destruction the
// world's own reference to the view model goes first, while the fields its callbacks write to are
// still alive.
struct CatalogueWorld : leistungen_test::CatalogueStreams {
    DevLogCapture log;
    std::shared_ptr<LeistungenViewModel> vm = viewModel();

    void deliver(std::vector<Treatment> list)
    {
        treatments.add(std::move(list));
        // Lets work that the new list has queued run before the test looks at the result.
        drainEvents();
    }
};

} // namespace

// Checks the pure counting function on its own first, then how the view model derives the usage
// from the therapists' roles.
TEST(LeistungenViewModel, CountsTheEmptyCategoriesTheRolesUse)
{
    struct Case {
        const char* name;
        bool blocks, sport, treatments;
        TherapistRoleUsage usage;
        int want;
    };
    // A category adds one when it is both used and empty. The two groups of flags run in opposite
    // directions: the case's own flags are blocks, sport, treatments, while the usage lists
    // treatments, sport, blocks. With nothing filled and a usage of {true, false, false},
    // treatments alone count, which gives 1; the two unused categories are empty as well but add
    // nothing.
    const Case cases[] = {
        {"new practice using all three", false, false, false, TherapistRoleUsage{}, 3},
        {"all filled", true, true, true, TherapistRoleUsage{}, 0},
        {"no service blocks used", false, true, true, TherapistRoleUsage{true, true, false}, 0},
        {"physiotherapists only, nothing yet", false, false, false, TherapistRoleUsage{true, false, false}, 1},
        {"sport therapists without sport therapies", true, false, true, TherapistRoleUsage{true, true, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(emptyLeistungenCategoryCount(c.blocks, c.sport, c.treatments, c.usage), c.want);
    }

    // No therapists have been delivered yet, so the view model must not hide a category on the
    // strength of missing data. Once a list arrives, the roles decide, and neither of the two
    // given here brings in the service blocks.
    CatalogueWorld world;
    EXPECT_TRUE(world.vm->roleUsage().usesServiceBlocks()) << "every category while the therapists load";
    world.therapists.add({therapistWithRoles(u"physiotherapist,sport_therapist"_s)});
    drainEvents();
    EXPECT_TRUE(world.vm->roleUsage().usesTreatments());
    EXPECT_TRUE(world.vm->roleUsage().usesSportTherapies());
    EXPECT_FALSE(world.vm->roleUsage().usesServiceBlocks());
}

// One world holds the whole catalogue, and each case sets a query and the filter, then reads the
// three filtered lists.
TEST(LeistungenViewModel, SearchesNamesShortNamesAndBlockItemsAndCombinesTheConsultationFilter)
{
    CatalogueWorld world;
    // The two consultations differ in whether "kg" finds them: the short name EB does not contain
    // it, KGB does. That is what lets the combined case tell the filter and the query apart.
    Treatment first = treatment(1, u"Erstbefund"_s, u"EB"_s);
    first.initialConsultation = true;
    Treatment kgFirst = treatment(4, u"Krankengymnastik Befund"_s, u"KGB"_s);
    kgFirst.initialConsultation = true;
    world.deliver({first, treatment(2, u"Krankengymnastik"_s, u"KG"_s), treatment(3, u"Massage"_s, std::nullopt),
                   kgFirst, treatment(5, u"KGG Gerät"_s, u"KGG"_s, 2500, u"sporttherapie"_s)});
    HeilpraktikerServiceBlock akupunktur{.id = 10, .name = u"Akupunktur"_s};
    HeilpraktikerServiceBlock beratung{.id = 11, .name = u"Beratung"_s};
    world.blocks.add({akupunktur, beratung});
    // Each item hangs on its block through blockId, and neither item's text occurs in a block
    // name. A hit on "ohrnadel" can therefore come just from the item, and has to lead to block
    // 11.
    HeilpraktikerServiceBlockItem needle;
    needle.blockId = 11;
    needle.name = u"Ohrnadel"_s;
    HeilpraktikerServiceBlockItem gone;
    gone.blockId = 10;
    gone.name = u"Schröpfen"_s;
    // Block 10 itself is not deleted, so it still shows without a query; it merely must not be
    // found through this item.
    gone.deleted = true;
    world.items.add({needle, gone});
    drainEvents();

    // The type splits the one delivered list: four treatments carry the default type and the
    // fifth, of type sporttherapie, goes to the sport list.
    EXPECT_EQ(namesOf(world.vm->physioTreatments()).size(), 4);
    EXPECT_EQ(namesOf(world.vm->sportTreatments()), QStringList{u"KGG Gerät"_s});
    struct Case {
        const char* name;
        QString query;
        bool consultation;
        QStringList treatments;
        QStringList sport;
        QList<qint64> blocks;
    };
    // The query "  kg " is trimmed and compared without regard to case, as a part of the text. It
    // finds the short names KG, KGB and KGG, but not EB, nor Massage, which has no short name at
    // all. No block or live item contains it, so the block list is empty. The consultation filter
    // narrows the treatments alone: sport treatments and blocks stay the same with it on or off.
    const Case cases[] = {
        {"no query", u""_s, false, {u"Erstbefund"_s, u"Krankengymnastik"_s, u"Massage"_s, u"Krankengymnastik Befund"_s},
         {u"KGG Gerät"_s}, {10, 11}},
        {"short name in any case", u"  kg "_s, false, {u"Krankengymnastik"_s, u"Krankengymnastik Befund"_s},
         {u"KGG Gerät"_s}, {}},
        {"consultation filter alone", u""_s, true, {u"Erstbefund"_s, u"Krankengymnastik Befund"_s}, {u"KGG Gerät"_s},
         {10, 11}},
        {"filter and query", u"kg"_s, true, {u"Krankengymnastik Befund"_s}, {u"KGG Gerät"_s}, {}},
        {"an item finds its block", u"ohrnadel"_s, false, {}, {}, {11}},
        {"a deleted item finds nothing", u"schröpfen"_s, false, {}, {}, {}},
    };
    // The cases share one view model, so both the text and the filter are set every time;
    // otherwise a case would inherit the state of the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.vm->searchController()->setText(c.query);
        world.vm->setInitialConsultationFilter(c.consultation);
        EXPECT_EQ(namesOf(world.vm->filteredTreatments()), c.treatments);
        EXPECT_EQ(namesOf(world.vm->filteredSportTreatments()), c.sport);
        QList<qint64> blocks;
        // The id is optional and is read here without a check, which holds because both blocks
        // above were given one.
        for (const HeilpraktikerServiceBlock& block : world.vm->filteredServiceBlocks())
            blocks << *block.id;
        EXPECT_EQ(blocks, c.blocks);
    }
}

// Three worlds stand for three openings of the screen: the normal conversion, a catalogue that
// already had a sport therapy, and one that is empty at first.
TEST(LeistungenViewModel, ConvertsSportLikeTreatmentsOnceAfterTheFirstLoad)
{
    // The first is recognised with the short name KGG, the second by its name without any short
    // name. Massage is the counterexample that must not be copied.
    const std::vector<Treatment> catalogue = {treatment(1, u"KGG"_s, u"KGG"_s), treatment(2, u"Gerätetraining"_s),
                                              treatment(3, u"Massage"_s, u"MT"_s)};
    {
        CatalogueWorld world;
        // Both streams have their lists while loaded is still false, so the flag is the one
        // condition left open when the next expectation runs.
        world.allTreatments.add(catalogue);
        world.deliver(catalogue);
        EXPECT_TRUE(world.added.empty()) << "not before the first full load";
        world.loaded->setValue(true);
        drainEvents();
        ASSERT_EQ(world.added.size(), 2u);
        EXPECT_EQ(world.added[0].name, u"KGG"_s);
        EXPECT_EQ(world.added[1].name, u"Gerätetraining"_s);
        // A copy is a new entry, so it has no id, and its type is changed to sporttherapie. The
        // office and the price of 2500 cents come over from the source unchanged.
        for (const Treatment& copy : world.added) {
            EXPECT_EQ(copy.therapyType.value(), u"sporttherapie"_s);
            EXPECT_FALSE(copy.id);
            EXPECT_FALSE(copy.withoutTherapist);
            EXPECT_FALSE(copy.initialConsultation);
            EXPECT_EQ(copy.officeId, 1);
            EXPECT_EQ(copy.priceCents, 2500);
        }
        EXPECT_TRUE(world.log.contains(u"✅ 2 Sporttherapie-Default(s) aus Behandlungen übernommen."_s));
        // Another list, another load: the conversion ran for this opening.
        world.deliver(catalogue);
        // Going back to false first makes the second true a real change of value, as a fresh load
        // would be.
        world.loaded->setValue(false);
        world.loaded->setValue(true);
        drainEvents();
        EXPECT_EQ(world.added.size(), 2u);
    }
    {
        // The deleted sport therapy is put just into the list that includes deleted entries, not
        // into the delivered one. Nothing being added therefore shows that the check looks at the
        // fuller list, so defaults a practice has removed do not come back.
        CatalogueWorld world;
        Treatment deletedSport = treatment(9, u"Alt"_s, std::nullopt, 2500, u"sporttherapie"_s);
        deletedSport.deleted = true;
        std::vector<Treatment> withDeleted = catalogue;
        withDeleted.push_back(deletedSport);
        world.allTreatments.add(withDeleted);
        world.loaded->setValue(true);
        world.deliver(catalogue);
        EXPECT_TRUE(world.added.empty()) << "a deleted sport therapy counts too";
    }
    {
        // The load is finished but there is nothing to convert yet. When the three treatments
        // arrive later, the two sport-like ones must still be added.
        CatalogueWorld world;
        world.loaded->setValue(true);
        world.deliver({});
        EXPECT_TRUE(world.added.empty());
        world.allTreatments.add(catalogue);
        world.deliver(catalogue);
        EXPECT_EQ(world.added.size(), 2u) << "an empty catalogue does not use up the attempt";
    }
}

// Runs both imports and both deletes through their good and bad outcomes and compares the complete
// list of toasts, so a surplus or missing toast fails as well.
TEST(LeistungenViewModel, ToastsImportsAndDeletes)
{
    // One scripted result serves both imports, while each has its own wording. The log text merely
    // marks that a failure should be logged: it is tested for being empty, and the two exact
    // messages are spelled out in the loop.
    struct Case {
        const char* name;
        std::function<QCoro::Task<int>()> result;
        QString treatmentsToast;
        QString sportToast;
        QString log;
    };
    const Case cases[] = {
        {"nothing added", [] { return ready(0); }, u"info: Alle Standardbehandlungen sind bereits vorhanden."_s,
         u"info: Keine passenden Standard-Sporttherapien gefunden."_s, {}},
        {"some added", [] { return ready(3); }, u"info: 3 Standardbehandlungen importiert."_s,
         u"info: 3 Sporttherapie-Behandlung(en) hinzugefügt."_s, {}},
        {"failed", [] { return failing(); }, u"error: Standardbehandlungen konnten nicht geladen werden."_s,
         u"error: Standard-Sporttherapien konnten nicht geladen werden."_s, u"❌ importDefault"_s},
    };
    // A new world for each case keeps the toasts and the log of one case out of the next. The
    // treatments import is awaited before the sport import, which fixes the order of the toasts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueWorld world;
        world.importResult = c.result;
        awaitTask(world.vm->importDefaultTreatmentsAction());
        awaitTask(world.vm->importSportTherapyDefaultsAction());
        EXPECT_EQ(world.toasts->shown, (std::vector<QString>{c.treatmentsToast, c.sportToast}));
        if (!c.log.isEmpty()) {
            EXPECT_TRUE(world.log.contains(u"❌ importDefaultTreatments failed: "_s));
            EXPECT_TRUE(world.log.contains(u"❌ importDefaultSportTherapies failed: "_s));
        }
    }

    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        CatalogueWorld world;
        world.deleteSucceeds = succeeds;
        awaitTask(world.vm->deleteTreatment(treatment(4, u"KG"_s)));
        awaitTask(world.vm->deleteServiceBlock(HeilpraktikerServiceBlock{.id = 8, .name = u"B"_s}));
        // The ids are the same for both outcomes: a failing delete still reaches the callback, and
        // just the toast differs.
        EXPECT_EQ(world.deleted, (std::vector<qint64>{4, 8}));
        EXPECT_EQ(world.toasts->shown,
                  succeeds ? (std::vector<QString>{u"info: Behandlung wurde gelöscht."_s, u"info: Leistungsblock wurde gelöscht."_s})
                           : (std::vector<QString>{u"error: Behandlung konnte nicht gelöscht werden."_s,
                                                   u"error: Leistungsblock konnte nicht gelöscht werden."_s}));
    }
}
