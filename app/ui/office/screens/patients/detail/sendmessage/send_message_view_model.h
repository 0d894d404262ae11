#pragma once

// One free e-mail from staff to one patient: a subject and a plain-text message, optionally started from
// one of the practice's templates with the patient's data filled in, sent by the backend for exactly this
// patient (also when the patient unsubscribed from automatic mails).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/email_template.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/stream.h"

struct SendMessageState {
    // The practice's templates that are not deleted, in the order received.
    std::vector<EmailTemplate> templates;
    QString practiceName = QStringLiteral("deiner Praxis");
    bool sending = false;
    bool operator==(const SendMessageState& other) const
    {
        return practiceName == other.practiceName && sending == other.sending
               && templates.size() == other.templates.size()
               && std::equal(templates.begin(), templates.end(), other.templates.begin(),
                             [](const EmailTemplate& a, const EmailTemplate& b) { return a.toJson() == b.toJson(); });
    }
};

class SendMessageViewModel final : public StateViewModel<SendMessageState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<EmailTemplate>> templates;
        Stream<std::optional<Office>> office;
        // A server function by name.
        std::function<QCoro::Task<FunctionResponse>(QString name, Row body)> invoke;
        std::shared_ptr<ToastService> toasts;
    };

    SendMessageViewModel(Dependencies dependencies, Patient patient, QObject* parent = nullptr);
    ~SendMessageViewModel() override;

    const Patient& patient() const { return patient_; }
    TextController& subjectController() const { return *subject_; }
    TextController& messageController() const { return *message_; }
    std::shared_ptr<TextController> subjectShared() const { return subject_; }
    std::shared_ptr<TextController> messageShared() const { return message_; }

    // "Nachricht an <first name>", or "Nachricht senden" without one.
    QString title() const;
    // The text with the patient's placeholders filled; plain text, so nothing is escaped.
    QString render(const QString& text) const;
    // Both fields from the template, replacing what was typed.
    void applyTemplate(const EmailTemplate& emailTemplate);
    // True once the backend took the message; a refusal toasts and keeps the texts.
    QCoro::Task<bool> send();

private:
    Dependencies dependencies_;
    Patient patient_;
    std::shared_ptr<TextController> subject_ = std::make_shared<TextController>();
    std::shared_ptr<TextController> message_ = std::make_shared<TextController>();
};
