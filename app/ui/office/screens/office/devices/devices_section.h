#pragma once

// The devices signed in to the practice: label, account, last activity and status of each, and for an
// administrator the remote sign-out and the removal from the list (never for this device).

#include <functional>
#include <vector>

#include <QWidget>

#include "app/ui/office/screens/office/users/users_section.h"
#include "platform/time/clock.h"

class DevicesSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::vector<OfficeDevice> devices;
        QString ownDeviceKey;
        std::function<QString(const std::optional<QString>& uuid)> accountLabelFor;
        bool canManageUserRoles = false;
    };
    struct Callbacks {
        std::function<void(OfficeDevice)> onRemove;
        std::function<void(OfficeDevice)> onSignOut;
    };
    explicit DevicesSection(Callbacks callbacks, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    void setValues(Values values);
    const std::vector<OfficeDevice>& devices() const { return values_.devices; }
    TableBody* body() const { return rows_.body; }
    void askSignOut(const OfficeDevice& device);
    void askRemove(const OfficeDevice& device);

private:
    Callbacks callbacks_;
    const Clock& clock_;
    Values values_;
    SectionRows rows_;
};
