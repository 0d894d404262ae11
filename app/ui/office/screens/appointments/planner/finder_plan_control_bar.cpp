/*
 * Shows one plan's settings as a rounded bar: a header for its prescription, if it has one, above
 * a grid of drop-downs. setContent is the way in: it stores the values and callbacks, refreshes
 * the widgets and lays them out again. User input leaves through the stored callbacks, and the bar
 * does not change its own values in response, so a new choice appears with the next setContent.
 * The height follows from the width and from which controls are shown, so heightForWidth and
 * placeControls have to agree on the same arithmetic.
 */
#include "app/ui/office/screens/appointments/planner/finder_plan_control_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/data/billing/treatment_kinds.h"
#include "app/data/entities/appointment_type.h"
#include "app/ui/office/screens/appointments/planner/finder_prescription_switch_dialog.h"
#include "app/ui/office/screens/appointments/planner/planner_screen_texts.h"
#include "app/ui/office/screens/appointments/planner/planner_symbols.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/fields/editable_drop_down.h"
#include "app/ui/shared/views/fields/editable_drop_down_multi_select.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kBarPadding = 8;
constexpr int kBarSpacing = 8;

class PlanMarker final : public QWidget {
public:
    // The fixed size leaves room for a circle inset by 1 pixel, so the outer half of the 1.5 pixel
    // pen, 0.75, is not clipped at the widget's edge.
    PlanMarker() { setFixedSize(12, 12); }
    void setFilled(bool filled)
    {
        filled_ = filled;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = ThemeHelpers::onPrimary();
        painter.setPen(QPen(color, 1.5));
        painter.setBrush(filled_ ? QBrush(color) : QBrush(Qt::NoBrush));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    bool filled_ = false;
};

// The order here is the order in which the drop-down receives its entries.
QList<AppointmentFrequency> allFrequencies()
{
    return {AppointmentFrequency::everyTwoWeeks,  AppointmentFrequency::weeklyOnce,      AppointmentFrequency::weeklyTwice,
            AppointmentFrequency::weeklyThrice,   AppointmentFrequency::weeklyFourTimes, AppointmentFrequency::weeklyFiveTimes};
}

QList<AppointmentsAmount> allAmounts()
{
    QList<AppointmentsAmount> amounts;
    // Each result is dereferenced without a check, so the loop must stay within the counts that
    // appointmentsAmountFromCount can convert.
    for (int n = 1; n <= 20; ++n)
        amounts.append(*appointmentsAmountFromCount(n));
    return amounts;
}

Symbol therapistSymbol(const std::optional<PrescriptionWithDetails>& prescription)
{
    if (!prescription)
        return planner_symbols::person;
    switch (prescription->prescription.appointmentType()) {
    case AppointmentType::sporttherapie: return planner_symbols::fitness;
    case AppointmentType::heilpraktiker: return planner_symbols::healing;
    // Shares the person symbol below with the case of having no prescription.
    case AppointmentType::physiotherapie: break;
    }
    return planner_symbols::person;
}

// The returned widget has no parent yet; adding it to the header's layout hands it to header_.
TooltipDefault* headerButton(Symbol symbol, const QString& tooltip, std::function<void()> onPressed)
{
    return new TooltipDefault(new ButtonIcon(symbol, std::move(onPressed), ThemeHelpers::onPrimary()), tooltip);
}

} // namespace

FinderPlanControlBar::FinderPlanControlBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"FinderPlanControlBar"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes a surrounding layout ask heightForWidth, since a narrower bar may need more rows of
    // controls.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    header_ = new QWidget(this);
    // header_ is a plain QWidget without a click signal, so its mouse releases are picked up in
    // eventFilter.
    header_->installEventFilter(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    auto* marker = new PlanMarker;
    marker_ = marker;
    row->addWidget(marker_, 0, Qt::AlignVCenter);
    label_ = new TextTitleSmall(QString(), {.maxLines = 1, .color = ThemeHelpers::onPrimary()});
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The button lambdas read callbacks_ when pressed, not when created, so setContent can swap
    // the callbacks without rebuilding the buttons.
    moveUp_ = headerButton(planner_symbols::arrowUpward, u"Dieses Rezept zuerst planen"_s, [this] {
        if (callbacks_.onMoveUp)
            callbacks_.onMoveUp();
    });
    moveDown_ = headerButton(planner_symbols::arrowDownward, u"Dieses Rezept später planen"_s, [this] {
        if (callbacks_.onMoveDown)
            callbacks_.onMoveDown();
    });
    // The tooltip starts empty because it depends on the prescription and the number of
    // alternatives; setContent fills it in before the button is shown.
    switch_ = headerButton(planner_symbols::swapHorizontal, QString(), [this] { openSwitchDialog(); });
    for (QWidget* button : {static_cast<QWidget*>(moveUp_), static_cast<QWidget*>(moveDown_), static_cast<QWidget*>(switch_)})
        row->addWidget(button, 0, Qt::AlignVCenter);

    // controls_ has no layout: placeControls positions its children by hand, so that hidden ones
    // leave no hole in the grid.
    controls_ = new QWidget(this);
    therapists_ = new EditableDropDownMultiSelect<Therapist>({.icon = planner_symbols::person}, controls_);
    frequency_ = new EditableDropDown<AppointmentFrequency>({.icon = planner_symbols::repeat}, controls_);
    treatments_ = new EditableDropDownMultiSelect<Treatment>({.icon = planner_symbols::medical}, controls_);
    duration_ = new EditableDropDown<int>({.icon = planner_symbols::timer}, controls_);
    amount_ = new EditableDropDown<AppointmentsAmount>({.icon = planner_symbols::numbers}, controls_);
}

FinderPlanControlBar::~FinderPlanControlBar() = default;

// Replaces the whole state, so a callback left empty here is gone even if an earlier call had set
// it. Without a prescription the header is hidden and its widgets keep their old content, which is
// why the header's getters check hasHeader first.
void FinderPlanControlBar::setContent(Values values, Callbacks callbacks)
{
    values_ = std::move(values);
    callbacks_ = std::move(callbacks);
    const bool hasPrescription = values_.prescription.has_value();
    header_->setVisible(hasPrescription);
    if (hasPrescription) {
        static_cast<PlanMarker*>(marker_)->setFilled(values_.active);
        label_->setText(planner_texts::headerLabel(*values_.prescription));
        const QString open = planner_texts::openLabel(*values_.prescription);
        // The pill is rebuilt only when its text changes. An empty text removes it, and pill_ is
        // cleared right after the delete so that openText does not read a dead widget.
        if (open != pillText_) {
            delete pill_;
            pill_ = nullptr;
            pillText_ = open;
            if (!open.isEmpty()) {
                pill_ = new StatusPill(open, ThemeHelpers::onPrimary(), {.foregroundColor = ThemeHelpers::primaryColor()});
                // Index 2 puts the pill after the marker (0) and the label (1) and before the
                // stretch, so it stays next to the label on the left.
                static_cast<QHBoxLayout*>(header_->layout())->insertWidget(2, pill_, 0, Qt::AlignVCenter);
            }
        }
        // A missing callback hides its button, so the caller decides through the callbacks which
        // moves are offered.
        moveUp_->setVisible(static_cast<bool>(callbacks_.onMoveUp));
        moveDown_->setVisible(static_cast<bool>(callbacks_.onMoveDown));
        // Uses the same conditions as the guard in openSwitchDialog, so the visible button has a
        // dialog to open.
        const bool canSwitch = !values_.alternatives.empty() && callbacks_.onSwitch;
        switch_->setVisible(canSwitch);
        if (canSwitch)
            switch_->setMessage(planner_texts::switchTooltip(*values_.prescription, int(values_.alternatives.size())));
        header_->setCursor(callbacks_.onActivate ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    therapists_->setVisible(values_.showTherapistPicker);
    therapists_->update({.icon = therapistSymbol(values_.prescription),
                         .selected = QList<Therapist>(values_.chosenTherapists.begin(), values_.chosenTherapists.end()),
                         .text = planner_texts::therapistsLabel(values_.chosenTherapists),
                         .items = QList<Therapist>(values_.offeredTherapists.begin(), values_.offeredTherapists.end()),
                         .itemLabel = [](const Therapist& therapist) { return therapist.formattedName(); },
                         .onToggle = callbacks_.onTherapistToggled});
    // A single appointment has no rhythm to choose. The hidden control also drops out of
    // visibleControls, and the ones after it move up in the grid.
    frequency_->setVisible(values_.amount != AppointmentsAmount::oneTime);
    frequency_->update({.icon = planner_symbols::repeat,
                        .value = values_.frequency,
                        .label = u"Frequenz"_s,
                        .items = allFrequencies(),
                        .itemLabel = &planner_texts::frequencyLabel,
                        .onChanged = callbacks_.onFrequency});
    // The filter applies to the offered entries only; the chosen treatments are passed on as they
    // are, so the text can name one that is not on offer.
    const QList<Treatment> offered = selectableTreatments(
        QList<Treatment>(values_.offeredTreatments.begin(), values_.offeredTreatments.end()));
    QStringList shortNames;
    for (const Treatment& treatment : values_.chosenTreatments)
        shortNames << treatment.shortName.value_or(treatment.name);
    treatments_->update({.icon = planner_symbols::medical,
                         .selected = QList<Treatment>(values_.chosenTreatments.begin(), values_.chosenTreatments.end()),
                         .text = shortNames.isEmpty() ? u"Behandlungen"_s : shortNames.join(u", "_s),
                         .items = offered,
                         .itemLabel = [](const Treatment& treatment) {
                             return formatDuration(treatment.duration) + u' ' + treatment.name;
                         },
                         .onToggle = callbacks_.onTreatmentToggled});
    duration_->update({.icon = planner_symbols::timer,
                       .value = values_.duration,
                       .label = u"Dauer"_s,
                       .items = values_.durationOptions,
                       .itemLabel = [](const int& minutes) { return formatDuration(minutes); },
                       .onChanged = callbacks_.onDuration});
    amount_->update({.icon = planner_symbols::numbers,
                     .value = values_.amount,
                     .label = u"Anzahl Termine"_s,
                     .items = allAmounts(),
                     .itemLabel = [](const AppointmentsAmount& amount) { return label(amount); },
                     .onChanged = callbacks_.onAmount});
    updateGeometry();
    // Needed here because a changed set of visible controls alters the rows even when the width
    // stays the same and no resizeEvent comes.
    placeControls();
    QWidget::update();
}

bool FinderPlanControlBar::hasHeader() const
{
    return values_.prescription.has_value();
}

QString FinderPlanControlBar::headerText() const
{
    return hasHeader() ? label_->text() : QString();
}

QString FinderPlanControlBar::openText() const
{
    // The pill can remain from an earlier prescription, so its existence alone does not mean that
    // it is on show.
    return pill_ && hasHeader() ? pill_->label() : QString();
}

QStringList FinderPlanControlBar::buttonTooltips() const
{
    QStringList tips;
    if (!hasHeader())
        return tips;
    for (TooltipDefault* button : {moveUp_, moveDown_, switch_}) {
        if (!button->isHidden())
            tips << button->message();
    }
    return tips;
}

bool FinderPlanControlBar::isFrequencyShown() const
{
    // isHidden reflects the control's own setting, whereas isVisible would also be false while the
    // bar itself is not on screen.
    return !frequency_->isHidden();
}

QList<QWidget*> FinderPlanControlBar::visibleControls() const
{
    // The order of this list is the order in which the grid is filled, row by row from the left.
    QList<QWidget*> shown;
    for (QWidget* control : {static_cast<QWidget*>(therapists_), static_cast<QWidget*>(frequency_),
                             static_cast<QWidget*>(treatments_), static_cast<QWidget*>(duration_),
                             static_cast<QWidget*>(amount_)}) {
        if (!control->isHidden())
            shown << control;
    }
    return shown;
}

void FinderPlanControlBar::openSwitchDialog()
{
    // The prescription is dereferenced below, so this check has to come first.
    if (!values_.prescription || values_.alternatives.empty() || !callbacks_.onSwitch)
        return;
    showFinderPrescriptionSwitchDialog(this, *values_.prescription, values_.alternatives, callbacks_.onSwitch);
}

int FinderPlanControlBar::headerHeight() const
{
    return hasHeader() ? std::max(40, header_->sizeHint().height()) : 0;
}

int FinderPlanControlBar::controlsHeight(int innerWidth) const
{
    const QList<QWidget*> shown = visibleControls();
    // Without this return, zero rows would give a height of -8 from the spacing term.
    if (shown.isEmpty())
        return 0;
    const int columns = planner_texts::controlColumns(innerWidth);
    // Rounds up: five controls in three columns give (5 + 2) / 3 = 2 rows. With a row height of 40
    // that makes 2 * 40 + 8 = 88.
    const int rows = int((shown.size() + columns - 1) / columns);
    int rowHeight = 0;
    for (QWidget* control : shown)
        rowHeight = std::max(rowHeight, control->sizeHint().height());
    return rows * rowHeight + (rows - 1) * kBarSpacing;
}

int FinderPlanControlBar::heightForWidth(int width) const
{
    const int inner = width - 2 * kBarPadding;
    // With a header of 40 and controls of 88 this is 8 + 44 + 88 + 8 = 148. The 4 is the gap below
    // the header and must match the one in placeControls.
    return kBarPadding + (hasHeader() ? headerHeight() + 4 : 0) + controlsHeight(inner) + kBarPadding;
}

QSize FinderPlanControlBar::sizeHint() const
{
    // 800 stands in for the width while the bar has none, so that the column count is not worked
    // out from a negative inner width.
    const int width = this->width() > 0 ? this->width() : 800;
    return {width, heightForWidth(width)};
}

void FinderPlanControlBar::placeControls()
{
    const int inner = width() - 2 * kBarPadding;
    int y = kBarPadding;
    if (hasHeader()) {
        header_->setGeometry(kBarPadding, y, inner, headerHeight());
        y += headerHeight() + 4;
    }
    columns_ = planner_texts::controlColumns(inner);
    const double controlWidth = planner_texts::controlWidth(inner);
    const QList<QWidget*> shown = visibleControls();
    int rowHeight = 0;
    for (QWidget* control : shown)
        rowHeight = std::max(rowHeight, control->sizeHint().height());
    controls_->setGeometry(kBarPadding, y, inner, controlsHeight(inner));
    for (int i = 0; i < shown.size(); ++i) {
        // In three columns the control with index 4 lands in column 1 of row 1, the middle of the
        // second row.
        const int column = i % columns_;
        const int row = i / columns_;
        // The x position is multiplied out in floating point and cut to whole pixels last, so
        // rounding does not add up across the columns.
        shown[i]->setGeometry(int(column * (controlWidth + kBarSpacing)), row * (rowHeight + kBarSpacing), int(controlWidth),
                              rowHeight);
    }
    // Setting the height can lead back here through resizeEvent; the comparison ends that loop
    // once the height fits the width.
    if (height() != heightForWidth(width()))
        setFixedHeight(heightForWidth(width()));
}

void FinderPlanControlBar::resizeEvent(QResizeEvent*)
{
    placeControls();
}

bool FinderPlanControlBar::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the release. Without onActivate the event takes its normal path,
    // matching the arrow cursor that setContent sets in that case.
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease && callbacks_.onActivate) {
        callbacks_.onActivate();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FinderPlanControlBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 32, 32);
    painter.fillPath(path, ThemeHelpers::primaryColor());
}
