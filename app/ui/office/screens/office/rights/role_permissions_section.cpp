/*
 * Builds a fixed matrix of widgets once, one row per permission, and afterwards only changes the
 * state of those widgets. The constructor files each check box under its role and permission;
 * setValues looks them up again, resolves the stored deviations to effective rights and writes
 * these into the boxes. A tick is not kept here as a new value: it leaves through onChanged, and
 * the matrix follows the stored map at the next setValues call. Both callbacks may be empty, in
 * which case ticks and resets lead nowhere.
 */
#include "app/ui/office/screens/office/rights/role_permissions_section.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/services/access/office_permissions.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kRightsIcon{0xE8E8}; // verified user
constexpr Symbol kLockIcon{0xE897};
// Order of the header's titles. The rows add the lock first, then receptionist and therapist, so
// both orders have to change together or the titles stand over the wrong cells.
constexpr UserRole kColumns[] = {UserRole::admin, UserRole::receptionist, UserRole::therapist};

// Every row is a layout of its own, so nothing but this fixed cell width keeps titles, locks and
// boxes of one role in line. The stretches on both sides centre the content.
QWidget* centredIn(QWidget* content)
{
    auto* cell = new QWidget;
    cell->setFixedWidth(RolePermissionsSection::kRoleColumnWidth);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(content);
    layout->addStretch();
    return cell;
}

} // namespace

RolePermissionsSection::RolePermissionsSection(RolePermissionsCallbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Inset like the section's title, so the matrix does not touch the card's edge.
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(12);
    column->addWidget(new TextBodyMedium(u"Admins dürfen immer alles. Für Empfang und Therapeuten gilt der Standard; "
                                         "hier lässt er sich enger oder weiter fassen."_s));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new TextTitleSmall(u"Recht"_s), 1);
    for (UserRole role : kColumns)
        header->addWidget(centredIn(new TextTitleSmall(label(role), {.textAlign = Qt::AlignHCenter})));
    column->addLayout(header);

    for (OfficePermission permission : kOfficePermissions) {
        column->addWidget(new SectionDivider);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new TextBodyMedium(label(permission)));
        QColor faded = ThemeHelpers::onPrimary();
        faded.setAlphaF(0.7);
        texts->addWidget(new TextBodySmall(explanation(permission), {.color = faded}));
        row->addLayout(texts, 1);

        auto* adminLock = new IconML(kLockIcon, faded);
        adminLock->setToolTip(u"Admins dürfen immer alles."_s);
        locks_[permission] = adminLock;
        row->addWidget(centredIn(adminLock));
        for (UserRole role : {UserRole::receptionist, UserRole::therapist}) {
            // Role and permission are captured by value, because the loop variables are gone by
            // the time the box is clicked.
            auto* box = new CheckboxDefault(false, [this, role, permission](bool value) {
                if (callbacks_.onChanged)
                    callbacks_.onChanged(role, permission, value);
            });
            box->setAccessibleName(label(permission) + u" – "_s + label(role));
            boxes_[{role, permission}] = box;
            row->addWidget(centredIn(box));
        }
        column->addLayout(row);
    }

    auto* resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(0, 8, 0, 0);
    reset_ = new ButtonOutlined(u"Standard wiederherstellen"_s, {.onPressed = [this] {
                                    if (callbacks_.onReset)
                                        callbacks_.onReset();
                                }});
    resetRow->addWidget(reset_);
    resetRow->addStretch();
    column->addLayout(resetRow);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Section(content, {.title = u"Rollen und Rechte"_s, .icon = kRightsIcon,
                                           .subtitle = u"Was Empfang und Therapeuten dürfen"_s}));
    // Starts without any stored map and without the right to edit, so the boxes are disabled and
    // the reset button is hidden until real values arrive. It has to come last, as it uses boxes_
    // and reset_.
    setValues({});
}

void RolePermissionsSection::setValues(const RolePermissionsValues& values)
{
    for (UserRole role : {UserRole::receptionist, UserRole::therapist}) {
        const OfficePermissions resolved = OfficePermissions::resolve(role, values.rolePermissions);
        for (OfficePermission permission : kOfficePermissions) {
            // at() throws for a missing pair. This holds as long as the constructor loops over the
            // same two roles and the same permissions.
            CheckboxDefault* box = boxes_.at({role, permission});
            box->setValue(resolved.can(permission));
            box->setEnabled(values.canManageUserRoles);
            box->setCursor(values.canManageUserRoles ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    }
    reset_->setVisible(values.canManageUserRoles && hasDeviations(values.rolePermissions));
}

CheckboxDefault* RolePermissionsSection::checkbox(UserRole role, OfficePermission permission) const
{
    const auto found = boxes_.find({role, permission});
    return found == boxes_.end() ? nullptr : found->second;
}

QWidget* RolePermissionsSection::lock(OfficePermission permission) const
{
    return locks_.at(permission);
}

// Judges only whether entries exist and does not compare them with the defaults. A map with an
// empty therapist object has no deviation; one entry inside that object is enough for true, even
// if it repeats the default. A missing map or one that is no object counts as no deviation.
bool RolePermissionsSection::hasDeviations(const std::optional<Row>& rolePermissions)
{
    if (!rolePermissions || !rolePermissions->is_object())
        return false;
    for (const auto& [role, entry] : rolePermissions->items()) {
        if (entry.is_object() && !entry.empty())
            return true;
    }
    return false;
}
