// The role-rights operations of the practice page.

#include "app/data/services/notify/toast_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Writes the practice row's rights column (null: the defaults); false when nothing was stored.
QCoro::Task<bool> storeRolePermissions(std::shared_ptr<UniversalEntityService> entities, qint64 officeId, Row rights,
                                       QString operation)
{
    try {
        QCoro::Task<bool> writing = entities->updateFields<Office>(officeId, Row{{"role_permissions", std::move(rights)}});
        // Awaiting inside the try is what lets the catch see a failure that happens during the
        // write.
        co_return co_await writing;
    } catch (...) {
        devLog(u"❌ "_s + operation + u" failed: "_s + describeError(std::current_exception()));
    }
    co_return false;
}

} // namespace

// Shows the new right at once and stores it afterwards; if storing fails, the office held before
// the change is put back and a toast reports it.
QCoro::Task<void> OfficeViewModel::setRolePermission(UserRole role, OfficePermission permission, bool value)
{
    const std::optional<Office> previous = state().office;
    if (!previous || !previous->id || !canManageUserRoles() || !d_.entities)
        co_return;
    // Overrides exist for these two roles only, so a call for another role ends without a toast.
    if (role != UserRole::receptionist && role != UserRole::therapist)
        co_return;
    const Row rights = OfficePermissions::withOverride(previous->rolePermissions, role, permission, value);
    Office changed = *previous;
    changed.rolePermissions = rights;
    update([&](OfficeState& s) {
        s.office = changed;
        ++s.revision;
    });

    // Taken before the wait, because the view model may be gone when the coroutine resumes; the
    // token lives in the coroutine frame and can still be asked then.
    const auto alive = lifeToken();
    QCoro::Task<bool> storing = storeRolePermissions(d_.entities, *previous->id, rights, u"setRolePermission"_s);
    const bool written = co_await storing;
    if (!alive || written)
        co_return;
    update([&](OfficeState& s) {
        s.office = previous;
        ++s.revision;
    });
    toastService().logError(dialogParent(), u"Recht konnte nicht gespeichert werden."_s);
}

// Stores null instead of an override set. Unlike setRolePermission it leaves the state untouched,
// so there is nothing to roll back on failure.
QCoro::Task<void> OfficeViewModel::resetRolePermissions()
{
    const std::optional<Office> office = state().office;
    if (!office || !office->id || !canManageUserRoles() || !d_.entities)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<bool> storing = storeRolePermissions(d_.entities, *office->id, nullptr, u"resetRolePermissions"_s);
    const bool written = co_await storing;
    if (!alive)
        co_return;
    if (written)
        toastService().logInfo(dialogParent(), u"Rechte auf den Standard zurückgesetzt."_s);
    else
        toastService().logError(dialogParent(), u"Rechte konnten nicht zurückgesetzt werden."_s);
}
