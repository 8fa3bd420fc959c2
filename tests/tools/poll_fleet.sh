#!/usr/bin/env bash
# The fleet service: 20 simulated meters on TCP and two behind one
# pseudo-terminal, polled by one raruzor-poll into one PostgreSQL archive,
# and published to one MQTT broker, with its options from an INI file. One
# meter is cut off and comes back; the others go on without a gap. The broker
# is away for 20 s: its messages wait and arrive in order, none lost.
set -euo pipefail
trap 'echo "failed at line $LINENO: $BASH_COMMAND"' ERR
poll="$1"; sim="$2"; broker="$3"
[ -n "${MONITOR_TEST_PG_URL_FILE:-}" ] && [ -s "$MONITOR_TEST_PG_URL_FILE" ] || { echo "no test PostgreSQL server"; exit 1; }
server="$(cat "$MONITOR_TEST_PG_URL_FILE")"
db="fleet_$$"
url="${server%/*}/$db"
work="$(mktemp -d)"
pids=()
service=""
cleanup() {
  kill -KILL $service "${pids[@]}" 2>/dev/null || true
  for b in "$work"/broker*; do [ -d "$b" ] && bash "$broker" stop "$b" >/dev/null 2>&1; done
  wait 2>/dev/null || true
  psql -q "$server" -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1 || true
  [ -s "$work/hba" ] && cat "$work/hba" > "$hba" &&
    psql -q "$server" -c "SELECT pg_reload_conf()" -c "DROP ROLE IF EXISTS $role" >/dev/null 2>&1
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
sql() { psql -X -A -t -q "$url" -c "$1"; }

psql -q "$server" -c "CREATE DATABASE $db" >/dev/null

# Connection list lines "tcp TYPE FACTORY ADDRESS HOST PORT" or
# "serial TYPE FACTORY ADDRESS PORT BAUD" to the list's text form (the
# device, protocol and mode as hex of their binary streams).
make_list() {
  python3 -c '
import struct, sys
def pstr(t):
    b = t.encode()
    return bytes([len(b)]) + b
def integer(n, v): return pstr(n) + b"\x04" + struct.pack("<i", v)
def string(n, v): return pstr(n) + b"\x06" + pstr(v)
def blob(w, props): return b"TPF0" + pstr(w) + b"\x00" + b"".join(props) + b"\x00\x00"
def hexed(d):
    h = d.hex().upper()
    return "\n".join("        " + h[i:i + 64] for i in range(0, len(h), 64)) + "}"
items = []
for conid, f in enumerate(l.split() for l in sys.stdin if l.strip()):
    device = blob("TccnCustomDeviceWrapper", [integer("CustomDevice.FactoryNum", int(f[2]))])
    protocol = blob("TccnCustomDeviceProtocolWrapper", [integer("CustomDeviceProtocol.DeviceAddress", int(f[3])),
        integer("CustomDeviceProtocol.MaxAttemptCount", 3), integer("CustomDeviceProtocol.MaxDataCount", 1000)])
    iface = "CustomConMode.CustomCommInterface."
    if f[0] == "tcp":
        mode_type, mode_class, link = "cmtDirectTCPIP", "TccnDirectTCPIPConMode", [string(iface + "IpAddress", f[4]), integer(iface + "IpPort", int(f[5]))]
    else:
        mode_type, mode_class, link = "cmtDirect232", "TccnDirect232ConMode", [string(iface + "PortName", f[4]), integer(iface + "Baudrate", int(f[5]))]
    mode = blob("TccnCustomConModeWrapper", [integer("CustomConMode.MaxAttemptCountOnConnect", 1)] + link)
    items.append("""    item
      ConID = %d
      FCustomDeviceType = %s
      FCustomDeviceClass = TccnM7SQDev
      FCustomDeviceProtocolType = dptTarvel
      FCustomDeviceProtocolClass = TccnTarvelProtocol
      FCustomConModeType = %s
      FCustomConModeClass = %s
      CustomDevice = {
%s
      CustomDeviceProtocol = {
%s
      CustomConMode = {
%s""" % (conid, f[1], mode_type, mode_class, hexed(device), hexed(protocol), hexed(mode)))
print("object TccnConnectionListWrapper\n  ConnectionList.Version.VersionNumber = (\n    1\n    5\n    6\n    21)")
print("  ConnectionList.FMaxID = %d\n  ConnectionList = <\n%s\n    end>\nend" % (len(items) - 1, "\n    end\n".join(items)))
'
}

# 20 meters on TCP: meter N answers device number N only, and its nominal
# voltage is 8 % above meter N-1's (so cycles filed under another meter show).
unom() { awk -v n="$1" 'BEGIN { printf "%.1f", 100 * 1.08 ^ n }'; }
# Meter 1 logs its requests: the file asks for no oscillograms.
for n in $(seq 1 20); do
  extra=()
  [ "$n" -eq 1 ] && extra=(--verbose)
  "$sim" --port 0 --fast-clock --die-with-parent --device-number "$n" --unom "$(unom "$n")" "${extra[@]}" \
    > "$work/sim$n.out" 2> "$work/sim$n.err" &
  pids+=($!); simpid[$n]=$!
done
# two meters behind one serial line: one simulator on a pty answers both
socat -d -d pty,raw,echo=0,link="$work/ttyA" pty,raw,echo=0,link="$work/ttyB" 2> "$work/socat.err" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/ttyB" ] && break; sleep 0.1; done
"$sim" --tty "$work/ttyB" --fast-clock --die-with-parent > "$work/simtty.out" 2>&1 &
pids+=($!)
: > "$work/list.txt"
for n in $(seq 1 20); do
  for _ in $(seq 100); do grep -q LISTENING "$work/sim$n.out" && break; sleep 0.1; done
  port[$n]="$(awk '/LISTENING/ {print $2}' "$work/sim$n.out")"
  echo "tcp dtM7SQ $((5000 + n)) $n 127.0.0.1 ${port[$n]}" >> "$work/list.txt"
done
echo "serial dtM7SQ 6001 1 $work/ttyA 115200" >> "$work/list.txt"
echo "serial dtM7SQ 6002 2 $work/ttyA 115200" >> "$work/list.txt"
make_list < "$work/list.txt" > "$work/fleet.ccnn"

cat > "$work/fleet.ini" <<INI
[Poll]
Connections=$work/fleet.ccnn
Ids=               ; empty: every connection of the list
StatsEvery=1000
NoOscillograms=true
LogDir=$work/logs
[Archive]
Target=$url
KeepDays=31
[Mqtt]
Url=mqtt://127.0.0.1:$(bash "$broker" start "$work/broker" --persist)/fleet
INI
bport="$(cat "$work/broker/port")"

# a wrong key, a wrong value, an ID the list lacks: refused before polling
bad() {  # NAME WANTED-TEXT ARGUMENTS...
  local name="$1" wanted="$2"; shift 2
  local code=0
  "$poll" "$@" > "$work/$name.out" 2>&1 || code=$?
  [ "$code" -eq 2 ] || { cat "$work/$name.out"; fail "$name: exit status $code, not 2"; }
  grep -qF -- "$wanted" "$work/$name.out" || { cat "$work/$name.out"; fail "$name: no '$wanted'"; }
}
printf '[Poll]\nConnections=%s\nAtempts=3\n' "$work/fleet.ccnn" > "$work/key.ini"
bad bad-key "$work/key.ini: unknown key [Poll] Atempts" --config "$work/key.ini"
printf '[Poll]\nConnections=%s\nAttempts=many\n' "$work/fleet.ccnn" > "$work/value.ini"
bad bad-value "$work/value.ini: [Poll] Attempts=many: --attempts" --config "$work/value.ini"
bad bad-id "has no connection with ID 99" --config "$work/fleet.ini" --ids 3,99
bad bad-list "$work/none.ccnn" --connections "$work/none.ccnn"

# meter 20 is not there yet when the service starts: its run ends at once
# and is started again after its back-off until the meter answers
kill -KILL "${simpid[20]}"; wait "${simpid[20]}" 2>/dev/null || true

# every cycle message the broker delivers, with its topic; a session of its
# own that the broker keeps over its break, as a real consumer's
mosquitto_sub -p "$bport" -t 'fleet/+/cycle' -q 1 -c -i fleet-test -v > "$work/messages.txt" &
pids+=($!)
# the service: the file's options, StatsEvery replaced by the command line's
"$poll" --config "$work/fleet.ini" --stats-every 5 > "$work/service.out" 2>&1 &
service=$!
sleep 4
"$sim" --port "${port[20]}" --fast-clock --die-with-parent --device-number 20 --unom "$(unom 20)" > "$work/sim20b.out" &
pids+=($!)
for _ in $(seq 300); do
  [ "$(sql "SELECT COUNT(*) FROM meters" 2>/dev/null || echo 0)" -ge 22 ] && break; sleep 0.1
done
sleep 2
# the broker is away for 20 s; meanwhile meter 7 is gone for 8 s, then back on its port
bash "$broker" stop-broker "$work/broker"
sleep 8
kill -KILL "${simpid[7]}"; wait "${simpid[7]}" 2>/dev/null || true
sleep 8
"$sim" --port "${port[7]}" --fast-clock --die-with-parent --device-number 7 --unom "$(unom 7)" > "$work/sim7b.out" &
pids+=($!)
back_at=$(date +%s)
sleep 4
bash "$broker" start-broker "$work/broker"
sleep 21
kill -TERM "$service"
code=0; wait "$service" || code=$?; service=""
[ "$code" -eq 0 ] || { tail -n 40 "$work/service.out"; fail "the service ended with $code, not 0"; }

# every meter has its row and its cycles, its log and its summaries
[ "$(sql "SELECT COUNT(*) FROM meters")" -eq 22 ] || fail "meters: $(sql "SELECT factory_number FROM meters")"
for number in $(seq 5001 5020) 6001 6002; do
  cycles="$(sql "SELECT COUNT(*) FROM cycles JOIN meters m ON m.id = meter_id WHERE factory_number = $number")"
  [ "$cycles" -ge 5 ] || fail "meter $number: $cycles cycles"
  [ -s "$work/logs/raruzor-poll-dtM7SQ-$number.log" ] || fail "no log of meter $number"
  grep -q "^\[dtM7SQ-$number\] Итог: циклов 5," "$work/service.out" || fail "no summary after 5 cycles of $number"
done
# the last summary of each meter: nothing lost to the archive or the broker
[ "$(grep -c 'Итог: .*архив: записано [0-9]*, потеряно 0, MQTT: отправлено [0-9]*, потеряно 0$' "$work/service.out")" \
  -ge 22 ] || fail "summaries"
grep -q 'MQTT: нет связи с брокером' "$work/service.out" || fail "the broker's absence was not told"
# on the broker: every meter's cycles, as many as in the archive, in order
# (a message in flight at the break may come twice) and with its own values
sleep 1
sql "SELECT m.factory_number, COUNT(*) FROM cycles c JOIN meters m ON m.id = c.meter_id GROUP BY m.factory_number" \
  > "$work/archived.txt"
python3 - "$work/messages.txt" "$work/archived.txt" <<'PY' || fail "the broker's messages"
# in order of the PC's time: a meter's own clock starts anew when it comes back
import json, sys
archived = dict(map(int, l.split("|")) for l in open(sys.argv[2]) if l.strip())
seen = {}
for line in open(sys.argv[1], encoding="utf-8"):
    topic, payload = line.split(" ", 1)
    number = int(topic.split("/")[1].split("-")[1])
    cycle = json.loads(payload)
    seen.setdefault(number, []).append((cycle["pc_time_utc"], cycle["values"]["Urms_a"]))
bad = False
for number, count in sorted(archived.items()):
    times, first = [], set()
    for time, urms in seen.get(number, []):
        if time in first:
            continue
        first.add(time)
        times.append(time)
        if 5001 <= number <= 5020:
            u = 100 * 1.08 ** (number - 5000)
            bad |= not 0.8 * u < urms < 1.2 * u
    if times != sorted(times) or len(times) != count:
        print("meter %d: %d cycles on the broker%s, %d in the archive"
              % (number, len(times), "" if times == sorted(times) else " out of order", count))
        bad = True
sys.exit(bad)
PY
# each meter's cycles are its own simulator's: the median voltage is its nominal
sql "SELECT m.factory_number - 5000, PERCENTILE_CONT(0.5) WITHIN GROUP (ORDER BY c.urms_a) FROM cycles c
     JOIN meters m ON m.id = c.meter_id WHERE m.factory_number BETWEEN 5001 AND 5020 GROUP BY m.factory_number" |
  awk -F'|' '{ u = 100 * 1.08 ^ $1; if ($2 < 0.97 * u || $2 > 1.03 * u) { print "meter " $1 ": " $2 " V, not " u; bad = 1 } }
             END { exit bad }' || fail "cycles filed under another meter"
# meter 7 came back after the break; the others had no gap meanwhile
after="$(sql "SELECT COUNT(*) FROM cycles JOIN meters m ON m.id = meter_id
              WHERE factory_number = 5007 AND pc_time_utc > to_timestamp($back_at) AT TIME ZONE 'UTC'")"
[ "$after" -ge 3 ] || { grep 'dtM7SQ-5007' "$work/service.out" | tail; fail "meter 7 did not come back ($after cycles)"; }
gaps="$(sql "SELECT factory_number, MAX(gap) FROM (SELECT meter_id, EXTRACT(EPOCH FROM pc_time_utc -
               LAG(pc_time_utc) OVER (PARTITION BY meter_id ORDER BY pc_time_utc)) AS gap FROM cycles) g
             JOIN meters m ON m.id = meter_id WHERE factory_number BETWEEN 5001 AND 5020 GROUP BY factory_number")"
echo "$gaps" | awk -F'|' '$1 == 5007 { if ($2 < 8) { print "meter 7: no break seen"; bad = 1 } next }
  $2 >= 6 { print "meter " $1 ": a gap of " $2 " s"; bad = 1 } END { exit bad }' || fail "gaps"
grep -q '^\[dtM7SQ-5020\] Опрос прервался: перезапуск через 1 с' "$work/service.out" || fail "meter 20 was not restarted"
grep -q '^\[dtM7SQ-5020\] Итог: .*перезапусков [1-9]' "$work/service.out" || fail "meter 20's restarts"
# the two meters of the pty took turns: a start only after the other's stop
grep -oE '^\[dtM7SQ-600[12]\] (Старт|Стоп) опроса' "$work/service.out" |
  awk '/Старт/ { if (open) { print "two runs at once on the pty: " $0; bad = 1 } open = 1 } /Стоп/ { open = 0 }
       END { exit bad }' || fail "the pty was shared"
[ "$(grep -c '^\[dtM7SQ-6001\] Стоп опроса' "$work/service.out")" -ge 3 ] || fail "6001 had no turns"
# the file asked for no oscillograms
! grep -q ' osc ' "$work/sim1.err" || fail "oscillograms were requested"
total="$(sql "SELECT COUNT(*) FROM cycles")"

# the file serves one meter too: its archive and options, the meter from the command line
code=0
"$poll" --config "$work/fleet.ini" --tcp "127.0.0.1:${port[1]}" --factory-number 9001 --cycles 3 \
  --log "$work/single.log" > "$work/single.out" 2>&1 || code=$?
[ "$code" -eq 0 ] || { cat "$work/single.out"; fail "one meter with the file: exit status $code"; }
[ "$(sql "SELECT COUNT(*) FROM cycles JOIN meters m ON m.id = meter_id WHERE factory_number = 9001")" -eq 3 ] ||
  fail "one meter with the file: not in the file's archive"
! grep -q ' osc ' "$work/sim1.err" || fail "oscillograms were requested by the one meter"

# a broker that refuses the password: said, and the poller fails
bash "$broker" start "$work/broker2" user:secret > /dev/null
code=0
"$poll" --tcp "127.0.0.1:${port[1]}" --factory-number 9002 --cycles 3 --log "$work/refused.log" \
  --mqtt "mqtt://user:wrong@127.0.0.1:$(cat "$work/broker2/port")/fleet" > "$work/refused.out" 2>&1 || code=$?
[ "$code" -eq 1 ] || { cat "$work/refused.out"; fail "a refusing broker: exit status $code, not 1"; }
grep -q 'MQTT: брокер отказал в доступе' "$work/refused.out" || { cat "$work/refused.out"; fail "no refusal told"; }

# a server that wants a password the URL does not give, and a log folder that
# cannot be made: every cycle read is told as lost, the log with its reason,
# and the service fails
role="locked_$$"
psql -q "$server" -c "CREATE ROLE $role LOGIN PASSWORD 'Locked9pw'" > /dev/null
hba="$(psql -X -A -t -q "$server" -c 'SHOW hba_file')"
cp "$hba" "$work/hba"   # written back in place: the server's user keeps the file
{ echo "host all $role 127.0.0.1/32 scram-sha-256"; cat "$work/hba"; } > "$hba"
psql -q "$server" -c "SELECT pg_reload_conf()" > /dev/null
: > "$work/blocker"
echo "tcp dtM7SQ 8001 1 127.0.0.1 ${port[1]}" | make_list > "$work/locked.ccnn"
locked="postgresql://$role@127.0.0.1:$(sed -E 's|.*:([0-9]+)/.*|\1|' <<<"$server")/$db"
env -u PGPASSWORD PGPASSFILE=/dev/null "$poll" --connections "$work/locked.ccnn" --archive "$locked" \
  --log-dir "$work/blocker/logs" --stats-every 1 --no-oscillograms > "$work/locked.out" 2>&1 &
service=$!
for _ in $(seq 300); do grep -q 'Итог: циклов 4,' "$work/locked.out" && break; sleep 0.1; done
kill -INT "$service"
code=0; wait "$service" || code=$?; service=""
cat "$work/hba" > "$hba"; rm "$work/hba"
psql -q "$server" -c "SELECT pg_reload_conf()" -c "DROP ROLE $role" > /dev/null
[ "$code" -eq 1 ] || { cat "$work/locked.out"; fail "a refused archive: exit status $code, not 1"; }
grep -q 'Ошибка записи архива: .*no password supplied' "$work/locked.out" || { cat "$work/locked.out"; fail "no refusal"; }
grep -qxF "[dtM7SQ-8001] Ведение лог-файла невозможно: $work/blocker/logs/raruzor-poll-dtM7SQ-8001.log ($work/blocker — не папка)" \
  "$work/locked.out" || { cat "$work/locked.out"; fail "the log's fault"; }
read_cycles="$(grep -o 'Итог: циклов [0-9]*' "$work/locked.out" | tail -n 1 | grep -o '[0-9]*$')"
[ "$read_cycles" -ge 4 ] || { cat "$work/locked.out"; fail "$read_cycles cycles"; }
grep -qx "\[dtM7SQ-8001\] Архив не записан: циклов $read_cycles" "$work/locked.out" || { cat "$work/locked.out"; fail "not told"; }
tail -n 1 "$work/locked.out" | grep -qx "\[dtM7SQ-8001\] Итог: циклов $read_cycles, .*, без журнала, архив: записано 0, потеряно $read_cycles" ||
  { cat "$work/locked.out"; fail "the summary does not add up"; }

# a meter that never answers: restarted meanwhile, and the service fails
echo "tcp dtM7SQ 7001 1 127.0.0.1 1" | make_list > "$work/dead.ccnn"
"$poll" --connections "$work/dead.ccnn" --log-dir "$work/logs" > "$work/dead.out" 2>&1 &
service=$!
sleep 2.5
kill -INT "$service"
code=0; wait "$service" || code=$?; service=""
[ "$code" -eq 1 ] || { cat "$work/dead.out"; fail "a meter without a cycle: exit status $code, not 1"; }
grep -q '^\[dtM7SQ-7001\] Итог: циклов 0, .*перезапусков [1-9]' "$work/dead.out" || { cat "$work/dead.out"; fail "dead meter"; }
echo "fleet: $total cycles of 22 meters; meter 7 back with $after cycles"
