#!/usr/bin/env bash
# The evader list's delivery as exitwatch.exe's code runs it, under Wine: Wine's odbc32 hands the
# calls to the host's unixODBC and psqlODBC, which reach a PostgreSQL 15 started here (initdb into
# a temporary folder as the postgres user, a free loopback port, SCRAM passwords, evader_list.sql,
# a booth login). An outbox with a Chinese plate is delivered once, then sent again after its
# position is lost: one row, with the text intact. Run as root.
# Usage: evader_list_wine_test.sh DELIVER.exe
set -euo pipefail
deliver="$1"
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
pgbin=/usr/lib/postgresql/15/bin
t=$(mktemp -d); chmod 755 "$t"; mkdir "$t/pg" "$t/run" "$t/outbox"; chown postgres "$t/pg" "$t/run"
cleanup() { runuser -u postgres -- "$pgbin/pg_ctl" -D "$t/pg" -m fast -w stop >/dev/null 2>&1 || true; rm -rf "$t"; }
trap cleanup EXIT
echo superpw >"$t/pw"; chmod 644 "$t/pw"
runuser -u postgres -- "$pgbin/initdb" -D "$t/pg" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
    --pwfile="$t/pw" -E UTF8 --no-sync >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
runuser -u postgres -- "$pgbin/pg_ctl" -D "$t/pg" -l "$t/run/pg.log" -w \
    -o "-p $port -k $t/run -c listen_addresses=127.0.0.1" start >/dev/null
psql_() { runuser -u postgres -- psql -X -q -tA -v ON_ERROR_STOP=1 -h "$t/run" -p "$port" -U postgres "$@"; }
psql_ -d postgres -c 'CREATE DATABASE parking'
psql_ -d parking -f "$repo/evaders/evader_list.sql" >/dev/null 2>&1
psql_ -d parking -c "CREATE ROLE booth_w LOGIN PASSWORD 'pw-w' IN ROLE exitwatch_booth"
printf '甲停车场\tfee_due\t粤B77777\t2026-12-10 14:05:00\t应收:5元\t南门出口\r\n' | iconv -f UTF-8 -t GBK >"$t/outbox/evader_outbox.txt"
conn="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=parking;Uid=booth_w;Pwd=pw-w"
folder="Z:${t//\//\\}\\outbox"
first=$(bash "$here/run.sh" "$deliver" "$folder" "$conn" | tr -d "\r")
rm "$t/outbox/evader_outbox.pos"
second=$(bash "$here/run.sh" "$deliver" "$folder" "$conn" | tr -d "\r")
rows=$(psql_ -d parking -c "SELECT car_park || '|' || booth || '|' || plate || '|' || amount || '|' || exit_name FROM evader_sighting")
echo "first run: $first"; echo "second run: $second"; echo "rows: $rows"
[ "$first" = "added 1, already there 0, refused 0" ] || { echo "FAIL: the first delivery"; exit 1; }
[ "$second" = "added 0, already there 1, refused 0" ] || { echo "FAIL: the line sent again"; exit 1; }
[ "$rows" = "甲停车场|booth_w|粤B77777|应收:5元|南门出口" ] || { echo "FAIL: the row"; exit 1; }
echo PASS
