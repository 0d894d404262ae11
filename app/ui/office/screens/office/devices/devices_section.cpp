/*
 * Shows the practice's devices as a table inside a section. The constructor sets up the columns
 * once; their cell functions read the current values when a cell is asked for, so setValues() only
 * has to swap the values and give the new row count. The two action columns lead to askSignOut()
 * and askRemove(), which put a question first and leave the actual work to the owner's callbacks.
 * The clock is kept as a reference, so it has to outlive the section.
 */
#include "app/ui/office/screens/office/devices/devices_section.h"

#include <QVBoxLayout>

#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDevicesIcon{0xE30A};  // a computer
constexpr Symbol kSignOutIcon{0xE9BA};  // logout
// Minimum screen widths: at 800 the account column shows and the last activity does not.
constexpr int kAccountFrom = 700;
constexpr int kLastSeenFrom = 900;

} // namespace

DevicesSection::DevicesSection(Callbacks callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), clock_(clock)
{
    setObjectName(u"DevicesSection"_s);
    using CatalogueCells::over;
    // Refers to the member itself, not to its present content: setValues() assigns into the same
    // vector object, so the reference stays valid for later devices.
    const std::vector<OfficeDevice>& devices = values_.devices;
    TableColumns columns;
    columns << over({.title = u"Gerät"_s, .flex = 2}, devices, [this](const OfficeDevice& device, int) {
        TableBodyColumn cell;
        const QString details = office_devices::detailsFor(device, values_.ownDeviceKey);
        // The details go on a second line, hence the two lines allowed; a device without details
        // gets its label alone.
        cell.text = details.isEmpty() ? device.label() : device.label() + u'\n' + details;
        cell.maxLines = 2;
        return cell;
    });
    columns << over({.title = u"Konto"_s, .flex = 2, .minScreenWidth = kAccountFrom}, devices,
                    [this](const OfficeDevice& device, int) {
                        // No label function is set until setValues() brings one, and calling an
                        // empty std::function throws.
                        return CatalogueCells::text(values_.accountLabelFor ? values_.accountLabelFor(device.userUuid)
                                                                            : QString());
                    });
    columns << over({.title = u"Zuletzt aktiv"_s, .minScreenWidth = kLastSeenFrom}, devices,
                    [](const OfficeDevice& device, int) {
                        return CatalogueCells::text(DateTimeFormatting::formattedDateTime(device.lastSeenAt));
                    });
    columns << over({.title = u"Status"_s}, devices, [this](const OfficeDevice& device, int) {
        const office_devices::DeviceStatus status = office_devices::statusFor(device, clock_);
        TableBodyColumn cell;
        cell.custom = TableCellPaint{.pill = TableCellPaint::Pill{status.label, status.color, {.tooltip = status.description}}};
        return cell;
    });
    const auto manageable = [this](const OfficeDevice& device) {
        // canManageUserRoles starts as false, so neither action shows before setValues() allows
        // it.
        return values_.canManageUserRoles && device.deviceKey != values_.ownDeviceKey;
    };
    columns << over({.width = CatalogueCells::kActionWidth}, devices, [this, manageable](const OfficeDevice& device, int) {
        // A device whose sign-out is requested or done loses this button but keeps the removal in
        // the next column. The empty cell holds the place.
        if (!manageable(device) || device.signOutAt || device.signOutRequestedAt)
            return TableBodyColumn{};
        // The tap handler holds a copy of the device, as setValues() can replace the list before
        // the tap.
        return CatalogueCells::iconAction(kSignOutIcon, u"Abmelden und Daten löschen"_s, [this, device] { askSignOut(device); });
    });
    columns << over({.width = CatalogueCells::kActionWidth}, devices, [this, manageable](const OfficeDevice& device, int) {
        if (!manageable(device))
            return TableBodyColumn{};
        TableBodyColumn cell = CatalogueCells::deleteAction([this, device] { askRemove(device); });
        cell.actionTooltip = u"Aus der Liste entfernen"_s;
        return cell;
    });
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CatalogueTableOptions options{.columns = columns, .emptyText = u"Noch kein Gerät angemeldet."_s, .emptyIcon = kDevicesIcon};
    rows_ = SectionRows::addTo(column, options, this);
    auto* section = new Section(content, {.title = u"Geräte"_s,
                                          .padding = QMargins(8, 16, 8, 16),
                                          .subtitle = u"Wer ist eingeloggt — Fernabmeldung bei Verlust"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    rows_.show(0);
}

void DevicesSection::setValues(Values values)
{
    // The values go in before the row count: the cells read them by row, so a count ahead of its
    // devices could ask for rows that are not there.
    values_ = std::move(values);
    rows_.show(int(values_.devices.size()));
}

void DevicesSection::askSignOut(const OfficeDevice& device)
{
    // Callback and device are copied into the answer, so it needs neither this section nor the
    // list, which may have changed while the question stood open.
    std::function<void(OfficeDevice)> onSignOut = callbacks_.onSignOut;
    askToConfirm(this, u"Gerät abmelden und Daten löschen?"_s, office_devices::signOutQuestion(device),
                       u"Abmelden und löschen"_s, [onSignOut, device] {
                           if (onSignOut)
                               onSignOut(device);
                       });
}

void DevicesSection::askRemove(const OfficeDevice& device)
{
    std::function<void(OfficeDevice)> onRemove = callbacks_.onRemove;
    askToConfirm(this, u"Gerät entfernen?"_s, office_devices::removeQuestion(device), u"Entfernen"_s,
                       [onRemove, device] {
                           if (onRemove)
                               onRemove(device);
                       });
}
