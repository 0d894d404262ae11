// The invoice editor's view model over an in-memory practice: what it loads and reopens, the texts the
// paper prints, editing the positions, saving a draft (also after a failure half-way) and sending it.

#include <gtest/gtest.h>

#include "app/data/billing/invoice_metadata.h"
#include "app/ui/office/navigation/routes.h"
#include "tests/app/invoice/invoice_editor_world.h"

using namespace Qt::StringLiterals;

namespace invoice_editor_test {

// Flattens positions into strings such as "KG x2 @3000" (description, quantity, unit price in
// cents), so one expectation checks content, order and count together. Line totals and the linked
// appointment are left out; tests that depend on those read the fields directly.
QStringList vmLines(const std::vector<InvoiceLineDraft>& lines)
{
    QStringList out;
    // Chained arg calls fill the lowest-numbered marker left, so a description that itself
    // contains a marker such as %2 would be altered by the next call. Keep such text out of the
    // fixtures.
    for (const InvoiceLineDraft& l : lines)
        out << u"%1 x%2 @%3"_s.arg(l.description).arg(l.quantity).arg(l.unitPriceCents);
    return out;
}

// Shared by the visits and the treatment list. Its 3000 cents feed the expected sums of several
// tests, among them 60,00 €, 7200, 8400 and 4700, so a new price means recalculating those.
const Treatment kEditorKg = treatment(1, u"KG"_s, 3000);


// Two attended visits with the same treatment must collapse into one position with quantity 2. The
// missed and the cancelled visit are there to show that neither raises that quantity.
TEST(InvoiceEditorViewModel, APrescriptionOpensWithItsDefaultPositionsDatesAndLabels)
{
    EditorWorld world;
    // The second argument is the day in March 2025: visit(1, 3, ...) shows up below as 03.03.2025.
    world.appointments = {visit(1, 3, {kEditorKg}), visit(2, 5, {kEditorKg}), visit(3, 7, {kEditorKg}, u"didNotShowUp"_s),
                          visit(4, 9, {kEditorKg}, u"canceledByPatient"_s)};
    // KG is in the catalogue on purpose: its absence from the suggestions then comes from being on
    // the invoice already, not from being unknown.
    world.treatments = {treatment(2, u"MT"_s, 4000), kEditorKg};
    InvoiceEditorViewModel& vm = world.openPrescription();

    EXPECT_FALSE(vm.state().isLoading);
    EXPECT_EQ(vmLines(vm.state().items), (QStringList{u"KG x2 @3000"_s}));
    // The missed appointment stays billable but has no service date; the cancellation is gone.
    EXPECT_EQ(vm.state().billableAppointments.size(), 3u);
    EXPECT_EQ(vm.appointmentDateLines(), (QStringList{u"03.03.2025"_s, u"05.03.2025"_s}));
    // Nothing is stored yet, so the label holds a sentence in place of a number. A reopened draft
    // shows its number here.
    EXPECT_EQ(vm.invoiceNumberLabel(), u"Wird beim Erstellen vergeben"_s);
    EXPECT_EQ(vm.invoiceDateLabel(), u"02.04.2025"_s);
    EXPECT_EQ(vm.patientName(), u"Mia Berger"_s);
    EXPECT_EQ(vm.patientSalutation(), u"Frau"_s);
    EXPECT_EQ(vm.patientStreetLine(), u"Lindenweg 3"_s);
    EXPECT_EQ(vm.patientCityLine(), u"70176 Stuttgart"_s);
    // 2 x 3000 cents = 6000 cents, printed in German format with a decimal comma.
    EXPECT_EQ(vm.subtotalLabel(), u"60,00 €"_s);
    EXPECT_EQ(vm.prescriptionDateLabel(), u"20.02.2025"_s);
    EXPECT_TRUE(vm.basisLineShown());
    EXPECT_FALSE(vm.addressMissing());
    EXPECT_FALSE(vm.hasUnsavedChanges());
    // The payment code is line based and its seventh line, index 6 from zero, carries the IBAN.
    // value() gives an empty string for a payload that is too short, so the test then fails on the
    // comparison instead of aborting.
    EXPECT_EQ(vm.paymentQrPayload().split(u'\n').value(6), u"DE89370400440532013000"_s);
    // Treatments sorted by name; the one already on the invoice is not offered again.
    QStringList offered;
    for (const auto& s : vm.availableAutocompleteSuggestions(vm.state().items))
        offered << s.label;
    EXPECT_EQ(offered, (QStringList{u"MT"_s}));

    // The index counts the two service dates, not the three billable appointments. The time of
    // day, 15:00, does not reach the printed date.
    vm.setServiceDate(1, DateTime::local(2025, 3, 6, 15));
    // There are two dates, so index 5 is out of range: the call must neither add a date nor
    // disturb the others.
    vm.setServiceDate(5, DateTime::local(2025, 3, 8));
    EXPECT_EQ(vm.appointmentDatesInline(), u"03.03.2025, 06.03.2025"_s);
    EXPECT_FALSE(vm.hasUnsavedChanges()); // dates do not count

    // Without a row index the position is appended, and that makes the editor dirty, unlike the
    // moved date above.
    vm.upsertItem(u"MT"_s, 1, 4000);
    EXPECT_TRUE(vm.hasUnsavedChanges());
    vm.confirmDiscardChanges();
    EXPECT_FALSE(vm.hasUnsavedChanges());
}

TEST(InvoiceEditorViewModel, PlaceholdersStandInForMissingPracticeAndPatientData)
{
    EditorWorld world;
    world.office.reset();
    // Starts from the complete fixture patient and clears single fields, so each placeholder below
    // can be traced to one missing value.
    Patient bare = patient();
    bare.gender = u"divers"_s;
    bare.street.reset();
    bare.houseNumber.reset();
    bare.zip.reset();
    bare.city.reset();
    world.patients = {bare};
    InvoiceEditorViewModel& vm = world.openManual();
    // A gender other than the two with a salutation yields empty text rather than a guessed form
    // of address.
    EXPECT_EQ(vm.patientSalutation(), u""_s);
    EXPECT_EQ(vm.patientStreetLine(), u"Musterstraße 9"_s);
    EXPECT_EQ(vm.patientCityLine(), u"70178 Stuttgart"_s);
    EXPECT_EQ(vm.officeName(), u"Ihre Praxis"_s);
    EXPECT_EQ(vm.officeStreetLine(), u"Musterstraße 1"_s);
    // The address lines may fall back to sample text, but a sample account could receive real
    // money. The IBAN therefore reads as missing, and the QR payload stays empty with it.
    EXPECT_EQ(vm.invoiceIbanLabel(), u"fehlt"_s) << "never an invented account";
    EXPECT_TRUE(vm.paymentQrPayload().isEmpty());
    // The comparison includes the order, so the list must keep naming IBAN, account holder and tax
    // number in this sequence.
    EXPECT_EQ(vm.missingInvoiceData(), (QStringList{u"IBAN"_s, u"Kontoinhaber"_s, u"Steuernummer"_s}));
    EXPECT_TRUE(vm.addressMissing());

    EditorWorld male;
    Patient noZip = patient();
    noZip.gender = u"männlich"_s;
    // Street and city remain set here: one missing part is enough for the address to count as
    // missing.
    noZip.zip.reset();
    male.patients = {noZip};
    InvoiceEditorViewModel& second = male.openManual();
    EXPECT_EQ(second.patientSalutation(), u"Herr"_s);
    EXPECT_TRUE(second.addressMissing());
    // A manual invoice has no prescription to derive positions from, so it starts with an empty
    // list.
    EXPECT_TRUE(second.state().items.empty());
}

TEST(InvoiceEditorViewModel, LoadFailuresAreToasted)
{
    EditorWorld missing;
    missing.storedPrescription.reset();
    missing.openPrescription();
    EXPECT_EQ(missing.lastToast(), u"error: Rezept konnte nicht geladen werden."_s);

    EditorWorld noPatient;
    // No patient in this world has the id 99. The lookup comes back without a result, which has
    // its own message, unlike the thrown error in the last block.
    noPatient.openManual(99);
    EXPECT_EQ(noPatient.lastToast(), u"error: Patient konnte nicht geladen werden."_s);

    EditorWorld noAppointment;
    noAppointment.openNoShow(99);
    EXPECT_EQ(noAppointment.lastToast(), u"error: Termin konnte nicht geladen werden."_s);

    EditorWorld broken;
    // The dependencies are taken out and changed before the editor opens, because loading starts
    // with them. The prescription id must then be set by hand, which openPrescription otherwise
    // takes care of.
    auto d = broken.dependencies();
    d.prescriptionId = 20;
    d.invoices = []() -> QCoro::Task<std::vector<Invoice>> {
        throw BackendError(u"offline"_s);
        // Not reached, but its presence makes the lambda a coroutine. The exception is therefore
        // stored in the task and surfaces where the task is awaited, instead of escaping from the
        // plain call.
        co_return {};
    };
    InvoiceEditorViewModel& vm = broken.open(std::move(d));
    EXPECT_EQ(broken.lastToast(), u"error: Rechnungserstellung konnte nicht geladen werden."_s);
    // A failed load must also end the loading state, otherwise the editor would stay stuck in it.
    EXPECT_FALSE(vm.state().isLoading);
}

TEST(InvoiceEditorViewModel, ReopensOnlyAnOpenDraftWithItsPositions)
{
    EditorWorld world;
    world.appointments = {visit(1, 3, {kEditorKg})};
    world.invoices = {storedInvoice(30, u"cancelled"_s, DateTime::local(2025, 3, 20)),
                      storedInvoice(31, u"paid"_s, DateTime::local(2025, 3, 21))};
    // The paid invoice gets a recognisable position: if it were reopened by mistake, "Alt x1 @100"
    // would appear instead of the position derived from the visit.
    world.items[31] = {storedItem(31, u"Alt"_s, 1, 100)};
    EXPECT_FALSE(world.openPrescription().state().invoice);
    // world.vm is the editor opened last, here the one from the line before.
    EXPECT_EQ(vmLines(world.vm->state().items), (QStringList{u"KG x1 @3000"_s}));

    Invoice draft = storedInvoice(32, u"draft"_s, DateTime::local(2025, 3, 22));
    // Differs from the visit on purpose: the visit is on 3 March, the draft says 4 March. With the
    // stored quantity of 3 against one visit, this shows that the draft's own data win over
    // freshly derived defaults.
    draft.serviceDates = Invoice::encodeServiceDates({DateTime::local(2025, 3, 4)});
    world.invoices.push_back(draft);
    world.items[32] = {storedItem(32, u"KG"_s, 3, 3000)};
    InvoiceEditorViewModel& vm = world.openPrescription();
    ASSERT_TRUE(vm.state().invoice);
    EXPECT_EQ(vm.state().invoice->id, 32);
    EXPECT_EQ(vmLines(vm.state().items), (QStringList{u"KG x3 @3000"_s}));
    EXPECT_EQ(vm.appointmentDateLines(), (QStringList{u"04.03.2025"_s}));
    // The stored draft has a label of its own: 2503 matches its date in March 2025 and 00032 its
    // id.
    EXPECT_EQ(vm.invoiceNumberLabel(), u"R2503-00032"_s);
}

TEST(InvoiceEditorViewModel, EditingRefusesTheDunningFeeAndBlocksInsertAFullBlock)
{
    EditorWorld world;
    world.appointments = {visit(1, 3, {kEditorKg})};
    HeilpraktikerServiceBlock block;
    block.id = 9;
    block.name = u"Erstanamnese"_s;
    HeilpraktikerServiceBlockItem second;
    second.blockId = 9;
    second.type = u"GebüH"_s;
    second.code = u"4"_s;
    second.name = u"Untersuchung"_s;
    second.priceCents = 1500;
    second.sortOrder = 2;
    // Copied before the fields are changed, so both items share block, type and price and differ
    // in code, name, analog flag and sort order.
    HeilpraktikerServiceBlockItem first = second;
    first.code = u"1"_s;
    first.name = u"Beratung"_s;
    first.isAnalog = true;
    first.sortOrder = 1;
    HeilpraktikerServiceBlockItem gone = first;
    gone.deleted = true;
    // Stored out of order and with a deleted row in between. The expected result therefore proves
    // both the sorting by sortOrder and the skipping of deleted items.
    world.blockItems[9] = {second, gone, first};
    InvoiceEditorViewModel& vm = world.openPrescription();

    // A description of spaces adds nothing. The next call shows the clean-up of usable input: the
    // text is trimmed and a quantity of 0 is raised to 1.
    vm.upsertItem(u"  "_s, 2, 100);
    vm.upsertItem(u" Fango "_s, 0, 1200);
    // Adding a row with the fee's name is let through; the refusals below concern changing or
    // removing one that is on the list.
    vm.upsertItem(u"Mahngebühr"_s, 1, 500);
    EXPECT_EQ(vmLines(vm.state().items), (QStringList{u"KG x1 @3000"_s, u"Fango x1 @1200"_s, u"Mahngebühr x1 @500"_s}));
    // The last argument is the row to replace, here the fee at index 2. The name stays the same
    // and the price alone would drop to 0, yet the edit is refused.
    vm.upsertItem(u"Mahngebühr"_s, 1, 0, 2);
    EXPECT_EQ(world.lastToast(),
              u"blocked: Die Mahngebühr wurde beim Mahnversand gebucht und kann hier nicht geändert werden."_s);
    vm.removeItem(2);
    EXPECT_TRUE(world.lastToast().startsWith(u"blocked: Die Mahngebühr wurde beim Mahnversand gebucht und kann hier nicht gelöscht werden"_s));
    // Replaces row 1 in place, so the order of the list is kept.
    vm.upsertItem(u"Fango warm"_s, 2, 1300, 1);
    // The list has three rows, so index 7 matches none and the call changes nothing.
    vm.removeItem(7);
    EXPECT_EQ(vmLines(vm.state().items),
              (QStringList{u"KG x1 @3000"_s, u"Fango warm x2 @1300"_s, u"Mahngebühr x1 @500"_s}));

    world.run(vm.insertServiceBlock(block));
    // mid(3) skips the rows that were there before. The text is built from type, code and name,
    // with "analog" in front when the flag is set, and both rows come in with quantity 1.
    EXPECT_EQ(vmLines(vm.state().items).mid(3),
              (QStringList{u"analog GebüH 1 – Beratung x1 @1500"_s, u"GebüH 4 – Untersuchung x1 @1500"_s}));
    // No items are registered for block 10, so the user gets a hint rather than a silent press
    // without effect.
    HeilpraktikerServiceBlock empty;
    empty.id = 10;
    world.run(vm.insertServiceBlock(empty));
    EXPECT_EQ(world.lastToast(), u"info: Der Block enthält keine Positionen."_s);
}

TEST(InvoiceEditorViewModel, SavingChecksThePositionsAndWritesDraftAndItems)
{
    EditorWorld world;
    world.appointments = {visit(1, 3, {kEditorKg}), visit(2, 5, {kEditorKg})};
    InvoiceEditorViewModel& vm = world.openPrescription();

    vm.upsertItem(u"Fango"_s, 1, 1200);
    // A separate world, so the refused save cannot touch the invoice list checked for the first
    // editor.
    EditorWorld emptyWorld;
    InvoiceEditorViewModel& emptyVm = emptyWorld.openManual();
    EXPECT_FALSE(emptyWorld.run(emptyVm.saveInvoiceDraft()));
    EXPECT_EQ(emptyWorld.lastToast(), u"error: Bitte mindestens einen Posten anlegen."_s);
    EXPECT_TRUE(emptyWorld.invoices.empty());

    ASSERT_TRUE(world.run(vm.saveInvoiceDraft()));
    EXPECT_EQ(world.lastToast(), u"info: Rechnungsentwurf gespeichert."_s);
    ASSERT_EQ(world.invoices.size(), 1u);
    // A reference into the world's vector that is still read after the reopening below. Adding an
    // invoice in between could move the elements and leave it dangling.
    const Invoice& stored = world.invoices[0];
    EXPECT_EQ(stored.status, u"draft"_s);
    EXPECT_EQ(stored.type, u"prescription"_s);
    EXPECT_EQ(stored.payerType, u"self_pay"_s);
    // 2 x 3000 for KG plus 1 x 1200 for Fango.
    EXPECT_EQ(stored.totalCents, 7200);
    EXPECT_EQ(stored.prescriptionId, 20);
    EXPECT_FALSE(stored.notes);
    // No date was moved, so none is stored with the invoice. The later part of this test moves one
    // and then finds them saved.
    EXPECT_FALSE(stored.serviceDates);
    EXPECT_EQ(world.items[*stored.id].size(), 2u);
    EXPECT_EQ(world.items[*stored.id][1].totalCents, 1200);
    EXPECT_FALSE(vm.hasUnsavedChanges());

    // Reopened after the export: an unchanged total keeps the mark, a changed one clears it; a moved date
    // is saved.
    world.invoices[0].datevExportedAt = DateTime::local(2025, 3, 31);
    InvoiceEditorViewModel& again = world.openPrescription();
    ASSERT_EQ(again.state().invoice->id, stored.id);
    again.setServiceDate(0, DateTime::local(2025, 3, 4));
    ASSERT_TRUE(world.run(again.saveInvoiceDraft()));
    EXPECT_TRUE(world.invoices[0].datevExportedAt);
    // Moving one date stores the whole list: the changed 4 March and the untouched 5 March.
    EXPECT_EQ(world.invoices[0].serviceDates, Invoice::encodeServiceDates({DateTime::local(2025, 3, 4),
                                                                           DateTime::local(2025, 3, 5)}));
    // Raises Fango at row 1 to quantity 2: 6000 + 2400 = 8400 instead of 7200. This changed total
    // is what clears the export mark.
    again.upsertItem(u"Fango"_s, 2, 1200, 1);
    ASSERT_TRUE(world.run(again.saveInvoiceDraft()));
    EXPECT_FALSE(world.invoices[0].datevExportedAt);
    EXPECT_EQ(world.invoices[0].totalCents, 8400);
    // Three successful saves still leave one invoice: reopening and saving updates the draft
    // instead of adding a second one.
    EXPECT_EQ(world.invoices.size(), 1u);
}

TEST(InvoiceEditorViewModel, ABlankPositionIsRefusedAndAStoredDunningFeeIsMergedBack)
{
    EditorWorld world;
    world.appointments = {visit(1, 3, {kEditorKg})};
    world.invoices = {storedInvoice(40, u"draft"_s, DateTime::local(2025, 3, 22))};
    world.items[40] = {storedItem(40, u"KG"_s, 1, 3000)};
    InvoiceEditorViewModel& vm = world.openPrescription();
    ASSERT_EQ(vm.state().items.size(), 1u);

    // Meanwhile the dunning run booked its fee on the invoice: saving the editor's list keeps it.
    InvoiceItem fee = storedItem(40, u"Mahngebühr"_s, 1, 500);
    fee.id = 77;
    // A deleted fee, also spelled with a small letter and a trailing space. It must not come back:
    // the sum expected below is 3000 + 1200 + 500 = 4700, without its 300.
    InvoiceItem oldFee = storedItem(40, u"mahngebühr "_s, 1, 300);
    oldFee.deleted = true;
    world.items[40].push_back(fee);
    world.items[40].push_back(oldFee);
    vm.upsertItem(u"Fango"_s, 1, 1200);
    ASSERT_TRUE(world.run(vm.saveInvoiceDraft()));
    // The merged fee shows up in the editor's own list as well, so screen and stored invoice agree
    // after the save.
    EXPECT_EQ(vmLines(vm.state().items), (QStringList{u"KG x1 @3000"_s, u"Fango x1 @1200"_s, u"Mahngebühr x1 @500"_s}));
    EXPECT_EQ(world.invoices[0].totalCents, 4700);

    // A stored position without text (written elsewhere) blocks the save; nothing is written.
    EditorWorld blankWorld;
    blankWorld.invoices = {storedInvoice(41, u"draft"_s, DateTime::local(2025, 3, 22))};
    blankWorld.items[41] = {storedItem(41, u"   "_s, 1, 100)};
    InvoiceEditorViewModel& blankVm = blankWorld.openPrescription();
    ASSERT_EQ(blankVm.state().items.size(), 1u);
    EXPECT_FALSE(blankWorld.run(blankVm.saveInvoiceDraft()));
    EXPECT_EQ(blankWorld.lastToast(), u"error: Jeder Posten braucht eine Beschreibung."_s);
    // Both zeros prove that the check runs before the first write: no item list was replaced, and
    // the invoice total was not set to the 100 cents of the blank row.
    EXPECT_EQ(blankWorld.itemReplacements, 0);
    EXPECT_EQ(blankWorld.invoices[0].totalCents, 0);
}

TEST(InvoiceEditorViewModel, ANoShowInvoiceBillsTheFeeAndMarksTheAppointment)
{
    EditorWorld world;
    // With the mode "fixed" the position takes its price from the office's 2500 cents. The visit
    // has no treatments that could supply one.
    world.office->noShowFeeMode = u"fixed"_s;
    world.office->noShowFeeCents = 2500;
    world.appointments = {visit(11, 12, {}, u"didNotShowUp"_s)};
    InvoiceEditorViewModel& vm = world.openNoShow(11);
    EXPECT_EQ(vmLines(vm.state().items), (QStringList{u"Ausfallhonorar für den Termin am 12.03.2025 x1 @2500"_s}));
    EXPECT_EQ(vm.state().items[0].appointmentId, 11);

    ASSERT_TRUE(world.run(vm.saveInvoiceDraft()));
    ASSERT_EQ(world.invoices.size(), 1u);
    EXPECT_EQ(world.invoices[0].type, u"no_show"_s);
    EXPECT_EQ(world.invoices[0].payerType, u"self_pay"_s);
    // The invoice records which appointment it bills in its metadata, in addition to the id on the
    // position.
    EXPECT_EQ(decodeInvoiceMetadata(world.invoices[0]).appointmentIds, (QList<qint64>{11}));
    // Saving the draft is enough for the mark; the invoice has not been sent at this point.
    EXPECT_EQ(world.markedNonBillable, (std::vector<qint64>{11}));

    // The same appointment again reopens that draft.
    InvoiceEditorViewModel& again = world.openNoShow(11);
    ASSERT_TRUE(again.state().invoice);
    EXPECT_EQ(again.state().invoice->id, world.invoices[0].id);
}

TEST(InvoiceEditorViewModel, ASaveThatFailsHalfWayIsResumedOnTheSameInvoice)
{
    EditorWorld world;
    world.appointments = {visit(1, 3, {kEditorKg})};
    InvoiceEditorViewModel& vm = world.openPrescription();

    // Makes one item write fail. The invoice row is written before the items, so it exists
    // afterwards without positions.
    world.failReplacements = 1;
    EXPECT_FALSE(world.run(vm.saveInvoiceDraft()));
    EXPECT_EQ(world.lastToast(), u"error: Rechnungsposten konnten nicht gespeichert werden."_s);
    // The saving state must be cleared after a failure too, so that the next press can go through.
    EXPECT_FALSE(vm.state().isSaving);
    ASSERT_EQ(world.invoices.size(), 1u);

    // Without a mail server the invoice is final all the same: its number, its kept PDF, its status.
    world.run(vm.createAndSendInvoice());
    EXPECT_EQ(world.lastToast(),
              u"action: Rechnung 2025-1 erstellt. Kein Mailserver eingerichtet – drucken oder als PDF speichern."_s);
    ASSERT_EQ(world.invoices.size(), 1u);
    const qint64 id = *world.invoices[0].id;
    // The failed attempt is not counted, so 1 stands for the write made by the second press. With
    // a single invoice above, this shows that the retry filled the existing row.
    EXPECT_EQ(world.itemReplacements, 1);
    EXPECT_EQ(world.items[id].size(), 1u);
    EXPECT_EQ(world.numbers.size(), 1u);
    EXPECT_EQ(world.invoices[0].status, u"issued"_s);
    EXPECT_TRUE(world.invoices[0].issuedAt);
    EXPECT_EQ(world.invoices[0].publicInvoiceNumber, u"2025-1"_s);
    ASSERT_EQ(world.tracked.size(), 1u);
    EXPECT_EQ(world.tracked[0].first, u"invoice_created"_s);
    EXPECT_EQ(world.closes, 1);
}

// Finalising stops where a step fails and changes nothing after it: a draft stays a draft, and the next
// press resumes with the number already given.
TEST(InvoiceEditorViewModel, AFinaliseThatFailsLeavesADraftThatTheNextPressCompletes)
{
    // Names the step that breaks and the message it must give. Both rows share the same checks,
    // because the outcome has to be the same draft either way.
    struct Case {
        const char* name;
        bool pdfFails;
        bool updateFails;
        QString toast;
    };
    const Case cases[] = {
        {"no PDF", true, false, u"error: PDF konnte nicht erstellt werden. Die Rechnung bleibt ein Entwurf."_s},
        {"no status", false, true, u"error: Rechnung konnte nicht finalisiert werden. Die Rechnung bleibt ein Entwurf."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld world;
        world.appointments = {visit(1, 3, {kEditorKg})};
        InvoiceEditorViewModel& vm = world.openPrescription();
        ASSERT_TRUE(world.run(vm.saveInvoiceDraft()));
        // Set after the draft was saved, so the failures hit the finalising and not the save
        // before it.
        world.pdfFails = c.pdfFails;
        world.failIssuing = c.updateFails;
        world.run(vm.createAndSendInvoice());
        EXPECT_EQ(world.lastToast(), c.toast);
        ASSERT_EQ(world.invoices.size(), 1u);
        EXPECT_EQ(world.invoices[0].status, u"draft"_s);
        EXPECT_TRUE(world.sentBodies.empty()) << "nothing is sent for a draft";
        // The editor stays open after a failure, since the user has to press again from there.
        EXPECT_EQ(world.closes, 0);
        EXPECT_FALSE(vm.state().isSaving);

        world.pdfFails = false;
        world.failIssuing = false;
        world.run(vm.createAndSendInvoice());
        EXPECT_EQ(world.invoices[0].status, u"issued"_s);
        EXPECT_EQ(world.invoices[0].publicInvoiceNumber, u"2025-1"_s);
        // One entry after two presses: the retry drew no further number, which would have left a
        // gap in the sequence.
        EXPECT_EQ(world.numbers.size(), 1u) << "the number given before";
        EXPECT_EQ(world.closes, 1);
    }
}

TEST(InvoiceEditorViewModel, AnInvoiceNotSentIsHandedOutFromItsToastAfterTheEditorIsGone)
{
    EditorWorld world;
    world.appointments = {visit(1, 3, {kEditorKg}), visit(2, 5, {kEditorKg})};
    InvoiceEditorViewModel& vm = world.openPrescription();
    vm.setServiceDate(0, DateTime::local(2025, 3, 4));
    world.run(vm.createAndSendInvoice());
    EXPECT_EQ(world.lastToast(), u"action: Rechnung 2025-1 erstellt. Kein Mailserver eingerichtet – drucken oder als PDF speichern."_s);
    ASSERT_EQ(world.invoices.size(), 1u);
    const qint64 id = *world.invoices[0].id;
    EXPECT_EQ(world.closes, 1);
    EXPECT_TRUE(world.handedOut.empty()) << "nothing before a press";
    // Destroys the editor before the buttons are pressed. The toast outlives it, so its actions
    // must hold what they need, such as the invoice id, and not reach back into the view model.
    world.vm.reset();
    // at() throws when no action has this label, so a renamed or missing button fails the test
    // here.
    world.toasts->lastActions.at(u"Drucken"_s)();
    world.toasts->lastActions.at(u"PDF speichern"_s)();
    EXPECT_EQ(world.handedOut, (std::vector<std::pair<QString, qint64>>{{u"print"_s, id}, {u"save"_s, id}}));

    // Without the two actions the toast has no buttons and still says what to do.
    EditorWorld bare;
    bare.appointments = world.appointments;
    auto d = bare.dependencies();
    d.prescriptionId = 20;
    // An empty callback stands for a place that cannot print or save. The wording stays the same,
    // but the toast turns from "action" to "warning" because it has no buttons.
    d.printInvoice = nullptr;
    d.saveInvoicePdf = nullptr;
    InvoiceEditorViewModel& plain = bare.open(std::move(d));
    plain.setServiceDate(0, DateTime::local(2025, 3, 4));
    bare.run(plain.createAndSendInvoice());
    EXPECT_EQ(bare.lastToast(), u"warning: Rechnung 2025-1 erstellt. Kein Mailserver eingerichtet – drucken oder als PDF speichern."_s);
    EXPECT_TRUE(bare.toasts->lastActions.empty());
}

TEST(InvoiceEditorViewModel, TheSendAnswerDecidesTheMessageNotTheStatus)
{
    // Pairs a server answer, status code and JSON body, with the toast it must lead to. The checks
    // in the loop hold for all rows, which is the point: the answer changes the message, while the
    // invoice is issued regardless.
    struct Case {
        const char* name;
        FunctionResponse answer;
        QString toast;
    };
    // Can be shared because the loop builds a fresh world per case, so the numbering starts over
    // at 2025-1.
    const QString created = u"Rechnung 2025-1 erstellt."_s;
    // Neither the status code nor "ok" settles the message alone. A 200 with "ok" true still warns
    // when "failed" is 1, and offers printing when it reports just "reused". A 503 shows the
    // server's reason, unless the error is the known text for an unavailable function, which is
    // read as no mail server. In the last row "created" is a string, so the answer must be read
    // without assuming a number there.
    const Case cases[] = {
        {"a failure text", {200, Row{{"ok", true}, {"failed", 1}, {"failures", Row::array({"Postfach voll"})}}},
         u"warning: "_s + created + u" Nicht versendet: Postfach voll"_s},
        {"not ok", {200, Row{{"ok", false}}}, u"warning: "_s + created + u" Nicht versendet: Der Server hat den Versand nicht bestätigt."_s},
        {"refused with a reason", {503, Row{{"ok", false}, {"error", "Der Mailserver lehnt die Anmeldung ab."}}},
         u"warning: "_s + created + u" Nicht versendet: Der Mailserver lehnt die Anmeldung ab."_s},
        {"no mail server", {503, Row{{"ok", false}, {"error", unavailableFunctionMessage(u"send_invoice_email"_s)->toStdString()}}},
         u"action: "_s + created + u" Kein Mailserver eingerichtet – drucken oder als PDF speichern."_s},
        {"only reused", {200, Row{{"ok", true}, {"reused", 1}}},
         u"action: "_s + created + u" Nicht versendet – drucken oder als PDF speichern."_s},
        {"a letter", {200, Row{{"ok", true}, {"sent", 0}, {"letters", 1}}},
         u"info: "_s + created + u" Mia Berger bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."_s},
        {"sent", {200, Row{{"ok", true}, {"sent", 1}, {"created", "1"}}},
         u"info: "_s + created + u" Sie wurde an den Patienten Mia Berger verschickt."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld world;
        world.appointments = {visit(1, 3, {kEditorKg}), visit(2, 5, {kEditorKg})};
        world.answer = c.answer;
        InvoiceEditorViewModel& vm = world.openPrescription();
        // Moving a date is what makes the invoice carry service dates, as expected further down.
        vm.setServiceDate(0, DateTime::local(2025, 3, 4));
        world.run(vm.createAndSendInvoice());
        EXPECT_EQ(world.lastToast(), c.toast);
        ASSERT_EQ(world.invoices.size(), 1u);
        EXPECT_EQ(world.invoices[0].status, u"issued"_s) << "final whatever the mail did";
        EXPECT_TRUE(world.invoices[0].issuedAt);
        EXPECT_TRUE(world.invoices[0].serviceDates);
        ASSERT_EQ(world.sentBodies.size(), 1u);
        const Row& body = world.sentBodies[0];
        // An invoice from a prescription is requested by the prescription's id and leaves out
        // "invoice_ids"; the manual invoice at the end does the reverse.
        EXPECT_EQ(body["prescription_ids"], Row::array({20}));
        EXPECT_FALSE(body.contains("invoice_ids"));
        // Decoded again before comparing, so the check is on the PDF bytes themselves and not on
        // one spelling of the encoding.
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(body["pdf_base64"].get<std::string>())), world.pdfBytes);
        // The file name uses the stored id, not the public number 2025-1.
        EXPECT_EQ(body["pdf_filename"], Row(u"Rechnung_%1.pdf"_s.arg(*world.invoices[0].id).toStdString()));
        EXPECT_EQ(world.closes, 1);
        ASSERT_FALSE(world.tracked.empty());
        EXPECT_EQ(world.tracked[0].first, u"invoice_created"_s);
        EXPECT_EQ(world.tracked[0].second, (Row{{"count", 1}}));
        // name is a plain char pointer; wrapping it in std::string compares the text instead of
        // two addresses.
        if (std::string(c.name) == "sent") {
            ASSERT_EQ(world.tracked.size(), 2u);
            EXPECT_EQ(world.tracked[1].first, u"invoice_sent"_s);
        }
        // Not sent without a failure: the toast offers to print or save it.
        EXPECT_EQ(world.toasts->lastActions.size(), c.toast.startsWith(u"action: "_s) ? 2u : 0u);
    }

    // A manual invoice names itself; an issued date stays.
    EditorWorld manual;
    manual.answer = FunctionResponse{200, Row{{"ok", true}, {"sent", 1}}};
    InvoiceEditorViewModel& vm = manual.openManual();
    // A manual invoice starts without positions, and saving would be refused without this one.
    vm.upsertItem(u"Beratung"_s, 1, 5000);
    manual.run(vm.createAndSendInvoice());
    ASSERT_EQ(manual.sentBodies.size(), 1u);
    EXPECT_EQ(manual.sentBodies[0]["invoice_ids"], Row::array({*manual.invoices[0].id}));
    EXPECT_FALSE(manual.sentBodies[0].contains("prescription_ids"));
    EXPECT_EQ(manual.invoices[0].type, u"without_prescription"_s);
}

TEST(InvoiceEditorViewModel, ClosingWithoutInvoiceAndOpeningThePatient)
{
    EditorWorld world;
    world.appointments = {visit(1, 3, {kEditorKg})};
    // Starts without a patient, so the record arrives through the stream after the editor has
    // opened, as a later update would.
    BehaviorSubject<std::optional<PatientWithDetails>> patientRecord{std::optional<PatientWithDetails>()};
    auto d = world.dependencies();
    d.prescriptionId = 20;
    d.observePatient = [&patientRecord](qint64) { return Stream<std::optional<PatientWithDetails>>(patientRecord); };
    InvoiceEditorViewModel& vm = world.open(std::move(d));
    patientRecord.add(PatientWithDetails{.patient = patient()});
    // Lets the queued stream delivery reach the view model before its state is read.
    drainEvents();
    ASSERT_TRUE(vm.state().patientWithDetails);
    world.run(vm.openPatient());
    world.run(vm.openPrescription());
    ASSERT_EQ(world.routes.size(), 2u);
    EXPECT_EQ(world.routes[0].name, PatientDetailRoute::kName);
    EXPECT_EQ(world.routes[1].name, PrescriptionDetailRoute::kName);

    ASSERT_TRUE(world.run(vm.closeWithoutInvoice()));
    ASSERT_EQ(world.updatedPrescriptions.size(), 1u);
    // Closing without an invoice stamps the prescription with a closing time; that stamp is the
    // one stored change checked here.
    EXPECT_TRUE(world.updatedPrescriptions[0].billingClosedAt);
    EXPECT_EQ(world.lastToast(), u"info: Rezept ohne Rechnung abgeschlossen."_s);
    EXPECT_FALSE(vm.state().isSaving);

    // Makes the next write fail: the call must report false and show an error instead of letting
    // the exception out.
    world.failUpdates = true;
    EXPECT_FALSE(world.run(vm.closeWithoutInvoice()));
    EXPECT_EQ(world.lastToast(), u"error: Rezept konnte nicht abgeschlossen werden."_s);
}

} // namespace invoice_editor_test
