#pragma once

// One A4 sheet of the invoice editor's preview: letterhead (the practice's logo or name), on the first page the sender line, address,
// meta box, title, billed days and basis line; the positions (editable); on the last page the total and the
// payment QR code; the footer and the page count. The sheet keeps 210 : 297 and grows only when its
// content needs more.

#include <functional>
#include <optional>

#include <QColor>
#include <QStringList>
#include <QWidget>

#include "app/data/billing/invoice_recipient.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_rules.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_items_editor.h"

class QLabel;
class SupabaseImage;
class QVBoxLayout;

class InvoiceEditorPage final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        invoice_editor::InvoiceEditorPageSpec spec;
        int pageNumber = 1;
        int pageCount = 1;
        bool showInlineAdd = false;
        std::vector<InvoiceItemSuggestion> suggestions;
        QColor brand;
        QString officeName;
        // The practice's invoice logo; the name stands in its place without one or when it fails to load.
        std::optional<QString> logoUrl;
        QString officeStreetLine;
        QString officeCityLine;
        QString contactLine;
        InvoiceRecipient recipient;
        QString invoiceDateLabel;
        QString invoiceNumberLabel;
        QString paymentTermLabel;
        QString subtotalLabel;
        qint64 subtotalCents = 0;
        QStringList dateLines;
        // Empty when the basis line is not shown.
        QString basisText;
        QString qrPayload;
        bool formalSalutation = false;
        QStringList footerPractice;
        QStringList footerContact;
        QStringList footerBank;
        // Footer lines that say practice data is missing: drawn in the error colour.
        QStringList missingFooterLines;
    };
    struct Callbacks {
        InvoiceItemsEditor::Callbacks items;
        std::function<void(int index)> pickServiceDate;
    };

    InvoiceEditorPage(Callbacks callbacks, QWidget* parent = nullptr);

    void setValues(Values values);
    const Values& values() const { return values_; }
    InvoiceItemsEditor* itemsEditor() const { return items_; }
    // The QR code shown, or null.
    QLabel* paymentQr() const { return qr_; }
    // Every text the sheet shows now, top to bottom (for tests and the accessibility tree).
    QStringList texts() const;
    SupabaseImage* logo() const { return logo_; }
    // The logo is shown (or still loading) rather than the practice's name.
    bool showsLogo() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Holds the sheet at 210 : 297 of its width: not every parent layout asks for height for width.
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderLetterhead();
    void showLogoOrName();
    void rebuildHead();
    void rebuildTail();

    Callbacks callbacks_;
    Values values_;
    SupabaseImage* logo_ = nullptr;
    QLabel* letterName_ = nullptr;
    QLabel* letterOffice_ = nullptr;
    QLabel* letterAddress_ = nullptr;
    QLabel* letterContact_ = nullptr;
    QWidget* head_ = nullptr;
    QVBoxLayout* headLayout_ = nullptr;
    QWidget* tableHead_ = nullptr;
    InvoiceItemsEditor* items_ = nullptr;
    QWidget* tail_ = nullptr;
    QVBoxLayout* tailLayout_ = nullptr;
    QWidget* foot_ = nullptr;
    QVBoxLayout* footLayout_ = nullptr;
    QLabel* qr_ = nullptr;
};
