/*
 * Builds the calendar's side column and keeps it in step with the snapshots it is given. The
 * constructor creates the fixed widgets once; setValues() compares a new snapshot with the last
 * one, updates texts and visibility, and has the chips rebuilt only when therapists or selection
 * changed. Input goes the other way, through callbacks that may be unset. A clicked chip just
 * reports the state it wants and looks different only after new values have come back.
 */
#include "app/ui/office/screens/calendar/calendar_side_bar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/data/entities/appointment_status.h"
#include "app/data/entities/gender_type.h"
#include "app/ui/office/screens/calendar/mini_calendar.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/icons/therapist_role_symbol.h"
#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/brand.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"

using namespace Qt::StringLiterals;

namespace calendar_side_bar {

int width(bool showWeekends)
{
    return showWeekends ? 294 : 280;
}

// A requested appointment that is marked deleted does not count.
int openRequestCount(const std::vector<AppointmentWithDetails>& appointments)
{
    return int(std::count_if(appointments.begin(), appointments.end(), [](const AppointmentWithDetails& a) {
        return !a.appointment.deleted && a.appointment.appointmentStatus() == AppointmentStatus::requested;
    }));
}

QString openRequestsText(int count)
{
    // Only 1 takes the singular: 1 gives "1 offene Terminanfrage", while 0 and 3 give "0 offene
    // Terminanfragen" and "3 offene Terminanfragen".
    return QString::number(count) + u" offene Terminanfrage"_s + (count == 1 ? QString() : u"n"_s);
}

QString roleTooltip(TherapistRole role, bool female)
{
    switch (role) {
    case TherapistRole::physiotherapist:
        return (female ? u"Physiotherapeutin"_s : u"Physiotherapeut"_s) + u" — Physiotherapie & Krankengymnastik"_s;
    case TherapistRole::heilpraktiker:
        return (female ? u"Heilpraktikerin"_s : u"Heilpraktiker"_s) + u" — Heilpraktiker-Leistungen (GebüH/GOÄ)"_s;
    case TherapistRole::sportTherapist:
        return (female ? u"Sporttherapeutin"_s : u"Sporttherapeut"_s) + u" — Reha-Training & Prävention"_s;
    }
    // The switch has no default branch, so a compiler can warn about a role that is missing above;
    // such a role would get an empty tooltip.
    return {};
}

} // namespace calendar_side_bar

namespace {

// Keeps its badge at the top right corner.
class BadgeHost final : public QWidget {
public:
    // Null until the side bar sets it. The badge has to be a child of this host, since the
    // position below is in the host's coordinates.
    QLabel* badge = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The badge is in no layout and has to be moved by hand whenever the width changes. Its
        // own size comes first because the position depends on it: in a host 264 wide, a badge 30
        // wide goes to x = 234.
        QWidget::resizeEvent(event);
        if (badge) {
            badge->adjustSize();
            badge->move(width() - badge->width(), 0);
            badge->raise();
        }
    }
};

} // namespace

namespace {

QLabel* sectionTitle(const QString& text)
{
    auto* label = new QLabel(text);
    ThemeHelpers::titleSmall().withColor(ThemeHelpers::onSecondary()).applyTo(*label);
    return label;
}

} // namespace

// `selected` is fixed for the life of the chip. A click reports its opposite and leaves the chip
// as it is, so two clicks before a rebuild report the same value. Without `onToggled` no click
// handler is set.
SelectableTherapist::SelectableTherapist(const Therapist& therapist, bool selected, std::function<void(bool)> onToggled,
                                         QWidget* parent)
    : ClickableSurface(parent), therapist_(therapist), selected_(selected), onToggled_(std::move(onToggled))
{
    if (onToggled_)
        setOnClick([this] { onToggled_(!selected_); });
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    setObjectName(u"therapist_chip"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);
    auto* name = new QLabel(therapist.formattedName());
    ThemeHelpers::bodyMedium().withColor(ThemeHelpers::onSecondary()).applyTo(*name);
    // Clicks on the name fall through to the chip, which handles them for its whole area.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    const bool female = isFemaleGender(therapist.gender);
    // One icon for each role, its tooltip in the female or male form. The icons are kept so that
    // roleTooltips() can read the texts back in the same order.
    for (const TherapistRole role : therapist.roleList()) {
        auto* icon = new PracticeIcon(therapistRoleSymbol(role), 18, ThemeHelpers::onSecondary());
        icon->setToolTip(calendar_side_bar::roleTooltip(role, female));
        row->addWidget(icon);
        roleIcons_ << icon;
    }
}

QStringList SelectableTherapist::roleTooltips() const
{
    QStringList tips;
    for (QWidget* icon : roleIcons_)
        tips << icon->toolTip();
    return tips;
}

void SelectableTherapist::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Selected, the therapist's colour is filled in full, darkened as far as its white name needs.
    QColor colour = selected_ ? ReadableColors::fillUnderWhiteText(therapist_.getColor()) : therapist_.getColor();
    // Alpha 50 of 255 is about 20 %, so an unselected chip is a pale tint, set off by the outline
    // in the full colour below.
    colour.setAlpha(selected_ ? 255 : 50);
    QPainterPath path;
    // A stroke is centred on its path. Moved in by half a pixel, the 1 px outline lies between 0
    // and 1 and stays inside the widget; on the edge itself, half of it would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, colour);
    if (!selected_)
        p.strokePath(path, QPen(therapist_.getColor(), 1));
}

// The order of the addWidget() calls is the order on screen from top to bottom. The mini calendar
// is given pointers to `clock` and `scheduler`, so both must outlive the side bar.
CalendarSideBar::CalendarSideBar(Callbacks callbacks, const Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), search_(std::make_shared<TextController>())
{
    setObjectName(u"calendar_side_bar"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The body follows the width of the viewport and may grow taller than it; with the horizontal
    // bar off, the column scrolls only up and down.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    scroll->setWidget(body);
    // After setWidget, which turns the fill on: the page's themed background shows through the column.
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    column->addWidget(new TitleLogo(false));
    // Today is just the starting date, until setValues() passes the selected one. As with the
    // controls below, the callback is tested when the event comes, so an unset one makes the
    // control do nothing.
    mini_ = new MiniCalendar({.selectedDate = DateTime::now(clock).dateOnly(),
                              .onJumpToDate = [this](const DateTime& date) {
                                  if (callbacks_.onJumpToDate)
                                      callbacks_.onJumpToDate(date);
                              },
                              .clock = &clock,
                              .scheduler = &scheduler});
    column->addWidget(mini_);

    therapistsTitle_ = sectionTitle(u"Therapeuten"_s);
    column->addWidget(therapistsTitle_);
    // The chips have a host of their own, so they can be found, replaced and hidden without
    // touching the rest of the column.
    chipsHost_ = new QWidget;
    chipsLayout_ = new QVBoxLayout(chipsHost_);
    chipsLayout_->setContentsMargins(0, 0, 0, 0);
    chipsLayout_->setSpacing(6);
    column->addWidget(chipsHost_);

    weekendRow_ = new QWidget;
    auto* weekend = new QHBoxLayout(weekendRow_);
    weekend->setContentsMargins(0, 0, 0, 0);
    auto* weekendLabel = new QLabel(u"Wochenende anzeigen"_s);
    ThemeHelpers::bodyMedium().withColor(ThemeHelpers::onSecondary()).applyTo(*weekendLabel);
    weekend->addWidget(weekendLabel, 1);
    // The starting `true` lasts until the first setValues().
    weekendSwitch_ = new SwitchDefault(true, [this](bool on) {
        if (callbacks_.onWeekendFilter)
            callbacks_.onWeekendFilter(on);
    });
    weekend->addWidget(weekendSwitch_);
    column->addWidget(weekendRow_);

    auto* search = new FieldOutlinedSearch({.controller = search_});
    // The search field shares the controller and might hold it longer than this object does; with
    // `this` as context, the connection ends with the side bar in any case.
    connect(search_.get(), &TextController::textChanged, this, [this](const QString& text) {
        if (callbacks_.onSearch)
            callbacks_.onSearch(text);
    });
    column->addWidget(search);

    auto* planner = new ButtonPrimary(u"Terminplaner"_s, {.onPressed = [this] {
                                                              if (callbacks_.onPlanner)
                                                                  callbacks_.onPlanner();
                                                          }}, scheduler);
    planner->setFullWidth();
    column->addWidget(planner);
    // Outlined until the waitlist reports matching entries; then filled, with their number as a badge over
    // the top right corner (the host keeps room for the part that sticks out).
    auto openWaitlist = [this] {
        if (callbacks_.onWaitlist)
            callbacks_.onWaitlist();
    };
    auto* waitlistHost = new BadgeHost;
    auto* waitlistLayout = new QVBoxLayout(waitlistHost);
    waitlistLayout->setContentsMargins(0, 6, 2, 0);
    waitlistLayout->setSpacing(0);
    auto* outlined = new ButtonOutlined(u"Warteliste"_s, {.onPressed = openWaitlist}, scheduler);
    outlined->setFullWidth();
    auto* filled = new ButtonPrimary(u"Warteliste"_s, {.onPressed = openWaitlist}, scheduler);
    filled->setFullWidth();
    filled->hide();
    // Both buttons take the same place, because a layout passes over hidden widgets. setValues()
    // shows exactly one of them, and both run the same handler.
    waitlistLayout->addWidget(outlined);
    waitlistLayout->addWidget(filled);
    waitlistOutlined_ = outlined;
    waitlistFilled_ = filled;
    // A child of the host but not in its layout, so that it can lie over the button instead of
    // taking a row.
    waitlistBadge_ = new QLabel(waitlistHost);
    waitlistBadge_->setObjectName(u"waitlist_badge"_s);
    waitlistBadge_->setAlignment(Qt::AlignCenter);
    waitlistBadge_->setMinimumWidth(18);
    waitlistBadge_->setStyleSheet(u"QLabel { background: #C34A36; color: white; border-radius: 10px; "
                                  "padding: 2px 6px; font-size: 11pt; font-weight: bold; }"_s);
    waitlistBadge_->hide();
    waitlistHost->badge = waitlistBadge_;
    column->addWidget(waitlistHost);
    auto* scanner = new ButtonOutlined(u"KI-Scanner"_s, {.onPressed = [this] {
                                                             if (callbacks_.onAiScanner)
                                                                 callbacks_.onAiScanner();
                                                         }}, scheduler);
    scanner->setFullWidth();
    column->addWidget(scanner);

    // Starts without text and hidden; setValues() writes the count into it and shows it from the
    // first open request on.
    requestsRow_ = new ButtonOutlined(QString(), {.onPressed = [this] {
                                                      if (callbacks_.onRequests)
                                                          callbacks_.onRequests();
                                                  },
                                                  .icon = Symbol{0xE7F4}}, scheduler);
    requestsRow_->setObjectName(u"open_requests"_s);
    requestsRow_->hide();
    column->addWidget(requestsRow_);
    // Takes up the spare height, so the controls stay together at the top of a tall window.
    column->addStretch(1);
}

bool CalendarSideBar::Values::operator==(const Values& other) const
{
    // Therapists are compared through their JSON, so a change to anything toJson() writes makes
    // them differ, as does another order or length. A new member of Values has to be added to this
    // comparison too, or setValues() would skip a snapshot in which only that member changed.
    const bool sameTherapists = std::equal(therapists.begin(), therapists.end(), other.therapists.begin(), other.therapists.end(),
                                           [](const Therapist& a, const Therapist& b) { return a.toJson() == b.toJson(); });
    return sameTherapists && selectedIds == other.selectedIds && showWeekends == other.showWeekends
        && weekendSwitchShown == other.weekendSwitchShown && weekendFilterEnabled == other.weekendFilterEnabled
        && selectedDate == other.selectedDate && openRequests == other.openRequests
        && waitlistMatches == other.waitlistMatches;
}

QList<SelectableTherapist*> CalendarSideBar::chips() const
{
    return chipsHost_->findChildren<SelectableTherapist*>();
}

bool CalendarSideBar::waitlistFilled() const
{
    // Asks whether the button would show if the side bar did, so the answer also holds while the
    // window is not open yet.
    return waitlistFilled_->isVisibleTo(this);
}

QString CalendarSideBar::requestsText() const
{
    // Built from the stored count and not read from the button, whose label ends in an arrow.
    // Empty while the row is hidden.
    return requestsRow_->isVisibleTo(this) ? calendar_side_bar::openRequestsText(values_.openRequests) : QString();
}

void CalendarSideBar::setValues(const Values& values)
{
    // The first snapshot is applied even when it equals a default Values, because the constructor
    // leaves the width and the chips to this method.
    if (hasValues_ && values == values_)
        return;
    // Two Values that carry nothing but the therapists let operator== compare just these by its
    // JSON rule. This has to happen before `values_` is overwritten, or old and new would always
    // match.
    const bool chipsChanged = !hasValues_ || !(Values{.therapists = values.therapists} == Values{.therapists = values_.therapists})
                           || values.selectedIds != values_.selectedIds;
    values_ = values;
    hasValues_ = true;
    setFixedWidth(calendar_side_bar::width(values.showWeekends));
    mini_->setSelectedDate(values.selectedDate);
    weekendRow_->setVisible(values.weekendSwitchShown);
    weekendSwitch_->setValue(values.weekendFilterEnabled);
    // The cast relies on the constructor, which puts a ButtonOutlined into this member.
    auto* requests = static_cast<ButtonOutlined*>(requestsRow_);
    requests->button()->setText(calendar_side_bar::openRequestsText(values.openRequests) + u"  →"_s);
    requestsRow_->setVisible(values.openRequests > 0);
    waitlistOutlined_->setVisible(values.waitlistMatches <= 0);
    waitlistFilled_->setVisible(values.waitlistMatches > 0);
    waitlistBadge_->setText(QString::number(values.waitlistMatches));
    waitlistBadge_->adjustSize();
    // Repeats the placement of BadgeHost::resizeEvent(), since a new number can change the badge's
    // width while the host keeps its size, for example from 9 to 10.
    waitlistBadge_->move(waitlistBadge_->parentWidget()->width() - waitlistBadge_->width(), 0);
    waitlistBadge_->setVisible(values.waitlistMatches > 0);
    waitlistBadge_->raise();
    if (chipsChanged)
        rebuildChips();
}

void CalendarSideBar::rebuildChips()
{
    for (SelectableTherapist* chip : chips()) {
        chipsLayout_->removeWidget(chip);
        // Deleted later and not at once, because the rebuild may have been set off by this chip's
        // own click, whose handler would still be running.
        chip->deleteLater();
    }
    // Choosing makes sense from two therapists on; with one or none, title and host are hidden and
    // no chips are built.
    const bool several = values_.therapists.size() > 1;
    therapistsTitle_->setVisible(several);
    chipsHost_->setVisible(several);
    if (!several)
        return;
    for (const Therapist& therapist : values_.therapists) {
        // A therapist without an id is looked up as 0.
        const bool selected = values_.selectedIds.contains(therapist.id.value_or(0));
        // The lambda keeps a copy of the therapist: the loop's reference points into `values_`,
        // which the next setValues() overwrites while the chip may still be there.
        chipsLayout_->addWidget(new SelectableTherapist(therapist, selected, [this, therapist](bool on) {
            if (callbacks_.onTherapistToggled)
                callbacks_.onTherapistToggled(therapist, on);
        }));
    }
}
