#pragma once

// One prescription's page: viewing, creating and editing it, in three tabs "Übersicht", "Berichte" and
// "Notizen" under the patient's header with the prescription's status pill.
//
// Decided: the view model owns every state; the screen keeps only the discard-dialog mark and what it
// built. The kit's detail frame takes its tabs and header when made, so the frame is made anew only when
// the title, the header or the pill changes; badges change in place and the overview's cards update
// themselves, so typing never loses the field.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_content.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/capture/capture_tabs.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"
#include "app/ui/shared/views/layout/next_turn_render.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class PatientHeader;
class QVBoxLayout;

// The pill beside the header: label, colour, whether it carries an icon, tooltip.
struct PrescriptionPill {
    QString label;
    QColor color;
    bool withIcon = false;
    QString tooltip;
    // Another icon than the pill's usual one.
    std::optional<Symbol> icon;
    // The invoice a click opens.
    std::optional<qint64> invoiceId;
};

struct PrescriptionTabActions {
    BarButton primary;
    BarButton secondary;
    BarButton tertiary;
    // "Termine drucken" beside the others.
    BarButton further;
    // "Rezeptscan senden", on every tab while a scan is stored.
    BarButton sendScan;
};

class PrescriptionDetailScreen final : public StackedDetailScreen<PrescriptionDetailViewModel> {
    Q_OBJECT
public:
    enum class Tab { overview, reports, notes };

    struct Services {
        std::function<void(QWidget* context, PageRouteInfo route)> navigate;
        // Puts a route in place of this page.
        std::function<void(QWidget* context, PageRouteInfo route)> replace;
        std::function<void(QWidget* context, qint64 therapistId)> openTherapist;
        bool canViewHistory = false;
        std::function<void(const QString& tableName, qint64 recordId)> openHistory;
        // Answers true only when the user confirmed; the kit's alert when none.
        std::function<QCoro::Task<bool>(QWidget* context, PrescriptionConfirmQuestion question)> ask;
        // Asks whether to drop unsaved changes; the kit's discard dialog when none. `onDiscard` runs first.
        std::function<QCoro::Task<bool>(QWidget* context, std::function<void()> onDiscard)> confirmDiscard;
        // Books the slot chosen before the prescription was needed; true when booked.
        std::function<QCoro::Task<bool>(QWidget* context, PatientWithDetails patient, PrescriptionWithDetails prescription,
                                        DateTime start, std::optional<qint64> therapistId,
                                        std::optional<int> durationMinutes)>
            bookSlot;
        // Removes the waitlist entry the booking came from.
        std::function<QCoro::Task<void>(std::optional<qint64> entryId)> deleteWaitlistEntry;
        // Leaves the page (one route back).
        std::function<void(QWidget* context)> leave;
        // The screen's width; the window's when none.
        std::function<int()> screenWidth;
        Scheduler* scheduler = &Scheduler::system();
        // Where the scanner dialog gets its picture from.
        CaptureTabsDependencies capture;
    };

    PrescriptionDetailScreen(std::shared_ptr<PrescriptionDetailViewModel> viewModel, PrescriptionDetailRouteArgs args,
                             Services services, QWidget* parent = nullptr);
    ~PrescriptionDetailScreen() override;

    // "Neues Rezept", "Ohne Rezept", "Rezept 03.03.2026", "Rezept ohne Datum".
    static QString titleFor(const std::optional<PrescriptionWithDetails>& prescription);
    // The pill by the screen's rules; none while new.
    static std::optional<PrescriptionPill> pillFor(const PrescriptionDetailViewModel& viewModel);
    // The therapists of the appointments, active ones first, each once.
    static std::vector<Therapist> distinctTherapists(const PrescriptionDetailState& state);

    void render();
    DetailScreen* frame() const;
    QString pageTitle() const { return titleFor(viewModel().state().prescription); }
    QString heroTag() const;
    QString headerSubtitle() const;
    QList<DetailTabItem> tabItems() const;
    Tab currentTab() const;
    void selectTab(int index);
    PrescriptionTabActions currentActions() const;
    // primary, secondary, tertiary ("" for none).
    QStringList actionLabels() const;
    PrescriptionDetailContent* content() const { return content_; }
    PatientHeader* header() const { return header_; }
    QWidget* reportsTab() const { return reportsHolder_; }
    QWidget* notesTab() const { return notesHolder_; }

    // The page's operations.
    QCoro::Task<void> runSave();
    // Checks the appointments and the address, asks, then marks the prescription billable.
    QCoro::Task<void> markAsBillableAction();
    QCoro::Task<void> cancelAppointmentsAction();
    QCoro::Task<bool> ask(PrescriptionConfirmQuestion question);
    // The scanner in a dialog; a new prescription from booking continues to the appointment once saved.
    void openScanner();
    void openFinderInstead();
    void openPatient();

protected:
    QWidget* detailBuilder(PrescriptionDetailViewModel& viewModel) override;
    bool onEscPressed(PrescriptionDetailViewModel& viewModel) override;

private:
    QString structureKey() const;
    void rebuildFrame();
    void updateInPlace();
    void updateActions();
    void checkDiscardWarning();
    QCoro::Task<void> showDiscardWarning();
    QCoro::Task<void> continueToAppointmentAfterCreate();
    QCoro::Task<void> processScan(QByteArray image, QPointer<QWidget> dialog, std::function<void()> close, bool fallbackNew);
    PatientHeader* makeHeader();
    QWidget* withHeader(QWidget* view);
    QWidget* overviewTab();
    void go(PageRouteInfo route);
    int screenWidth() const;

    PrescriptionDetailRouteArgs args_;
    Services services_;
    QWidget* holder_ = nullptr;
    QVBoxLayout* holderLayout_ = nullptr;
    QPointer<DetailScreen> frame_;
    QString builtKey_;
    PrescriptionDetailContent* content_ = nullptr;
    PatientHeader* header_ = nullptr;
    QWidget* reportsHolder_ = nullptr;
    QWidget* notesHolder_ = nullptr;
    QString reportsKey_;
    QString notesKey_;
    bool discardShowing_ = false;
    NextTurnRender nextRender_{this, [this] { render(); }};
    LifeGuard alive_;
};
