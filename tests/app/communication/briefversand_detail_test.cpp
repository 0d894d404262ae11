// The page of one postal letter: which document it shows, printing, the address banner and status pill, and
// marking it sent by hand (with the question when it was not printed here).
#include <gtest/gtest.h>

#include "app/data/documents/pdf/pdf_utils.h"
#include "app/ui/office/screens/communication/briefversand_detail_screen.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/async/detach.h"
#include "platform/reactive/subjects.h"
#include "tests/app/documents/document_test_support.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/coloured_pages_pdf.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Supplies what the view model depends on and records what it does with it. The callbacks hold a
// pointer to this object, so it must outlive each model and screen; the tests declare it before
// the window for that reason.
struct LetterWorld {
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // Starts with an empty value, which means that no patient is loaded yet. Tests push a patient
    // with add().
    BehaviorSubject<std::optional<PatientWithDetails>> patient{std::optional<PatientWithDetails>()};
    documents_test::RecordingPdfOutput output;
    FakeClock clock{DateTime::utc(2026, 3, 2, 9, 30).microsecondsSinceEpoch()};
    std::vector<qint64> invoicesBuilt;
    std::vector<qint64> birthdaysBuilt;
    // A valid one-page PDF. It is read each time a letter is built, so a test can swap it between
    // two prints.
    QByteArray documentBytes = colouredPagesPdf({Qt::white});
    std::vector<std::pair<qint64, Row>> updates;
    bool updateAnswer = true;
    int closed = 0;

    // A static coroutine that takes the world as a parameter: parameters are copied into the
    // coroutine's frame, whereas the captures of a lambda coroutine stay in the lambda object and
    // may be gone when it resumes.
    static QCoro::Task<std::optional<InvoicePdfDocument>> document(LetterWorld* world, std::vector<qint64>* log, qint64 id)
    {
        log->push_back(id);
        co_return InvoicePdfDocument{world->documentBytes, u"Brief.pdf"_s};
    }
    static QCoro::Task<bool> update(LetterWorld* world, qint64 id, Row fields)
    {
        // Recorded before the answer is given, so a refused update is counted too.
        world->updates.emplace_back(id, std::move(fields));
        co_return world->updateAnswer;
    }
    static QCoro::Task<bool> print(LetterWorld* world, QByteArray bytes, QString name)
    {
        // Calls the real printing function with a recording output, so its handling of bytes that
        // are no PDF is tested as well.
        co_return co_await printOrSharePdf(world->output, std::move(bytes), std::move(name));
    }

    std::shared_ptr<BriefversandDetailViewModel> model(SentEmail email)
    {
        return std::make_shared<BriefversandDetailViewModel>(
            BriefversandDetailViewModel::Dependencies{
                .observePatient = [this](qint64) -> Stream<std::optional<PatientWithDetails>> { return patient; },
                .buildInvoiceLetter = [this](qint64 id) { return document(this, &invoicesBuilt, id); },
                .buildBirthdayLetter = [this](qint64 id) { return document(this, &birthdaysBuilt, id); },
                .printOrShare = [this](QByteArray bytes, QString name) { return print(this, std::move(bytes), std::move(name)); },
                .updateSentEmail = [this](qint64 id, Row fields) { return update(this, id, std::move(fields)); },
                .clock = &clock,
                .toasts = toasts},
            std::move(email), u"Anna Berg"_s);
    }

    BriefversandDetailScreen* open(KitWindow& window, SentEmail email)
    {
        // Closing is just counted and the screen stays, so a test can go on looking at it
        // afterwards.
        auto* screen = window.add(new BriefversandDetailScreen(model(std::move(email)), {.openPatient = {},
                                                                                           .openTherapist = {},
                                                                                           .close = [this] { ++closed; }}));
        window.show();
        return screen;
    }
};

SentEmail letter(Row metadata, const char* status = "pending", const char* templateIdentifier = "invoice")
{
    // The ids 9 and 4 come back in the expectations: 9 is the row that gets updated, 4 the patient
    // whose birthday letter is built.
    SentEmail email;
    email.id = 9;
    email.patientId = 4;
    email.provider = u"letter"_s;
    email.status = QString::fromUtf8(status);
    email.subject = u"Ihre Rechnung"_s;
    email.templateIdentifier = QString::fromUtf8(templateIdentifier);
    email.metadata = std::move(metadata);
    return email;
}

// The city is a parameter because a blank one is what makes the address incomplete in the banner
// cases.
PatientWithDetails anna(std::optional<QString> city = u"Berlin"_s)
{
    Patient patient;
    patient.id = 4;
    patient.firstName = u"Anna"_s;
    patient.lastName = u"Berg"_s;
    patient.street = u"Hauptstraße"_s;
    patient.zip = u"10115"_s;
    patient.city = std::move(city);
    return {patient, std::nullopt, std::nullopt};
}

// Waits for the model's coroutine from plain test code: it is started detached, and events are
// processed until it reports that it is done.
QByteArray bytesOf(LetterWorld& world, BriefversandDetailViewModel& model)
{
    QByteArray bytes;
    bool done = false;
    // The lambda captures nothing and gets pointers as arguments, since the lambda itself is
    // destroyed at the end of this statement while the coroutine may still run. The two locals it
    // writes to live until the wait below is over.
    detach([](BriefversandDetailViewModel* m, QByteArray* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await m->pdfBytes();
        *finished = true;
    }(&model, &bytes, &done));
    lumrik::test::runUntil([&] { return done; });
    (void)world;
    return bytes;
}

} // namespace

TEST(LetterDetail, DocumentOfTheLetter)
{
    struct Case {
        const char* name;
        SentEmail email;
        std::vector<qint64> invoices;
        std::vector<qint64> birthdays;
    };
    SentEmail birthdayWithoutPatient = letter(Row::object(), "pending", "birthday");
    birthdayWithoutPatient.patientId.reset();
    // An invoice id in the metadata decides first, as text or as number, even with the birthday
    // template. Text that is no number builds nothing. A birthday letter is built for the patient
    // id 4, so without a patient there is none.
    const Case cases[] = {
        {"invoice id as text", letter(Row{{"invoice_id", "42"}}), {42}, {}},
        {"invoice id as number", letter(Row{{"invoice_id", 42}}), {42}, {}},
        {"invoice id of letters", letter(Row{{"invoice_id", "abc"}}), {}, {}},
        {"birthday", letter(Row::object(), "pending", "birthday"), {}, {4}},
        {"birthday without patient", birthdayWithoutPatient, {}, {}},
        {"invoice id wins over birthday", letter(Row{{"invoice_id", 7}}, "pending", "birthday"), {7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LetterWorld world;
        auto model = world.model(c.email);
        const QByteArray bytes = bytesOf(world, *model);
        EXPECT_EQ(world.invoicesBuilt, c.invoices);
        EXPECT_EQ(world.birthdaysBuilt, c.birthdays);
        // The bytes are empty exactly when neither kind of letter was built.
        EXPECT_EQ(bytes.isEmpty(), c.invoices.empty() && c.birthdays.empty());
    }
}

TEST(LetterDetail, BannerPillAndHeader)
{
    struct Case {
        const char* name;
        const char* status;
        std::optional<PatientWithDetails> patient;
        bool banner;
        QString pill;
        bool markEnabled;
    };
    PatientWithDetails noNumber = anna();
    noNumber.patient.houseNumber.reset();
    // A city of two spaces counts as missing. Once the letter is sent the banner goes away and
    // marking is disabled, whatever the address is. While no patient is loaded there is no banner
    // either, since nothing is known about the address yet, but marking is possible.
    const Case cases[] = {
        {"complete address without house number", "pending", noNumber, false, u"Offen"_s, true},
        {"blank city", "pending", anna(u"  "_s), true, u"Fehlende Adresse"_s, true},
        {"sent with blank city", "sent", anna(u"  "_s), false, u"Verschickt"_s, false},
        {"no patient loaded", "pending", std::nullopt, false, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LetterWorld world;
        // Pushed before the screen opens, so the screen finds the patient as the subject's current
        // value.
        world.patient.add(c.patient);
        KitWindow window(1000, 800);
        BriefversandDetailScreen* screen = world.open(window, letter(Row{{"invoice_id", 42}}, c.status));
        KitWindow::settle();
        EXPECT_EQ(!screen->addressBanner()->isHidden(), c.banner);
        EXPECT_EQ(screen->isMarkSentEnabled(), c.markEnabled);
        // Header and pill are checked just for a loaded patient, as there is no header to ask
        // without one.
        if (c.patient) {
            ASSERT_NE(screen->patientHeader(), nullptr);
            EXPECT_EQ(screen->patientHeader()->title(), u"Anna Bergs Brief"_s);
            EXPECT_EQ(screen->statusPill()->label(), c.pill);
        } else {
            EXPECT_EQ(screen->patientHeader(), nullptr);
        }
    }
}

TEST(LetterDetail, MarkingAsksUnlessPrintedAndWritesTwoColumns)
{
    LetterWorld world;
    world.patient.add(anna());
    KitWindow window(1000, 800);
    BriefversandDetailScreen* screen = world.open(window, letter(Row{{"invoice_id", 42}}));

    // Detached and not awaited, because the task goes on only when the question is answered, and
    // the answer is given by this test further down.
    detach(screen->onMarkSentPressed());
    KitWindow::settle();
    auto* question = window.window.findChild<DialogAlert*>();
    ASSERT_NE(question, nullptr) << "not printed here: asks first";
    question->cancelButton()->button()->click();
    KitWindow::settle();
    // Cancelling must end the action before anything is written.
    EXPECT_TRUE(world.updates.empty());

    // Bytes that are no PDF cannot be printed.
    world.documentBytes = "kein pdf";
    detach(screen->viewModel().print());
    KitWindow::settle();
    EXPECT_FALSE(screen->viewModel().state().printed);
    EXPECT_TRUE(world.output.calls.empty());

    // The next print succeeds with these bytes, so the refused document was not kept by the model:
    // it is built anew.
    world.documentBytes = colouredPagesPdf({Qt::white});
    detach(screen->viewModel().print());
    // Waits for the state itself, as printing may take more than one round of events.
    lumrik::test::runUntil([&] { return screen->viewModel().state().printed; });
    ASSERT_EQ(world.output.calls.size(), 1u);

    // The update is refused from here on, to show the failure path after the question has been
    // dropped.
    world.updateAnswer = false;
    detach(screen->onMarkSentPressed());
    KitWindow::settle();
    EXPECT_EQ(window.window.findChild<DialogAlert*>(), nullptr) << "printed here: no question";
    ASSERT_EQ(world.updates.size(), 1u);
    EXPECT_EQ(world.updates[0].first, 9);
    // Compares the whole row, so a third column would fail the test. The time is the fake clock's
    // 9:30 in UTC, written with milliseconds.
    EXPECT_EQ(world.updates[0].second, (Row{{"status", "sent"}, {"sent_at", "2026-03-02T09:30:00.000Z"}}));
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Brief konnte nicht als verschickt markiert werden."_s});
    EXPECT_EQ(world.closed, 0) << "a failed marking keeps the page";

    world.updateAnswer = true;
    // Cleared so that the next check sees the new message alone.
    world.toasts->shown.clear();
    // Pressing again after a failure must work: the second attempt writes, reports success and
    // closes the page once.
    detach(screen->onMarkSentPressed());
    KitWindow::settle();
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Als verschickt markiert."_s});
    EXPECT_EQ(world.closed, 1);
}
