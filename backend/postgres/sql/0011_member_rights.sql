-- What a member may do to the others is decided here, not by the member's client: the table triggers
-- (generated from the rule set) guard the account links, roles, PINs, deletions, devices and invitations;
-- the functions below guard what reaches the logins.

-- Audit: the actor is the session's account -------------------------------------------------------------
-- A name the client claims is kept only when it is a live therapist of the row's practice (a device in a
-- therapist's hands); anything else is recorded as the account's address and its role in the practice.
CREATE FUNCTION lumrik_private.audit_actor(p_office bigint, OUT r_name text, OUT r_role text, OUT r_source text)
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_user text := lumrik_api.session_user_id();
    v_claimed text := lumrik_private.actor_name();
BEGIN
    IF v_user IS NULL THEN
        -- The owner's own programs: what they name holds.
        r_name := v_claimed;
        r_role := nullif(left(current_setting('lumrik.actor_role', true), 200), '');
        r_source := nullif(left(current_setting('lumrik.actor_source', true), 200), '');
        RETURN;
    END IF;
    IF current_setting('lumrik.actor_source', true) = 'questionnaire' THEN
        r_source := 'questionnaire';
    END IF;
    IF v_claimed IS NOT NULL AND p_office IS NOT NULL AND EXISTS (
        SELECT 1 FROM public.therapist t
         WHERE t.office_id = p_office AND t.deleted IS NOT TRUE
           AND btrim(concat_ws(' ', nullif(btrim(t.first_name), ''), nullif(btrim(t.last_name), ''))) = btrim(v_claimed)) THEN
        r_name := btrim(v_claimed);
        r_role := 'therapist';
        RETURN;
    END IF;
    SELECT u.email INTO r_name FROM lumrik_private.users u WHERE u.id = v_user;
    SELECT lumrik_api.role_of(p.role) INTO r_role FROM public.user_profile p
     WHERE p.uuid = v_user AND p.office_id = p_office AND p.deleted IS NOT TRUE ORDER BY p.id LIMIT 1;
END
$$;

CREATE OR REPLACE FUNCTION lumrik_private.write_audit(p_office bigint, p_table text, p_record bigint, p_operation text,
                                                      p_changes text, p_subject text)
RETURNS void
LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $$
    INSERT INTO public.audit_log (office_id, table_name, record_id, operation, changes, actor_id, actor_name, actor_role,
                                  source, subject_label)
    SELECT p_office, p_table, p_record, p_operation, ('{' || p_changes || '}')::json, lumrik_api.session_user_id(),
           a.r_name, a.r_role, a.r_source, p_subject
      FROM lumrik_private.audit_actor(p_office) a
$$;

-- Deleting the own account ------------------------------------------------------------------------------
-- A practice is only given up by one of its administrators: a member whose leaving would leave the practice
-- without anyone with a login is refused ('last_member_not_admin') and nothing changes. Answers 'ok' or
-- 'practice_deletion_requested'.
DROP FUNCTION lumrik_api.delete_own_account();
CREATE FUNCTION lumrik_api.delete_own_account() RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_user text := lumrik_api.session_user_id();
    v_email text;
    v_office bigint;
    v_orphaned bigint[] := '{}';
BEGIN
    IF v_user IS NULL THEN
        RAISE EXCEPTION 'delete_own_account: not signed in' USING ERRCODE = '42501';
    END IF;
    SELECT u.email INTO v_email FROM lumrik_private.users u WHERE u.id = v_user;
    FOR v_office IN
        SELECT DISTINCT p.office_id FROM public.user_profile p
         WHERE p.uuid = v_user AND p.office_id IS NOT NULL AND p.deleted IS NOT TRUE
         ORDER BY 1
    LOOP
        IF NOT EXISTS (SELECT 1 FROM public.user_profile o JOIN lumrik_private.users u ON u.id = o.uuid
                        WHERE o.office_id = v_office AND o.deleted IS NOT TRUE AND o.uuid <> v_user) THEN
            IF NOT lumrik_private.session_administers(v_office) THEN
                RETURN 'last_member_not_admin';
            END IF;
            v_orphaned := v_orphaned || v_office;
        END IF;
    END LOOP;
    INSERT INTO public.office_deletion_request (office_id, requested_by, requested_by_email)
    SELECT o, v_user, v_email FROM unnest(v_orphaned) AS o;
    UPDATE public.user_profile SET deleted = true WHERE uuid = v_user AND deleted IS NOT TRUE;
    -- Sessions and links go with the login.
    DELETE FROM lumrik_private.users WHERE id = v_user;
    RETURN CASE WHEN cardinality(v_orphaned) > 0 THEN 'practice_deletion_requested' ELSE 'ok' END;
END
$$;

-- Removing a member -------------------------------------------------------------------------------------
-- A profile of another practice is 'not_found', as one that does not exist. The account's sessions end only
-- when it has no live profile left anywhere; otherwise only its listening ends (membership_ended).
CREATE OR REPLACE FUNCTION lumrik_api.delete_office_user(p_profile bigint) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_profile public.user_profile;
BEGIN
    SELECT * INTO v_profile FROM public.user_profile p
     WHERE p.id = p_profile AND p.deleted IS NOT TRUE AND p.office_id = ANY (lumrik_api.session_offices());
    IF NOT FOUND THEN
        RETURN 'not_found';
    END IF;
    IF NOT lumrik_private.session_administers(v_profile.office_id) THEN
        RETURN 'admin_required';
    END IF;
    IF v_profile.uuid = lumrik_api.session_user_id() THEN
        RETURN 'self_delete_forbidden';
    END IF;
    UPDATE public.user_profile SET deleted = true WHERE id = p_profile;
    IF v_profile.uuid IS NOT NULL AND NOT EXISTS (
        SELECT 1 FROM public.user_profile p WHERE p.uuid = v_profile.uuid AND p.deleted IS NOT TRUE AND p.office_id IS NOT NULL) THEN
        UPDATE lumrik_private.sessions s SET ended_at = now() WHERE s.user_id = v_profile.uuid AND s.ended_at IS NULL;
    END IF;
    RETURN 'ok';
END
$$;

-- PIN copies --------------------------------------------------------------------------------------------
-- Rows of the session's practices only: a removed member's own profile is no longer one of them.
CREATE OR REPLACE FUNCTION lumrik_private.visible_pin_row(p_kind text, p_id bigint) RETURNS bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_office bigint;
BEGIN
    IF p_kind = 'therapist' THEN
        SELECT t.office_id INTO v_office FROM public.therapist t
         WHERE t.id = p_id AND t.office_id = ANY (lumrik_api.session_offices());
    ELSIF p_kind = 'user' THEN
        SELECT p.office_id INTO v_office FROM public.user_profile p
         WHERE p.id = p_id AND p.office_id = ANY (lumrik_api.session_offices());
    END IF;
    RETURN v_office;
END
$$;

-- Keeps the readable copy of a row's unlock PIN (4 to 6 digits), for whoever may set that PIN: the
-- profile's own account or an administrator of the row's practice. Answers 'ok', 'missing' (a row the
-- session does not see) or 'forbidden'.
DROP FUNCTION lumrik_api.store_unlock_pin(text, bigint, text);
CREATE FUNCTION lumrik_api.store_unlock_pin(p_kind text, p_id bigint, p_pin text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_office bigint := lumrik_private.visible_pin_row(p_kind, p_id);
BEGIN
    IF p_pin IS NULL OR p_pin !~ '^[0-9]{4,6}$' THEN
        RAISE EXCEPTION 'store_unlock_pin: the PIN must be 4 to 6 digits' USING ERRCODE = '22023';
    END IF;
    IF v_office IS NULL THEN
        RETURN 'missing';
    END IF;
    IF NOT lumrik_private.session_administers(v_office) AND NOT EXISTS (
        SELECT 1 FROM public.user_profile p WHERE p_kind = 'user' AND p.id = p_id AND p.deleted IS NOT TRUE
           AND p.uuid = lumrik_api.session_user_id()) THEN
        RETURN 'forbidden';
    END IF;
    INSERT INTO public.unlock_pin_copy (office_id, kind, row_id, pin) VALUES (v_office, p_kind, p_id, p_pin)
    ON CONFLICT (kind, row_id) DO UPDATE SET office_id = excluded.office_id, pin = excluded.pin;
    RETURN 'ok';
END
$$;
REVOKE ALL ON FUNCTION lumrik_api.store_unlock_pin(text, bigint, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.store_unlock_pin(text, bigint, text) TO {{app_role}};

-- Invitations ------------------------------------------------------------------------------------------
-- Only this function writes invitations (the table triggers refuse members' writes). One plain address per
-- call (no line break, second address or display name), at most invitation_mails_per_hour mails per practice
-- and hour by the server's clock ('rate_limited'), and 'email_in_use' from the logins and their practices,
-- not from the addresses members write into profiles.
ALTER TABLE lumrik_private.settings ADD COLUMN invitation_mails_per_hour integer NOT NULL DEFAULT 20;

CREATE TABLE lumrik_private.invitation_mails (
    id bigserial PRIMARY KEY,
    office_id bigint NOT NULL,
    sent_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX invitation_mails_office_sent_idx ON lumrik_private.invitation_mails (office_id, sent_at);

CREATE FUNCTION lumrik_private.single_address(p_email text) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT p_email IS NOT NULL AND length(p_email) <= 254
       AND p_email ~ '^[^@[:space:],;<>"''()\\]+@[^@[:space:],;<>"''()\\]+\.[^@[:space:],;<>"''()\\]+$'
$$;

CREATE OR REPLACE FUNCTION lumrik_api.invite_user_to_office(p_office bigint, p_email text, OUT r_status text, OUT r_invitation bigint)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_email text := lower(btrim(coalesce(p_email, ''), ' '));
    v_user_id text;
    v_token text := lumrik_private.new_token('lpl_');
    v_link text;
    v_settings lumrik_private.settings;
BEGIN
    IF lumrik_api.session_user_id() IS NULL OR NOT lumrik_private.session_administers(p_office) THEN
        r_status := 'admin_required';
        RETURN;
    END IF;
    IF NOT lumrik_private.single_address(v_email) THEN
        r_status := 'invalid_email';
        RETURN;
    END IF;
    SELECT * INTO v_settings FROM lumrik_private.settings;
    -- Two calls of one practice at once: the second counts the first.
    PERFORM pg_advisory_xact_lock(hashtextextended(v_settings.secret || ' invitation ' || p_office, 0));
    DELETE FROM lumrik_private.invitation_mails m WHERE m.sent_at < now() - interval '1 day';
    IF (SELECT count(*) FROM lumrik_private.invitation_mails m
         WHERE m.office_id = p_office AND m.sent_at > now() - interval '1 hour') >= v_settings.invitation_mails_per_hour THEN
        r_status := 'rate_limited';
        RETURN;
    END IF;
    SELECT u.id INTO v_user_id FROM lumrik_private.users u WHERE u.email = v_email;
    IF FOUND THEN
        -- An account without a live profile (one invited before, not yet joined) is invited again.
        SELECT CASE WHEN bool_or(p.office_id = p_office) THEN 'already_member' WHEN count(*) > 0 THEN 'email_in_use' END INTO r_status
          FROM public.user_profile p WHERE p.uuid = v_user_id AND p.deleted IS NOT TRUE AND p.office_id IS NOT NULL;
        IF r_status IS NOT NULL THEN
            RETURN;
        END IF;
    END IF;
    SELECT i.id INTO r_invitation FROM public.office_invitation i
     WHERE i.office_id = p_office AND i.accepted_at IS NULL AND i.deleted IS NOT TRUE AND lower(btrim(i.email)) = v_email
     ORDER BY i.id DESC LIMIT 1;
    IF NOT FOUND THEN
        INSERT INTO public.office_invitation (office_id, email, deleted) VALUES (p_office, v_email, false)
        RETURNING id INTO r_invitation;
    END IF;
    IF v_user_id IS NULL THEN
        v_user_id := gen_random_uuid()::text;
        INSERT INTO lumrik_private.users (id, email, password_hash) VALUES (v_user_id, v_email, NULL);
    END IF;
    INSERT INTO lumrik_private.links (digest, user_id, expires_at)
    VALUES (lumrik_private.token_digest(v_token), v_user_id, now() + make_interval(secs => v_settings.link_seconds));
    v_link := 'de.lumrik.praxis://login-callback?token=' || v_token || '&type=magiclink';
    INSERT INTO lumrik_private.mail_outbox (recipient, subject, body, link)
    VALUES (v_email, 'Dein Anmeldelink',
            'Mit diesem Link meldest du dich an (einmal verwendbar, 60 Minuten gültig):' || chr(10) || v_link, v_link);
    INSERT INTO lumrik_private.invitation_mails (office_id) VALUES (p_office);
    r_status := 'ok';
END
$$;

REVOKE ALL ON FUNCTION lumrik_private.audit_actor(bigint), lumrik_private.single_address(text) FROM PUBLIC;
REVOKE ALL ON FUNCTION lumrik_api.delete_own_account() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.delete_own_account() TO {{app_role}};
