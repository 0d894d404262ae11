-- Listening again. A connection that listens again for the session it already listens for (a new access
-- token, or a second request while the first was under way) keeps its channel. With a new channel, a change
-- committed while the connection switches was announced on the old one, which the connection no longer
-- hears once it commits: the change was lost without a trace. Any other registration (another session, the
-- owner's listener, another connection) still gets a channel of its own.

CREATE OR REPLACE FUNCTION lumrik_private.register_listener(p_session_id bigint, p_user_id text, p_offices bigint[]) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_channel text;
BEGIN
    SELECT l.channel INTO v_channel FROM lumrik_private.listeners l
      JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid AND a.backend_start = l.backend_start
     WHERE l.pid = pg_catalog.pg_backend_pid()
       AND l.session_id IS NOT DISTINCT FROM p_session_id AND l.user_id IS NOT DISTINCT FROM p_user_id;
    DELETE FROM lumrik_private.listeners l
     WHERE l.pid = pg_catalog.pg_backend_pid()
        OR NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.pid = l.pid AND a.backend_start = l.backend_start);
    v_channel := coalesce(v_channel, left(lumrik_private.new_token('rt_'), 43));
    INSERT INTO lumrik_private.listeners (pid, backend_start, session_id, user_id, channel, offices)
    SELECT a.pid, a.backend_start, p_session_id, p_user_id, v_channel, p_offices FROM pg_catalog.pg_stat_activity a
     WHERE a.pid = pg_catalog.pg_backend_pid();
    EXECUTE format('LISTEN %I', v_channel);
END
$$;

-- As before, except that the connection's own record stays for register_listener to look at; a
-- connection that no longer has a session loses it here.
CREATE OR REPLACE FUNCTION lumrik_api.listen_realtime() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_session record;
    v_offices bigint[] := '{}';
BEGIN
    UNLISTEN *;
    -- Waits for a sign-out of this session that is under way, and then finds the session ended.
    SELECT s.id, s.user_id INTO v_session FROM lumrik_private.sessions s
     WHERE s.access_digest = lumrik_private.token_digest(nullif(current_setting('lumrik.access_token', true), ''))
       AND s.ended_at IS NULL AND s.access_expires_at > now()
       FOR SHARE;
    IF FOUND THEN
        PERFORM pg_advisory_xact_lock_shared(lumrik_private.membership_lock_key(v_session.user_id));
        v_offices := lumrik_api.session_offices();
        PERFORM lumrik_private.register_listener(v_session.id, v_session.user_id, v_offices);
    ELSE
        DELETE FROM lumrik_private.listeners l WHERE l.pid = pg_catalog.pg_backend_pid();
    END IF;
    LISTEN lumrik_public;
    RETURN cardinality(v_offices);
END
$$;

REVOKE ALL ON FUNCTION lumrik_private.register_listener(bigint, text, bigint[]) FROM PUBLIC;
