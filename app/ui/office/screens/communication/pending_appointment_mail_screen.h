#pragma once

// The approval page of one held mail: who gets it and since when it waits, how many passed appointments
// were dropped, subject and text to correct (or, for a dunning letter, why nothing can be changed), the
// preview as the patient will see it, and "Senden" / "Verwerfen". A held appointment mail whose
// appointments have all passed is discarded once when the page first shows, and the page closes.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/communication/pending_appointment_mail_view_model.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class EmailPreviewCard;
class FieldText;
class QLabel;
class QShowEvent;

class PendingAppointmentMailScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSendExplanation = QStringLiteral("Betreff und Text dürfen nicht leer sein.");

    // `close` leaves the page; one step back on the router when none.
    PendingAppointmentMailScreen(std::shared_ptr<PendingAppointmentMailViewModel> viewModel,
                                 std::function<void()> close = {}, QWidget* parent = nullptr);
    ~PendingAppointmentMailScreen() override;

    PendingAppointmentMailViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* detail() const { return detail_; }
    QString recipientLine() const;
    // Null when hidden or not built for the kind.
    QLabel* removedNotice() const { return removed_; }
    QLabel* dunningNote() const { return dunningNote_; }
    QLabel* sendExplanation() const { return explanation_; }
    FieldText* subjectField() const { return subjectField_; }
    FieldText* bodyField() const { return bodyField_; }
    EmailPreviewCard* preview() const { return preview_; }

    QCoro::Task<void> sendAndClose();
    // Asks first; discards on confirmation and closes once written.
    QCoro::Task<void> confirmDiscard();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderBar();
    void close();
    QCoro::Task<void> discardOutdatedAndClose();

    std::shared_ptr<PendingAppointmentMailViewModel> viewModel_;
    std::function<void()> close_;
    DetailScreen* detail_ = nullptr;
    QLabel* removed_ = nullptr;
    QLabel* dunningNote_ = nullptr;
    QLabel* explanation_ = nullptr;
    FieldText* subjectField_ = nullptr;
    FieldText* bodyField_ = nullptr;
    EmailPreviewCard* preview_ = nullptr;
    int barBuilt_ = -1;
    bool closing_ = false;
    LifeGuard life_;
};
