#pragma once

// The reminder settings of the invoice screen: payment term, the waits before dunning, the dunning fee and
// the automatic sending, read-only until "Bearbeiten", then a form. A plain form: it holds the typed
// texts and the two switch values, takes the practice row from its owner and hands the six values to the
// save callback.
//
// Decided: a fee the field rejects ("Ungültiger Betrag") cannot be saved; storing it as 0 cents would
// silently lose the practice's fee. Unparsable day counts still fall back to their defaults.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/data/entities/office.h"
#include "app/data/services/office/office_service.h"
#include "platform/async/life_guard.h"

class ButtonOutlined;
class ButtonPrimary;
class InvoiceDatevSettingsSection;
class FieldText;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SwitchDefault;
class TextController;

namespace auto_reminder_form {

constexpr qint64 kPaymentTermDefault = 14;
constexpr qint64 kDaysToDunningDefault = 14;
constexpr qint64 kDunningPeriodDefault = 30;

// The trimmed text as a whole non-negative decimal number; `fallback` for anything else.
qint64 parseInt(const QString& text, qint64 fallback);
// The fee in cents; 0 for an empty, unreadable or negative amount.
qint64 parseDunningFeeCents(const QString& text);
// "12,50" for 1250, "0,00" for 0.
QString feeText(qint64 cents);

} // namespace auto_reminder_form

class InvoiceAutoReminderSettingsTab final : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<void>(AutoReminderSettingsUpdate settings)>;

    explicit InvoiceAutoReminderSettingsTab(Save save, QWidget* parent = nullptr);
    ~InvoiceAutoReminderSettingsTab() override;

    // A new practice row; applied at once unless the form is being edited.
    void setOffice(const std::optional<Office>& office);
    // Adds the card of the DATEV numbers below the reminders; `save` stores what was typed.
    void addDatevNumbers(std::function<QCoro::Task<void>(DatevNumbersUpdate numbers)> save);
    InvoiceDatevSettingsSection* datevSection() const { return datevSection_; }

    bool isEditing() const { return editing_; }
    bool isSaving() const { return saving_; }
    void startEditing();
    void cancelEdit();
    QCoro::Task<void> handleSave();

    // What the read view shows, for the label given ("Zahlungsziel", …, "Mahnungen").
    QString readValue(const QString& label) const;
    // The read hint under "Zahlungserinnerungen" and "Mahnungen"; empty while the bank is connected.
    QString readHint(const QString& label) const;
    std::shared_ptr<TextController> paymentTerm() const { return paymentTerm_; }
    std::shared_ptr<TextController> daysToDunning() const { return daysToDunning_; }
    std::shared_ptr<TextController> dunningPeriod() const { return dunningPeriod_; }
    std::shared_ptr<TextController> dunningFee() const { return dunningFee_; }
    FieldText* feeField() const { return feeField_; }
    SwitchDefault* remindersSwitch() const { return remindersSwitch_; }
    SwitchDefault* dunningSwitch() const { return dunningSwitch_; }
    ButtonOutlined* editButton() const { return editButton_; }
    ButtonPrimary* saveButton() const { return saveButton_; }
    ButtonOutlined* cancelButton() const { return cancelButton_; }

private:
    void applyOfficeValues();
    bool bankConnected() const;
    bool feeValid() const;
    QWidget* buildReadView();
    QWidget* buildEditView();
    void render();

    Save save_;
    std::optional<Office> office_;
    std::shared_ptr<TextController> paymentTerm_;
    std::shared_ptr<TextController> daysToDunning_;
    std::shared_ptr<TextController> dunningPeriod_;
    std::shared_ptr<TextController> dunningFee_;
    bool autoReminders_ = true;
    bool autoDunning_ = true;
    bool saving_ = false;
    bool editing_ = false;

    QStackedWidget* views_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    InvoiceDatevSettingsSection* datevSection_ = nullptr;
    QLabel* readValues_[6] = {};
    QLabel* readHints_[2] = {};
    ButtonOutlined* editButton_ = nullptr;
    FieldText* feeField_ = nullptr;
    QLabel* switchSubtitles_[2] = {};
    SwitchDefault* remindersSwitch_ = nullptr;
    SwitchDefault* dunningSwitch_ = nullptr;
    ButtonPrimary* saveButton_ = nullptr;
    ButtonOutlined* cancelButton_ = nullptr;
    LifeGuard alive_;
};
