#!/usr/bin/env bash
# Two throwaway PostgreSQL clusters started at once, as two test runs on one
# machine start them (scripts/test through scripts/pg-cluster): both come up,
# each on a port of its own, and both are gone afterwards.
set -euo pipefail
start="$1"
fail() { echo "FAIL: $*"; exit 1; }
command -v pg_virtualenv >/dev/null || { echo "pg_virtualenv not installed"; exit 77; }

out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
chmod 755 "$out"   # the cluster's own user writes nothing here, but may look
for i in 1 2; do
  ( cd / && "$start" bash -c 'echo "port=$(psql -tAc "SHOW port")"; echo "conf=$PGSYSCONFDIR"' \
      >"$out/$i.out" 2>"$out/$i.err"; echo $? >"$out/$i.rc" ) &
done
wait
for i in 1 2; do
  [ "$(cat "$out/$i.rc")" = 0 ] || fail "cluster $i: $(cat "$out/$i.err")"
done
value() { sed -n "s/^$2=//p" "$out/$1.out"; }
port1=$(value 1 port); port2=$(value 2 port)
[ -n "$port1" ] && [ "$port1" != "$port2" ] || fail "both clusters on port '$port1'"
# Nothing stays behind: the clusters' folders and sockets are gone.
for i in 1 2; do
  dir=$(value "$i" conf)
  [ -n "$dir" ] || fail "cluster $i: no settings folder"
  [ ! -e "$dir" ] || fail "cluster $i left $dir behind"
done
for p in "$port1" "$port2"; do
  [ ! -e "/var/run/postgresql/.s.PGSQL.$p" ] || fail "a server still listens on $p"
done
echo "1 passed, 0 failed"
