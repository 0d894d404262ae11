-- The practice server runs a practice's mailing jobs under an account of their own, so that they run while
-- no device is signed in. Such an account belongs to one practice, has no profile there (so no member's
-- row policy, role right or PIN reaches it) and signs in only through sign_in_mail_jobs: the person's
-- sign-in, the mailed links and invitations never find it (its name has no "@"). The tables the jobs read
-- and write give it policies of their own (lumrik_api.mail_jobs_office, pg_schema.cpp); the server lets its
-- session run nothing but the jobs and the delivery of what they queued (begin_request names the
-- practice). Its password is a random secret the server keeps; only the digest of its derived key is
-- stored here, as for every password.

CREATE TABLE lumrik_private.mail_job_accounts (
    user_id text PRIMARY KEY REFERENCES lumrik_private.users (id) ON DELETE CASCADE,
    office_id bigint NOT NULL UNIQUE
);

-- Makes (or renews, ending the old one's sessions) the mailing jobs' account of practice p_office, for an
-- administrator of that practice. Answers 'ok', 'admin_required' or 'validation_failed' (a malformed key
-- or fewer iterations than the server's count).
CREATE FUNCTION lumrik_api.set_mail_job_account(p_office bigint, p_iterations integer, p_salt text, p_proof text)
RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_record text := lumrik_private.password_record(p_iterations, p_salt, p_proof);
    v_user text := gen_random_uuid()::text;
BEGIN
    IF lumrik_api.session_user_id() IS NULL OR NOT lumrik_private.session_administers(p_office) THEN
        RETURN 'admin_required';
    END IF;
    IF v_record IS NULL OR p_iterations < (SELECT s.password_iterations FROM lumrik_private.settings s) THEN
        RETURN 'validation_failed';
    END IF;
    PERFORM pg_advisory_xact_lock(hashtextextended('lumrik mail jobs ' || p_office, 0));
    DELETE FROM lumrik_private.users u USING lumrik_private.mail_job_accounts a
     WHERE a.office_id = p_office AND u.id = a.user_id;
    INSERT INTO lumrik_private.users (id, email, password_hash) VALUES (v_user, 'mail-jobs-' || p_office, v_record);
    INSERT INTO lumrik_private.mail_job_accounts (user_id, office_id) VALUES (v_user, p_office);
    RETURN 'ok';
END
$$;

-- A person's sign-in, as before, never a mailing jobs' account.
CREATE OR REPLACE FUNCTION lumrik_api.sign_in(p_email text, p_proof text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_user lumrik_private.users;
    v_given text;
BEGIN
    SELECT * INTO v_user FROM lumrik_private.users u WHERE u.email = lower(btrim(p_email))
       AND NOT EXISTS (SELECT 1 FROM lumrik_private.mail_job_accounts a WHERE a.user_id = u.id);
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

-- The sign-in of practice p_office's mailing jobs' account (its iterations and salt from
-- password_parameters('mail-jobs-' || p_office)).
CREATE FUNCTION lumrik_api.sign_in_mail_jobs(p_office bigint, p_proof text) RETURNS lumrik_api.auth_answer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_user lumrik_private.users;
    v_given text;
BEGIN
    SELECT u.* INTO v_user FROM lumrik_private.users u JOIN lumrik_private.mail_job_accounts a ON a.user_id = u.id
     WHERE a.office_id = p_office;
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

-- As before, and the practice of a mailing jobs' session (r_mail_jobs_office), so that the server refuses
-- such a session everything but the jobs.
DROP FUNCTION lumrik_api.begin_request(text, text, text, text);
CREATE FUNCTION lumrik_api.begin_request(p_token text, p_actor_name_b64 text, p_actor_role text, p_actor_source text)
RETURNS TABLE (r_status text, r_user_id text, r_email text, r_offices bigint[], r_now_micros bigint, r_mail_jobs_office bigint)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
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
        SELECT a.office_id INTO r_mail_jobs_office FROM lumrik_private.mail_job_accounts a WHERE a.user_id = v_session.user_id;
    END IF;
    RETURN NEXT;
END
$$;

REVOKE ALL ON FUNCTION lumrik_api.set_mail_job_account(bigint, integer, text, text), lumrik_api.sign_in_mail_jobs(bigint, text),
    lumrik_api.begin_request(text, text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.set_mail_job_account(bigint, integer, text, text), lumrik_api.sign_in_mail_jobs(bigint, text),
    lumrik_api.begin_request(text, text, text, text) TO {{app_role}};
