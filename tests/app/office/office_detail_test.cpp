// The full-page master-data editor on the embedded backend: what it starts from and focuses, what a save
// writes (and never: the slot length), the refused inputs and a failed write, the address lookup, the
// picture uploads; the page with its save, cancel and Escape paths.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/patients/address_service.h"
#include "app/ui/office/screens/office/detail/office_detail_screen.h"
#include "app/ui/office/screens/office/detail/office_detail_view_model.h"
#include "app/ui/office/screens/office/views/office_details_section.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// One embedded practice with its real office and address services around a fake image picker and a
// fake toast service. The member order matters: office is built from images as well as from the
// client, clock and scheduler of the base, so images has to stay declared above it.
struct OfficeDetailWorld : sync_test::SyncWorld {
    std::shared_ptr<media_test::FakeImagePicker> images = std::make_shared<media_test::FakeImagePicker>();
    std::shared_ptr<OfficeServiceImpl> office = std::make_shared<OfficeServiceImpl>(
        OfficeServiceImpl::Dependencies{.client = client,
                                        .officeDao = sync_test::daoOf(database.db, &AppDatabase::officeDao),
                                        .userProfileDao = sync_test::daoOf(database.db, &AppDatabase::userProfileDao),
                                        .entities = sync_test::unowned(entities),
                                        .imagePicker = images},
        clock, scheduler);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<AddressService> address = std::make_shared<AddressService>(client, scheduler);

    // Writes known values to the backend first and loads them into the office service afterwards.
    // In the other order stored() could hand out a practice without them, and the tests would
    // compare the form with the wrong starting texts.
    OfficeDetailWorld()
    {
        // Goes through service directly. The tests rely on this update not turning up in
        // updateBodies(), which they expect to be empty until a view model saves.
        run(service.from(u"office"_s)
                .update(Row{{"name", "Praxis Sonne"}, {"zip", "10115"}, {"city", "Berlin"}, {"fax", "030 1"},
                            {"invoice_vat_id", "DE123"}, {"brand_color", "#088177"}, {"appointment_slot_length", 30}})
                .eq(u"id"_s, officeA)
                .execute());
        run(office->initialLoadFromRemote());
    }

    // Dereferences the result unchecked, so it may only be called while the office service has a
    // practice, which the constructor's load provides.
    Office stored() { return *run(office->getOffice()); }

    // A missing row stands for a page without a practice. View models made by one world share its
    // toast list, so a test that makes several clears toasts->shown before it compares messages.
    std::shared_ptr<OfficeDetailViewModel> make(std::optional<Office> row, std::optional<QString> focus = std::nullopt)
    {
        return std::make_shared<OfficeDetailViewModel>(
            OfficeDetailViewModel::Dependencies{.office = office,
                                                .entities = sync_test::unowned(entities),
                                                .address = address,
                                                .toasts = toasts},
            std::move(row), std::move(focus));
    }

    // Copies the messages into a QStringList for comparing whole lists, so an extra toast fails a
    // test just as a missing one does. Each expected entry begins with its kind, "info: " or
    // "error: ".
    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
    // Reads the row from the backend and not from the office service, so a test sees what a save
    // really stored. The decryption lets it compare the columns as plain text.
    Row backendRow()
    {
        return decryptEntityJson(u"office"_s, run(service.from(u"office"_s).select().eq(u"id"_s, officeA).single()));
    }
    // Collects the bodies of the office updates as they were sent, without decrypting them. They
    // tell which columns a save mentioned, which backendRow() can't: a column left out and one
    // written with its old value look alike there.
    std::vector<Row> updateBodies()
    {
        std::vector<Row> bodies;
        for (const TableRequest& request : requestsTo(u"office"_s)) {
            if (request.method == TableMethod::Update)
                bodies.push_back(request.body);
        }
        return bodies;
    }
};

// Replaces the whole text through the field's controller, without a widget or key events. The view
// model reacts to it as to typing, which the address lookup test depends on.
void typeText(OfficeDetailViewModel& vm, OfficeField field, const QString& text)
{
    vm.controller(field)->setText(text);
}

} // namespace

// Covers the initial focus request, the texts taken from the row, and what counts as a change. The
// last part repeats the check without a practice, where edits are not reported as changes and a
// save is refused without a request.
TEST(OfficeDetailViewModel, StartsFromThePracticeAndFocusesTheNameOrTheVatId)
{
    OfficeDetailWorld world;
    const Office office = world.stored();
    struct Case {
        const char* name;
        std::optional<QString> focus;
        OfficeField focused;
    };
    // Only the two outcomes name and invoiceVatId are expected: a key such as invoiceIban,
    // although it names another invoice field, falls back to the name.
    for (const Case& c : {Case{"none", std::nullopt, OfficeField::name},
                          Case{"the VAT id", u"invoiceVatId"_s, OfficeField::invoiceVatId},
                          Case{"any other", u"invoiceIban"_s, OfficeField::name}}) {
        SCOPED_TRACE(c.name);
        auto vm = world.make(office, c.focus);
        std::vector<OfficeField> focus;
        // Connecting after construction is early enough because the request arrives through the
        // event loop. Sent from the constructor it would reach nobody, hence the check for an
        // empty list before the events are drained.
        QObject::connect(vm.get(), &OfficeDetailViewModel::focusRequested, [&focus](OfficeField f) { focus.push_back(f); });
        EXPECT_TRUE(focus.empty()) << "not before the first frame";
        lumrik::test::drainEvents();
        EXPECT_EQ(focus, std::vector<OfficeField>{c.focused});
        vm->dispose();
    }

    auto vm = world.make(office);
    EXPECT_EQ(vm->controller(OfficeField::name)->text(), u"Praxis Sonne"_s);
    EXPECT_EQ(vm->controller(OfficeField::invoiceVatId)->text(), u"DE123"_s);
    EXPECT_EQ(vm->controller(OfficeField::invoiceNumberNext)->text(), u"1"_s) << "no counter reads as 1";
    EXPECT_EQ(vm->controller(OfficeField::website)->text(), QString());
    EXPECT_FALSE(vm->hasUnsavedChanges());
    typeText(*vm, OfficeField::city, u"  Berlin "_s);
    EXPECT_FALSE(vm->hasUnsavedChanges()) << "blanks around a value are no change";
    // The row has no counter and the field shows 1 in its place, so the comparison must be with
    // that shown 1: " 1 " trims to the same text and is no change.
    typeText(*vm, OfficeField::invoiceNumberNext, u" 1 "_s);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    typeText(*vm, OfficeField::invoiceBic, u"GENODEF1"_s);
    EXPECT_TRUE(vm->hasUnsavedChanges());
    vm->dispose();

    auto empty = world.make(std::nullopt);
    EXPECT_EQ(empty->controller(OfficeField::name)->text(), QString());
    typeText(*empty, OfficeField::name, u"Neu"_s);
    EXPECT_FALSE(empty->hasUnsavedChanges()) << "nothing to compare with";
    EXPECT_FALSE(world.run(empty->saveOffice()));
    EXPECT_EQ(world.shown(), QStringList{u"error: Praxis konnte nicht gespeichert werden (keine Praxis geladen)."_s});
    EXPECT_TRUE(world.updateBodies().empty());
    empty->dispose();
}

// Looks at a save from two sides: the request body shows which columns were touched, the backend
// row what they hold afterwards.
TEST(OfficeDetailViewModel, SavesTheFormsColumnsButNeverTheSlotLength)
{
    OfficeDetailWorld world;
    auto vm = world.make(world.stored());
    typeText(*vm, OfficeField::phoneNumber, u" 030 987654 "_s);
    typeText(*vm, OfficeField::zip, u"80331"_s);
    // The first three fields were filled by the world's constructor, the last three start blank.
    // The same two blanks typed into all six therefore lead to different results, checked
    // separately below.
    for (const OfficeField emptied : {OfficeField::fax, OfficeField::invoiceVatId, OfficeField::brandColor,
                                      OfficeField::googleMapsUrl, OfficeField::ik, OfficeField::email})
        typeText(*vm, emptied, u"  "_s);
    ASSERT_TRUE(world.run(vm->saveOffice()));
    EXPECT_EQ(world.shown(), QStringList{u"info: Praxis erfolgreich gespeichert."_s});

    // Has to be an ASSERT, since front() on an empty vector is undefined. The exact count also
    // shows that one save sends a single update.
    ASSERT_EQ(world.updateBodies().size(), 1u);
    const Row body = world.updateBodies().front();
    EXPECT_FALSE(body.contains("appointment_slot_length")) << "the editor leaves the slot length alone";
    EXPECT_FALSE(body.contains("invoice_number_next")) << "an untouched counter is not written";
    const Row row = world.backendRow();
    // The 30 is the value written by the world's constructor, so it proves the column survived the
    // save.
    EXPECT_EQ(row["appointment_slot_length"], 30);
    EXPECT_EQ(row["phone_number"], "030 987654");
    EXPECT_EQ(row["zip"], "80331");
    EXPECT_EQ(row["federal_state"], "BY");
    // Emptied columns become null; blank fields over a column that held nothing write nothing at all.
    for (const char* column : {"fax", "invoice_vat_id", "brand_color", "google_maps_url", "ik", "email"}) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(row[column].is_null());
    }
    for (const char* column : {"google_maps_url", "ik", "email"}) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(body.contains(column));
    }
    EXPECT_EQ(vm->state().office->name, u"Praxis Sonne"_s) << "the page's practice is not replaced";
    vm->dispose();
}

// An unusable counter doesn't block the save; it is left out of the body without a message. Of the
// five inputs only " 17 " is written, as the number 17: "1" equals what the field already shows,
// "0" and "-3" are not above zero, and "x" is no number.
TEST(OfficeDetailViewModel, WritesTheCounterOnlyForANewWholeNumberAboveZero)
{
    struct Case {
        QString typed;
        // Empty means that the column must be missing from the body, not that it is written as
        // null.
        std::optional<qint64> written;
    };
    for (const Case& c : {Case{u"1"_s, {}}, Case{u"0"_s, {}}, Case{u"-3"_s, {}}, Case{u"x"_s, {}}, Case{u" 17 "_s, 17}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // A fresh world for each input keeps earlier toasts and updates out, so front() below is
        // the body of this very save. It also resets the counter, which a shared row would keep
        // from an earlier case.
        OfficeDetailWorld world;
        auto vm = world.make(world.stored());
        typeText(*vm, OfficeField::invoiceNumberNext, c.typed);
        EXPECT_TRUE(world.run(vm->saveOffice()));
        EXPECT_EQ(world.shown(), QStringList{u"info: Praxis erfolgreich gespeichert."_s}) << "no message for the counter";
        // Relies on an update being sent even when the counter is left out and nothing else was
        // edited.
        const Row body = world.updateBodies().front();
        if (c.written)
            EXPECT_EQ(body["invoice_number_next"], *c.written);
        else
            EXPECT_FALSE(body.contains("invoice_number_next"));
        vm->dispose();
    }
}

// Three parts on one world: inputs refused before any request, colour spellings that are accepted,
// and a valid save that fails at the backend. The check for no updates at all only works in the
// first part, because the colour saves send some.
TEST(OfficeDetailViewModel, RefusesInvalidInputAndReportsAFailedWrite)
{
    struct Case {
        const char* name;
        OfficeField field;
        QString typed;
        QString toast;
    };
    // Each case spoils one field and leaves the others as stored, so the toast can only come from
    // that field. The IK is tried one digit below and one above its nine.
    const std::vector<Case> cases = {
        {"no name", OfficeField::name, u"   "_s, u"error: Bitte gib einen Praxisnamen ein."_s},
        {"five hex digits", OfficeField::brandColor, u"08817"_s,
         u"error: Bitte einen gültigen HEX-Code wie #088177 eingeben."_s},
        {"bad e-mail", OfficeField::email, u"praxis@"_s, u"error: Bitte eine gültige E-Mail-Adresse eingeben."_s},
        {"IK of 8 digits", OfficeField::ik, u"12345678"_s,
         u"error: Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."_s},
        {"IK of 10 digits", OfficeField::ik, u"1234567890"_s,
         u"error: Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."_s},
    };
    OfficeDetailWorld world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.toasts->shown.clear();
        // A new view model from the stored row drops the bad text of the case before. Otherwise
        // the first invalid field could go on answering for the later ones.
        auto vm = world.make(world.stored());
        typeText(*vm, c.field, c.typed);
        EXPECT_FALSE(world.run(vm->saveOffice()));
        EXPECT_EQ(world.shown(), QStringList{c.toast});
        EXPECT_TRUE(world.updateBodies().empty()) << "nothing written";
        EXPECT_EQ(vm->controller(c.field)->text(), c.typed) << "the text stays as typed";
        vm->dispose();
    }
    // Six digits pass with or without the leading #, and eight digits pass too, while the five of
    // "08817" were refused above.
    for (const QString& colour : {u"088177"_s, u"#088177"_s, u"FF088177"_s}) {
        SCOPED_TRACE(colour.toStdString());
        world.toasts->shown.clear();
        auto vm = world.make(world.stored());
        typeText(*vm, OfficeField::brandColor, colour);
        EXPECT_TRUE(world.run(vm->saveOffice()));
        vm->dispose();
    }

    world.toasts->shown.clear();
    auto vm = world.make(world.stored());
    typeText(*vm, OfficeField::name, u"Praxis Mond"_s);
    // Armed after the practice is read and the name is typed, so that the single failure is left
    // for the save. It is limited to table requests on office and to one of them, which leaves
    // other requests alone.
    world.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::Table, .target = u"office"_s});
    EXPECT_FALSE(world.run(vm->saveOffice()));
    EXPECT_EQ(world.shown(), QStringList{u"error: Fehler beim Speichern der Praxis."_s});
    // The backend keeps the old name while the form keeps the new one, so the user can try again
    // without retyping.
    EXPECT_EQ(world.backendRow()["name"], "Praxis Sonne");
    EXPECT_EQ(vm->controller(OfficeField::name)->text(), u"Praxis Mond"_s);
    vm->dispose();
}

TEST(OfficeDetailViewModel, AddressLookupFillsTheCityAndMovesTheFocus)
{
    OfficeDetailWorld world;
    // One function answers both lookups and tells them apart by the type in the body: "locality"
    // gets two places for the same postal code, anything else gets street names with one of them
    // doubled.
    world.backend.registerServerFunction(u"lookup_address"_s, [](FunctionContext&, const Row& body) {
        if (body.value("type", "") == "locality")
            return FunctionResponse{200, Row{{"ok", true},
                                             {"results", Row::array({Row{{"postalCode", "50667"}, {"name", "Köln"}},
                                                                     Row{{"postalCode", "50667"}, {"name", "Altstadt"}}})}}};
        return FunctionResponse{200, Row{{"ok", true},
                                         {"results", Row::array({Row{{"name", "Domstraße"}}, Row{{"name", "Domstraße"}},
                                                                 Row{{"name", "Domkloster"}}})}}};
    });
    auto vm = world.make(world.stored());
    // Lets the initial request for the name field pass before the listener is connected. Otherwise
    // it would stand first in the list, and the comparisons below would fail.
    lumrik::test::drainEvents();
    std::vector<OfficeField> focus;
    QObject::connect(vm.get(), &OfficeDetailViewModel::focusRequested, [&focus](OfficeField f) { focus.push_back(f); });

    typeText(*vm, OfficeField::zip, u"50667"_s);
    // Two localities came back, Köln and Altstadt; the first goes straight into the city field
    // without a choice being offered.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return vm->controller(OfficeField::city)->text() == u"Köln"_s; }));
    EXPECT_TRUE(vm->state().localitySuggestions.empty()) << "the first locality is taken at once";
    EXPECT_EQ(focus, std::vector<OfficeField>{OfficeField::street});

    typeText(*vm, OfficeField::street, u"Dom"_s);
    // The street search needs the test scheduler's time to move on, so it is advanced in steps of
    // 100 ms, ten at most, which is one second. Draining the events after each step lets the
    // answer arrive; the loop ends early once there are suggestions.
    for (int i = 0; i < 10 && vm->state().streetSuggestions.empty(); ++i) {
        world.scheduler.advance(std::chrono::milliseconds(100));
        lumrik::test::drainEvents();
    }
    // Three results came back, with Domstraße twice, so two suggestions remain.
    ASSERT_EQ(vm->state().streetSuggestions.size(), 2u) << "each street name once";
    vm->selectStreet(vm->state().streetSuggestions.front());
    EXPECT_EQ(vm->controller(OfficeField::street)->text(), u"Domstraße"_s);
    EXPECT_TRUE(vm->state().streetSuggestions.empty());
    // The list has been collecting since the postal code was typed: street came from the locality,
    // houseNumber from choosing the street.
    EXPECT_EQ(focus, (std::vector<OfficeField>{OfficeField::street, OfficeField::houseNumber}));
    vm->dispose();
}

TEST(OfficeDetailViewModel, PicturesAreUploadedOrReportedAsNotUploaded)
{
    OfficeDetailWorld world;
    auto vm = world.make(world.stored());
    // Left unsaved on purpose: the upload further down reads the practice again, and this text
    // shows whether that overwrites the form.
    typeText(*vm, OfficeField::name, u"Getippt"_s);
    // No file has been set on the fake picker yet, which stands for a user who closes it without
    // choosing.
    world.run(vm->pickAndUploadImage());
    world.run(vm->pickAndUploadInvoiceLogo());
    EXPECT_TRUE(world.shown().isEmpty()) << "a cancelled picker says nothing";
    // A name without bytes is a file that was chosen but couldn't be read. Unlike a cancelled
    // picker this must give a message, and a different one for picture and logo.
    world.images->next = PickedImageFile{u"praxis.png"_s, std::nullopt};
    world.run(vm->pickAndUploadImage());
    world.images->next = PickedImageFile{u"logo.png"_s, std::nullopt};
    world.run(vm->pickAndUploadInvoiceLogo());
    EXPECT_EQ(world.shown(), QStringList({u"error: Bild konnte nicht hochgeladen werden."_s,
                                          u"error: Logo konnte nicht hochgeladen werden."_s}))
        << "files that could not be read";

    world.toasts->shown.clear();
    world.images->next = PickedImageFile{u"praxis.png"_s, QByteArray("png bytes")};
    world.run(vm->pickAndUploadImage());
    EXPECT_EQ(world.shown(), QStringList{u"info: Bild hochgeladen."_s});
    ASSERT_TRUE(vm->state().office.has_value()) << "the practice read again";
    EXPECT_FALSE(world.backendRow()["image_url"].is_null()) << "the picture's address is stored";
    EXPECT_EQ(vm->controller(OfficeField::name)->text(), u"Getippt"_s) << "the typed texts stay";
    vm->dispose();

    world.toasts->shown.clear();
    auto none = world.make(std::nullopt);
    world.run(none->pickAndUploadImage());
    EXPECT_TRUE(world.shown().isEmpty()) << "nothing happens without a practice";
    none->dispose();
}

namespace {

// The real page in a window on top of an OfficeDetailWorld. The world is declared first, so it is
// built before the view model and the window and outlives both when the members are destroyed in
// reverse order.
struct OfficeDetailPage {
    OfficeDetailWorld world;
    KitWindow window{1400, 900};
    std::shared_ptr<OfficeDetailViewModel> vm;
    OfficeDetailScreen* screen = nullptr;
    int closed = 0;

    explicit OfficeDetailPage(std::optional<QString> focus = std::nullopt)
    {
        vm = world.make(world.stored(), std::move(focus));
        screen = window.add(new OfficeDetailScreen(vm));
        // Only counts the calls and leaves the page in place, so a test can go on using the screen
        // after it has asked to be closed.
        screen->setClose([this] { ++closed; });
        window.show();
        KitWindow::settle();
    }

    // Settles first so that a dialog just asked for is already open, then takes the last host, the
    // most recent one. The result is null when no dialog is open, and also when the card on top is
    // not a DialogAlert.
    DialogAlert* openDialog()
    {
        KitWindow::settle();
        const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
        return hosts.isEmpty() ? nullptr : qobject_cast<DialogAlert*>(hosts.last()->card());
    }
};

} // namespace

TEST(OfficeDetailScreen, ShowsTheSectionInEditModeAndFocusesTheAskedField)
{
    for (const auto& [focus, field] : {std::pair{std::optional<QString>(), OfficeField::name},
                                       std::pair{std::optional<QString>(u"invoiceVatId"_s), OfficeField::invoiceVatId}}) {
        OfficeDetailPage page(focus);
        EXPECT_EQ(page.screen->frame()->title(), u"Praxis bearbeiten"_s);
        EXPECT_EQ(page.screen->frame()->options().subtitle, u"Praxis"_s);
        EXPECT_EQ(page.screen->frame()->id(), u"office_"_s + QString::number(page.world.officeA));
        OfficeDetailsSection* section = page.screen->section();
        EXPECT_FALSE(section->field(OfficeField::name)->options().readOnly);
        EXPECT_TRUE(section->field(OfficeField::street)->isVisible()) << "the address in its four fields";
        EXPECT_FALSE(section->addressField()->isVisible());
        // The focus arrives through the event loop, so the check is repeated with settling in
        // between instead of being made once.
        EXPECT_TRUE(lumrik::test::runUntil([&] {
            KitWindow::settle();
            return section->field(field)->lineEdit()->hasFocus();
        }));
    }
    // Without a practice there is no id to build the tag from, so a fixed one takes the place of
    // "office_" plus the id.
    EXPECT_EQ(OfficeDetailScreen::heroTagFor(std::nullopt), u"office_edit"_s);
}

// Both saves run on the same page, so the second also shows that a refusal leaves the form usable:
// "123" is too short for an IK, while the nine digits are stored and close the page once.
TEST(OfficeDetailScreen, SavesAndClosesOrStaysOpenOnFailure)
{
    OfficeDetailPage page;
    page.vm->controller(OfficeField::ik)->setText(u"123"_s);
    page.world.run(page.screen->handleSave());
    EXPECT_EQ(page.closed, 0) << "a refused save keeps the page";
    page.vm->controller(OfficeField::ik)->setText(u"123456789"_s);
    page.world.run(page.screen->handleSave());
    EXPECT_EQ(page.closed, 1);
    EXPECT_EQ(page.world.backendRow()["ik"], "123456789");
}

// Goes through the ways out in turn on one page, so closed keeps adding up: 1 after the cancel
// without changes, still 1 after each "keep editing", and 2 once the changes are discarded.
TEST(OfficeDetailScreen, LeavingWithChangesAsksFirst)
{
    OfficeDetailPage page;
    // Without changes: cancel closes at once, Escape goes to the default handling.
    page.world.run(page.screen->handleCancel());
    EXPECT_EQ(page.closed, 1);
    // False means the key was not taken. With an edited field the same call returns true and opens
    // the question instead.
    EXPECT_FALSE(page.screen->onEscPressed(*page.vm));
    EXPECT_EQ(page.openDialog(), nullptr);

    page.vm->controller(OfficeField::phoneNumber)->setText(u"0800 1"_s);
    EXPECT_TRUE(page.screen->onEscPressed(*page.vm));
    DialogAlert* dialog = page.openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->cancelButton()->button(), Qt::LeftButton);
    KitWindow::settle();
    EXPECT_EQ(page.closed, 1) << "kept editing";
    EXPECT_EQ(page.openDialog(), nullptr);

    // Sends a real key event to the page, whereas the call above went to the handler directly;
    // this checks that the key finds its way there.
    QTest::keyClick(page.screen, Qt::Key_Escape);
    dialog = page.openDialog();
    ASSERT_NE(dialog, nullptr) << "Escape on the page asks too";
    QTest::mouseClick(dialog->cancelButton()->button(), Qt::LeftButton);
    KitWindow::settle();

    // The task is kept instead of run, because it can't finish before the dialog is answered and
    // running it here would wait for a click that comes later. It has already started, so the
    // dialog can be found and clicked, and only then is the task run to its end.
    QCoro::Task<void> cancelling = page.screen->handleCancel();
    dialog = page.openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->primaryButton()->button(), Qt::LeftButton);
    KitWindow::settle();
    page.world.run(std::move(cancelling));
    EXPECT_EQ(page.closed, 2) << "discarded: the page closes";
    // Covers the whole test: neither staying, discarding nor closing may save the typed phone
    // number.
    EXPECT_TRUE(page.world.updateBodies().empty());
}
