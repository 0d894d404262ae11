-- No device stops the others. A table-wide UPDATE, DELETE or TRUNCATE right lets its holder LOCK the table
-- in any mode, and every device holds the application role's password; so the role updates by column (the
-- catalogue grants them) and deletes only through the functions below, which run as a role without login
-- that holds the deleting right and the application role's rights, under the same row policies and
-- triggers.

-- The rows of table p_table with ids p_ids that the caller's policies let it delete, deleted; answers each
-- deleted row as JSON.
CREATE FUNCTION lumrik_api.delete_rows(p_table text, p_ids bigint[]) RETURNS SETOF json
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF p_table IS NULL OR to_regclass('public.' || quote_ident(p_table)) IS NULL
       OR NOT has_table_privilege('public.' || quote_ident(p_table), 'DELETE') THEN
        RAISE EXCEPTION 'permission denied for table %', p_table USING ERRCODE = '42501';
    END IF;
    RETURN QUERY EXECUTE format('DELETE FROM public.%I t WHERE t.id = ANY ($1) RETURNING to_json(t)', p_table) USING p_ids;
END
$$;

-- The storage objects of bucket p_bucket at p_paths that the caller's policies let it delete, deleted;
-- answers their paths.
CREATE FUNCTION lumrik_api.delete_objects(p_bucket text, p_paths text[]) RETURNS SETOF text
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    DELETE FROM public.storage_objects o WHERE o.bucket = p_bucket AND o.path = ANY (p_paths) RETURNING o.path
$$;

REVOKE UPDATE, DELETE ON public.storage_objects FROM {{app_role}};
GRANT UPDATE (bucket, path, office_id, bytes, content_type, cache_control, size, created_at, updated_at, owner_id)
    ON public.storage_objects TO {{app_role}};
GRANT DELETE ON public.storage_objects TO {{delete_role}};
-- A new owner needs the right to create in the schema, for this moment only.
GRANT CREATE ON SCHEMA lumrik_api TO {{delete_role}};
ALTER FUNCTION lumrik_api.delete_rows(text, bigint[]) OWNER TO {{delete_role}};
ALTER FUNCTION lumrik_api.delete_objects(text, text[]) OWNER TO {{delete_role}};
REVOKE CREATE ON SCHEMA lumrik_api FROM {{delete_role}};
REVOKE ALL ON FUNCTION lumrik_api.delete_rows(text, bigint[]), lumrik_api.delete_objects(text, text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lumrik_api.delete_rows(text, bigint[]), lumrik_api.delete_objects(text, text[]) TO {{app_role}};

-- Stored objects have a size limit too (checked from now on; pg_schema.h names it).
ALTER TABLE public.storage_objects ADD CONSTRAINT storage_objects_bytes_size CHECK (octet_length(bytes) <= 26214400) NOT VALID;
