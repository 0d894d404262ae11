/*
 * Builds the card of hints for one appointment, entirely in the constructor; there is no way to
 * refresh it, so changed data needs a new widget. hintsFor chooses and orders the indicators, and
 * the stored result then drives the rows as well as the badge's tone and count, which keeps them
 * in step. symbolOf and colorOf are static and depend on their arguments and the theme alone. An
 * urgent tone changes the text colour and the card's background together.
 */
#include "app/ui/office/screens/shared/appointment_quick_view_hints.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// Both colours are read once, at static initialisation, so a later change of the theme's values
// would not reach them.
const QColor kHintNormal = ThemeHelpers::statusGreen();
const QColor kHintPending = ThemeHelpers::statusTeal();

// The hint's icon, white on a circle of its colour.
class HintCircle final : public QWidget {
public:
    HintCircle(Symbol symbol, const QColor& color, QWidget* parent = nullptr) : QWidget(parent), color_(color)
    {
        auto* box = new QHBoxLayout(this);
        // The margins, the icon and the fixed size belong together: 4 + 14 + 4 = 22. Change one
        // and the others must follow.
        box->setContentsMargins(4, 4, 4, 4);
        box->addWidget(new PracticeIcon(symbol, 14, ThemeHelpers::white(), this));
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would add an outline around the circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

} // namespace

// Splits the list in one pass, so each group keeps its order: normal A, critical B, normal C,
// critical D become B, D, A, C.
QList<AppointmentIndicator> AppointmentQuickViewHints::hintsFor(const AppointmentWithDetails& appointment,
                                                                const IndicatorMoment& now)
{
    const QList<AppointmentIndicator> visible = AppointmentIndicators::visibleIndicatorsFor(appointment, now);
    QList<AppointmentIndicator> critical;
    QList<AppointmentIndicator> others;
    for (const AppointmentIndicator& indicator : visible)
        (indicator.priority == AppointmentIndicatorPriority::critical ? critical : others) << indicator;
    // With one kind only there is nothing to move, and the list goes back as it came.
    if (critical.isEmpty() || others.isEmpty())
        return visible;
    return critical + others;
}

Symbol AppointmentQuickViewHints::symbolOf(AppointmentIndicatorIcon icon)
{
    // There is no default branch, so compilers can warn when a new enumerator lacks a case. A
    // value without a case falls through to the info symbol.
    switch (icon) {
    case AppointmentIndicatorIcon::missingStatus: return {0xE8B5};    // schedule
    case AppointmentIndicatorIcon::reportMissing: return {0xE873};    // description
    case AppointmentIndicatorIcon::mailNotSent: return Symbols::mail;
    case AppointmentIndicatorIcon::request: return {0xE7F4};          // notifications
    case AppointmentIndicatorIcon::homeVisit: return {0xE88A};        // home
    case AppointmentIndicatorIcon::note: return {0xE26C};             // text snippet
    case AppointmentIndicatorIcon::birthday: return Symbols::cake;
    case AppointmentIndicatorIcon::anamnesis: return {0xE85D};        // assignment
    case AppointmentIndicatorIcon::documents: return {0xE24D};        // file
    case AppointmentIndicatorIcon::prescription: return {0xE8B0};     // receipt
    case AppointmentIndicatorIcon::firstAppointment: return {0xE400}; // one
    case AppointmentIndicatorIcon::lastAppointment: return {0xE153};  // flag
    }
    return Symbols::info;
}

QColor AppointmentQuickViewHints::colorOf(const AppointmentWithDetails& appointment, const AppointmentIndicator& hint,
                                          const IndicatorMoment& now, const IndicatorViewer& viewer)
{
    // Normal hints leave here, so showsIndicatorRed is asked only about the others.
    if (hint.priority == AppointmentIndicatorPriority::normal)
        return kHintNormal;
    return AppointmentIndicators::showsIndicatorRed(appointment, hint, now, viewer) ? ThemeHelpers::error() : kHintPending;
}

AppointmentQuickViewHints::AppointmentQuickViewHints(const AppointmentWithDetails& appointment, IndicatorViewer viewer,
                                                     Callbacks callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent)
{
    // One moment serves the filter, the tone, the colours and the count. Reading the clock
    // separately for each could give them different answers when time passes a limit in between.
    const IndicatorMoment now(clock);
    hints_ = hintsFor(appointment, now);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (hints_.isEmpty()) {
        // An explicit hide() keeps the widget hidden when its parent is shown later. The hint list
        // stays empty and releaseButton() null.
        hide();
        return;
    }
    const IndicatorTone tone = AppointmentIndicators::badgeToneOf(hints_, appointment, now, viewer);
    // On the light card of an urgent badge the text turns dark.
    const QColor text = tone == IndicatorTone::urgent ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
    // The row widgets are created without a parent; they become children of body when their
    // layouts join the layout installed on it.
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(8);
    for (const AppointmentIndicator& hint : hints_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Aligned to the top, the circle stays beside the first line when the text is taller than
        // it.
        row->addWidget(new HintCircle(symbolOf(hint.icon), colorOf(appointment, hint, now, viewer)), 0, Qt::AlignTop);
        row->addWidget(new TextBodyMedium(hint.tooltip, {.color = text}), 1);
        rows->addLayout(row);
        // The test of release_ limits the card to one button, even if several hints report an
        // unsent mail.
        if (hint.icon == AppointmentIndicatorIcon::mailNotSent && !release_) {
            auto* indented = new QHBoxLayout;
            // 22 for the circle plus 8 of row spacing puts the button's left edge under the text.
            indented->setContentsMargins(30, 0, 0, 0);
            // The callback and the appointment are copied into the handler, because the
            // constructor's arguments are gone by the time the button is pressed. With an empty
            // callback a press does nothing.
            const auto releaseMail = callbacks.releaseMail;
            release_ = new ButtonPrimary(u"Zur Freigabe"_s, {.onPressed = [releaseMail, appointment] {
                                                                 if (releaseMail)
                                                                     releaseMail(appointment);
                                                             },
                                                             .icon = Symbols::mail,
                                                             .small = true});
            indented->addWidget(release_);
            indented->addStretch(1);
            rows->addLayout(indented);
        }
    }
    const QColor badge = tone == IndicatorTone::urgent ? ThemeHelpers::error()
        : tone == IndicatorTone::pending             ? ThemeHelpers::statusTeal()
                                                     : ThemeHelpers::statusGreen();
    Section::Options options;
    options.title = u"Hinweise"_s;
    options.icon = Symbols::info;
    options.count = AppointmentIndicators::badgeCountOf(hints_, appointment, now, viewer);
    options.countColor = badge;
    // The body brings its own margins of 16, so the section adds none.
    options.padding = QMargins();
    // The text colour chosen above relies on this light background; both must test the same tone.
    if (tone == IndicatorTone::urgent)
        options.backgroundColor = ThemeHelpers::primaryContainer();
    outer->addWidget(new Section(body, options));
}
