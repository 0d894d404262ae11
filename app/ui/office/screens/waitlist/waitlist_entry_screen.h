#pragma once

// The editor of one waitlist entry: the availability text with its live preview, the preferred therapist,
// the appointment length (only without a practice preset), the urgency chips, the validity and a note.
// "Speichern" closes the screen once saved; leaving with unsaved changes asks first.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/waitlist/waitlist_entry_view_model.h"
#include "platform/async/life_guard.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class ChipsRow;
class CircularProgressIndicator;
class DetailScreen;
class FieldText;
class QVBoxLayout;
class Section;
class WaitlistAvailabilityPreview;
template<class T>
class FieldDropDown;

class WaitlistEntryScreen final : public QWidget {
    Q_OBJECT
public:
    // Closes the screen; the router pops it when none.
    using Close = std::function<void()>;

    explicit WaitlistEntryScreen(std::shared_ptr<WaitlistEntryViewModel> viewModel, const Clock& clock = Clock::system(),
                                 Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~WaitlistEntryScreen() override;

    void setClose(Close close) { close_ = std::move(close); }

    // Back: closes without unsaved changes, else asks whether to discard them.
    QCoro::Task<void> handleBack();
    // "Speichern": closes once saved.
    QCoro::Task<void> saveAndClose();
    // "Löschen": asks, then deletes and closes.
    QCoro::Task<void> confirmDelete();

    WaitlistEntryViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    // Null while loading.
    FieldText* availabilityField() const { return availability_; }
    WaitlistAvailabilityPreview* preview() const { return preview_; }
    // Null in a practice with one active therapist.
    FieldDropDown<std::optional<qint64>>* therapistField() const { return therapist_; }
    // Null when the practice presets the length.
    FieldDropDown<int>* lengthField() const { return length_; }
    FieldDropDown<int>* validityField() const { return validity_; }
    ChipsRow* urgencyChips() const { return urgency_; }
    FieldText* noteField() const { return note_; }
    Section* section() const { return section_; }
    CircularProgressIndicator* progress() const { return progress_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void buildForm();
    void renderForm();
    void renderBar();
    void renderPreview();
    void close();
    bool mayLeave();

    std::shared_ptr<WaitlistEntryViewModel> viewModel_;
    const Clock& clock_;
    Scheduler& scheduler_;
    Close close_;
    DetailScreen* frame_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    CircularProgressIndicator* progress_ = nullptr;
    Section* section_ = nullptr;
    FieldText* availability_ = nullptr;
    WaitlistAvailabilityPreview* preview_ = nullptr;
    FieldDropDown<std::optional<qint64>>* therapist_ = nullptr;
    FieldDropDown<int>* length_ = nullptr;
    FieldDropDown<int>* validity_ = nullptr;
    ChipsRow* urgency_ = nullptr;
    FieldText* note_ = nullptr;
    // What the bar was last built for: has an entry, is saving.
    std::optional<std::pair<bool, bool>> barBuiltFor_;
    bool closing_ = false;
    bool popHookInstalled_ = false;
    LifeGuard life_;
};
