/*
 * Works out which rights a single row write needs and whether a member's roles hold them.
 * `requiredRights` walks the table of guarded writes, keeps the entries whose guard fires on the
 * rows before and after, leaves out those excused because the row is the caller's own, and
 * collects the rights of the rest. `allowed` then tests that list against the roles, asking
 * `holds`, which puts the practice's stored deviations before `defaultFor`. The only state is
 * constant tables, so the answers depend on the arguments alone.
 */
#include "platform/backend/role_rights.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace role_rights {

namespace {

const QString deletedColumn = u"deleted"_s;
const QString statusColumn = u"status"_s;

// A missing row, a row that is no object and a missing column all read as null, so a column that
// is absent compares equal to one stored as null. The result refers into `row` or to the static
// null and must not outlive the row.
const Row& field(const Row* row, const QString& column)
{
    static const Row null;
    if (!row || !row->is_object())
        return null;
    const auto found = row->find(column.toStdString());
    return found == row->end() ? null : *found;
}

// Only a JSON true counts; null, 1 and the text "true" do not.
bool isTrue(const Row& value)
{
    return value.is_boolean() && value.get<bool>();
}

// The comparison is exact, so a null status or "Requested" counts as not requested.
bool isRequested(const Row& status)
{
    return status.is_string() && rowString(status) == u"requested";
}

// Whether an update changed anything but the stamps.
bool anyChange(const Row* before, const Row* after)
{
    if (!before || !after || !after->is_object())
        return false;
    // Only the columns of `after` are compared. An update that moves nothing but "updated_at"
    // gives false, while one that also changes a name gives true.
    for (const auto& [key, value] : after->items()) {
        if (key == "updated_at" || key == "created_at")
            continue;
        if (field(before, QString::fromStdString(key)) != value)
            return true;
    }
    return false;
}

// Whether the row belongs to the caller's account (GuardedWrite::ownerColumn).
bool ownRow(const GuardedWrite& guarded, Operation operation, const Row* before, const Row* after, const QString& account)
{
    // Entries without an owner column excuse nobody, and neither does a call without an account.
    if (guarded.ownerColumn.isEmpty() || account.isEmpty())
        return false;
    const Row mine = rowValue(account);
    // An insert has no stored row, so the new row has to name the caller.
    if (operation == Operation::Insert)
        return field(after, guarded.ownerColumn) == mine;
    // For a stored row the owner before the write decides: writing one's own id into another
    // account's row does not make it one's own.
    if (field(before, guarded.ownerColumn) == mine)
        return true;
    // A row its account let go, taken over by the caller.
    return operation == Operation::Update && !guarded.releasedColumn.isEmpty()
           && (field(before, guarded.ownerColumn).is_null() || !field(before, guarded.releasedColumn).is_null())
           && field(after, guarded.ownerColumn) == mine;
}

bool applies(const GuardedWrite& guarded, Operation operation, const Row* before, const Row* after)
{
    switch (guarded.guard) {
    case Guard::Insert:
        return operation == Operation::Insert;
    case Guard::Delete:
        return operation == Operation::Delete;
    // Inserts and deletes fire at once; an update must change more than its stamps.
    case Guard::AnyWrite:
        return operation != Operation::Update || anyChange(before, after);
    // Writing a listed column with the value it already has does not fire, so a client may send
    // the full row back.
    case Guard::ColumnChange:
        return operation == Operation::Update
               && std::any_of(guarded.columns.begin(), guarded.columns.end(),
                              [&](const QString& column) { return field(before, column) != field(after, column); });
    // Fires on the step to deleted: an insert that arrives deleted, or an update from false, null
    // or absent to true. A further update of a row already deleted does not fire.
    case Guard::SetDeleted:
        return operation != Operation::Delete && isTrue(field(after, deletedColumn))
               && (operation == Operation::Insert || !isTrue(field(before, deletedColumn)));
    // Handing in a request is free, deciding it is not: inserting "requested" does not fire,
    // inserting "approved" does. An update from "requested" to "requested" passes, but one that
    // enters or leaves that status fires. Deletes never fire here.
    case Guard::StatusNotRequested:
        if (operation == Operation::Insert)
            return !isRequested(field(after, statusColumn));
        return operation == Operation::Update && anyChange(before, after)
               && (!isRequested(field(before, statusColumn)) || !isRequested(field(after, statusColumn)));
    }
    return false;
}

} // namespace

Role roleOf(const Row& roleValue)
{
    // A role that is not text, null included, is settled before it is read as a string.
    if (!roleValue.is_string())
        return Role::admin;
    const QString text = rowString(roleValue).trimmed().toLower();
    if (text == u"therapist")
        return Role::therapist;
    if (text == u"receptionist")
        return Role::receptionist;
    return Role::admin;
}

// These texts are also the keys under which `holds` looks up a role's stored deviations, so they
// must stay equal to the keys in `role_permissions`.
QString roleText(Role role)
{
    switch (role) {
    case Role::admin:
        return u"admin"_s;
    case Role::therapist:
        return u"therapist"_s;
    case Role::receptionist:
        return u"receptionist"_s;
    }
    return u"admin"_s;
}

// This list is closed: for roles other than the administrator, `defaultFor` and `holds` refuse a
// key that is not in it, even when the practice stores true for it. A new right has to be entered
// here first.
const QStringList& rightKeys()
{
    static const QStringList keys{
        u"backoffice_tabs"_s,   u"messages_tab"_s,      u"change_appointment_times"_s, u"change_appointment_times_mobile"_s,
        u"delete_records"_s,    u"view_history"_s,      u"manage_therapists"_s,        u"create_therapists"_s,
        u"edit_therapist_image"_s, u"manage_absences"_s, u"office_settings"_s,          u"finance_statistics"_s,
    };
    return keys;
}

bool defaultFor(const QString& right, Role role)
{
    if (role == Role::admin)
        return true;
    // The check must come before the receptionist's rule, which only names exceptions and would
    // otherwise grant an unknown key.
    if (!rightKeys().contains(right))
        return false;
    if (role == Role::therapist)
        return right == u"change_appointment_times" || right == u"change_appointment_times_mobile"
               || right == u"edit_therapist_image";
    // Nine of the twelve keys remain for the receptionist; the therapist has the three named
    // above.
    return right != u"create_therapists" && right != u"finance_statistics" && right != u"office_settings";
}

bool holds(Role role, const Row& rolePermissions, const QString& right)
{
    // Answered before the stored deviations are read, so a practice cannot take a right from its
    // administrators.
    if (role == Role::admin)
        return true;
    if (!rightKeys().contains(right))
        return false; // what only administrators may do is never widened
    // With {"therapist": {"delete_records": true}} a therapist may delete records although the
    // default says no. A stored false takes a default right away in the same way; the text "true"
    // or null is no boolean and falls through to the default.
    if (rolePermissions.is_object()) {
        const auto entry = rolePermissions.find(roleText(role).toStdString());
        if (entry != rolePermissions.end() && entry->is_object()) {
            const auto stored = entry->find(right.toStdString());
            if (stored != entry->end() && stored->is_boolean())
                return stored->get<bool>();
        }
    }
    return defaultFor(right, role);
}

// The second "office" entry of `guardedWrites` watches these columns. A practice column missing
// here can be changed without "office_settings", so a new setting belongs in this list.
const QStringList& officeSettingsColumns()
{
    static const QStringList columns{
        // the settings cards
        u"appointment_slot_length"_s, u"appointment_duration_preset"_s, u"show_weekends"_s, u"scheduling_mode"_s,
        u"room_management_enabled"_s, u"patient_salutation"_s, u"home_visits_enabled"_s, u"home_visit_fee_cents"_s,
        u"no_show_fee_mode"_s, u"no_show_fee_cents"_s, u"no_show_fee_percent"_s, u"online_booking_enabled"_s,
        u"online_booking_auto_confirm"_s, u"insurance_scope"_s, u"uses_own_letter_stationery"_s, u"scan_engine"_s,
        u"gkv_enabled"_s,
        // the automatic reminders
        u"auto_send_payment_reminders"_s, u"payment_reminder_after_days"_s, u"dunning_after_reminder_days"_s,
        u"invoice_dunning_after_days"_s, u"auto_send_dunning"_s, u"dunning_fee_cents"_s,
        // the DATEV numbers
        u"datev_consultant_number"_s, u"datev_client_number"_s, u"datev_revenue_account"_s,
        // the questionnaire PIN
        u"questionnaire_pin_hash"_s, u"questionnaire_pin_salt"_s,
        // the messaging settings
        u"messaging_enabled"_s, u"appointment_reminder_enabled"_s, u"birthday_greeting_enabled"_s,
        u"wrong_amount_notice_enabled"_s, u"auto_send_payment_reminder_mails"_s, u"auto_send_dunning_mails"_s,
        u"auto_send_open_appointments_mails"_s, u"auto_send_recall_mails"_s, u"auto_send_birthday_mails"_s,
        u"auto_send_review_request_mails"_s, u"open_appointments_reminder_enabled"_s, u"review_request_enabled"_s,
        u"review_request_after_days"_s, u"recall_enabled"_s, u"recall_after_days"_s,
    };
    return columns;
}

// Entries add up: one write may match several, and the caller then needs the right of each.
// Inserting an invitation matches both the `nobody` and the `adminOnly` entry, so even an
// administrator is refused. Entries that leave out the last two fields have no owner exception.
const std::vector<GuardedWrite>& guardedWrites()
{
    const QStringList pinColumns{u"unlock_pin_hash"_s, u"unlock_pin_salt"_s, u"unlock_pin_updated_at"_s};
    static const std::vector<GuardedWrite> list{
        {u"office"_s, Guard::ColumnChange, {u"role_permissions"_s}, adminOnly},
        {u"office"_s, Guard::ColumnChange, officeSettingsColumns(), u"office_settings"_s},
        {u"user_profile"_s, Guard::Insert, {}, adminOnly},
        {u"user_profile"_s, Guard::Delete, {}, adminOnly},
        {u"user_profile"_s, Guard::SetDeleted, {}, adminOnly},
        {u"user_profile"_s, Guard::ColumnChange, {u"role"_s, u"uuid"_s}, adminOnly},
        // A PIN only its own account or an administrator sets; a therapist row belongs to no account.
        {u"user_profile"_s, Guard::ColumnChange, pinColumns, adminOnly, u"uuid"_s},
        {u"therapist"_s, Guard::ColumnChange, pinColumns, adminOnly},
        // Invitations are made and accepted by the backend's functions only.
        {u"office_invitation"_s, Guard::Insert, {}, nobody},
        {u"office_invitation"_s, Guard::ColumnChange,
         {u"office_id"_s, u"email"_s, u"accepted_at"_s, u"created_at"_s}, nobody},
        {u"office_invitation"_s, Guard::AnyWrite, {}, adminOnly},
        {u"office_device"_s, Guard::Delete, {}, adminOnly},
        // A device's sign-out and its account: the device's own account or an administrator.
        {u"office_device"_s, Guard::ColumnChange, {u"user_uuid"_s, u"sign_out_requested_at"_s, u"sign_out_at"_s}, adminOnly,
         u"user_uuid"_s, u"sign_out_at"_s},
        {u"office_device"_s, Guard::Insert, {}, adminOnly, u"user_uuid"_s},
        {u"accident_insurer"_s, Guard::AnyWrite, {}, u"office_settings"_s},
        {u"patient"_s, Guard::SetDeleted, {}, u"delete_records"_s},
        {u"patient"_s, Guard::Delete, {}, u"delete_records"_s},
        {u"prescription"_s, Guard::SetDeleted, {}, u"delete_records"_s},
        {u"prescription"_s, Guard::Delete, {}, u"delete_records"_s},
        {u"therapist"_s, Guard::Insert, {}, u"create_therapists"_s},
        {u"appointment"_s, Guard::Insert, {}, u"change_appointment_times"_s},
        {u"appointment"_s, Guard::ColumnChange, {u"start"_s, u"end"_s}, u"change_appointment_times"_s},
        {u"therapist_absence"_s, Guard::StatusNotRequested, {}, u"manage_absences"_s},
    };
    return list;
}

QStringList requiredRights(const QString& table, Operation operation, const Row* before, const Row* after,
                           const QString& account)
{
    QStringList rights;
    // Ownership excuses only the entry it is declared on. An account that changes its own PIN and
    // its role in one update is excused for the PIN columns, but the role entry still demands
    // `adminOnly`. An excused entry adds nothing, so a later entry with the same right is still
    // judged.
    for (const GuardedWrite& guarded : guardedWrites()) {
        if (guarded.table == table && !rights.contains(guarded.right) && applies(guarded, operation, before, after)
            && !ownRow(guarded, operation, before, after, account))
            rights << guarded.right;
    }
    return rights;
}

std::optional<QString> readRight(const QString& table)
{
    if (table == u"audit_log")
        return u"view_history"_s;
    return std::nullopt;
}

bool allowed(const std::vector<Role>& roles, const Row& rolePermissions, const QStringList& rights)
{
    // No required rights means allowed, even without roles; with a right required, an empty role
    // list is refused. Different rights may be met by different roles of the same account.
    return std::all_of(rights.begin(), rights.end(), [&](const QString& right) {
        return std::any_of(roles.begin(), roles.end(), [&](Role role) {
            // Must be asked before `holds`, which answers true to an administrator for whatever
            // text it is given.
            if (right == nobody)
                return false;
            return right == adminOnly ? role == Role::admin : holds(role, rolePermissions, right);
        });
    });
}

} // namespace role_rights
