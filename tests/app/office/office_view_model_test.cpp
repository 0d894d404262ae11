// The practice page's view model on the embedded backend: the settings writers (shown at once, stored,
// toasted; put back on failure, also when nothing was stored), the scheduling-mode question, the in-place
// master data, and the uploaded documents.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/patients/address_service.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/office_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

// The view model on real services over an embedded backend. The order of the members counts: the
// image picker must exist before the practice service that receives it, and client and scheduler
// come ready from the base.
struct OfficeViewModelWorld : sync_test::SyncWorld {
    std::shared_ptr<media_test::FakeImagePicker> images = std::make_shared<media_test::FakeImagePicker>();
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this, images);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<AddressService> address = std::make_shared<AddressService>(client, scheduler);
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
    std::shared_ptr<OfficeViewModel> viewModel;
    // Each scheduling question is recorded here, and the next member is the reply it gets: true
    // agrees, false declines.
    QStringList asked;
    bool answer = true;
    std::shared_ptr<media_test::FakeFilePicker> files = std::make_shared<media_test::FakeFilePicker>();
    QStringList salutations;

    OfficeViewModelWorld()
    {
        // Loads the practice before the view model exists. settle() below waits until it shows up
        // in the state.
        run(office->initialLoadFromRemote());
        // A local copy, so the lambda for the practice id holds the number itself and not the
        // world.
        const qint64 id = officeA;
        // Children and entities belong to the base and are handed over unowned, so the view model
        // must stop using them before the world is gone.
        viewModel = std::make_shared<OfficeViewModel>(OfficeViewModel::Dependencies{
            .meetings = children.observe<TherapistMeeting>(),
            .officeId = [id]() -> QCoro::Task<qint64> { co_return id; },
            .children = sync_test::unowned(children),
            .toasts = toasts,
            .clock = &clock,
            .office = office,
            .entities = sync_test::unowned(entities),
            .documents = entities.observe<OfficeDocument>(),
            .setSalutation = [this](const std::optional<QString>& text) { salutations << text.value_or(QString()); },
            .confirmSchedulingMode = [this](QString title, QString text) -> QCoro::Task<bool> {
                // Title and text are recorded before the reply, so a declined question counts as
                // asked too.
                asked << title + u'|' + text;
                co_return answer;
            },
            .filePicker = files,
            .storage = client,
            .address = address,
        });
        viewModel->setDialogParent(screen.get());
        settle();
    }
    // Runs before the members and the base are destroyed, while everything the view model observes
    // still exists.
    ~OfficeViewModelWorld() { viewModel->dispose(); }

    // Waits for the practice in the state, because the tests dereference it without asking, then
    // lets the remaining events run.
    void settle()
    {
        lumrik::test::runUntil([&] { return viewModel->state().office.has_value(); });
        lumrik::test::drainEvents();
    }
    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
    // The practice row as the backend stores it, readable.
    Row backendRow() { return decryptEntityJson(u"office"_s, run(service.from(u"office"_s).select().eq(u"id"_s, officeA).single())); }
    // Counts only the updates, since reading the practice also sends requests to this table. Tests
    // compare the number before and after a step to prove that nothing was written.
    int officeUpdates()
    {
        int count = 0;
        for (const TableRequest& request : requestsTo(u"office"_s))
            count += request.method == TableMethod::Update ? 1 : 0;
        return count;
    }
    // The local practice row now points at a practice this user may not write: the backend changes no row.
    void loseThePracticeRow()
    {
        // A copy of the current practice under the next id. The backend finds no row to change for
        // it, so a write ends without an error and without an effect.
        Office other = *viewModel->state().office;
        other.id = officeA + 1;
        // The old row goes first, so the local table holds only the practice with the new id.
        run(database.db->officeDao().clearOffice());
        run(database.db->officeDao().replaceOffice(other));
        // The new row reaches the state through the database's own notification. Without this wait
        // the next write could still go to the real practice.
        lumrik::test::runUntil([&] { return viewModel->state().office && viewModel->state().office->id == officeA + 1; },
                               std::chrono::seconds(5));
    }
};

} // namespace

TEST(OfficeViewModel, StateTextNamesTheFieldsInOrder)
{
    // Cuts the text off before the permissions, so this check doesn't depend on what an empty
    // state allows.
    EXPECT_EQ(OfficeState{}.toString().section(u", permissions"_s, 0, 0),
              u"OfficeState(slotLength: null, office: null, editMode: false, treatments: 0, serviceBlocks: 0, "
              "serviceBlockItems: 0, therapists: 0, documents: 0, anamnesisForms: 0, streetSuggestions: 0, "
              "localitySuggestions: 0, editWarning: false, meetings: 0"_s);

    OfficeViewModelWorld w;
    // A copy: changing its fields leaves the view model's own state as it is.
    OfficeState state = w.viewModel->state();
    state.editMode = true;
    state.permissions = OfficePermissions(UserRole::receptionist, {OfficePermission::viewHistory});
    state.effectiveRole = UserRole::receptionist;
    const QString text = state.toString();
    EXPECT_TRUE(text.contains(u"office: Office(id: "_s + QString::number(w.officeA) + u", name: "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"editMode: true"_s)) << text.toStdString();
    // Comparing the end of the text also proves that permissions and role come last and that
    // nothing follows them.
    EXPECT_TRUE(text.endsWith(u"permissions: ["_s + key(OfficePermission::viewHistory) + u"], effectiveRole: receptionist)"_s))
        << text.toStdString();
}

TEST(OfficeViewModel, WritersStoreTheirColumnsAndToast)
{
    // The columns list only what a case has to check. Other columns of the stored row are ignored.
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(OfficeViewModel&)> write;
        Row columns;
        QString toast;
    };
    // One choice can set several columns that must agree: instant booking turns on both booking
    // flags, and "private only" also switches gkv_enabled off. A null stands for an emptied
    // column, so turning the no-show fee off clears its mode but leaves the 2500 cents in place.
    const std::vector<Case> cases = {
        {"instant booking", [](OfficeViewModel& vm) { return vm.updateOnlineBooking(OnlineBookingOption::instant); },
         Row{{"online_booking_enabled", true}, {"online_booking_auto_confirm", true}}, u"info: Online-Buchung: Sofortbuchung."_s},
        {"booking off", [](OfficeViewModel& vm) { return vm.updateOnlineBooking(OnlineBookingOption::off); },
         Row{{"online_booking_enabled", false}, {"online_booking_auto_confirm", false}}, u"info: Online-Buchung: Online-Buchung aus."_s},
        {"private only", [](OfficeViewModel& vm) { return vm.updateInsuranceScope(InsuranceScope::privateOnly); },
         Row{{"insurance_scope", "private_only"}, {"gkv_enabled", false}}, u"info: Abrechnung: Nur privat."_s},
        {"statutory only", [](OfficeViewModel& vm) { return vm.updateInsuranceScope(InsuranceScope::statutoryOnly); },
         Row{{"insurance_scope", "statutory_only"}, {"gkv_enabled", true}}, u"info: Abrechnung: Nur gesetzlich."_s},
        {"percent fee", [](OfficeViewModel& vm) { return vm.updateNoShowFee(2500, u"percent"_s, 12); },
         Row{{"no_show_fee_mode", "percent"}, {"no_show_fee_cents", 2500}, {"no_show_fee_percent", 12}},
         u"info: Ausfallhonorar gespeichert."_s},
        {"fee off keeps the cents", [](OfficeViewModel& vm) { return vm.updateNoShowFee(2500, std::nullopt, std::nullopt); },
         Row{{"no_show_fee_mode", nullptr}, {"no_show_fee_cents", 2500}}, u"info: Ausfallhonorar deaktiviert."_s},
        {"home-visit fee removed", [](OfficeViewModel& vm) { return vm.updateHomeVisitFeeCents(std::nullopt); },
         Row{{"home_visit_fee_cents", nullptr}}, u"info: Hausbesuch-Pauschale entfernt."_s},
        {"home-visit fee", [](OfficeViewModel& vm) { return vm.updateHomeVisitFeeCents(1500); },
         Row{{"home_visit_fee_cents", 1500}}, u"info: Hausbesuch-Pauschale gespeichert."_s},
        {"rooms on", [](OfficeViewModel& vm) { return vm.updateRoomManagementEnabled(true); },
         Row{{"room_management_enabled", true}}, u"info: Raumverwaltung aktiviert."_s},
        {"own stationery", [](OfficeViewModel& vm) { return vm.updateUsesOwnLetterStationery(true); },
         Row{{"uses_own_letter_stationery", true}},
         u"info: Briefe werden ohne Briefkopf und Fußzeile erstellt (eigenes Briefpapier)."_s},
        {"scan engine", [](OfficeViewModel& vm) { return vm.updateScanEngine(PrescriptionScanEngine::ocr); },
         Row{{"scan_engine", "ocr"}}, u"info: Rezept-Scan: Texterkennung (OCR)."_s},
        {"preset", [](OfficeViewModel& vm) { return vm.updateAppointmentDurationPreset(AppointmentDurationPreset::alwaysHalfHour); },
         Row{{"appointment_duration_preset", "always_half_hour"}}, u"info: Terminlängen-Voreinstellung wurde aktualisiert."_s},
        {"slot length", [](OfficeViewModel& vm) { return vm.updateSlotLength(SlotLength::minutes20); },
         Row{{"appointment_slot_length", 20}}, u"info: Terminraster wurde aktualisiert."_s},
        {"salutation", [](OfficeViewModel& vm) { return vm.updatePatientSalutation(SalutationPolicy::formal); },
         Row{{"patient_salutation", "formal"}}, u"info: Patienten-Anrede wurde aktualisiert."_s},
    };
    // Each case gets a world of its own, so the toast list holds a single entry and no earlier
    // case can have set the columns already.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeViewModelWorld w;
        w.run(c.write(*w.viewModel));
        EXPECT_EQ(w.shown(), QStringList{c.toast});
        // Read from the backend and not from the state: the state shows a change at once, even if
        // it was never stored.
        const Row stored = w.backendRow();
        for (const auto& [key, value] : c.columns.items())
            EXPECT_EQ(stored[key], value) << key;
        // Only this writer has an effect outside the practice row: it passes the new form of
        // address on through the salutation hook.
        if (QString::fromUtf8(c.name) == u"salutation"_s) {
            EXPECT_EQ(w.salutations, QStringList{u"formal"_s}) << "the app's form of address follows at once";
        }
    }
}

TEST(OfficeViewModel, AFailedWriteRestoresTheRowAlsoWhenNothingWasStored)
{
    OfficeViewModelWorld w;
    // The setting must be off at the start. Otherwise the check for "off" after the failure would
    // prove nothing.
    ASSERT_FALSE(w.viewModel->state().office->roomManagementEnabled.value_or(false));
    // Only the next request to the practice table fails. The failure is used up by the first
    // write, so the later ones fail for another reason: no row matches.
    w.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::Table, .target = u"office"_s});
    w.run(w.viewModel->updateRoomManagementEnabled(true));
    EXPECT_EQ(w.shown(), QStringList{u"error: Raumverwaltung konnte nicht gespeichert werden."_s});
    EXPECT_FALSE(w.viewModel->state().office->roomManagementEnabled.value_or(false)) << "the drop-down goes back";

    // The backend changes no row: a failure, not "Raumverwaltung aktiviert.".
    w.loseThePracticeRow();
    // Cleared, so the list below holds just the two messages of the second half.
    w.toasts->shown.clear();
    w.run(w.viewModel->updateRoomManagementEnabled(true));
    // A second writer with a text of its own shows that an update without a matching row counts as
    // a failure there as well.
    w.run(w.viewModel->updateSlotLength(SlotLength::minutes60));
    EXPECT_EQ(w.shown(), QStringList({u"error: Raumverwaltung konnte nicht gespeichert werden."_s,
                                      u"error: Terminraster konnte nicht gespeichert werden."_s}));
    EXPECT_FALSE(w.viewModel->state().office->roomManagementEnabled.value_or(false));
}

TEST(OfficeViewModel, SchedulingModeAsksFirstAndOnlyForAChange)
{
    OfficeViewModelWorld w;
    const int before = w.officeUpdates();
    // "fixed" is already in force, so this call must end before the question and before any
    // request.
    w.run(w.viewModel->updateSchedulingMode(SchedulingMode::fixed));
    EXPECT_TRUE(w.asked.isEmpty()) << "the mode in force: no question";
    EXPECT_EQ(w.officeUpdates(), before);

    // The question is asked, but a no leaves everything as it was, without a toast.
    w.answer = false;
    w.run(w.viewModel->updateSchedulingMode(SchedulingMode::roster));
    EXPECT_EQ(w.officeUpdates(), before) << "declined";
    EXPECT_TRUE(w.shown().isEmpty());

    w.answer = true;
    w.run(w.viewModel->updateSchedulingMode(SchedulingMode::roster));
    // Two questions in all, one declined and one accepted. The first call, for the mode in force,
    // added none.
    ASSERT_EQ(w.asked.size(), 2);
    EXPECT_EQ(w.asked.back(), u"Planungsart umstellen?|Die Planungsart gilt für alle Therapeuten. Im Dienstplan-Modus sind "
                              "Therapeuten nur an eingetragenen Schichten verfügbar."_s);
    EXPECT_EQ(w.shown(), QStringList{u"info: Praxis auf Dienstplan umgestellt."_s});
    // Checked in both places: the backend has stored the mode and the state shows it.
    EXPECT_EQ(w.backendRow()["scheduling_mode"], "roster");
    EXPECT_EQ(w.viewModel->state().office->schedulingMode, u"roster"_s);
}

TEST(OfficeViewModel, MasterDataEditsInPlaceAndSaves)
{
    OfficeViewModelWorld w;
    OfficeViewModel& vm = *w.viewModel;
    // The fields are filled from the practice before editing begins. The name is kept to compare
    // with after the changes are discarded.
    const QString storedName = vm.controller(OfficeField::name)->text();
    ASSERT_FALSE(storedName.isEmpty());
    EXPECT_FALSE(vm.hasUnsavedChanges());
    vm.startEditOffice();
    vm.controller(OfficeField::city)->setText(vm.controller(OfficeField::city)->text() + u"  "_s);
    EXPECT_FALSE(vm.hasUnsavedChanges()) << "blanks alone are no change";

    vm.controller(OfficeField::name)->setText(u"Praxis Morgenrot"_s);
    EXPECT_TRUE(vm.hasUnsavedChanges());
    // With unsaved changes a cancel only raises the warning and editing goes on. The typed texts
    // are lost only with the confirmation that follows.
    vm.cancelEditOffice();
    EXPECT_TRUE(vm.state().editWarning);
    EXPECT_TRUE(vm.state().editMode);
    vm.confirmDiscardUnsavedChanges();
    EXPECT_EQ(vm.controller(OfficeField::name)->text(), storedName);
    EXPECT_FALSE(vm.state().editMode);
    EXPECT_EQ(w.shown(), QStringList{u"info: Änderungen verworfen."_s});

    // A row arriving while editing leaves the typed texts alone.
    vm.startEditOffice();
    vm.controller(OfficeField::phoneNumber)->setText(u"030 123456"_s);
    // Writes through the service and past the view model, so a new row arrives while the form is
    // open.
    w.run(w.office->updateShowWeekends(true));
    // The row must have arrived before the next check. Otherwise an untouched phone number would
    // say nothing about how new rows are handled.
    lumrik::test::runUntil([&] { return vm.state().office->showWeekends == true; });
    EXPECT_EQ(vm.controller(OfficeField::phoneNumber)->text(), u"030 123456"_s);

    w.toasts->shown.clear();
    // Eight digits, one fewer than the number must have.
    vm.controller(OfficeField::ik)->setText(u"12345678"_s);
    // Taken just before saving, because the weekend setting above has already sent an update of
    // its own.
    const int before = w.officeUpdates();
    w.run(vm.saveOffice());
    EXPECT_EQ(w.shown(), QStringList{u"error: Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."_s});
    EXPECT_EQ(w.officeUpdates(), before);
    // A refused save leaves the form open, so nothing typed is lost: the phone number from above
    // is stored by the second save.
    EXPECT_TRUE(vm.state().editMode);

    w.toasts->shown.clear();
    // An empty number is allowed and is stored as null, not as an empty text. The blanks around
    // the name are cut off on saving.
    vm.controller(OfficeField::ik)->setText(QString());
    vm.controller(OfficeField::name)->setText(u" Praxis Morgenrot "_s);
    w.run(vm.saveOffice());
    EXPECT_EQ(w.shown(), QStringList{u"info: Praxis erfolgreich gespeichert."_s});
    EXPECT_FALSE(vm.state().editMode);
    const Row stored = w.backendRow();
    EXPECT_EQ(stored["name"], "Praxis Morgenrot");
    EXPECT_EQ(stored["phone_number"], "030 123456");
    EXPECT_TRUE(stored["ik"].is_null());
    // The form closes before the saved row has necessarily come back, so the state is waited for
    // and not read at once.
    lumrik::test::runUntil([&] { return vm.state().office->name == u"Praxis Morgenrot"_s; });
}

TEST(OfficeViewModel, ACancelledImagePickSaysNothingAnUnreadableFileIsReported)
{
    OfficeViewModelWorld w;
    // The picker has no file to give yet, which is how a cancelled choice looks. Neither upload
    // may say anything.
    w.run(w.viewModel->pickAndUploadImage());
    w.run(w.viewModel->pickAndUploadInvoiceLogo());
    EXPECT_TRUE(w.shown().isEmpty());
    // A file with a name but no content was chosen but can't be read. That is a failure and must
    // be reported, unlike the cancelled choice.
    w.images->next = PickedImageFile{u"praxis.png"_s, std::nullopt};
    w.run(w.viewModel->pickAndUploadImage());
    w.images->next = PickedImageFile{u"logo.png"_s, std::nullopt};
    w.run(w.viewModel->pickAndUploadInvoiceLogo());
    EXPECT_EQ(w.shown(), QStringList({u"error: Bild konnte nicht hochgeladen werden."_s,
                                      u"error: Logo konnte nicht hochgeladen werden."_s}));
}

TEST(OfficeViewModel, UploadedDocumentsAreStoredListedNewestFirstAndDeleted)
{
    OfficeViewModelWorld w;
    OfficeViewModel& vm = *w.viewModel;
    w.run(vm.createGeneralDocument());
    EXPECT_TRUE(w.shown().isEmpty()) << "no choice ends silently";
    // The request for a file is recorded even when nothing is chosen, so the offered file types
    // can be checked here.
    EXPECT_EQ(w.files->asked, std::vector<QStringList>{{u"pdf"_s}}) << "only PDF files are offered";

    w.files->next = PickedImageFile{u"Befund.PDF"_s, std::nullopt};
    w.run(vm.createGeneralDocument());
    EXPECT_EQ(w.shown(), QStringList{u"error: Datei konnte nicht gelesen werden."_s});

    w.toasts->shown.clear();
    // The ending is in capitals on purpose: it still has to be cut off to give the title "Befund".
    w.files->next = PickedImageFile{u"Befund.PDF"_s, QByteArray("%PDF-1.4 one")};
    w.run(vm.createGeneralDocument());
    // Five seconds between the uploads give them different times, which the newest-first order
    // needs.
    w.clock.advanceMicros(5000000);
    // Nothing stands before the ending, so no title can be taken from the name and "Dokument"
    // steps in.
    w.files->next = PickedImageFile{u".pdf"_s, QByteArray("%PDF-1.4 two")};
    w.run(vm.createGeneralDocument());
    EXPECT_EQ(w.shown(), QStringList({u"info: Dokument hochgeladen."_s, u"info: Dokument hochgeladen."_s}));
    // The rows reach the list with a delay after the upload has finished. The assertion on the
    // size guards the indexing below.
    lumrik::test::runUntil([&] { return vm.generalDocuments().size() == 2; });
    const std::vector<OfficeDocument> documents = vm.generalDocuments();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].title, u"Dokument"_s) << "newest first";
    EXPECT_EQ(documents[1].title, u"Befund"_s);
    EXPECT_TRUE(documents[1].type.startsWith(u"general_"_s));
    EXPECT_EQ(documents[1].version, u"1"_s);
    // The storage path is made of the practice id, a fixed folder and the document's type, with a
    // lower-case ending even though the chosen file had capitals.
    const QString path = QString::number(w.officeA) + u"/documents/"_s + documents[1].type + u".pdf"_s;
    EXPECT_EQ(documents[1].fileUrl, w.client->publicUrl(u"documents"_s, path));

    // A failed upload writes no row.
    w.toasts->shown.clear();
    // No target is named, so the next storage request fails whichever it is, while table requests
    // would go through.
    w.controls.failNext(1, BackendError(u"storage down"_s), {.kind = RequestKind::Storage});
    w.run(vm.createGeneralDocument());
    EXPECT_EQ(w.shown(), QStringList{u"error: Dokument konnte nicht hochgeladen werden."_s});
    // Still the two rows from before: a row without its file would be a document nobody can open.
    EXPECT_EQ(w.rowsOf(u"office_document"_s).size(), 2u);

    w.toasts->shown.clear();
    // A document's id is optional, but these came from the stored list and have one. The first is
    // the newer upload.
    w.run(vm.deleteDocument(*documents[0].id));
    EXPECT_EQ(w.shown(), QStringList{u"info: Dokument wurde gelöscht."_s});
    lumrik::test::runUntil([&] { return vm.generalDocuments().size() == 1; });
    EXPECT_EQ(vm.generalDocuments().size(), 1u);
}

TEST(OfficeViewModel, AddressLookupFillsLocalityAndSuggestsEachStreetOnce)
{
    OfficeViewModelWorld w;
    // Answers by the kind of query: two places for one postal code, or three streets of which two
    // are the same. Both results hold more than the form should show.
    w.backend.registerServerFunction(u"lookup_address"_s, [](FunctionContext&, const Row& body) {
        if (body.value("type", "") == "locality")
            return FunctionResponse{200, Row{{"ok", true},
                                             {"results", Row::array({Row{{"postalCode", "10115"}, {"name", "Berlin"}},
                                                                     Row{{"postalCode", "10115"}, {"name", "Mitte"}}})}}};
        return FunctionResponse{200, Row{{"ok", true},
                                         {"results", Row::array({Row{{"name", "Hauptstraße"}}, Row{{"name", "Hauptstraße"}},
                                                                 Row{{"name", "Hauptweg"}}})}}};
    });
    OfficeViewModel& vm = *w.viewModel;
    vm.startEditOffice();
    // Emptied first, so "Berlin" can only have come from the lookup and not from the stored
    // practice.
    vm.controller(OfficeField::city)->setText(QString());
    // Setting the text is enough to start the lookup, and it answers without the scheduler being
    // moved on.
    vm.controller(OfficeField::zip)->setText(u"10115"_s);
    lumrik::test::runUntil([&] { return vm.controller(OfficeField::city)->text() == u"Berlin"_s; });
    EXPECT_EQ(vm.controller(OfficeField::city)->text(), u"Berlin"_s) << "the first locality at once";
    EXPECT_TRUE(vm.state().localitySuggestions.empty());

    vm.controller(OfficeField::street)->setText(u"Haupt"_s);
    // The street lookup waits on the scheduler, so the fake time moves on in steps of 100 ms. Ten
    // steps, one second, are the limit: without suggestions the loop ends and the assertion below
    // fails instead of the test hanging.
    for (int i = 0; i < 10 && vm.state().streetSuggestions.empty(); ++i) {
        w.scheduler.advance(std::chrono::milliseconds(100));
        lumrik::test::drainEvents();
    }
    // Three results came back, but the repeated "Hauptstraße" counts once.
    ASSERT_EQ(vm.state().streetSuggestions.size(), 2u);
    EXPECT_EQ(vm.state().streetSuggestions[0].name, u"Hauptstraße"_s);
    // Choosing fills the field and closes the list. Writing the text into the field must not leave
    // suggestions open.
    vm.selectStreet(vm.state().streetSuggestions[0]);
    EXPECT_EQ(vm.controller(OfficeField::street)->text(), u"Hauptstraße"_s);
    EXPECT_TRUE(vm.state().streetSuggestions.empty());

    // After dispose the fields no longer feed the lookup.
    vm.dispose();
    vm.controller(OfficeField::zip)->setText(u"50667"_s);
    // The service still holds the earlier code: the text typed after dispose() didn't reach it.
    EXPECT_EQ(w.address->postalCodeQuery().value(), u"10115"_s);
}
