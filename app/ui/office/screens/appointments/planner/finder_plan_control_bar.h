/*
 * Holds the state and the child widgets of one bar. A caller hands over a values struct and a
 * callbacks struct together through setContent, and the bar keeps both as members. The child
 * widgets are raw pointers that start null, and the accessors return them as they are, so a reader
 * sees the live controls. Height follows from width, so a parent layout has to go through
 * heightForWidth instead of a fixed size.
 */
#pragma once

// One plan's control bar in the planner: a header with the prescription (marker, label, open count, move
// and switch buttons) when the bar belongs to a prescription, then the plan's controls (therapists,
// frequency, treatments, duration, amount) in one to five columns by the bar's width.

#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QWidget>

#include "app/data/entities/appointment_frequency.h"
#include "app/data/entities/appointments_amount.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/treatment.h"

// These types appear here only as pointers, so a declaration is enough. Code that calls into one
// of them has to include its own header.
class QLabel;
class StatusPill;
class TextTitleSmall;
class TooltipDefault;
template<class T>
class EditableDropDown;
template<class T>
class EditableDropDownMultiSelect;

// Plain data without any link to the callbacks. Offered and chosen entries are separate lists, so
// a choice is stated by repeating the entity in the chosen list, not by a flag on the offered one.
struct FinderPlanControlBarValues {
    std::optional<PrescriptionWithDetails> prescription;
    bool active = true;
    std::vector<PrescriptionWithDetails> alternatives;
    bool showTherapistPicker = true;
    std::vector<Therapist> offeredTherapists;
    std::vector<Therapist> chosenTherapists;
    std::optional<AppointmentFrequency> frequency;
    std::optional<AppointmentsAmount> amount;
    std::optional<int> duration;
    std::vector<Treatment> offeredTreatments;
    std::vector<Treatment> chosenTreatments;
    QList<int> durationOptions;
};

// A callback left empty hides (or disables) what it would serve.
struct FinderPlanControlBarCallbacks {
    // Also decides isHeaderTappable(): the header counts as tappable exactly while this one is
    // set.
    std::function<void()> onActivate;
    std::function<void()> onMoveUp;
    std::function<void()> onMoveDown;
    std::function<void(const PrescriptionWithDetails&)> onSwitch;
    // Reports one therapist and a flag per call, not the whole new selection, so the receiver has
    // to keep the list itself. onTreatmentToggled has the same form.
    std::function<void(const Therapist&, bool)> onTherapistToggled;
    std::function<void(AppointmentFrequency)> onFrequency;
    std::function<void(const Treatment&, bool)> onTreatmentToggled;
    std::function<void(int)> onDuration;
    std::function<void(AppointmentsAmount)> onAmount;
};

class FinderPlanControlBar final : public QWidget {
    Q_OBJECT
public:
    using Values = FinderPlanControlBarValues;
    using Callbacks = FinderPlanControlBarCallbacks;

    explicit FinderPlanControlBar(QWidget* parent = nullptr);
    ~FinderPlanControlBar() override;

    // Takes both structs by value, so a caller can move them in. There is no setter for a single
    // field: to change one value, pass the full set again.
    void setContent(Values values, Callbacks callbacks);

    // What a test reads.
    bool hasHeader() const;
    QString headerText() const;
    QString openText() const;
    QStringList buttonTooltips() const;
    // The reference points into the bar, so it must not be kept beyond the bar's life.
    const Callbacks& callbacks() const { return callbacks_; }
    bool isHeaderTappable() const { return static_cast<bool>(callbacks_.onActivate); }
    bool isFrequencyShown() const;
    int columns() const { return columns_; }
    QWidget* header() const { return header_; }
    // The switch button's tooltip widget (hidden without alternatives).
    TooltipDefault* switchButton() const { return switch_; }
    TooltipDefault* moveUpButton() const { return moveUp_; }
    TooltipDefault* moveDownButton() const { return moveDown_; }
    EditableDropDownMultiSelect<Therapist>* therapistPicker() const { return therapists_; }
    EditableDropDown<AppointmentFrequency>* frequencyPicker() const { return frequency_; }
    EditableDropDownMultiSelect<Treatment>* treatmentPicker() const { return treatments_; }
    EditableDropDown<int>* durationPicker() const { return duration_; }
    EditableDropDown<AppointmentsAmount>* amountPicker() const { return amount_; }
    QList<QWidget*> visibleControls() const;

    void openSwitchDialog();

    QSize sizeHint() const override;
    // With true, Qt's layouts ask heightForWidth() for the height. They have to, since a narrower
    // bar has fewer columns and so more rows of controls.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Qt calls this only for objects on which the bar was installed as event filter.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeControls();
    int controlsHeight(int innerWidth) const;
    int headerHeight() const;

    Values values_;
    Callbacks callbacks_;
    QWidget* header_ = nullptr;
    QWidget* marker_ = nullptr;
    TextTitleSmall* label_ = nullptr;
    StatusPill* pill_ = nullptr;
    QString pillText_;
    TooltipDefault* moveUp_ = nullptr;
    TooltipDefault* moveDown_ = nullptr;
    TooltipDefault* switch_ = nullptr;
    QWidget* controls_ = nullptr;
    EditableDropDownMultiSelect<Therapist>* therapists_ = nullptr;
    EditableDropDown<AppointmentFrequency>* frequency_ = nullptr;
    EditableDropDownMultiSelect<Treatment>* treatments_ = nullptr;
    EditableDropDown<int>* duration_ = nullptr;
    EditableDropDown<AppointmentsAmount>* amount_ = nullptr;
    // Starts at the lowest count of the one to five columns.
    int columns_ = 1;
};
