#pragma once

// The main scaffold's tabs: the catalogue of the eight tab items and which of them a role sees.

#include <optional>

#include <QList>
#include <QString>

#include "app/data/entities/user_role.h"
#include "app/data/services/access/office_permissions.h"
#include "app/ui/shared/views/icons/symbol.h"

// In this order (the index of each is its position).
enum class MainNavItemType { calendar, patients, therapists, invoice, communication, statistics, leistungen, office, profile };

// "calendar", "patients", … as the tab controller's key names them.
QString typeName(MainNavItemType type);

struct MainNavItem {
    MainNavItemType type = MainNavItemType::calendar;
    QString label;
    Symbol icon;
    // Drawn mirrored in right-to-left text.
    bool mirrorInRtl = false;
    // The tab's child route of the main scaffold.
    QString route;

    bool operator==(const MainNavItem&) const = default;
};

// The eight tab items in order; the service catalogue has none (it is reached from the practice area).
const QList<MainNavItem>& mainNavCatalogue();

// The catalogue filtered for the role: calendar, patients, therapists and profile always; invoice,
// statistics and office with the back-office right, communication with the messages right. Without known
// permissions both rights hold for every role except the therapist.
QList<MainNavItem> mainNavItemsForRole(UserRole role, const std::optional<OfficePermissions>& permissions);

// The tab controller's key: the role's text, "-", the items' type names joined with "-".
QString mainNavKey(UserRole role, const QList<MainNavItem>& items);

// The tabs the floating help button of the portrait layout accompanies.
bool showsFloatingHelp(MainNavItemType type);
