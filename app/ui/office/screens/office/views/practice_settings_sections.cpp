/*
 * Builds the three settings cards and keeps their controls in step with the practice's values.
 * Each constructor creates bare controls, wraps them in labelled boxes inside a card and then
 * calls setValues with defaults, so the controls are complete before real data arrives. Each later
 * setValues hands every dropdown a fresh set of options with its current value and change handler.
 * User choices go straight out through the callbacks, while typed amounts are parsed first and
 * either passed on or refused and reset. Nothing here stores a change: the cards show a new value
 * once setValues is called with it.
 */
#include "app/ui/office/screens/office/views/practice_settings_sections.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/editable_drop_down.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;
using namespace practice_settings;

namespace {

// The dropdown icons are given once at construction and again with every update, so both places
// must use the same constant. kPercentIcon is the exception: it only replaces kEuroIcon on the
// no-show amount field while the mode is percent.
constexpr Symbol kGridIcon{0xE8B5};
constexpr Symbol kDurationIcon{0xE425};
constexpr Symbol kWeekendIcon{0xE16B};
constexpr Symbol kModeIcon{0xE878};
constexpr Symbol kRoomIcon{0xEB4F};
constexpr Symbol kPersonIcon{0xE7FD};
constexpr Symbol kHomeIcon{0xE88A};
constexpr Symbol kEuroIcon{0xEA15};
constexpr Symbol kPercentIcon{0xEB58};
constexpr Symbol kOnlineIcon{0xE894};
constexpr Symbol kBillingIcon{0xE8B0};
constexpr Symbol kMailIcon{0xE158};
constexpr Symbol kScanIcon{0xE5FA};

// A control with its label above it, `width` wide.
QWidget* labelled(const QString& label, QWidget* control, int width, BaseText** labelOut = nullptr)
{
    // Created without a parent; the box gets one when the card's layout takes it in. Adding the
    // label and the control to the column makes both children of this box, so hiding the box hides
    // them together.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* text = new TextBodySmall(label, {.color = ThemeHelpers::white(0.7)});
    column->addWidget(text);
    control->setFixedHeight(48);
    column->addWidget(control);
    box->setFixedWidth(width);
    // Lets a caller keep the label to change its text later, as the no-show amount does when it
    // switches between Euro and percent.
    if (labelOut)
        *labelOut = text;
    return box;
}

// The card around the wrapping controls: 16 from the sides, 8 from the bottom, below a small spacer.
Section* card(const QString& title, const QString& subtitle, const QList<QWidget*>& controls)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 8);
    auto* wrap = new WrapLayout(nullptr, 12, 12);
    for (QWidget* control : controls)
        wrap->addWidget(control);
    // The controls were added while the wrap layout belonged to no widget. Adding it to the body's
    // column is what makes them children of body.
    column->addLayout(wrap);
    return new Section(body, {.title = title, .subtitle = subtitle});
}

// Bundles what a dropdown needs for one update. Callers name T explicitly because it cannot be
// deduced from a braced item list or from a lambda. An empty value is allowed and means that no
// item is given as the current one.
template<class T>
EditableDropDownOptions<T> options(Symbol icon, const QString& label, QList<T> items,
                                   std::function<QString(const T&)> itemLabel, std::optional<T> value,
                                   std::function<void(const T&)> onChanged)
{
    return {.icon = icon,
            .value = value,
            .label = label,
            .items = std::move(items),
            .itemLabel = std::move(itemLabel),
            .onChanged = std::move(onChanged)};
}

// Makes the section the only content of the host, without margins. Passing host to the layout
// installs it there, and a widget can hold just one layout, so this may run only once per host.
void fill(QWidget* host, Section* section)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
}

} // namespace

// --- Termineinstellungen ---

AppointmentSettingsSection::AppointmentSettingsSection(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    // Only the icon is given here; label, items, value and handler follow from setValues at the
    // end of the constructor.
    slot_ = new EditableDropDown<SlotLength>({.icon = kGridIcon});
    preset_ = new EditableDropDown<AppointmentDurationPreset>({.icon = kDurationIcon});
    fill(this, card(u"Termineinstellungen"_s, u"Kalender & Dauer"_s,
                    {labelled(u"Terminraster"_s, slot_, 240), labelled(u"Terminlänge"_s, preset_, 320)}));
    // No slot length is known yet, so that dropdown starts without a value until the owner passes
    // one.
    setValues(std::nullopt, AppointmentDurationPreset::basedOnTreatments);
}

// Replaces the options of both dropdowns completely, so it can be called as often as the values
// change.
void AppointmentSettingsSection::setValues(std::optional<SlotLength> slotLength, AppointmentDurationPreset preset)
{
    slot_->update(options<SlotLength>(
        kGridIcon, u"Terminraster"_s, {SlotLength::minutes20, SlotLength::minutes30, SlotLength::minutes60},
        slotLengthLabel, slotLength, [this](const SlotLength& v) {
            // A callback left empty is skipped, because calling an empty std::function throws. The
            // lambda keeps this, which works because the dropdown is a descendant of this widget
            // and is destroyed with it.
            if (callbacks_.onSlotLength)
                callbacks_.onSlotLength(v);
        }));
    preset_->update(options<AppointmentDurationPreset>(
        kDurationIcon, u"Terminlänge"_s,
        {AppointmentDurationPreset::basedOnTreatments, AppointmentDurationPreset::alwaysHour,
         AppointmentDurationPreset::alwaysHalfHour, AppointmentDurationPreset::always20Minutes},
        presetLabel, preset, [this](const AppointmentDurationPreset& v) {
            if (callbacks_.onPreset)
                callbacks_.onPreset(v);
        }));
}

// --- Kalender & Planung ---

CalendarSettingsSection::CalendarSettingsSection(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    weekends_ = new EditableDropDown<WeekendOption>({.icon = kWeekendIcon});
    mode_ = new EditableDropDown<SchedulingMode>({.icon = kModeIcon});
    rooms_ = new EditableDropDown<RoomManagementOption>({.icon = kRoomIcon});
    fill(this, card(u"Kalender & Planung"_s, u"Wochenenden, Planungsart & Räume"_s,
                    {labelled(u"Wochenenden"_s, weekends_, 280), labelled(u"Planungsart"_s, mode_, 280),
                     labelled(u"Raumverwaltung"_s, rooms_, 280)}));
    // Must come after the three dropdowns are created, since setValues uses all of them.
    setValues(false, false, SchedulingMode::fixed);
}

void CalendarSettingsSection::setValues(bool showWeekends, bool roomManagementEnabled, SchedulingMode mode)
{
    // The card works with a bool and the dropdown with an enum: the bool is mapped to an option
    // here and back to a bool in the handler. The lambda around label picks the overload for this
    // enum; the bare name of an overloaded function could not be turned into a std::function.
    weekends_->update(options<WeekendOption>(
        kWeekendIcon, u"Wochenenden"_s, {WeekendOption::allowed, WeekendOption::notAllowed},
        [](const WeekendOption& o) { return label(o); },
        showWeekends ? WeekendOption::allowed : WeekendOption::notAllowed, [this](const WeekendOption& o) {
            if (callbacks_.onShowWeekends)
                callbacks_.onShowWeekends(o == WeekendOption::allowed);
        }));
    // schedulingModeLabel has a single overload, so it can be passed directly, without a lambda.
    mode_->update(options<SchedulingMode>(kModeIcon, u"Planungsart"_s, {SchedulingMode::fixed, SchedulingMode::roster},
                                          schedulingModeLabel, mode, [this](const SchedulingMode& m) {
                                              if (callbacks_.onSchedulingMode)
                                                  callbacks_.onSchedulingMode(m);
                                          }));
    rooms_->update(options<RoomManagementOption>(
        kRoomIcon, u"Raumverwaltung"_s, {RoomManagementOption::enabled, RoomManagementOption::disabled},
        [](const RoomManagementOption& o) { return label(o); },
        roomManagementEnabled ? RoomManagementOption::enabled : RoomManagementOption::disabled,
        [this](const RoomManagementOption& o) {
            if (callbacks_.onRoomManagement)
                callbacks_.onRoomManagement(o == RoomManagementOption::enabled);
        }));
}

// --- Praxis & Patienten ---

PracticeSettingsSection::PracticeSettingsSection(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), feeText_(std::make_shared<TextController>()),
      amountText_(std::make_shared<TextController>())
{
    // The two text controllers already exist from the initialiser list, because the amount fields
    // below take a share in them. That shared controller is how setValues and the submit methods
    // rewrite a field's text.
    salutation_ = new EditableDropDown<SalutationPolicy>({.icon = kPersonIcon});
    homeVisits_ = new EditableDropDown<HomeVisitsOption>({.icon = kHomeIcon});
    fee_ = new EditableTextField({.icon = kEuroIcon,
                                  .hint = u"Betrag in Euro"_s,
                                  .onSave = [this](const QString& text) { submitHomeVisitFee(text); },
                                  .controller = feeText_});
    noShow_ = new EditableDropDown<NoShowFeeOption>({.icon = kEuroIcon});
    // One field serves both the Euro amount and the percentage. It gets no hint, and its label and
    // icon are switched by setValues to match the mode.
    noShowAmount_ = new EditableTextField({.icon = kEuroIcon,
                                           .onSave = [this](const QString& text) { submitNoShowAmount(text); },
                                           .controller = amountText_});
    online_ = new EditableDropDown<OnlineBookingOption>({.icon = kOnlineIcon});
    scope_ = new EditableDropDown<InsuranceScope>({.icon = kBillingIcon});
    stationery_ = new EditableDropDown<LetterStationeryOption>({.icon = kMailIcon});
    engine_ = new EditableDropDown<PrescriptionScanEngine>({.icon = kScanIcon});
    // This box and the next are kept as members so that setValues can hide a label together with
    // its field.
    feeBox_ = labelled(u"Hausbesuch-Pauschale"_s, fee_, 280);
    // labelled stores the label through the last argument. This must happen before setValues runs,
    // which writes to amountLabel_.
    amountBox_ = labelled(u"Ausfallhonorar in Euro"_s, noShowAmount_, 280, &amountLabel_);
    fill(this, card(u"Praxis & Patienten"_s, u"Anrede, Abrechnung & Buchung"_s,
                    {labelled(u"Patienten-Anrede"_s, salutation_, 280), labelled(u"Hausbesuche"_s, homeVisits_, 280),
                     feeBox_, labelled(u"Ausfallhonorar"_s, noShow_, 280), amountBox_,
                     labelled(u"Online-Buchung"_s, online_, 280), labelled(u"Abrechnung"_s, scope_, 280),
                     labelled(u"Briefversand"_s, stationery_, 280), labelled(u"Rezept-Scan"_s, engine_, 280)}));
    // shown_ is still empty at this point, so both amount texts are filled, and from here on
    // shown_ always holds a value.
    setValues({});
}

PracticeSettingsSection::~PracticeSettingsSection() = default;

QString PracticeSettingsSection::noShowAmountLabel() const
{
    return amountLabel_->text();
}

void PracticeSettingsSection::setValues(const Values& v)
{
    // Refill a text only when its value changed, so typing survives unrelated rebuilds.
    if (!shown_ || shown_->homeVisitFeeCents != v.homeVisitFeeCents)
        feeText_->setText(feeText(v.homeVisitFeeCents));
    // The field shows one of two stored amounts, so a change of mode must refill it even if both
    // amounts stay the same. With 1250 cents and 50 percent stored, going from "fixed" to
    // "percent" turns "12,50" into "50". A change of either amount also refills it, including the
    // one not on display.
    if (!shown_ || shown_->noShowFeeMode != v.noShowFeeMode || shown_->noShowFeeCents != v.noShowFeeCents ||
        shown_->noShowFeePercent != v.noShowFeePercent) {
        // Without a mode the Euro text is filled in, but the box around it is hidden further down.
        amountText_->setText(v.noShowFeeMode == u"percent"_s ? percentText(v.noShowFeePercent) : feeText(v.noShowFeeCents));
    }
    // Stored only after the comparisons above; set earlier, it would equal v and the texts would
    // never be refilled.
    shown_ = v;

    salutation_->update(options<SalutationPolicy>(
        kPersonIcon, u"Patienten-Anrede"_s, {SalutationPolicy::informal, SalutationPolicy::formal, SalutationPolicy::ask},
        salutationLabel, v.salutation, [this](const SalutationPolicy& p) {
            if (callbacks_.onSalutation)
                callbacks_.onSalutation(p);
        }));
    homeVisits_->update(options<HomeVisitsOption>(
        kHomeIcon, u"Hausbesuche"_s, {HomeVisitsOption::enabled, HomeVisitsOption::disabled},
        [](const HomeVisitsOption& o) { return label(o); },
        v.homeVisitsEnabled ? HomeVisitsOption::enabled : HomeVisitsOption::disabled, [this](const HomeVisitsOption& o) {
            if (callbacks_.onHomeVisits)
                callbacks_.onHomeVisits(o == HomeVisitsOption::enabled);
        }));
    // The fee is only hidden while home visits are off. Its text and its stored amount stay, so
    // they are there again when visits are switched on.
    feeBox_->setVisible(v.homeVisitsEnabled);
    noShow_->update(options<NoShowFeeOption>(
        kEuroIcon, u"Ausfallhonorar"_s, {NoShowFeeOption::off, NoShowFeeOption::fixed, NoShowFeeOption::percent},
        [](const NoShowFeeOption& o) { return label(o); }, noShowFeeOptionOf(v.noShowFeeMode),
        [this](const NoShowFeeOption& o) {
            // Only the mode is new; both stored amounts go along unchanged. Switching from "fixed"
            // with 1250 cents to "percent" passes "percent", 1250 and the stored percentage, so a
            // receiver that writes all three loses neither amount. Choosing off passes an empty
            // mode.
            if (callbacks_.onNoShowFee && shown_)
                callbacks_.onNoShowFee(noShowModeText(o), shown_->noShowFeeCents, shown_->noShowFeePercent);
        }));
    amountBox_->setVisible(v.noShowFeeMode.has_value());
    // False for an unset mode too. Label and icon follow the same test as the text filled in
    // above, so the three agree on the unit.
    const bool percent = v.noShowFeeMode == u"percent"_s;
    amountLabel_->setText(percent ? u"Ausfallhonorar in Prozent"_s : u"Ausfallhonorar in Euro"_s);
    noShowAmount_->setIcon(percent ? kPercentIcon : kEuroIcon);
    online_->update(options<OnlineBookingOption>(
        kOnlineIcon, u"Online-Buchung"_s,
        {OnlineBookingOption::off, OnlineBookingOption::confirm, OnlineBookingOption::instant},
        [](const OnlineBookingOption& o) { return label(o); }, v.onlineBooking, [this](const OnlineBookingOption& o) {
            if (callbacks_.onOnlineBooking)
                callbacks_.onOnlineBooking(o);
        }));
    scope_->update(options<InsuranceScope>(
        kBillingIcon, u"Abrechnung"_s, {InsuranceScope::both, InsuranceScope::privateOnly, InsuranceScope::statutoryOnly},
        insuranceScopeLabel, v.insuranceScope, [this](const InsuranceScope& s) {
            if (callbacks_.onInsuranceScope)
                callbacks_.onInsuranceScope(s);
        }));
    stationery_->update(options<LetterStationeryOption>(
        kMailIcon, u"Briefversand"_s, {LetterStationeryOption::generated, LetterStationeryOption::ownStationery},
        [](const LetterStationeryOption& o) { return label(o); },
        v.usesOwnLetterStationery ? LetterStationeryOption::ownStationery : LetterStationeryOption::generated,
        [this](const LetterStationeryOption& o) {
            if (callbacks_.onOwnStationery)
                callbacks_.onOwnStationery(o == LetterStationeryOption::ownStationery);
        }));
    engine_->update(options<PrescriptionScanEngine>(
        kScanIcon, u"Rezept-Scan"_s, {PrescriptionScanEngine::ai, PrescriptionScanEngine::ocr},
        [](const PrescriptionScanEngine& e) { return label(e); }, v.scanEngine, [this](const PrescriptionScanEngine& e) {
            if (callbacks_.onScanEngine)
                callbacks_.onScanEngine(e);
        }));
}

// Parses the text and reports either a refusal or the new amount. shown_ is left as it is; it
// changes when the owner calls setValues with the stored result.
void PracticeSettingsSection::submitHomeVisitFee(const QString& text)
{
    const AmountInput input = parseEuroInput(text);
    if (input.error) {
        if (callbacks_.onAmountRefused)
            callbacks_.onAmountRefused(*input.error);
        // Puts the last shown fee back in place of the refused text: with 1250 cents shown, typing
        // "abc" ends at "12,50" again. setValues would not do this, since the fee itself has not
        // changed.
        feeText_->setText(feeText(shown_ ? shown_->homeVisitFeeCents : std::nullopt));
        return;
    }
    // An emptied field or 0 arrives here as an empty amount, which tells the receiver to remove
    // the fee.
    if (callbacks_.onHomeVisitFee)
        callbacks_.onHomeVisitFee(input.amount);
}

// Reads the typed text in the unit of the mode last shown, then passes on all three no-show values
// with just that one amount replaced.
void PracticeSettingsSection::submitNoShowAmount(const QString& text)
{
    if (!shown_)
        return;
    const bool percent = shown_->noShowFeeMode == u"percent"_s;
    // The unit matters: "12,50" is cut to 12 in percent mode, but is read as a Euro amount
    // otherwise.
    const AmountInput input = percent ? parsePercentInput(text) : parseEuroInput(text);
    if (input.error) {
        if (callbacks_.onAmountRefused)
            callbacks_.onAmountRefused(*input.error);
        // Resets the field to the stored amount of the same unit, so refused text does not stay
        // beside the old value.
        amountText_->setText(percent ? percentText(shown_->noShowFeePercent) : feeText(shown_->noShowFeeCents));
        return;
    }
    if (!callbacks_.onNoShowFee)
        return;
    // Mode and the other unit's amount are repeated from shown_, so saving 30 percent leaves a
    // stored 1250 cents untouched. An empty input.amount clears only the active unit; the mode
    // stays on.
    if (percent)
        callbacks_.onNoShowFee(shown_->noShowFeeMode, shown_->noShowFeeCents, input.amount);
    else
        callbacks_.onNoShowFee(shown_->noShowFeeMode, input.amount, shown_->noShowFeePercent);
}
