// The newsletter unsubscribe import: which cells count as addresses and which column holds them, the
// lookup by e-mail hash in chunks against the embedded backend, the write of the newsletter flag, and the
// settings card from the file pick to the confirmed run.
#include <gtest/gtest.h>

#include <QTest>

#include "app/data/services/communication/unsubscribe_import_service.h"
#include "app/ui/office/screens/communication/unsubscribe_import_section.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/communication/communication_world.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;

namespace {

using Service = UnsubscribeImportService;

// Builds the parsed table by hand, so the service tests need no file reader. Rows may be shorter
// than the header list, as the one-cell row "Emil" below shows. The file name is the same for each
// table.
PatientImportTable tableOf(QStringList headers, QList<QStringList> rows)
{
    return PatientImportTable{.fileName = u"abmeldungen.csv"_s, .headers = std::move(headers), .rows = std::move(rows)};
}

// The communication world plus the import service under test. The base part is built first and
// destroyed last, so entities, client, clock and office outlive the members here. Among the
// members the declaration order counts: the key guard comes before both services, and
// patientImport has to exist before service takes it as a dependency.
struct UnsubscribeWorld : communication_test::CommunicationWorld {
    lumrik::test::KeyConfigGuard keys{lumrik::test::kTestMasterKey};
    std::shared_ptr<PatientImportService> patientImport =
        std::make_shared<PatientImportService>(sync_test::unowned(entities), client, clock);
    // The lambda holds its own copy of office and asks it for the id when the service calls, not
    // when the service is built. crypto stays null throughout these tests, and the lookups by
    // email_hash below find their rows all the same.
    std::shared_ptr<Service> service = std::make_shared<Service>(Service::Dependencies{
        .patientImport = patientImport,
        .entities = sync_test::unowned(entities),
        .client = client,
        .getOfficeId = [office = office] { return office->getOfficeId(); },
        .crypto = nullptr,
    });

    // Leaves the newsletter setting at the default of Patient, which the tests need to be on: a
    // flag that reads false afterwards can then only come from the import. The returned patient
    // carries the id that the tests use to look up its flag.
    Patient addWithEmail(const QString& lastName, const QString& email, bool deleted = false)
    {
        Patient patient;
        patient.firstName = u"Test"_s;
        patient.lastName = lastName;
        patient.officeId = officeA;
        patient.email = email;
        patient.deleted = deleted;
        return added(std::move(patient));
    }

    // The backend's newsletter flag of each patient row, by id.
    std::map<qint64, bool> newsletterFlags()
    {
        // Keyed by id because the tests read it with at(), which throws for an unknown id. A row
        // that is gone therefore fails the test instead of passing as "newsletter off".
        std::map<qint64, bool> flags;
        for (const Row& row : rowsOf(u"patient"_s))
            flags[row["id"].get<qint64>()] = row["newsletter_enabled"].get<bool>();
        return flags;
    }

    // The number of hashes in each lookup of the patient table, in order.
    std::vector<std::size_t> lookupSizes() const
    {
        // One entry per email_hash filter, holding the number of values in it. Selects without
        // such a filter add nothing, so other reads of the patient table do not disturb the
        // expected sizes.
        std::vector<std::size_t> sizes;
        for (const TableRequest& request : requestsTo(u"patient"_s)) {
            if (request.method != TableMethod::Select)
                continue;
            for (const Filter& filter : request.filters) {
                if (filter.column == u"email_hash"_s)
                    sizes.push_back(filter.value.size());
            }
        }
        return sizes;
    }

    // Counts update requests, not changed rows: one request that switches off several patients
    // counts once.
    int updates() const
    {
        int count = 0;
        for (const TableRequest& request : requestsTo(u"patient"_s))
            count += request.method == TableMethod::Update ? 1 : 0;
        return count;
    }
};

} // namespace

TEST(UnsubscribeImportParsing, OnlyWholeCellAddressesAreTakenOnceEach)
{
    // Only column 1 holds addresses. Anna's first cell is trimmed and lower-cased, which makes the
    // second a duplicate. The others drop out for one reason each: a name around the address, a
    // blank inside, a domain without a dot, a row with no second cell, a no-break space. Anna and
    // Frieda remain, in the order of the rows.
    const PatientImportTable table = tableOf(
        {u"Name"_s, u"E-Mail"_s},
        {{u"Anna"_s, u" Anna@Example.de "_s},
         {u"Anna"_s, u"anna@example.de"_s},
         {u"Bernd"_s, u"Bernd Meier <bernd@example.de>"_s},
         {u"Carla"_s, u"carla @example.de"_s},
         {u"Dora"_s, u"dora@localhost"_s},
         {u"Emil"_s},
         {u"Frieda"_s, u"frieda@example.de"_s},
         {u"Gerd"_s, u"gerd\u00a0x@example.de"_s}});
    EXPECT_EQ(Service::collectEmails(table, 1), (QStringList{u"anna@example.de"_s, u"frieda@example.de"_s}));
    // Column 0 exists but holds names only. The indexes -1 and 5 lie outside the two columns and
    // must give an empty list too, not a read past the row.
    EXPECT_EQ(Service::collectEmails(table, 0), QStringList{});
    EXPECT_EQ(Service::collectEmails(table, -1), QStringList{});
    EXPECT_EQ(Service::collectEmails(table, 5), QStringList{});
}

TEST(UnsubscribeImportParsing, ColumnFromValuesMappingAndResultLines)
{
    struct GuessCase {
        const char* name;
        PatientImportTable table;
        std::optional<int> want;
    };
    const GuessCase guesses[] = {
        {"the column with most addresses",
         tableOf({u"A"_s, u"B"_s}, {{u"x@y.de"_s, u"a@b.de"_s}, {u"-"_s, u" c@d.de "_s}}), 1},
        {"a tie goes to the leftmost",
         tableOf({u"A"_s, u"B"_s, u"C"_s}, {{u"-"_s, u"a@b.de"_s, u"c@d.de"_s}, {u"-"_s, u"e@f.de"_s, u"g@h.de"_s}}), 1},
        {"no address anywhere", tableOf({u"A"_s}, {{u"Name <a@b.de>"_s}}), std::nullopt},
    };
    for (const GuessCase& c : guesses) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Service::guessEmailColumnFromValues(c.table), c.want);
    }

    // The blanks around " Mail " matter: the mapping names the column by its trimmed text, while
    // the answer is the position in the untrimmed list, here 1. In the second check the name
    // column is mapped too, but to another field, so the answer is 2.
    const QStringList headers{u"Name"_s, u" Mail "_s, u"E-Mail"_s};
    EXPECT_EQ(Service::emailColumnFromMapping(headers, {{u"Mail"_s, PatientImportField::email}}), 1) << "by the trimmed header";
    EXPECT_EQ(Service::emailColumnFromMapping(headers, {{u"Name"_s, PatientImportField::lastName},
                                                        {u"E-Mail"_s, PatientImportField::email}}),
              2);
    // A header that is present in the mapping but assigned to no field is not an address column,
    // whatever its name suggests.
    EXPECT_EQ(Service::emailColumnFromMapping(headers, {{u"E-Mail"_s, std::nullopt}}), std::nullopt);

    // The three numbers of the result are the addresses asked for, the patients switched off and
    // the addresses without a match. The last two need not add up to the first, because several
    // patients can share one address.
    struct LineCase {
        UnsubscribeImportResult result;
        QStringList want;
    };
    // Each noun follows its own number. One patient takes the singular and zero the plural, while
    // "Adresse" follows the total: "1 von 3 Adressen" but "1 von 1 Adresse". With no address
    // unmatched, the second line changes to the "Alle" wording.
    const LineCase lines[] = {
        {{3, 3, 0}, {u"3 Patienten vom Newsletter abgemeldet."_s, u"Alle 3 Adressen hatten eine Akte."_s}},
        {{3, 1, 1}, {u"1 Patient vom Newsletter abgemeldet."_s, u"1 von 3 Adressen ohne Treffer in dieser Praxis."_s}},
        {{1, 0, 1}, {u"0 Patienten vom Newsletter abgemeldet."_s, u"1 von 1 Adresse ohne Treffer in dieser Praxis."_s}},
    };
    for (const LineCase& c : lines)
        EXPECT_EQ(UnsubscribeImportSection::resultLines(c.result), c.want);
    // A column with an empty header is named by its position counted from one, so index 1 becomes
    // "Spalte 2".
    EXPECT_EQ(UnsubscribeImportSection::columnLabel({u"Name"_s, QString()}, 1), u"Spalte 2"_s);
}

TEST(UnsubscribeImportService, LooksUpAHundredHashesPerRequest)
{
    UnsubscribeWorld world;
    QStringList addresses;
    // 250 different addresses make two full chunks of 100 and a rest of 50. No patient has any of
    // them, so all 250 come back as unmatched.
    for (int i = 0; i < 250; ++i)
        addresses << u"person%1@example.de"_s.arg(i);
    EXPECT_EQ(world.run(world.service->unsubscribe(addresses)), (UnsubscribeImportResult{250, 0, 250}));
    EXPECT_EQ(world.lookupSizes(), (std::vector<std::size_t>{100, 100, 50}));
    // Without a match there is nothing to write, so not even an empty update goes out.
    EXPECT_EQ(world.updates(), 0);
    EXPECT_EQ(world.run(world.service->unsubscribe({})), UnsubscribeImportResult{});
}

TEST(UnsubscribeImportService, SwitchesOffOnlyTheNewsletterOfLivePatientsWithAListedAddress)
{
    UnsubscribeWorld world;
    // Two patients share this address, the second in another spelling of upper and lower case.
    // Both must be found through the one listed address, so the hash cannot depend on case.
    const Patient first = world.addWithEmail(u"Geschwister A"_s, u"familie@example.de"_s);
    const Patient second = world.addWithEmail(u"Geschwister B"_s, u"Familie@Example.de"_s);
    const Patient gone = world.addWithEmail(u"Gelöscht"_s, u"weg@example.de"_s, true);
    const Patient other = world.addWithEmail(u"Andere"_s, u"andere@example.de"_s);
    world.controls.clearRequests();

    const UnsubscribeImportResult result = world.run(world.service->unsubscribe(
        {u"familie@example.de"_s, u"weg@example.de"_s, u"niemand@example.de"_s}));

    // Three addresses were asked for. "familie" switches off two patients; "weg" belongs to a
    // deleted patient only and counts as unmatched, as does "niemand". That gives 3, 2 and 2.
    EXPECT_EQ(result, (UnsubscribeImportResult{3, 2, 2}));
    const std::map<qint64, bool> flags = world.newsletterFlags();
    EXPECT_FALSE(flags.at(*first.id));
    EXPECT_FALSE(flags.at(*second.id));
    EXPECT_TRUE(flags.at(*gone.id));
    EXPECT_TRUE(flags.at(*other.id));
    // The other mails stay on, here and in the local mirror.
    for (const Row& row : world.rowsOf(u"patient"_s)) {
        EXPECT_TRUE(row["appointment_reminders_enabled"].get<bool>());
        EXPECT_TRUE(row["birthday_greetings_enabled"].get<bool>());
    }
    const std::optional<Patient> local = lumrik::test::firstValue(world.database.db->patientsDao().observeById(*first.id));
    ASSERT_TRUE(local.has_value());
    EXPECT_FALSE(local->newsletterEnabled);
    EXPECT_TRUE(local->recallEmailsEnabled);
}

TEST(UnsubscribeImportService, FindsTheAddressColumn)
{
    // The two columns are built to disagree: "Kontakt" has an address in both rows, "E-Mail" in
    // one only. Judged by values the answer is 0, by header name it is 1, so the result shows
    // which step decided.
    const QStringList headers{u"Kontakt"_s, u"E-Mail"_s};
    const PatientImportTable table =
        tableOf(headers, {{u"a@b.de"_s, u"-"_s}, {u"c@d.de"_s, u"e@f.de"_s}});
    {
        SCOPED_TRACE("embedded backend: the matcher is not there, the header aliases decide");
        UnsubscribeWorld world;
        EXPECT_EQ(world.run(world.service->detectEmailColumn(table)), 1);
    }
    {
        SCOPED_TRACE("the backend's matcher comes first");
        UnsubscribeWorld world;
        // The answer assigns "Kontakt" to the e-mail field and "E-Mail" to none, the opposite of
        // what the header names say. Column 0 can therefore not come from the aliases.
        world.backend.registerServerFunction(u"map_patient_import_columns"_s, [](FunctionContext&, const Row&) {
            return FunctionResponse{200, Row{{"mapping", Row{{"Kontakt", "email"}, {"E-Mail", nullptr}}}}};
        });
        EXPECT_EQ(world.run(world.service->detectEmailColumn(table)), 0);
    }
    {
        SCOPED_TRACE("no header known: the values decide");
        UnsubscribeWorld world;
        EXPECT_EQ(world.run(world.service->detectEmailColumn(tableOf({u"X"_s, u"Y"_s}, table.rows))), 0);
    }
}

namespace {

// The settings card in a window of its own, with a fake file picker. It goes through the same
// steps as a user: pick a file, then submit and answer the dialog.
struct SectionPage {
    UnsubscribeWorld world;
    std::shared_ptr<media_test::FakeFilePicker> files = std::make_shared<media_test::FakeFilePicker>();
    lumrik::test::KitWindow window{900, 700};
    UnsubscribeImportSection* section = nullptr;

    SectionPage()
    {
        section = window.add(new UnsubscribeImportSection({.service = world.service, .files = files, .toasts = world.toasts}));
        window.show();
    }
    ~SectionPage()
    {
        // The card goes first, while the window, the picker and the world it uses still exist.
        // Deleting a child widget also takes it out of its Qt parent, so the window does not
        // delete it again. The settle afterwards lets leftover work run before the members are
        // destroyed.
        delete section;
        settle();
    }
    void settle()
    {
        world.settleAll();
        lumrik::test::KitWindow::settle();
    }
    void pick(const QByteArray& bytes, const QString& name = u"abmeldungen.csv"_s)
    {
        // The picked file has to be in place before pickFile runs, because the fake hands it out
        // during that call.
        files->next = PickedImageFile{name, bytes};
        world.finish(section->pickFile());
        settle();
    }
    QStringList texts() const
    {
        QStringList found;
        for (BaseText* text : section->findChildren<BaseText*>()) {
            // isVisible is true only when all parents are shown as well, so this depends on the
            // window having been shown in the constructor. Hidden messages of the card are left
            // out.
            if (text->isVisible())
                found << text->text();
        }
        return found;
    }
    // Searched from the window, since the dialog is not looked for inside the card. Null while no
    // dialog is open.
    DialogAlert* dialog() const { return window.window.findChild<DialogAlert*>(); }
    // Starts the run and answers the confirmation with the primary (or the cancel) button.
    void submit(bool confirm)
    {
        // confirmAndSubmit does not finish until the dialog is answered, so it is started detached
        // and reports through this flag; waiting for it here would block before the click. The
        // card and the flag are passed as parameters, not captured: parameters live in the
        // coroutine frame, while captures would die with the temporary lambda.
        bool done = false;
        detach([](UnsubscribeImportSection* s, bool* finished) -> QCoro::Task<void> {
            co_await s->confirmAndSubmit();
            *finished = true;
        }(section, &done));
        settle();
        DialogAlert* ask = dialog();
        // A failed ASSERT leaves only submit, not the calling test, which goes on with its own
        // checks.
        ASSERT_NE(ask, nullptr);
        QStringList shown;
        for (BaseText* text : ask->findChildren<BaseText*>())
            shown << text->text();
        EXPECT_TRUE(shown.contains(u"Vom Newsletter abmelden"_s));
        // The expected count and column name fit kList, so submit can only be used after that list
        // was picked.
        EXPECT_TRUE(shown.join(u'|').contains(u"2 Adressen aus der Spalte „E-Mail\". Alle Patienten"_s))
            << shown.join(u'|').toStdString();
        (confirm ? ask->primaryButton()->button() : ask->cancelButton()->button())->click();
        // The number of rounds is limited so that a run that hangs fails at the check below
        // instead of looping forever.
        for (int i = 0; i < 50 && !done; ++i)
            settle();
        EXPECT_TRUE(done);
    }
};

// Three rows but two addresses: the last row repeats Anna's address in another case. The tests add
// a patient for Anna only, so Bernd's address stays without a match.
const QByteArray kList = "Name;E-Mail\nAnna;anna@example.de\nBernd;BERND@example.de\nAnna;Anna@Example.de\n";

} // namespace

TEST(UnsubscribeImportSection, ConfirmedRunUnsubscribesAndShowsTheResult)
{
    SectionPage page;
    const Patient anna = page.world.addWithEmail(u"Anna"_s, u"anna@example.de"_s);
    page.pick(kList);

    EXPECT_EQ(page.files->asked, (std::vector<QStringList>{{u"csv"_s, u"xlsx"_s}}));
    EXPECT_EQ(page.section->state().column, 1);
    EXPECT_TRUE(page.texts().contains(u"2 Adressen gefunden."_s)) << page.texts().join(u'|').toStdString();

    page.submit(true);
    // Two addresses, one patient switched off, one address unmatched. After success the table is
    // dropped, and the toast carries only the first result line; the unmatched address is reported
    // on the card.
    EXPECT_EQ(page.section->state().result, (UnsubscribeImportResult{2, 1, 1}));
    EXPECT_FALSE(page.section->state().table.has_value());
    EXPECT_EQ(page.world.shownToasts(), QStringList{u"info: 1 Patient vom Newsletter abgemeldet."_s});
    EXPECT_TRUE(page.texts().contains(u"1 von 2 Adressen ohne Treffer in dieser Praxis."_s));
    EXPECT_FALSE(page.world.newsletterFlags().at(*anna.id));
}

TEST(UnsubscribeImportSection, CancellingOrAFailedWriteKeepsTheFile)
{
    SectionPage page;
    const Patient anna = page.world.addWithEmail(u"Anna"_s, u"anna@example.de"_s);
    page.pick(kList);
    // Forgets the requests made so far, so that the empty list after cancelling proves that not
    // even the lookup was sent.
    page.world.controls.clearRequests();

    page.submit(false);
    EXPECT_TRUE(page.world.requestsTo(u"patient"_s).empty());
    EXPECT_TRUE(page.section->state().table.has_value());
    EXPECT_TRUE(page.world.shownToasts().isEmpty());

    // Only an update of the patient table fails. The lookup before it still succeeds, so the run
    // breaks exactly at the write.
    page.world.controls.failNext(1, BackendError(u"Netzwerk weg"_s), {RequestKind::Table, u"patient"_s, u"update"_s});
    page.submit(true);
    EXPECT_TRUE(page.section->state().table.has_value()) << "kept for a retry";
    EXPECT_FALSE(page.section->state().submitting);
    EXPECT_EQ(page.section->state().error,
              u"Die Abmeldung konnte nicht gespeichert werden. Bitte später erneut versuchen."_s);
    EXPECT_EQ(page.world.shownToasts(), QStringList{u"error: Abmeldung konnte nicht gespeichert werden."_s});
    EXPECT_TRUE(page.world.newsletterFlags().at(*anna.id));
    EXPECT_TRUE(page.world.linesStartingWith(u"❌ Abbestell-Import fehlgeschlagen: "_s).size() == 1);
}

TEST(UnsubscribeImportSection, FilesWithoutUsableAddresses)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool tableKept;
        QString error;
    };
    // Only the last file gives a usable table, so only there is it kept for choosing a column by
    // hand. The first two have nothing to choose from and differ in their message: no content at
    // all against a header without data rows.
    const Case cases[] = {
        {"empty file", QByteArray(), false, u"Datei konnte nicht gelesen werden."_s},
        {"header only", "Name;E-Mail\n", false,
         u"Die Datei enthält keine lesbare Tabelle. Erwartet wird eine Kopfzeile und mindestens eine Zeile mit einer "
         "E-Mail-Adresse (CSV oder Excel .xlsx)."_s},
        {"no address column", "Name;Ort\nAnna;Köln\n", true,
         u"In der Datei wurde keine Spalte mit E-Mail-Adressen erkannt. Spalte bitte von Hand wählen."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionPage page;
        page.pick(c.bytes);
        EXPECT_EQ(page.section->state().table.has_value(), c.tableKept);
        EXPECT_EQ(page.section->state().error, c.error);
        EXPECT_TRUE(page.texts().contains(c.error)) << page.texts().join(u'|').toStdString();
        if (!c.tableKept)
            continue;
        // No address anywhere: the run cannot start; choosing a column by hand clears the message.
        EXPECT_TRUE(page.texts().contains(u"In dieser Spalte steht keine E-Mail-Adresse."_s));
        auto* submit = page.section->findChild<ButtonPrimary*>(u"UnsubscribeSubmit"_s);
        ASSERT_NE(submit, nullptr);
        EXPECT_FALSE(submit->button()->isEnabled());
        auto* columns = page.section->findChild<FieldDropDownBase*>(u"UnsubscribeColumn"_s);
        ASSERT_NE(columns, nullptr);
        // The list is fetched only after opening and settling, and its entries are then found by
        // the header text they show.
        columns->openList();
        page.settle();
        ASSERT_NE(columns->list(), nullptr);
        BaseText* ort = nullptr;
        for (BaseText* text : columns->list()->findChildren<BaseText*>()) {
            if (text->text() == u"Ort"_s)
                ort = text;
        }
        ASSERT_NE(ort, nullptr);
        QTest::mouseClick(ort, Qt::LeftButton);
        page.settle();
        // The message goes away because a column was chosen, although "Ort" holds no address
        // either.
        EXPECT_EQ(page.section->state().error, std::nullopt);
        EXPECT_EQ(page.section->state().column, 1);
        page.section->reset();
        page.settle();
        EXPECT_FALSE(page.section->state().table.has_value());
    }
}
