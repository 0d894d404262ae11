// The communication screen's model on the embedded backend: its lists from the synchronised rows, the two
// actions on a failed e-mail, the patients' feedback, the settings right and the templates' texts.
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/email_template_defaults.h"
#include "app/data/services/mail/mail_failure.h"
#include "backend/function_registry.h"
#include "tests/app/communication/communication_world.h"

using namespace Qt::StringLiterals;
using communication_test::CommunicationWorld;

TEST(CommunicationViewModel, ListsFollowTheSynchronisedRows)
{
    CommunicationWorld world;
    const Patient anna = world.addPatient(u"Anna"_s, u"Berg"_s);
    world.addMail(u"anna@example.de"_s, u"failed"_s, Row::object(), anna.id);
    world.addMail(u"anna@example.de"_s, u"sent"_s, Row::object(), anna.id);
    // One row for each route through the model: two ordinary mails, this held one, which awaits
    // approval, and the letter below, told apart by its provider.
    world.addMail(u"x@example.de"_s, u"pending"_s, Row{{"hold_kind", "recall"}});
    world.addMail(QString(), u"pending"_s, Row::object(), anna.id, u"letter"_s);
    auto model = world.open();

    EXPECT_FALSE(model->state().isLoading);
    EXPECT_EQ(model->sentEmailEntries().size(), 2u) << "held mails and letters are not listed as sent";
    EXPECT_EQ(model->failedEmailsCount(), 1);
    EXPECT_EQ(model->pendingMailApprovals().size(), 1u);
    EXPECT_EQ(model->pendingLetters().size(), 1u);
    ASSERT_EQ(model->letterEntries().size(), 1u);
    // The letter row carries only the patient's id, so the name must come from joining it with the
    // patient list.
    EXPECT_EQ(model->letterEntries().front().patientName, u"Anna Berg"_s);
    EXPECT_EQ(model->letterEntries().front().statusLabel(), u"Fehlende Adresse"_s);

    model->sentEmailSearchController()->setText(u"  ANNA "_s);
    EXPECT_EQ(model->filteredSentEmailEntries().size(), 2u);
    model->sentEmailSearchController()->setText(u"niemand"_s);
    EXPECT_TRUE(model->filteredSentEmailEntries().empty());
    model->sentEmailSearchController()->setText(u"   "_s);
    EXPECT_EQ(model->filteredSentEmailEntries().size(), 2u) << "blanks are no search";

    model->letterSearchController()->setText(u"berg"_s);
    // "berg" matches the letter through the patient's name and "open" through its state, so it
    // passes both conditions.
    model->toggleLetterFilter(u"open"_s, true);
    EXPECT_EQ(model->filteredLetterEntries().size(), 1u);
    // "failed" is switched on before "open" is switched off, so the set of filters is not empty in
    // between. With "failed" alone left, the open letter drops out although the search still
    // matches it.
    model->toggleLetterFilter(u"failed"_s, true);
    model->toggleLetterFilter(u"open"_s, false);
    EXPECT_TRUE(model->filteredLetterEntries().empty()) << "the filter and the search both apply";

    // The search field still holds blanks here, and the list checked is the unfiltered one, which
    // grows from 2 to 3.
    world.addMail(u"neu@example.de"_s, u"sent"_s);
    world.settleAll();
    EXPECT_EQ(model->sentEmailEntries().size(), 3u) << "a new row reaches the list";
    // Disposed while the world still exists, because the model works on the world's subjects,
    // notifier and services.
    model->dispose();
}

TEST(CommunicationViewModel, RetryFailedEmail)
{
    CommunicationWorld world;
    const SentEmail failed = world.addMail(u"alt@example.de"_s, u"failed"_s);
    auto model = world.open();

    // Drops what was recorded while the model opened, so the check below sees requests of the
    // retry alone.
    world.controls.clearRequests();
    // The address is trimmed before the test for emptiness. The method then ends with false before
    // any request and without a toast.
    EXPECT_FALSE(world.run(model->retryFailedEmail(failed, u"   "_s)));
    EXPECT_TRUE(world.controls.requests().empty()) << "a blank address calls nothing";
    EXPECT_TRUE(world.shownToasts().isEmpty());

    world.clearToasts();
    EXPECT_FALSE(world.run(model->retryFailedEmail(failed, u"neu@example.de"_s))) << "this backend sends no e-mail";
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Erneutes Senden fehlgeschlagen. "_s + kNoMailServer});

    Row body;
    // Registering the name puts a test function in place of the backend's own behaviour, and each
    // later registration in this test takes over from the one before. This one keeps the request
    // body for the comparison below.
    world.backend.registerServerFunction(u"retry_failed_email"_s, [&body](FunctionContext&, const Row& request) {
        body = request;
        return FunctionResponse{200, Row{{"ok", true}}};
    });
    world.clearToasts();
    EXPECT_TRUE(world.run(model->retryFailedEmail(failed, u" neu@example.de "_s)));
    EXPECT_EQ(body, (Row{{"sent_email_id", *failed.id}, {"recipient_email", "neu@example.de"}}));
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: E-Mail wurde erneut versendet."_s});

    // Status 200 does not count as success by itself: with "ok" false the retry still fails. The
    // error is an object without a message, so its JSON goes to the log and the user reads a
    // general reason.
    world.backend.registerServerFunction(u"retry_failed_email"_s, [](FunctionContext&, const Row&) {
        return FunctionResponse{200, Row{{"ok", false}, {"error", Row{{"code", 7}}}}};
    });
    world.clearToasts();
    // Cleared so that the line looked for can only come from the call below.
    world.log.clear();
    EXPECT_FALSE(world.run(model->retryFailedEmail(failed, u"neu@example.de"_s)));
    EXPECT_TRUE(world.log.contains(u"❌ Erneutes Senden fehlgeschlagen: {\"code\":7}"_s));
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"error: Erneutes Senden fehlgeschlagen. Der Server hat den Versand nicht bestätigt."_s});

    // The mail server's refusal and an address that is none, in the user's words.
    world.backend.registerServerFunction(u"retry_failed_email"_s, [](FunctionContext&, const Row&) {
        return FunctionResponse{502, Row{{"ok", false}, {"error", "delivery_failed"},
                                         {"message", "Der Mailserver hat die Adresse neu@example.de abgelehnt (550)."}}};
    });
    world.clearToasts();
    EXPECT_FALSE(world.run(model->retryFailedEmail(failed, u"neu@example.de"_s)));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Erneutes Senden fehlgeschlagen. Der Mailserver hat die Adresse "
                                               "neu@example.de abgelehnt (550)."_s});
    // Here the answer has only an error code and no message, so the reason shown is the model's
    // own sentence for "invalid_email".
    world.backend.registerServerFunction(u"retry_failed_email"_s, [](FunctionContext&, const Row&) {
        return FunctionResponse{400, Row{{"ok", false}, {"error", "invalid_email"}}};
    });
    world.clearToasts();
    EXPECT_FALSE(world.run(model->retryFailedEmail(failed, u"neu@example"_s)));
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"error: Erneutes Senden fehlgeschlagen. Die Adresse ist keine gültige E-Mail-Adresse."_s});
    model->dispose();
}

TEST(CommunicationViewModel, IgnoreWritesACopyOfTheMetadata)
{
    CommunicationWorld world;
    // A mail that was skipped counts as failed too, which the count of 1 below confirms.
    const SentEmail skipped = world.addMail(QString(), u"skipped"_s, Row{{"template", "recall"}});
    auto model = world.open();
    EXPECT_EQ(model->failedEmailsCount(), 1);

    EXPECT_TRUE(world.run(model->ignoreFailedEmail(skipped)));
    world.settleAll();
    // Reads the row from the backend instead of the model, to see what was really written. The
    // stored row has to go through decryptEntityJson before its metadata can be compared.
    const Row stored = world.run(world.service.from(u"sent_email"_s).select().eq(u"id"_s, Row(*skipped.id)).single());
    // The "template" key has to survive beside the new mark; writing just the mark would lose it.
    EXPECT_EQ(decryptEntityJson(u"sent_email"_s, stored)["metadata"], (Row{{"template", "recall"}, {"ignored", true}}));
    EXPECT_EQ(model->failedEmailsCount(), 0) << "the local row follows";

    // Without an id there is no row to update, so the call returns false and shows no toast.
    SentEmail unsaved = skipped;
    unsaved.id.reset();
    world.clearToasts();
    EXPECT_FALSE(world.run(model->ignoreFailedEmail(unsaved)));
    EXPECT_TRUE(world.shownToasts().isEmpty());
    model->dispose();
}

TEST(CommunicationViewModel, ReviewFeedbackLoadsAndHides)
{
    CommunicationWorld world;
    // The three rows cover a normal entry, a newer one whose message is null, and a deleted one
    // that must not be loaded.
    world.seed(u"patient_review_feedback"_s,
               Row::array({Row{{"office_id", world.officeA}, {"message", "Sehr gut"}, {"created_at", "2026-03-01T10:00:00Z"}},
                           Row{{"office_id", world.officeA}, {"message", nullptr}, {"created_at", "2026-03-02T10:00:00Z"}},
                           Row{{"office_id", world.officeA}, {"message", "alt"}, {"deleted", true}}}));
    auto model = world.open();
    EXPECT_FALSE(model->reviewFeedbackLoading());
    ASSERT_EQ(model->reviewFeedback().size(), 2u);
    EXPECT_EQ(model->reviewFeedback()[0].message, QString()) << "newest first; a missing message is empty";
    EXPECT_EQ(model->reviewFeedback()[1].message, u"Sehr gut"_s);

    // Taken as a copy, because dismissing it shrinks the list it came from.
    const PatientReviewFeedbackEntry first = model->reviewFeedback()[1];
    world.run(model->dismissReviewFeedback(first));
    ASSERT_EQ(model->reviewFeedback().size(), 1u);
    // The row can still be fetched afterwards: dismissing sets the deleted flag and does not
    // remove the record.
    const Row stored =
        world.run(world.service.from(u"patient_review_feedback"_s).select().eq(u"id"_s, Row(first.id)).single());
    EXPECT_EQ(stored["deleted"], Row(true));
    model->dispose();
}

TEST(CommunicationViewModel, SettingsRightMessagingAndTemplateTexts)
{
    CommunicationWorld world;
    const EmailTemplateDefinition& first = EmailTemplateDefaults::definitions().front();
    const EmailTemplateDefinition& second = EmailTemplateDefaults::definitions()[1];
    EmailTemplate renamed;
    renamed.officeId = world.officeA;
    renamed.identifier = first.identifier;
    // The title differs from the definition's on purpose, so a lookup by title would miss this row
    // and return the default text.
    renamed.title = u"Umbenannt"_s;
    renamed.body = u"Eigener Text"_s;
    world.added(renamed);
    EmailTemplate deleted;
    deleted.officeId = world.officeA;
    deleted.identifier = second.identifier;
    deleted.title = second.title;
    deleted.body = u"Gelöscht"_s;
    // Identifier and title both match the second definition, so the flag alone can keep this row
    // from being used.
    deleted.deleted = true;
    world.added(deleted);
    auto model = world.open();

    EXPECT_FALSE(model->isAdmin());
    world.permissions.add(OfficePermissions::admin());
    world.settleAll();
    EXPECT_TRUE(model->isAdmin());
    EXPECT_TRUE(model->messagingEnabled());
    world.messaging->setValue(false);
    EXPECT_FALSE(model->messagingEnabled());

    EXPECT_EQ(model->resolveTemplateText(first), u"Eigener Text"_s) << "found by identifier";
    // The world starts with formal set to false, hence the informal default.
    EXPECT_EQ(model->resolveTemplateText(second), second.informalBody) << "a deleted row falls back";
    // The model asks for the form of address through a callback that reads this field, so the
    // change takes effect on the next call without reopening the model.
    world.formal = true;
    EXPECT_EQ(model->resolveTemplateText(second), second.formalBody);
    model->dispose();
}
