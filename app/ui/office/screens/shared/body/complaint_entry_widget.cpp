/*
 * Builds the form for one complaint and turns the user's input into callbacks. The constructor
 * puts together a header, a body map and a column of fields, all filled from entry_. Input makes a
 * round trip: a control calls its callback, the owner changes its entry, and setEntry copies the
 * result into entry_ and back into the controls. Resizing switches the body map and the fields
 * between stacked and side by side.
 */
#include "app/ui/office/screens/shared/body/complaint_entry_widget.h"

#include <algorithm>

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// The colours at t = 0, 0.5 and 1. styleSlider repeats the same hex values in its groove gradient,
// so a change here must be made there too, or the thumb no longer matches the groove.
const QColor kPainLow(0x31, 0x88, 0x43);    // #318843
const QColor kPainMiddle(0xE0, 0xA2, 0x3C); // #E0A23C
const QColor kPainHigh(0xC3, 0x4A, 0x36);   // #C34A36

TextOptions faint()
{
    return TextOptions{.color = ThemeHelpers::black(0.6)};
}

QColor mix(const QColor& from, const QColor& to, qreal t)
{
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

QWidget* captionsRow(const TextOptions& options)
{
    auto* row = new QWidget;
    auto* captions = new QHBoxLayout(row);
    captions->setContentsMargins(0, 0, 0, 0);
    captions->addStretch(1);
    captions->addWidget(new TextBodySmall(u"Vorne"_s, options));
    captions->addSpacing(150);
    captions->addWidget(new TextBodySmall(u"Hinten"_s, options));
    captions->addStretch(1);
    return row;
}

} // namespace

// These texts are values as well as labels: the drop-down reports the chosen text through
// onDuration, and complaintDuration holds such a text. After a rewording, entries with the old
// text match no item.
const QStringList ComplaintEntryWidget::kDurations{u"< 1 Woche"_s,  u"1–4 Wochen"_s, u"1–3 Monate"_s,
                                                   u"3–12 Monate"_s, u"1–3 Jahre"_s,  u"3–5 Jahre"_s,
                                                   u"5–8 Jahre"_s,  u"> 8 Jahre"_s};
const QStringList ComplaintEntryWidget::kPainCharacters{u"stechend"_s, u"ziehend"_s,  u"brennend"_s,
                                                        u"dumpf"_s,    u"drückend"_s, u"pochend"_s};
const QStringList ComplaintEntryWidget::kSuggestions{
    u"Bandscheibenvorfall"_s, u"Bänderriss"_s,     u"Zerrung"_s,          u"Bruch / Fraktur"_s, u"Prellung"_s,
    u"Arthrose"_s,            u"Sehnenentzündung"_s, u"Muskelschmerz"_s,  u"Rückenschmerz"_s,   u"Nackenschmerz"_s,
    u"Schulterschmerz"_s,     u"Knieschmerz"_s,     u"Hüftschmerz"_s,      u"Ischias"_s,         u"Hexenschuss"_s,
    u"Sportverletzung"_s,     u"Entzündung"_s,      u"Karpaltunnelsyndrom"_s};

// Each half of the scale is stretched to a full 0 to 1 before blending. Level 2 gives t = 0.2,
// which is 0.4 of the way from low to middle: red 49 + 175 * 0.4 = 119, green 146, blue 64.
QColor ComplaintEntryWidget::painGradientColorAt(qreal t)
{
    t = std::clamp(t, 0.0, 1.0);
    if (t <= 0.5)
        return mix(kPainLow, kPainMiddle, t / 0.5);
    return mix(kPainMiddle, kPainHigh, (t - 0.5) / 0.5);
}

// The build methods read the members, so these are filled in the initialiser list. setEntry
// changes neither index_ nor count_: badge and title stay fixed for the widget's life, and a
// shifted numbering needs a new widget.
ComplaintEntryWidget::ComplaintEntryWidget(int index, int count, ComplaintEntry entry,
                                           std::shared_ptr<TextController> description,
                                           ComplaintEntryCallbacks callbacks, QWidget* parent)
    : QWidget(parent), index_(index), count_(count), entry_(std::move(entry)), callbacks_(std::move(callbacks))
{
    setObjectName(u"ComplaintEntryWidget"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addSpacing(16);
    columns_ = new QBoxLayout(QBoxLayout::TopToBottom);
    columns_->setSpacing(8);
    columns_->addWidget(buildBodyMap(), 1);
    columns_->addWidget(buildFields(std::move(description)), 1);
    column->addLayout(columns_);
}

// Without an onDelete handler no button is made and delete_ stays null, so callers of
// deleteButton() must expect null.
QWidget* ComplaintEntryWidget::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* badge = new QLabel(QString::number(index_ + 1));
    badge->setObjectName(u"complaintBadge"_s);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 16px; font-weight: 600; }"_s.arg(
        ThemeHelpers::secondaryColor().name(), ThemeHelpers::onSecondary().name()));
    row->addWidget(badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TextTitleMedium(title(), TextOptions{.dark = true}));
    place_ = new TextBodySmall(placeText(), faint());
    titles->addWidget(place_);
    row->addLayout(titles, 1);
    if (callbacks_.onDelete) {
        delete_ = new ButtonIcon(Symbol{0xE872}, callbacks_.onDelete, ThemeHelpers::error());
        delete_->setToolTip(u"Beschwerde löschen"_s);
        delete_->button()->setToolTip(u"Beschwerde löschen"_s);
        row->addWidget(delete_, 0, Qt::AlignTop);
    }
    return header;
}

// All three parts share grid cell (0, 0). Qt stacks later siblings above earlier ones, so the card
// must be added first or it would cover the label and the button.
QWidget* ComplaintEntryWidget::buildBodyMap()
{
    // The card with the drawing box, its label over the top left and the reset button over the bottom.
    auto* stack = new QWidget;
    stack->setObjectName(u"complaintBodyMap"_s);
    auto* grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each point, and the null that ends a stroke, goes to the owner and is not added to entry_
    // here. The owner's setEntry call brings the grown list back to body_.
    auto* box = new BodyMapBox(entry_.bodyPoints, {.onPoint = [this](std::optional<QPointF> point) {
                                                       if (callbacks_.onAddPoint)
                                                           callbacks_.onAddPoint(point);
                                                   },
                                                   .drawingEnabled = true,
                                                   .strokeWidth = 18,
                                                   .blendMode = QPainter::CompositionMode_Clear,
                                                   .height = 500});
    body_ = box->body();
    column->addWidget(box, 0, Qt::AlignHCenter);
    column->addWidget(captionsRow(TextOptions{.color = ThemeHelpers::onPrimary()}));
    column->addSpacing(16);
    grid->addWidget(new Section(content, {.padding = QMargins(0, 0, 0, 0)}), 0, 0);

    auto* label = new QWidget;
    auto* labelRow = new QVBoxLayout(label);
    labelRow->setContentsMargins(24, 16, 0, 0);
    labelRow->addWidget(new TextBodyMedium(u"Beschwerde einzeichnen"_s, TextOptions{.color = ThemeHelpers::onPrimary()}));
    // Lets the pointer through to the body, so that a stroke can start or pass under the label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(label, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    auto* resetHolder = new QWidget;
    auto* resetRow = new QVBoxLayout(resetHolder);
    resetRow->setContentsMargins(0, 0, 0, 16);
    reset_ = new ButtonOutlined(u"Zurücksetzen"_s, {.onPressed = [this] {
                                                        if (callbacks_.onClearPoints)
                                                            callbacks_.onClearPoints();
                                                    },
                                                    .icon = Symbol{0xE166}});
    resetRow->addWidget(reset_);
    grid->addWidget(resetHolder, 0, 0, Qt::AlignHCenter | Qt::AlignBottom);
    // Hiding the holder instead of the button takes its bottom margin off the drawing too. This
    // must follow addWidget: a widget shown while it has no parent opens as a window of its own.
    resetHolder->setVisible(!entry_.bodyPoints.isEmpty());
    return stack;
}

// Creates the controls that setEntry updates later. The description is the exception: its field
// works on the shared controller, so setEntry does not write it.
QWidget* ComplaintEntryWidget::buildFields(std::shared_ptr<TextController> description)
{
    auto* fields = new QWidget;
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(8);
    FieldText::Options what;
    what.label = u"Was ist es? (z. B. Bandscheibenvorfall, Zerrung, Bruch)"_s;
    what.controller = std::move(description);
    what.suggestions = kSuggestions;
    what.dark = true;
    fieldColumn->addWidget(new FieldText(std::move(what)));
    FieldDropDown<QString>::Options since;
    since.label = u"Seit wann bestehen die Beschwerden?"_s;
    since.items = kDurations;
    // An empty duration means nothing is chosen; value then stays unset, the same mapping setEntry
    // uses for its comparison.
    if (!entry_.complaintDuration.isEmpty())
        since.value = entry_.complaintDuration;
    since.itemLabel = [](const QString& item) { return item; };
    since.onChanged = [this](const QString& value) {
        if (callbacks_.onDuration)
            callbacks_.onDuration(value);
    };
    duration_ = new FieldDropDown<QString>(std::move(since));
    fieldColumn->addWidget(duration_);
    fieldColumn->addSpacing(4);
    auto* painRow = new QHBoxLayout;
    painRow->addWidget(new TextBodyMedium(u"Schmerzstärke"_s, TextOptions{.dark = true}), 1);
    painValue_ = new TextTitleSmall(QString::number(entry_.painLevel), TextOptions{.dark = true}, 700);
    painRow->addWidget(painValue_);
    painRow->addWidget(new TextBodyMedium(u" / 10"_s, faint()));
    fieldColumn->addLayout(painRow);
    fieldColumn->addWidget(buildPainSlider());
    auto* scale = new QHBoxLayout;
    scale->addWidget(new TextBodySmall(u"Keine"_s, faint()));
    scale->addStretch(1);
    scale->addWidget(new TextBodySmall(u"Mittel"_s, faint()));
    scale->addStretch(1);
    scale->addWidget(new TextBodySmall(u"Stark"_s, faint()));
    fieldColumn->addLayout(scale);
    chipsHost_ = new QVBoxLayout;
    chipsHost_->setContentsMargins(0, 0, 0, 0);
    fieldColumn->addLayout(chipsHost_);
    rebuildChips();
    fieldColumn->addSpacing(4);
    auto* operatedRow = new QHBoxLayout;
    auto* operatedTexts = new QVBoxLayout;
    operatedTexts->setSpacing(2);
    operatedTexts->addWidget(new TextBodyMedium(u"Bereits operiert"_s, TextOptions{.dark = true}));
    operatedTexts->addWidget(new TextBodySmall(u"Wurde die betroffene Stelle schon operiert?"_s, faint()));
    operatedRow->addLayout(operatedTexts, 1);
    operatedText_ = new TextBodyMedium(entry_.operated ? u"Operiert"_s : u"Nicht operiert"_s, TextOptions{.dark = true});
    operatedRow->addWidget(operatedText_, 0, Qt::AlignVCenter);
    operatedRow->addSpacing(8);
    operated_ = new SwitchDefault(entry_.operated, [this](bool on) {
        if (callbacks_.onOperated)
            callbacks_.onOperated(on);
    });
    operatedRow->addWidget(operated_, 0, Qt::AlignVCenter);
    fieldColumn->addLayout(operatedRow);
    fieldColumn->addStretch(1);
    return fields;
}

QSlider* ComplaintEntryWidget::buildPainSlider()
{
    // 0 to 10 in steps of two; a level between the steps (the default 5) stays until the slider moves.
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(u"painSlider"_s);
    slider_->setRange(0, 10);
    slider_->setSingleStep(2);
    slider_->setPageStep(2);
    slider_->setTickInterval(2);
    // Set before the signal is connected: the handler below would otherwise round an untouched 5
    // up to 6 and report it as user input.
    slider_->setValue(int(entry_.painLevel));
    slider_->setToolTip(QString::number(entry_.painLevel));
    styleSlider();
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // Odd values go up to the next even one: 7 becomes (7 + 1) / 2 * 2 = 8, while 6 stays 6
        // because 7 / 2 drops the remainder.
        const int stepped = std::clamp((value + 1) / 2 * 2, 0, 10);
        if (stepped != value) {
            // This emits valueChanged again, and the nested call, now with an even value, does the
            // reporting. The return keeps the outer call from reporting as well.
            slider_->setValue(stepped);
            return;
        }
        // Landing on the level the entry already has is not reported. The number and the thumb
        // colour change only when the owner answers with setEntry.
        if (callbacks_.onPainLevel && stepped != entry_.painLevel)
            callbacks_.onPainLevel(stepped);
    });
    return slider_;
}

// Must run again after each level change, as the thumb colour is written into the style sheet as
// text. The handle is 20 pixels wide and, with 6 pixels of overhang above and below the 8-pixel
// groove, 20 high, so radius 10 makes it round.
void ComplaintEntryWidget::styleSlider()
{
    slider_->setStyleSheet(
        u"QSlider { min-height: 24px; }"
        " QSlider::groove:horizontal { height: 8px; border-radius: 4px; margin: 0 8px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #318843, stop:0.5 #E0A23C, stop:1 #C34A36); }"
        " QSlider::sub-page:horizontal, QSlider::add-page:horizontal { background: transparent; }"
        " QSlider::handle:horizontal { width: 20px; margin: -6px 0; border-radius: 10px; background: %1; }"
        " QSlider::handle:horizontal:hover { border: 4px solid rgba(255, 255, 255, 38); }"_s.arg(thumbColor().name()));
}

QString ComplaintEntryWidget::title() const
{
    return count_ > 1 ? u"Beschwerde "_s + QString::number(index_ + 1) : u"Beschwerde"_s;
}

QString ComplaintEntryWidget::placeText() const
{
    return entry_.bodyPoints.isEmpty() ? u"Noch keine Stelle markiert"_s : u"Stelle am Körper markiert"_s;
}

bool ComplaintEntryWidget::isSideBySide() const
{
    return columns_->direction() == QBoxLayout::LeftToRight;
}

// Defined here because the header only declares ButtonOutlined; converting the pointer to QWidget*
// needs the full class.
QWidget* ComplaintEntryWidget::resetButton() const
{
    return reset_;
}

// On the first call, from buildFields, chips_ is null and the delete does nothing. Later the old
// row leaves chipsHost_ as it is destroyed. A direct call from a chip's click would destroy the
// row whose handler is still running.
void ComplaintEntryWidget::rebuildChips()
{
    delete chips_;
    const QSet<QString> selected(entry_.painCharacter.begin(), entry_.painCharacter.end());
    chips_ = new ChipsRow(u"Schmerzcharakter"_s, kPainCharacters, selected, [this](const QString& character) {
        if (callbacks_.onPainCharacter)
            callbacks_.onPainCharacter(character);
    });
    chipsHost_->addWidget(chips_);
}

void ComplaintEntryWidget::setEntry(const ComplaintEntry& entry)
{
    // Both comparisons need the old entry, so they come before the assignment.
    const bool charactersChanged = entry.painCharacter != entry_.painCharacter;
    const bool levelChanged = entry.painLevel != entry_.painLevel;
    // Replaced before the calls below, because placeText() and styleSlider() read entry_ and not
    // the parameter.
    entry_ = entry;
    place_->setText(placeText());
    body_->setPoints(entry.bodyPoints);
    reset_->parentWidget()->setVisible(!entry.bodyPoints.isEmpty());
    // A copy of the current options, so label, items and callback stay as buildFields set them and
    // only the value differs.
    auto since = duration_->options();
    const std::optional<QString> duration =
        entry.complaintDuration.isEmpty() ? std::nullopt : std::optional<QString>(entry.complaintDuration);
    if (since.value != duration) {
        since.value = duration;
        duration_->update(std::move(since));
    }
    painValue_->setText(QString::number(entry.painLevel));
    if (slider_->value() != entry.painLevel) {
        // Without the blocker, writing level 5 would run the valueChanged handler, which would
        // move the slider to 6 and report that.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(entry.painLevel));
    }
    if (levelChanged) {
        slider_->setToolTip(QString::number(entry.painLevel));
        styleSlider();
    }
    operatedText_->setText(entry.operated ? u"Operiert"_s : u"Nicht operiert"_s);
    if (operated_->value() != entry.operated)
        operated_->setValue(entry.operated);
    // The chips are rebuilt after the click that changed them has returned.
    if (charactersChanged)
        QMetaObject::invokeMethod(this, [this] { rebuildChips(); }, Qt::QueuedConnection);
}

void ComplaintEntryWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 32, 32);
    painter.fillPath(path, ThemeHelpers::primaryContainer());
}

// The threshold applies to the inner width: 931 pixels leave 899 and stay stacked, 932 leave 900
// and go side by side. The layout is touched only when that answer changes, not on every resize.
void ComplaintEntryWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool sideBySide = width() - 32 >= kSideBySideWidth; // inside the padding
    if (sideBySide != isSideBySide()) {
        columns_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        columns_->setSpacing(sideBySide ? 16 : 8);
    }
}
