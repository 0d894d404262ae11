/*
 * Checks the decisions behind the appointment page as plain functions, without a window or a
 * backend. Small builders make appointments, invoices and prescriptions with fixed dates in March
 * 2026, and a FakeClock stands in wherever a result depends on the present moment. Most tests walk
 * a table of cases, naming each through SCOPED_TRACE so that a failure tells which row broke.
 * Appointments are compared by their ids, which keeps an expected list short and makes its order
 * part of the check. No test depends on another.
 */
#include <gtest/gtest.h>

#include "app/ui/office/screens/appointments/detail/appointment_detail_rules.h"
#include "app/data/billing/invoice_metadata.h"

using namespace Qt::StringLiterals;
namespace rules = appointment_detail;

namespace {

DateTime inMarch(int day, int hour, int minute = 0)
{
    return DateTime::local(2026, 3, day, hour, minute);
}

// The defaults describe a live appointment: planned, 30 minutes long, with therapist 1 and patient
// 5. A test therefore states just what sets its row apart, such as a cancelled status or a second
// therapist.
AppointmentWithDetails ruleAppointment(qint64 id, const DateTime& start, const QString& status = u"planned"_s,
                                   qint64 therapistId = 1)
{
    AppointmentWithDetails entry;
    entry.appointment.id = id;
    entry.appointment.patientId = 5;
    entry.appointment.therapistId = therapistId;
    entry.appointment.start = start;
    entry.appointment.end = start.add(std::chrono::minutes(30));
    entry.appointment.status = status;
    return entry;
}

// Keeps the order of the list, so a comparison also checks the sorting. An entry without an id
// appears as 0 and is not dropped, so it cannot go unnoticed.
QList<qint64> ruleIds(const std::vector<AppointmentWithDetails>& list)
{
    QList<qint64> ids;
    for (const auto& entry : list)
        ids << entry.appointment.id.value_or(0);
    return ids;
}

// Gives nullopt both when there is no entry and when the entry has no id. The tests here give
// their appointments ids, so nullopt means that nothing was found.
std::optional<qint64> ruleId(const std::optional<AppointmentWithDetails>& entry)
{
    return entry ? entry->appointment.id : std::nullopt;
}

// The appointments an invoice covers have no field of their own in this row: their ids are encoded
// into the notes, and that is where the no-show cases below get them from.
Invoice ruleInvoice(qint64 id, std::optional<qint64> prescriptionId, const QString& type, const QString& status,
                QList<qint64> appointmentIds = {}, bool deleted = false)
{
    Invoice row;
    row.id = id;
    row.prescriptionId = prescriptionId;
    row.type = type;
    row.status = status;
    row.deleted = deleted;
    row.notes = encodeInvoiceMetadata(appointmentIds);
    return row;
}

} // namespace

TEST(AppointmentDetailRules, PrescriptionSequenceLeavesOutDeletedAndCancelledAndLabelsThePlace)
{
    // The deleted appointment lies on 2 March, before all others. If it were counted, every place
    // in the labels would move up by one.
    AppointmentWithDetails deleted = ruleAppointment(9, inMarch(2, 9));
    deleted.appointment.deleted = true;
    // Stored out of order; 2 and 6 start at the same minute and keep the stored order.
    const std::vector<AppointmentWithDetails> stored{
        ruleAppointment(4, inMarch(10, 9)), ruleAppointment(2, inMarch(5, 9)), ruleAppointment(6, inMarch(5, 9)),
        ruleAppointment(7, inMarch(6, 9), u"canceledByPatient"_s), deleted, ruleAppointment(1, inMarch(3, 9)), ruleAppointment(8, inMarch(12, 9))};
    struct Case {
        const char* name;
        std::optional<qint64> current;
        std::optional<qint64> previous, next;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {"second of five", 2, 1, 6, u"2. von 5 Terminen"_s},
        {"equal start keeps the stored order", 6, 2, 4, u"3. von 5 Terminen"_s},
        {"first", 1, std::nullopt, 2, u"1. von 5 Terminen"_s},
        {"last", 8, 4, std::nullopt, u"5. von 5 Terminen"_s},
        {"cancelled is not in it", 7, std::nullopt, std::nullopt, std::nullopt},
        {"no id", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppointmentNeighbours found = rules::prescriptionSequence(stored, c.current);
        EXPECT_EQ(ruleId(found.previous), c.previous);
        EXPECT_EQ(ruleId(found.next), c.next);
        EXPECT_EQ(found.label, c.label);
    }
    // A single appointment has no neighbours, and it gets no label either, so "1. von 1" never
    // appears for it.
    const AppointmentNeighbours alone = rules::prescriptionSequence({ruleAppointment(3, inMarch(4, 9))}, 3);
    EXPECT_FALSE(alone.label);
    EXPECT_FALSE(alone.next);
    EXPECT_FALSE(alone.previous);
}

TEST(AppointmentDetailRules, TherapistDayKeepsTodaysLiveAppointmentsOfTheTherapist)
{
    // The clock stands at 10:00 on 16 March, which decides what counts as today. The appointments
    // at 08:00 and 09:00 are already over and still belong to the day.
    FakeClock clock(inMarch(16, 10).microsecondsSinceEpoch());
    AppointmentWithDetails blocker = ruleAppointment(20, inMarch(16, 12));
    blocker.appointment.blocker = true;
    // Five rows have to drop out: 21 is cancelled, 20 is a blocker, 22 was the day before, 23
    // belongs to therapist 2, and 24 starts at 00:00 on the 17th, which is already the next day.
    // The others come back sorted by start, from 08:00 to 15:00.
    const std::vector<AppointmentWithDetails> all{
        ruleAppointment(5, inMarch(16, 15)), ruleAppointment(1, inMarch(16, 8)), ruleAppointment(2, inMarch(16, 9)), ruleAppointment(3, inMarch(16, 11)),
        ruleAppointment(4, inMarch(16, 13)), ruleAppointment(21, inMarch(16, 14), u"canceledByOffice"_s), blocker,
        ruleAppointment(22, inMarch(15, 9)), ruleAppointment(23, inMarch(16, 9, 30), u"planned"_s, 2), ruleAppointment(24, inMarch(17, 0))};
    const std::vector<AppointmentWithDetails> day = rules::therapistDayAppointments(all, 1, clock);
    EXPECT_EQ(ruleIds(day), (QList<qint64>{1, 2, 3, 4, 5}));

    // The blanks around the name are trimmed for the label. Appointment 2 is second in the day, so
    // its neighbours are 1 and 3.
    const AppointmentNeighbours second = rules::therapistDay(day, 2, u" Anna "_s);
    EXPECT_EQ(second.label, u"Heute: Anna · 2 von 5"_s);
    EXPECT_EQ(ruleId(second.previous), 1);
    EXPECT_EQ(ruleId(second.next), 3);
    EXPECT_FALSE(rules::therapistDay(day, 23, u"Anna"_s).label) << "another therapist's appointment";
    EXPECT_FALSE(rules::therapistDay({}, 2, u"Anna"_s).label);
}

TEST(AppointmentDetailRules, NextAppointmentIsTheFirstLiveOneAfterTheCurrent)
{
    const AppointmentWithDetails current = ruleAppointment(1, inMarch(10, 9));
    AppointmentWithDetails deleted = ruleAppointment(2, inMarch(11, 9));
    deleted.appointment.deleted = true;
    // After 10 March come 2 (deleted), 3 (cancelled), then 4 and 5 at the same minute, then 6.
    // Appointment 7 lies before the current one. The list is not sorted, so taking the first later
    // entry would wrongly give 6.
    const std::vector<AppointmentWithDetails> patient{
        ruleAppointment(6, inMarch(14, 9)), deleted, ruleAppointment(3, inMarch(12, 9), u"canceledLate"_s), current,
        ruleAppointment(4, inMarch(13, 9)), ruleAppointment(5, inMarch(13, 9)), ruleAppointment(7, inMarch(9, 9))};
    EXPECT_EQ(ruleId(rules::nextAppointment(patient, current.appointment)), 4) << "equal starts: the first stored";
    EXPECT_FALSE(rules::nextAppointment({current, ruleAppointment(7, inMarch(9, 9))}, current.appointment));

    // Both copies carry the changed note, but only this one starts an hour later. The pair shows
    // that the new start makes the difference and not the note.
    AppointmentWithDetails moved = ruleAppointment(4, inMarch(13, 10));
    moved.appointment.note = u"anders"_s;
    AppointmentWithDetails renoted = ruleAppointment(4, inMarch(13, 9));
    renoted.appointment.note = u"anders"_s;
    EXPECT_TRUE(rules::sameNextAppointment(ruleAppointment(4, inMarch(13, 9)), renoted)) << "only id and start count";
    EXPECT_FALSE(rules::sameNextAppointment(ruleAppointment(4, inMarch(13, 9)), moved));
    EXPECT_FALSE(rules::sameNextAppointment(ruleAppointment(4, inMarch(13, 9)), std::nullopt));
}

TEST(AppointmentDetailRules, BillingAndNoShowInvoices)
{
    struct Case {
        const char* name;
        Invoice invoice;
        bool billed;
    };
    // Billed means a live invoice of this very prescription that is issued or paid. The status is
    // compared without regard to case and outer blanks, as " Paid " shows, and a storno does not
    // count even when it is issued.
    const Case cases[] = {
        {"issued", ruleInvoice(1, 30, u"prescription"_s, u"issued"_s), true},
        {"paid", ruleInvoice(1, 30, u"prescription"_s, u" Paid "_s), true},
        {"draft", ruleInvoice(1, 30, u"prescription"_s, u"draft"_s), false},
        {"storno", ruleInvoice(1, 30, u"storno"_s, u"issued"_s), false},
        {"deleted", ruleInvoice(1, 30, u"prescription"_s, u"issued"_s, {}, true), false},
        {"another prescription", ruleInvoice(1, 31, u"prescription"_s, u"issued"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules::prescriptionBilled({c.invoice}, 30), c.billed);
    }
    // Two empty optionals compare as equal in C++, so matching the ids alone would call a missing
    // prescription billed by an invoice that has none.
    EXPECT_FALSE(rules::prescriptionBilled({ruleInvoice(1, std::nullopt, u"prescription"_s, u"issued"_s)}, std::nullopt));

    struct NoShow {
        const char* name;
        std::vector<Invoice> invoices;
        std::optional<qint64> found;
    };
    // The search is for appointment 12. An invoice has to name it and nothing else, so {12, 13}
    // does not fit. In the last case 6 is for appointment 11, and 7 and 8 both fit, so the earlier
    // one is taken.
    const NoShow noShows[] = {
        {"exactly this one", {ruleInvoice(7, std::nullopt, u"no_show"_s, u"open"_s, {12})}, 7},
        {"two appointments", {ruleInvoice(7, std::nullopt, u"no_show"_s, u"open"_s, {12, 13})}, std::nullopt},
        {"deleted", {ruleInvoice(7, std::nullopt, u"no_show"_s, u"open"_s, {12}, true)}, std::nullopt},
        {"another type", {ruleInvoice(7, std::nullopt, u"prescription"_s, u"open"_s, {12})}, std::nullopt},
        {"the first that fits",
         {ruleInvoice(6, std::nullopt, u"no_show"_s, u"open"_s, {11}), ruleInvoice(7, std::nullopt, u"no_show"_s, u"open"_s, {12}),
          ruleInvoice(8, std::nullopt, u"no_show"_s, u"open"_s, {12})},
         7},
    };
    for (const NoShow& c : noShows) {
        SCOPED_TRACE(c.name);
        const std::optional<Invoice> found = rules::noShowInvoiceFor(c.invoices, 12);
        EXPECT_EQ(found ? found->id : std::nullopt, c.found);
    }
}

TEST(AppointmentDetailRules, FullCompleteAndCancelablePrescriptions)
{
    // Builds a prescription with its appointments: the first `taking` rows are planned and the
    // rest cancelled. With (6, 5, 1) rows 0 to 4 are planned and row 5 is cancelled, so five of
    // six places are taken.
    const auto prescription = [](std::optional<qint64> allowed, int taking, int cancelled) {
        PrescriptionWithDetails details;
        details.prescription.id = 30;
        details.prescription.numberOfAppointments = allowed;
        for (int i = 0; i < taking + cancelled; ++i) {
            Appointment row;
            row.status = i < taking ? u"planned"_s : u"canceledByOffice"_s;
            details.appointments.push_back(row);
        }
        return std::optional<PrescriptionWithDetails>(details);
    };
    struct Case {
        const char* name;
        std::optional<PrescriptionWithDetails> prescription;
        bool full;
    };
    // A cancelled appointment gives its place back. An allowance of 0 or none at all means there
    // is no limit to reach, so three appointments do not fill it.
    const Case cases[] = {
        {"6 of 6", prescription(6, 6, 0), true},
        {"5 of 6 and a cancelled one", prescription(6, 5, 1), false},
        {"allowance 0", prescription(0, 3, 0), false},
        {"no allowance", prescription(std::nullopt, 3, 0), false},
        {"no prescription", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules::prescriptionFull(c.prescription), c.full);
    }

    std::optional<PrescriptionWithDetails> scanned = prescription(6, 0, 0);
    EXPECT_FALSE(rules::prescriptionComplete(scanned)) << "no scan, no date";
    // The date is set together with the blank path, so from here on the missing scan is the sole
    // reason for the result. Adding the image URL then completes it, although the path stays
    // blank.
    scanned->prescription.scanImagePath = u"  "_s;
    scanned->prescription.date = inMarch(1, 0);
    EXPECT_FALSE(rules::prescriptionComplete(scanned)) << "a blank path is no scan";
    scanned->prescription.scanImageUrl = u"https://bild"_s;
    EXPECT_TRUE(rules::prescriptionComplete(scanned));

    FakeClock clock(inMarch(10, 12).microsecondsSinceEpoch());
    AppointmentWithDetails deleted = ruleAppointment(5, inMarch(14, 9));
    deleted.appointment.deleted = true;
    // At noon on 10 March, 2 is past, 3 is cancelled and 5 is deleted. What remains keeps the
    // stored order: 1 on the 12th comes before 4 on the 11th, so a caller must not take the first
    // entry for the earliest.
    const std::vector<AppointmentWithDetails> appointments{ruleAppointment(1, inMarch(12, 9)), ruleAppointment(2, inMarch(9, 9)),
                                                           ruleAppointment(3, inMarch(13, 9), u"canceledByPatient"_s), deleted,
                                                           ruleAppointment(4, inMarch(11, 9))};
    EXPECT_EQ(ruleIds(rules::futureCancelableAppointments(appointments, false, clock)), (QList<qint64>{1, 4}));
    EXPECT_TRUE(rules::futureCancelableAppointments(appointments, true, clock).empty()) << "billed";
}

TEST(AppointmentDetailRules, AppointmentTypesFollowTheTherapistsRoles)
{
    const auto therapist = [](const QString& roles) {
        Therapist row;
        row.id = 1;
        row.roles = roles;
        return row;
    };
    // The order is part of the result: sporttherapie comes first and physiotherapie after it. In
    // the second check the role and the argument name the same type, and it is listed once.
    EXPECT_EQ(rules::availableAppointmentTypes({therapist(u"sport_therapist"_s)}, u"physiotherapie"_s),
              (QList<AppointmentType>{AppointmentType::sporttherapie, AppointmentType::physiotherapie}));
    EXPECT_EQ(rules::availableAppointmentTypes({therapist(u"physiotherapist"_s)}, u"physiotherapie"_s),
              (QList<AppointmentType>{AppointmentType::physiotherapie}));
}

TEST(AppointmentDetailRules, OverviewHintCounts)
{
    const QList<AppointmentIndicator> indicators{
        {AppointmentIndicatorIcon::request, AppointmentIndicatorPriority::critical, u"Anfrage"_s},
        {AppointmentIndicatorIcon::mailNotSent, AppointmentIndicatorPriority::critical, u"Mail"_s},
        {AppointmentIndicatorIcon::note, AppointmentIndicatorPriority::normal, u"Notiz"_s},
    };
    struct Case {
        const char* name;
        rules::OverviewHintInputs inputs;
        int hints;
    };
    // Fields left out keep their defaults. Of the three indicators the two critical ones count and
    // the normal note does not. A past planned appointment without a report gives two hints, a
    // completed one gives one, and `foreign` brings the count down to none.
    const Case cases[] = {
        {"critical indicators", {.indicators = indicators}, 2},
        {"a therapist counts only the hints a therapist acts on", {.indicators = indicators, .therapistSession = true}, 0},
        {"past planned without report", {.reportEmpty = true, .pastPlanned = true}, 2},
        {"completed without report", {.reportEmpty = true, .completed = true}, 1},
        {"completed with report", {.completed = true}, 0},
        {"another therapist's past appointment", {.reportEmpty = true, .pastPlanned = true, .foreign = true}, 0},
        {"missing anamnesis", {.anamnesisMissing = true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules::overviewHintCount(c.inputs), c.hints);
    }
    // The badge adds the two counts, 2 + 2 = 4. In a therapist's session the second one is left
    // out, so 2 remain.
    EXPECT_EQ(rules::overviewTabBadgeCount(2, 2, false), 4);
    EXPECT_EQ(rules::overviewTabBadgeCount(2, 2, true), 2) << "a therapist does not see the consents";
}

TEST(AppointmentDetailRules, AnamnesisIsMissingOnlyForStaffWithTheLoadedPatient)
{
    PatientSignature anamnesis;
    anamnesis.documentType = u"anamnese"_s;
    PatientSignature deletedAnamnesis = anamnesis;
    deletedAnamnesis.deleted = true;
    PatientSignature privacy;
    privacy.documentType = u"datenschutz"_s;
    struct Case {
        const char* name;
        bool therapist, loaded, marked;
        std::vector<PatientSignature> signatures;
        bool missing;
    };
    // A signature counts when its type is anamnese and it is not deleted, so the privacy form does
    // not help. The mark outweighs a live submission. An unloaded patient or a therapist's session
    // gives false even with the mark set, as the last two rows show.
    const Case cases[] = {
        {"no submission", false, true, false, {privacy}, true},
        {"a live submission", false, true, false, {anamnesis}, false},
        {"only a deleted one", false, true, false, {deletedAnamnesis}, true},
        {"marked missing", false, true, true, {anamnesis}, true},
        {"patient not loaded", false, false, true, {}, false},
        {"a therapist at the device", true, true, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules::anamnesisMissing(c.therapist, c.loaded, c.marked, c.signatures), c.missing);
    }
}

TEST(AppointmentDetailRules, FeePositionsMergeByKey)
{
    const std::vector<ServiceBlockItemDraft> items{{.id = 1, .type = u"GebüH"_s, .code = u"1"_s, .name = u"Erst"_s, .priceCents = 2000}};
    // Type and code together make the key. The first entry matches the item at hand, the second
    // has the same code under another type and is new, and the third repeats the key just added
    // and is dropped despite its other name.
    const QList<HeilpraktikerCatalogEntry> entries{
        {.type = u"GebüH"_s, .code = u"1"_s, .name = u"Erst"_s, .priceMaxCents = 2050},
        {.type = u"GOÄ"_s, .code = u"1"_s, .name = u"Beratung"_s, .priceMinCents = 466, .priceMaxCents = 1631},
        {.type = u"GOÄ"_s, .code = u"1"_s, .name = u"doppelt"_s, .priceMaxCents = 1}};
    const auto [merged, added] = rules::mergeCatalogEntries(items, entries);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(merged[0], items[0]) << "a known key keeps the item as it was";
    EXPECT_EQ(merged[1], (ServiceBlockItemDraft{.type = u"GOÄ"_s, .code = u"1"_s, .name = u"Beratung"_s, .priceCents = 1631}))
        << "the highest fee, not analogous, not stored";

    // Name and price follow from the block, so a merged item tells where it came from: block 2
    // gives "Block 2" at 200 cents.
    const auto blockItem = [](qint64 block, const QString& code, qint64 order, bool deleted = false) {
        HeilpraktikerServiceBlockItem item;
        item.blockId = block;
        item.type = u"GebüH"_s;
        item.code = code;
        item.name = u"Block "_s + QString::number(block);
        item.priceCents = 100 * block;
        item.isAnalog = true;
        item.sortOrder = order;
        item.deleted = deleted;
        return item;
    };
    // The deleted item has the lowest sort order and would come first if it were kept. Of the
    // other two, 9.1 with order 1 goes before 5 with order 2, although they were handed over the
    // other way round.
    const std::vector<HeilpraktikerServiceBlockItem> live =
        rules::liveBlockItems({blockItem(2, u"5"_s, 2), blockItem(2, u"9.1"_s, 1), blockItem(2, u"3"_s, 0, true)});
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].code, u"9.1"_s);
    std::vector<HeilpraktikerServiceBlockItem> fromBlocks = live;
    // Block 3 brings code 5 a second time under the same type. Three items go in, 9.1 and 5 from
    // block 2 and 5 from block 3, and two come out.
    fromBlocks.push_back(blockItem(3, u"5"_s, 0));
    const auto [withBlocks, fromBlockCount] = rules::mergeBlockItems({}, fromBlocks);
    EXPECT_EQ(fromBlockCount, 2) << "a shared item comes once";
    ASSERT_EQ(withBlocks.size(), 2u);
    EXPECT_EQ(withBlocks[1].name, u"Block 2"_s) << "from the first block";
    EXPECT_TRUE(withBlocks[1].isAnalog);
    // Merging the same blocks again adds nothing, so inserting a block twice does not double its
    // positions.
    EXPECT_EQ(rules::mergeBlockItems(withBlocks, fromBlocks).second, 0);
}
