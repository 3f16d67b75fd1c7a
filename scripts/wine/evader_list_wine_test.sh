#!/usr/bin/env bash
# The evader list as exitwatch.exe's code runs it, under Wine: Wine's odbc32 hands the calls to
# the host's unixODBC and psqlODBC, which reach a PostgreSQL 15 started here (initdb into a
# temporary folder as the postgres user, a free loopback port, SCRAM passwords, evader_list.sql,
# a booth login).
# - Delivery: an outbox with a Chinese plate is delivered once, then sent again after its
#   position is lost: one row, with the text intact.
# - The plate lookup, through the program's lookup thread: a fee-due car whose plate other car
#   parks recorded gets the notice's two latest earlier sightings (not this booth's own, not the
#   same day's, not a no-entry one); a plate with none gets none; a wrong password no answer.
# - exitwatch.exe --upload-records in a folder with site.ini and the record files: its progress
#   and counts reach the standard output (a pipe), and the console of a terminal (a windowed
#   program has no standard output of its own there); the counts also go to exitwatch.log.
# Run as root.
# Usage: evader_list_wine_test.sh DELIVER.exe EXITWATCH.exe
set -euo pipefail
deliver="$1"
exe="$2"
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

# The lookup. Earlier fee-due sightings of 粤B77777 elsewhere; the two latest are 乙 and 丙. Not
# in the answer: this booth's own (booth_w at 甲, which would be the newest), the same day's, a
# no-entry one and an older third.
psql_ -d parking -c "INSERT INTO evader_sighting (car_park, booth, kind, plate, seen_at) VALUES
    ('乙停车场', 'booth_y', 'fee_due', '粤B77777', '2026-12-09 09:30:00'),
    ('丙停车场', 'booth_z', 'fee_due', '粤B77777', '2026-12-08 18:00:00'),
    ('丁停车场', 'booth_z', 'fee_due', '粤B77777', '2026-12-01 08:00:00'),
    ('乙停车场', 'booth_y', 'fee_due', '粤B77777', '2026-12-10 08:00:00'),
    ('乙停车场', 'booth_y', 'no_entry', '粤B77777', '2026-12-09 20:00:00'),
    ('甲停车场', 'booth_w', 'fee_due', '粤B77777', '2026-12-09 23:00:00')"
mkdir "$t/ask"
printf '甲停车场\tfee_due\t粤B77777\t2026-12-10 15:00:00\t应收:5元\t南门出口\r\n甲停车场\tfee_due\t粤A00001\t2026-12-10 15:01:00\t应收:5元\t南门出口\r\n' |
    iconv -f UTF-8 -t GBK >"$t/ask/evader_outbox.txt"
ask="Z:${t//\//\\}\\ask"
answers=$(bash "$here/run.sh" "$deliver" --lookup "$ask" "$conn" | tr -d "\r")
set +e
refused=$(bash "$here/run.sh" "$deliver" --lookup "$ask" "${conn/pw-w/wrong}" 2>&1 | tr -d "\r")
refused_code=$?
set -e
echo "answers: $answers"; echo "with a wrong password: $refused (exit code $refused_code)"
[ "$answers" = "粤B77777: 此车曾在乙停车场欠费：2026年12月09日 09时30分 / 此车曾在丙停车场欠费：2026年12月08日 18时00分
粤A00001: nothing earlier" ] || { echo "FAIL: the lookup's answers"; exit 1; }
[ "$refused_code" = 1 ] && grep -q "^粤B77777: no answer: .*password authentication failed" <<<"$refused" ||
    { echo "FAIL: the lookup with a wrong password"; exit 1; }

# --upload-records: exitwatch.exe beside a site.ini (GBK, as Notepad saves it on a Chinese
# Windows) and both record files. The fee-due file's first sighting is the row delivered above.
booth="$t/booth"
mkdir "$booth"
cp "$exe" "$booth/exitwatch.exe"
printf '[site]\r\nintranet_parking=127.0.0.1:8080\r\nextranet_parking=127.0.0.2:8080\r\ncamera=127.0.0.1:8081\r\nintranet_gate=127.0.0.1\r\nextranet_gate=127.0.0.2\r\nofficial_site=http://127.0.0.1:8080/about\r\nprobe_site=https://127.0.0.1:8443\r\nprobe_marker=立即体验\r\ncar_park=甲停车场\r\nevader_list=%s\r\n' "$conn" |
    iconv -f UTF-8 -t GBK >"$booth/site.ini"
printf '翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n===================2026年12月10日=====================\r\n粤B77777发现时间：2026年12月10日 14时05分00秒应收:5元 南门出口\r\n粤B88888发现时间：2026年12月10日 14时30分00秒应收:8元 东区出口\r\n' |
    iconv -f UTF-8 -t GBK >"$booth/应收费车牌信息.txt"
printf '翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n粤C33333发现时间：2026年12月10日 10时00分00秒 南门出口\r\n' |
    iconv -f UTF-8 -t GBK >"$booth/无入场记录车牌信息.txt"
uploaded=$(bash "$here/run.sh" "$booth/exitwatch.exe" --upload-records | tr -d "\r")
echo "upload through a pipe: $uploaded"
[ "$uploaded" = "3 / 3
记录文件中的车牌记录 3 条：新上传 2 条，已在名单中 1 条，被拒绝 0 条。" ] || { echo "FAIL: --upload-records' output"; exit 1; }
grep -q -- "--upload-records: 记录文件中的车牌记录 3 条：新上传 2 条，已在名单中 1 条，被拒绝 0 条。" "$booth/exitwatch.log" ||
    { echo "FAIL: the counts in exitwatch.log"; exit 1; }
# Again from a terminal: the lines are written to its console (which shows what a console shows:
# escape sequences around them are dropped here).
script -qec "bash '$here/run.sh' '$booth/exitwatch.exe' --upload-records" "$t/typescript" >/dev/null
console=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$t/typescript" | tr -d "\r")
echo "upload in a terminal: $console"
grep -q "记录文件中的车牌记录 3 条：新上传 0 条，已在名单中 3 条，被拒绝 0 条。" <<<"$console" ||
    { echo "FAIL: --upload-records' output on a console"; exit 1; }
echo PASS
