/*
 * Lays out a standalone failure screen: a column centred both ways, holding a symbol, a title, a
 * fixed German instruction and the error message. The fixed texts are ordinary wrapping labels,
 * while the message goes through ElidedText, which breaks its text itself so that the number of
 * lines stays bounded. ElidedText::lines() serves measuring, painting and shownMessageLines()
 * alike, so the three agree whenever the width is the same.
 */
#include "app/ui/shared/views/errors/boot_error_app.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

QFont fontOf(int pixelSize, int weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The colour goes into the palette's WindowText role, which is the one QLabel draws its text with.
// The label belongs to `parent`.
QLabel* centredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Centred text of at most `maxLines` lines; a longer text ends its last line with an ellipsis.
class ElidedText final : public QWidget {
public:
    ElidedText(QString text, QFont textFont, QColor colour, int maxLines, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), colour_(std::move(colour)), maxLines_(maxLines)
    {
        // The font is kept in the widget itself, so heightForWidth, lines and paintEvent measure
        // and draw with the same font().
        setFont(textFont);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

    bool hasHeightForWidth() const override { return true; }
    // The cast drops the fraction and the extra pixel makes up for it: 3 lines of 13.4 px are
    // 40.2, cut to 40, plus 1 gives 41.
    int heightForWidth(int width) const override { return int(lines(width).size() * QFontMetricsF(font()).lineSpacing()) + 1; }
    // 472 is the width left inside the column: its maximum of 520 less the margins of 24 on both
    // sides.
    QSize sizeHint() const override { return {472, heightForWidth(472)}; }
    QStringList shownLines() const { return lines(width()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(colour_);
        painter.setFont(font());
        const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
        qreal y = 0;
        for (const QString& line : lines(width())) {
            painter.drawText(QRectF(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
            y += lineHeight;
        }
    }

private:
    // Lets QTextLayout find the breaks and cuts the matching pieces out of text_. With a limit of
    // 12, eleven lines are taken as wrapped and the twelfth receives all the remaining text.
    QStringList lines(int width) const
    {
        QStringList result;
        // Without a width there is nothing to break, and heightForWidth then comes to 1.
        if (width <= 0)
            return result;
        QTextLayout layout(text_, font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what fills the line with text, so it has to come before
            // textStart and textLength are read.
            line.setLineWidth(width);
            if (result.size() == maxLines_ - 1) {
                // The rest of the text goes into the last line, cut with an ellipsis when it does not fit.
                const QString rest = text_.mid(line.textStart()).simplified();
                // simplified() has turned line breaks into single spaces, so the rest counts as
                // one line; elidedText returns it unchanged when it fits.
                result << QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width);
                break;
            }
            result << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return result;
    }

    QString text_;
    QColor colour_;
    int maxLines_;
};

} // namespace

BootErrorApp::BootErrorApp(const QString& message, const QString& downloadPage, QWidget* parent)
    : QWidget(parent), message_(message)
{
    setObjectName(QStringLiteral("BootErrorApp"));
    setWindowTitle(QStringLiteral("lumrik"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x06, 0x67, 0x5F));
    setPalette(background);
    setAutoFillBackground(true);

    const QColor white(Qt::white);
    QColor dimmed = white;
    dimmed.setAlphaF(0.7);

    auto* outer = new QVBoxLayout(this);
    // This stretch and the equal one after the column keep the column in the vertical middle.
    outer->addStretch();
    auto* column = new QWidget(this);
    column->setMaximumWidth(520);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);

    auto* symbol = centredLabel(QStringLiteral("⚠"), fontOf(56), white, column);
    layout->addWidget(symbol);
    layout->addSpacing(16);
    auto* title = centredLabel(kTitle, fontOf(20, QFont::DemiBold), white, column);
    title->setObjectName(QStringLiteral("BootErrorTitle"));
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(centredLabel(
        QStringLiteral("Bitte starte den Rechner neu und öffne lumrik erneut. Hilft das nicht, installiere die "
                       "aktuelle Version von ")
            + downloadPage + QStringLiteral(" und melde dich beim Support."),
        fontOf(14), white, column));
    layout->addSpacing(16);
    auto* detail = new ElidedText(message, fontOf(11), dimmed, kMaxMessageLines, column);
    // Kept as a plain QWidget pointer because ElidedText is known only inside this source file;
    // shownMessageLines() casts it back.
    detail_ = detail;
    detail->setObjectName(QStringLiteral("BootErrorMessage"));
    layout->addWidget(detail);

    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch();
}

QStringList BootErrorApp::shownMessageLines() const
{
    // The cast holds because the constructor is the only place that sets detail_, and it stores an
    // ElidedText.
    return static_cast<const ElidedText*>(detail_)->shownLines();
}
