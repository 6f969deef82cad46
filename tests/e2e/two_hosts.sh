#!/bin/sh
# A scenario on two hosts: PEER runs as "server" on host A and as "phone" on
# host B of a fresh scripts/netns-pair, talking over the virtual cable only.
# Exits 77 (skipped) where the namespaces cannot be made: not root, or no
# "ip netns".
#
#   two_hosts.sh PATH/TO/PEER PATH/TO/scripts
set -u
peer=$1; scripts=$2
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root"; exit 77; }
command -v ip >/dev/null 2>&1 && ip netns list >/dev/null 2>&1 || { echo "skipped: no ip netns"; exit 77; }
name=q2h-$$
trap '"$scripts/netns-pair" down "$name"' EXIT
trap 'exit 1' INT TERM
"$scripts/netns-pair" up "$name" || { echo "skipped: could not make the namespaces"; exit 77; }

"$scripts/netns-pair" exec "$name" a "$peer" server >"${TMPDIR:-/tmp}/$name-a.log" 2>&1 &
server=$!
"$scripts/netns-pair" exec "$name" b "$peer" phone >"${TMPDIR:-/tmp}/$name-b.log" 2>&1
phone_rc=$?
wait "$server"
server_rc=$?
echo "== host B (phone), exit $phone_rc"; cat "${TMPDIR:-/tmp}/$name-b.log"
echo "== host A (server), exit $server_rc"; cat "${TMPDIR:-/tmp}/$name-a.log"
rm -f "${TMPDIR:-/tmp}/$name-a.log" "${TMPDIR:-/tmp}/$name-b.log"
[ "$phone_rc" -eq 0 ] && [ "$server_rc" -eq 0 ]
