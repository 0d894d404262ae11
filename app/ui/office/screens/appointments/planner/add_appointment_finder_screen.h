#pragma once

// The appointment planner's page: the banner, the availability pill, one control bar per plan, the pairing
// row and the multi-week calendar (covered until a therapist is chosen), with "Termine erstellen" and
// "Vorschläge übernehmen" (or "Warteeintrag löschen") at the bottom. It renders the view model's state and
// forwards every action; the questions before creating and before leaving are asked here.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "app/ui/office/screens/appointments/planner/add_appointment_view_model.h"
#include "app/ui/office/screens/appointments/planner/finder_slot_drag.h"
#include "app/ui/office/screens/appointments/planner/planner_screen_texts.h"
#include "app/ui/shared/views/layout/next_turn_render.h"
#include "platform/async/life_guard.h"

class CheckboxDefault;
class DetailScreen;
class FieldText;
class FinderDropZones;
class FinderPlanControlBar;
class HolidayService;
class MultiWeekView;
class QVBoxLayout;
class SkippedPrescriptionBanner;
class ToastService;

class AddAppointmentFinderScreen final : public QWidget {
    Q_OBJECT
public:
    enum class SuggestionChoice { selectedOnly, cancel, takeAll };

    // The questions; the kit's dialogs when empty.
    struct Prompts {
        std::function<QCoro::Task<bool>(QWidget* context, qsizetype pending)> takeOverSuggestions;
        std::function<QCoro::Task<std::optional<SuggestionChoice>>(QWidget* context, qsizetype selected, qsizetype pending)>
            openSuggestions;
        std::function<QCoro::Task<bool>(QWidget* context, QString message)> deleteWaitlistEntry;
        std::function<QCoro::Task<bool>(QWidget* context)> discardChanges;
    };

    // Where the page goes; the router of the page when empty.
    struct Navigation {
        std::function<QStringList()> stackNames;
        std::function<void(const QString& routeName)> popUntil;
        std::function<void()> popToRoot;
        std::function<void()> pop;
    };

    struct Options {
        bool prescriptionStepSkipped = false;
        bool prescriptionJustCreated = false;
        // "Weitere Wochen laden" only when the weeks were not fixed by the caller.
        bool canLoadMoreWeeks = true;
    };

    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::shared_ptr<HolidayService> holidays;
        const Clock* clock = nullptr;
        Prompts prompts;
        Navigation navigation;
    };

    AddAppointmentFinderScreen(std::shared_ptr<AddAppointmentViewModel> viewModel, Options options,
                               Dependencies dependencies, QWidget* parent = nullptr);
    ~AddAppointmentFinderScreen() override;

    AddAppointmentViewModel& viewModel() const { return *viewModel_; }

    // The primary action.
    QCoro::Task<void> handleCreate();
    QCoro::Task<void> deleteWaitlistEntry();
    // Whether a back gesture may leave at once; otherwise the discard question is asked.
    bool mayLeave();

    // What a test reads.
    QString title() const;
    QString primaryLabel() const { return primaryLabel_; }
    QString secondaryLabel() const { return secondaryLabel_; }
    bool isSecondaryEnabled() const { return secondaryEnabled_; }
    DetailScreen* frame() const { return frame_; }
    SkippedPrescriptionBanner* banner() const { return banner_; }
    FieldText* availabilityField() const { return availability_; }
    QWidget* availabilityPill() const { return pill_; }
    bool isAvailabilityBorderRunning() const;
    const QList<FinderPlanControlBar*>& controlBars() const { return bars_; }
    QWidget* pairingRow() const { return pairing_; }
    CheckboxDefault* pairingCheckbox() const { return pairingCheck_; }
    MultiWeekView* calendar() const { return calendar_; }
    QWidget* cover() const { return cover_; }
    QWidget* busyLayer() const { return busy_; }
    FinderDropZones* dropZones() const { return dropZones_; }
    FinderSlotDrag& slotDrag() { return drag_; }
    double calendarTopPadding() const { return topPadding_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void renderBars(const AddAppointmentState& state);
    void renderActions(const AddAppointmentState& state);
    planner_texts::TakeOverBlock takeOverBlock(const AddAppointmentState& state, bool creating) const;
    void renderCalendar(const AddAppointmentState& state);
    void placeOverlays();
    void leaveAfterCreation();
    QCoro::Task<void> askBeforeLeaving();
    void installPopHook();

    std::shared_ptr<AddAppointmentViewModel> viewModel_;
    Options options_;
    Dependencies dependencies_;
    FinderSlotDrag drag_;
    DetailScreen* frame_ = nullptr;
    QWidget* body_ = nullptr;
    SkippedPrescriptionBanner* banner_ = nullptr;
    QWidget* pill_ = nullptr;
    FieldText* availability_ = nullptr;
    QVBoxLayout* barsLayout_ = nullptr;
    QList<FinderPlanControlBar*> bars_;
    QWidget* pairing_ = nullptr;
    CheckboxDefault* pairingCheck_ = nullptr;
    QWidget* calendarArea_ = nullptr;
    MultiWeekView* calendar_ = nullptr;
    QWidget* cover_ = nullptr;
    FinderDropZones* dropZones_ = nullptr;
    QWidget* busy_ = nullptr;
    QString title_;
    QString primaryLabel_;
    QString secondaryLabel_;
    bool secondaryEnabled_ = false;
    QString actionsKey_;
    double topPadding_ = 0;
    QVariantAnimation padding_;
    Subscription dragListening_;
    bool popHookInstalled_ = false;
    NextTurnRender nextRender_{this, [this] { render(); }};
    bool closing_ = false;
    LifeGuard life_;
};
