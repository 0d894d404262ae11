#pragma once

// One mail the backend holds back for the practice's approval: the text as the patient will get it (past
// appointment lines already dropped), subject and text to correct where the kind allows it, and sending
// it through the backend or discarding it. The held row itself is never rewritten here: edits travel with
// the send request, and the backend's answer comes back through synchronisation.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/sent_email.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/backend/backend_client.h"
#include "platform/time/clock.h"

struct PendingAppointmentMailState {
    SentEmail email;
    QString patientName;
    bool isSending = false;
    bool isDiscarding = false;

    PendingAppointmentMailState withSending(bool sending) const
    {
        PendingAppointmentMailState copy = *this;
        copy.isSending = sending;
        return copy;
    }
    PendingAppointmentMailState withDiscarding(bool discarding) const
    {
        PendingAppointmentMailState copy = *this;
        copy.isDiscarding = discarding;
        return copy;
    }
    bool operator==(const PendingAppointmentMailState& other) const
    {
        return isSending == other.isSending && isDiscarding == other.isDiscarding && patientName == other.patientName
            && email.toJson() == other.email.toJson();
    }
};

class PendingAppointmentMailViewModel final : public StateViewModel<PendingAppointmentMailState> {
    Q_OBJECT
public:
    struct Dependencies {
        // A server function by name.
        std::function<QCoro::Task<FunctionResponse>(QString name, Row body)> invoke;
        // Writes columns of the held row; true when written.
        std::function<QCoro::Task<bool>(qint64 id, Row fields)> updateSentEmail;
        // Decides which appointment lines have passed; the system clock when null.
        const Clock* clock = nullptr;
        std::shared_ptr<ToastService> toasts;
    };

    PendingAppointmentMailViewModel(Dependencies dependencies, SentEmail email, QString patientName,
                                    QObject* parent = nullptr);
    ~PendingAppointmentMailViewModel() override;

    // metadata "body_text" when it holds more than blanks, else the body's HTML as plain text.
    static QString storedBodyText(const SentEmail& email);

    TextController& subjectController() const { return *subject_; }
    TextController& bodyController() const { return *body_; }
    std::shared_ptr<TextController> subjectShared() const { return subject_; }
    std::shared_ptr<TextController> bodyShared() const { return body_; }
    int removedAppointmentLines() const { return removedAppointmentLines_; }
    bool allAppointmentsPast() const { return allAppointmentsPast_; }
    bool outdatedHandled() const { return outdatedHandled_; }
    // The page took over the automatic discard: once per page.
    void markOutdatedHandled() { outdatedHandled_ = true; }

    bool isEditable() const;
    bool canSend() const;
    bool hasChanges() const;
    // metadata "footer_html" when it holds more than blanks.
    std::optional<QString> footerHtml() const;
    // The current text with the call to action in place of "{{aufgaben}}", as HTML.
    QString previewHtml() const;

    // True once the backend sent (or skipped) the mail; a refusal toasts with its reason (no mail server, the
    // server's refusal, no address) and changes nothing.
    QCoro::Task<bool> send();
    // Marks the row discarded by the practice; true when written.
    QCoro::Task<bool> discard();
    // Marks a mail whose appointments have all passed as outdated; true when written.
    QCoro::Task<bool> discardOutdated();

    void dispose();

private:
    QCoro::Task<bool> writeDiscard(Row fields, QString successToast, bool blocked);
    void toastError(const QString& message);

    Dependencies d_;
    std::shared_ptr<TextController> subject_ = std::make_shared<TextController>();
    std::shared_ptr<TextController> body_ = std::make_shared<TextController>();
    int removedAppointmentLines_ = 0;
    bool allAppointmentsPast_ = false;
    bool outdatedHandled_ = false;
};
