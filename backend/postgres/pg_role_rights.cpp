/*
 * Turns the shared table of role rights into SQL text; nothing here talks to a server. The
 * functions from functionsDdl must exist before the rest is used: the triggers call session_holds,
 * the read policies call read_right. Guards are judged in two stages: condition() and ownRow()
 * choose here, per table and operation, which checks are written at all, and the SQL they return
 * decides per row. An empty string from either means there is nothing to check, so callers test
 * for it before building on it.
 */
#include "backend/postgres/pg_role_rights.h"

#include "backend/postgres/pg_table_sql.h"
#include "platform/backend/role_rights.h"

using namespace Qt::StringLiterals;

namespace pg_role_rights {

namespace {

// A column of a row variable, comparable (json has no equality, jsonb has).
QString value(const TableDef& table, const QString& row, const QString& column)
{
    const ColumnDef* def = table.column(column);
    const QString text = row + u'.' + pgIdentifier(column);
    // As jsonb, two values that differ only in spacing or key order count as equal, so rewriting
    // the same JSON is no change.
    return def && def->type == ColumnType::Json ? u"("_s + text + u")::jsonb"_s : text;
}

// The stamp trigger fires before the rights trigger and may already have moved updated_at; without
// the subtraction, saving an unedited row would count as a change. Removing a key the row lacks
// does nothing, so this also fits tables without these columns.
const QString changed = u"(to_jsonb(NEW) - 'updated_at' - 'created_at') IS DISTINCT FROM (to_jsonb(OLD) - 'updated_at' - 'created_at')"_s;

// The condition of one guard for one operation ("INSERT", "UPDATE", "DELETE"); empty when it never applies.
QString condition(const TableDef& table, const role_rights::GuardedWrite& guarded, const QString& operation)
{
    using role_rights::Guard;
    const bool insert = operation == u"INSERT", update = operation == u"UPDATE", remove = operation == u"DELETE";
    switch (guarded.guard) {
    case Guard::Insert:
        return insert ? u"true"_s : QString();
    case Guard::Delete:
        return remove ? u"true"_s : QString();
    case Guard::AnyWrite:
        return update ? changed : u"true"_s;
    case Guard::ColumnChange: {
        if (!update)
            return {};
        QStringList parts;
        for (const QString& column : guarded.columns) {
            if (table.hasColumn(column))
                parts << value(table, u"NEW"_s, column) + u" IS DISTINCT FROM "_s + value(table, u"OLD"_s, column);
        }
        // The OR chain has no parentheses of its own; triggerDdl adds them before it appends AND
        // NOT.
        return parts.isEmpty() ? QString() : parts.join(u" OR "_s);
    }
    // Only the step into deletion counts: editing a row that is already deleted, or restoring it,
    // does not match. A null flag reads as not deleted.
    case Guard::SetDeleted:
        if (insert)
            return u"NEW.deleted IS TRUE"_s;
        return update ? u"NEW.deleted IS TRUE AND OLD.deleted IS NOT TRUE"_s : QString();
    // Both sides of an update are looked at. Moving a requested row to another time stays free,
    // while requested to planned matches through NEW and planned to requested through OLD. A null
    // status counts as not requested.
    case Guard::StatusNotRequested:
        if (insert)
            return u"NEW.status IS DISTINCT FROM 'requested'"_s;
        return update ? u"(%1) AND (OLD.status IS DISTINCT FROM 'requested' OR NEW.status IS DISTINCT FROM 'requested')"_s.arg(changed)
                      : QString();
    }
    return {};
}

// Whether the row belongs to the caller's account (GuardedWrite::ownerColumn); empty when it never does.
QString ownRow(const role_rights::GuardedWrite& guarded, const QString& operation)
{
    if (guarded.ownerColumn.isEmpty())
        return {};
    const QString owner = pgIdentifier(guarded.ownerColumn);
    const QString account = u"lumrik_api.session_user_id()"_s;
    // A null owner or a missing account makes the comparison null. Without coalesce, NOT (null)
    // would stay null, the IF in the trigger would not be entered and the right would never be
    // asked for.
    if (operation == u"INSERT")
        return u"coalesce(NEW.%1 = %2, false)"_s.arg(owner, account);
    // Ownership is read from the stored row, so writing one's own account into someone else's row
    // does not make it one's own.
    QString own = u"coalesce(OLD.%1 = %2, false)"_s.arg(owner, account);
    if (operation == u"UPDATE" && !guarded.releasedColumn.isEmpty()) {
        // Taking over a free row counts as own: with OLD owner null and NEW owner the caller this
        // holds. If OLD names another account and the released column is null, it fails and the
        // right is needed.
        own += u" OR ((OLD.%1 IS NULL OR OLD.%2 IS NOT NULL) AND coalesce(NEW.%1 = %3, false))"_s.arg(
            owner, pgIdentifier(guarded.releasedColumn), account);
    }
    return own;
}

} // namespace

QString functionsDdl(const QString& quotedAppRole)
{
    QStringList defaults;
    for (const role_rights::Role role : {role_rights::Role::therapist, role_rights::Role::receptionist}) {
        for (const QString& right : role_rights::rightKeys()) {
            // Only granted pairs are listed; a pair that is absent means no. Administrators need
            // none, as role_right_default answers true for them first.
            if (role_rights::defaultFor(right, role))
                defaults << u"(%1, %2)"_s.arg(pgLiteral(role_rights::roleText(role)), pgLiteral(right));
        }
    }
    // The order of the CASE in role_right_holds matters: an administrator passes before anything
    // else, an unknown right is refused, then the practice's own setting wins, but only if it is a
    // JSON boolean. A stored false thus overrides a default of true, while a missing entry or the
    // text "false" falls back to the default. A null or unrecognised role counts as admin.
    // session_holds finds no row for an account without a live profile in the practice, which
    // coalesce turns into false.
    QString sql = uR"sql(CREATE OR REPLACE FUNCTION lumrik_api.role_of(p_role text) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $fn$
    SELECT CASE lower(btrim(p_role)) WHEN 'therapist' THEN 'therapist' WHEN 'receptionist' THEN 'receptionist' ELSE 'admin' END
$fn$;
CREATE OR REPLACE FUNCTION lumrik_api.role_right_default(p_role text, p_right text) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $fn$
    SELECT lumrik_api.role_of(p_role) = 'admin'
        OR EXISTS (SELECT 1 FROM (VALUES %DEFAULTS%) AS d(role, right_key)
                    WHERE d.role = lumrik_api.role_of(p_role) AND d.right_key = p_right)
$fn$;
CREATE OR REPLACE FUNCTION lumrik_api.role_right_holds(p_role text, p_permissions jsonb, p_right text) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $fn$
    SELECT CASE
        WHEN lumrik_api.role_of(p_role) = 'admin' THEN true
        WHEN p_right NOT IN (%KEYS%) THEN false
        WHEN jsonb_typeof(p_permissions -> lumrik_api.role_of(p_role) -> p_right) = 'boolean'
            THEN (p_permissions -> lumrik_api.role_of(p_role) -> p_right)::boolean
        ELSE lumrik_api.role_right_default(p_role, p_right) END
$fn$;
CREATE OR REPLACE FUNCTION lumrik_api.session_holds(p_office bigint, p_right text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
    SELECT coalesce(bool_or(lumrik_api.role_right_holds(p.role, o.role_permissions::jsonb, p_right)), false)
      FROM public.user_profile p LEFT JOIN public.office o ON o.id = p.office_id
     WHERE p.uuid = lumrik_api.session_user_id() AND p.office_id = p_office AND p.deleted IS NOT TRUE
$fn$;
CREATE OR REPLACE FUNCTION lumrik_api.read_right(p_office bigint, p_right text, p_table text) RETURNS boolean
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
    IF p_office IS NULL OR NOT (p_office = ANY (lumrik_api.session_offices())) THEN
        RETURN false;
    END IF;
    IF NOT lumrik_api.session_holds(p_office, p_right) THEN
        RAISE EXCEPTION 'permission denied for table %: the role lacks the right "%"', p_table, p_right USING ERRCODE = '42501';
    END IF;
    RETURN true;
END
$fn$;
REVOKE ALL ON FUNCTION lumrik_api.role_of(text), lumrik_api.role_right_default(text, text),
    lumrik_api.role_right_holds(text, jsonb, text), lumrik_api.session_holds(bigint, text),
    lumrik_api.read_right(bigint, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.role_of(text), lumrik_api.role_right_default(text, text),
    lumrik_api.role_right_holds(text, jsonb, text), lumrik_api.session_holds(bigint, text),
    lumrik_api.read_right(bigint, text, text) TO %ROLE%;
)sql"_s;
    QStringList keys;
    for (const QString& right : role_rights::rightKeys())
        keys << pgLiteral(right);
    sql.replace(u"%DEFAULTS%"_s, defaults.join(u", "_s));
    sql.replace(u"%KEYS%"_s, keys.join(u", "_s));
    // Inserted as it stands, so the caller must pass the name already quoted.
    sql.replace(u"%ROLE%"_s, quotedAppRole);
    return sql;
}

QString triggerDdl(const TableDef& table)
{
    const QString practice = table.practiceColumn();
    if (practice.isEmpty())
        return {};
    QString branches;
    bool any = false;
    for (const QString& operation : {u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s}) {
        // NEW is null in a DELETE, so the practice then comes from OLD.
        const QString row = operation == u"DELETE" ? u"OLD"_s : u"NEW"_s;
        QString body = u"        v_office := %1.%2;\n"_s.arg(row, pgIdentifier(practice));
        for (const role_rights::GuardedWrite& guarded : role_rights::guardedWrites()) {
            if (guarded.table != table.name)
                continue;
            QString when = condition(table, guarded, operation);
            if (when.isEmpty())
                continue;
            if (const QString own = ownRow(guarded, operation); !own.isEmpty())
                when = u"(%1) AND NOT (%2)"_s.arg(when, own);
            any = true;
            body += u"        IF %1 THEN\n            v_rights := array_append(v_rights, %2);\n        END IF;\n"_s.arg(
                when, pgLiteral(guarded.right));
        }
        branches += (branches.isEmpty() ? u"    IF TG_OP = '%1' THEN\n"_s : u"    ELSIF TG_OP = '%1' THEN\n"_s).arg(operation)
                    + body;
    }
    if (!any)
        return {};
    branches += u"    END IF;\n"_s;
    const QString function = u"lumrik_private."_s + pgIdentifier(table.name + u"_rights"_s);
    // PostgreSQL fires triggers of the same kind in name order. "_b_rights" must sort before
    // "_h_pin_material", which empties the PIN columns of NEW; after it, a changed PIN would look
    // like no change.
    const QString trigger = pgIdentifier(table.name + u"_b_rights"_s);
    const QString target = u"public."_s + pgIdentifier(table.name);
    // SECURITY INVOKER is needed because row_security_active judges the current role; with the
    // owner's rights it would be false and skip the checks. Every collected right must be held:
    // with two rights, lacking the second still refuses the write. The `nobody` right refuses even
    // administrators. With no right collected the loop does not run, and a null practice does no
    // harm. A DELETE must return OLD, since returning the null NEW would silently cancel it.
    return uR"sql(CREATE OR REPLACE FUNCTION %1() RETURNS trigger
LANGUAGE plpgsql SECURITY INVOKER SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    v_rights text[] := '{}';
    v_office bigint;
    v_right text;
BEGIN
    IF row_security_active(TG_RELID) THEN
%2        FOREACH v_right IN ARRAY v_rights LOOP
            IF v_right = %6 OR v_office IS NULL OR NOT lumrik_api.session_holds(v_office, v_right) THEN
                RAISE EXCEPTION 'new row violates row-level security policy for table "%3"' USING ERRCODE = '42501',
                    DETAIL = format('The role in this practice lacks the right "%s".', v_right);
            END IF;
        END LOOP;
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NEW;
END
$fn$;
DROP TRIGGER IF EXISTS %4 ON %5;
CREATE TRIGGER %4 BEFORE INSERT OR UPDATE OR DELETE ON %5 FOR EACH ROW EXECUTE FUNCTION %1();
)sql"_s.arg(function, branches, table.name, trigger, target, pgLiteral(role_rights::nobody));
}

QString readCondition(const TableDef& table)
{
    const std::optional<QString> right = role_rights::readRight(table.name);
    const QString practice = table.practiceColumn();
    if (!right || practice.isEmpty())
        return {};
    // read_right tests the practice itself although the policy already does: SQL fixes no order
    // for the two sides of AND, and a row of another practice must give false, not an error.
    return u"lumrik_api.read_right(%1, %2, %3)"_s.arg(pgIdentifier(practice), pgLiteral(*right), pgLiteral(table.name));
}

} // namespace pg_role_rights
