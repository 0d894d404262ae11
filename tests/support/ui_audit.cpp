/*
 * Audits a shown window for what a user could not read or find: weak contrast, clipped or covered
 * text, inputs without a label. An Auditor takes one picture of the window, walks the visible
 * widgets, turns those that show text into TextItems, and compares the colours and sizes the
 * widgets report with that picture. Calendar columns and charts paint their own texts, so they are
 * rendered again onto a RecordingDevice that notes text runs and marks. auditWindow returns the
 * findings; expectReadable prints them and decides which fail the test. The wording of a finding's
 * figure steers that decision, because isAllowed and reportedOnly match on it.
 */
#include "tests/support/ui_audit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QPainterPath>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view_base.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/event/event_appointment.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace lumrik::test {

namespace {

// Deliberate exceptions: the finding's kind, a piece of its object path or of its figure (what covers it),
// where the exception lives and why it stays.
struct AllowedFinding {
    UiFindingKind kind;
    // Looked for by isAllowed as a case-sensitive piece of the finding's path or of its figure.
    // Renaming a class or an object name, or rewording a figure, can therefore stop an entry from
    // matching.
    const char* pathOrFigureContains;
    const char* file;
    const char* reason;
};

// An entry excuses one kind only, which is why the PIN field has two: one for its missing label,
// one for its boundary. The "under" and "through" pieces match the figures that checkCovered
// writes, "hidden under ..." and "shows through ...".
const QList<AllowedFinding> kAllowList = {
    {UiFindingKind::labels, "QLineEdit#PinField", "app/ui/shared/views/pin/pin_entry_dialog.cpp",
     "the PIN's typed digits show as painted cells over an invisible field; the dialog's title and message "
     "above name it, and it carries the accessible name \"PIN\""},
    {UiFindingKind::contrast, "QLineEdit#PinField", "app/ui/shared/views/pin/pin_entry_dialog.cpp",
     "the same invisible field: the painted cells above it are the PIN's boundary"},
    {UiFindingKind::covered, "under AppointmentQuickViewPanel", "app/ui/office/screens/calendar/appointment_quick_view_panel.cpp",
     "the quick view is a side panel the user opens over the calendar; the days beneath it return when it closes"},
    {UiFindingKind::covered, "through FinderDropZones", "app/ui/office/screens/appointments/planner/finder_drop_zones.cpp",
     "the drop zones show only while an appointment is dragged, over the week's header where it is dropped"},
};

// The minimum ratios of WCAG level AA: 4.5 for normal text, 3 for large text and 3 for the parts
// that show where a control is.
constexpr double kNormalText = 4.5;
constexpr double kLargeText = 3.0;
constexpr double kBoundary = 3.0;

// Turns an sRGB byte into linear light as WCAG defines it, 0 giving 0 and 255 giving 1. The
// darkest values lie on a straight line: 10 / 255 is about 0.0392, so 10 still takes the division,
// while 11 takes the power.
double channel(double value)
{
    value /= 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Weights the linear channels by how bright the eye sees them. The weights add up to 1, so white
// gives 1 and black 0, the range contrastRatio expects.
double luminance(const QColor& c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Blends a translucent colour onto an opaque one, since a ratio makes sense only between colours
// as they appear. Black with alpha 0.25 over white leaves 0.75 in each channel; an opaque top
// comes back unchanged.
QColor over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

QString ratioText(double ratio) { return QString::number(ratio, 'f', 2) + u" : 1"_s; }

// The text a widget shows, in one line for the report.
QString shortText(QString text)
{
    // Line breaks become spaces so that a finding stays on one line. Texts over 60 characters keep
    // their first 59 and an ellipsis, 60 in all.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.size() > 60 ? text.left(59) + QChar(0x2026) : text;
}

// Large means at least 24 px, or bold from about 18.67 px, which are 18 and 14 points at 96 dpi.
// The test stays in whole numbers: bold at 19 px gives 57 and counts, at 18 px it gives 54 and
// does not. A font set in points has no pixel size of its own, so QFontInfo supplies the resolved
// one.
bool isLarge(const QFont& font)
{
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return pixels >= 24 || (font.weight() >= QFont::Bold && pixels * 3 >= 56);
}

// What a text widget paints: its text, the colour and font it draws in, and where in the widget.
struct TextItem {
    QWidget* widget = nullptr;
    QString text;
    QColor color;
    QFont font;
    // In the widget's own coordinates; inWindow moves it into the window's before pixels are read.
    QRect rect;
    // Contrast is not measured (colours chosen inside rich text, a disabled control).
    bool skipContrast = false;
};

// The part of `area` the text of `lines` covers when drawn with `alignment`.
QRect textArea(const QRect& area, const QFont& font, const QStringList& lines, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    qreal width = 0;
    // The widest line decides. Narrowing the area to the text matters for dominant(), which would
    // otherwise weigh surface far away from the letters.
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const int w = std::min(area.width(), int(std::ceil(width)) + 2);
    int x = area.left();
    if (alignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - w) / 2;
    else if (alignment & Qt::AlignRight)
        x = area.right() - w + 1;
    // Text 40 px wide in an area 100 px wide from x 0 gets a width of 42: x is 0 at the left, 29
    // centred and 58 at the right. The width is at least 1, while the height stays that of the
    // area.
    return {x, area.top(), std::max(1, w), area.height()};
}

// Starts at the parent, so a widget is not its own ancestor, and goes up through the whole parent
// chain, beyond the audited window if that has a parent.
template<class Widget>
bool hasAncestor(const QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const Widget*>(p))
            return true;
    }
    return false;
}

// The line edit inside a spin box or combo box is a direct child of it. Such an editor supplies
// the text that is audited, but the box around it is what counts as the input, so the field is not
// judged twice.
bool isInnerEditor(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    return qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent);
}

// Reads from each kind of widget what it shows and in which colour and font. The kit's classes are
// asked before the general Qt ones, so a kit widget that derives from one of those is still read
// through its own style. Empty or blank text gives no item, so a button with only an icon is not
// audited as text.
std::optional<TextItem> textItemOf(QWidget* w)
{
    TextItem item;
    item.widget = w;
    if (auto* text = qobject_cast<BaseText*>(w)) {
        const QStringList lines = text->shownLines();
        item.text = text->text();
        item.color = text->style().color;
        item.font = text->style().font;
        item.rect = textArea(text->rect(), item.font, lines, text->options().textAlign.value_or(Qt::AlignLeft));
    } else if (auto* label = qobject_cast<FieldLabel*>(w)) {
        item.text = label->text();
        item.color = label->textStyle().color;
        item.font = label->textStyle().font;
        item.rect = textArea(label->rect(), item.font, {item.text}, Qt::AlignLeft);
    } else if (auto* button = qobject_cast<KitButton*>(w)) {
        item.text = button->text();
        item.color = button->shownForeground();
        item.font = button->buttonStyle().textStyle.font;
        item.rect = button->rect().marginsRemoved(button->buttonStyle().padding);
        item.skipContrast = !button->isEnabled();
    } else if (qobject_cast<SwitchDefault*>(w)) {
        // A switch is judged by checkSwitch from its track and thumb. The early return keeps it
        // away from the button branches below.
        return std::nullopt;
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty())
            return std::nullopt;
        // The same question Qt asks when it draws the label: under AutoText the content decides
        // whether it is markup.
        const bool rich = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich) {
            // The document strips the tags, so the report and the ellipsis check see the words and
            // not the markup.
            QTextDocument document;
            document.setHtml(label->text());
            item.text = document.toPlainText();
            // Markup that names a colour may draw in another one than the palette's, so comparing
            // the palette's colour would say nothing.
            item.skipContrast = label->text().contains(u"color"_s, Qt::CaseInsensitive);
        } else {
            item.text = label->text();
        }
        item.color = label->palette().color(label->foregroundRole());
        item.font = label->font();
        const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        // Wrapped lines are not known here, so a wrapping label counts with its whole contents
        // area; otherwise the widest line sets the area.
        item.rect = label->wordWrap() ? area : textArea(area, item.font, item.text.split(u'\n'), label->alignment());
        item.skipContrast = item.skipContrast || !label->isEnabled();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        item.text = button->text();
        item.color = button->palette().color(button->foregroundRole());
        item.font = button->font();
        item.rect = button->rect();
        item.skipContrast = !button->isEnabled();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // An empty field shows its placeholder, which has its own palette role. Text and colour
        // must be chosen together, or the placeholder would be measured in the colour of typed
        // text.
        const bool empty = edit->displayText().isEmpty();
        item.text = empty ? edit->placeholderText() : edit->displayText();
        item.color = edit->palette().color(empty ? QPalette::PlaceholderText : QPalette::Text);
        item.font = edit->font();
        item.rect = edit->contentsRect().adjusted(2, 0, -2, 0);
        item.skipContrast = !edit->isEnabled();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // An editable combo box shows its text through an inner line edit, which is visited as a
        // widget of its own.
        if (combo->isEditable())
            return std::nullopt;
        item.text = combo->currentText();
        item.color = combo->palette().color(QPalette::ButtonText);
        item.font = combo->font();
        item.rect = combo->rect().adjusted(4, 2, -24, -2);
        item.skipContrast = !combo->isEnabled();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        const bool empty = plain->document()->isEmpty();
        // Only the first line stands for the document, though the area is the whole viewport.
        item.text = empty ? plain->placeholderText() : plain->toPlainText().section(u'\n', 0, 0);
        item.color = plain->palette().color(empty ? QPalette::PlaceholderText : QPalette::Text);
        item.font = plain->font();
        item.rect = plain->viewport()->geometry();
        item.skipContrast = !plain->isEnabled();
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        const bool empty = rich->document()->isEmpty();
        item.text = empty ? rich->placeholderText() : rich->toPlainText().section(u'\n', 0, 0);
        item.color = rich->palette().color(empty ? QPalette::PlaceholderText : QPalette::Text);
        item.font = rich->font();
        item.rect = rich->viewport()->geometry();
        // An editor that accepts rich text may hold letters in colours of their own, so the
        // palette's colour is no measure for it.
        item.skipContrast = !rich->isEnabled() || rich->acceptRichText();
    } else {
        return std::nullopt;
    }
    if (item.text.trimmed().isEmpty())
        return std::nullopt;
    return item;
}

// Decides which widgets need a label and, if they can be edited, a visible boundary. A read-only
// line edit still counts here, because it still needs a name; isReadOnlyText later spares it the
// boundary check.
bool isInput(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w))
        return !isInnerEditor(w);
    // A read-only text view shows a document; it is no input.
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->isReadOnly();
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

bool isReadOnlyText(const QWidget* w)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w))
        return rich->isReadOnly();
    return false;
}

// A widget that only holds others and paints nothing of its own.
bool isBareHolder(const QWidget* w)
{
    // A filled background or a style sheet can paint even on a plain QWidget, so neither passes as
    // bare.
    if (w->autoFillBackground() || !w->styleSheet().isEmpty())
        return false;
    // The meta objects are compared exactly, not with qobject_cast, because a subclass may paint.
    // A subclass without Q_OBJECT carries the meta object of its base and would pass for bare.
    const QMetaObject* meta = w->metaObject();
    if (meta == &QWidget::staticMetaObject || meta == &QStackedWidget::staticMetaObject)
        return true;
    if (auto* frame = qobject_cast<const QFrame*>(w); frame && meta == &QFrame::staticMetaObject)
        return frame->frameShape() == QFrame::NoFrame;
    return false;
}

// The widget drawn topmost at `point` (in `w`'s coordinates) within `w`: the deepest visible widget there,
// later siblings first. A bare holder that lets the mouse through draws nothing, so the search goes on below
// it.
QWidget* drawnAt(QWidget* w, QPoint point)
{
    const QObjectList& children = w->children();
    // Qt keeps children in stacking order with the topmost last, so going backwards meets the
    // upper widget first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || child->isWindow() || !child->isVisible() || !child->geometry().contains(point))
            continue;
        const QPoint inner = point - child->pos();
        // A mask cuts the widget's shape; at a point outside it, what lies beneath shows, so the
        // next sibling is tried.
        if (!child->mask().isEmpty() && !child->mask().contains(inner))
            continue;
        // A child that yields nullptr drew nothing at this point, and the search goes on with the
        // siblings beneath it and at last with `w` itself.
        if (QWidget* hit = drawnAt(child, inner))
            return hit;
    }
    if (w->testAttribute(Qt::WA_TransparentForMouseEvents) && isBareHolder(w))
        return nullptr;
    return w;
}

// Opacity effects multiply down the tree: 0.5 on a panel and 0.5 on its child leave 0.25. run()
// skips widgets below 0.98, so something in the middle of a fade is not judged by a passing
// colour.
double effectOpacity(const QWidget* w)
{
    double opacity = 1.0;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(p->graphicsEffect()); effect && effect->isEnabled())
            opacity *= effect->opacity();
        if (p->isWindow())
            break;
    }
    return opacity;
}

// What a widget paints by itself, caught by rendering it onto a device that records instead of drawing:
// its runs of text with the pen they are drawn in, and (for charts) the opaque fills and strokes that draw
// its series. The calendar's tiles and the charts paint their texts this way, beyond any text widget.
struct PaintedRun {
    QString text;
    QRectF rect; // in the rendered widget's coordinates
    QColor color;
    QFont font;
};

struct PaintedMark {
    QColor color;
    QRectF rect;
};

// Stands in for a real paint engine and notes what it is told to draw. It announces all features
// so that QPainter passes its calls on rather than working around missing ones. The using lines
// keep the integer overloads of the base class visible, which the overrides here would otherwise
// hide; the base turns them into the QRectF, QPointF and QLineF calls.
class RecordingEngine final : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;

    QList<PaintedRun> runs;
    QList<PaintedMark> marks;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        // Only the parts flagged as dirty are taken over; the others keep their last value. The
        // drawing calls carry no pen, brush or transform themselves, so these copies are the only
        // source for them.
        const QPaintEngine::DirtyFlags dirty = state.state();
        if (dirty & DirtyPen)
            pen_ = state.pen();
        if (dirty & DirtyBrush)
            brush_ = state.brush();
        if (dirty & DirtyTransform)
            transform_ = state.transform();
        if (dirty & DirtyOpacity)
            opacity_ = state.opacity();
    }

    void drawTextItem(const QPointF& point, const QTextItem& item) override
    {
        const QString text = item.text();
        if (text.trimmed().isEmpty())
            return;
        // The point lies on the baseline, so the box begins one ascent above it. With a baseline
        // at y 20, an ascent of 12 and a descent of 3 it reaches from 8 to 23. The transform then
        // moves it from the painter's current system into that of the widget.
        const QRectF box(point.x(), point.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        runs.append({text, transform_.mapRect(box), faded(pen_.color()), item.font()});
    }

    void drawPath(const QPainterPath& path) override { mark(path.boundingRect(), true); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        // An open polyline has no inside, so only its pen can leave a mark. A line chart drawn
        // this way is therefore not taken for a filled area.
        mark(QPolygonF(QList<QPointF>(points, points + count)).boundingRect(), mode != PolylineMode);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            mark(rects[i], true);
    }
    void drawEllipse(const QRectF& rect) override { mark(rect, true); }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            mark(QRectF(lines[i].p1(), lines[i].p2()).normalized(), false);
    }
    // Pictures carry no text or pen to note, so they are dropped. For the same reason tiles drawn
    // from cached images would leave no runs.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

private:
    // Works the painter's opacity into the colour's alpha: alpha 0.8 at opacity 0.5 becomes 0.4,
    // which mark() then passes over as too faint.
    QColor faded(QColor color) const
    {
        color.setAlphaF(float(color.alphaF() * opacity_));
        return color;
    }

    // A fill or a line of a series: only what is drawn nearly opaque counts (grid lines and translucent
    // areas under a line are not the series' boundary).
    void mark(const QRectF& rect, bool filled)
    {
        const QRectF shown = transform_.mapRect(rect);
        // Fill and stroke are judged apart, so one shape can leave two marks. The minimum size of
        // 2 by 2 holds for fills only, since the box of a horizontal or vertical line has no
        // height or no width.
        if (filled && brush_.style() == Qt::SolidPattern && faded(brush_.color()).alphaF() >= 0.6 && shown.width() >= 2
            && shown.height() >= 2)
            marks.append({faded(brush_.color()), shown});
        if (pen_.style() != Qt::NoPen && pen_.widthF() >= 2 && faded(pen_.color()).alphaF() >= 0.6)
            marks.append({faded(pen_.color()), shown});
    }

    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    qreal opacity_ = 1.0;
};

// A paint device without pixels that hands every painter the same recording engine. It takes the
// size of the widget to be rendered, so the recorded positions are the widget's own coordinates.
class RecordingDevice final : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    RecordingEngine& engine() const { return engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // QPainter and the font code ask these figures while they set up. They describe a screen
        // of 96 dpi at scale 1, and the millimetres fit that: 960 px make 254 mm, ten inches.
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    // Mutable because paintEngine() is const in Qt's interface and yet has to hand out an engine
    // that can be written to.
    mutable RecordingEngine engine_;
};

// A widget whose texts are painted, not widgets: a calendar day column with its tiles, a chart.
bool paintsItsOwnTexts(const QWidget* w)
{
    return qobject_cast<const TimelineDayColumnBase*>(w) || qobject_cast<const QGraphicsView*>(w);
}

// Holds the state of a single pass over one window. run() takes the picture and its scale first,
// and the checks read both, so none of them may be called before that. The picture stays fixed
// during the pass, while geometry and styles are read live from the widgets.
class Auditor {
public:
    explicit Auditor(QWidget* window) : window_(window) {}

    QList<UiFinding> run()
    {
        if (!window_ || !window_->isVisible())
            return {};
        // RGB32 lets dominant() read the scan lines directly as QRgb values.
        shot_ = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Pixels of the picture for each unit of widget coordinates: a window 800 wide grabbed at
        // 1600 px gives 2. pixels() converts with it.
        scale_ = window_->width() > 0 ? double(shot_.width()) / window_->width() : 1.0;
        QList<QWidget*> widgets{window_};
        widgets += window_->findChildren<QWidget*>();
        QList<TextItem> items;
        QList<QWidget*> inputs;
        QList<QWidget*> painted;
        for (QWidget* w : widgets) {
            // Left out are other windows' widgets, hidden ones, those scrolled or cut away
            // completely, those in a fade, and those beneath a modal layer. None of these is what
            // the user is reading at this moment.
            if (w->window() != window_ || !w->isVisible() || visibleRect(w).isEmpty() || effectOpacity(w) < 0.98
                || isBeneathModalLayer(w))
                continue;
            if (auto item = textItemOf(w))
                items.append(*item);
            if (isInput(w))
                inputs.append(w);
            if (auto* toggle = qobject_cast<SwitchDefault*>(w))
                checkSwitch(toggle);
            if (auto* decorator = qobject_cast<FieldDecorator*>(w))
                checkUnderline(decorator);
            if (paintsItsOwnTexts(w))
                painted.append(w);
        }
        for (QWidget* w : painted)
            checkPainted(w);
        for (const TextItem& item : items) {
            // Hidden text has no contrast to measure: the pixels there are the cover's.
            if (!checkCovered(item))
                checkContrast(item);
            checkClipping(item);
        }
        // The inputs wait for a second loop because checkLabel looks for a caption among all
        // items, and a caption may come after its input in the widget list.
        for (QWidget* input : inputs) {
            checkLabel(input, items);
            // An input inside a FieldDecorator is marked by its underline, which checkUnderline
            // has measured, and read-only text needs no frame to invite typing.
            if (!hasAncestor<FieldDecorator>(input) && !isReadOnlyText(input))
                checkBoundary(input);
        }
        return findings_;
    }

private:
    // The part of `w` not cut away by its ancestors, in window coordinates.
    QRect visibleRect(const QWidget* w) const
    {
        // Starts with the full rectangle and cuts it by each ancestor up to the window. A row
        // scrolled out of its viewport ends up empty, and run() drops it on that ground.
        QRect r(w->mapTo(window_, QPoint()), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != window_->parentWidget(); p = p->parentWidget()) {
            r &= QRect(p->mapTo(window_, QPoint()), p->size());
            if (p == window_)
                break;
        }
        return r;
    }

    // Whether `w` paints over (nearly) the whole window: a dialog's scrim, the lock screen, a pop-up's layer.
    bool coversWindow(const QWidget* w) const
    {
        if (w->isWindow() || !w->isVisible())
            return false;
        const QRect r = visibleRect(w);
        // Whole numbers stand for 90 percent: a window of 1000 by 800 has 800000 units of area,
        // and a layer must show at least 720000 of them. qint64 keeps the products from
        // overflowing.
        if (qint64(r.width()) * r.height() * 10 < qint64(window_->width()) * window_->height() * 9)
            return false;
        // A holder that paints nothing and lets the mouse through covers nothing by itself, but a
        // child of it may, so the question passes on to its children.
        if (!(w->testAttribute(Qt::WA_TransparentForMouseEvents) && isBareHolder(w)))
            return true;
        for (QObject* child : w->children()) {
            if (auto* c = qobject_cast<QWidget*>(child); c && coversWindow(c))
                return true;
        }
        return false;
    }

    // Whether a layer over the whole window lies above `w`: what lies beneath a modal layer is meant to
    // recede, so it is not read.
    bool isBeneathModalLayer(const QWidget* w) const
    {
        // At each level only the later siblings are asked, as they lie on top. Going up the
        // ancestors also finds a layer that covers the panel in which `w` sits and not `w`'s own
        // neighbours.
        for (const QWidget* a = w; a && a != window_; a = a->parentWidget()) {
            const QObjectList& siblings = a->parentWidget()->children();
            for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(a)) + 1; i < siblings.size(); ++i) {
                if (auto* s = qobject_cast<QWidget*>(siblings[i]); s && coversWindow(s))
                    return true;
            }
        }
        return false;
    }

    QRect inWindow(const QWidget* w, const QRect& r) const { return r.translated(w->mapTo(window_, QPoint())); }

    QRect pixels(const QRect& r) const
    {
        // Position is rounded down and size up, then cut to the picture, so the callers' loops can
        // read pixels without a bounds check. At scale 2 the rectangle 10, 10, 20 by 8 becomes 20,
        // 20, 40 by 16.
        const QRect scaled(int(r.x() * scale_), int(r.y() * scale_), int(std::ceil(r.width() * scale_)),
                           int(std::ceil(r.height() * scale_)));
        return scaled & shot_.rect();
    }

    // The most frequent colour of the window's pixels in `area` (window coordinates), colours within a few
    // steps of each other counted as one.
    QColor dominant(const QRegion& area) const
    {
        QHash<quint32, std::array<qint64, 4>> buckets;
        for (const QRect& r : area) {
            const QRect p = pixels(r);
            // Above 60000 pixels every second one in both directions is enough, a quarter of them
            // all. The step is chosen for each rectangle of the region.
            const int step = p.width() * p.height() > 60000 ? 2 : 1;
            for (int y = p.top(); y <= p.bottom(); y += step) {
                const auto* line = reinterpret_cast<const QRgb*>(shot_.constScanLine(y));
                for (int x = p.left(); x <= p.right(); x += step) {
                    const QRgb c = line[x];
                    // Five bits are kept of each channel, so values that share a block of eight
                    // fall together: 248 to 255 make one bucket. That gathers the slight shades of
                    // a surface which would otherwise split its count.
                    const quint32 key = (quint32(qRed(c)) >> 3) << 10 | (quint32(qGreen(c)) >> 3) << 5 | quint32(qBlue(c)) >> 3;
                    auto& b = buckets[key];
                    // A new bucket starts with four zeros. The first number counts pixels and the
                    // others sum red, green and blue, so the result is the true average of the
                    // bucket and not its rounded key.
                    b[0] += 1;
                    b[1] += qRed(c);
                    b[2] += qGreen(c);
                    b[3] += qBlue(c);
                }
            }
        }
        std::array<qint64, 4> best{0, 0, 0, 0};
        for (const auto& b : buckets) {
            if (b[0] > best[0])
                best = b;
        }
        // No pixel at all, as with an area outside the picture: white stands in and the division
        // by zero is avoided.
        if (best[0] == 0)
            return Qt::white;
        return QColor(int(best[1] / best[0]), int(best[2] / best[0]), int(best[3] / best[0]));
    }

    // The surface around `w`: a band of three pixels just outside it.
    QColor surfaceAround(const QWidget* w) const
    {
        const QRect r = inWindow(w, w->rect());
        // A widget of 100 by 30 gets a frame of 106 by 36 with its own area taken out.
        QRegion ring = QRegion(r.adjusted(-3, -3, 3, 3)) - QRegion(r);
        ring &= QRegion(visibleRect(w->parentWidget() ? w->parentWidget() : w));
        // When the parent leaves no room around the widget, its own area is measured instead.
        return dominant(ring.isEmpty() ? QRegion(r) : ring);
    }

    void add(UiFindingKind kind, const QWidget* w, const QString& text, const QString& figure)
    {
        findings_.append({kind, objectPath(w), shortText(text), figure});
    }

    // Class names from the window down to `w`, with object names where set, as in
    // "QDialog/QLineEdit#PinField". Unnamed plain QWidgets are left out, as they say nothing,
    // unless one is `w` itself. The allow list matches on these paths.
    QString objectPath(const QWidget* w) const
    {
        QStringList parts;
        for (const QWidget* p = w; p; p = p->parentWidget()) {
            const QString name = QString::fromLatin1(p->metaObject()->className());
            if (!p->objectName().isEmpty())
                parts.prepend(name + u'#' + p->objectName());
            else if (name != u"QWidget"_s || p == w)
                parts.prepend(name);
            if (p == window_)
                break;
        }
        return parts.join(u'/');
    }

    void checkContrast(const TextItem& item)
    {
        if (item.skipContrast)
            return;
        const QRect area = inWindow(item.widget, item.rect) & visibleRect(item.widget);
        if (area.isEmpty())
            return;
        // Letters cover less of their area than the surface between them, so the most frequent
        // colour is taken as the background. The text's colour comes from the widget, because the
        // picture holds softened edges that would blur it.
        const QColor background = dominant(area);
        const QColor text = over(item.color, background);
        const double ratio = contrastRatio(text, background);
        const double needed = isLarge(item.font) ? kLargeText : kNormalText;
        // The allowance of 0.005 matches the two decimals in the report: 4.496 prints as 4.50 and
        // passes, 4.49 does not.
        if (ratio + 0.005 < needed) {
            add(UiFindingKind::contrast, item.widget, item.text,
                ratioText(ratio) + u" (needs "_s + QString::number(needed) + u"), text "_s + hex(text) + u" on "_s + hex(background));
        }
    }

    // A shortened text is acceptable if the user can still get at all of it. Qt shows the tooltip
    // of an ancestor when the widget has none, so the search climbs up to the window.
    bool fullTextShownElsewhere(const QWidget* w, const QString& text) const
    {
        for (const QWidget* p = w; p; p = p->parentWidget()) {
            if (!p->toolTip().isEmpty() && p->toolTip().contains(text.trimmed()))
                return true;
            if (auto* tooltip = qobject_cast<const TooltipDefault*>(p); tooltip && tooltip->message().contains(text.trimmed()))
                return true;
            if (p == window_)
                break;
        }
        return false;
    }

    // Each kind of widget is asked in its own terms whether its text fits. Half a unit or one unit
    // of slack absorbs rounding in the font metrics. As in textItemOf, the kit's classes go before
    // the general Qt ones.
    void checkClipping(const TextItem& item)
    {
        QWidget* w = item.widget;
        const QChar ellipsis(0x2026);
        if (auto* text = qobject_cast<BaseText*>(w)) {
            const auto overflow = text->effectiveOverflow();
            // A text set to overflow visibly is drawn beyond its box and loses nothing.
            if (overflow == TextOverflow::visible)
                return;
            const QFontMetricsF metrics(text->style().font);
            const QStringList lines = text->shownLines();
            // Three tests follow: a line too wide, too little height, letters missing. The first
            // one that strikes ends the check, so a text is reported once.
            for (const QString& line : lines) {
                const qreal advance = metrics.horizontalAdvance(line);
                if (advance > text->width() + 0.5) {
                    add(UiFindingKind::clipping, w, text->text(),
                        u"a line needs "_s + QString::number(std::ceil(advance)) + u" px, has "_s + QString::number(text->width()));
                    return;
                }
            }
            const int needed = text->heightForWidth(text->width());
            if (needed > text->height() + 1) {
                add(UiFindingKind::clipping, w, text->text(),
                    u"needs "_s + QString::number(needed) + u" px high, has "_s + QString::number(text->height()));
                return;
            }
            const QString shown = lines.join(QString());
            // Wrapping drops spaces and eliding adds an ellipsis, so only the other characters are
            // counted. "Anna Maria Berg" has 13, and shown as "Anna Ma…" it has 6, so something is
            // missing.
            auto letters = [](QString s) { return s.remove(QRegularExpression(u"\\s"_s)).remove(QChar(0x2026)).size(); };
            if (letters(shown) < letters(text->text())) {
                const bool elided = !lines.isEmpty() && lines.last().endsWith(ellipsis);
                if (!elided)
                    add(UiFindingKind::clipping, w, text->text(), u"cut after "_s + shortText(shown));
                else if (!fullTextShownElsewhere(w, text->text()))
                    add(UiFindingKind::clipping, w, text->text(), u"shortened to \""_s + shortText(shown) + u"\" without the full text as tooltip"_s);
            }
        } else if (auto* label = qobject_cast<FieldLabel*>(w)) {
            const qreal advance = QFontMetricsF(label->textStyle().font).horizontalAdvance(label->text());
            // The star shares the label's width, with 4 units between them. A text of 90 beside a
            // star of 6 needs 100 in all, so a label 95 wide is reported unless a tooltip holds
            // the text.
            const int star = label->star() ? label->star()->width() + 4 : 0;
            if (advance > label->width() - star + 0.5 && !fullTextShownElsewhere(w, label->text()))
                add(UiFindingKind::clipping, w, label->text(),
                    u"needs "_s + QString::number(std::ceil(advance + star)) + u" px, has "_s + QString::number(label->width()));
        } else if (auto* button = qobject_cast<KitButton*>(w)) {
            const KitButtonStyle& style = button->buttonStyle();
            // A label that may wrap does not need the width of its single line, so the size hint
            // proves nothing here.
            if (style.labelWrapWidth > 0)
                return;
            const int needed = button->sizeHint().width();
            // The kit elides a label that may shrink when it has no room and shows it in full as tooltip; a
            // button as wide as its content (a date, a count) is cut only by a layout that failed it.
            if (needed > button->width() + 1 && (!style.labelMayShrink || !fullTextShownElsewhere(w, button->text())))
                add(UiFindingKind::clipping, w, button->text(),
                    u"needs "_s + QString::number(needed) + u" px, has "_s + QString::number(button->width())
                        + (style.labelMayShrink ? QString() : u", may not shrink"_s));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            const QRect area = label->contentsRect();
            // With wrapping the width is given and the height may fall short; without it the
            // single line's width decides.
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height() + 1)
                    add(UiFindingKind::clipping, w, item.text,
                        u"needs "_s + QString::number(needed) + u" px high, has "_s + QString::number(label->height()));
            } else {
                const int needed = label->minimumSizeHint().width();
                if (needed > label->width() + 1)
                    add(UiFindingKind::clipping, w, item.text,
                        u"needs "_s + QString::number(needed) + u" px, has "_s + QString::number(label->width()));
            }
            // Here the ellipsis is already part of the label's text, put there by whoever set it,
            // so no measurement would show the loss. The text before it must be found in a
            // tooltip.
            if (item.text.endsWith(ellipsis) && !fullTextShownElsewhere(w, item.text.chopped(1)) && area.width() > 0
                && label->toolTip().isEmpty())
                add(UiFindingKind::clipping, w, item.text, u"shortened without the full text as tooltip"_s);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const int needed = button->sizeHint().width();
            if (needed > button->width() + 1)
                add(UiFindingKind::clipping, w, button->text(),
                    u"needs "_s + QString::number(needed) + u" px, has "_s + QString::number(button->width()));
        }
    }

    // The texts `w` paints itself, each against the background it really lies on (from the window's
    // picture), and a chart's series against the chart's surface; a chart's label cut short by an ellipsis.
    void checkPainted(QWidget* w)
    {
        auto* view = qobject_cast<QGraphicsView*>(w);
        // A graphics view paints its scene on its viewport, so that is the widget to render and
        // the origin of the coordinates.
        QWidget* surface = view ? view->viewport() : w;
        RecordingDevice device(surface->size());
        {
            // The tiles' cached images would hide their texts from the recording.
            EventAppointment::setCachesTiles(false);
            QPainter painter(&device);
            // Empty render flags leave out child widgets, which run() visits on their own. The
            // braces end the painter before the runs are read.
            surface->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
            EventAppointment::setCachesTiles(true);
        }
        const QPoint origin = surface->mapTo(window_, QPoint());
        const QRect shown = visibleRect(surface);
        for (const PaintedRun& run : device.engine().runs) {
            // The run is moved from the surface into the window and cut to what can be seen; a
            // remainder under 2 units either way is too little to measure.
            const QRect area = run.rect.toAlignedRect().translated(origin) & shown;
            if (area.width() < 2 || area.height() < 2)
                continue;
            // Under the header band or another layer the text is not what shows there.
            QWidget* top = drawnAt(window_, area.center());
            // Something from another branch of the tree lies on top, so the pixels there belong to
            // it and would give a false background.
            if (top && top != surface && !surface->isAncestorOf(top) && !top->isAncestorOf(surface))
                continue;
            const QColor background = dominant(QRegion(area));
            const QColor text = over(run.color, background);
            const double ratio = contrastRatio(text, background);
            const double needed = isLarge(run.font) ? kLargeText : kNormalText;
            if (ratio + 0.005 < needed)
                add(UiFindingKind::contrast, w, run.text,
                    u"painted, "_s + ratioText(ratio) + u" (needs "_s + QString::number(needed) + u"), text "_s + hex(text)
                        + u" on "_s + hex(background));
            // In a chart the ellipsis is the only sign that a label was cut, as a painted run has
            // no full text to compare with. Day columns are not asked.
            if (view && (run.text.endsWith(u"..."_s) || run.text.endsWith(QChar(0x2026))))
                add(UiFindingKind::clipping, w, run.text, u"painted label shortened"_s);
        }
        if (!view)
            return;
        // A chart's series are measured against the most frequent colour of the whole visible
        // chart.
        const QColor ground = dominant(QRegion(shown));
        QList<QRgb> seen;
        for (const PaintedMark& mark : device.engine().marks) {
            const QColor colour = over(mark.color, ground);
            // A series may consist of hundreds of marks in one colour. Blended colours are
            // remembered, so each gives at most one finding.
            if (seen.contains(colour.rgb()))
                continue;
            seen.append(colour.rgb());
            const double ratio = contrastRatio(colour, ground);
            if (ratio + 0.005 < kBoundary)
                add(UiFindingKind::contrast, w, QString(),
                    u"series "_s + ratioText(ratio) + u" (needs 3), "_s + hex(colour) + u" on "_s + hex(ground));
        }
    }

    // The alpha `w`'s own drawing (with its children) leaves at `point` (window coordinates).
    int alphaAt(QWidget* w, QPoint point)
    {
        // Rendering a widget is costly and one bar may cover many texts, so its image is kept for
        // the rest of the pass.
        auto it = renders_.find(w);
        if (it == renders_.end()) {
            QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Without the DrawWindowBackground flag the image stays transparent where neither the
            // widget nor its children paint, and this is what makes the alpha tell something.
            w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            it = renders_.insert(w, image);
        }
        const QPoint local = point - w->mapTo(window_, QPoint());
        return it->rect().contains(local) ? qAlpha(it->pixel(local)) : 0;
    }

    // Whether the text lies under something else (reported unless a toast over plain text).
    bool checkCovered(const TextItem& item)
    {
        QWidget* w = item.widget;
        QRect area = inWindow(w, item.rect) & visibleRect(w);
        if (area.isEmpty())
            area = visibleRect(w);
        const QPoint centre = area.center();
        QWidget* hit = drawnAt(window_, centre);
        // The widget itself, one of its children or one of its ancestors at that point means that
        // nothing foreign lies over the text.
        if (!hit || hit == w || w->isAncestorOf(hit) || hit->isAncestorOf(w))
            return false;
        // The covering subtree: the child of the widgets' closest common ancestor that holds the hit.
        QWidget* cover = hit;
        // Climbs from the hit until the parent also holds `w`. The entire layer is needed, because
        // the widget that was hit may be a clear label on an opaque panel, and its alpha alone
        // would look like a gap.
        while (cover->parentWidget() && !cover->parentWidget()->isAncestorOf(w))
            cover = cover->parentWidget();
        // A toast covers for a moment; it may lie over text, not over a control the user needs.
        const bool control = qobject_cast<QAbstractButton*>(w) || isInput(w);
        if (!control && (qobject_cast<ToastWidget*>(hit) || hasAncestor<ToastWidget>(hit)))
            return true;
        const int alpha = alphaAt(cover, centre);
        // A layer that draws nothing there (a drop zone slid away, the empty part of a floating bar) hides
        // nothing; one fading in will.
        if (alpha == 0 && effectOpacity(hit) >= 0.98)
            return false;
        // The last two path parts name the hit. If the class of the covering layer is not among
        // them it is put in front, as "Layer (Panel/Button)".
        QString coverName = objectPath(hit).section(u'/', -2);
        if (cover != hit && !coverName.contains(QString::fromLatin1(cover->metaObject()->className())))
            coverName = QString::fromLatin1(cover->metaObject()->className()) + u" ("_s + coverName + u')';
        // From 250 of 255 on a layer counts as opaque. Below that, text and layer are seen mixed
        // together, which is a finding even inside a scroll area.
        if (alpha < 250) {
            add(UiFindingKind::covered, w, item.text,
                u"shows through "_s + coverName + u" (alpha "_s + QString::number(alpha) + u")"_s);
            return true;
        }
        // Scrolled under an opaque bar is fine: the user scrolls it back.
        for (QWidget* p = w->parentWidget(); p && p != cover->parentWidget(); p = p->parentWidget()) {
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); scroll && scroll->viewport() == p)
                return true;
        }
        add(UiFindingKind::covered, w, item.text, u"hidden under "_s + coverName);
        return true;
    }

    // Asks two separate questions: whether a sighted user sees what the field is for, and whether
    // assistive technology is told. One input can therefore give two findings.
    void checkLabel(QWidget* input, const QList<TextItem>& items)
    {
        QString placeholder;
        if (auto* edit = qobject_cast<QLineEdit*>(input))
            placeholder = edit->placeholderText();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
            placeholder = plain->placeholderText();
        else if (auto* rich = qobject_cast<QTextEdit*>(input))
            placeholder = rich->placeholderText();
        else if (auto* combo = qobject_cast<QComboBox*>(input))
            placeholder = combo->placeholderText();

        QString buddy;
        for (QLabel* label : window_->findChildren<QLabel*>()) {
            if (label->buddy() == input && label->isVisible())
                buddy = label->text();
        }
        // A placeholder or a visible buddy label settles the first question at once. Otherwise a
        // FieldDecorator around the input may bring the label, and after that the texts near the
        // field are tried.
        bool labelled = !placeholder.trimmed().isEmpty() || !buddy.isEmpty();
        for (QWidget* p = input->parentWidget(); !labelled && p; p = p->parentWidget()) {
            if (auto* decorator = qobject_cast<FieldDecorator*>(p))
                labelled = decorator->label() && !decorator->label()->text().trimmed().isEmpty();
            if (p == window_)
                break;
        }
        const QRect field = inWindow(input, input->rect());
        for (const TextItem& item : items) {
            if (labelled)
                break;
            // Buttons, other inputs and the input's own parts are no captions, however near they
            // stand.
            if (item.widget == input || qobject_cast<QAbstractButton*>(item.widget) || isInput(item.widget)
                || isInnerEditor(item.widget) || input->isAncestorOf(item.widget))
                continue;
            const QRect text = inWindow(item.widget, item.rect);
            // For a field whose top is at 100 and left at 300, a caption above it must end between
            // y 60 and 104 and overlap it sideways. One before it must end between x 40 and 304,
            // with its middle within the field's height.
            const bool above = text.bottom() <= field.top() + 4 && text.bottom() >= field.top() - 40
                               && text.right() >= field.left() && text.left() <= field.right();
            const bool before = text.right() <= field.left() + 4 && text.right() >= field.left() - 260
                                && text.center().y() >= field.top() && text.center().y() <= field.bottom();
            labelled = above || before;
        }
        const QString shown = textItemOf(input) ? textItemOf(input)->text : QString();
        if (!labelled)
            add(UiFindingKind::labels, input, shown, u"no visible label or placeholder"_s);
        // Nearby text helps only the eye, so the accessible name is asked for even when a caption
        // was found. A buddy label satisfies both.
        if (input->accessibleName().trimmed().isEmpty() && buddy.isEmpty())
            add(UiFindingKind::labels, input, shown, u"no accessible name"_s);
    }

    // The strongest contrast of a colour filling a fair share of the band just inside `box` against the
    // surface around it: the frame or the fill that shows where the box is.
    std::pair<double, QColor> edgeContrast(const QWidget* box, const QColor& surface)
    {
        const QRect r = inWindow(box, box->rect());
        // Three units deep, the band takes in a thin frame as well as a plain fill. At scale 1 a
        // frame of 1 px around a box of 200 by 30 has 456 of the band's 1344 pixels, about a
        // third.
        const QRegion band = QRegion(r) - QRegion(r.adjusted(3, 3, -3, -3));
        QHash<quint32, std::array<qint64, 4>> buckets;
        qint64 total = 0;
        for (const QRect& part : band & QRegion(visibleRect(box))) {
            const QRect p = pixels(part);
            for (int y = p.top(); y <= p.bottom(); ++y) {
                for (int x = p.left(); x <= p.right(); ++x) {
                    const QRgb c = shot_.pixel(x, y);
                    // Four bits for each channel here, coarser than in dominant(), so that the
                    // shades of a softened frame count together.
                    auto& b = buckets[(quint32(qRed(c)) >> 4) << 8 | (quint32(qGreen(c)) >> 4) << 4 | quint32(qBlue(c)) >> 4];
                    b[0] += 1;
                    b[1] += qRed(c);
                    b[2] += qGreen(c);
                    b[3] += qBlue(c);
                    ++total;
                }
            }
        }
        double best = 1.0;
        QColor edge = surface;
        for (const auto& b : buckets) {
            // A colour needs a tenth of the band, which keeps a few letters or an icon at the edge
            // from passing as a frame. If nothing stands out, the result is ratio 1 with the
            // surface's own colour.
            if (b[0] * 10 < total)
                continue;
            const QColor c(int(b[1] / b[0]), int(b[2] / b[0]), int(b[3] / b[0]));
            if (contrastRatio(c, surface) > best) {
                best = contrastRatio(c, surface);
                edge = c;
            }
        }
        return {best, edge};
    }

    void checkBoundary(QWidget* input)
    {
        QColor surface = surfaceAround(input);
        auto [best, edge] = edgeContrast(input, surface);
        // A bare editor inside a field's pill or frame: the enclosing box, only a little larger, shows where
        // the input is.
        const QRect own = inWindow(input, input->rect());
        // Climbs only while the contrast is still too weak, and stops at the first box more than
        // 40 units taller than the input: for an editor 24 high, a box of 64 still counts. Without
        // this limit the frame of a whole card would vouch for the field.
        for (QWidget* box = input->parentWidget(); best + 0.005 < kBoundary && box && box != window_;
             box = box->parentWidget()) {
            const QRect r = inWindow(box, box->rect());
            // A pill as wide as a bar but hardly taller than the editor; a card is much taller.
            if (r.height() > own.height() + 40)
                break;
            const QColor around = surfaceAround(box);
            // Each box is compared with its own surroundings, so `surface` has to change along
            // with `best` and `edge` or the report would name the wrong pair.
            const auto [ratio, colour] = edgeContrast(box, around);
            if (ratio > best) {
                best = ratio;
                edge = colour;
                surface = around;
            }
        }
        if (best + 0.005 < kBoundary)
            add(UiFindingKind::contrast, input, textItemOf(input) ? textItemOf(input)->text : QString(),
                u"boundary "_s + ratioText(best) + u" (needs 3), "_s + hex(edge) + u" on "_s + hex(surface));
    }

    void checkSwitch(SwitchDefault* toggle)
    {
        const QColor surface = surfaceAround(toggle);
        const QColor track = over(toggle->trackColor(), surface);
        const QColor thumb = over(toggle->thumbColor(), track);
        // One of the two is enough: a pale track is fine if the thumb stands out from the surface,
        // and the other way round. The thumb is blended onto the track first, since that is what
        // it lies on.
        const double ratio = std::max(contrastRatio(track, surface), contrastRatio(thumb, surface));
        if (ratio + 0.005 < kBoundary)
            add(UiFindingKind::contrast, toggle, toggle->accessibleName(),
                u"switch "_s + ratioText(ratio) + u" (needs 3), thumb "_s + hex(thumb) + u", track "_s + hex(track) + u" on "_s
                    + hex(surface));
    }

    void checkUnderline(FieldDecorator* decorator)
    {
        // No content, a disabled one or a line without width leaves no underline that would have
        // to be seen.
        if (!decorator->content() || !decorator->content()->isEnabled() || decorator->lineWidth() <= 0)
            return;
        // Scrolled under a bar: the bar's pixels are no surface of the field.
        const QRect shown = visibleRect(decorator);
        QWidget* top = drawnAt(window_, shown.center());
        if (top && top != decorator && !decorator->isAncestorOf(top) && !top->isAncestorOf(decorator))
            return;
        const QColor surface = dominant(QRegion(visibleRect(decorator)));
        const QColor line = over(decorator->lineColor(), surface);
        const double ratio = contrastRatio(line, surface);
        if (ratio + 0.005 < kBoundary)
            add(UiFindingKind::contrast, decorator, decorator->label() ? decorator->label()->text() : QString(),
                u"underline "_s + ratioText(ratio) + u" (needs 3), "_s + hex(line) + u" on "_s + hex(surface));
    }

    QWidget* window_;
    QImage shot_;
    double scale_ = 1.0;
    // Keyed by widget address, which holds only because an Auditor lives for a single run over
    // widgets that stay alive.
    QHash<QWidget*, QImage> renders_;
    QList<UiFinding> findings_;
};

} // namespace

QString UiFinding::kindName() const
{
    switch (kind) {
    case UiFindingKind::contrast:
        return u"contrast"_s;
    case UiFindingKind::clipping:
        return u"clipping"_s;
    case UiFindingKind::labels:
        return u"labels"_s;
    case UiFindingKind::covered:
        return u"covered"_s;
    }
    return {};
}

QString UiFinding::describe() const
{
    // Gives for example: labels QDialog/QLineEdit#PinField "" no accessible name.
    return kindName() + u' ' + path + u" \""_s + text + u"\" "_s + figure;
}

// The WCAG ratio. The lighter colour goes on top, so the order of the arguments does not matter.
// It runs from 1 for equal colours to 21 for black on white, 1.05 / 0.05; the added 0.05 also
// prevents a division by zero.
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Counts exact colours, takes the most frequent as the background and adds up the pixels that
// reach a ratio of 3 against it. Softened edges too close to the background are thus not counted
// as ink. An area outside the picture gives a black background and no ink.
Ink measureInk(const QImage& picture, const QRect& area)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const QRect r = area & rgb.rect();
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[rgb.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    Ink ink{QColor(background), 0};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrastRatio(QColor(it.key()), ink.background) >= 3.0)
            ink.legiblePixels += it.value();
    }
    return ink;
}

QList<UiFinding> auditWindow(QWidget* window)
{
    return Auditor(window).run();
}

bool isAllowed(const UiFinding& finding)
{
    // The kind must agree as well, so an entry that excuses a covered text does not excuse poor
    // contrast at the same place.
    return std::any_of(kAllowList.begin(), kAllowList.end(), [&](const AllowedFinding& allowed) {
        const QLatin1String piece(allowed.pathOrFigureContains);
        return allowed.kind == finding.kind && (finding.path.contains(piece) || finding.figure.contains(piece));
    });
}

namespace {

// LUMRIK_UI_AUDIT=report prints every finding without failing (to count them over the whole suite).
bool reportOnly()
{
    return qEnvironmentVariable("LUMRIK_UI_AUDIT") == u"report"_s;
}

} // namespace

bool failsTests(UiFindingKind kind, UiAuditStrictness strictness)
{
    // The screen tests' own pictures still show contrast and clipping findings of the kit's samples.
    if (strictness == UiAuditStrictness::screenTests)
        return kind == UiFindingKind::labels;
    return true;
}

// The newest checks report before they fail: painted texts and series (the planner's week and the
// calendar's column names still fall short) and kit buttons cut though they may not shrink (the anamnesis
// card's "Fragebogen für Patienten"). Tests that mend them assert them through auditWindow.
bool reportedOnly(const UiFinding& finding)
{
    // These pieces come from the figures built in checkPainted and checkClipping. Rewording one
    // there would turn a finding that is only printed into one that fails.
    return finding.figure.startsWith(u"painted"_s) || finding.figure.startsWith(u"series"_s)
           || finding.figure.endsWith(u"may not shrink"_s);
}

void expectReadable(QWidget* window, const QString& where, UiAuditStrictness strictness)
{
    for (const UiFinding& finding : auditWindow(window)) {
        const bool allowed = isAllowed(finding);
        std::fprintf(stderr, "UI-AUDIT %s [%s] %s\n", allowed ? "allowed" : "finding", qPrintable(where),
                     qPrintable(finding.describe()));
        // A finding fails the test only if no exception covers it, its kind counts at this
        // strictness, the environment does not ask for a mere report and its check is not still on
        // trial. ADD_FAILURE lets the loop go on, so one run lists everything.
        if (!allowed && failsTests(finding.kind, strictness) && !reportOnly() && !reportedOnly(finding))
            ADD_FAILURE() << "UI audit at " << where.toStdString() << ": " << finding.describe().toStdString();
    }
}

bool saveAudited(const QImage& picture, QWidget* shown, const QString& path)
{
    const bool saved = picture.save(path);
    // The audit covers the whole window that holds `shown`, not just the part in the picture, and
    // names it by the file name. It runs even if saving failed; the return value speaks of saving
    // alone.
    expectReadable(shown->window(), path.section(u'/', -1), UiAuditStrictness::screenTests);
    return saved;
}

} // namespace lumrik::test
