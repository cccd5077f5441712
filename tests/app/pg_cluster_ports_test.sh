#!/usr/bin/env bash
# How scripts/pg-cluster chooses its port and starts its cluster, with a
# stand-in for pg_virtualenv that starts no server (it records the port it
# was given and runs the command, or fails as a server that cannot bind
# its port does, before the command):
# - a cluster that does not come up is made again on another port, and the
#   command runs once, in the cluster that came up;
# - a command that fails is never run again, and its status is the run's;
# - every port lies outside the range the system hands to outgoing
#   connections.
set -euo pipefail
start="$1"
fail() { echo "FAIL: $*"; exit 1; }

out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
mkdir "$out/bin"
cat >"$out/bin/pg_virtualenv" <<'STUB'
#!/usr/bin/env bash
echo "$PGPORT" >>"$STUB_LOG"
if [ "$(wc -l <"$STUB_LOG")" -le "${STUB_FAILURES:-0}" ]; then
  echo "FATAL:  could not bind IPv4 address \"127.0.0.1\": Address already in use" >&2
  exit 1
fi
while getopts "ac:i:ho:p:stv:" _; do :; done
shift $((OPTIND - 1))
exec "$@"
STUB
chmod +x "$out/bin/pg_virtualenv"
low=32768 high=60999
[ -r /proc/sys/net/ipv4/ip_local_port_range ] && read -r low high </proc/sys/net/ipv4/ip_local_port_range
outside() { [ "$1" -ge 1024 ] && [ "$1" -le 65535 ] && { [ "$1" -lt "$low" ] || [ "$1" -gt "$high" ]; }; }
run() {   # run LOG FAILURES COMMAND...: the run's status
  local log="$1" failures="$2"; shift 2
  : >"$log"
  ( cd / && STUB_LOG="$log" STUB_FAILURES="$failures" PATH="$out/bin:$PATH" "$start" "$@" ) \
    >"$log.out" 2>"$log.err" && return 0 || return $?
}

# Two clusters that could not bind their ports, then one that came up.
status=0
run "$out/retry" 2 bash -c 'echo "ran on $PGPORT"' || status=$?
[ "$status" = 0 ] || fail "the run ended with $status: $(cat "$out/retry.err")"
[ "$(wc -l <"$out/retry")" = 3 ] || fail "the cluster was made $(wc -l <"$out/retry") times, not 3"
[ "$(grep -c '^ran on' "$out/retry.out")" = 1 ] || fail "the command ran $(grep -c '^ran on' "$out/retry.out") times"
grep -qx "ran on $(tail -1 "$out/retry")" "$out/retry.out" || fail "the command did not run on the port of the cluster that came up"
[ "$(sort -u "$out/retry" | wc -l)" = 3 ] || fail "a port was tried twice: $(tr '\n' ' ' <"$out/retry")"

# A failing command: its status, run once.
status=0
run "$out/failing" 0 bash -c 'echo once; exit 7' || status=$?
[ "$status" = 7 ] || fail "a command ending with 7 made the run end with $status"
[ "$(wc -l <"$out/failing")" = 1 ] && [ "$(grep -c once "$out/failing.out")" = 1 ] || fail "a failing command was run again"

# The ports chosen, run after run.
for i in $(seq 1 40); do
  run "$out/port" 0 true || fail "run $i failed: $(cat "$out/port.err")"
  p=$(cat "$out/port")
  outside "$p" || fail "port $p lies in the range for outgoing connections ($low-$high)"
done
echo "1 passed, 0 failed"
