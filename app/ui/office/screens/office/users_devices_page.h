#pragma once

// The practice page's tab "Benutzer und Geräte": users, invitations and devices in one column, written
// from the view model's state on every change.

#include <memory>

#include <QWidget>

class DevicesSection;
class InvitationsSection;
class OfficeViewModel;
class QVBoxLayout;
class UsersSection;

class UsersDevicesPage final : public QWidget {
    Q_OBJECT
public:
    explicit UsersDevicesPage(std::shared_ptr<OfficeViewModel> viewModel, QWidget* parent = nullptr);

    UsersSection* users() const { return users_; }
    InvitationsSection* invitations() const { return invitations_; }
    DevicesSection* devices() const { return devices_; }

private:
    void render();

    std::shared_ptr<OfficeViewModel> viewModel_;
    QVBoxLayout* column_ = nullptr;
    UsersSection* users_ = nullptr;
    InvitationsSection* invitations_ = nullptr;
    DevicesSection* devices_ = nullptr;
};
