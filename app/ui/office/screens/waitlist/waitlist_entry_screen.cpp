/*
 * Shows the form for a new or existing waitlist entry and guards the ways out of it. The view
 * model holds the values: field callbacks write to it, and its changed signal runs render(), which
 * brings the title, the buttons and the fields up to date. The form itself is built once, when
 * loading is over, because its set of fields depends on loaded data. Leaving, saving and deleting
 * are coroutines that end in close() and check after each wait that the screen still exists.
 */
#include "app/ui/office/screens/waitlist/waitlist_entry_screen.h"

#include <QAbstractButton>
#include <QPointer>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/waitlist/waitlist_availability_preview.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kEntryIcon{0xE88B};  // hourglass_empty
constexpr Symbol kSaveIcon{0xE161};   // save
constexpr Symbol kRemoveEntryIcon{0xE872}; // delete
constexpr int kFormWidth = 1100;

const QString kUrgencyNormal = u"Normal"_s;
const QString kUrgencyHigh = u"Hoch"_s;

QString validityLabel(int days)
{
    return days == 1 ? u"1 Tag"_s : QString::number(days) + u" Tage"_s;
}

// Empty without a patient; the callers put in their own wording for that case.
QString patientName(const WaitlistEntryViewModel& vm)
{
    return vm.patient ? vm.patient->formattedName() : QString();
}

} // namespace

WaitlistEntryScreen::WaitlistEntryScreen(std::shared_ptr<WaitlistEntryViewModel> viewModel, const Clock& clock,
                                         Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), clock_(clock), scheduler_(scheduler)
{
    setObjectName(u"WaitlistEntryScreen"_s);
    viewModel_->setDialogParent(this);

    // The form grows with the window up to its width and stays centred beyond.
    auto* host = new QWidget;
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    auto* column = new QWidget;
    column->setMaximumWidth(kFormWidth);
    body_ = new QVBoxLayout(column);
    body_->setContentsMargins(0, 0, 0, 0);
    // The stretches of 1, 100 and 1 give the column nearly all the width until it reaches its
    // maximum; from then on the surplus goes evenly to both sides.
    hostLayout->addStretch(1);
    hostLayout->addWidget(column, 100, Qt::AlignTop);
    hostLayout->addStretch(1);
    progress_ = new CircularProgressIndicator(ThemeHelpers::primaryColor(), 32, 3, scheduler_);
    body_->addWidget(progress_, 0, Qt::AlignCenter);

    DetailScreen::Options options;
    options.registrationId = u"waitlist-entry"_s;
    options.scheduler = &scheduler_;
    // The callback cannot wait for a coroutine, so the task is detached and runs on by itself.
    options.onBack = [this] { detach(handleBack()); };
    frame_ = new DetailScreen(u"waitlist-entry"_s, u"Neuer Warteeintrag"_s, host, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &WaitlistEntryScreen::render);
    // Typing refreshes just the preview through this link, without a pass over the whole form.
    connect(viewModel_->availabilityController.get(), &TextController::textChanged, this,
            &WaitlistEntryScreen::renderPreview);
    render();
}

WaitlistEntryScreen::~WaitlistEntryScreen()
{
    // The order matters: expiring first tells waiting coroutines that the screen is gone, and
    // disconnecting before dispose() keeps late signals from reaching a half-destroyed widget. The
    // view model may live on, since a running save or delete shares it.
    life_.expire();
    viewModel_->disconnect(this);
    viewModel_->availabilityController->disconnect(this);
    viewModel_->dispose();
}

void WaitlistEntryScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (popHookInstalled_)
        return;
    // Show events come again each time the screen is shown. The flag is set before the attempt, so
    // a failed router lookup is not repeated either.
    popHookInstalled_ = true;
    try {
        // The hook may be called after the screen is gone; the QPointer is null then and leaving
        // is allowed.
        const QPointer<WaitlistEntryScreen> self(this);
        routerOf(this).setPopHook(this, [self] { return !self || self->mayLeave(); });
    } catch (...) {
        // Alone in a test window: no router pops it.
    }
}

void WaitlistEntryScreen::render()
{
    const WaitlistEntryViewModel& vm = *viewModel_;
    const QString title = vm.entry ? u"Warteeintrag bearbeiten"_s : u"Neuer Warteeintrag"_s;
    if (frame_->title() != title)
        frame_->setTitle(title);
    renderBar();
    progress_->setVisible(vm.isLoading);
    // Nothing below may run while loading. If a form already stands, it keeps its last values
    // until loading ends.
    if (vm.isLoading)
        return;
    if (!section_)
        buildForm();
    renderForm();
}

void WaitlistEntryScreen::renderBar()
{
    const WaitlistEntryViewModel& vm = *viewModel_;
    // These two flags decide the buttons, so the bar is replaced only when one of them changes.
    // Without a bar nothing is recorded, and the next render tries again.
    const std::pair<bool, bool> wanted{vm.entry.has_value(), vm.isSaving};
    if (barBuiltFor_ == wanted || !frame_->bottomBar())
        return;
    barBuiltFor_ = wanted;
    BarButton save{u"Speichern"_s, [this] { detach(saveAndClose()); }, kSaveIcon, {}};
    if (vm.isSaving)
        save.disabledHint = u"Wird gespeichert …"_s;
    // Stays empty for a new entry, as there is nothing to delete yet.
    BarButton remove;
    if (vm.entry)
        remove = {u"Löschen"_s, [this] { detach(confirmDelete()); }, kRemoveEntryIcon, {}};
    frame_->bottomBar()->setButtons(remove, {}, {}, {}, save);
}

void WaitlistEntryScreen::buildForm()
{
    WaitlistEntryViewModel& vm = *viewModel_;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(16);

    FieldText::Options availability;
    availability.label = u"Verfügbarkeit"_s;
    availability.controller = vm.availabilityController;
    availability.multiline = true;
    availability.minLines = 2;
    availability.maxLines = std::nullopt;
    availability.hint = u"z. B. Jeden Mittwoch und Freitag ab 17 Uhr"_s;
    availability_ = new FieldText(std::move(availability));
    column->addWidget(availability_);

    // Starts with default values; render() calls renderForm() right after the build, which
    // supplies the real ones.
    preview_ = new WaitlistAvailabilityPreview({}, clock_, scheduler_);
    column->addWidget(preview_);

    // The therapist and length fields are left out where there is no choice to make. Their
    // pointers then stay null, which renderForm() tests before updating them.
    if (!vm.isSingleTherapistPractice()) {
        therapist_ = new FieldDropDown<std::optional<qint64>>({}, scheduler_);
        column->addWidget(therapist_);
    }
    if (!vm.presetMinutes) {
        length_ = new FieldDropDown<int>({}, scheduler_);
        column->addWidget(length_);
    }
    // Any chosen text other than "Hoch" is stored as "normal". The order of the two labels matters
    // as well, because renderForm() tells the chips apart by index.
    urgency_ = new ChipsRow(u"Dringlichkeit"_s, {kUrgencyNormal, kUrgencyHigh}, {}, [this](const QString& chosen) {
        viewModel_->setUrgency(chosen == kUrgencyHigh ? u"high"_s : u"normal"_s);
    });
    column->addWidget(urgency_);
    validity_ = new FieldDropDown<int>({}, scheduler_);
    column->addWidget(validity_);

    FieldText::Options note;
    note.label = u"Notiz"_s;
    note.controller = vm.noteController;
    note.multiline = true;
    note.minLines = 2;
    note.maxLines = std::nullopt;
    note_ = new FieldText(std::move(note));
    column->addWidget(note_);

    Section::Options section;
    section.title = vm.patient ? patientName(vm) : u"Patient"_s;
    section.subtitle = u"Wartet auf einen Termin"_s;
    section.icon = kEntryIcon;
    section.dark = false;
    // A set section_ marks the form as built, so render() does not come here twice.
    section_ = new Section(inner, section);
    body_->addWidget(section_);

    // Done in the single build and not in renderForm(), so later updates do not pull the focus
    // away from another field.
    if (QWidget* editor = availability_->editor())
        editor->setFocus();
}

// Pushes the view model's values into the fields. The callbacks handed over here only write to the
// view model, and the fields follow when its changed signal leads back to this method.
void WaitlistEntryScreen::renderForm()
{
    WaitlistEntryViewModel& vm = *viewModel_;
    renderPreview();
    if (therapist_) {
        FieldDropDown<std::optional<qint64>>::Options options;
        options.label = u"Bevorzugter Therapeut"_s;
        // The empty id comes first and stands for no preference.
        options.items.append(std::nullopt);
        for (const Therapist& therapist : vm.selectableTherapists())
            options.items.append(therapist.id);
        options.value = std::make_optional(vm.selectedTherapistId); // "Egal" is a chosen item too
        // The label function keeps its own copy of the therapists, so it does not depend on the
        // view model later. It searches the full list, not just the selectable one; an empty or
        // unknown id ends at "Egal".
        options.itemLabel = [therapists = vm.therapists](const std::optional<qint64>& id) {
            for (const Therapist& therapist : therapists) {
                if (id && therapist.id == id)
                    return therapist.formattedName();
            }
            return u"Egal"_s;
        };
        options.onChanged = [this](const std::optional<qint64>& id) { viewModel_->setTherapist(id); };
        therapist_->update(std::move(options));
    }
    if (length_) {
        FieldDropDown<int>::Options options;
        options.label = u"Terminlänge"_s;
        for (int minutes : vm.durationOptions())
            options.items.append(minutes);
        options.value = vm.appointmentMinutes;
        options.itemLabel = [](const int& minutes) { return formatDuration(minutes); };
        options.onChanged = [this](const int& minutes) { viewModel_->setAppointmentMinutes(minutes); };
        length_->update(std::move(options));
    }
    const bool high = vm.urgency == u"high";
    const QList<QAbstractButton*> chips = urgency_->chips();
    for (int i = 0; i < chips.size(); ++i) {
        // Index 1 is "Hoch". With high urgency, chip 0 gives false == true, so unselected, and
        // chip 1 gives true == true, so selected; with normal urgency it is the other way round.
        const bool selected = (i == 1) == high;
        if (chips[i]->isChecked() != selected) {
            chips[i]->setChecked(selected);
            chips[i]->updateGeometry();
        }
    }
    FieldDropDown<int>::Options validity;
    validity.label = u"Gültig für (Tage, max. 14)"_s;
    for (int days = 1; days <= 14; ++days)
        validity.items.append(days);
    validity.value = vm.durationDays;
    validity.itemLabel = [](const int& days) { return validityLabel(days); };
    validity.onChanged = [this](const int& days) { viewModel_->setDuration(days); };
    validity_->update(std::move(validity));
}

void WaitlistEntryScreen::renderPreview()
{
    // The text controller is connected before the form exists, so a text change during loading can
    // arrive here without a preview.
    if (!preview_)
        return;
    const WaitlistEntryViewModel& vm = *viewModel_;
    const auto [start, end] = vm.previewHourWindow();
    preview_->setValues({.availabilityText = vm.availabilityController->text(),
                         .days = vm.durationDays,
                         .startHour = start,
                         .endHour = end,
                         .showWeekends = vm.previewShowWeekends(),
                         .color = vm.selectedTherapistColor()});
}

void WaitlistEntryScreen::close()
{
    // Must be set before the pop: the pop hook asks mayLeave(), and after a confirmed discard the
    // changes still count as unsaved, so the question would come up again.
    closing_ = true;
    // A close_ callback takes the place of the router entirely.
    if (close_) {
        close_();
        return;
    }
    try {
        routerOf(this).pop();
    } catch (...) {
    }
}

bool WaitlistEntryScreen::mayLeave()
{
    if (closing_ || !viewModel_->hasUnsavedChanges())
        return true;
    // The hook needs its answer at once and cannot wait for a dialog. So this pop is refused, and
    // handleBack() asks the user and closes the screen itself if the changes may go.
    detach(handleBack());
    return false;
}

QCoro::Task<void> WaitlistEntryScreen::handleBack()
{
    // Taken before the wait, because life_ is a member and must not be read once the screen may be
    // gone. After the wait the token is tested before anything else of the screen is touched.
    const LifeGuard::Token alive = life_.token();
    if (!viewModel_->hasUnsavedChanges()) {
        close();
        co_return;
    }
    const std::optional<bool> discard = co_await DialogDiscardChanges::show(this);
    // A dialog closed without an answer gives no value, which counts like a refusal: the screen
    // stays open.
    if (!alive || discard != true)
        co_return;
    close();
}

QCoro::Task<void> WaitlistEntryScreen::saveAndClose()
{
    const LifeGuard::Token alive = life_.token();
    // The local pointer keeps the view model alive until the save ends, even if the screen is
    // destroyed meanwhile.
    const std::shared_ptr<WaitlistEntryViewModel> vm = viewModel_;
    const bool saved = co_await vm->save();
    // After a failed save the screen stays open with the input still in place.
    if (!alive || !saved)
        co_return;
    close();
}

QCoro::Task<void> WaitlistEntryScreen::confirmDelete()
{
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<WaitlistEntryViewModel> vm = viewModel_;
    const QString name = patientName(*vm);
    DialogAlert::Options options;
    options.title = u"Warteeintrag löschen?"_s;
    // Without a patient name the sentence reads "Der Warteeintrag von diesem Patienten wird
    // gelöscht."
    options.message = u"Der Warteeintrag von "_s + (name.isEmpty() ? u"diesem Patienten"_s : name) + u" wird gelöscht."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    const std::optional<bool> answer = co_await DialogAlert::show(this, std::move(options));
    if (!alive || answer != true)
        co_return;
    const bool deleted = co_await vm->deleteEntry();
    // Checked a second time, because the screen can also vanish while the deletion runs.
    if (!alive || !deleted)
        co_return;
    close();
}
