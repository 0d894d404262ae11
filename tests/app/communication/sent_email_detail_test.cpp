// The page of one sent e-mail: its header texts, the body as the recipient saw it with the footer apart,
// and the download of the invoice it carried.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include "app/ui/office/screens/communication/patient_or_error_avatar.h"
#include "app/ui/office/screens/communication/sent_email_detail_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Stands in for the saving of the invoice PDF. A test steers the outcome through `answer` and
// `throwOnSave` and reads the effects from `saves` and the toasts. The save function holds a
// pointer to it, so it must outlive the pages it opens.
struct DetailWorld {
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // The invoice ids that reached save(), in order; its length tells how many presses started a
    // download.
    std::vector<qint64> saves;
    // The save dialog's answer, given by the test once it is open.
    std::optional<bool> answer;
    // Looked at before `answer`, so a failing save needs no answer and does not wait.
    bool throwOnSave = false;

    // Plays the save dialog: notes the id, then fails or waits for the test's answer, where true
    // means saved and false cancelled.
    static QCoro::Task<bool> save(DetailWorld* world, qint64 invoiceId)
    {
        world->saves.push_back(invoiceId);
        if (world->throwOnSave)
            throw StateError(u"kaputt"_s);
        // Sleeping in short steps hands control back to the event loop, so the test can look at
        // the running download. Without an answer the loop does not end.
        while (!world->answer)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return *world->answer;
    }

    SentEmailDetailScreen* open(KitWindow& window, SentEmailDetailScreen::Arguments arguments)
    {
        // The model is built first because it reads the e-mail and the name from `arguments`,
        // which are moved into the screen afterwards.
        auto model = std::make_shared<SentEmailDetailViewModel>(
            SentEmailDetailViewModel::Dependencies{.saveInvoicePdf = [this](qint64 id) { return save(this, id); },
                                                   .toasts = toasts},
            arguments.email, arguments.patientName);
        return window.add(new SentEmailDetailScreen(model, std::move(arguments)));
    }
};

SentEmail mailWith(const QString& body, Row metadata = Row::object())
{
    SentEmail email;
    email.id = 3;
    email.recipientEmail = u"anna@example.de"_s;
    email.subject = u"Ihre Rechnung"_s;
    email.body = body;
    email.metadata = std::move(metadata);
    // Local time and not UTC, so that the expected "02.03.2026 09:05" does not depend on the time
    // zone of the machine.
    email.sentAt = DateTime::local(2026, 3, 2, 9, 5);
    return email;
}

} // namespace

TEST(SentEmailDetail, HeaderTexts)
{
    DetailWorld world;
    KitWindow window(1000, 800);
    struct Case {
        const char* name;
        SentEmailDetailScreen::Arguments arguments;
        QString title;
        QString initials;
        QString recipients;
    };
    // More than 99 recipients, enough to reach the cap of the number shown in place of initials.
    std::vector<SentEmailRecipientInfo> many;
    for (int i = 0; i < 150; ++i)
        many.push_back({.name = u"P%1"_s.arg(i), .email = u"p%1@x.de"_s.arg(i)});
    // A single letter is doubled, "A" giving "AA", and a missing name gives "EM". A bulk mail
    // shows its number of recipients instead, 2 as "2" and 150 as "99+", and adds the full number
    // to the title.
    const Case cases[] = {
        {"one letter", {.email = mailWith(u"x"_s), .patientName = u"A"_s}, u"A"_s, u"AA"_s, u"anna@example.de"_s},
        {"no name", {.email = mailWith(u"x"_s), .patientName = QString()}, QString(), u"EM"_s, u"anna@example.de"_s},
        {"two names",
         {.email = mailWith(u"x"_s),
          .patientName = u"Sammel-E-Mail"_s,
          .recipients = {{.name = u"Anna"_s, .email = u"a@x.de"_s}, {.name = u"Bert"_s, .email = u"b@x.de"_s}},
          .isBulk = true},
         u"Sammel-E-Mail (2 Empfänger)"_s, u"2"_s, u"Anna <a@x.de>, Bert <b@x.de>"_s},
        {"150 recipients", {.email = mailWith(u"x"_s), .patientName = u"Sammel-E-Mail"_s, .recipients = many, .isBulk = true},
         u"Sammel-E-Mail (150 Empfänger)"_s, u"99+"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SentEmailDetailScreen* screen = world.open(window, c.arguments);
        EXPECT_EQ(screen->titleText(), c.title);
        EXPECT_EQ(screen->initialsText(), c.initials);
        // An empty expectation means that the line is not compared, as for the 150 recipients.
        if (!c.recipients.isEmpty()) {
            EXPECT_EQ(screen->recipientLine(), c.recipients);
        }
        EXPECT_EQ(screen->sendTimeText(), u"02.03.2026 09:05"_s);
        // All cases share one window, so each page is removed before the next is added.
        delete screen;
    }

    SentEmailListEntry unnamed;
    unnamed.emails = {mailWith(u"x"_s)};
    unnamed.recipients = {{.name = u"  "_s, .email = u"x@x.de"_s}};
    EXPECT_EQ(PatientOrErrorAvatar::labelFor(unnamed), u"??"_s);
    unnamed.recipients.front().name = u"anna berg"_s;
    EXPECT_EQ(PatientOrErrorAvatar::labelFor(unnamed), u"AB"_s);
}

TEST(SentEmailDetail, BodyAndFooter)
{
    DetailWorld world;
    KitWindow window(1000, 800);
    SentEmailDetailScreen* plain = world.open(window, {.email = mailWith(u"1 < 2\nzwei"_s), .patientName = u"Anna"_s});
    // Shown so that the layout runs; the body's height checked below depends on it.
    window.show();
    EXPECT_TRUE(plain->body()->toPlainText().startsWith(u"1 < 2"_s)) << "angle brackets stay text";
    EXPECT_TRUE(plain->body()->toPlainText().contains(u"zwei"_s));
    EXPECT_EQ(plain->footer(), nullptr);
    EXPECT_EQ(plain->personalizedNote(), nullptr);
    EXPECT_GT(plain->body()->height(), 1);
    delete plain;

    // The closing division with a top margin of 16px is taken out of the body and shown as the
    // footer. The note on personalization comes from hasPersonalizedBody, not from the text.
    SentEmailDetailScreen* composed = world.open(
        window, {.email = mailWith(u"<p>Hallo</p><div style=\"margin-top: 16px\"><p>Praxis Muster</p></div>"_s),
                 .patientName = u"Anna"_s,
                 .hasPersonalizedBody = true});
    ASSERT_NE(composed->footer(), nullptr);
    EXPECT_EQ(composed->footer()->toPlainText().trimmed(), u"Praxis Muster"_s);
    EXPECT_EQ(composed->body()->toPlainText().trimmed(), u"Hallo"_s);
    EXPECT_NE(composed->personalizedNote(), nullptr);
    delete composed;

    // An empty closing division yields no footer widget at all, rather than an empty one.
    SentEmailDetailScreen* empty = world.open(
        window, {.email = mailWith(u"<p>Hallo</p><div style=\"margin-top: 16px\"></div>"_s), .patientName = u"Anna"_s});
    EXPECT_EQ(empty->footer(), nullptr);
    delete empty;
}

TEST(SentEmailDetail, InvoiceAttachmentDownloadsOnce)
{
    struct Case {
        const char* name;
        Row invoiceId;
        std::optional<qint64> want;
    };
    // The id may be stored as a number or as numeric text. A fraction is refused and not cut, so
    // 42.5 gives no id instead of 42.
    const Case cases[] = {
        {"an integer", 42, 42}, {"numeric text", "42", 42}, {"letters", "abc", std::nullopt}, {"a fraction", 42.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built without a save function, since reading the id does not call it.
        SentEmailDetailViewModel model({.toasts = std::make_shared<FakeToastService>()},
                                       mailWith(u"x"_s, Row{{"invoice_id", c.invoiceId}}), u"Anna"_s);
        EXPECT_EQ(model.invoiceAttachmentId(), c.want);
    }

    DetailWorld world;
    KitWindow window(1000, 800);
    SentEmailDetailScreen* screen =
        world.open(window, {.email = mailWith(u"x"_s, Row{{"invoice_id", "42"}}), .patientName = u"Anna"_s});
    window.show();
    ASSERT_NE(screen->downloadButton(), nullptr);
    // Both presses are started without waiting for either. The first one is still in the loop of
    // save() when the second comes, because no answer has been given.
    detach(screen->viewModel().downloadInvoiceAttachment());
    detach(screen->viewModel().downloadInvoiceAttachment());
    KitWindow::settle();
    EXPECT_EQ(world.saves, std::vector<qint64>{42}) << "a second press while saving starts nothing";
    EXPECT_TRUE(screen->viewModel().isDownloadingAttachment());
    // Ends the waiting loop as a cancelled dialog. That is neither a success nor an error, so no
    // toast may appear.
    world.answer = false;
    lumrik::test::runUntil([&] { return !screen->viewModel().isDownloadingAttachment(); });
    EXPECT_TRUE(world.toasts->shown.empty()) << "a cancelled save dialog";

    // With the answer already set, save() returns without sleeping. That this download runs at all
    // also shows that the cancelled one released the guard against a second press.
    world.answer = true;
    world.toasts->shown.clear();
    detach(screen->viewModel().downloadInvoiceAttachment());
    lumrik::test::runUntil([&] { return !screen->viewModel().isDownloadingAttachment(); });
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Rechnung wurde gespeichert."_s});

    // The exception wins over the answer, which is still true. Its text "kaputt" must not reach
    // the user, who gets the general message.
    world.throwOnSave = true;
    world.toasts->shown.clear();
    detach(screen->viewModel().downloadInvoiceAttachment());
    // This wait can end well just when the flag is also reset after an exception.
    lumrik::test::runUntil([&] { return !screen->viewModel().isDownloadingAttachment(); });
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Anhang konnte nicht geladen werden."_s});
}
