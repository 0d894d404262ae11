/*
 * Draws status pills, either as a widget with an optional tooltip or directly through a painter
 * for views that paint their own content. Both routes take foreground, fill and border from the
 * same helper functions, but each has its own layout numbers. An appointment's pill is a thin
 * layer on top: it first turns the appointment and the clock into a label, a colour and an
 * explanation, then hands these to an ordinary pill.
 */
#include "app/ui/shared/views/buttons/status_pill.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

QColor mixed(const QColor& from, const QColor& to, qreal t)
{
    // Moves each channel, alpha included, the fraction t of the way: 0 gives the first colour, 1
    // the second. From 0.2 towards 1.0 at 0.30 the result is 0.44.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t))
        .toRgb();
}

// The pill itself: icon and label in a fully rounded outline.
class PillBody final : public QWidget {
public:
    PillBody(const QString& label, const QColor& foreground, const QColor& background, const QColor& border,
             std::optional<Symbol> icon, QWidget* parent)
        : QWidget(parent), background_(background), border_(border)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(this);
        // These margins, the icon size of 14, the gap of 4 and the weight of 600 are repeated in
        // the constants and text style used by the painted form; change them together or the two
        // forms differ.
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(0);
        if (icon) {
            row->addWidget(new PracticeIcon(*icon, 14, foreground, this));
            row->addSpacing(4);
        }
        row->addWidget(new TextBodyMedium(label, {.maxLines = 1, .color = foreground}, {.weight = 600}, this));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards centres the 1-pixel outline within the widget, where its outer half
        // would otherwise be cut off.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = area.height() / 2.0;
        painter.setBrush(background_);
        painter.setPen(QPen(border_, 1));
        painter.drawRoundedRect(area, radius, radius);
    }

private:
    QColor background_;
    QColor border_;
};

} // namespace

QColor statusBorderColor(const QColor& color, bool onLightBackground)
{
    // On a light background the colour is its own border. Elsewhere it is lightened towards white,
    // by 0.65 for the status red and 0.30 for others: a channel of 100 becomes about 201 or 147.
    // The comparison uses rgb(), which leaves out alpha, so a translucent status red counts as red
    // too.
    if (onLightBackground)
        return color;
    const qreal amount = color.rgb() == ThemeHelpers::statusRed().rgb() ? 0.65 : 0.30;
    return mixed(color, ThemeHelpers::white(), amount);
}

StatusPill::StatusPill(const QString& label, const QColor& color, Options options, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), label_(label), color_(color), options_(std::move(options))
{
    // The colours are worked out from color_ and options_, which the initialiser list has already
    // filled. The body starts without a parent because it goes either into the tooltip wrapper or
    // straight into the row.
    auto* body = new PillBody(label_, foreground(), background(), border(), options_.icon, nullptr);
    QWidget* shown = body;
    if (options_.tooltip) {
        TooltipOptions tooltip{.radius = 24};
        // An outlined pill has a transparent background, which would leave the tooltip without a
        // ground, so there the tooltip keeps its default colour.
        if (!options_.outlined)
            tooltip.backgroundColor = background();
        tooltip_ = new TooltipDefault(body, *options_.tooltip, tooltip, scheduler);
        shown = tooltip_;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(shown, 0, Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

constexpr QMarginsF kPillPadding(8, 4, 8, 4);
constexpr qreal kPillIconSize = 14;
constexpr qreal kPillIconGap = 4;

TextStyle pillTextStyle(const QColor& color)
{
    TextStyle style = ThemeHelpers::bodyMedium().withColor(color);
    style.font.setWeight(QFont::Weight(600));
    return style;
}

QColor pillForeground(const QColor& color, const StatusPillOptions& options)
{
    // A given foreground wins in both forms. Without one, an outlined pill writes in its own
    // colour and a filled one in white.
    if (options.foregroundColor)
        return *options.foregroundColor;
    return options.outlined ? color : ThemeHelpers::white();
}

// White text on the pill's own colour: a light colour (a therapist's) is darkened until the text reads.
QColor pillBackground(const QColor& color, const StatusPillOptions& options)
{
    if (options.outlined)
        return ThemeHelpers::transparent();
    // Darkening serves white text only; with a foreground chosen by the caller the fill stays
    // exactly the given colour.
    return options.foregroundColor ? color : ReadableColors::fillUnderWhiteText(color);
}

QColor pillBorder(const QColor& color, const StatusPillOptions& options)
{
    // A filled pill gets a border in its fill colour, so the outline is drawn in either form and
    // both have the same extent.
    return options.outlined ? statusBorderColor(color, options.onLightBackground) : pillBackground(color, options);
}

qreal pillLineHeight(const TextStyle& style)
{
    return std::ceil(style.font.pixelSize() * style.height);
}

} // namespace

QSizeF StatusPill::paintedSize(const QString& label, const Options& options)
{
    const TextStyle style = pillTextStyle(ThemeHelpers::white());
    // Rounded up with one pixel to spare, so the label is not clipped: an advance of 50.2 gives
    // 52. An icon adds 18 and the padding 16, which makes 86. The white passed to the style has no
    // effect on measuring.
    qreal width = std::ceil(QFontMetricsF(style.font).horizontalAdvance(label)) + 1;
    if (options.icon)
        width += kPillIconSize + kPillIconGap;
    const qreal height = std::max(pillLineHeight(style), options.icon ? kPillIconSize : 0.0);
    return {width + kPillPadding.left() + kPillPadding.right(), height + kPillPadding.top() + kPillPadding.bottom()};
}

void StatusPill::paint(QPainter& painter, const QPointF& topLeft, const QString& label, const QColor& color,
                       const Options& options)
{
    const QColor foreground = pillForeground(color, options);
    // The area comes from paintedSize, so a caller that reserves that size for the same label and
    // options gets a pill that fills it exactly. The painter's state is saved and restored because
    // it belongs to the caller.
    const QRectF area(topLeft, paintedSize(label, options));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = area.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(pillBackground(color, options));
    painter.setPen(QPen(pillBorder(color, options), 1));
    painter.drawRoundedRect(outline, outline.height() / 2, outline.height() / 2);
    QRectF content = area.marginsRemoved(kPillPadding);
    if (options.icon) {
        PracticeIcon::paint(painter, QRectF(content.left(), content.center().y() - kPillIconSize / 2, kPillIconSize,
                                            kPillIconSize),
                            *options.icon, kPillIconSize, foreground);
        // Moves only the left edge; the right edge stays, so the label gets the width that remains
        // after the icon and gap.
        content.setLeft(content.left() + kPillIconSize + kPillIconGap);
    }
    const TextStyle style = pillTextStyle(foreground);
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.restore();
}

QColor StatusPill::foreground() const
{
    return pillForeground(color_, options_);
}

QColor StatusPill::background() const
{
    return pillBackground(color_, options_);
}

QColor StatusPill::border() const
{
    return pillBorder(color_, options_);
}

AppointmentStatusPill::Look AppointmentStatusPill::lookOf(const Appointment& appointment, const Clock& clock)
{
    // The label comes from the appointment itself, while colour and tooltip are chosen by the
    // checks below.
    const QString label = appointment.displayStatusLabel(clock);
    // The checks that depend on time come before the stored status. A planned appointment in the
    // past would otherwise reach the switch and appear green as planned, and one that is running
    // would not be marked as such.
    if (appointment.isPastPlanned(clock))
        return {label, ThemeHelpers::statusRed(),
                QStringLiteral("Der Termin liegt in der Vergangenheit, hat aber noch keinen Status — bitte als "
                               "„Stattgefunden“ oder „Abgesagt“ markieren.")};
    if (appointment.isRunningNow(clock))
        return {label, ThemeHelpers::statusRed(), QStringLiteral("Der Termin läuft gerade.")};
    // There is no default case, so a compiler that checks enum switches can point out a new status
    // that has no look yet.
    switch (appointment.appointmentStatus()) {
    case AppointmentStatus::planned:
        return {label, ThemeHelpers::statusGreen(), QStringLiteral("Der Termin ist geplant.")};
    case AppointmentStatus::completed:
        return {label, ThemeHelpers::statusGreen(), QStringLiteral("Der Termin hat stattgefunden.")};
    case AppointmentStatus::canceledByOffice:
        return {label, ThemeHelpers::statusTeal(), QStringLiteral("Der Termin wurde durch die Praxis abgesagt.")};
    case AppointmentStatus::canceledByPatient:
        return {label, ThemeHelpers::statusTeal(), QStringLiteral("Der Termin wurde durch den Patienten abgesagt.")};
    case AppointmentStatus::canceledLate:
        return {label, ThemeHelpers::statusTeal(), QStringLiteral("Der Termin wurde zu spät abgesagt.")};
    case AppointmentStatus::didNotShowUp:
        return {label, ThemeHelpers::statusTeal(), QStringLiteral("Der Patient ist nicht zum Termin erschienen.")};
    case AppointmentStatus::requested:
        return {label, ThemeHelpers::statusRed(),
                QStringLiteral("Online-Terminanfrage – bitte bestätigen oder ablehnen.")};
    }
    // Reached only for a value outside the listed statuses; it gets the look of a planned
    // appointment.
    return {label, ThemeHelpers::statusGreen(), QStringLiteral("Der Termin ist geplant.")};
}

AppointmentStatusPill::AppointmentStatusPill(const Appointment& appointment, bool onLightBackground, const Clock& clock,
                                             QWidget* parent)
    : QWidget(parent)
{
    // The look is worked out once, from the clock's time at construction, and handed to the pill
    // as fixed values. A pill built before an appointment starts therefore does not turn to the
    // running look by itself; build a new one for that.
    const Look look = lookOf(appointment, clock);
    // The given clock decides the look only; the tooltip runs on the system scheduler whichever
    // clock was passed.
    pill_ = new StatusPill(look.label, look.color, {.tooltip = look.tooltip, .onLightBackground = onLightBackground},
                           Scheduler::system(), this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(pill_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
