#include "app/ui/shared/views/buttons/status_pill.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

QColor mixed(const QColor& from, const QColor& to, qreal t)
{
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
    if (onLightBackground)
        return color;
    const qreal amount = color.rgb() == ThemeHelpers::statusRed().rgb() ? 0.65 : 0.30;
    return mixed(color, ThemeHelpers::white(), amount);
}

StatusPill::StatusPill(const QString& label, const QColor& color, Options options, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), label_(label), color_(color), options_(std::move(options))
{
    auto* body = new PillBody(label_, foreground(), background(), border(), options_.icon, nullptr);
    QWidget* shown = body;
    if (options_.tooltip) {
        TooltipOptions tooltip{.radius = 24};
        if (!options_.outlined)
            tooltip.backgroundColor = color_;
        tooltip_ = new TooltipDefault(body, *options_.tooltip, tooltip, scheduler);
        shown = tooltip_;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(shown, 0, Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor StatusPill::foreground() const
{
    if (options_.foregroundColor)
        return *options_.foregroundColor;
    return options_.outlined ? color_ : ThemeHelpers::white();
}

QColor StatusPill::background() const
{
    return options_.outlined ? ThemeHelpers::transparent() : color_;
}

QColor StatusPill::border() const
{
    return options_.outlined ? statusBorderColor(color_, options_.onLightBackground) : color_;
}

AppointmentStatusPill::Look AppointmentStatusPill::lookOf(const Appointment& appointment, const Clock& clock)
{
    const QString label = appointment.displayStatusLabel(clock);
    if (appointment.isPastPlanned(clock))
        return {label, ThemeHelpers::statusRed(),
                QStringLiteral("Der Termin liegt in der Vergangenheit, hat aber noch keinen Status — bitte als "
                               "„Stattgefunden“ oder „Abgesagt“ markieren.")};
    if (appointment.isRunningNow(clock))
        return {label, ThemeHelpers::statusRed(), QStringLiteral("Der Termin läuft gerade.")};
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
    return {label, ThemeHelpers::statusGreen(), QStringLiteral("Der Termin ist geplant.")};
}

AppointmentStatusPill::AppointmentStatusPill(const Appointment& appointment, bool onLightBackground, const Clock& clock,
                                             QWidget* parent)
    : QWidget(parent)
{
    const Look look = lookOf(appointment, clock);
    pill_ = new StatusPill(look.label, look.color, {.tooltip = look.tooltip, .onLightBackground = onLightBackground},
                           Scheduler::system(), this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(pill_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
