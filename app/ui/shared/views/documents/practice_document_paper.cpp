/*
 * Builds a practice document as widgets on a painted white sheet: title, text blocks, an optional
 * appendix and a footer for place, date and signature. The text is parsed into blocks, and these
 * and the ready-made appendix blocks both go through documentBlockWidgets, so they share the same
 * gaps. The sheet's column has no spacing of its own; gaps are spacer widgets. The footer decides
 * at construction between filled-in content and hints, and keeps the chosen texts for its
 * accessors.
 */
#include "app/ui/shared/views/documents/practice_document_paper.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

namespace {

QColor primaryAt(qreal opacity)
{
    QColor color = ThemeHelpers::primaryColor();
    color.setAlphaF(float(opacity));
    return color;
}

QWidget* spacer(int height)
{
    return new SpacerBox(0, height);
}

// The rounded, lightly tinted box around a hint or the signature.
class HighlightBox final : public QWidget {
public:
    // `filled` only selects the tint: the footer passes true around a signature image, which gets
    // the fainter 0.03, and false around hints, which get 0.06.
    HighlightBox(QWidget* child, bool filled, QWidget* parent = nullptr) : QWidget(parent), filled_(filled)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        if (child)
            layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(primaryAt(filled_ ? 0.03 : 0.06));
        painter.setPen(QPen(primaryAt(0.5), 1));
        // A pen 1 wide is centred on its path, so the half-pixel inset keeps the border inside the
        // widget: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool filled_;
};

// An image scaled to fit inside the widget, centred, its proportions kept.
class ContainedImage final : public QWidget {
public:
    ContainedImage(QImage image, QWidget* parent = nullptr) : QWidget(parent), image_(std::move(image))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The widget gives no size hint, so it takes whatever room the layout offers, and the
        // image's pixel size never influences the layout.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales up as well as down. A 400 x 100 image in a 200 x 72 widget becomes 200 x 50 and
        // starts (72 - 50) / 2 = 11 from the top.
        const QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), image_);
    }

private:
    QImage image_;
};

// One footer field: the 72-high area, the line and the caption.
QWidget* footerField(QWidget* content, const QString& caption)
{
    auto* field = new QWidget;
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* area = new QWidget(field);
    // Fixed whatever the content is, so the lines and captions of two fields side by side stay
    // level.
    area->setFixedHeight(72);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(content);
    column->addWidget(area);
    auto* line = new QWidget(field);
    line->setFixedHeight(1);
    // A plain QWidget child does not fill its background by itself; with this flag it paints the
    // palette's Window colour, which is what makes the line visible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeHelpers::black(0.45));
    line->setPalette(palette);
    column->addWidget(line);
    column->addWidget(spacer(4));
    column->addWidget(new TextBodySmall(caption, {.color = ThemeHelpers::black(0.54)}));
    return field;
}

QString pickOf(const SalutationPick& pick, const QString& informal, const QString& formal)
{
    // Calling an empty std::function would throw, so a missing pick falls back to the informal
    // text.
    return pick ? pick(informal, formal) : informal;
}

} // namespace

QList<QWidget*> documentBlockWidgets(const QList<DocumentBlock>& blocks)
{
    QList<QWidget*> widgets;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const DocumentBlock& block = blocks[i];
        switch (block.kind) {
        case DocumentBlockKind::heading:
            // The gap above adds to the one the previous block left below: a heading after a
            // paragraph stands 16 + 24 = 40 away, after a bullet 4 + 24 = 28. The first heading
            // gets none, so it starts flush with whatever the caller placed before it.
            if (i > 0)
                widgets << spacer(24);
            widgets << new TextTitleLarge(block.text, {.dark = true}) << spacer(8);
            break;
        case DocumentBlockKind::bullet: {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            layout->addWidget(new TextBodyMedium(QStringLiteral("•"), {.dark = true}), 0, Qt::AlignTop);
            // Stretch 1 gives the text all the width the dot leaves, and the top alignment keeps
            // the dot beside the first line when the text runs over several.
            layout->addWidget(new TextBodyMedium(block.text, {.dark = true}), 1, Qt::AlignTop);
            widgets << row << spacer(4);
            break;
        }
        case DocumentBlockKind::paragraph:
            widgets << new TextBodyMedium(block.text, {.dark = true}) << spacer(16);
            break;
        }
    }
    return widgets;
}

SignedDocumentFooter::SignedDocumentFooter(const QString& place, const DateTime& date,
                                           std::optional<QByteArray> signature, SalutationPick pick, QWidget* parent)
    : QWidget(parent)
{
    const QString formattedDate = DateTimeFormatting::formattedDate(date);
    const QColor ink = ThemeHelpers::black(0.87);

    QWidget* placeContent = nullptr;
    // A place of nothing but spaces counts as missing and brings up the hint. With a place,
    // placeTexts_ holds one joined entry, for example "Bonn, " followed by the date; without one
    // it holds two, the hint and then the date.
    if (!place.trimmed().isEmpty()) {
        placeTexts_ << place + QStringLiteral(", ") + formattedDate;
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 4);
        // The stretch pushes the text down, so it sits 4 above the field's line like handwriting
        // on a form.
        column->addStretch();
        column->addWidget(new TextBodyMedium(placeTexts_.first(), {.color = ink}));
        placeContent = box;
    } else {
        const QString hint = pickOf(pick, QStringLiteral("Trage unten deinen Ort ein"),
                                    QStringLiteral("Tragen Sie unten Ihren Ort ein"));
        placeTexts_ << hint << formattedDate;
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new HighlightBox(new TextBodySmall(hint, {.dark = true}), false), 1);
        layout->addWidget(new TextBodyMedium(formattedDate, {.color = ink}), 0, Qt::AlignBottom);
        placeContent = row;
    }

    QWidget* signatureContent = nullptr;
    // Bytes that cannot be decoded give a null image and end in the hint branch, just like a
    // missing signature. signatureHint_ stays empty only when an image is really shown.
    const QImage image = signature ? QImage::fromData(*signature) : QImage();
    if (signature && !image.isNull()) {
        signatureContent = new HighlightBox(new ContainedImage(image), true);
    } else {
        signatureHint_ = pickOf(pick, QStringLiteral("Hier landet deine Unterschrift"),
                                QStringLiteral("Hier landet Ihre Unterschrift"));
        signatureContent =
            new HighlightBox(new TextBodySmall(signatureHint_, {.textAlign = Qt::AlignCenter, .dark = true}), false);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addWidget(footerField(placeContent, QStringLiteral("Ort, Datum")), 1, Qt::AlignBottom);
    row->addWidget(footerField(signatureContent, QStringLiteral("Unterschrift Patient")), 1, Qt::AlignBottom);
}

PracticeDocumentPaper::PracticeDocumentPaper(const QString& documentType, const QString& text, Options options,
                                             QWidget* parent)
    : QWidget(parent)
{
    // The sheet is painted with rounded corners, so the area outside them has to let the
    // background through.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(new TextTitleLarge(practiceDocumentTitle(documentType), {.color = ThemeHelpers::black()}));
    column->addWidget(spacer(16));
    // The block widgets come without a parent; adding them to the layout hands them to this
    // widget, which then deletes them.
    for (QWidget* widget : documentBlockWidgets(parseDocumentBlocks(text)))
        column->addWidget(widget);
    // Without appendix blocks the divider and the appendix title are left out too, so no heading
    // stands over nothing.
    if (!options.appendixBlocks.isEmpty()) {
        column->addWidget(spacer(24));
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, ThemeHelpers::black(0.26));
        divider->setPalette(palette);
        column->addWidget(divider);
        column->addWidget(spacer(16));
        column->addWidget(
            new TextTitleMedium(practiceDocumentAppendixTitle(documentType), {.color = ThemeHelpers::black()}));
        column->addWidget(spacer(16));
        for (QWidget* widget : documentBlockWidgets(options.appendixBlocks))
            column->addWidget(widget);
    }
    column->addWidget(spacer(24));
    // The footer shows options.date whether or not there is a signature, so callers set it even
    // for an unsigned document.
    footer_ = new SignedDocumentFooter(options.place, options.date, options.signature, options.pick);
    column->addWidget(footer_);
}

// Draws on the widget it is given, so it must be called from that widget's own paintEvent, as Qt
// allows painting on a widget only there.
void paintDocumentSheet(QWidget& widget)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget.rect()), 16, 16);
    painter.fillPath(shape, ThemeHelpers::white());
}

void PracticeDocumentPaper::paintEvent(QPaintEvent*)
{
    paintDocumentSheet(*this);
}
