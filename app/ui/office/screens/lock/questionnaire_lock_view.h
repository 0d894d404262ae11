#pragma once

// While a patient questionnaire has ended on the device: "Fragebogen beendet" and the practice's
// questionnaire PIN, with which the staff take the device back. No attempts are counted here.

#include <functional>

#include <QImage>
#include <QString>
#include <QWidget>

#include "app/data/services/access/app_lock_service.h"

class PinEntryDialog;

using QuestionnairePinSubmit = std::function<PinVerificationResult(const QString&)>;

// The message shown for a refused questionnaire PIN.
QString questionnairePinErrorMessage(PinVerificationResult result);

class QuestionnairePinPanel final : public QWidget {
    Q_OBJECT
public:
    explicit QuestionnairePinPanel(QuestionnairePinSubmit submit, QWidget* parent = nullptr);

    PinEntryDialog* dialog() const { return dialog_; }

private:
    void onPin(const QString& pin);

    QuestionnairePinSubmit submit_;
    PinEntryDialog* dialog_ = nullptr;
};

class QuestionnaireLockView final : public QWidget {
    Q_OBJECT
public:
    explicit QuestionnaireLockView(QuestionnairePinSubmit submit, QWidget* parent = nullptr);

    void setBackdrop(QImage backdrop);
    QuestionnairePinPanel* panel() const { return panel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage backdrop_;
    QuestionnairePinPanel* panel_ = nullptr;
};
