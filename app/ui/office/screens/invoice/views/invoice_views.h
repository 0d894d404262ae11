#pragma once

// The small pieces around the invoice tables: the masked IBAN, the last bank fetch, the chargeback hint
// and the reason asked before an invoice is marked paid by hand.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QFrame>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include <QString>

#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/values/date_time.h"

class ButtonPrimary;
class QLineEdit;

// Unchanged below 8 characters; else the first 4, "****" and the rest from the ninth on.
QString maskIban(const QString& iban);
// On a screen narrower than 600 pixels a number longer than 3 characters shows as "…" and its last 3.
QString shownInvoiceNumber(const QString& number, bool narrow);
// "Noch kein Abruf" or "Stand: 01.03.2025 09:30", and the tooltip.
QString bankLastFetchedText(const std::optional<DateTime>& fetchedAt);
QString bankLastFetchedTooltip(const std::optional<DateTime>& fetchedAt);
// The hint over the bank list for `count` chargebacks the filter hides.
QString chargebackHintText(int count);
// The tags that name a row and the page it opens alike ("invoice_12", "invoice_editor_3",
// "bank_transaction_5"); empty for a row without that id.
QString invoiceHeroTag(std::optional<qint64> invoiceId);
QString invoiceEditorHeroTag(std::optional<qint64> prescriptionId);
QString bankTransactionHeroTag(std::optional<qint64> transactionId);

// A card the user taps on the invoice and booking pages: rounded (16), a hand cursor, the action on release.
class InvoiceTapCard final : public ClickableSurface {
    Q_OBJECT
public:
    InvoiceTapCard(QWidget* content, std::function<void()> onTap, QWidget* parent = nullptr);
};

// The reason dialog: the suggestions fill the field, "Bestätigen" answers the trimmed text and is enabled
// only while there is one.
class ManualPaymentReasonDialogContent final : public DialogCard {
    Q_OBJECT
public:
    explicit ManualPaymentReasonDialogContent(DialogClose<QString> close = {}, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    ButtonPrimary* confirmButton() const { return confirm_; }
    // A suggestion: replaces the text, cursor at its end, focus in the field.
    void suggest(const QString& text);
    bool canConfirm() const;
    void confirm();
    void cancel();

private:
    void refresh();

    DialogClose<QString> close_;
    QLineEdit* field_ = nullptr;
    ButtonPrimary* confirm_ = nullptr;
};

// The reason, or none when the dialog was closed without confirming.
QCoro::Task<std::optional<QString>> showManualPaymentReasonDialog(QWidget* context);
