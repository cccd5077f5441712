#!/usr/bin/env bash
# Checks the setup tool end to end in a throwaway home folder.
set -euo pipefail
tool="$1"; engine="$2"
home=$(mktemp -d); trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
fail() { echo "FAIL: $*"; exit 1; }

if [ "$engine" = sqlite ]; then
  db="$home/demo.sqlite"
  "$tool" --sqlite "$db" --demo --settings
  [ -s "$db" ] || fail "no database file"
  ini="$XDG_CONFIG_HOME/Quillon2011.ini"
  grep -q "^DBname=$db" "$ini" || fail "settings not written"
  # The demo's super user of the README (admin / admin1), as a salted hash.
  grep -q '^SuperUserName=admin$' "$ini" || fail "no demo super user"
  grep -q '^SuperUserPassword="\?pbkdf2-sha256' "$ini" || fail "demo super user without a hash"
  if grep -q 'admin1' "$ini"; then fail "demo password stored in the clear"; fi
  # An existing file is never overwritten without --replace.
  if "$tool" --sqlite "$db" --demo 2>/dev/null; then fail "overwrote an existing database"; fi
  # Settings the user already has are kept.
  "$tool" --sqlite "$home/other.sqlite" --settings-only
  grep -q "^DBname=$db" "$ini" || fail "user's settings were overwritten"
  # The folder of a new file is made (a fresh home has no data folder).
  "$tool" --sqlite "$home/.local/share/vantrel/vantrel.sqlite" --demo
  [ -s "$home/.local/share/vantrel/vantrel.sqlite" ] || fail "no database in a new folder"
  # The super user is stored as a salted hash, never in the clear.
  echo 'S3cret-pw' | "$tool" --super-user boss
  grep -q 'SuperUserName=admin' "$ini" || fail "a configured super user was replaced without --replace"
  echo 'S3cret-pw' | "$tool" --super-user boss --replace
  grep -q 'SuperUserName=boss' "$ini" || fail "super user not stored"
  # A later demo keeps the super user the user has.
  "$tool" --sqlite "$home/again.sqlite" --demo --settings
  grep -q 'SuperUserName=boss' "$ini" || fail "the demo replaced the user's super user"
  if grep -q 'S3cret-pw' "$ini"; then fail "password stored in the clear"; fi
  echo "1 passed, 0 failed"
  exit 0
fi

if [ -z "${PGHOST:-}${PGPORT:-}" ]; then
  [ -n "${VANTREL_REQUIRE_PG:-}" ] && fail "PostgreSQL required but not configured"
  echo "PostgreSQL not configured"; exit 0
fi
name="vt_setup_$$"
"$tool" --pg "$name" --host "${PGHOST:-localhost}" ${PGPORT:+--port "$PGPORT"} --user "${PGUSER:-postgres}" --create --demo
count=$(psql -d "$name" -tAc "SELECT COUNT(*) FROM 员工档案")
psql -d "${PGDATABASE:-postgres}" -qc "DROP DATABASE $name" >/dev/null
[ "$count" -ge 3 ] || fail "demo staff missing ($count)"
# A database name that is not a plain name is refused.
if "$tool" --pg 'x"; DROP DATABASE postgres; --' --create 2>/dev/null; then fail "odd name accepted"; fi
echo "1 passed, 0 failed"
