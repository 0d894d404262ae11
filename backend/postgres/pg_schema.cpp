#include "backend/postgres/pg_schema.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "backend/audit_subject.h"
#include "backend/default_treatment_catalogue.h"
#include "backend/postgres/pg_role_rights.h"
#include "backend/postgres/pg_table_sql.h"
#include "platform/backend/mail_function_names.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

const QString sqlFolder = u":/lumrik/postgres/sql"_s;

QString q(const QString& identifier)
{
    return pgIdentifier(identifier);
}

// The role that deletes rows for the application role (lumrik_api.delete_rows), as an identifier.
QString quotedDeleter(QString quotedAppRole)
{
    quotedAppRole.remove(u'"');
    return pgIdentifier(pg_schema::deleterRole(quotedAppRole));
}

QString table(const TableDef& def)
{
    return u"public."_s + q(def.name);
}

QString columnType(const ColumnDef& column)
{
    // Texts compare and sort by their bytes, as in the embedded backend.
    if (column.type == ColumnType::Text || column.type == ColumnType::DateText)
        return u"text COLLATE \"C\""_s;
    return pgTypeOf(column.type);
}

// The JSON text of a column's value in a row variable, as the embedded backend's audit writes it.
QString auditValue(const ColumnDef& column, const QString& row)
{
    const QString value = row + u'.' + q(column.name);
    switch (column.type) {
    case ColumnType::Number:
        return u"lumrik_private.number_json(%1)"_s.arg(value);
    case ColumnType::Json:
        return u"coalesce(%1::text, 'null')"_s.arg(value);
    case ColumnType::Instant:
        return u"coalesce(to_json(lumrik_private.instant_text(%1))::text, 'null')"_s.arg(value);
    default:
        return u"coalesce(to_json(%1)::text, 'null')"_s.arg(value);
    }
}

QString changedCondition(const ColumnDef& column)
{
    const QString suffix = column.type == ColumnType::Json ? u"::text"_s : QString();
    const QString name = q(column.name);
    return u"(TG_OP = 'INSERT' AND NEW.%1 IS NOT NULL) OR (TG_OP = 'DELETE' AND OLD.%1 IS NOT NULL) "
           "OR (TG_OP = 'UPDATE' AND NEW.%1%2 IS DISTINCT FROM OLD.%1%2)"_s.arg(name, suffix);
}

QString auditFunction(const TableDef& def)
{
    QString body;
    for (const ColumnDef& column : def.columns) {
        if (column.name == u"id" || column.name == u"created_at" || column.name == u"updated_at")
            continue;
        body += u"    IF %1 THEN\n"
                "        v_parts := array_append(v_parts, '\"%2\":{' || CASE WHEN TG_OP <> 'INSERT' THEN '\"old\":' || %3 ELSE '' END\n"
                "            || CASE WHEN TG_OP = 'UPDATE' THEN ',' ELSE '' END\n"
                "            || CASE WHEN TG_OP <> 'DELETE' THEN '\"new\":' || %4 ELSE '' END || '}');\n"
                "    END IF;\n"_s.arg(changedCondition(column), column.name, auditValue(column, u"OLD"_s),
                                     auditValue(column, u"NEW"_s));
    }
    const QString practice = def.practiceColumn();
    const QString office = practice.isEmpty() ? u"NULL"_s
                                              : u"CASE WHEN TG_OP = 'DELETE' THEN OLD.%1 ELSE NEW.%1 END"_s.arg(q(practice));
    return u"CREATE OR REPLACE FUNCTION lumrik_private.%1() RETURNS trigger\n"
           "LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$\n"
           "DECLARE\n    v_parts text[] := '{}';\nBEGIN\n%2"
           "    IF TG_OP = 'UPDATE' AND cardinality(v_parts) = 0 THEN\n        RETURN NULL; -- nothing but the timestamp moved\n    END IF;\n"
           "    PERFORM lumrik_private.write_audit(%3, TG_TABLE_NAME, CASE WHEN TG_OP = 'DELETE' THEN OLD.id ELSE NEW.id END,\n"
           "                                       lower(TG_OP), array_to_string(v_parts, ','),\n"
           "                                       CASE WHEN TG_OP = 'DELETE' THEN %4 ELSE %5 END);\n"
           "    RETURN NULL;\nEND\n$fn$;\n"_s.arg(q(def.name + u"_audit"_s), body, office, auditSubjectSql(def, u"OLD"_s),
                                               auditSubjectSql(def, u"NEW"_s));
}

// References may only point at rows the writer can see: a row of another practice is as absent as a
// missing one. Checked only for a row of the writer's own practice (otherwise the row policy refuses it
// right after), and for user profiles: only the account itself may tie its account to a practice.
QString checkFunction(const TableDef& def)
{
    const QString practice = def.practiceColumn();
    QString body;
    if (!practice.isEmpty()) {
        body += u"    IF NEW.%1 IS NULL OR NOT (NEW.%1 = ANY (lumrik_api.session_offices())\n"
                "                              OR NEW.%1 IS NOT DISTINCT FROM lumrik_api.mail_jobs_office()) THEN\n"
                "        RETURN NEW;\n    END IF;\n"_s.arg(q(practice));
    }
    if (def.policy == RowPolicy::UserProfile) {
        body += u"    IF NEW.uuid IS NOT NULL AND NEW.office_id IS NOT NULL AND NEW.deleted IS NOT TRUE\n"
                "       AND NEW.uuid IS DISTINCT FROM lumrik_api.session_user_id() AND lumrik_api.is_account(NEW.uuid)\n"
                "       AND NOT (TG_OP = 'UPDATE' AND OLD.uuid IS NOT DISTINCT FROM NEW.uuid\n"
                "                AND OLD.office_id IS NOT DISTINCT FROM NEW.office_id AND OLD.deleted IS NOT TRUE) THEN\n"
                "        RAISE EXCEPTION 'new row violates row-level security policy for table \"%1\"' USING ERRCODE = '42501',\n"
                "            DETAIL = 'The profile names another person''s account; only that account can join a practice.';\n"
                "    END IF;\n"_s.arg(def.name);
    }
    for (const ForeignKey& key : def.foreignKeys) {
        if (key.column == practice)
            continue;
        body += u"    IF NEW.%1 IS NOT NULL AND (TG_OP = 'INSERT' OR NEW.%1 IS DISTINCT FROM OLD.%1)\n"
                "       AND NOT EXISTS (SELECT 1 FROM public.%2 r WHERE r.id = NEW.%1) THEN\n"
                "        RAISE EXCEPTION 'insert or update on table \"%3\" violates foreign key constraint \"%4\"'\n"
                "            USING ERRCODE = '23503', DETAIL = 'Key is not present in table \"%5\".';\n"
                "    END IF;\n"_s.arg(q(key.column), q(key.table), def.name, key.constraintName(def.name), key.table);
    }
    return u"CREATE OR REPLACE FUNCTION lumrik_private.%1() RETURNS trigger\n"
           "LANGUAGE plpgsql SECURITY INVOKER SET search_path = pg_catalog, pg_temp AS $fn$\nBEGIN\n"
           "    IF NOT row_security_active(TG_RELID) THEN\n        RETURN NEW;\n    END IF;\n%2"
           "    RETURN NEW;\nEND\n$fn$;\n"_s.arg(q(def.name + u"_check"_s), body);
}

QString policies(const TableDef& def)
{
    const QString practice = def.practiceColumn();
    const QString member = practice.isEmpty() ? u"false"_s
                                              : u"%1 = ANY ((SELECT lumrik_api.session_offices())::bigint[])"_s.arg(q(practice));
    const QString signedIn = u"(SELECT lumrik_api.session_user_id()) IS NOT NULL"_s;
    struct Policy {
        QString command;
        QString usingClause;
        QString checkClause;
    };
    std::vector<Policy> list;
    switch (def.policy) {
    case RowPolicy::Practice:
        list = {{u"SELECT"_s, member, {}}, {u"INSERT"_s, {}, member}, {u"UPDATE"_s, member, member}, {u"DELETE"_s, member, {}}};
        break;
    case RowPolicy::OfficeRow: // practices are created by the owner only
        list = {{u"SELECT"_s, member, {}}, {u"UPDATE"_s, member, member}, {u"DELETE"_s, member, {}}};
        break;
    case RowPolicy::UserProfile: {
        const QString mine = u"(%1 OR uuid = (SELECT lumrik_api.session_user_id()))"_s.arg(member);
        list = {{u"SELECT"_s, mine, {}}, {u"INSERT"_s, {}, member}, {u"UPDATE"_s, mine, member}, {u"DELETE"_s, mine, {}}};
        break;
    }
    case RowPolicy::PublicRead:
        list = {{u"SELECT"_s, u"true"_s, {}}};
        break;
    case RowPolicy::InsertOnly:
        list = {{u"INSERT"_s, {}, practice.isEmpty() ? signedIn : u"%1 AND (%2 IS NULL OR %3)"_s.arg(signedIn, q(practice), member)}};
        break;
    case RowPolicy::ReadOnlyPractice:
        list = {{u"SELECT"_s, member, {}}};
        break;
    case RowPolicy::PracticeAdminWrite: {
        // The caller's own live profile in the row's practice has the administrator role (none counts as
        // one, as the application reads it).
        const QString admin = member + u" AND EXISTS (SELECT 1 FROM public.user_profile p WHERE p.uuid = "
                                       "(SELECT lumrik_api.session_user_id()) AND p.office_id = %1.%2 AND p.deleted IS NOT TRUE "
                                       "AND (p.role IS NULL OR lower(btrim(p.role)) = 'admin'))"_s.arg(table(def), q(practice));
        list = {{u"SELECT"_s, member, {}}, {u"INSERT"_s, {}, admin}, {u"UPDATE"_s, admin, admin}, {u"DELETE"_s, admin, {}}};
        break;
    }
    case RowPolicy::BackendOnly: // no policy: the application role reads and writes nothing
        break;
    }
    // Reading some tables needs a right of the role as well (role_rights.h).
    if (const QString right = pg_role_rights::readCondition(def); !right.isEmpty()) {
        for (Policy& policy : list) {
            if (policy.command == u"SELECT")
                policy.usingClause = u"("_s + policy.usingClause + u") AND "_s + right;
        }
    }
    QString sql = u"ALTER TABLE %1 ENABLE ROW LEVEL SECURITY;\n"_s.arg(table(def));
    for (const QString& command : {u"select"_s, u"insert"_s, u"update"_s, u"delete"_s, u"mail_jobs_select"_s,
                                   u"mail_jobs_insert"_s, u"mail_jobs_update"_s})
        sql += u"DROP POLICY IF EXISTS %1 ON %2;\n"_s.arg(q(def.name + u'_' + command), table(def));
    for (const Policy& policy : list) {
        sql += u"CREATE POLICY %1 ON %2 FOR %3"_s.arg(q(def.name + u'_' + policy.command.toLower()), table(def), policy.command);
        if (!policy.usingClause.isEmpty())
            sql += u" USING ("_s + policy.usingClause + u')';
        if (!policy.checkClause.isEmpty())
            sql += u" WITH CHECK ("_s + policy.checkClause + u')';
        sql += u";\n"_s;
    }
    // A practice server's account for the mailing jobs (0014_mail_job_accounts.sql) reads what they read and
    // records where they record, in its one practice.
    const auto listed = [&](const auto& names) {
        return std::any_of(std::begin(names), std::end(names), [&](const char* name) { return def.name == QLatin1String(name); });
    };
    if (!practice.isEmpty() && listed(kMailJobReadTables)) {
        const QString jobs = u"%1 = (SELECT lumrik_api.mail_jobs_office())"_s.arg(q(practice));
        sql += u"CREATE POLICY %1 ON %2 FOR SELECT USING (%3);\n"_s.arg(q(def.name + u"_mail_jobs_select"_s), table(def), jobs);
        if (listed(kMailJobWriteTables)) {
            sql += u"CREATE POLICY %1 ON %2 FOR INSERT WITH CHECK (%3);\n"_s.arg(q(def.name + u"_mail_jobs_insert"_s), table(def), jobs);
            sql += u"CREATE POLICY %1 ON %2 FOR UPDATE USING (%3) WITH CHECK (%3);\n"_s.arg(q(def.name + u"_mail_jobs_update"_s),
                                                                                          table(def), jobs);
        }
    }
    return sql;
}

// Texts and JSON values have a size limit, checked on every write from now on (rows stored before are
// not judged): one client cannot fill the server that every practice shares.
QString sizeLimitsDdl(const TableDef& def)
{
    QStringList checks;
    for (const ColumnDef& column : def.columns) {
        if (column.type != ColumnType::Text && column.type != ColumnType::DateText && column.type != ColumnType::Json)
            continue;
        const QString name = (def.name + u'_' + column.name + u"_size"_s).left(63);
        checks << u"(%1, %2)"_s.arg(pgLiteral(name), pgLiteral(u"CHECK (octet_length(%1::text) <= %2)"_s.arg(
                                                         q(column.name)).arg(pg_schema::maxTextBytes)));
    }
    if (checks.isEmpty())
        return {};
    return uR"sql(DO $do$
DECLARE
    v_check record;
BEGIN
    FOR v_check IN SELECT * FROM (VALUES %1) AS c(name, definition) LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = v_check.name AND conrelid = %2::regclass) THEN
            EXECUTE format('ALTER TABLE %3 ADD CONSTRAINT %I %s NOT VALID', v_check.name, v_check.definition);
        END IF;
    END LOOP;
END $do$;
)sql"_s.arg(checks.join(u", "_s), pgLiteral(table(def)), table(def));
}

QString trigger(const TableDef& def, const QString& name, const QString& when, const QString& function,
                const QString& arguments = {})
{
    return u"DROP TRIGGER IF EXISTS %1 ON %2;\nCREATE TRIGGER %1 %3 ON %2 FOR EACH ROW EXECUTE FUNCTION %4(%5);\n"_s.arg(
        q(name), table(def), when, function, arguments);
}

bool announces(const TableDef& def)
{
    // The audit log is written by the triggers themselves; insert-only tables nobody may read.
    return def.name != u"audit_log" && def.policy != RowPolicy::InsertOnly && def.policy != RowPolicy::BackendOnly;
}

// The status of a booking a device links to an invoice, as the embedded backend files it
// (bank_booking_status.h): a link written on a booking that is "unmatched" or has no status makes it
// "matched" once the invoice's counted bookings reach its total within half a cent, else "amount_mismatch".
// It runs before the write with the owner's rights, reading only the booking's own practice.
QString bankBookingStatusDdl(const TableDef& def)
{
    const QString sql = uR"sql(CREATE OR REPLACE FUNCTION lumrik_private.bank_transaction_assigned_status() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    v_total bigint;
    v_paid double precision;
BEGIN
    IF NEW.matched_invoice_id IS NULL OR COALESCE(NEW.matching_status, 'unmatched') <> 'unmatched'
       OR COALESCE(NEW.deleted, false) THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND OLD.matched_invoice_id IS NOT DISTINCT FROM NEW.matched_invoice_id THEN
        RETURN NEW;
    END IF;
    SELECT i.total_cents INTO v_total FROM public.invoice i
     WHERE i.id = NEW.matched_invoice_id AND i.office_id IS NOT DISTINCT FROM NEW.office_id;
    IF v_total IS NULL THEN
        RETURN NEW;
    END IF;
    SELECT COALESCE(SUM(t.amount), 0) INTO v_paid FROM public.bank_transaction t
     WHERE COALESCE(t.matched_invoice_id, t.invoice_id) = NEW.matched_invoice_id
       AND t.office_id IS NOT DISTINCT FROM NEW.office_id AND NOT COALESCE(t.deleted, false)
       AND COALESCE(t.matching_status, '') <> 'other_output' AND t.id IS DISTINCT FROM NEW.id;
    v_paid := v_paid + COALESCE(NEW.amount, 0);
    NEW.matching_status := CASE WHEN v_paid >= v_total / 100.0 - 0.005 THEN 'matched' ELSE 'amount_mismatch' END;
    RETURN NEW;
END
$fn$;
)sql"_s;
    return sql + trigger(def, def.name + u"_b_filed_status"_s, u"BEFORE INSERT OR UPDATE"_s,
                         u"lumrik_private.bank_transaction_assigned_status"_s);
}

// The guard against double bookings, as the embedded backend keeps it: an appointment that occupies its time
// (not deleted, status "planned" or "requested" or none) may not overlap another such appointment of its
// practice with the same patient, nor with the same therapist unless that therapist is a sport therapist.
// Start and end are ISO texts (without zone: UTC). The check runs with the owner's rights after the write,
// holding a lock per patient and therapist until the commit, so two devices booking the same slot at once
// are checked one after the other and the second sees the first.
QString appointmentOverlapDdl(const TableDef& def)
{
    const QString sql = uR"sql(CREATE OR REPLACE FUNCTION lumrik_private.instant_of(p_text text) RETURNS timestamptz
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    v_text text := btrim(p_text);
BEGIN
    IF v_text IS NULL THEN
        RETURN NULL;
    END IF;
    IF v_text !~ '[T ][0-9:.,]+([Zz]|[+-][0-9]{2}(:?[0-9]{2})?)$' THEN
        v_text := v_text || 'Z';
    END IF;
    RETURN v_text::timestamptz;
EXCEPTION WHEN others THEN
    RETURN NULL;
END
$fn$;
CREATE OR REPLACE FUNCTION lumrik_private.appointment_overlap() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    v_start timestamptz := lumrik_private.instant_of(NEW.start);
    v_end timestamptz := lumrik_private.instant_of(NEW."end");
    v_first_end_day text;
    v_after_last_start_day text;
    v_therapist_may_overlap boolean := true;
    v_other bigint;
    -- Lock keys nobody outside the server can work out: a key a client held would hold up those bookings.
    v_secret text := (SELECT s.secret FROM lumrik_private.settings s);
BEGIN
    IF NEW.deleted IS TRUE OR coalesce(NEW.status, 'planned') NOT IN ('planned', 'requested')
       OR v_start IS NULL OR v_end IS NULL OR v_end <= v_start THEN
        RETURN NULL;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.start IS NOT DISTINCT FROM OLD.start AND NEW."end" IS NOT DISTINCT FROM OLD."end"
       AND NEW.patient_id IS NOT DISTINCT FROM OLD.patient_id AND NEW.therapist_id IS NOT DISTINCT FROM OLD.therapist_id
       AND NEW.status IS NOT DISTINCT FROM OLD.status AND NEW.deleted IS NOT DISTINCT FROM OLD.deleted
       AND NEW.office_id IS NOT DISTINCT FROM OLD.office_id THEN
        RETURN NULL;
    END IF;
    IF NEW.therapist_id IS NOT NULL THEN
        v_therapist_may_overlap := EXISTS (
            SELECT 1 FROM public.therapist t, unnest(string_to_array(t.roles, ',')) AS r(role)
             WHERE t.id = NEW.therapist_id AND lower(btrim(r.role)) = 'sport_therapist');
    END IF;
    IF NEW.patient_id IS NULL AND v_therapist_may_overlap THEN
        RETURN NULL;
    END IF;
    -- Candidates by the day of the texts (a day's margin covers every zone offset), then exactly.
    v_first_end_day := to_char((v_start AT TIME ZONE 'UTC') - interval '1 day', 'YYYY-MM-DD');
    v_after_last_start_day := to_char((v_end AT TIME ZONE 'UTC') + interval '2 days', 'YYYY-MM-DD');
    IF NEW.patient_id IS NOT NULL THEN
        PERFORM pg_advisory_xact_lock(hashtextextended(v_secret || ' appointment patient ' || NEW.patient_id, 0));
        SELECT a.id INTO v_other FROM public.appointment a
         WHERE a.patient_id = NEW.patient_id AND a."end" >= v_first_end_day AND a.start < v_after_last_start_day
           AND a.id <> NEW.id AND a.office_id IS NOT DISTINCT FROM NEW.office_id AND a.deleted IS NOT TRUE
           AND coalesce(a.status, 'planned') IN ('planned', 'requested')
           AND lumrik_private.instant_of(a.start) < v_end AND lumrik_private.instant_of(a."end") > v_start
         ORDER BY a.id LIMIT 1;
        IF v_other IS NOT NULL THEN
            RAISE EXCEPTION 'Overlapping appointment for patient' USING ERRCODE = '23P01',
                DETAIL = format('Appointment %s of the same patient overlaps this time.', v_other);
        END IF;
    END IF;
    IF NOT v_therapist_may_overlap THEN
        PERFORM pg_advisory_xact_lock(hashtextextended(v_secret || ' appointment therapist ' || NEW.therapist_id, 0));
        SELECT a.id INTO v_other FROM public.appointment a
         WHERE a.therapist_id = NEW.therapist_id AND a."end" >= v_first_end_day AND a.start < v_after_last_start_day
           AND a.id <> NEW.id AND a.office_id IS NOT DISTINCT FROM NEW.office_id AND a.deleted IS NOT TRUE
           AND coalesce(a.status, 'planned') IN ('planned', 'requested')
           AND lumrik_private.instant_of(a.start) < v_end AND lumrik_private.instant_of(a."end") > v_start
         ORDER BY a.id LIMIT 1;
        IF v_other IS NOT NULL THEN
            RAISE EXCEPTION 'Overlapping appointment for therapist' USING ERRCODE = '23P01',
                DETAIL = format('Appointment %s of the same therapist overlaps this time.', v_other);
        END IF;
    END IF;
    RETURN NULL;
END
$fn$;
CREATE INDEX IF NOT EXISTS appointment_patient_id_end_idx ON public.appointment (patient_id, "end");
CREATE INDEX IF NOT EXISTS appointment_therapist_id_end_idx ON public.appointment (therapist_id, "end");
)sql"_s;
    return sql + trigger(def, def.name + u"_e_overlap"_s, u"AFTER INSERT OR UPDATE"_s, u"lumrik_private.appointment_overlap"_s);
}

// A sent mail's time is the server's: the hourly mail limit counts it, so no client may date it (back, to
// lift the limit, or ahead, to block the practice's own mails).
QString serverClockDdl(const TableDef& def)
{
    const QString sql = uR"sql(CREATE OR REPLACE FUNCTION lumrik_private.server_created_at() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
    IF NOT row_security_active(TG_RELID) THEN
        RETURN NEW;
    END IF;
    NEW.created_at := CASE WHEN TG_OP = 'INSERT' THEN now() ELSE OLD.created_at END;
    RETURN NEW;
END
$fn$;
REVOKE ALL ON FUNCTION lumrik_private.server_created_at() FROM PUBLIC;
)sql"_s;
    // After the stamp trigger ("_a_stamp"), which keeps a given created_at.
    return sql + trigger(def, def.name + u"_a_t_clock"_s, u"BEFORE INSERT OR UPDATE"_s, u"lumrik_private.server_created_at"_s);
}

// A profile's PIN material leaves its row for lumrik_private.profile_pin (0013_pin_material.sql), after the
// rights check and the test practices' PINs have seen it: what a write puts into the two columns is kept
// there, an empty value keeps what is kept.
QString profilePinDdl(const TableDef& def)
{
    const QString sql = uR"sql(CREATE OR REPLACE FUNCTION lumrik_private.keep_profile_pin_apart() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM lumrik_private.profile_pin m WHERE m.profile_id = OLD.id;
        RETURN OLD;
    END IF;
    IF NEW.unlock_pin_hash IS NOT NULL OR NEW.unlock_pin_salt IS NOT NULL THEN
        INSERT INTO lumrik_private.profile_pin AS m (profile_id, hash, salt)
        VALUES (NEW.id, NEW.unlock_pin_hash, NEW.unlock_pin_salt)
        ON CONFLICT (profile_id) DO UPDATE SET hash = coalesce(excluded.hash, m.hash), salt = coalesce(excluded.salt, m.salt);
        NEW.unlock_pin_hash := NULL;
        NEW.unlock_pin_salt := NULL;
    END IF;
    RETURN NEW;
END
$fn$;
REVOKE ALL ON FUNCTION lumrik_private.keep_profile_pin_apart() FROM PUBLIC;
)sql"_s;
    return sql + trigger(def, def.name + u"_h_pin_material"_s, u"BEFORE INSERT OR UPDATE OR DELETE"_s,
                         u"lumrik_private.keep_profile_pin_apart"_s);
}

// A person added to a test practice later gets its known PIN, as the embedded backend gives it: an ordinary
// salted hash of "294716" for an administrator's profile (a role other than "therapist" and "receptionist"),
// of "0862" for other profiles and the therapists. The hash is the application's PIN hash: SHA-256 over
// salt + ":" + PIN, then over each digest, 12 000 digests in all, as URL-safe Base64.
QString testPracticePinDdl(const TableDef& def)
{
    const QString sql = uR"sql(CREATE OR REPLACE FUNCTION lumrik_private.pin_hash(p_pin text, p_salt text) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    v_digest bytea := sha256(convert_to(p_salt || ':' || p_pin, 'UTF8'));
BEGIN
    FOR i IN 2..12000 LOOP
        v_digest := sha256(v_digest);
    END LOOP;
    RETURN translate(encode(v_digest, 'base64'), '+/', '-_');
END
$fn$;
CREATE OR REPLACE FUNCTION lumrik_private.test_practice_pin() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    v_pin text := '0862';
    v_salt text;
BEGIN
    IF coalesce(NEW.unlock_pin_hash, '') <> '' AND coalesce(NEW.unlock_pin_salt, '') <> '' THEN
        RETURN NEW;
    END IF;
    IF NEW.office_id IS NULL OR NOT EXISTS (
        SELECT 1 FROM public.public_config c WHERE c.office_id = NEW.office_id AND c.is_test_practice IS TRUE) THEN
        RETURN NEW;
    END IF;
    IF TG_TABLE_NAME = 'user_profile' THEN
        IF lower(btrim(coalesce(NEW.role, ''))) NOT IN ('therapist', 'receptionist') THEN
            v_pin := '294716';
        END IF;
    END IF;
    v_salt := translate(encode(decode(replace(gen_random_uuid()::text, '-', ''), 'hex'), 'base64'), '+/', '-_');
    NEW.unlock_pin_salt := v_salt;
    NEW.unlock_pin_hash := lumrik_private.pin_hash(v_pin, v_salt);
    NEW.unlock_pin_updated_at := lumrik_private.instant_text(now());
    RETURN NEW;
END
$fn$;
)sql"_s;
    return sql + trigger(def, def.name + u"_g_test_pin"_s, u"BEFORE INSERT"_s, u"lumrik_private.test_practice_pin"_s);
}

} // namespace

namespace pg_schema {

bool isValidRoleName(const QString& name)
{
    static const QRegularExpression pattern(u"^[a-z_][a-z0-9_]{0,62}$"_s);
    return pattern.match(name).hasMatch();
}

QString deleterRole(const QString& appRole)
{
    return appRole.left(55) + u"_deleter"_s;
}

int appConnectionLimit(int maxConnections, int reservedConnections)
{
    return std::max(1, maxConnections - reservedConnections - std::max(3, maxConnections / 10));
}

std::vector<std::pair<int, QString>> migrations(const QString& quotedAppRole)
{
    std::vector<std::pair<int, QString>> files;
    const QDir folder(sqlFolder);
    for (const QString& name : folder.entryList({u"*.sql"_s}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(u"cannot read the schema file %1"_s.arg(name));
        QString text = QString::fromUtf8(file.readAll());
        text.replace(u"{{app_role}}"_s, quotedAppRole);
        text.replace(u"{{delete_role}}"_s, quotedDeleter(quotedAppRole));
        files.emplace_back(name.section(u'_', 0, 0).toInt(), text);
    }
    return files;
}

int currentVersion()
{
    const std::vector<std::pair<int, QString>> files = migrations(u"x"_s);
    return files.empty() ? 0 : files.back().first;
}

namespace {

// The practice of a practice server's account for the mailing jobs (0014_mail_job_accounts.sql), for the
// policies that let it read what the jobs read and write their mails and calendar files; null for every other
// session. Made with the catalogue's policies, which need it.
QString mailJobsDdl(const QString& quotedAppRole)
{
    const QString attachment = u"bucket = 'documents' AND office_id = (SELECT lumrik_api.mail_jobs_office()) "
                               "AND path LIKE office_id || '/mail/%'"_s;
    QString sql = uR"sql(CREATE OR REPLACE FUNCTION lumrik_api.mail_jobs_office() RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
    SELECT a.office_id FROM lumrik_private.mail_job_accounts a WHERE a.user_id = lumrik_api.session_user_id()
$fn$;
REVOKE ALL ON FUNCTION lumrik_api.mail_jobs_office() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.mail_jobs_office() TO %1;
DROP POLICY IF EXISTS storage_objects_mail_jobs_select ON public.storage_objects;
DROP POLICY IF EXISTS storage_objects_mail_jobs_insert ON public.storage_objects;
DROP POLICY IF EXISTS storage_objects_mail_jobs_update ON public.storage_objects;
CREATE POLICY storage_objects_mail_jobs_select ON public.storage_objects FOR SELECT USING (%2);
CREATE POLICY storage_objects_mail_jobs_insert ON public.storage_objects FOR INSERT WITH CHECK (%2);
CREATE POLICY storage_objects_mail_jobs_update ON public.storage_objects FOR UPDATE USING (%2) WITH CHECK (%2);
)sql"_s;
    return sql.arg(quotedAppRole, attachment);
}

} // namespace

QString catalogueDdl(const BackendCatalogue& catalogue, const QString& quotedAppRole)
{
    QString sql;
    // Tables and columns first: keys and functions refer across tables.
    for (const TableDef& def : catalogue.tables()) {
        const QString sequence = u"public."_s + q(def.name + u"_id_seq"_s);
        sql += u"CREATE SEQUENCE IF NOT EXISTS %1;\n"_s.arg(sequence);
        // No column default: the stamp trigger draws the id with the owner's rights, so the application
        // role needs no right on the sequence.
        sql += u"CREATE TABLE IF NOT EXISTS %1 (\"id\" bigint PRIMARY KEY);\n"_s.arg(table(def));
        sql += u"ALTER TABLE %1 ALTER COLUMN \"id\" DROP DEFAULT;\n"_s.arg(table(def));
        sql += u"ALTER SEQUENCE %1 OWNED BY %2.\"id\";\n"_s.arg(sequence, table(def));
        for (const ColumnDef& column : def.columns) {
            if (column.name != u"id")
                sql += u"ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3;\n"_s.arg(table(def), q(column.name), columnType(column));
            // Set apart from the add, so that a server set up before the default gets it too.
            if (!column.textDefault.isEmpty())
                sql += u"ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3;\n"_s.arg(table(def), q(column.name),
                                                                               pgLiteral(column.textDefault));
        }
    }
    sql += pg_role_rights::functionsDdl(quotedAppRole);
    sql += mailJobsDdl(quotedAppRole);
    for (const TableDef& def : catalogue.tables()) {
        for (const ForeignKey& key : def.foreignKeys) {
            sql += u"DO $do$ BEGIN\n    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = %1 AND conrelid = %2::regclass) THEN\n"
                   "        ALTER TABLE %3 ADD CONSTRAINT %4 FOREIGN KEY (%5) REFERENCES public.%6 (\"id\") ON DELETE %7;\n"
                   "    END IF;\nEND $do$;\n"_s.arg(pgLiteral(key.constraintName(def.name)), pgLiteral(table(def)), table(def),
                                                 q(key.constraintName(def.name)), q(key.column), q(key.table),
                                                 key.cascade ? u"CASCADE"_s : u"NO ACTION"_s);
        }
        QStringList indexed;
        for (const ForeignKey& key : def.foreignKeys)
            indexed << key.column;
        for (const QString& column : {u"updated_at"_s, u"uuid"_s}) {
            if (def.hasColumn(column))
                indexed << column;
        }
        indexed.removeDuplicates();
        for (const QString& column : indexed)
            sql += u"CREATE INDEX IF NOT EXISTS %1 ON %2 (%3);\n"_s.arg(q(def.name + u'_' + column + u"_idx"_s), table(def), q(column));
        for (const QStringList& key : def.uniqueKeys) {
            QStringList columns;
            for (const QString& column : key)
                columns << q(column);
            sql += u"CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3);\n"_s.arg(q(def.name + u'_' + key.join(u'_') + u"_key"_s),
                                                                                table(def), columns.join(u", "_s));
        }

        sql += sizeLimitsDdl(def);
        sql += policies(def);
        sql += pg_role_rights::triggerDdl(def);
        const QString sequence = u"public."_s + q(def.name + u"_id_seq"_s);
        auto flag = [&](const char* column) { return def.hasColumn(QString::fromLatin1(column)) ? u"'t'"_s : u"'f'"_s; };
        sql += trigger(def, def.name + u"_a_stamp"_s, u"BEFORE INSERT OR UPDATE"_s, u"lumrik_private.stamp_row"_s,
                       pgLiteral(sequence) + u", "_s + flag("created_at") + u", "_s + flag("updated_at") + u", "_s + flag("deleted"));
        const bool checksReferences = std::any_of(def.foreignKeys.begin(), def.foreignKeys.end(), [&](const ForeignKey& key) {
            return key.column != def.practiceColumn();
        });
        if (def.policy != RowPolicy::PublicRead && def.policy != RowPolicy::ReadOnlyPractice && def.policy != RowPolicy::BackendOnly
            && (checksReferences || def.policy == RowPolicy::UserProfile)) {
            sql += checkFunction(def);
            sql += trigger(def, def.name + u"_b_check"_s, u"BEFORE INSERT OR UPDATE"_s,
                           u"lumrik_private."_s + q(def.name + u"_check"_s));
        }
        if (def.audited) {
            sql += auditFunction(def);
            sql += trigger(def, def.name + u"_c_audit"_s, u"AFTER INSERT OR UPDATE OR DELETE"_s,
                           u"lumrik_private."_s + q(def.name + u"_audit"_s));
        }
        if (announces(def)) {
            sql += trigger(def, def.name + u"_d_announce"_s, u"AFTER INSERT OR UPDATE OR DELETE"_s,
                           u"lumrik_private.announce_change"_s, pgLiteral(def.practiceColumn()));
        }
        if (def.policy == RowPolicy::UserProfile) {
            sql += trigger(def, def.name + u"_f_membership"_s, u"AFTER UPDATE OR DELETE"_s,
                           u"lumrik_private.membership_ended"_s);
        }
        if (def.name == u"appointment")
            sql += appointmentOverlapDdl(def);
        if (def.name == u"bank_transaction")
            sql += bankBookingStatusDdl(def);
        if (def.name == u"sent_email")
            sql += serverClockDdl(def);
        if (def.name == u"therapist" || def.name == u"user_profile")
            sql += testPracticePinDdl(def);
        if (def.name == u"user_profile")
            sql += profilePinDdl(def);
        // Updates by column and deletes only through lumrik_api.delete_rows: a table-wide UPDATE or DELETE right
        // would let any device LOCK the table in a mode that stops every other request.
        QStringList columns;
        for (const ColumnDef& column : def.columns)
            columns << q(column.name);
        sql += u"GRANT SELECT, INSERT ON %1 TO %2;\nGRANT UPDATE (%3) ON %1 TO %2;\n"
               "REVOKE ALL ON %1 FROM %4;\nGRANT DELETE ON %1 TO %4;\n"_s.arg(table(def), quotedAppRole, columns.join(u", "_s),
                                                                            quotedDeleter(quotedAppRole));
    }
    return sql;
}

} // namespace pg_schema

namespace {

// Why the role named $1 cannot be the application role; "ok" when it can. No row: there is no such role.
constexpr const char* kExistingRole = R"sql(
SELECT CASE
    WHEN r.rolname = current_user THEN 'it is the role setting up the server'
    WHEN r.rolsuper THEN 'it is a superuser'
    WHEN r.rolbypassrls THEN 'it bypasses row-level security'
    WHEN d.datdba = r.oid THEN 'it owns the database'
    WHEN EXISTS (SELECT 1 FROM pg_namespace n WHERE n.nspowner = r.oid)
      OR EXISTS (SELECT 1 FROM pg_class c WHERE c.relowner = r.oid)
      OR EXISTS (SELECT 1 FROM pg_proc p WHERE p.proowner = r.oid)
      OR EXISTS (SELECT 1 FROM pg_type t WHERE t.typowner = r.oid) THEN 'it owns objects in the database'
    ELSE 'ok' END
FROM pg_roles r, pg_database d
WHERE r.rolname = $1 AND d.datname = current_database()
)sql";

// The ALTER ROLE options that make the role named $1 one that may log in and nothing more; empty when it
// is that already. A non-superuser may not even name SUPERUSER or BYPASSRLS, so only what differs is listed.
constexpr const char* kRoleAttributes = R"sql(
SELECT concat_ws(' ',
    CASE WHEN NOT rolcanlogin THEN 'LOGIN' END, CASE WHEN rolsuper THEN 'NOSUPERUSER' END,
    CASE WHEN rolcreatedb THEN 'NOCREATEDB' END, CASE WHEN rolcreaterole THEN 'NOCREATEROLE' END,
    CASE WHEN rolinherit THEN 'NOINHERIT' END, CASE WHEN rolbypassrls THEN 'NOBYPASSRLS' END,
    CASE WHEN rolreplication THEN 'NOREPLICATION' END)
FROM pg_catalog.pg_roles WHERE rolname = $1
)sql";

// The role's own settings for every database, one text ("a=1,b=2").
constexpr const char* kRoleSettings = R"sql(
SELECT coalesce(array_to_string(s.setconfig, ','), '') FROM pg_catalog.pg_db_role_setting s
 WHERE s.setrole = to_regrole($1) AND s.setdatabase = 0
)sql";

// Takes from the application role every membership and right that the set-up does not give it; the
// numbered files and the catalogue then grant what it needs. Rights are per database: those in other
// databases of the server are not touched.
constexpr const char* kStripAppRole = R"sql(
DO $strip$
DECLARE
    v_role oid := to_regrole('{{app_role}}');
    v_name text;
BEGIN
    FOR v_name IN SELECT g.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid WHERE m.member = v_role LOOP
        EXECUTE format('REVOKE %I FROM {{app_role}}', v_name);
    END LOOP;
    FOR v_name IN SELECT n.nspname FROM pg_namespace n
                   WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\_%' LOOP
        EXECUTE format('REVOKE ALL ON SCHEMA %I FROM {{app_role}}', v_name);
        EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM {{app_role}}', v_name);
        EXECUTE format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA %I FROM {{app_role}}', v_name);
        IF v_name <> 'lumrik_api' THEN
            EXECUTE format('REVOKE ALL ON ALL ROUTINES IN SCHEMA %I FROM {{app_role}}', v_name);
        END IF;
    END LOOP;
    -- In the application's schema only what the files grant: the owner's own functions never.
    FOR v_name IN SELECT p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                   WHERE n.nspname = 'lumrik_api' AND p.proname IN ('create_user', 'listen_realtime_all') LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM {{app_role}}', v_name);
    END LOOP;
    EXECUTE format('REVOKE CREATE, TEMPORARY ON DATABASE %I FROM {{app_role}}', current_database());
    IF EXISTS (SELECT 1 FROM pg_namespace n WHERE n.nspname = 'lumrik_api') THEN
        GRANT USAGE ON SCHEMA lumrik_api TO {{app_role}};
    END IF;
    GRANT USAGE ON SCHEMA public TO {{app_role}};
    IF to_regclass('public.storage_objects') IS NOT NULL THEN
        GRANT SELECT, INSERT ON public.storage_objects TO {{app_role}};
        -- By column (the columns the server has at this point of an upgrade): a table-wide right to update
        -- would let a device lock the table.
        EXECUTE (SELECT format('GRANT UPDATE (%s) ON public.storage_objects TO {{app_role}}',
                               string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum))
                   FROM pg_attribute a WHERE a.attrelid = 'public.storage_objects'::regclass AND a.attnum > 0
                    AND NOT a.attisdropped);
        -- Granted again after the application role's, so that every set-up leaves the same list of rights.
        REVOKE ALL ON public.storage_objects FROM {{delete_role}};
        GRANT DELETE ON public.storage_objects TO {{delete_role}};
    END IF;
    -- The owner ends listening connections of the application role (lumrik_private.end_listeners).
    IF NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = current_user) THEN
        EXECUTE 'GRANT {{app_role}} TO ' || quote_ident(current_user);
    END IF;
END
$strip$;
)sql";

// Every device holds the application role's password. What PostgreSQL gives everybody by default would let
// one device create temporary tables (which functions with the owner's rights might read in place of the
// catalogue), end or cancel another device's connections and read every connection's last statement. All
// devices share the one role, and PostgreSQL lets a role end and watch its own connections, so only taking
// these functions and the view from everybody helps. Run on every set-up: a right handed out by hand is
// taken again. The database's owner takes the temporary tables (kLockDownDatabase); the catalogue's
// functions and view belong to the bootstrap superuser, and only a superuser can take them
// (kLockDownCatalogue). An owner that is no superuser keeps what its own functions use of them
// (lumrik_private.register_listener and end_listeners), granted by the superuser that took them.
constexpr const char* kLockDownDatabase = R"sql(
DO $lock$
BEGIN
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC, {{app_role}}', current_database());
END
$lock$;
)sql";

constexpr const char* kLockDownCatalogue = R"sql(
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend(integer, bigint), pg_catalog.pg_cancel_backend(integer),
    pg_catalog.pg_stat_get_activity(integer), pg_catalog.pg_stat_get_backend_activity(integer) FROM PUBLIC, {{app_role}};
REVOKE SELECT ON pg_catalog.pg_stat_activity FROM PUBLIC, {{app_role}};
-- Advisory locks (a device holding a million of them fills the server's lock table) and sleeping.
DO $stall$
DECLARE
    v_function text;
BEGIN
    FOR v_function IN SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p
                       WHERE p.pronamespace = 'pg_catalog'::regnamespace
                         AND (p.proname LIKE 'pg\_%advisory\_%' OR p.proname IN ('pg_sleep', 'pg_sleep_for', 'pg_sleep_until')) LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC, {{app_role}}', v_function);
    END LOOP;
END
$stall$;
)sql";

// For an owner that is no superuser: what a superuser must still take from everybody, and what it must
// grant the owner, as one statement a line; none when the catalogue is locked down. $1: the application
// role (which may be new in this transaction), $2: whether it was there before (and is then named too).
constexpr const char* kCatalogueStillOpen = R"sql(
WITH taken AS (
    SELECT NOT has_function_privilege($1, 'pg_catalog.pg_terminate_backend(integer, bigint)', 'EXECUTE')
           AND NOT has_function_privilege($1, 'pg_catalog.pg_cancel_backend(integer)', 'EXECUTE')
           AND NOT has_function_privilege($1, 'pg_catalog.pg_stat_get_activity(integer)', 'EXECUTE')
           AND NOT has_function_privilege($1, 'pg_catalog.pg_stat_get_backend_activity(integer)', 'EXECUTE') AS functions,
           NOT has_table_privilege($1, 'pg_catalog.pg_stat_activity', 'SELECT') AS activity,
           NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc p
                        WHERE p.pronamespace = 'pg_catalog'::regnamespace
                          AND (p.proname LIKE 'pg\_%advisory\_%' OR p.proname IN ('pg_sleep', 'pg_sleep_for', 'pg_sleep_until'))
                          AND has_function_privilege($1, p.oid, 'EXECUTE')) AS stalling,
           CASE WHEN $2 THEN ', ' || quote_ident($1) ELSE '' END AS role
)
SELECT s.statement FROM taken, LATERAL (VALUES
    (1, taken.functions,
     format('REVOKE EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend(integer, bigint), pg_catalog.pg_cancel_backend(integer), '
            'pg_catalog.pg_stat_get_activity(integer), pg_catalog.pg_stat_get_backend_activity(integer) FROM PUBLIC%s;', taken.role)),
    (2, taken.activity, format('REVOKE SELECT ON pg_catalog.pg_stat_activity FROM PUBLIC%s;', taken.role)),
    -- Held through PUBLIC until that is taken, so named until then.
    -- The view calls pg_stat_get_activity with its reader's rights.
    (3, taken.functions AND has_function_privilege(current_user, 'pg_catalog.pg_terminate_backend(integer, bigint)', 'EXECUTE')
        AND has_function_privilege(current_user, 'pg_catalog.pg_stat_get_activity(integer)', 'EXECUTE'),
     format('GRANT EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend(integer, bigint), pg_catalog.pg_stat_get_activity(integer) TO %I;',
            current_user)),
    (4, taken.activity AND has_table_privilege(current_user, 'pg_catalog.pg_stat_activity', 'SELECT'),
     format('GRANT SELECT ON pg_catalog.pg_stat_activity TO %I;', current_user)),
    (5, taken.stalling,
     format('DO $s$ DECLARE f text; BEGIN FOR f IN SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p '
            'WHERE p.pronamespace = ''pg_catalog''::regnamespace AND (p.proname LIKE ''pg\_%%advisory\_%%'' '
            'OR p.proname IN (''pg_sleep'', ''pg_sleep_for'', ''pg_sleep_until'')) LOOP '
            'EXECUTE format(''REVOKE EXECUTE ON FUNCTION %%s FROM PUBLIC%s'', f); END LOOP; END $s$;', taken.role)),
    -- The owner's own functions hold advisory locks for the length of a transaction.
    (6, taken.stalling AND has_function_privilege(current_user, 'pg_catalog.pg_advisory_xact_lock(bigint)', 'EXECUTE')
        AND has_function_privilege(current_user, 'pg_catalog.pg_advisory_xact_lock_shared(bigint)', 'EXECUTE'),
     format('GRANT EXECUTE ON FUNCTION pg_catalog.pg_advisory_xact_lock(bigint), pg_catalog.pg_advisory_xact_lock_shared(bigint) TO %I;',
            current_user))
) AS s(position, done, statement)
WHERE NOT s.done ORDER BY s.position
)sql";

// Who sets up: a superuser, or the database's owner that may create roles. Answers (superuser, may
// create roles, owns the database).
constexpr const char* kSettingUpRole = R"sql(
SELECT r.rolsuper, r.rolcreaterole, d.datdba = r.oid, r.rolname FROM pg_catalog.pg_roles r, pg_catalog.pg_database d
 WHERE r.rolname = current_user AND d.datname = current_database()
)sql";

// Functions with their owner's rights whose search path could put a temporary object of the caller before
// the catalogue: the last entry of a fixed path must be pg_temp (named once). Their signatures, one a line.
constexpr const char* kUnsafeOwnerFunctions = R"sql(
SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
 WHERE p.prosecdef AND n.nspname NOT IN ('pg_catalog', 'information_schema')
   AND NOT EXISTS (SELECT 1 FROM unnest(p.proconfig) c
                    WHERE c LIKE 'search_path=%' AND c ~ '(=|, )"?pg_temp"?$' AND c !~ '(=|, )"?pg_temp"?, ')
 ORDER BY 1
)sql";

// The shipped default treatments, as the embedded backend fills them on its first start: only into a
// table that holds no row at all, so a table the operator filled or emptied by soft deletes stays as it is.
// The rows keep the file's order.
constexpr const char* kFillDefaultTreatments = R"sql(
INSERT INTO public.default_treatment (name, short_name, duration, duration_private, price_cents, without_therapist, deleted)
SELECT r.name, r.short_name, r.duration, r.duration_private, r.price_cents, r.without_therapist, false
FROM jsonb_populate_recordset(NULL::public.default_treatment, $1::jsonb) WITH ORDINALITY AS r
WHERE NOT EXISTS (SELECT 1 FROM public.default_treatment)
ORDER BY r.ordinality
)sql";

QByteArray defaultTreatmentsJson()
{
    Row rows = Row::array();
    for (Row row : defaultTreatmentCatalogue())
        rows.push_back(std::move(row));
    return QByteArray::fromStdString(rows.dump());
}

QString currentUserName(const PgResult& settingUp)
{
    return settingUp.text(0, 3);
}

QCoro::Task<void> execOn(std::shared_ptr<PgConnection> connection, QString sql, PgParams params = {})
{
    co_await connection->exec(sql.toUtf8(), std::move(params));
}

// Makes `member` a member of `group` when it is not one yet: a second run changes nothing.
QCoro::Task<void> grantMembership(std::shared_ptr<PgConnection> connection, QString group, QString member)
{
    const PgResult found = co_await connection->exec(
        QByteArrayLiteral("SELECT 1 FROM pg_catalog.pg_auth_members m JOIN pg_catalog.pg_roles g ON g.oid = m.roleid "
                          "JOIN pg_catalog.pg_roles r ON r.oid = m.member WHERE g.rolname = $1 AND r.rolname = $2"),
        pgParams(group.toUtf8(), member.toUtf8()));
    if (found.rows() == 0)
        co_await execOn(connection, u"GRANT %1 TO %2"_s.arg(pgIdentifier(group), pgIdentifier(member)));
}

} // namespace

QCoro::Task<int> setUpPracticeServer(PostgresSetupOptions options)
{
    if (!pg_schema::isValidRoleName(options.appRole))
        throw ArgumentError(u"the application role's name \"%1\" is not acceptable (a-z, 0-9, _)"_s.arg(options.appRole.left(63)));
    const std::shared_ptr<PgConnection> connection
        = co_await PgConnection::open(options.admin.conninfo, options.admin.password, std::chrono::seconds(15));
    const QString role = pgIdentifier(options.appRole);
    const PgResult settingUp = co_await connection->exec(QByteArrayLiteral(kSettingUpRole));
    const bool superuser = settingUp.rows() == 1 && settingUp.text(0, 0) == u"t";
    if (!superuser && (settingUp.rows() != 1 || settingUp.text(0, 1) != u"t" || settingUp.text(0, 2) != u"t"))
        throw ArgumentError(u"the practice server must be set up by a superuser of the server or by the database's owner "
                            "with the right to create roles (CREATEROLE)"_s);

    co_await execOn(connection, u"BEGIN"_s);
    int before = 0;
    try {
        co_await execOn(connection, u"SELECT pg_advisory_xact_lock(74270038)"_s);
        // The role is made in the same transaction as the schema: a set-up that fails leaves no role behind.
        // An existing role that is the owner, a superuser or beyond the row policies is someone else's: turning
        // it into the application role would take its rights away, keeping it as it is would let every device
        // past the policies.
        const PgResult existing = co_await connection->exec(QByteArrayLiteral(kExistingRole), pgParams(options.appRole.toUtf8()));
        if (existing.rows() == 1 && existing.text(0, 0) != u"ok")
            throw ArgumentError(u"the role \"%1\" cannot be the application role: %2"_s.arg(options.appRole, existing.text(0, 0)));
        if (existing.rows() == 0)
            co_await execOn(connection, u"CREATE ROLE %1 LOGIN NOINHERIT"_s.arg(role));
        // Whatever the role was before: it may log in and nothing more. Only what differs is changed, so a
        // second run changes nothing.
        const PgResult attributes = co_await connection->exec(QByteArrayLiteral(kRoleAttributes), pgParams(options.appRole.toUtf8()));
        if (attributes.rows() == 1 && !attributes.text(0, 0).isEmpty())
            co_await execOn(connection, u"ALTER ROLE %1 %2"_s.arg(role, attributes.text(0, 0)));
        // No statement, and no transaction left open, holds the server every practice shares for long.
        const PgResult settings = co_await connection->exec(QByteArrayLiteral(kRoleSettings), pgParams(options.appRole.toUtf8()));
        const QString roleSettings = settings.rows() == 1 ? settings.text(0, 0) : QString();
        if (!roleSettings.contains(u"statement_timeout=30s"_s))
            co_await execOn(connection, u"ALTER ROLE %1 SET statement_timeout = '30s'"_s.arg(role));
        if (!roleSettings.contains(u"idle_in_transaction_session_timeout=1min"_s))
            co_await execOn(connection, u"ALTER ROLE %1 SET idle_in_transaction_session_timeout = '1min'"_s.arg(role));
        // The role that deletes for the application role: no login, and no right beyond the application
        // role's and deleting rows (granted per table by the catalogue).
        const QString deleterName = pg_schema::deleterRole(options.appRole);
        const QString deleter = pgIdentifier(deleterName);
        const PgResult deleterFound = co_await connection->exec(
            QByteArrayLiteral("SELECT concat_ws(' ', CASE WHEN rolcanlogin THEN 'NOLOGIN' END, CASE WHEN rolsuper THEN 'NOSUPERUSER' END, "
                              "CASE WHEN rolbypassrls THEN 'NOBYPASSRLS' END, CASE WHEN rolcreaterole THEN 'NOCREATEROLE' END, "
                              "CASE WHEN rolcreatedb THEN 'NOCREATEDB' END, CASE WHEN NOT rolinherit THEN 'INHERIT' END) "
                              "FROM pg_catalog.pg_roles WHERE rolname = $1"),
            pgParams(deleterName.toUtf8()));
        if (deleterFound.rows() == 0)
            co_await execOn(connection, u"CREATE ROLE %1 NOLOGIN INHERIT"_s.arg(deleter));
        else if (!deleterFound.text(0, 0).isEmpty())
            co_await execOn(connection, u"ALTER ROLE %1 %2"_s.arg(deleter, deleterFound.text(0, 0)));
        co_await grantMembership(connection, options.appRole, deleterName);
        if (!superuser)
            co_await grantMembership(connection, deleterName, currentUserName(settingUp));
        // Every device shares the role: so many connections that the owner still gets one.
        const PgResult limits = co_await connection->exec(QByteArrayLiteral(
            "SELECT current_setting('max_connections')::int, current_setting('superuser_reserved_connections')::int, r.rolconnlimit "
            "FROM pg_catalog.pg_roles r WHERE r.rolname = $1"), pgParams(options.appRole.toUtf8()));
        const int limit = pg_schema::appConnectionLimit(limits.text(0, 0).toInt(), limits.text(0, 1).toInt());
        if (limits.text(0, 2).toInt() != limit)
            co_await execOn(connection, u"ALTER ROLE %1 CONNECTION LIMIT %2"_s.arg(role).arg(limit));
        if (options.appPassword) {
            // Only the verifier goes to the server: the clear password appears in no statement or log.
            const QByteArray verifier = connection->scramVerifier(options.appPassword->toUtf8(), options.appRole.toUtf8());
            co_await execOn(connection, u"ALTER ROLE %1 PASSWORD '%2'"_s.arg(role, QString::fromLatin1(verifier)));
        }
        if (!superuser) {
            // Checked before anything of the schema is made: the owner's own functions need what is granted here.
            const QByteArray existedBefore = existing.rows() == 1 ? "true" : "false";
            const PgResult open = co_await connection->exec(QByteArrayLiteral(kCatalogueStillOpen),
                                                            pgParams(options.appRole.toUtf8(), existedBefore));
            if (open.rows() > 0) {
                QStringList statements;
                for (int r = 0; r < open.rows(); ++r)
                    statements << open.text(r, 0);
                throw ArgumentError(u"a superuser must first run once in this database (only a superuser may take these "
                                    "rights, which would let every device end or watch the other devices' connections): %1"_s
                                        .arg(statements.join(u' ')));
            }
        }
        // A device's open transaction must not hold the set-up, and every request queued behind it, for long.
        co_await execOn(connection, u"SET LOCAL lock_timeout = '10s'"_s);
        co_await execOn(connection, u"SET LOCAL check_function_bodies = false"_s);
        co_await execOn(connection, u"SET LOCAL client_min_messages = warning"_s);
        co_await execOn(connection, u"CREATE SCHEMA IF NOT EXISTS lumrik_private"_s);
        co_await execOn(connection, u"CREATE TABLE IF NOT EXISTS lumrik_private.meta (key text PRIMARY KEY, value text NOT NULL)"_s);
        co_await connection->execScript(
            QString::fromLatin1(kStripAppRole).replace(u"{{app_role}}"_s, role).replace(u"{{delete_role}}"_s, deleter).toUtf8());
        const PgResult version = co_await connection->exec(QByteArrayLiteral("SELECT value FROM lumrik_private.meta WHERE key = 'schema_version'"));
        before = version.rows() == 1 ? version.text(0, 0).toInt() : 0;
        for (const auto& [number, text] : pg_schema::migrations(role)) {
            if (number <= before)
                continue;
            co_await connection->execScript(text.toUtf8());
        }
        co_await connection->execScript(pg_schema::catalogueDdl(*options.catalogue, role).toUtf8());
        co_await connection->execScript(QString::fromLatin1(kLockDownDatabase).replace(u"{{app_role}}"_s, role).toUtf8());
        if (superuser)
            co_await connection->execScript(QString::fromLatin1(kLockDownCatalogue).replace(u"{{app_role}}"_s, role).toUtf8());
        const PgResult unsafe = co_await connection->exec(QByteArrayLiteral(kUnsafeOwnerFunctions));
        if (unsafe.rows() > 0) {
            QStringList names;
            for (int r = 0; r < unsafe.rows(); ++r)
                names << unsafe.text(r, 0);
            throw StateError(u"set-up refused: these functions run with their owner's rights without a search path "
                             "that names pg_temp last: %1"_s.arg(names.join(u", "_s)));
        }
        if (options.catalogue->table(u"default_treatment"_s))
            co_await execOn(connection, QString::fromLatin1(kFillDefaultTreatments), pgParams(defaultTreatmentsJson()));
        co_await execOn(connection,
                        u"INSERT INTO lumrik_private.meta (key, value) VALUES ('schema_version', $1) "
                        "ON CONFLICT (key) DO UPDATE SET value = excluded.value"_s,
                        pgParams(QByteArray::number(std::max(before, pg_schema::currentVersion()))));
        co_await execOn(connection, u"COMMIT"_s);
    } catch (...) {
        try {
            if (!connection->isBroken() && connection->inTransaction())
                connection->execBlocking(QByteArrayLiteral("ROLLBACK"));
        } catch (const BackendError&) {
            // The connection goes with this function; the server rolls back what it ends.
        }
        throw;
    }
    co_return before;
}
