#!/usr/bin/env bash
# Follows the README's section "Sharing a practice across devices" on a throw-away PostgreSQL cluster. The
# commands are not copied here: they are read from README.md, from the code blocks that follow the
# markers "<!-- practice-server:NAME -->", and run as they stand, in the README's order, with only these
# changes for a temporary cluster on this machine:
#   - "praxis-server:5432" is the temporary cluster's 127.0.0.1:<port>, and the practice network
#     192.168.1.0/24 in the pg_hba.conf line is 127.0.0.1/32;
#   - "apt-get install" is not run (PostgreSQL's programs must be there; without them the test is
#     skipped), and "pg_ctlcluster 15 main start|restart" starts or restarts the temporary cluster with
#     pg_ctl (pg_ctlcluster knows only the clusters under /etc/postgresql, which this test leaves alone);
#   - "runuser -u postgres --" stays when the script runs as root (the cluster then belongs to the system
#     user postgres) and falls away otherwise (the cluster belongs to whoever runs the script);
#   - the passwords the commands ask for are typed on standard input, without a terminal.
# The prose steps in between (listen_addresses, the pg_hba.conf line) are made in the temporary cluster's
# files. The program has no command that signs a device in, so the walk ends with the accounts made and
# both devices connecting as the application role with their own ~/.pgpass and preferences.ini.
#   tests/e2e/readme_practice_server.sh [BUILD_DIR]    (default: build/ of this checkout; run after building)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
README="$ROOT/README.md"
PROGRAM="$BUILD_DIR/bin/lumrik"
SKIPPED=77

[[ -x "$PROGRAM" ]] || { echo "missing $PROGRAM: build first" >&2; exit 1; }
PG_BIN="$(pg_config --bindir 2>/dev/null || true)"
[[ -x "$PG_BIN/initdb" ]] || PG_BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
for tool in "$PG_BIN/initdb" "$PG_BIN/pg_ctl"; do
  [[ -x "$tool" ]] || { echo "SKIPPED: PostgreSQL's programs (initdb, pg_ctl) are missing; ./test.sh installs postgresql-15"; exit $SKIPPED; }
done
for tool in createuser createdb psql setsid; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing (postgresql-client-15, util-linux)"; exit $SKIPPED; }
done

WORK="$(mktemp -d)"
chmod 755 "$WORK"
DATA="$WORK/cluster/data"
SOCKETS="$WORK/cluster/sockets"
mkdir -p "$DATA" "$SOCKETS" "$WORK/bin"
AS_SERVER=()
if [[ "$(id -u)" == 0 ]]; then
  # PostgreSQL refuses to run as root: the cluster belongs to postgres, as on a Debian server.
  getent passwd postgres >/dev/null || { echo "SKIPPED: running as root without the system user postgres"; exit $SKIPPED; }
  chown -R postgres: "$WORK/cluster"
  AS_SERVER=(runuser -u postgres --)
  unset PGUSER
else
  # The cluster's superuser is "postgres", whoever owns it; the README's commands run as that role.
  export PGUSER=postgres
fi
cleanup() {
  "${AS_SERVER[@]}" "$PG_BIN/pg_ctl" -D "$DATA" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A port nobody listens on.
PORT=""
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 30000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then PORT=$candidate; break; fi
done
[[ -n "$PORT" ]] || { echo "no free port found" >&2; exit 1; }

"${AS_SERVER[@]}" "$PG_BIN/initdb" -D "$DATA" -U postgres --auth-local=trust --encoding=UTF8 --locale=C >"$WORK/initdb.log" 2>&1 \
  || { cat "$WORK/initdb.log" >&2; exit 1; }
# Only the socket to begin with; the README's step opens TCP, and its pg_hba.conf line is the only way in.
"${AS_SERVER[@]}" bash -c "cat >> '$DATA/postgresql.conf'" <<CONF
port = $PORT
unix_socket_directories = '$SOCKETS'
listen_addresses = ''
CONF
"${AS_SERVER[@]}" bash -c "echo 'local all all trust' > '$DATA/pg_hba.conf'"

# The commands find the cluster through libpq's environment, and "lumrik" is the program just built.
ln -s "$PROGRAM" "$WORK/bin/lumrik"
export PATH="$WORK/bin:$PATH" PGHOST="$SOCKETS" PGPORT="$PORT"
unset PGDATABASE PGPASSWORD PGPASSFILE PGSERVICE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# The lines of the code block after "<!-- practice-server:NAME -->", out of the list's indentation.
block() {
  local lines
  lines="$(awk -v marker="<!-- practice-server:$1 -->" '
    index($0, marker) { found = 1; next }
    found && /^ *```/ { if (inside) exit; inside = 1; next }
    inside { sub(/^   /, ""); print }
  ' "$README")"
  [[ -n "$lines" ]] || { echo "README.md has no block practice-server:$1" >&2; exit 1; }
  sed -e "s/praxis-server:5432/127.0.0.1:$PORT/g" -e "s|192\.168\.1\.0/24|127.0.0.1/32|g" <<<"$lines"
}

server_ctl() {
  "${AS_SERVER[@]}" "$PG_BIN/pg_ctl" -D "$DATA" -l "$WORK/cluster/server.log" -w "$1" >/dev/null \
    || { cat "$WORK/cluster/server.log" >&2; exit 1; }
}

# Runs README lines in `folder` with HOME there, without a terminal (prompts read standard input).
run_lines() {
  local folder="$1" lines="$2" typed="$3"
  if [[ "$(id -u)" != 0 ]]; then lines="$(sed 's/^runuser -u postgres -- //' <<<"$lines")"; fi
  echo "+ $lines"
  (cd "$folder" && HOME="$folder" setsid -w bash -euo pipefail -c "$lines" <<<"$typed")
}

# One command at a time, each with its own typed input.
run_each() {
  local folder="$1" lines="$2" typed="$3" line
  while IFS= read -r line; do
    [[ -n "$line" ]] && run_lines "$folder" "$line" "$typed"
  done <<<"$lines"
}

OWNER_HOME="$WORK/owner"
mkdir -p "$OWNER_HOME"

echo "== 1. the cluster, the owner and its database"
while IFS= read -r line; do
  case "$line" in
    "apt-get install "*) echo "(not run here: $line)" ;;
    "pg_ctlcluster 15 main start") echo "+ $line  (the temporary cluster)"; server_ctl start ;;
    *) echo "unexpected install line: $line" >&2; exit 1 ;;
  esac
done <<<"$(block install)"
run_each "$OWNER_HOME" "$(block owner)" $'owner-password\nowner-password'
run_lines "$OWNER_HOME" "$(block superuser)" ""

echo "== 1. connections from the practice network"
"${AS_SERVER[@]}" bash -c "echo \"listen_addresses = '127.0.0.1'\" >> '$DATA/postgresql.conf'"
block hba | "${AS_SERVER[@]}" bash -c "cat >> '$DATA/pg_hba.conf'"
[[ "$(block restart)" == "pg_ctlcluster 15 main restart" ]] || { echo "unexpected restart block" >&2; exit 1; }
echo "+ pg_ctlcluster 15 main restart  (the temporary cluster)"
server_ctl restart

echo "== 2. the set-up, as the owner"
run_lines "$OWNER_HOME" "$(block setup)" ""
[[ "$(stat -c %a "$OWNER_HOME/.pgpass")" == 600 ]] || { echo "~/.pgpass is not of mode 600" >&2; exit 1; }

echo "== 3. the practice and its people"
PEOPLE="$(block people)"
run_lines "$OWNER_HOME" "$(sed -n 1p <<<"$PEOPLE")" $'geheim-Chefin-1\ngeheim-Chefin-1'
run_lines "$OWNER_HOME" "$(sed -n 2p <<<"$PEOPLE")" $'geheim-Tom-22\ngeheim-Tom-22'
accounts="$("${AS_SERVER[@]}" psql -X -U postgres -d lumrik -tA -F ' ' -c "SELECT email, role FROM public.user_profile ORDER BY email")"
expected=$'chefin@praxis-am-see.de admin\ntom@praxis-am-see.de therapist'
[[ "$accounts" == "$expected" ]] || { echo "accounts on the server: $accounts" >&2; exit 1; }
practices="$("${AS_SERVER[@]}" psql -X -U postgres -d lumrik -tA -c "SELECT name FROM public.office")"
[[ "$practices" == "Praxis am See" ]] || { echo "practices on the server: $practices" >&2; exit 1; }

echo "== 6. the practice server process"
# Run as whoever runs this test, in a folder of its own: a test makes no system user. It listens on a free
# port of this computer only, and reaches the temporary cluster for "localhost".
SERVER_PROGRAM="$BUILD_DIR/server/lumrik-server"
[[ -x "$SERVER_PROGRAM" ]] || { echo "missing $SERVER_PROGRAM: build first" >&2; exit 1; }
ln -s "$SERVER_PROGRAM" "$WORK/bin/lumrik-server"
SERVER_HOME="$WORK/server-home"
mkdir -p "$SERVER_HOME"
SERVER_PORT=""
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 30000))
  if [[ "$candidate" != "$PORT" ]] && ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then SERVER_PORT=$candidate; break; fi
done
[[ -n "$SERVER_PORT" ]] || { echo "no free port found" >&2; exit 1; }
SERVER_PID=""
stop_server() { [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null; SERVER_PID=""; }
trap 'stop_server; cleanup' EXIT
while IFS= read -r line; do
  [[ -n "$line" ]] || continue
  line="${line//\/var\/lib\/lumrik-server/$SERVER_HOME}"
  line="$(sed -e 's/^runuser -u lumrik-server -- //' -e 's/ -o lumrik-server / /' \
              -e "s|@localhost/lumrik|@127.0.0.1:$PORT/lumrik|" <<<"$line")"
  case "$line" in
    "useradd "*) echo "(not run here: $line)" ;;
    "lumrik-server --setup "*)
      run_lines "$SERVER_HOME" "$line --port $SERVER_PORT" "" | tee "$WORK/server-setup.txt" ;;
    "lumrik-server --database "*)
      # With a wrong password it stops at once and says why, instead of serving devices it cannot help.
      install -m 600 /dev/null "$WORK/wrong-password" && echo 'not-the-password' >"$WORK/wrong-password"
      wrong="$(sed "s|--password-file [^ ]*|--password-file $WORK/wrong-password|" <<<"$line")"
      if (cd "$SERVER_HOME" && HOME="$SERVER_HOME" timeout 60 bash -c "$wrong --listen 127.0.0.1 --port $SERVER_PORT") \
           >"$WORK/server-wrong.log" 2>&1; then
        echo "lumrik-server started with a wrong database password" >&2; exit 1
      fi
      grep -q "Die Datenbank des Praxisservers ist nicht erreichbar" "$WORK/server-wrong.log" \
        || { cat "$WORK/server-wrong.log" >&2; echo "no reason given for the refused start" >&2; exit 1; }
      echo "(a wrong database password stops it at the start: $(head -n 1 "$WORK/server-wrong.log" | cut -c1-90)…)"
      echo "+ $line  (in the background, on 127.0.0.1:$SERVER_PORT)"
      (cd "$SERVER_HOME" && HOME="$SERVER_HOME" exec bash -c "$line --listen 127.0.0.1 --port $SERVER_PORT") \
        >"$WORK/server.log" 2>&1 &
      SERVER_PID=$! ;;
    *) run_lines "$SERVER_HOME" "$line" "" ;;
  esac
done <<<"$(block serve)"
[[ -n "$SERVER_PID" ]] || { echo "the serve block starts no server" >&2; exit 1; }
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$SERVER_PORT") 2>/dev/null && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/server.log" >&2; echo "lumrik-server ended" >&2; exit 1; }
  sleep 0.1
done
printed="$(sed -n 's/^Fingerabdruck des Praxisservers: //p' "$WORK/server-setup.txt")"
served="$(openssl s_client -connect "127.0.0.1:$SERVER_PORT" </dev/null 2>/dev/null | openssl x509 -noout -fingerprint -sha256 | sed 's/^.*=//')"
[[ -n "$printed" && "$printed" == "$served" ]] \
  || { cat "$WORK/server.log" >&2; echo "fingerprint printed '$printed', served '$served'" >&2; exit 1; }
echo "lumrik-server answers on 127.0.0.1:$SERVER_PORT with the fingerprint its set-up printed"

echo "== 6. the server's own account for the practice's automatic mails"
line="$(block mail-jobs)"
line="${line//\/var\/lib\/lumrik-server/$SERVER_HOME}"
line="$(sed -e 's/^runuser -u lumrik-server -- //' -e "s|@localhost/lumrik|@127.0.0.1:$PORT/lumrik|" <<<"$line")"
run_lines "$SERVER_HOME" "$line" "geheim-Chefin-1"
practice="$("${AS_SERVER[@]}" psql -X -U postgres -d lumrik -tA -c "SELECT office_id FROM lumrik_private.mail_job_accounts")"
secret_file="$SERVER_HOME/.local/share/lumrik-server/mail-jobs/practice-$practice"
[[ -n "$practice" && "$(stat -c %a "$secret_file")" == 600 ]] \
  || { echo "no account for the automatic mails ('$practice') or its secret file is not of mode 600" >&2; exit 1; }
if grep -qF "$(cat "$secret_file")" "$WORK/server.log"; then echo "the secret is in the server's log" >&2; exit 1; fi
echo "practice $practice's automatic mails have the server's account; its secret is in a file of mode 600"

echo "== 7. a device's address"
device_address="$(block device-server | sed -n 's/^backend_address=//p')"
printed_address="$(sed -n 's/^Adresse für die Geräte: //p' "$WORK/server-setup.txt")"
[[ "${printed_address/:$SERVER_PORT/:7443}" == "$device_address" ]] \
  || { echo "the set-up printed '$printed_address', the README's device has '$device_address'" >&2; exit 1; }
stop_server

echo "== 4. two devices"
for device in device-1 device-2; do
  home="$WORK/$device"
  mkdir -p "$home/.config/Lumrik/lumrik"
  run_lines "$home" "$(block device)" ""
  block preferences >"$home/.config/Lumrik/lumrik/preferences.ini"
  address="$(sed -n 's/^backend_address=//p' "$home/.config/Lumrik/lumrik/preferences.ini")"
  [[ "$address" == "postgresql://127.0.0.1:$PORT/lumrik?user=lumrik_app" ]] || { echo "$device: address $address" >&2; exit 1; }
  # The device's connection as the program makes it: over TCP, scram-sha-256, the password from ~/.pgpass.
  role="$(cd "$home" && HOME="$home" PGHOST= psql -X -w "$address" -tA -c "SELECT current_user")"
  [[ "$role" == lumrik_app ]] || { echo "$device connects as '$role'" >&2; exit 1; }
  echo "$device connects as $role"
done
echo "README practice-server steps followed: both accounts, the practice server and two devices' connections"
