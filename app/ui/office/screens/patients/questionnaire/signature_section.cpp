/*
 * Collects a signature from mouse, pen or touch and reports it, inside a panel with place, date
 * and status line. The three kinds of input meet in begin, extend and end, which share drawing_
 * and the painter's current stroke; end moves that stroke to the finished ones, captures the whole
 * pad and calls onSigned. The section passes the pad's callbacks on to its own. In the other
 * direction, setValues stores the new state and render switches between locked area and pad and
 * updates the status line.
 */
#include "app/ui/office/screens/patients/questionnaire/signature_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDeleteIcon{0xE872};
constexpr char32_t kLockIcon = 0xE897;
constexpr char32_t kCheckingIcon = 0xE88B;
constexpr char32_t kAcceptedIcon = 0xE86C;
constexpr char32_t kRejectedIcon = 0xE000;

// Shows one glyph of the symbol font. The length 1 is needed because a single code point has no
// terminator, and the colour sits in the WindowText role, which render later overwrites.
QLabel* symbolLabel(char32_t codePoint, int size, const QColor& color)
{
    auto* label = new QLabel(QString::fromUcs4(&codePoint, 1));
    label->setFont(ThemeHelpers::symbolFont(SymbolStyle::outlined, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The white surface of the pad and of the locked area.
class PadFrame final : public QWidget {
public:
    explicit PadFrame(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeHelpers::black(0.12), 1));
        painter.setBrush(ThemeHelpers::white());
        // A pen 1 wide is centred on the outline, so the half-unit inset keeps it inside: at width
        // 400 the edge runs from 0.5 to 399.5 and covers 0 to 400.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

SignaturePad::SignaturePad(Callbacks callbacks, std::optional<QByteArray> storedImage, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    setFixedHeight(kHeight);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The pad is white whatever the theme, so the ink is the theme's black.
    painter_.ink = ThemeHelpers::black();
    // Bytes that cannot be decoded give a null image and count as no stored signature, so the hint
    // shows and the clear button stays hidden.
    if (storedImage)
        storedImage_ = QImage::fromData(*storedImage);
    painter_.hasStoredImage = !storedImage_.isNull();
    // Dark on the white pad.
    clearButton_ = new ButtonOutlined(u"Löschen"_s,
                                      {.onPressed = [this] { clear(); },
                                       .outlineColor = ThemeHelpers::black(0.2),
                                       .foregroundColor = ThemeHelpers::black(0.75),
                                       .icon = kDeleteIcon,
                                       .small = true},
                                      Scheduler::system(), this);
    clearButton_->setObjectName(u"SignatureClear"_s);
    refreshClearButton();
}

// Everything is reset before onCleared runs, so the callback finds an empty pad. Dropping drawing_
// makes a move or release that still follows do nothing, so no capture is taken from a stroke
// wiped halfway.
void SignaturePad::clear()
{
    painter_.strokes.clear();
    painter_.current.clear();
    storedImage_ = QImage();
    painter_.hasStoredImage = false;
    drawing_ = false;
    refreshClearButton();
    update();
    if (callbacks_.onCleared)
        callbacks_.onCleared();
}

void SignaturePad::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelpers::black(0.12), 1));
    painter.setBrush(ThemeHelpers::white());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The stored picture shows while nothing has been drawn over it. Example: an 800 by 280
    // picture in a pad 600 by 140 shrinks to 400 by 140 and starts at x = 100.
    if (!storedImage_.isNull() && painter_.strokes.isEmpty() && painter_.current.isEmpty()) {
        // Fitted, contained.
        const QSizeF fitted = QSizeF(storedImage_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, storedImage_);
    }
    painter_.paint(painter, QSizeF(size()));
}

// Takes a global position because mouse, pen and touch all supply one. The first contact already
// drops the stored picture, before the stroke is finished, while earlier strokes stay, so a
// signature can be built from several.
void SignaturePad::begin(const QPointF& globalPosition)
{
    const QPointF point = mapFromGlobal(globalPosition);
    storedImage_ = QImage();
    painter_.hasStoredImage = false;
    painter_.current = {point};
    drawing_ = true;
    refreshClearButton();
    update();
}

// Moves without a preceding begin are ignored, such as those of a hovering pen. Points are not
// clamped, so a stroke that leaves the pad keeps its outside coordinates.
void SignaturePad::extend(const QPointF& globalPosition)
{
    if (!drawing_)
        return;
    painter_.current.append(mapFromGlobal(globalPosition));
    update();
}

// Adds no point of its own: the stroke ends at the last move, and a press without a move leaves
// one point, which is painted as a dot.
void SignaturePad::end()
{
    if (!drawing_)
        return;
    drawing_ = false;
    if (painter_.current.isEmpty())
        return;
    // The stroke has to be among the finished ones before the capture; the picture then holds all
    // strokes since the last clear, including those of the PNG before.
    painter_.strokes.append(painter_.current);
    painter_.current.clear();
    refreshClearButton();
    update();
    const QByteArray png = painter_.capture(QSizeF(size()));
    if (!png.isEmpty() && callbacks_.onSigned)
        callbacks_.onSigned(png);
}

void SignaturePad::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    grabMouse();
    begin(event->globalPosition());
    event->accept();
}

void SignaturePad::mouseMoveEvent(QMouseEvent* event)
{
    if (!drawing_)
        return QWidget::mouseMoveEvent(event);
    extend(event->globalPosition());
    event->accept();
}

void SignaturePad::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    releaseMouse();
    end();
    event->accept();
}

void SignaturePad::tabletEvent(QTabletEvent* event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
        begin(event->globalPosition());
        break;
    case QEvent::TabletMove:
        extend(event->globalPosition());
        break;
    case QEvent::TabletRelease:
        end();
        break;
    default:
        return QWidget::tabletEvent(event);
    }
    // Taken here, so no mouse event is made from it.
    event->accept();
}

// QWidget has no touch handler to override, so touch is caught here. It follows the first reported
// point; accepting the begin is what makes Qt send the updates and the end of the same touch.
bool SignaturePad::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty())
            return true;
        const QPointF global = touch->points().first().globalPosition();
        if (event->type() == QEvent::TouchBegin)
            begin(global);
        else if (event->type() == QEvent::TouchUpdate)
            extend(global);
        else
            end();
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        drawing_ = false;
        painter_.current.clear();
        update();
        return true;
    default:
        return QWidget::event(event);
    }
}

void SignaturePad::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeClearButton();
}

// The button sits in no layout, so it is moved by hand after each resize or change of visibility.
// With a pad 400 wide and a button 100 wide, x is 400 - 24 - 100 = 276.
void SignaturePad::placeClearButton()
{
    clearButton_->adjustSize();
    clearButton_->move(width() - 24 - clearButton_->width(), 8);
}

// Shown as soon as there is something to clear, including the stroke in progress, which is why
// begin calls this too.
void SignaturePad::refreshClearButton()
{
    const bool shown = !painter_.strokes.isEmpty() || !painter_.current.isEmpty() || !storedImage_.isNull();
    clearButton_->setVisible(shown);
    placeClearButton();
}

SignatureSection::SignatureSection(Callbacks callbacks, std::optional<QByteArray> image, const QString& place,
                                   Values values, Pick pick, QDate today, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), values_(values), pick_(std::move(pick)),
      placeController_(std::make_shared<TextController>(place))
{
    setObjectName(u"SignatureSection"_s);
    // A QWidget subclass paints a style sheet background when this attribute is set. The id
    // selector below keeps border and fill off the child widgets, and HexArgb carries the border's
    // alpha into the sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"#SignatureSection { background: %1; border-radius: 16px; border: 1px solid %2; }"_s.arg(
        ThemeHelpers::white().name(QColor::HexArgb), ThemeHelpers::black(0.12).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(new TextTitleMedium(u"Unterschrift"_s, TextOptions{.dark = true}));
    header->addStretch(1);
    header->addWidget(new TextBodySmall(u"Patient"_s, TextOptions{.dark = true, .color = ThemeHelpers::black(0.6)}));
    column->addLayout(header);

    auto* placeRow = new QHBoxLayout;
    placeRow->setSpacing(16);
    FieldOutlinedText::Options placeOptions;
    placeOptions.hint = u"Ort"_s;
    placeOptions.controller = placeController_;
    placeOptions.fillColor = ThemeHelpers::black(0.04);
    // Dark enough to show the box on white (3 : 1).
    placeOptions.borderColor = ThemeHelpers::black(0.45);
    placeOptions.borderRadius = 12;
    placeOptions.onChanged = [this](const QString& text) {
        if (callbacks_.onPlaceChanged)
            callbacks_.onPlaceChanged(text);
    };
    placeField_ = new FieldOutlinedText(std::move(placeOptions));
    placeField_->setObjectName(u"SignaturePlace"_s);
    placeRow->addWidget(placeField_, 1);
    date_ = new TextBodyLarge(today.toString(u"dd.MM.yyyy"_s), TextOptions{.dark = true});
    placeRow->addWidget(date_, 0, Qt::AlignVCenter);
    column->addLayout(placeRow);

    padStack_ = new QStackedWidget;
    padStack_->setFixedHeight(SignaturePad::kHeight);
    auto* lockedArea = new PadFrame;
    lockedArea->setObjectName(u"SignatureLocked"_s);
    auto* lockedColumn = new QVBoxLayout(lockedArea);
    lockedColumn->addStretch(1);
    lockedColumn->addWidget(symbolLabel(kLockIcon, 28, ThemeHelpers::black(0.45)), 0, Qt::AlignHCenter);
    // Written with this-> because the constructor's parameter hides the method, and that parameter
    // has already been moved into pick_.
    lockedColumn->addWidget(new TextBodyMedium(this->pick(u"Bitte lies erst alle Dokumente bis zum Ende durch."_s,
                                                          u"Bitte lesen Sie erst alle Dokumente bis zum Ende durch."_s),
                                               TextOptions{.textAlign = Qt::AlignHCenter, .dark = true,
                                                           .color = ThemeHelpers::black(0.6)}),
                            0, Qt::AlignHCenter);
    lockedColumn->addStretch(1);
    // The incoming callbacks already live in callbacks_, so the pad gets lambdas that look them up
    // when called and skip one that is not set.
    pad_ = new SignaturePad({.onSigned =
                                 [this](QByteArray png) {
                                     if (callbacks_.onSigned)
                                         callbacks_.onSigned(std::move(png));
                                 },
                             .onCleared =
                                 [this] {
                                     if (callbacks_.onCleared)
                                         callbacks_.onCleared();
                                 }},
                            std::move(image));
    // render selects by index: the locked area must be added first as 0 and the pad second as 1.
    padStack_->addWidget(lockedArea);
    padStack_->addWidget(pad_);
    column->addWidget(padStack_);

    statusRow_ = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 4, 0, 0);
    statusLayout->setSpacing(6);
    statusLayout->addStretch(1);
    statusIcon_ = symbolLabel(kCheckingIcon, 18, ThemeHelpers::black(0.6));
    statusLayout->addWidget(statusIcon_);
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(u"SignatureStatus"_s);
    statusLabel_->setAlignment(Qt::AlignCenter);
    QFont small = statusLabel_->font();
    small.setPixelSize(13);
    statusLabel_->setFont(small);
    statusLayout->addWidget(statusLabel_);
    statusLayout->addStretch(1);
    // A fixed height keeps the panel from changing size when icon and label hide.
    statusRow_->setFixedHeight(26);
    column->addWidget(statusRow_);
    render();
}

SignatureSection::~SignatureSection() = default;

QColor SignatureSection::acceptedColor()
{
    return ThemeHelpers::statusGreen();
}

QColor SignatureSection::rejectedColor()
{
    return QColor(0xC3, 0x4A, 0x36);
}

// Falls back to the informal wording when no chooser was given.
QString SignatureSection::pick(const QString& informal, const QString& formal) const
{
    return pick_ ? pick_(informal, formal) : informal;
}

// Locking hides the pad in the stack without clearing it, so its strokes are back after unlocking.
void SignatureSection::setValues(Values values)
{
    values_ = values;
    render();
}

// The empty text for idle also tells render to hide icon and label.
QString SignatureSection::statusText() const
{
    switch (values_.status) {
    case SignatureFieldStatus::idle:
        return {};
    case SignatureFieldStatus::checking:
        return u"Unterschrift wird geprüft …"_s;
    case SignatureFieldStatus::accepted:
        return u"Unterschrift erkannt."_s;
    case SignatureFieldStatus::rejected:
        return pick(u"Das sieht nicht nach einer Unterschrift aus. Bitte unterschreibe mit deinem Namen."_s,
                    u"Das sieht nicht nach einer Unterschrift aus. Bitte unterschreiben Sie mit Ihrem Namen."_s);
    }
    return {};
}

QString SignatureSection::dateText() const
{
    return date_->text();
}

void SignatureSection::render()
{
    padStack_->setCurrentIndex(values_.locked ? 0 : 1);
    const QString text = statusText();
    QColor color = ThemeHelpers::black(0.6);
    // Serves checking and idle alike; for idle the icon is hidden below.
    char32_t icon = kCheckingIcon;
    if (values_.status == SignatureFieldStatus::accepted) {
        color = acceptedColor();
        icon = kAcceptedIcon;
    } else if (values_.status == SignatureFieldStatus::rejected) {
        color = rejectedColor();
        icon = kRejectedIcon;
    }
    statusIcon_->setText(QString::fromUcs4(&icon, 1));
    QPalette palette = statusIcon_->palette();
    palette.setColor(QPalette::WindowText, color);
    statusIcon_->setPalette(palette);
    statusIcon_->setVisible(!text.isEmpty());
    statusLabel_->setText(text);
    statusLabel_->setPalette(palette);
    statusLabel_->setVisible(!text.isEmpty());
}
