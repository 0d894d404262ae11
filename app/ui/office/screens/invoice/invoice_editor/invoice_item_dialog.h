/*
 * Offers a form for the values of one invoice line and hands them back as an
 * InvoiceItemDialogResult. show() returns a coroutine task to await, while the constructor takes
 * the DialogClose that the result goes through.
 */
#pragma once

// One invoice position in a dialog: its text, count and unit price, checked before it closes.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/ui/office/screens/invoice/invoice_editor/invoice_line_draft.h"
#include "app/ui/shared/views/dialogs/dialogs.h"

class QLabel;
class QLineEdit;

class InvoiceItemDialog final : public DialogCard {
    Q_OBJECT
public:
    // The caller supplies both conversions between text and money, so amounts cross this interface
    // as whole cents.
    struct Options {
        std::optional<InvoiceLineDraft> initial;
        std::function<QString(qint64 cents)> formatMoney;
        std::function<qint64(const QString& text)> parseEuroToCents;
    };

    InvoiceItemDialog(Options options, DialogClose<InvoiceItemDialogResult> close, QWidget* parent = nullptr);
    // The answer is optional, so the awaiting caller must handle the case without a result.
    static QCoro::Task<std::optional<InvoiceItemDialogResult>> show(QWidget* context, Options options);

    QLineEdit* descriptionField() const { return description_; }
    QLineEdit* quantityField() const { return quantity_; }
    QLineEdit* unitPriceField() const { return unitPrice_; }
    QLabel* descriptionError() const { return descriptionError_; }
    QLabel* quantityError() const { return quantityError_; }
    ButtonPrimary* submitButton() const { return submit_; }
    // Checks the form; closes with the result when it passes.
    void submit();

private:
    Options options_;
    DialogClose<InvoiceItemDialogResult> close_;
    QLineEdit* description_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* unitPrice_ = nullptr;
    // Description and quantity have an error label; the unit price has none.
    QLabel* descriptionError_ = nullptr;
    QLabel* quantityError_ = nullptr;
    ButtonPrimary* submit_ = nullptr;
};
