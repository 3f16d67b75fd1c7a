#!/usr/bin/env bash
# Runs a command with the loopback fixtures the Windows network tests need from outside Wine:
# network_fixtures.sh COMMAND [ARGS...]
#
# - EXITWATCH_TEST_SILENT_PING_ADDRESS: a loopback address whose ICMP echo requests an nftables
#   rule drops for the length of the run (needs root; left unset when nft cannot add the rule).
# - EXITWATCH_TEST_HTTPS_PORT: the port of https_echo_server.py on 127.0.0.1, with a fresh
#   self-signed certificate for another name (left unset when openssl or python3 fails).
# The rule and the server are removed when the command ends, whatever its result or signal.
# The command's exit code is the script's.
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
silent_address=127.0.0.66
table="exitwatch_win32_net_$$"
work="$(mktemp -d)"
server_pid=""
rule_added=0

cleanup() {
  [ "$rule_added" = 1 ] && nft delete table ip "$table" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

rules="table ip $table {
  chain in {
    type filter hook input priority 0; policy accept;
    ip daddr $silent_address icmp type echo-request drop
  }
}"
if command -v nft >/dev/null && nft -f - <<<"$rules" 2>"$work/nft.err"; then
  rule_added=1
  export EXITWATCH_TEST_SILENT_PING_ADDRESS="$silent_address"
else
  echo "network_fixtures: no echo-dropping rule ($(cat "$work/nft.err" 2>/dev/null)): the silent ping is skipped" >&2
fi

if openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 \
     -subj "/CN=not-this-host.invalid" -keyout "$work/key.pem" -out "$work/cert.pem" 2>"$work/openssl.err"; then
  python3 "$here/https_echo_server.py" "$work/cert.pem" "$work/key.pem" >"$work/port" 2>"$work/server.err" &
  server_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
  done
  if [ -s "$work/port" ]; then
    export EXITWATCH_TEST_HTTPS_PORT="$(head -n1 "$work/port")"
  else
    echo "network_fixtures: the HTTPS server did not start: $(cat "$work/server.err")" >&2
  fi
else
  echo "network_fixtures: no certificate: $(cat "$work/openssl.err")" >&2
fi

"$@"
