#include "app/ui/office/main/main_nav_item.h"

#include <QStringList>

#include "app/ui/office/navigation/routes.h"

using namespace Qt::StringLiterals;

QString typeName(MainNavItemType type)
{
    switch (type) {
    case MainNavItemType::calendar: return u"calendar"_s;
    case MainNavItemType::patients: return u"patients"_s;
    case MainNavItemType::therapists: return u"therapists"_s;
    case MainNavItemType::invoice: return u"invoice"_s;
    case MainNavItemType::communication: return u"communication"_s;
    case MainNavItemType::statistics: return u"statistics"_s;
    case MainNavItemType::leistungen: return u"leistungen"_s;
    case MainNavItemType::office: return u"office"_s;
    case MainNavItemType::profile: return u"profile"_s;
    }
    return {};
}

const QList<MainNavItem>& mainNavCatalogue()
{
    static const QList<MainNavItem> items{
        {MainNavItemType::calendar, u"Termine"_s, {0xEBCC, SymbolStyle::rounded}, false, CalendarRoute::kName},
        {MainNavItemType::patients, u"Patienten"_s, {0xE6DA, SymbolStyle::rounded}, false, PatientsRoute::kName},
        {MainNavItemType::therapists, u"Therapeuten"_s, {0xE11E, SymbolStyle::rounded}, false, TherapistsRoute::kName},
        {MainNavItemType::invoice, u"Abrechnung"_s, {0xEF6E, SymbolStyle::outlined}, true, InvoiceRoute::kName},
        {MainNavItemType::communication, u"Nachrichten"_s, {0xE159, SymbolStyle::rounded}, false,
         CommunicationRoute::kName},
        {MainNavItemType::statistics, u"Statistik"_s, {0xE26B, SymbolStyle::outlined}, false, StatisticsRoute::kName},
        {MainNavItemType::office, u"Praxis"_s, {0xE4B9, SymbolStyle::rounded}, false, OfficeRoute::kName},
        {MainNavItemType::profile, u"Profil"_s, {0xF0D3, SymbolStyle::rounded}, false, ProfileRoute::kName},
    };
    return items;
}

QList<MainNavItem> mainNavItemsForRole(UserRole role, const std::optional<OfficePermissions>& permissions)
{
    const bool backOffice = permissions ? permissions->can(OfficePermission::backofficeTabs) : role != UserRole::therapist;
    const bool messages = permissions ? permissions->can(OfficePermission::messagesTab) : role != UserRole::therapist;
    QList<MainNavItem> items;
    for (const MainNavItem& item : mainNavCatalogue()) {
        switch (item.type) {
        case MainNavItemType::invoice:
        case MainNavItemType::statistics:
        case MainNavItemType::office:
            if (!backOffice)
                continue;
            break;
        case MainNavItemType::communication:
            if (!messages)
                continue;
            break;
        default:
            break;
        }
        items.append(item);
    }
    return items;
}

QString mainNavKey(UserRole role, const QList<MainNavItem>& items)
{
    QStringList parts{dbValue(role)};
    for (const MainNavItem& item : items)
        parts << typeName(item.type);
    return parts.join(u'-');
}

bool showsFloatingHelp(MainNavItemType type)
{
    switch (type) {
    case MainNavItemType::calendar:
    case MainNavItemType::patients:
    case MainNavItemType::therapists:
    case MainNavItemType::leistungen:
    case MainNavItemType::invoice:
        return true;
    default:
        return false;
    }
}
