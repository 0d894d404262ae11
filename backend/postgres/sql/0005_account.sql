-- Deleting the own account needs the logins, which no client may reach; this function is the only way to
-- them and checks the session itself. Requests for deleting a practice (office_deletion_request) have no
-- policy for the application role: the operators carry them out.

-- Marks the caller's live profiles deleted and removes the caller's login with its sessions and links.
-- For each of the caller's practices in which no other live profile belongs to an account that still has a
-- login, a deletion request is recorded. Answers whether any was recorded. No practice data is deleted.
CREATE FUNCTION lumrik_api.delete_own_account() RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_user text := lumrik_api.session_user_id();
    v_email text;
    v_office bigint;
    v_requested boolean := false;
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
            INSERT INTO public.office_deletion_request (office_id, requested_by, requested_by_email)
            VALUES (v_office, v_user, v_email);
            v_requested := true;
        END IF;
    END LOOP;
    UPDATE public.user_profile SET deleted = true WHERE uuid = v_user AND deleted IS NOT TRUE;
    -- Sessions and links go with the login.
    DELETE FROM lumrik_private.users WHERE id = v_user;
    RETURN v_requested;
END
$$;

REVOKE ALL ON FUNCTION lumrik_api.delete_own_account() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.delete_own_account() TO {{app_role}};
