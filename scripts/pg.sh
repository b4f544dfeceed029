#!/usr/bin/env bash
# Starts (or stops) a throwaway PostgreSQL cluster on loopback for the server tests, with room
# for the connections of many tests at once (each station of a test is a connection of its own).
#   scripts/pg.sh start DIR   prints the environment the tests read (SM_PG_*, the log SM_PG_LOG)
#   scripts/pg.sh halt DIR    stops it and keeps DIR, to be started again
#   scripts/pg.sh crash DIR   stops it at once, as a power loss would (what its log had not
#                             written is lost), and starts it again
#   scripts/pg.sh stop DIR    stops it and deletes DIR, unless a process still uses it (below)
# A process that uses the cluster (the test script, a test program with a cluster of its own)
# takes a shared lock (flock) on the file DIR.users before the start, on a descriptor its
# children inherit: ctest, the test programs and their stations hold the lock too, for as long as
# any of them lives. With SM_PG_WATCH=1, the start also runs a watchdog, in a session of its own,
# that stops the cluster and deletes DIR once no process holds the lock any more, however they
# went (killed at a time limit, interrupted, the test script killed while its ctest ran on); the
# server, which pg_ctl detaches, would outlive them otherwise. Whoever stops the cluster deletes
# DIR.users too, holding the lock alone: a user that took the lock on the deleted file takes it
# again on the new one.
# A throwaway cluster needs no crash safety: no fsync, no full pages in the log, and a log kept
# small (each new database writes its template's pages to it), so that a run holds little disk.
# SM_PG_PORT sets the port (55432), SM_PG_ENCODING the encoding the cluster is made in (UTF8),
# SM_PG_LOCALE its locale: a mill's server is installed in its system's, zh_CN.UTF-8 by default
# here; a cluster in another encoding than UTF8 is made in the C locale, the one that takes any.
set -euo pipefail
# The server and the watchdog a start leaves running hold nothing of what its caller had open (a
# pipe the caller waits to see closed, the caller's lock on DIR.users), only what is their own:
# every descriptor but the standard ones and the script bash reads (255) is closed first.
for fd in /proc/$$/fd/*; do
  n=${fd##*/}
  if [ "$n" -gt 2 ] && [ "$n" -ne 255 ]; then eval "exec $n>&-"; fi
done
action=$1
dir=$(realpath -m "$2")
users=$dir.users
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
# Whether descriptor $1 still holds DIR.users, not a file deleted by a stop meanwhile.
holds_users() {
  [ "$users" -ef "/dev/fd/$1" ]
}
# Stops the cluster and deletes DIR and DIR.users; the caller holds the lock alone.
stop_now() {
  as_pg "$bin/pg_ctl" -D "$dir" -m fast stop >/dev/null 2>&1 || true
  # The cluster is thrown away: the databases the tests leave behind add up to gigabytes.
  rm -rf "$dir"
  rm -f "$users" "$dir.start"
}
case "$action" in
  crash)
    as_pg "$bin/pg_ctl" -D "$dir" -m immediate stop >/dev/null 2>&1 || true
    exec bash "$0" start "$dir" >/dev/null
    ;;
  start)
    if [ "${SM_PG_WATCH:-}" = 1 ]; then
      setsid -f bash "$(realpath "$0")" watch "$dir" </dev/null >/dev/null 2>&1
    fi
    # Runs that start at once make the cluster once: each waits for the one before to have it
    # running. The server does not keep the lock (it would hold every later start).
    exec {starting}>"$dir.start"
    flock -x "$starting"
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
        start >/dev/null {starting}>&-
    fi
    exec {starting}>&-
    echo "SM_PG_HOST=127.0.0.1 SM_PG_PORT=$port SM_PG_USER=$user SM_PG_PASSWORD=$password SM_PG_LOG=$dir/server.log"
    ;;
  halt)
    as_pg "$bin/pg_ctl" -D "$dir" -m fast stop >/dev/null 2>&1 || true
    ;;
  stop)
    while :; do
      exec {held}<>"$users"
      # A process still uses the cluster: the last one's going stops it.
      flock -n -x "$held" || exit 0
      if holds_users "$held"; then break; fi
      exec {held}>&-
    done
    stop_now
    ;;
  watch)
    # Waits until no process uses the cluster; a stop that came first has deleted DIR.users.
    [ -e "$users" ] || exit 0
    exec {held}<"$users"
    flock -x "$held"
    holds_users "$held" || exit 0
    stop_now
    ;;
esac
