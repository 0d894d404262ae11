-- Listening ends with membership. listen_realtime() decides once which practices' channels a connection
-- hears; without more, a member removed from a practice, or a session signed out elsewhere, would keep
-- hearing that practice's rows on a connection that is already listening (and forever with a client that
-- never listens again). So every listening connection is recorded with its session, and the server ends
-- the connection itself when the session ends or the account loses a practice. A client then connects
-- anew and listen_realtime() answers for what holds now.
--
-- A lock per account orders a removal and a concurrent listen_realtime(): the listen waits for the removal
-- to commit and then no longer finds the practice, or the removal waits for the listen to commit and then
-- finds its connection.

CREATE TABLE lumrik_private.listeners (
    pid integer PRIMARY KEY,
    backend_start timestamptz NOT NULL,
    session_id bigint NOT NULL,
    user_id text NOT NULL
);
CREATE INDEX listeners_session_id_idx ON lumrik_private.listeners (session_id);
CREATE INDEX listeners_user_id_idx ON lumrik_private.listeners (user_id);

CREATE FUNCTION lumrik_private.membership_lock_key(p_user_id text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
    SELECT hashtextextended('lumrik membership ' || p_user_id, 0)
$$;

-- Ends the listening connections of an account (p_user_id) or of one session (p_session_id). The calling
-- connection itself stops listening when it commits.
CREATE FUNCTION lumrik_private.end_listeners(p_user_id text, p_session_id bigint) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog AS $$
DECLARE
    v_listener record;
BEGIN
    FOR v_listener IN
        DELETE FROM lumrik_private.listeners l
         WHERE (p_user_id IS NOT NULL AND l.user_id = p_user_id) OR (p_session_id IS NOT NULL AND l.session_id = p_session_id)
        RETURNING l.pid, l.backend_start
    LOOP
        IF v_listener.pid = pg_backend_pid() THEN
            UNLISTEN *;
        ELSIF EXISTS (SELECT 1 FROM pg_stat_activity a
                       WHERE a.pid = v_listener.pid AND a.backend_start = v_listener.backend_start) THEN
            PERFORM pg_terminate_backend(v_listener.pid);
        END IF;
    END LOOP;
END
$$;

-- Makes this connection listen on the channels of the session's practices (and the public one) once the
-- transaction commits, and records it so that it can be ended. The names never leave the server.
CREATE OR REPLACE FUNCTION lumrik_api.listen_realtime() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_session record;
    v_office bigint;
    v_count integer := 0;
BEGIN
    UNLISTEN *;
    DELETE FROM lumrik_private.listeners l
     WHERE l.pid = pg_backend_pid()
        OR NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = l.pid AND a.backend_start = l.backend_start);
    -- Waits for a sign-out of this session that is under way, and then finds the session ended.
    SELECT s.id, s.user_id INTO v_session FROM lumrik_private.sessions s
     WHERE s.access_digest = lumrik_private.token_digest(nullif(current_setting('lumrik.access_token', true), ''))
       AND s.ended_at IS NULL AND s.access_expires_at > now()
       FOR SHARE;
    IF FOUND THEN
        PERFORM pg_advisory_xact_lock_shared(lumrik_private.membership_lock_key(v_session.user_id));
        INSERT INTO lumrik_private.listeners (pid, backend_start, session_id, user_id)
        SELECT a.pid, a.backend_start, v_session.id, v_session.user_id FROM pg_stat_activity a
         WHERE a.pid = pg_backend_pid();
        FOREACH v_office IN ARRAY lumrik_api.session_offices() LOOP
            EXECUTE format('LISTEN %I', lumrik_private.channel_of(v_office));
            v_count := v_count + 1;
        END LOOP;
    END IF;
    LISTEN lumrik_public;
    RETURN v_count;
END
$$;

CREATE FUNCTION lumrik_private.session_ended() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
    IF TG_OP = 'DELETE' OR (OLD.ended_at IS NULL AND NEW.ended_at IS NOT NULL) THEN
        PERFORM lumrik_private.end_listeners(NULL, OLD.id);
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER sessions_end_listeners AFTER UPDATE OR DELETE ON lumrik_private.sessions
    FOR EACH ROW EXECUTE FUNCTION lumrik_private.session_ended();

-- For the profile table (attached by the catalogue's set-up): a live profile that is deleted, marked
-- deleted or moved away ends its account's listening.
CREATE FUNCTION lumrik_private.membership_ended() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
    IF OLD.uuid IS NULL OR OLD.office_id IS NULL OR OLD.deleted IS TRUE THEN
        RETURN NULL;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.uuid IS NOT DISTINCT FROM OLD.uuid AND NEW.office_id IS NOT DISTINCT FROM OLD.office_id
       AND NEW.deleted IS NOT TRUE THEN
        RETURN NULL;
    END IF;
    PERFORM pg_advisory_xact_lock(lumrik_private.membership_lock_key(OLD.uuid));
    PERFORM lumrik_private.end_listeners(OLD.uuid, NULL);
    RETURN NULL;
END
$$;

-- Ids ---------------------------------------------------------------------------------------------------

-- As before, but an id the application chose no longer moves the table's sequence: every practice shares
-- it, so one row with an id near the top would have used it up for all of them. The application may name
-- an id the server has already issued (an upsert over an existing row); a higher one is refused. The
-- owner (set-up, imports) may still place rows above the sequence, which then continues after them.
CREATE OR REPLACE FUNCTION lumrik_private.stamp_row() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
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
                IF NOT pg_has_role(session_user, (SELECT c.relowner FROM pg_class c WHERE c.oid = TG_RELID), 'MEMBER') THEN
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

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA lumrik_private FROM PUBLIC;
REVOKE ALL ON FUNCTION lumrik_api.listen_realtime() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.listen_realtime() TO {{app_role}};
