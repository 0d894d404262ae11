-- A profile's PIN material (unlock_pin_hash, unlock_pin_salt) is kept apart from its row, so that a device
-- reads only that of the profiles it may unlock: the signed-in account's own and the practice's profiles
-- without an account (local users). The row's two columns stay empty: a write of them is moved here by a
-- trigger (keep_profile_pin_apart, pg_schema.cpp) after the rights check has judged it, and reads answer
-- them through the functions below. Therapists' PINs stay in their rows: every device of the practice
-- unlocks the therapists.

CREATE TABLE lumrik_private.profile_pin (
    profile_id bigint PRIMARY KEY,
    hash text,
    salt text
);

-- The material of profile p_profile (p_part 'hash' or 'salt') when the session may unlock that profile.
CREATE FUNCTION lumrik_api.profile_pin_material(p_profile bigint, p_part text) RETURNS text
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE p_part WHEN 'hash' THEN m.hash WHEN 'salt' THEN m.salt END
      FROM lumrik_private.profile_pin m JOIN public.user_profile p ON p.id = m.profile_id
     WHERE m.profile_id = p_profile
       AND (p.uuid = lumrik_api.session_user_id()
            OR (p.office_id = ANY (lumrik_api.session_offices())
                AND NOT EXISTS (SELECT 1 FROM lumrik_private.users u WHERE u.id = p.uuid)))
$$;

-- The same for the owner's own programs, whatever the profile.
CREATE FUNCTION lumrik_private.profile_pin_material_of(p_profile bigint, p_part text) RETURNS text
LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE p_part WHEN 'hash' THEN m.hash WHEN 'salt' THEN m.salt END
      FROM lumrik_private.profile_pin m WHERE m.profile_id = p_profile
$$;

REVOKE ALL ON FUNCTION lumrik_api.profile_pin_material(bigint, text), lumrik_private.profile_pin_material_of(bigint, text)
    FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.profile_pin_material(bigint, text) TO {{app_role}};

-- What was stored before moves here, and the history keeps no PIN material (it told hashes to everyone who
-- may read it).
DO $move$
BEGIN
    IF to_regclass('public.user_profile') IS NOT NULL THEN
        INSERT INTO lumrik_private.profile_pin (profile_id, hash, salt)
        SELECT p.id, p.unlock_pin_hash, p.unlock_pin_salt FROM public.user_profile p
         WHERE p.unlock_pin_hash IS NOT NULL OR p.unlock_pin_salt IS NOT NULL;
        ALTER TABLE public.user_profile DISABLE TRIGGER USER;
        UPDATE public.user_profile SET unlock_pin_hash = NULL, unlock_pin_salt = NULL
         WHERE unlock_pin_hash IS NOT NULL OR unlock_pin_salt IS NOT NULL;
        ALTER TABLE public.user_profile ENABLE TRIGGER USER;
    END IF;
    IF to_regclass('public.audit_log') IS NOT NULL THEN
        ALTER TABLE public.audit_log DISABLE TRIGGER USER;
        UPDATE public.audit_log SET changes = (changes::jsonb - 'unlock_pin_hash' - 'unlock_pin_salt')::json
         WHERE table_name = 'user_profile' AND (changes::jsonb ? 'unlock_pin_hash' OR changes::jsonb ? 'unlock_pin_salt');
        ALTER TABLE public.audit_log ENABLE TRIGGER USER;
    END IF;
END
$move$;

-- Announcements of profiles carry only their keys, as those too large for a notification.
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
    -- A profile's PIN material is not in its row: the listener reads the row, and with it what it may read.
    IF octet_length(v_payload) > 7900 OR TG_TABLE_NAME = 'user_profile' THEN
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
