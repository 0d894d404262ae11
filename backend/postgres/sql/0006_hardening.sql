-- Every device holds the application role's password, so anyone with a device can speak SQL to the server
-- directly. What follows keeps the practices apart against such a client, not only against ours.

-- Listening ---------------------------------------------------------------------------------------------
-- A practice's channel name used to be fixed, and any connection that learnt it (pg_listening_channels())
-- could LISTEN on it without a session, forever. Now every registered listener hears on a random channel of
-- its own, kept with its record; announcements go to the channels of the practice's live listeners, so a
-- copied name hears nothing once its listener is ended. Listeners recorded before are ended: their clients
-- connect anew and listen on a channel of their own.

DO $end$
DECLARE
    v_listener record;
BEGIN
    FOR v_listener IN DELETE FROM lumrik_private.listeners l RETURNING l.pid, l.backend_start LOOP
        IF v_listener.pid <> pg_catalog.pg_backend_pid() AND EXISTS (
            SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.pid = v_listener.pid AND a.backend_start = v_listener.backend_start) THEN
            PERFORM pg_catalog.pg_terminate_backend(v_listener.pid);
        END IF;
    END LOOP;
END
$end$;

ALTER TABLE lumrik_private.listeners ALTER COLUMN session_id DROP NOT NULL;
ALTER TABLE lumrik_private.listeners ALTER COLUMN user_id DROP NOT NULL;
-- offices: the practices it hears; null for the owner's listener, which hears every practice.
ALTER TABLE lumrik_private.listeners ADD COLUMN channel text NOT NULL UNIQUE;
ALTER TABLE lumrik_private.listeners ADD COLUMN offices bigint[];

DROP FUNCTION lumrik_api.listen_realtime_all();
DROP FUNCTION lumrik_private.channel_of(bigint);
DROP TABLE lumrik_private.practice_channels;

-- Records this connection as a listener on a new channel and listens on it once the transaction commits.
CREATE FUNCTION lumrik_private.register_listener(p_session_id bigint, p_user_id text, p_offices bigint[]) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_channel text := left(lumrik_private.new_token('rt_'), 43);
BEGIN
    DELETE FROM lumrik_private.listeners l
     WHERE l.pid = pg_catalog.pg_backend_pid()
        OR NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.pid = l.pid AND a.backend_start = l.backend_start);
    INSERT INTO lumrik_private.listeners (pid, backend_start, session_id, user_id, channel, offices)
    SELECT a.pid, a.backend_start, p_session_id, p_user_id, v_channel, p_offices FROM pg_catalog.pg_stat_activity a
     WHERE a.pid = pg_catalog.pg_backend_pid();
    EXECUTE format('LISTEN %I', v_channel);
END
$$;

-- Ends the listening connections of an account (p_user_id) or of one session (p_session_id); their channels
-- hear nothing more. The calling connection itself stops listening when it commits.
CREATE OR REPLACE FUNCTION lumrik_private.end_listeners(p_user_id text, p_session_id bigint) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_listener record;
BEGIN
    FOR v_listener IN
        DELETE FROM lumrik_private.listeners l
         WHERE (p_user_id IS NOT NULL AND l.user_id = p_user_id) OR (p_session_id IS NOT NULL AND l.session_id = p_session_id)
        RETURNING l.pid, l.backend_start
    LOOP
        IF v_listener.pid = pg_catalog.pg_backend_pid() THEN
            UNLISTEN *;
        ELSIF EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                       WHERE a.pid = v_listener.pid AND a.backend_start = v_listener.backend_start) THEN
            PERFORM pg_catalog.pg_terminate_backend(v_listener.pid);
        END IF;
    END LOOP;
END
$$;

-- Makes this connection hear the session's practices (and the public channel) once the transaction commits.
-- Answers the number of practices.
CREATE OR REPLACE FUNCTION lumrik_api.listen_realtime() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_session record;
    v_offices bigint[] := '{}';
BEGIN
    UNLISTEN *;
    DELETE FROM lumrik_private.listeners l WHERE l.pid = pg_catalog.pg_backend_pid();
    -- Waits for a sign-out of this session that is under way, and then finds the session ended.
    SELECT s.id, s.user_id INTO v_session FROM lumrik_private.sessions s
     WHERE s.access_digest = lumrik_private.token_digest(nullif(current_setting('lumrik.access_token', true), ''))
       AND s.ended_at IS NULL AND s.access_expires_at > now()
       FOR SHARE;
    IF FOUND THEN
        PERFORM pg_advisory_xact_lock_shared(lumrik_private.membership_lock_key(v_session.user_id));
        v_offices := lumrik_api.session_offices();
        PERFORM lumrik_private.register_listener(v_session.id, v_session.user_id, v_offices);
    END IF;
    LISTEN lumrik_public;
    RETURN cardinality(v_offices);
END
$$;

-- Administration (the owner only): hear every practice.
CREATE FUNCTION lumrik_api.listen_realtime_all() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    UNLISTEN *;
    PERFORM lumrik_private.register_listener(NULL, NULL, NULL);
    LISTEN lumrik_public;
    RETURN (SELECT count(*)::integer FROM public.office);
END
$$;

-- Announces one row change to the listeners of its practice (on the public channel for tables without
-- practice). The row travels with the notification when it fits; otherwise only its keys, and the listener
-- reads the row under its own row policies. A row that moved to another practice arrives there without its
-- old values. TG_ARGV[0]: the practice column, empty for public tables.
CREATE OR REPLACE FUNCTION lumrik_private.announce_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_column text := TG_ARGV[0];
    v_new json;
    v_old json;
    v_office bigint;
    v_channel text;
    v_payload text;
    v_operation text := left(TG_OP, 1);
BEGIN
    IF TG_OP <> 'DELETE' THEN
        v_new := to_json(NEW);
    END IF;
    IF TG_OP <> 'INSERT' THEN
        v_old := to_json(OLD);
    END IF;
    IF v_column <> '' THEN
        v_office := (coalesce(v_new, v_old) ->> v_column)::bigint;
        IF v_office IS NULL THEN
            RETURN NULL; -- a row of no practice: nobody may read it
        END IF;
        IF TG_OP = 'UPDATE' AND (v_old ->> v_column)::bigint IS DISTINCT FROM v_office THEN
            v_old := json_build_object('id', v_old -> 'id');
        END IF;
    END IF;
    v_payload := json_build_object('t', TG_TABLE_NAME, 'o', v_operation, 'n', v_new, 'd', v_old,
                                   'ts', (extract(epoch FROM now()) * 1000000)::bigint)::text;
    IF octet_length(v_payload) > 7900 THEN
        v_payload := json_build_object('t', TG_TABLE_NAME, 'o', v_operation, 'id', coalesce(v_new, v_old) -> 'id',
                                       'k', v_column, 'v', v_office,
                                       'ts', (extract(epoch FROM now()) * 1000000)::bigint)::text;
    END IF;
    IF v_column = '' THEN
        PERFORM pg_notify('lumrik_public', v_payload);
        RETURN NULL;
    END IF;
    FOR v_channel IN SELECT l.channel FROM lumrik_private.listeners l WHERE l.offices IS NULL OR v_office = ANY (l.offices) LOOP
        PERFORM pg_notify(v_channel, v_payload);
    END LOOP;
    RETURN NULL;
END
$$;

-- Ids: the owner check reads the catalogue by its full name (a temporary "pg_class" must not stand in).
CREATE OR REPLACE FUNCTION lumrik_private.stamp_row() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_now timestamptz := now();
    v_last bigint;
BEGIN
    IF TG_OP = 'INSERT' THEN
        IF NEW.id IS NULL THEN
            NEW.id := nextval(TG_ARGV[0]::regclass);
        ELSE
            v_last := coalesce(pg_sequence_last_value(TG_ARGV[0]::regclass), 0);
            IF NEW.id > v_last THEN
                IF NOT pg_has_role(session_user, (SELECT c.relowner FROM pg_catalog.pg_class c WHERE c.oid = TG_RELID), 'MEMBER') THEN
                    RAISE EXCEPTION 'cannot insert a non-DEFAULT value into column "id"' USING ERRCODE = '428C9',
                        DETAIL = format('Ids above %s are drawn by the server.', v_last);
                END IF;
                PERFORM setval(TG_ARGV[0]::regclass, NEW.id);
            END IF;
        END IF;
        IF TG_ARGV[1] = 't' THEN
            NEW.created_at := coalesce(NEW.created_at, v_now);
        END IF;
        IF TG_ARGV[3] = 't' THEN
            NEW.deleted := coalesce(NEW.deleted, false);
        END IF;
        IF TG_ARGV[2] = 't' THEN
            NEW.updated_at := v_now;
        END IF;
    ELSE
        IF NEW.id IS DISTINCT FROM OLD.id THEN
            RAISE EXCEPTION 'column "id" can only be updated to its current value' USING ERRCODE = '428C9';
        END IF;
        IF TG_ARGV[2] = 't' THEN
            NEW.updated_at := CASE WHEN OLD.updated_at >= v_now THEN OLD.updated_at + interval '1 microsecond'
                                   ELSE v_now END;
        END IF;
    END IF;
    RETURN NEW;
END
$$;

-- Storage: objects of no practice -----------------------------------------------------------------------
-- A path that names no practice (such as "feedback/<uuid>.png") belongs to the account that stored it.
-- Objects of no practice stored before have no account: only the owner reaches them.

ALTER TABLE public.storage_objects ADD COLUMN owner_id text;

CREATE OR REPLACE FUNCTION lumrik_private.stamp_object() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    NEW.office_id := lumrik_private.practice_of_path(NEW.path);
    NEW.size := octet_length(NEW.bytes);
    NEW.updated_at := now();
    IF TG_OP = 'INSERT' THEN
        NEW.created_at := now();
        NEW.owner_id := lumrik_api.session_user_id();
    ELSE
        NEW.owner_id := OLD.owner_id;
    END IF;
    RETURN NEW;
END
$$;

DROP POLICY storage_objects_read ON public.storage_objects;
DROP POLICY storage_objects_insert ON public.storage_objects;
DROP POLICY storage_objects_update ON public.storage_objects;
DROP POLICY storage_objects_delete ON public.storage_objects;
CREATE POLICY storage_objects_read ON public.storage_objects FOR SELECT USING (bucket = 'branding' OR
    CASE WHEN office_id IS NULL THEN owner_id = (SELECT lumrik_api.session_user_id())
         ELSE office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[]) END);
CREATE POLICY storage_objects_insert ON public.storage_objects FOR INSERT WITH CHECK (
    CASE WHEN office_id IS NULL THEN owner_id = (SELECT lumrik_api.session_user_id())
         ELSE office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[]) END);
CREATE POLICY storage_objects_update ON public.storage_objects FOR UPDATE USING (
    CASE WHEN office_id IS NULL THEN owner_id = (SELECT lumrik_api.session_user_id())
         ELSE office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[]) END) WITH CHECK (
    CASE WHEN office_id IS NULL THEN owner_id = (SELECT lumrik_api.session_user_id())
         ELSE office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[]) END);
CREATE POLICY storage_objects_delete ON public.storage_objects FOR DELETE USING (
    CASE WHEN office_id IS NULL THEN owner_id = (SELECT lumrik_api.session_user_id())
         ELSE office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[]) END);

CREATE OR REPLACE FUNCTION lumrik_api.sign_object(p_bucket text, p_path text, p_seconds integer) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_token text := lumrik_private.new_token('lso_');
BEGIN
    IF p_seconds IS NULL OR p_seconds <= 0 OR p_seconds > 31536000 THEN
        RETURN NULL;
    END IF;
    IF NOT EXISTS (
        SELECT 1 FROM public.storage_objects o
        WHERE o.bucket = p_bucket AND o.path = p_path
          AND (o.bucket = 'branding' OR CASE WHEN o.office_id IS NULL THEN o.owner_id = lumrik_api.session_user_id()
                                            ELSE o.office_id = ANY (lumrik_api.session_offices()) END)) THEN
        RETURN NULL;
    END IF;
    DELETE FROM lumrik_private.signed_objects WHERE expires_at < now() - interval '1 day';
    INSERT INTO lumrik_private.signed_objects (digest, bucket, path, expires_at)
    VALUES (lumrik_private.token_digest(v_token), p_bucket, p_path, now() + make_interval(secs => p_seconds));
    RETURN v_token;
END
$$;

-- Audit: the account of an entry is the session's, whatever the client names as the actor -----------------

CREATE OR REPLACE FUNCTION lumrik_private.write_audit(p_office bigint, p_table text, p_record bigint, p_operation text,
                                                      p_changes text)
RETURNS void
LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $$
    INSERT INTO public.audit_log (office_id, table_name, record_id, operation, changes, actor_id, actor_name, actor_role, source)
    VALUES (p_office, p_table, p_record, p_operation, ('{' || p_changes || '}')::json, lumrik_api.session_user_id(),
            lumrik_private.actor_name(), nullif(left(current_setting('lumrik.actor_role', true), 200), ''),
            nullif(left(current_setting('lumrik.actor_source', true), 200), ''))
$$;

-- Sign-in: nothing for unknown addresses, at most one link per address and cooldown ------------------------

ALTER TABLE lumrik_private.settings ADD COLUMN link_cooldown_seconds integer NOT NULL DEFAULT 30;

-- The last link request per address (a digest with the server's secret, not the address itself).
CREATE TABLE lumrik_private.link_requests (
    address_digest text PRIMARY KEY,
    requested_at timestamptz NOT NULL
);
CREATE INDEX link_requests_requested_at_idx ON lumrik_private.link_requests (requested_at);

-- Writes a one-time sign-in link for the address's account to the outbox. An address without an account gets
-- the same answer and nothing is created (accounts are made by an administrator). Within the cooldown after
-- a request for the same address, known or not, the answer is 'over_email_send_rate_limit' with the whole
-- seconds to wait (in microseconds) in expires_micros. The link leads back into the application only: any
-- other target is replaced by the application's own.
CREATE OR REPLACE FUNCTION lumrik_api.request_link(p_email text, p_redirect text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_email text := lower(btrim(coalesce(p_email, '')));
    v_user_id text;
    v_token text := lumrik_private.new_token('lpl_');
    v_target text := 'de.lumrik.praxis://login-callback';
    v_link text;
    v_settings lumrik_private.settings;
    v_digest text;
    v_last timestamptz;
    v_answer lumrik_api.auth_answer;
BEGIN
    IF NOT lumrik_private.valid_address(v_email) THEN
        RETURN lumrik_private.refusal('validation_failed');
    END IF;
    SELECT * INTO v_settings FROM lumrik_private.settings;
    v_digest := lumrik_private.token_digest(v_settings.secret || ' link ' || v_email);
    DELETE FROM lumrik_private.link_requests r
     WHERE r.requested_at <= now() - make_interval(secs => v_settings.link_cooldown_seconds);
    -- Two requests for one address at once: the second waits here and then finds the first.
    PERFORM pg_advisory_xact_lock(hashtextextended('lumrik link ' || v_digest, 0));
    SELECT r.requested_at INTO v_last FROM lumrik_private.link_requests r WHERE r.address_digest = v_digest;
    IF FOUND THEN
        v_answer := lumrik_private.refusal('over_email_send_rate_limit');
        v_answer.expires_micros := greatest(1, ceil(extract(epoch FROM
            v_last + make_interval(secs => v_settings.link_cooldown_seconds) - now())))::bigint * 1000000;
        RETURN v_answer;
    END IF;
    INSERT INTO lumrik_private.link_requests (address_digest, requested_at) VALUES (v_digest, now());
    SELECT u.id INTO v_user_id FROM lumrik_private.users u WHERE u.email = v_email;
    IF NOT FOUND THEN
        RETURN lumrik_private.refusal('ok');
    END IF;
    INSERT INTO lumrik_private.links (digest, user_id, expires_at)
    VALUES (lumrik_private.token_digest(v_token), v_user_id, now() + make_interval(secs => v_settings.link_seconds));
    IF p_redirect LIKE 'de.lumrik.praxis://%' AND p_redirect !~ '[[:space:]#]' THEN
        v_target := p_redirect;
    END IF;
    v_link := v_target || CASE WHEN strpos(v_target, '?') > 0 THEN '&' ELSE '?' END || 'token=' || v_token || '&type=magiclink';
    INSERT INTO lumrik_private.mail_outbox (recipient, subject, body, link)
    VALUES (v_email, 'Dein Anmeldelink',
            'Mit diesem Link meldest du dich an (einmal verwendbar, 60 Minuten gültig):' || chr(10) || v_link, v_link);
    RETURN lumrik_private.refusal('ok');
END
$$;

-- Passwords: one iteration count for every answer -------------------------------------------------------

-- The iteration count for a password set now.
CREATE FUNCTION lumrik_api.password_iterations() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT s.password_iterations FROM lumrik_private.settings s
$$;

-- A password set below the server's count is refused.
CREATE OR REPLACE FUNCTION lumrik_api.update_password(p_access_token text, p_iterations integer, p_salt text, p_proof text)
RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_session lumrik_private.sessions;
    v_record text := lumrik_private.password_record(p_iterations, p_salt, p_proof);
    v_answer lumrik_api.auth_answer;
BEGIN
    SELECT * INTO v_session FROM lumrik_private.sessions s
    WHERE s.access_digest = lumrik_private.token_digest(p_access_token) AND s.ended_at IS NULL
      AND s.access_expires_at > now();
    IF NOT FOUND THEN
        RETURN lumrik_private.refusal('session_not_found');
    END IF;
    IF v_record IS NULL OR p_iterations < (SELECT s.password_iterations FROM lumrik_private.settings s) THEN
        RETURN lumrik_private.refusal('validation_failed');
    END IF;
    UPDATE lumrik_private.users SET password_hash = v_record, updated_at = now() WHERE id = v_session.user_id;
    v_answer := lumrik_private.refusal('ok');
    v_answer.user_id := v_session.user_id;
    SELECT u.email INTO v_answer.email FROM lumrik_private.users u WHERE u.id = v_session.user_id;
    RETURN v_answer;
END
$$;

CREATE OR REPLACE FUNCTION lumrik_api.create_user(p_email text, p_iterations integer, p_salt text, p_proof text)
RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_email text := lower(btrim(coalesce(p_email, '')));
    v_record text := lumrik_private.password_record(p_iterations, p_salt, p_proof);
    v_answer lumrik_api.auth_answer;
BEGIN
    IF NOT lumrik_private.valid_address(v_email) OR v_record IS NULL
       OR p_iterations < (SELECT s.password_iterations FROM lumrik_private.settings s) THEN
        RETURN lumrik_private.refusal('validation_failed');
    END IF;
    IF EXISTS (SELECT 1 FROM lumrik_private.users u WHERE u.email = v_email) THEN
        RETURN lumrik_private.refusal('email_exists');
    END IF;
    v_answer := lumrik_private.refusal('ok');
    v_answer.user_id := gen_random_uuid()::text;
    v_answer.email := v_email;
    INSERT INTO lumrik_private.users (id, email, password_hash) VALUES (v_answer.user_id, v_email, v_record);
    RETURN v_answer;
END
$$;

-- Every function of the server searches the catalogue first and temporary objects last ------------------

DO $path$
DECLARE
    v_function text;
BEGIN
    FOR v_function IN SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p
                        JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
                       WHERE n.nspname IN ('lumrik_api', 'lumrik_private') LOOP
        EXECUTE format('ALTER FUNCTION %s SET search_path = pg_catalog, pg_temp', v_function);
    END LOOP;
END
$path$;

REVOKE ALL ON FUNCTION lumrik_private.register_listener(bigint, text, bigint[]) FROM PUBLIC;
REVOKE ALL ON FUNCTION lumrik_api.listen_realtime_all(), lumrik_api.password_iterations() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.password_iterations() TO {{app_role}};
