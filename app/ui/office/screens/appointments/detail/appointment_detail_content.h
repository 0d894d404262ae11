#pragma once

// One opened appointment rendered into the kit's detail frame: the header (whose appointment, with the
// therapist, the patient and the status pill), the tabs with their badges, and up to four actions that
// change with the selected tab. Which tabs and actions are offered is worked out by the functions below
// from the view model alone. The frame is built anew only when the set of tabs or the header changes;
// otherwise the tab bar, the actions and the tabs' contents are updated in place.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_dialogs.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/layout/next_turn_render.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class AppointmentDetailViewModel;
class DetailScreen;
class HeilpraktikerTab;
class OverviewTab;
class TherapistDayAppointmentNavigator;
class TherapistDayKeyNavigation;
class ToastService;

namespace appointment_detail_page {

enum class TabKind { overview, prescription, otherAppointments, reports, complaints, heilpraktiker, images };

struct TabEntry {
    TabKind kind = TabKind::overview;
    QString label;
    int badge = 0;
    friend bool operator==(const TabEntry&, const TabEntry&) = default;
};

// What of an appointment a page shows, as one text: equal texts need no new rendering.
QString appointmentFingerprint(const Appointment& appointment);

// The tabs in their order, with labels and badges.
QList<TabEntry> tabsFor(const AppointmentDetailViewModel& viewModel, const Clock& clock);
// "Bericht" when narrow, else "Bericht bearbeiten" with a report text and "Bericht erstellen" without.
QString reportLabel(bool narrow, const QString& reportText);
// "Status" when narrow, else "Status ändern".
QString statusLabel(bool narrow);

// The context actions of a tab, in the bar's order: primary, secondary, third, fourth.
struct TabActions {
    BarButton primary;
    BarButton secondary;
    BarButton third;
    BarButton fourth;
};

} // namespace appointment_detail_page

class AppointmentDetailContent final : public QWidget {
    Q_OBJECT
public:
    // Below this window width the long labels get short.
    static constexpr int kNarrowBelow = 450;

    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
        // Opens a page on top (the router's by default) and waits for its result.
        std::function<void(PageRouteInfo route)> navigate;
        std::function<QCoro::Task<std::optional<QVariant>>(PageRouteInfo route)> push;
        // Leaves the page (after the appointment was deleted).
        std::function<void()> close;
        bool mayViewHistory = false;
        std::function<void(const QString& tableName, qint64 recordId)> openHistory;
        // The camera dialogs; without them the camera actions do nothing.
        std::function<QCoro::Task<std::optional<AppointmentDetailPage::Capture>>(QWidget* context, bool video)> capture;
        // Builds the tabs that belong to other parts of the record; none leaves a tab empty.
        std::function<QWidget*(appointment_detail_page::TabKind kind, AppointmentDetailContent& content)> tabView;
    };

    AppointmentDetailContent(std::shared_ptr<AppointmentDetailViewModel> viewModel, Dependencies dependencies,
                             QWidget* parent = nullptr);
    ~AppointmentDetailContent() override;

    AppointmentDetailViewModel& viewModel() const { return *viewModel_; }
    std::shared_ptr<AppointmentDetailViewModel> sharedViewModel() const { return viewModel_; }
    DetailScreen* frame() const;
    OverviewTab* overviewTab() const { return overview_; }
    QList<appointment_detail_page::TabEntry> shownTabs() const { return tabs_; }
    QStringList tabLabels() const;
    // The shown actions' labels in the bar's order (primary first); "" for an empty place.
    QStringList actionLabels() const;
    appointment_detail_page::TabActions currentActions() const;
    TherapistDayAppointmentNavigator* dayNavigator() const { return dayNavigator_; }
    TherapistDayKeyNavigation* keyNavigation() const { return keys_; }
    bool isNarrow() const;
    QString pageTitle() const;
    QString headerTitle() const;
    // Selects a tab by its index among the shown ones.
    void selectTab(int index);
    AppointmentDetailPage page();
    void render();
    // Ends the view model's subscriptions; the page shows nothing new after it.
    void dispose();

    const Clock& clock() const { return *d_.clock; }
    Scheduler& scheduler() const { return *d_.scheduler; }
    // Opens a page on top.
    void openRoute(PageRouteInfo route);

    // The page operations.
    void showChangeStatusDialog();
    void openReport();
    // The report of another appointment of the prescription.
    void openReportOf(const Appointment& appointment);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    appointment_detail_page::TabActions actionsFor(appointment_detail_page::TabKind kind) const;
    void rebuildFrame();
    QWidget* buildHeader();
    QWidget* buildTabView(appointment_detail_page::TabKind kind);
    void applyActions();
    void updateDayNavigation();
    void navigateTo(const AppointmentWithDetails& entry, bool forward);
    QString headerKey() const;

    std::shared_ptr<AppointmentDetailViewModel> viewModel_;
    Dependencies d_;
    QPointer<DetailScreen> frame_;
    QPointer<OverviewTab> overview_;
    QPointer<HeilpraktikerTab> heilpraktiker_;
    QList<QPointer<QWidget>> otherViews_;
    QList<appointment_detail_page::TabEntry> tabs_;
    QString builtHeader_;
    bool builtNarrow_ = false;
    TherapistDayAppointmentNavigator* dayNavigator_ = nullptr;
    QString dayKey_;
    TherapistDayKeyNavigation* keys_ = nullptr;
    NextTurnRender renderLater_;
    bool disposed_ = false;
};
