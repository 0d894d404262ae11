-- Administrators inviting users by e-mail and removing users from their practice. Both reach the logins
-- (a new account for an invited address, the sessions of a removed one), which no client may touch; these
-- functions are the only way there and check the session themselves. Each answers a status text:
-- 'ok' or the refusal code the application shows.

-- Whether the session's account administers practice p_office (a profile without a role counts as one).
CREATE FUNCTION lumrik_private.session_administers(p_office bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT p_office IS NOT NULL AND EXISTS (
        SELECT 1 FROM public.user_profile p
         WHERE p.uuid = lumrik_api.session_user_id() AND p.office_id = p_office AND p.deleted IS NOT TRUE
           AND (p.role IS NULL OR lower(btrim(p.role)) = 'admin'))
$$;

-- An open invitation of the address to practice p_office (made unless one is open) and a one-time sign-in
-- link for the address's account in the outbox (the account is made when there is none). Refusals:
-- 'admin_required', 'invalid_email', 'already_member' (a live profile of this practice has the address),
-- 'email_in_use' (one of another practice has it). r_invitation is the invitation's id.
CREATE FUNCTION lumrik_api.invite_user_to_office(p_office bigint, p_email text, OUT r_status text, OUT r_invitation bigint)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_email text := lower(btrim(coalesce(p_email, '')));
    v_member bigint;
    v_user_id text;
    v_token text := lumrik_private.new_token('lpl_');
    v_link text;
    v_settings lumrik_private.settings;
BEGIN
    IF lumrik_api.session_user_id() IS NULL OR NOT lumrik_private.session_administers(p_office) THEN
        r_status := 'admin_required';
        RETURN;
    END IF;
    IF NOT lumrik_private.valid_address(v_email) THEN
        r_status := 'invalid_email';
        RETURN;
    END IF;
    SELECT p.office_id INTO v_member FROM public.user_profile p
     WHERE p.deleted IS NOT TRUE AND lower(btrim(p.email)) = v_email
     ORDER BY (p.office_id = p_office) DESC, p.id LIMIT 1;
    IF FOUND THEN
        r_status := CASE WHEN v_member = p_office THEN 'already_member' ELSE 'email_in_use' END;
        RETURN;
    END IF;
    SELECT i.id INTO r_invitation FROM public.office_invitation i
     WHERE i.office_id = p_office AND i.accepted_at IS NULL AND i.deleted IS NOT TRUE AND lower(btrim(i.email)) = v_email
     ORDER BY i.id DESC LIMIT 1;
    IF NOT FOUND THEN
        INSERT INTO public.office_invitation (office_id, email, deleted) VALUES (p_office, v_email, false)
        RETURNING id INTO r_invitation;
    END IF;
    SELECT u.id INTO v_user_id FROM lumrik_private.users u WHERE u.email = v_email;
    IF NOT FOUND THEN
        v_user_id := gen_random_uuid()::text;
        INSERT INTO lumrik_private.users (id, email, password_hash) VALUES (v_user_id, v_email, NULL);
    END IF;
    SELECT * INTO v_settings FROM lumrik_private.settings;
    INSERT INTO lumrik_private.links (digest, user_id, expires_at)
    VALUES (lumrik_private.token_digest(v_token), v_user_id, now() + make_interval(secs => v_settings.link_seconds));
    v_link := 'de.lumrik.praxis://login-callback?token=' || v_token || '&type=magiclink';
    INSERT INTO lumrik_private.mail_outbox (recipient, subject, body, link)
    VALUES (v_email, 'Dein Anmeldelink',
            'Mit diesem Link meldest du dich an (einmal verwendbar, 60 Minuten gültig):' || chr(10) || v_link, v_link);
    r_status := 'ok';
END
$$;

-- Profile p_profile leaves its practice (marked deleted) and its account's sessions end. Refusals:
-- 'not_found', 'admin_required', 'self_delete_forbidden'.
CREATE FUNCTION lumrik_api.delete_office_user(p_profile bigint) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_profile public.user_profile;
BEGIN
    SELECT * INTO v_profile FROM public.user_profile p WHERE p.id = p_profile AND p.deleted IS NOT TRUE;
    IF NOT FOUND THEN
        RETURN 'not_found';
    END IF;
    IF lumrik_api.session_user_id() IS NULL OR NOT lumrik_private.session_administers(v_profile.office_id) THEN
        RETURN 'admin_required';
    END IF;
    IF v_profile.uuid = lumrik_api.session_user_id() THEN
        RETURN 'self_delete_forbidden';
    END IF;
    UPDATE public.user_profile SET deleted = true WHERE id = p_profile;
    UPDATE lumrik_private.sessions s SET ended_at = now() WHERE s.user_id = v_profile.uuid AND s.ended_at IS NULL;
    RETURN 'ok';
END
$$;

REVOKE ALL ON FUNCTION lumrik_private.session_administers(bigint), lumrik_api.invite_user_to_office(bigint, text),
    lumrik_api.delete_office_user(bigint) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.invite_user_to_office(bigint, text), lumrik_api.delete_office_user(bigint)
TO {{app_role}};
