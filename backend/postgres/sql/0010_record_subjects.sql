-- Record subjects. Each audit row names its record readably (subject_label: first and last name, else the
-- name, else the public invoice number, as stored; the triggers work it out from the row they see), and
-- showing a PIN's readable copy leaves an audit row "reveal" of the therapist or user profile it belongs to.

DROP FUNCTION IF EXISTS lumrik_private.write_audit(bigint, text, bigint, text, text);

CREATE FUNCTION lumrik_private.write_audit(p_office bigint, p_table text, p_record bigint, p_operation text,
                                           p_changes text, p_subject text)
RETURNS void
LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $$
    INSERT INTO public.audit_log (office_id, table_name, record_id, operation, changes, actor_id, actor_name, actor_role,
                                  source, subject_label)
    VALUES (p_office, p_table, p_record, p_operation, ('{' || p_changes || '}')::json, lumrik_api.session_user_id(),
            lumrik_private.actor_name(), nullif(left(current_setting('lumrik.actor_role', true), 200), ''),
            nullif(left(current_setting('lumrik.actor_source', true), 200), ''), p_subject)
$$;

CREATE OR REPLACE FUNCTION lumrik_api.reveal_unlock_pin(p_kind text, p_id bigint, OUT r_status text, OUT r_pin text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_office bigint := lumrik_private.visible_pin_row(p_kind, p_id);
    v_subject text;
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
    IF NOT FOUND THEN
        r_status := 'none';
        RETURN;
    END IF;
    r_status := 'ok';
    IF p_kind = 'therapist' THEN
        SELECT nullif(concat_ws(' ', nullif(t.first_name, ''), nullif(t.last_name, '')), '') INTO v_subject
          FROM public.therapist t WHERE t.id = p_id;
    ELSE
        SELECT nullif(concat_ws(' ', nullif(p.first_name, ''), nullif(p.last_name, '')), '') INTO v_subject
          FROM public.user_profile p WHERE p.id = p_id;
    END IF;
    PERFORM lumrik_private.write_audit(v_office, CASE WHEN p_kind = 'therapist' THEN 'therapist' ELSE 'user_profile' END,
                                       p_id, 'reveal', '', v_subject);
END
$$;

REVOKE ALL ON FUNCTION lumrik_private.write_audit(bigint, text, bigint, text, text, text) FROM PUBLIC;
