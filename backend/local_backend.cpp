// The embedded backend (tables in its own SQLite file, database and server functions, realtime, storage,
// sign-in) grows here behind the backend client interface of platform/backend.
