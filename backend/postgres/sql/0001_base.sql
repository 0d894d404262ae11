-- The practice server's own parts: accounts and sessions, the mail outbox, realtime channel names, storage
-- objects and the functions the application calls. Run by the set-up as the schema owner, inside one
-- transaction, once per database (see pg_schema.cpp for versions). {{app_role}} is the role the
-- application connects as.
--
-- lumrik_private holds what the application role may never read (password hashes, token digests, the
-- outbox); lumrik_api the functions it may call. Functions that need more than the caller's rights run as
-- their owner (SECURITY DEFINER), with a fixed search path, and check their inputs.

CREATE SCHEMA IF NOT EXISTS lumrik_private;
CREATE SCHEMA IF NOT EXISTS lumrik_api;
REVOKE ALL ON SCHEMA lumrik_private FROM PUBLIC;
REVOKE ALL ON SCHEMA lumrik_api FROM PUBLIC;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;

CREATE TABLE lumrik_private.settings (
    id integer PRIMARY KEY DEFAULT 1 CHECK (id = 1),
    access_token_seconds integer NOT NULL DEFAULT 3600,
    refresh_token_seconds integer NOT NULL DEFAULT 2592000,
    link_seconds integer NOT NULL DEFAULT 3600,
    password_iterations integer NOT NULL DEFAULT 210000,
    -- Salts answered for unknown addresses are derived from it, so they look like real ones.
    secret text NOT NULL DEFAULT replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '')
);
INSERT INTO lumrik_private.settings DEFAULT VALUES;

-- password_hash: "pbkdf2_sha256$<iterations>$<salt, Base64>$<SHA-256 of the derived key, Base64>". The
-- client derives the key from the password (the server never sees the password); only its digest is kept.
CREATE TABLE lumrik_private.users (
    id text PRIMARY KEY,
    email text NOT NULL UNIQUE,
    password_hash text,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE lumrik_private.sessions (
    id bigserial PRIMARY KEY,
    user_id text NOT NULL REFERENCES lumrik_private.users (id) ON DELETE CASCADE,
    access_digest text NOT NULL UNIQUE,
    refresh_digest text NOT NULL UNIQUE,
    access_expires_at timestamptz NOT NULL,
    refresh_expires_at timestamptz NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    ended_at timestamptz
);
CREATE INDEX sessions_user_id_idx ON lumrik_private.sessions (user_id);

CREATE TABLE lumrik_private.links (
    digest text PRIMARY KEY,
    user_id text NOT NULL REFERENCES lumrik_private.users (id) ON DELETE CASCADE,
    expires_at timestamptz NOT NULL,
    used_at timestamptz
);

-- Mails the server would send; nothing here sends them.
CREATE TABLE lumrik_private.mail_outbox (
    id bigserial PRIMARY KEY,
    recipient text NOT NULL,
    subject text NOT NULL,
    body text NOT NULL,
    link text,
    created_at timestamptz NOT NULL DEFAULT now()
);

-- Each practice's realtime channel: a random name that only its members' sessions are made to listen on.
CREATE TABLE lumrik_private.practice_channels (
    office_id bigint PRIMARY KEY,
    name text NOT NULL UNIQUE
);

CREATE TABLE lumrik_private.signed_objects (
    digest text PRIMARY KEY,
    bucket text NOT NULL,
    path text NOT NULL,
    expires_at timestamptz NOT NULL
);
CREATE INDEX signed_objects_expires_at_idx ON lumrik_private.signed_objects (expires_at);

-- Storage: the objects of the buckets, each under the practice its path names.
CREATE TABLE public.storage_objects (
    bucket text NOT NULL CHECK (bucket IN ('branding', 'documents', 'images', 'signatures')),
    path text COLLATE "C" NOT NULL CHECK (
        path <> '' AND length(path) <= 1024 AND left(path, 1) <> '/' AND strpos(path, '\') = 0
        AND path !~ '(^|/)(\.|\.\.)?(/|$)' AND path !~ '[\x01-\x1f\x7f]'),
    office_id bigint,
    bytes bytea NOT NULL,
    content_type text,
    cache_control text,
    size bigint,
    created_at timestamptz,
    updated_at timestamptz,
    PRIMARY KEY (bucket, path)
);

-- Helpers ---------------------------------------------------------------------------------------------

CREATE FUNCTION lumrik_private.token_digest(p_token text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
    SELECT encode(sha256(convert_to(p_token, 'UTF8')), 'hex')
$$;

CREATE FUNCTION lumrik_private.new_token(p_prefix text) RETURNS text
LANGUAGE sql VOLATILE SET search_path = pg_catalog AS $$
    SELECT p_prefix || replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '')
$$;

-- The instant as the application writes it: UTC, milliseconds, microseconds only when there are any.
CREATE FUNCTION lumrik_private.instant_text(p_instant timestamptz) RETURNS text
LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
    SELECT to_char(p_instant AT TIME ZONE 'UTC',
                   CASE WHEN extract(microseconds FROM p_instant)::bigint % 1000 = 0
                        THEN 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"' ELSE 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"' END)
$$;

-- A double as the application's JSON writes it: a whole number keeps its ".0".
CREATE FUNCTION lumrik_private.number_json(p_value double precision) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$
    SELECT CASE WHEN p_value IS NULL THEN 'null'
                WHEN p_value = trunc(p_value) AND abs(p_value) < 1e15 THEN trunc(p_value)::bigint::text || '.0'
                ELSE p_value::text END
$$;

-- The practice an object path names: its first segment when that is a number, else its second.
CREATE FUNCTION lumrik_private.practice_of_path(p_path text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
DECLARE
    v_parts text[] := string_to_array(p_path, '/');
BEGIN
    FOR i IN 1 .. least(2, coalesce(array_length(v_parts, 1), 0) - 1) LOOP
        IF v_parts[i] ~ '^[+-]?[0-9]{1,18}$' THEN
            RETURN v_parts[i]::bigint;
        END IF;
    END LOOP;
    RETURN NULL;
END
$$;

-- Sessions and the practice boundary ---------------------------------------------------------------

-- The user of the access token this transaction runs with (set by begin_request), while its session is
-- valid; null otherwise. The policies read the practice from here, never from a value the client sends.
CREATE FUNCTION lumrik_api.session_user_id() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
    SELECT s.user_id FROM lumrik_private.sessions s
    WHERE s.access_digest = lumrik_private.token_digest(nullif(current_setting('lumrik.access_token', true), ''))
      AND s.ended_at IS NULL AND s.access_expires_at > now()
$$;

-- The practices of that user: office_id of its live profile rows.
CREATE FUNCTION lumrik_api.session_offices() RETURNS bigint[]
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
    SELECT coalesce(array_agg(DISTINCT p.office_id), '{}')
    FROM public.user_profile p
    WHERE p.uuid = lumrik_api.session_user_id() AND p.office_id IS NOT NULL AND p.deleted IS NOT TRUE
$$;

-- Whether an account has this id (a profile naming it ties that person to a practice).
CREATE FUNCTION lumrik_api.is_account(p_user_id text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
    SELECT EXISTS (SELECT 1 FROM lumrik_private.users u WHERE u.id = p_user_id)
$$;

CREATE FUNCTION lumrik_private.first_office_of(p_user_id text) RETURNS bigint
LANGUAGE sql STABLE SET search_path = pg_catalog AS $$
    SELECT p.office_id FROM public.user_profile p
    WHERE p.uuid = p_user_id AND p.office_id IS NOT NULL AND p.deleted IS NOT TRUE
    ORDER BY p.id LIMIT 1
$$;

-- Starts a request: the access token and the actor headers hold for the rest of the transaction. Answers
-- whether the token is valid and, if so, who it stands for.
CREATE FUNCTION lumrik_api.begin_request(p_token text, p_actor_name_b64 text, p_actor_role text, p_actor_source text)
RETURNS TABLE (r_status text, r_user_id text, r_email text, r_offices bigint[], r_now_micros bigint)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_session record;
BEGIN
    PERFORM set_config('lumrik.access_token', coalesce(p_token, ''), true);
    PERFORM set_config('lumrik.actor_name_b64', left(coalesce(p_actor_name_b64, ''), 1000), true);
    PERFORM set_config('lumrik.actor_role', left(coalesce(p_actor_role, ''), 200), true);
    PERFORM set_config('lumrik.actor_source', left(coalesce(p_actor_source, ''), 200), true);
    r_now_micros := (extract(epoch FROM now()) * 1000000)::bigint;
    IF coalesce(p_token, '') = '' THEN
        r_status := 'anonymous';
        RETURN NEXT;
        RETURN;
    END IF;
    SELECT s.user_id, s.ended_at, s.access_expires_at, u.email INTO v_session
    FROM lumrik_private.sessions s JOIN lumrik_private.users u ON u.id = s.user_id
    WHERE s.access_digest = lumrik_private.token_digest(p_token);
    IF NOT FOUND OR v_session.ended_at IS NOT NULL THEN
        r_status := 'ended';
    ELSIF v_session.access_expires_at <= now() THEN
        r_status := 'expired';
    ELSE
        r_status := 'ok';
        r_user_id := v_session.user_id;
        r_email := v_session.email;
        r_offices := lumrik_api.session_offices();
    END IF;
    RETURN NEXT;
END
$$;

-- Sign-in ------------------------------------------------------------------------------------------

CREATE TYPE lumrik_api.auth_answer AS (
    status text,
    access_token text,
    refresh_token text,
    expires_micros bigint,
    user_id text,
    email text,
    office_id bigint
);

CREATE FUNCTION lumrik_private.issue_tokens(p_session_id bigint) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SET search_path = pg_catalog AS $$
DECLARE
    v_answer lumrik_api.auth_answer;
    v_settings lumrik_private.settings;
    v_expires timestamptz;
BEGIN
    SELECT * INTO v_settings FROM lumrik_private.settings;
    v_answer.access_token := lumrik_private.new_token('lpa_');
    v_answer.refresh_token := lumrik_private.new_token('lpr_');
    v_expires := now() + make_interval(secs => v_settings.access_token_seconds);
    UPDATE lumrik_private.sessions
    SET access_digest = lumrik_private.token_digest(v_answer.access_token),
        refresh_digest = lumrik_private.token_digest(v_answer.refresh_token),
        access_expires_at = v_expires,
        refresh_expires_at = now() + make_interval(secs => v_settings.refresh_token_seconds)
    WHERE id = p_session_id
    RETURNING user_id INTO v_answer.user_id;
    SELECT u.email INTO v_answer.email FROM lumrik_private.users u WHERE u.id = v_answer.user_id;
    v_answer.status := 'ok';
    v_answer.expires_micros := (extract(epoch FROM v_expires) * 1000000)::bigint;
    v_answer.office_id := lumrik_private.first_office_of(v_answer.user_id);
    RETURN v_answer;
END
$$;

CREATE FUNCTION lumrik_private.start_session(p_user_id text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SET search_path = pg_catalog AS $$
DECLARE
    v_id bigint;
BEGIN
    INSERT INTO lumrik_private.sessions (user_id, access_digest, refresh_digest, access_expires_at, refresh_expires_at)
    VALUES (p_user_id, lumrik_private.new_token('pending_'), lumrik_private.new_token('pending_'), now(), now())
    RETURNING id INTO v_id;
    RETURN lumrik_private.issue_tokens(v_id);
END
$$;

CREATE FUNCTION lumrik_private.refusal(p_status text) RETURNS lumrik_api.auth_answer
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$
    SELECT ROW(p_status, NULL, NULL, NULL, NULL, NULL, NULL)::lumrik_api.auth_answer
$$;

CREATE FUNCTION lumrik_private.valid_address(p_email text) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$
    SELECT p_email IS NOT NULL AND p_email <> '' AND strpos(p_email, '@') > 0 AND length(p_email) <= 320
$$;

-- The hash text of a key the client derived with `p_iterations` and `p_salt`; null for a malformed input.
CREATE FUNCTION lumrik_private.password_record(p_iterations integer, p_salt text, p_proof text) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog AS $$
DECLARE
    v_key bytea;
BEGIN
    IF p_iterations IS NULL OR p_iterations < 1000 OR p_salt !~ '^[A-Za-z0-9+/=]{8,64}$' THEN
        RETURN NULL;
    END IF;
    v_key := decode(p_proof, 'base64');
    IF length(v_key) <> 32 THEN
        RETURN NULL;
    END IF;
    RETURN 'pbkdf2_sha256$' || p_iterations || '$' || p_salt || '$' || encode(sha256(v_key), 'base64');
EXCEPTION WHEN others THEN
    RETURN NULL;
END
$$;

-- What a client needs to derive the key of a password: the iteration count and salt of the account; for an
-- address without a password, values derived from the server's secret, so that both look alike.
CREATE FUNCTION lumrik_api.password_parameters(p_email text)
RETURNS TABLE (r_iterations integer, r_salt text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_hash text;
    v_settings lumrik_private.settings;
BEGIN
    SELECT u.password_hash INTO v_hash FROM lumrik_private.users u WHERE u.email = lower(btrim(p_email));
    IF v_hash IS NOT NULL THEN
        r_iterations := split_part(v_hash, '$', 2)::integer;
        r_salt := split_part(v_hash, '$', 3);
    ELSE
        SELECT * INTO v_settings FROM lumrik_private.settings;
        r_iterations := v_settings.password_iterations;
        r_salt := encode(substring(sha256(convert_to(v_settings.secret || lower(btrim(coalesce(p_email, ''))), 'UTF8'))
                                   FROM 1 FOR 16), 'base64');
    END IF;
    RETURN NEXT;
END
$$;

CREATE FUNCTION lumrik_api.sign_in(p_email text, p_proof text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_user lumrik_private.users;
    v_given text;
BEGIN
    SELECT * INTO v_user FROM lumrik_private.users u WHERE u.email = lower(btrim(p_email));
    IF NOT FOUND OR v_user.password_hash IS NULL THEN
        RETURN lumrik_private.refusal('invalid_credentials');
    END IF;
    v_given := lumrik_private.password_record(split_part(v_user.password_hash, '$', 2)::integer,
                                              split_part(v_user.password_hash, '$', 3), p_proof);
    IF v_given IS NULL OR v_given <> v_user.password_hash THEN
        RETURN lumrik_private.refusal('invalid_credentials');
    END IF;
    RETURN lumrik_private.start_session(v_user.id);
END
$$;

-- Writes a one-time sign-in link for the address to the outbox, creating the account when there is none.
-- The link leads back into the application only: any other target is replaced by the application's own.
CREATE FUNCTION lumrik_api.request_link(p_email text, p_redirect text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_email text := lower(btrim(coalesce(p_email, '')));
    v_user_id text;
    v_token text := lumrik_private.new_token('lpl_');
    v_target text := 'de.lumrik.praxis://login-callback';
    v_link text;
    v_settings lumrik_private.settings;
BEGIN
    IF NOT lumrik_private.valid_address(v_email) THEN
        RETURN lumrik_private.refusal('validation_failed');
    END IF;
    SELECT * INTO v_settings FROM lumrik_private.settings;
    SELECT u.id INTO v_user_id FROM lumrik_private.users u WHERE u.email = v_email;
    IF NOT FOUND THEN
        v_user_id := gen_random_uuid()::text;
        INSERT INTO lumrik_private.users (id, email) VALUES (v_user_id, v_email);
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

CREATE FUNCTION lumrik_api.session_from_link(p_token text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_link lumrik_private.links;
BEGIN
    SELECT * INTO v_link FROM lumrik_private.links l WHERE l.digest = lumrik_private.token_digest(p_token) FOR UPDATE;
    IF NOT FOUND OR v_link.used_at IS NOT NULL OR v_link.expires_at <= now() THEN
        RETURN lumrik_private.refusal('otp_expired');
    END IF;
    UPDATE lumrik_private.links SET used_at = now() WHERE digest = v_link.digest;
    RETURN lumrik_private.start_session(v_link.user_id);
END
$$;

CREATE FUNCTION lumrik_api.refresh_session(p_refresh_token text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_id bigint;
BEGIN
    SELECT s.id INTO v_id FROM lumrik_private.sessions s
    WHERE s.refresh_digest = lumrik_private.token_digest(p_refresh_token)
      AND s.ended_at IS NULL AND s.refresh_expires_at > now()
    FOR UPDATE;
    IF NOT FOUND THEN
        RETURN lumrik_private.refusal('refresh_token_not_found');
    END IF;
    RETURN lumrik_private.issue_tokens(v_id);
END
$$;

-- p_scope: 'local' (this session), 'global' (every session of the user) or 'others'.
CREATE FUNCTION lumrik_api.sign_out(p_access_token text, p_scope text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_session lumrik_private.sessions;
BEGIN
    SELECT * INTO v_session FROM lumrik_private.sessions s
    WHERE s.access_digest = lumrik_private.token_digest(p_access_token) AND s.ended_at IS NULL
      AND s.access_expires_at > now();
    IF NOT FOUND THEN
        RETURN lumrik_private.refusal('session_not_found');
    END IF;
    UPDATE lumrik_private.sessions s SET ended_at = now()
    WHERE s.ended_at IS NULL AND s.user_id = v_session.user_id
      AND (p_scope = 'global' OR (p_scope = 'local' AND s.id = v_session.id) OR (p_scope = 'others' AND s.id <> v_session.id));
    RETURN lumrik_private.refusal('ok');
END
$$;

CREATE FUNCTION lumrik_api.update_password(p_access_token text, p_iterations integer, p_salt text, p_proof text)
RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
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
    IF v_record IS NULL THEN
        RETURN lumrik_private.refusal('validation_failed');
    END IF;
    UPDATE lumrik_private.users SET password_hash = v_record, updated_at = now() WHERE id = v_session.user_id;
    v_answer := lumrik_private.refusal('ok');
    v_answer.user_id := v_session.user_id;
    SELECT u.email INTO v_answer.email FROM lumrik_private.users u WHERE u.id = v_session.user_id;
    RETURN v_answer;
END
$$;

-- Administration (the owner only): a new account with a password.
CREATE FUNCTION lumrik_api.create_user(p_email text, p_iterations integer, p_salt text, p_proof text)
RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_email text := lower(btrim(coalesce(p_email, '')));
    v_record text := lumrik_private.password_record(p_iterations, p_salt, p_proof);
    v_answer lumrik_api.auth_answer;
BEGIN
    IF NOT lumrik_private.valid_address(v_email) OR v_record IS NULL THEN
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

-- Realtime -----------------------------------------------------------------------------------------

CREATE FUNCTION lumrik_private.channel_of(p_office bigint) RETURNS text
LANGUAGE plpgsql SET search_path = pg_catalog AS $$
DECLARE
    v_name text;
BEGIN
    SELECT c.name INTO v_name FROM lumrik_private.practice_channels c WHERE c.office_id = p_office;
    IF NOT FOUND THEN
        INSERT INTO lumrik_private.practice_channels (office_id, name)
        VALUES (p_office, left(lumrik_private.new_token('rt'), 62))
        ON CONFLICT (office_id) DO NOTHING;
        SELECT c.name INTO v_name FROM lumrik_private.practice_channels c WHERE c.office_id = p_office;
    END IF;
    RETURN v_name;
END
$$;

-- Makes this connection listen on the channels of the session's practices (and the public one) once the
-- transaction commits. The names never leave the server.
CREATE FUNCTION lumrik_api.listen_realtime() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_office bigint;
    v_count integer := 0;
BEGIN
    FOREACH v_office IN ARRAY lumrik_api.session_offices() LOOP
        EXECUTE format('LISTEN %I', lumrik_private.channel_of(v_office));
        v_count := v_count + 1;
    END LOOP;
    LISTEN lumrik_public;
    RETURN v_count;
END
$$;

-- Administration (the owner only): listen on every practice's channel.
CREATE FUNCTION lumrik_api.listen_realtime_all() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_name text;
    v_count integer := 0;
BEGIN
    FOR v_name IN SELECT lumrik_private.channel_of(o.id) FROM public.office o LOOP
        EXECUTE format('LISTEN %I', v_name);
        v_count := v_count + 1;
    END LOOP;
    LISTEN lumrik_public;
    RETURN v_count;
END
$$;

-- Announces one row change on its practice's channel (the public channel for tables without practice).
-- The row travels with the notification when it fits; otherwise only its keys, and the listener reads the
-- row under its own row policies. A row that moved to another practice arrives there without its old
-- values. TG_ARGV[0]: the practice column, empty for public tables.
CREATE FUNCTION lumrik_private.announce_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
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
    IF v_column = '' THEN
        v_channel := 'lumrik_public';
    ELSE
        v_office := (coalesce(v_new, v_old) ->> v_column)::bigint;
        IF v_office IS NULL THEN
            RETURN NULL; -- a row of no practice: nobody may read it
        END IF;
        IF TG_OP = 'UPDATE' AND (v_old ->> v_column)::bigint IS DISTINCT FROM v_office THEN
            v_old := json_build_object('id', v_old -> 'id');
        END IF;
        v_channel := lumrik_private.channel_of(v_office);
    END IF;
    v_payload := json_build_object('t', TG_TABLE_NAME, 'o', v_operation, 'n', v_new, 'd', v_old,
                                   'ts', (extract(epoch FROM now()) * 1000000)::bigint)::text;
    IF octet_length(v_payload) > 7900 THEN
        v_payload := json_build_object('t', TG_TABLE_NAME, 'o', v_operation, 'id', coalesce(v_new, v_old) -> 'id',
                                       'k', v_column, 'v', v_office,
                                       'ts', (extract(epoch FROM now()) * 1000000)::bigint)::text;
    END IF;
    PERFORM pg_notify(v_channel, v_payload);
    RETURN NULL;
END
$$;

-- Stamps a row: ids from the table's sequence, created_at / deleted defaults, updated_at on every write
-- (always later than the row's previous one). TG_ARGV: sequence, has created_at, updated_at, deleted.
CREATE FUNCTION lumrik_private.stamp_row() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_now timestamptz := now();
BEGIN
    IF TG_OP = 'INSERT' THEN
        IF NEW.id IS NULL THEN
            NEW.id := nextval(TG_ARGV[0]::regclass);
        ELSIF NEW.id > coalesce(pg_sequence_last_value(TG_ARGV[0]::regclass), 0) THEN
            PERFORM setval(TG_ARGV[0]::regclass, NEW.id);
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

-- The actor of this request, from the headers begin_request set: a name that is not valid Base64 of UTF-8
-- text is not guessed.
CREATE FUNCTION lumrik_private.actor_name() RETURNS text
LANGUAGE plpgsql STABLE SET search_path = pg_catalog AS $$
DECLARE
    v_encoded text := current_setting('lumrik.actor_name_b64', true);
BEGIN
    IF coalesce(v_encoded, '') = '' OR v_encoded !~ '^[A-Za-z0-9+/]*={0,2}$' THEN
        RETURN NULL;
    END IF;
    RETURN left(convert_from(decode(v_encoded, 'base64'), 'UTF8'), 200);
EXCEPTION WHEN others THEN
    RETURN NULL;
END
$$;

CREATE FUNCTION lumrik_private.write_audit(p_office bigint, p_table text, p_record bigint, p_operation text,
                                           p_changes text)
RETURNS void
LANGUAGE sql SET search_path = pg_catalog AS $$
    INSERT INTO public.audit_log (office_id, table_name, record_id, operation, changes, actor_name, actor_role, source)
    VALUES (p_office, p_table, p_record, p_operation, ('{' || p_changes || '}')::json, lumrik_private.actor_name(),
            nullif(left(current_setting('lumrik.actor_role', true), 200), ''),
            nullif(left(current_setting('lumrik.actor_source', true), 200), ''))
$$;

-- Storage --------------------------------------------------------------------------------------------

CREATE FUNCTION lumrik_private.stamp_object() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
    NEW.office_id := lumrik_private.practice_of_path(NEW.path);
    NEW.size := octet_length(NEW.bytes);
    NEW.updated_at := now();
    IF TG_OP = 'INSERT' THEN
        NEW.created_at := now();
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER storage_objects_stamp BEFORE INSERT OR UPDATE ON public.storage_objects
    FOR EACH ROW EXECUTE FUNCTION lumrik_private.stamp_object();

ALTER TABLE public.storage_objects ENABLE ROW LEVEL SECURITY;
CREATE POLICY storage_objects_read ON public.storage_objects FOR SELECT USING (
    bucket = 'branding' OR (lumrik_api.session_user_id() IS NOT NULL
                            AND (office_id IS NULL OR office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[]))));
CREATE POLICY storage_objects_insert ON public.storage_objects FOR INSERT WITH CHECK (
    lumrik_api.session_user_id() IS NOT NULL AND (office_id IS NULL OR office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[])));
CREATE POLICY storage_objects_update ON public.storage_objects FOR UPDATE USING (
    lumrik_api.session_user_id() IS NOT NULL AND (office_id IS NULL OR office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[])))
    WITH CHECK (
    lumrik_api.session_user_id() IS NOT NULL AND (office_id IS NULL OR office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[])));
CREATE POLICY storage_objects_delete ON public.storage_objects FOR DELETE USING (
    lumrik_api.session_user_id() IS NOT NULL AND (office_id IS NULL OR office_id = ANY ((SELECT lumrik_api.session_offices())::bigint[])));

-- A signed URL's token for an object the caller may read; null when there is no such object for it.
CREATE FUNCTION lumrik_api.sign_object(p_bucket text, p_path text, p_seconds integer) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_token text := lumrik_private.new_token('lso_');
BEGIN
    IF p_seconds IS NULL OR p_seconds <= 0 OR p_seconds > 31536000 THEN
        RETURN NULL;
    END IF;
    IF NOT EXISTS (
        SELECT 1 FROM public.storage_objects o
        WHERE o.bucket = p_bucket AND o.path = p_path
          AND (o.bucket = 'branding' OR (lumrik_api.session_user_id() IS NOT NULL
               AND (o.office_id IS NULL OR o.office_id = ANY (lumrik_api.session_offices()))))) THEN
        RETURN NULL;
    END IF;
    DELETE FROM lumrik_private.signed_objects WHERE expires_at < now() - interval '1 day';
    INSERT INTO lumrik_private.signed_objects (digest, bucket, path, expires_at)
    VALUES (lumrik_private.token_digest(v_token), p_bucket, p_path, now() + make_interval(secs => p_seconds));
    RETURN v_token;
END
$$;

-- The object a signed URL names, for whoever holds the URL. r_status: 'ok', 'invalid' (no such token, or
-- one for another object), 'expired' or 'missing' (the object is gone).
CREATE FUNCTION lumrik_api.signed_object(p_token text, p_bucket text, p_path text)
RETURNS TABLE (r_status text, r_bytes bytea)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_signed lumrik_private.signed_objects;
BEGIN
    SELECT * INTO v_signed FROM lumrik_private.signed_objects s WHERE s.digest = lumrik_private.token_digest(p_token);
    IF NOT FOUND OR v_signed.bucket <> p_bucket OR v_signed.path <> p_path THEN
        r_status := 'invalid';
    ELSIF v_signed.expires_at <= now() THEN
        r_status := 'expired';
    ELSE
        SELECT o.bytes INTO r_bytes FROM public.storage_objects o WHERE o.bucket = p_bucket AND o.path = p_path;
        r_status := CASE WHEN FOUND THEN 'ok' ELSE 'missing' END;
    END IF;
    RETURN NEXT;
END
$$;

-- Rights of the application role ----------------------------------------------------------------------

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA lumrik_api FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA lumrik_private FROM PUBLIC;
GRANT USAGE ON SCHEMA lumrik_api TO {{app_role}};
GRANT USAGE ON SCHEMA public TO {{app_role}};
GRANT EXECUTE ON FUNCTION
    lumrik_api.session_user_id(), lumrik_api.session_offices(), lumrik_api.is_account(text),
    lumrik_api.begin_request(text, text, text, text), lumrik_api.password_parameters(text),
    lumrik_api.sign_in(text, text), lumrik_api.request_link(text, text), lumrik_api.session_from_link(text),
    lumrik_api.refresh_session(text), lumrik_api.sign_out(text, text),
    lumrik_api.update_password(text, integer, text, text), lumrik_api.listen_realtime(),
    lumrik_api.sign_object(text, text, integer), lumrik_api.signed_object(text, text, text)
TO {{app_role}};
GRANT SELECT, INSERT, UPDATE, DELETE ON public.storage_objects TO {{app_role}};
