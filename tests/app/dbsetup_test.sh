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
  # The tool's advice never wipes a database. A second desk's settings for
  # a database that is there are written as --settings-only writes them,
  # the database left as it is, and --replace is not what it is told.
  digest() { sha256sum < "$db"; }
  before=$(digest)
  desk2="$home/desk2/.config"; mkdir -p "$desk2"
  out=$(XDG_CONFIG_HOME="$desk2" "$tool" --sqlite "$db" --settings 2>&1) || fail "a desk's settings refused: $out"
  case "$out" in *--replace*) fail "a desk's settings answered with --replace: $out";; esac
  grep -q "^DBname=$db" "$desk2/Quillon2011.ini" || fail "the second desk's settings not written: $out"
  if grep -q '^SuperUserName=' "$desk2/Quillon2011.ini"; then fail "a demo super user stored for an existing database"; fi
  [ "$(digest)" = "$before" ] || fail "the database changed for a desk's settings"
  out=$("$tool" --sqlite "$db" 2>&1) && fail "an existing file accepted"
  case "$out" in *--settings-only*) ;; *) fail "an existing file without the way to its settings: $out";; esac
  # --replace of a database with data is refused, nothing changed...
  for extra in "" "--settings" "--demo --settings"; do
    # shellcheck disable=SC2086
    if out=$("$tool" --sqlite "$db" --replace $extra 2>&1); then fail "--replace $extra wiped a database with data"; fi
    case "$out" in *--discard-data*--settings-only*|*--settings-only*--discard-data*) ;;
      *) fail "--replace $extra refused without naming --discard-data and --settings-only: $out";; esac
    [ "$(digest)" = "$before" ] || fail "--replace $extra changed the database"
  done
  if ls "$db".before-* >/dev/null 2>&1; then fail "a backup left by a refusal"; fi
  # ...and with --discard-data it is kept first, beside it, where the tool
  # says: a whole database that holds the data (the tool refuses to replace
  # the backup, for its data), while the new one holds none.
  out=$("$tool" --sqlite "$db" --replace --discard-data 2>&1) || fail "--discard-data refused: $out"
  kept=$(sed -n 's/^kept a backup of .* as it was: //p' <<<"$out")
  [ -n "$kept" ] && [ -s "$kept" ] || fail "no backup named: $out"
  [ "$(dirname "$kept")" = "$home" ] || fail "the backup $kept is not beside the database"
  out=$("$tool" --sqlite "$home/restored.sqlite" --restore "$kept" 2>&1) || fail "the backup does not restore: $out"
  out=$("$tool" --sqlite "$kept" --replace 2>&1) && fail "the backup holds no data"
  case "$out" in *"holds a database with data"*) ;; *) fail "the backup refused for another reason: $out";; esac
  out=$("$tool" --sqlite "$db" --replace 2>&1) || fail "a database without data not replaced: $out"
  case "$out" in *"kept a backup"*) fail "a backup kept of a database without data: $out";; esac
  # A file that is no database (a damaged one, perhaps) is moved aside
  # whole, not wiped.
  printf 'not a database, but somebody'"'"'s\n' > "$home/notes.sqlite"
  if "$tool" --sqlite "$home/notes.sqlite" --replace >/dev/null 2>&1; then fail "a file that is no database wiped"; fi
  grep -q "somebody" "$home/notes.sqlite" || fail "a refused replacement changed the file"
  out=$("$tool" --sqlite "$home/notes.sqlite" --replace --discard-data 2>&1) || fail "--discard-data refused: $out"
  aside=$(sed -n 's/^moved .* aside, as it was: //p' <<<"$out")
  [ -n "$aside" ] && grep -q "somebody" "$aside" || fail "the file was not moved aside whole: $out"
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
# Another desk's settings for the database that is there: written, the
# database left as it is, no demo super user.
out=$("$tool" --pg "$name" --host "${PGHOST:-localhost}" ${PGPORT:+--port "$PGPORT"} --user "${PGUSER:-postgres}" \
      --demo --settings 2>&1) || { psql -d "${PGDATABASE:-postgres}" -qc "DROP DATABASE $name"; fail "a desk's settings refused: $out"; }
after=$(psql -d "$name" -tAc "SELECT COUNT(*) FROM 员工档案")
psql -d "${PGDATABASE:-postgres}" -qc "DROP DATABASE $name" >/dev/null
[ "$count" -ge 3 ] || fail "demo staff missing ($count)"
[ "$after" = "$count" ] || fail "a desk's settings changed the staff ($count, now $after)"
ini="$XDG_CONFIG_HOME/Quillon2011.ini"
grep -q "^DBname=$name" "$ini" && grep -q '^Driver=QPSQL' "$ini" || fail "the desk's settings not written: $out"
if grep -q '^SuperUserName=' "$ini"; then fail "a demo super user stored for an existing database"; fi
# A database name that is not a plain name is refused.
if "$tool" --pg 'x"; DROP DATABASE postgres; --' --create 2>/dev/null; then fail "odd name accepted"; fi
echo "1 passed, 0 failed"
