-- The access functions that need more than the caller's rights: joining the practices that invited the
-- caller's address, the readable copies of unlock PINs and the public configuration. Their tables
-- (unlock_pin_copy, public_config) have no policy for the application role; these functions are the only
-- way to them, and each checks the session itself.

-- For every open invitation (not accepted, not deleted) of the session's address, compared without case:
-- a receptionist profile in the inviting practice unless the caller has a live one there, and the
-- invitation marked accepted. Answers how many were accepted.
CREATE FUNCTION lumrik_api.accept_office_invitation_by_email() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_user text := lumrik_api.session_user_id();
    v_email text;
    v_invitation record;
    v_accepted integer := 0;
BEGIN
    IF v_user IS NULL THEN
        RAISE EXCEPTION 'accept_office_invitation_by_email: not signed in' USING ERRCODE = '42501';
    END IF;
    SELECT u.email INTO v_email FROM lumrik_private.users u WHERE u.id = v_user;
    IF coalesce(btrim(v_email), '') = '' THEN
        RETURN 0;
    END IF;
    FOR v_invitation IN
        SELECT i.id, i.office_id FROM public.office_invitation i
         WHERE i.accepted_at IS NULL AND i.deleted IS NOT TRUE AND i.office_id IS NOT NULL
           AND lower(btrim(i.email)) = lower(btrim(v_email))
         ORDER BY i.id
    LOOP
        IF NOT EXISTS (SELECT 1 FROM public.user_profile p
                        WHERE p.uuid = v_user AND p.office_id = v_invitation.office_id AND p.deleted IS NOT TRUE) THEN
            INSERT INTO public.user_profile (uuid, office_id, email, role, deleted)
            VALUES (v_user, v_invitation.office_id, v_email, 'receptionist', false);
        END IF;
        UPDATE public.office_invitation SET accepted_at = lumrik_private.instant_text(now()) WHERE id = v_invitation.id;
        v_accepted := v_accepted + 1;
    END LOOP;
    RETURN v_accepted;
END
$$;

-- The practice of a therapist ('therapist') or user profile ('user') row the session may see; null when it
-- may not see it or it does not exist.
CREATE FUNCTION lumrik_private.visible_pin_row(p_kind text, p_id bigint) RETURNS bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_office bigint;
    v_user text := lumrik_api.session_user_id();
BEGIN
    IF p_kind = 'therapist' THEN
        SELECT t.office_id INTO v_office FROM public.therapist t
         WHERE t.id = p_id AND t.office_id = ANY (lumrik_api.session_offices());
    ELSIF p_kind = 'user' THEN
        SELECT p.office_id INTO v_office FROM public.user_profile p
         WHERE p.id = p_id AND (p.office_id = ANY (lumrik_api.session_offices()) OR p.uuid = v_user);
    END IF;
    RETURN v_office;
END
$$;

-- Keeps the readable copy of a row's unlock PIN (4 to 6 digits). Answers false when the session may not see
-- the row.
CREATE FUNCTION lumrik_api.store_unlock_pin(p_kind text, p_id bigint, p_pin text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_office bigint := lumrik_private.visible_pin_row(p_kind, p_id);
BEGIN
    IF p_pin IS NULL OR p_pin !~ '^[0-9]{4,6}$' THEN
        RAISE EXCEPTION 'store_unlock_pin: the PIN must be 4 to 6 digits' USING ERRCODE = '22023';
    END IF;
    IF v_office IS NULL AND NOT EXISTS (
        SELECT 1 FROM public.user_profile p WHERE p_kind = 'user' AND p.id = p_id AND p.office_id IS NULL
           AND p.uuid = lumrik_api.session_user_id()) THEN
        RETURN false;
    END IF;
    INSERT INTO public.unlock_pin_copy (office_id, kind, row_id, pin) VALUES (v_office, p_kind, p_id, p_pin)
    ON CONFLICT (kind, row_id) DO UPDATE SET office_id = excluded.office_id, pin = excluded.pin;
    RETURN true;
END
$$;

-- The copy of a row's unlock PIN, for an administrator of the row's practice: r_status 'ok' (with the PIN),
-- 'missing' (the row is not visible), 'forbidden' (not an administrator there) or 'none' (no copy kept).
CREATE FUNCTION lumrik_api.reveal_unlock_pin(p_kind text, p_id bigint, OUT r_status text, OUT r_pin text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_office bigint := lumrik_private.visible_pin_row(p_kind, p_id);
BEGIN
    IF v_office IS NULL THEN
        r_status := CASE WHEN EXISTS (SELECT 1 FROM public.user_profile p WHERE p_kind = 'user' AND p.id = p_id
                                          AND p.uuid = lumrik_api.session_user_id())
                         THEN 'forbidden' ELSE 'missing' END;
        RETURN;
    END IF;
    -- A profile without a role counts as an administrator, as the application reads it.
    IF NOT EXISTS (SELECT 1 FROM public.user_profile p
                    WHERE p.uuid = lumrik_api.session_user_id() AND p.office_id = v_office
                      AND (p.role IS NULL OR lower(btrim(p.role)) = 'admin')) THEN
        r_status := 'forbidden';
        RETURN;
    END IF;
    SELECT c.pin INTO r_pin FROM public.unlock_pin_copy c WHERE c.kind = p_kind AND c.row_id = p_id ORDER BY c.id LIMIT 1;
    r_status := CASE WHEN FOUND THEN 'ok' ELSE 'none' END;
END
$$;

-- Whether one of the session's practices is a test practice.
CREATE FUNCTION lumrik_api.is_test_practice() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
    SELECT coalesce(bool_or(c.is_test_practice IS TRUE), false) FROM public.public_config c
     WHERE c.office_id = ANY (lumrik_api.session_offices());
$$;

REVOKE ALL ON FUNCTION lumrik_api.accept_office_invitation_by_email(), lumrik_private.visible_pin_row(text, bigint),
    lumrik_api.store_unlock_pin(text, bigint, text), lumrik_api.reveal_unlock_pin(text, bigint),
    lumrik_api.is_test_practice() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.accept_office_invitation_by_email(), lumrik_api.store_unlock_pin(text, bigint, text),
    lumrik_api.reveal_unlock_pin(text, bigint), lumrik_api.is_test_practice()
TO {{app_role}};
