/*
 * Provides the fixture the communication tests share: rows go into the embedded backend, and a
 * model or a screen is built on streams observing it. The practice row, the rights and the
 * messaging switch do not come from rows but from subjects and a notifier the test changes
 * directly. Changes to rows become visible only after settleAll(), and a task started by a test is
 * driven to its end by finish(). Toasts are recorded, so a test can compare the exact texts a user
 * would see.
 */
#pragma once

// The communication screen's model against the embedded backend on the fake clock: practice A signed in,
// sent mails, letters and patients written through the generic entity service, the practice row, the
// rights and the messaging switch as values the test sets.

#include <memory>

#include <QWidget>

#include "app/data/entities/email_template.h"
#include "app/data/entities/letter_dispatch.h"
#include "app/data/services/communication/email_footer_ai_helper.h"
#include "app/ui/office/screens/communication/communication_view_model.h"
#include "platform/async/detach.h"
#include "platform/reactive/subjects.h"
#include "tests/app/patients/patient_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

namespace communication_test {

using namespace Qt::StringLiterals;

struct CommunicationWorld : patient_test::PatientWorld {
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    BehaviorSubject<std::optional<Office>> practice{std::optional<Office>(Office{})};
    BehaviorSubject<OfficePermissions> permissions{OfficePermissions::none()};
    std::shared_ptr<ValueNotifier<bool>> messaging = std::make_shared<ValueNotifier<bool>>(true);
    // Parent for the dialogs of a model made by open().
    QWidget screen;

    // The defaults describe an ordinary reminder by e-mail. A "hold_kind" in the metadata makes a
    // pending mail a held one, and the provider "letter" makes it a letter. Returns the entity as
    // added, whose id the tests use to find the row again.
    SentEmail addMail(const QString& recipient, const QString& status, Row metadata = Row::object(),
                      std::optional<qint64> patientId = std::nullopt, const QString& provider = u"resend"_s)
    {
        SentEmail mail;
        mail.officeId = officeA;
        mail.patientId = patientId;
        mail.recipientEmail = recipient;
        mail.subject = u"Ihr Termin"_s;
        mail.body = u"Hallo"_s;
        mail.templateIdentifier = u"appointment_reminder"_s;
        mail.status = status;
        mail.provider = provider;
        mail.metadata = std::move(metadata);
        mail.sentAt = now();
        return added(std::move(mail));
    }

    // Several callbacks capture this world, so it must outlive the model or screen built from
    // them. The initialisers have to stay in the order in which the struct declares its fields.
    CommunicationViewModel::Dependencies dependencies()
    {
        return {
            .emailTemplates = entities.observe<EmailTemplate>(),
            .sentEmails = entities.observe<SentEmail>(),
            .patients = entities.observe<Patient>(),
            .office = practice,
            .letterDispatches = entities.observe<LetterDispatch>(),
            .permissions = permissions,
            .messagingEnabled = messaging,
            .getMessagingEnabled = nullptr,
            .client = client,
            .entities = sync_test::unowned(entities),
            .loadReviewFeedback = [client = client] { return loadPatientReviewFeedback(client); },
            .dismissReviewFeedback = [client = client](qint64 id) { return dismissPatientReviewFeedback(client, id); },
            .isFormalSalutation = [this] { return formal; },
            .updateOfficeFields = [this](qint64 officeId, Row fields) {
                return entities.updateFields<Office>(officeId, std::move(fields));
            },
            .generateFooter = [helper = std::make_shared<EmailFooterAiHelper>(client)](QString description) {
                return helper->generateFooter(std::move(description));
            },
            .toasts = toasts,
        };
    }

    // Settles before returning, so the first lists and the review feedback are already loaded. The
    // caller disposes the model.
    std::unique_ptr<CommunicationViewModel> open()
    {
        auto model = std::make_unique<CommunicationViewModel>(dependencies());
        model->setDialogParent(&screen);
        settleAll();
        return model;
    }

    // Runs two rounds because events delivered in the first can start new backend work, whose
    // results then need the second.
    void settleAll()
    {
        settle();
        lumrik::test::drainEvents();
        settle();
        lumrik::test::drainEvents();
    }

    // Runs a task to its end, settling the backend and the event loop meanwhile.
    void finish(QCoro::Task<void> task)
    {
        bool done = false;
        // The lambda captures nothing and takes the task and the flag as parameters: parameters
        // are kept in the coroutine's frame, whereas captures would vanish with the temporary
        // lambda at the first suspension.
        detach([](QCoro::Task<void> inner, bool* finished) -> QCoro::Task<void> {
            co_await std::move(inner);
            *finished = true;
        }(std::move(task), &done));
        // The bound of 50 rounds keeps a task that waits for ever from hanging the test.
        for (int i = 0; i < 50 && !done; ++i)
            settleAll();
    }

    QStringList shownToasts() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
    void clearToasts() { toasts->shown.clear(); }

    bool formal = false;
};

} // namespace communication_test
