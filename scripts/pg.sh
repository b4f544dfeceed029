#!/usr/bin/env bash
# Starts (or stops) a throwaway PostgreSQL cluster on loopback for the server tests, with room
# for the connections of many tests at once (each station of a test is a connection of its own).
#   scripts/pg.sh start DIR   prints the environment the tests read (SM_PG_*, the log SM_PG_LOG)
#   scripts/pg.sh halt DIR    stops it and keeps DIR, to be started again
#   scripts/pg.sh crash DIR   stops it at once, as a power loss would (what its log had not
#                             written is lost), and starts it again
#   scripts/pg.sh stop DIR    stops it and deletes DIR
# SM_PG_OWNER names the process the cluster is started for (a test program, the test script):
# once that process has gone, however it went (killed at its time limit, interrupted), a
# watchdog in a session of its own stops the cluster and deletes DIR. The server, which pg_ctl
# detaches, would outlive it otherwise. A later start for another owner, or a stop, dismisses it.
# A throwaway cluster needs no crash safety: no fsync, no full pages in the log, and a log kept
# small (each new database writes its template's pages to it), so that a run holds little disk.
# SM_PG_PORT sets the port (55432), SM_PG_ENCODING the encoding the cluster is made in (UTF8),
# SM_PG_LOCALE its locale: a mill's server is installed in its system's, zh_CN.UTF-8 by default
# here; a cluster in another encoding than UTF8 is made in the C locale, the one that takes any.
set -euo pipefail
action=$1
dir=$(realpath -m "$2")
port=${SM_PG_PORT:-55432}
encoding=${SM_PG_ENCODING:-UTF8}
locale=${SM_PG_LOCALE:-zh_CN.UTF-8}
[ "$encoding" = UTF8 ] || locale=C
user=smtest
password=smtest
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$action" in
  crash)
    as_pg "$bin/pg_ctl" -D "$dir" -m immediate stop >/dev/null 2>&1 || true
    exec bash "$0" start "$dir" >/dev/null
    ;;
  start)
    if [ -n "${SM_PG_OWNER:-}" ]; then
      echo "$SM_PG_OWNER" >"$dir.owner"
      setsid -f bash "$(realpath "$0")" watch "$dir" "$SM_PG_OWNER" </dev/null >/dev/null 2>&1
    fi
    if [ ! -f "$dir/PG_VERSION" ]; then
      mkdir -p "$dir"
      [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
      chmod 700 "$dir"
      pwfile=$(mktemp)
      echo "$password" >"$pwfile"
      chmod 644 "$pwfile"
      as_pg "$bin/initdb" -D "$dir" -U "$user" --pwfile="$pwfile" -A scram-sha-256 -E "$encoding" \
        --locale="$locale" --text-search-config=simple >/dev/null
      rm -f "$pwfile"
    fi
    if ! as_pg "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
      as_pg "$bin/pg_ctl" -D "$dir" -w -l "$dir/server.log" \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c max_wal_size=256MB -c max_connections=400" \
        start >/dev/null
    fi
    echo "SM_PG_HOST=127.0.0.1 SM_PG_PORT=$port SM_PG_USER=$user SM_PG_PASSWORD=$password SM_PG_LOG=$dir/server.log"
    ;;
  halt)
    as_pg "$bin/pg_ctl" -D "$dir" -m fast stop >/dev/null 2>&1 || true
    ;;
  stop)
    rm -f "$dir.owner"
    as_pg "$bin/pg_ctl" -D "$dir" -m fast stop >/dev/null 2>&1 || true
    # The cluster is thrown away: the databases the tests leave behind add up to gigabytes.
    rm -rf "$dir"
    ;;
  watch)
    owner=$3
    # It holds nothing the process that started it had open (a pipe someone waits to see closed),
    # only the script it reads (255).
    for fd in /proc/$$/fd/*; do
      n=${fd##*/}
      if [ "$n" -gt 2 ] && [ "$n" -ne 255 ]; then eval "exec $n>&-"; fi
    done
    tail --pid="$owner" -s 0.5 -f /dev/null
    [ "$(cat "$dir.owner" 2>/dev/null)" = "$owner" ] || exit 0
    exec bash "$0" stop "$dir"
    ;;
esac
