#!/usr/bin/env bash
# The poller's secrets (the meter's password, the passwords in the archive's
# and the broker's URLs) stay off its command line, its output, its log and
# its error texts; the settings file it writes is its user's alone.
set -euo pipefail
trap 'echo "failed at line $LINENO: $BASH_COMMAND"' ERR
poll="$1"; sim="$2"
work="$(mktemp -d)"
sim_pid=""; pid=""
trap 'kill -KILL $sim_pid $pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
umask 022
secrets='Mtr7Pw|ArchSecret9|MqttSecret9'

# none of the secrets in the files named
no_secret() {
  if grep -aE "$secrets" "$@"; then echo "a secret in $*"; exit 1; fi
}

# a wrong configuration: exit status 2, the text wanted, no secret
refused() {  # NAME TEXT ARGS...
  local name="$1" text="$2"; shift 2
  local status=0
  "$poll" "$@" > "$work/$name.txt" 2>&1 || status=$?
  [ "$status" = 2 ] || { echo "$name: exit status $status"; cat "$work/$name.txt"; exit 1; }
  grep -qF -- "$text" "$work/$name.txt" || { echo "$name: no '$text'"; cat "$work/$name.txt"; exit 1; }
  no_secret "$work/$name.txt"
}

# a meter that answers only to its password
"$sim" --port 0 --fast-clock --die-with-parent --password Mtr7Pw > "$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do grep -q LISTENING "$work/sim.out" && break; sleep 0.1; done
port="$(awk '/LISTENING/ {print $2}' "$work/sim.out")"

# every secret in the INI file; nothing listens for the archive or the
# broker, so their faults are told too
cat > "$work/poll.ini" <<INI
[Poll]
Password=Mtr7Pw
[Archive]
Target=postgresql://arch:ArchSecret9@127.0.0.1:1/monitor
[Mqtt]
Url=mqtt://pub:MqttSecret9@127.0.0.1:1/plant
INI
"$poll" --config "$work/poll.ini" --tcp "127.0.0.1:$port" --factory-number 4321 --cycles 2 --log "$work/run.log" > "$work/run.txt" 2>&1 &
pid=$!
for _ in $(seq 600); do grep -qs "Идет обмен данными" "$work/run.txt" && break; sleep 0.1; done
grep -q "Идет обмен данными" "$work/run.txt" || { cat "$work/run.txt"; exit 1; }
tr '\0' ' ' < "/proc/$pid/cmdline" > "$work/cmdline.txt"
no_secret "$work/cmdline.txt"
wait "$pid" || true
pid=""
grep -qF "Архив: postgresql://arch:***@127.0.0.1:1/monitor" "$work/run.txt"
grep -q "^MQTT: mqtt://pub" "$work/run.txt"
no_secret "$work/run.txt" "$work/run.log"

# configuration errors name the key, not the secret
printf '[Mqtt]\nUrl=mqtt://u:MqttSecret9@127.0.0.1:99999/x\n' > "$work/mqtt.ini"
refused mqtt-port "$work/mqtt.ini: [Mqtt] Url=mqtt://u:***@127.0.0.1:99999/x: --mqtt:" \
  --config "$work/mqtt.ini" --tcp "127.0.0.1:$port"
refused mqtt-line "--mqtt:" --tcp "127.0.0.1:$port" --mqtt "mqtt://u:MqttSecret9@127.0.0.1:99999/x"
printf '[Archive]\nTarget=postgresql://u:ArchSecret9@127.0.0.1:99999/db\n' > "$work/archive.ini"
refused archive "--archive:" --config "$work/archive.ini" --tcp "127.0.0.1:$port"
printf '[Poll]\nPassword=Mtr7Pw\nAttempts=many\n' > "$work/value.ini"
refused value "[Poll] Attempts=many" --config "$work/value.ini" --tcp "127.0.0.1:$port"

# the meter's password from a file: its first line
printf 'Mtr7Pw\r\nnot this\n' > "$work/password"
"$poll" --tcp "127.0.0.1:$port" --password-file "$work/password" --cycles 1 --log "$work/file.log" \
  > "$work/file.txt" 2>&1 || { cat "$work/file.txt"; exit 1; }
printf '[Poll]\nPasswordFile=%s\n' "$work/none" > "$work/none.ini"
refused no-file "$work/none" --config "$work/none.ini" --tcp "127.0.0.1:$port"
refused both "one of --password and --password-file" --tcp "127.0.0.1:$port" --password-file "$work/password" \
  --password x

# the settings file and a folder made for it: the user's alone; a file that
# was readable by others is no longer
"$poll" --tcp "127.0.0.1:$port" --write-settings "$work/made/deeper/monitor.ini"
[ "$(stat -c %a "$work/made" "$work/made/deeper" "$work/made/deeper/monitor.ini" | tr '\n' ' ')" = "700 700 600 " ]
mkdir "$work/open"; touch "$work/open/monitor.ini"
"$poll" --tcp "127.0.0.1:$port" --write-settings "$work/open/monitor.ini"
[ "$(stat -c %a "$work/open" "$work/open/monitor.ini" | tr '\n' ' ')" = "755 600 " ]

echo "poller secrets: ok"
