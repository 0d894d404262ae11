#pragma once

// The profile tab: who is in charge at the device and what they can do about their access, the calendar
// preference, feedback, publisher, the legal pages, the licences, the rating and the development tools.
// Renders its view model; rebuilt on every change.

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/profile/delete_account_flow.h"
#include "app/ui/office/screens/profile/profile_view_model.h"

class ButtonOutlined;
class QVBoxLayout;
class Section;
class SwitchDefault;

class ProfileScreen final : public QWidget {
    Q_OBJECT
public:
    // Where the screen's taps lead: `push` keeps the profile under the new page. The router of the screen's
    // page when not set.
    using Navigate = std::function<void(PageRouteInfo route, bool push)>;

    ProfileScreen(ProfileViewModel::Dependencies dependencies, DeleteAccountFlow deleteFlow,
                  std::function<QCoro::Task<void>()> rateApp = {}, QWidget* parent = nullptr);
    ~ProfileScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }
    ProfileViewModel& viewModel() const { return *viewModel_; }

    // Null when not shown.
    ButtonOutlined* pinButton() const { return pin_; }
    ButtonOutlined* passwordButton() const { return password_; }
    ButtonOutlined* resyncButton() const { return resync_; }
    ButtonOutlined* logoutButton() const { return logout_; }
    ButtonOutlined* deleteButton() const { return delete_; }
    SwitchDefault* activePrescriptionSwitch() const { return switch_; }
    Section* debugSection() const { return debug_; }
    Section* signedInSection() const { return signedIn_; }

    // The reload confirmation; "Synchronisieren" runs the reload.
    void confirmForceResync();
    // The development reset of the onboarding.
    void resetOnboarding();

private:
    void render();
    QWidget* buildContent();
    void go(PageRouteInfo route, bool push);

    std::unique_ptr<ProfileViewModel> viewModel_;
    DeleteAccountFlow deleteFlow_;
    std::function<QCoro::Task<void>()> rateApp_;
    Navigate navigate_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    ButtonOutlined* pin_ = nullptr;
    ButtonOutlined* password_ = nullptr;
    ButtonOutlined* resync_ = nullptr;
    ButtonOutlined* logout_ = nullptr;
    ButtonOutlined* delete_ = nullptr;
    SwitchDefault* switch_ = nullptr;
    Section* debug_ = nullptr;
    Section* signedIn_ = nullptr;
};
