#!/usr/bin/env bash
# The poller's MQTT options: a CA file without TLS is a configuration error,
# an address with a password never shows it, and the password of a broker
# that requires one comes from the environment.
set -euo pipefail
trap 'echo "failed at line $LINENO: $BASH_COMMAND"' ERR
poll="$1"; sim="$2"; broker="$3"
work="$(mktemp -d)"
sim_pid=""
trap 'kill -KILL $sim_pid 2>/dev/null; bash "$broker" stop "$work/broker" >/dev/null 2>&1; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; cat "$work/out.txt" 2>/dev/null; exit 1; }

# Runs the poller; sets $status, its output (both streams) in out.txt.
run() {
  status=0
  "$poll" "$@" --log "$work/poll.log" > "$work/out.txt" 2>&1 || status=$?
}

touch "$work/ca.pem"
run --tcp 127.0.0.1:1 --mqtt mqtt://127.0.0.1:1/raruzor --mqtt-ca "$work/ca.pem"
[ "$status" = 2 ] || fail "--mqtt-ca with mqtt://: exit status $status"
grep -q -- '--mqtt-ca: .*mqtts://' "$work/out.txt" || fail "--mqtt-ca with mqtt:// is not explained"
run --tcp 127.0.0.1:1 --mqtt-ca "$work/ca.pem"
[ "$status" = 2 ] || fail "--mqtt-ca without --mqtt: exit status $status"
# one meter without its factory number would be meter 1 in the archive and on the broker
for keeper in "--mqtt mqtt://127.0.0.1:1/raruzor" "--archive $work/a.sqlite"; do
  run --tcp 127.0.0.1:1 $keeper
  [ "$status" = 2 ] || fail "$keeper without --factory-number: exit status $status"
  grep -q -- "^raruzor-poll: ${keeper%% *} needs --factory-number" "$work/out.txt" || fail "$keeper: no reason"
done
[ ! -e "$work/a.sqlite" ] || fail "an archive was made without a factory number"

for url in 'mqtt://monitor:S3CRET@127.0.0.1:99999/raruzor' 'mqtt://monitor:S3CRET@127.0.0.1:x/raruzor'; do
  run --tcp 127.0.0.1:1 --mqtt "$url"
  [ "$status" = 2 ] || fail "$url: exit status $status"
  ! grep -q S3CRET "$work/out.txt" || fail "$url: the password is shown"
done

port="$(bash "$broker" start "$work/broker" 'monitor:S3CRET')"
"$sim" --port 0 --fast-clock --die-with-parent > "$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do grep -q LISTENING "$work/sim.out" && break; sleep 0.1; done
sim_port="$(awk '/LISTENING/ {print $2}' "$work/sim.out")"
RARUZOR_MQTT_PASSWORD=S3CRET run --tcp "127.0.0.1:$sim_port" --factory-number 4321 --cycles 3 --no-oscillograms \
  --mqtt "mqtt://monitor@127.0.0.1:$port/raruzor"
[ "$status" = 0 ] || fail "the password from the environment: exit status $status"
grep -q "^MQTT: mqtt://monitor:\*\*\*@127.0.0.1:$port/raruzor$" "$work/out.txt" || fail "the address is not shown"
! grep -q S3CRET "$work/out.txt" "$work/poll.log" || fail "the password is shown"
! grep -q 'открытым текстом' "$work/out.txt" || fail "a broker on loopback is warned of"
echo "poll_mqtt: ok"
