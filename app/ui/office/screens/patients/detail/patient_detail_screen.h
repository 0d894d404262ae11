#pragma once

// One patient's page: a new patient's form, or an existing patient with the header (picture, name,
// therapist and insurance pills) and six tabs: "Stammdaten", "Rezepte / Termine", "Berichte",
// "Beschwerden", "Bilder / Videos / Dokumente" and, unless the window stands upright, "Nachrichten", each
// with its badge and its actions in the bottom bar.
//
// Decided: the view model owns every state; the screen keeps only the discard-dialog mark and what it
// built. The kit's detail frame takes its tabs and header when made, so the frame is made anew when the
// tab set, a badge, the header or a tab jump changes it (once per turn of the event loop); every other
// change goes into the tabs in place, so typing never loses the field. When the patient is deleted (here or
// on another device) the page leaves without asking about changes.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/patients/capture/patient_scanner_dialog.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/ui/office/screens/shared/capture/camera_capture_dialog.h"
#include "app/ui/office/screens/shared/sent_email_recipient_info.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"
#include "app/ui/shared/views/layout/next_turn_render.h"
#include "platform/async/life_guard.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class DetailScreen;
class PatientHeader;
class QVBoxLayout;
class ToastService;

namespace patient_detail {

class ImagesTab;
class MasterDataTab;
class MessagesTab;
class PrescriptionsTab;

enum class PatientTab { stammdaten, rezepte, berichte, beschwerden, bilder, nachrichten };

struct PatientTabEntry {
    PatientTab tab;
    DetailTabItem item;
};

// The actions of a tab in the bottom bar.
struct PatientTabActions {
    BarButton primary;
    BarButton secondary;
    BarButton tertiary;
};

class PatientDetailScreen final : public StackedDetailScreen<PatientDetailViewModel> {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<ToastService> toasts;
        // Opens a page on top (the router's by default).
        std::function<void(QWidget* context, PageRouteInfo route)> navigate;
        // A full page without a route of its own.
        std::function<void(QWidget* context, QString name, std::function<QWidget*()> build)> pushPage;
        // The page of one sent e-mail of the patient; a placeholder page when none.
        std::function<QWidget*(const SentEmail& email, const SentEmailRecipientInfo& recipient)> sentEmailDetail;
        // The page for a free e-mail to the patient; a placeholder page when none.
        std::function<QWidget*(const Patient& patient)> sendMessage;
        // The planner for the patient (its entry source "patient").
        std::function<void(QWidget* context, PatientWithDetails patient)> openPlanner;
        std::function<void(QWidget* context, qint64 therapistId)> openTherapist;
        bool canViewHistory = false;
        std::function<void(const QString& tableName, qint64 recordId)> openHistory;
        // Asks whether to drop unsaved changes; the kit's discard dialog when none. `onDiscard` runs first.
        std::function<QCoro::Task<bool>(QWidget* context, std::function<void()> onDiscard)> confirmDiscard;
        // The merge question; the kit's alert when none.
        std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text)> confirmMerge;
        // Leaves the page (one route back).
        std::function<void(QWidget* context)> leave;
        // The window stands upright; the window's shape when none.
        std::function<bool(const QWidget* context)> isPortrait;
        // The camera views of the photo, video and avatar dialogs; the real cameras when none.
        CameraViewFactory cameraViews;
        // What the scanner dialog captures with.
        PatientScannerDependencies scanner;
        // Opens the scanner dialog over the record; `onCaptured` gets an ID picture, `onCardRead` reads a
        // health card and answers whether the dialog may close. The record's own dialog when none.
        std::function<void(QWidget* context, std::function<void(QByteArray image, std::function<void()> close)> onCaptured,
                           std::function<QCoro::Task<bool>()> onCardRead)>
            openScanner;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
    };

    PatientDetailScreen(std::shared_ptr<PatientDetailViewModel> viewModel, Services services,
                        QWidget* parent = nullptr);
    ~PatientDetailScreen() override;

    // The tabs shown for an existing patient, in order, with labels and badges.
    static std::vector<PatientTabEntry> tabsFor(const PatientDetailViewModel& viewModel, bool portrait);
    static QString mergeText(const Patient& patient);

    // Builds now, whatever is pending.
    void render();
    DetailScreen* frame() const;
    QString pageTitle() const;
    QString pageSubtitle() const;
    QString heroTag() const;
    const std::vector<PatientTabEntry>& tabs() const { return tabs_; }
    QStringList tabLabels() const;
    // The tab shown; "Stammdaten" for an index outside the shown tabs.
    PatientTab currentTab() const;
    int currentTabIndex() const;
    PatientTabActions currentActions() const;
    // The actions' labels: primary, secondary, tertiary ("" for none).
    QStringList actionLabels() const;
    PatientHeader* header() const { return header_; }
    MasterDataTab* masterDataTab() const { return masterData_; }
    PrescriptionsTab* prescriptionsTab() const { return prescriptions_; }
    MessagesTab* messagesTab() const { return messages_; }
    ImagesTab* imagesTab() const { return images_; }
    bool hasLeft() const { return left_; }

    // The page's operations.
    QCoro::Task<void> runSave();
    QCoro::Task<void> openMergeDialog();
    QCoro::Task<void> handleBack();
    void openPlanner();
    void selectTab(int index);
    // The media operations of the tab and the picture dialog.
    QCoro::Task<void> openCamera();
    QCoro::Task<void> openVideoCamera();
    QCoro::Task<void> openAvatarCamera();
    void openScanner();
    void openMediaItem(const PatientImage& item, int index);

protected:
    QWidget* detailBuilder(PatientDetailViewModel& viewModel) override;
    bool onEscPressed(PatientDetailViewModel& viewModel) override;
    // Turning the window upright or back changes the tabs and the columns: the page is laid out anew.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The camera dialog's capture, when the page is still there and it holds bytes.
    QCoro::Task<std::optional<CameraCapture>> captureFromCamera(bool video);
    bool portrait() const;
    QString structureKey() const;
    void rebuildFrame();
    void updateInPlace();
    void updateActions();
    void checkDiscardWarning();
    void leaveAfterDelete();
    PatientTabActions actionsFor(PatientTab tab) const;
    QWidget* tabView(PatientTab tab);
    QWidget* scrolled(QWidget* child);
    QWidget* withHeader(QWidget* view);
    QWidget* newPatientBody();
    PatientHeader* makeHeader();
    void go(PageRouteInfo route);
    void openPage(const QString& name, std::function<QWidget*()> build);
    QCoro::Task<void> showDiscardWarning();
    QCoro::Task<void> correctEmail(SentEmail email);
    void openSentEmail(const SentEmail& email, const SentEmailRecipientInfo& recipient);

    Services services_;
    QWidget* holder_ = nullptr;
    QVBoxLayout* holderLayout_ = nullptr;
    QPointer<DetailScreen> frame_;
    QString builtKey_;
    std::vector<PatientTabEntry> tabs_;
    std::optional<int> requestedTab_;
    PatientHeader* header_ = nullptr;
    MasterDataTab* masterData_ = nullptr;
    PrescriptionsTab* prescriptions_ = nullptr;
    MessagesTab* messages_ = nullptr;
    ImagesTab* images_ = nullptr;
    QWidget* reportsHolder_ = nullptr;
    QWidget* complaintsHolder_ = nullptr;
    QString reportsKey_;
    QString complaintsKey_;
    bool discardShowing_ = false;
    bool ownDelete_ = false;
    bool left_ = false;
    bool attached_ = false;
    std::optional<bool> laidOutPortrait_;
    NextTurnRender nextRender_{this, [this] { render(); }};
    LifeGuard alive_;
};

} // namespace patient_detail
