#!/bin/sh
# Quorlin end to end, headless, on one private host: codes sent with
# quorlin-scan come out of Quorlin's standard output exactly, in order, once
# each; SIGTERM ends Quorlin within 2 seconds and the scanner sees the
# shutdown; a password on both sides works and a wrong one is refused; two
# copies take the next ports and are both listed. Quorlin broadcasts, so
# this runs only inside scripts/netns-run (QUORLIN_NETNS=1); 77 = skipped.
#
#   quorlin_headless.sh PATH/TO/quorlin PATH/TO/quorlin-scan
set -u
quorlin=$1; scan=$2
[ "${QUORLIN_NETNS:-}" = 1 ] || { echo "skipped: run inside scripts/netns-run"; exit 77; }
dir=$(mktemp -d)
pids=""
cleanup() { for p in $pids; do kill "$p" 2>/dev/null; done; rm -rf "$dir"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  for f in "$dir"/*.err "$dir"/*.out; do [ -f "$f" ] && { echo "-- $f"; cat "$f"; }; done
  exit 1
}

# start_quorlin NAME [PASSWORD]: a Quorlin with its own settings folder.
start_quorlin() {
  name=$1
  mkdir -p "$dir/$name/quorlin"
  if [ $# -ge 2 ]; then
    printf 'password=%s\n' "$2" >"$dir/$name/quorlin/quorlin.conf"
    chmod 600 "$dir/$name/quorlin/quorlin.conf"
  fi
  XDG_CONFIG_HOME="$dir/$name" "$quorlin" --headless --verbose >"$dir/$name.out" 2>"$dir/$name.err" &
  last=$!
  pids="$pids $last"
  i=0
  until grep -q "is listening" "$dir/$name.err" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "$name did not start"
    kill -0 "$last" 2>/dev/null || fail "$name exited at start"
    sleep 0.1
  done
}

# stop_quorlin PID: SIGTERM, and the process must be gone within 2 seconds.
stop_quorlin() {
  kill -TERM "$1"
  i=0
  while kill -0 "$1" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 20 ] && fail "quorlin still running 2 seconds after SIGTERM"
    sleep 0.1
  done
  wait "$1" || fail "quorlin exited with an error after SIGTERM"
}

# --- twenty codes, then SIGTERM ---------------------------------------
printf '%s\n' 4006381333931 AB12 ab-12.3 '' "caf$(printf '\303\251')" 0000000000017 9780201379624 \
  'X 1' 'MIXed-Case.7' 12345 5901234123457 '~!@#' 'a' 'Z' 00000 '"quoted"' 'tab	in' 'slash/back\' 96385074 last >"$dir/codes"
[ "$(wc -l <"$dir/codes")" -eq 20 ] || fail "the test's own list is not 20 codes"
start_quorlin plain
q=$last
"$scan" send --until-shutdown 15 <"$dir/codes" >"$dir/scan.out" 2>"$dir/scan.err" &
s=$!
i=0
until grep -q "sent 20 code" "$dir/scan.err" 2>/dev/null; do
  i=$((i + 1)); [ $i -gt 400 ] && fail "the codes were not sent"
  kill -0 "$s" 2>/dev/null || fail "quorlin-scan ended early"
  sleep 0.1
done
cmp -s "$dir/codes" "$dir/plain.out" || { diff "$dir/codes" "$dir/plain.out"; fail "Quorlin's output differs from the codes sent"; }
stop_quorlin "$q"
wait "$s" || fail "quorlin-scan did not see the shutdown"
grep -q "receiver shut down" "$dir/scan.err" || fail "no shutdown reported"
echo "ok: 20 codes in order, shutdown seen"

# --- password on both sides, and a wrong one ---------------------------
start_quorlin locked 's3cret pw'
q=$last
printf 's3cret pw\n' >"$dir/right"
printf 'guess\n' >"$dir/wrong"
"$scan" send --password-file "$dir/wrong" --time 2 AB12 >/dev/null 2>"$dir/wrong.err"
rc=$?
[ $rc -eq 4 ] || fail "a wrong password gave exit code $rc, not 4"
grep -q "pairing refused" "$dir/wrong.err" || fail "no clear message for a refused pairing"
"$scan" send --password-file "$dir/right" --time 2 4006381333931 >/dev/null 2>"$dir/right.err" || fail "the right password did not work"
[ "$(cat "$dir/locked.out")" = 4006381333931 ] || fail "the code sent with the password did not come out"
stop_quorlin "$q"
echo "ok: password accepted, wrong password refused"

# --- two copies on one host ---------------------------------------------
start_quorlin first
q1=$last
start_quorlin second
q2=$last
"$scan" list --time 2 >"$dir/list.out" 2>"$dir/list.err" || fail "list failed"
for port in '\$2020' '\$2021' '\$2035' '\$2036'; do
  grep -q "$port" "$dir/list.out" || fail "list does not show port $port"
done
[ "$(grep -c BarcodeReceiverManager "$dir/list.out")" -eq 2 ] || fail "list does not show both managers"
stop_quorlin "$q1"
stop_quorlin "$q2"
echo "ok: two copies on 2020/2021 and 2035/2036, both listed"
