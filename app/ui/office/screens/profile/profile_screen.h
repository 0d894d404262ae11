#pragma once

// The profile tab: who is in charge at the device and what they can do about their access, the calendar
// preference, feedback, publisher, the legal pages, the licences, the rating and the development tools.
// Builds its widgets once; a change of the view model's state only shows, hides and relabels them.

#include <functional>
#include <memory>

#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/profile/delete_account_flow.h"
#include "app/ui/office/screens/profile/profile_view_model.h"
#include "platform/async/life_guard.h"

class ButtonOutlined;
class QVBoxLayout;
class Section;
class SwitchDefault;
class WrapBox;

class ProfileScreen final : public QWidget {
    Q_OBJECT
public:
    // Where the screen's taps lead: `push` keeps the profile under the new page. The router of the screen's
    // page when not set.
    using Navigate = std::function<void(PageRouteInfo route, bool push)>;

    ProfileScreen(std::shared_ptr<ProfileViewModel> viewModel, DeleteAccountFlow deleteFlow,
                  std::function<QCoro::Task<void>()> rateApp = {}, QWidget* parent = nullptr);
    ~ProfileScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }
    ProfileViewModel& viewModel() const { return *viewModel_; }

    // Null when not shown.
    ButtonOutlined* pinButton() const;
    ButtonOutlined* passwordButton() const;
    ButtonOutlined* resyncButton() const;
    ButtonOutlined* logoutButton() const;
    ButtonOutlined* deleteButton() const;
    SwitchDefault* activePrescriptionSwitch() const;
    Section* debugSection() const;
    Section* signedInSection() const { return signedIn_; }

    // The reload confirmation; "Synchronisieren" runs the reload.
    void confirmForceResync();
    // The development reset of the onboarding.
    void resetOnboarding();

private:
    // The widget while it shows (not hidden), else null.
    template<class W>
    static W* shown(W* widget);
    void render();
    QWidget* buildContent();
    Section* buildDebugSection();
    void go(PageRouteInfo route, bool push);

    std::shared_ptr<ProfileViewModel> viewModel_;
    DeleteAccountFlow deleteFlow_;
    std::function<QCoro::Task<void>()> rateApp_;
    Navigate navigate_;
    LifeGuard life_;
    ButtonOutlined* pin_ = nullptr;
    ButtonOutlined* password_ = nullptr;
    ButtonOutlined* resync_ = nullptr;
    ButtonOutlined* logout_ = nullptr;
    ButtonOutlined* delete_ = nullptr;
    SwitchDefault* switch_ = nullptr;
    QWidget* switchRow_ = nullptr;
    QWidget* pinMissing_ = nullptr;
    WrapBox* buttons_ = nullptr;
    QVBoxLayout* debugHolder_ = nullptr;
    Section* debug_ = nullptr;
    Section* signedIn_ = nullptr;
};
