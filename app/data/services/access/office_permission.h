#pragma once

// The twelve rights a role may hold. Each has a stable key (how a practice stores a deviation from the
// defaults), a German label and the explanation the rights editor shows.

#include <array>

#include <QString>

#include "app/data/entities/user_role.h"

enum class OfficePermission {
    backofficeTabs,
    messagesTab,
    changeAppointmentTimes,
    changeAppointmentTimesOnMobile,
    deleteRecords,
    viewHistory,
    manageTherapists,
    createTherapists,
    editTherapistImage,
    manageAbsences,
    officeSettings,
    financeStatistics,
};

// Every right in declaration order, the order rights are listed and resolved in.
inline constexpr std::array<OfficePermission, 12> kOfficePermissions{
    OfficePermission::backofficeTabs,     OfficePermission::messagesTab,
    OfficePermission::changeAppointmentTimes, OfficePermission::changeAppointmentTimesOnMobile,
    OfficePermission::deleteRecords,      OfficePermission::viewHistory,
    OfficePermission::manageTherapists,   OfficePermission::createTherapists,
    OfficePermission::editTherapistImage, OfficePermission::manageAbsences,
    OfficePermission::officeSettings,     OfficePermission::financeStatistics,
};

// "backoffice_tabs", "messages_tab", ...
QString key(OfficePermission permission);
QString label(OfficePermission permission);
QString explanation(OfficePermission permission);

// Whether the role holds the right when the practice stores no deviation: the admin every right; a
// therapist exactly the appointment-time rights and the therapist image; a receptionist all but creating
// therapists, the finance statistics and the practice settings.
bool defaultFor(OfficePermission permission, UserRole role);
