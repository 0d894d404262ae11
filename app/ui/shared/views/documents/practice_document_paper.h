#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/documents/practice_document_text.h"
#include "platform/values/date_time.h"

// Picks the informal ("du") or the formal ("Sie") text for the patient. Without one the informal text is
// used; screens pass the salutation service's choice.
using SalutationPick = std::function<QString(const QString& informal, const QString& formal)>;

// The widgets of a document's blocks, in order: headings (24 above unless first, 8 below) as the large
// title, bullets as "•" and the text 8 further, 4 below, paragraphs 16 below; all in the dark styles of
// light cards. The caller owns them.
QList<QWidget*> documentBlockWidgets(const QList<DocumentBlock>& blocks);

// The foot of a signed document: "Ort, Datum" and "Unterschrift Patient" fields side by side, each a
// 72-high area over a line and its caption. The place is filled in with the date, or a hint asks for it;
// the signature shows as the image, or a hint says where it will go.
class SignedDocumentFooter final : public QWidget {
    Q_OBJECT
public:
    SignedDocumentFooter(const QString& place, const DateTime& date, std::optional<QByteArray> signature = std::nullopt,
                         SalutationPick pick = {}, QWidget* parent = nullptr);

    // The texts shown in the place-and-date field, top to bottom, left to right.
    QStringList placeTexts() const { return placeTexts_; }
    // The hint of the signature field, empty when an image is shown.
    QString signatureHint() const { return signatureHint_; }

private:
    QStringList placeTexts_;
    QString signatureHint_;
};

struct PracticeDocumentPaperOptions {
    QList<DocumentBlock> appendixBlocks;
    QString place;
    DateTime date = DateTime::fromMicrosecondsSinceEpoch(0);
    std::optional<QByteArray> signature;
    SalutationPick pick;
};

// The white sheet under a signed document's paper, corner radius 16, over the whole widget.
void paintDocumentSheet(QWidget& widget);

// A practice document as a white sheet: its title, its blocks, the appendix (divider, title, blocks) when
// there is one, and the signed-document footer.
class PracticeDocumentPaper final : public QWidget {
    Q_OBJECT
public:
    using Options = PracticeDocumentPaperOptions;

    PracticeDocumentPaper(const QString& documentType, const QString& text, Options options = {},
                          QWidget* parent = nullptr);

    SignedDocumentFooter* footer() const { return footer_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SignedDocumentFooter* footer_;
};
