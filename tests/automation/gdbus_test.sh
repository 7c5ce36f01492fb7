#!/usr/bin/env bash
# The automation server as any shell client sees it: a headless recorder
# started by hand and one started by the bus after registration.
set -euo pipefail
exe="$1"
if [ -z "${MOVANTA_BUS_WORK:-}" ]; then
  # The bus reads its service folders when it starts: give it ours first.
  work=$(mktemp -d)
  mkdir -p "$work/xdg/dbus-1/services"
  XDG_DATA_HOME="$work/xdg" MOVANTA_BUS_WORK="$work" dbus-run-session -- bash "$0" "$@" && rc=0 || rc=$?
  rm -rf "$work"
  exit "$rc"
fi
work="$MOVANTA_BUS_WORK"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
call() {  # call NAME METHOD [ARGS...]
  local name="$1" method="$2"; shift 2
  gdbus call --session --dest "$name" --object-path /FaultRecorder --method "$method" "$@"
}
prop() { call "$1" org.freedesktop.DBus.Properties.Get Movanta.IFaultRecorder "$2"; }
wait_name() {
  for _ in $(seq 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true && return 0
    sleep 0.1
  done
  fail "$1 never appeared"
}

# 1. Started by hand: start the recorder, read the state and the block.
name=MovantaSafeSave.FaultRecorder
mkdir -p "$work/a/SOFTWARE"
"$exe" --headless --settings-dir "$work/a" -F --station-port 0 --control-port 0 >"$work/a.log" 2>&1 &
pids+=($!)
wait_name "$name"
gdbus introspect --session --dest "$name" --object-path /FaultRecorder | grep -q "interface Movanta.IFaultRecorder" \
  || fail "introspection does not show the interface"
[ "$(call "$name" Movanta.IFaultRecorder.StartMovanta)" = "()" ] || fail "StartMovanta"
[ "$(prop "$name" SampStatus)" = "(<1>,)" ] || fail "SampStatus after StartMovanta: $(prop "$name" SampStatus)"
sleep 0.5
call "$name" Movanta.IFaultRecorder.StopMovanta >/dev/null
[ "$(prop "$name" SampStatus)" = "(<0>,)" ] || fail "SampStatus after StopMovanta"
text=$(call "$name" Movanta.IFaultRecorder.GetBlockString | sed -E "s/^\('([0-9A-F]*)',\)$/\1/")
numchn=$(prop "$name" NumChn | sed -E 's/[^0-9]//g; s/^16//')
numsamp=$(prop "$name" NumSamp | sed -E 's/[^0-9]//g')
seq=$(prop "$name" SeqNo | sed -E 's/\(<uint16 ([0-9]+)>,\)/\1/')
[ "${#text}" -eq $(( (numchn * numsamp + 1) * 4 )) ] || fail "block text of ${#text} characters for $numchn x $numsamp"
[ "${text:0:4}" = "$(printf '%04X' "$seq")" ] || fail "block text starts ${text:0:4}, SeqNo is $seq"

# 2. Registered, then started by the bus for a client; it ends when its
#    client has left.
mkdir -p "$work/b/SOFTWARE"
"$exe" -1 --headless --settings-dir "$work/b" -F --station-port 0 --control-port 0 -REGSERVER \
  || fail "REGSERVER failed"
file="$XDG_DATA_HOME/dbus-1/services/MovantaSafeSave.FaultRecorder1.service"
grep -q "^Exec=.*-AUTOMATION" "$file" || fail "activation file: $(cat "$file" 2>/dev/null)"
[ "$(prop MovantaSafeSave.FaultRecorder1 SampStatus)" = "(<0>,)" ] || fail "activated instance does not answer"
cat "$work"/b/SOFTWARE/*.reg 2>/dev/null | grep -q '"StartNum"=dword:00000001' \
  || fail "activated instance did not use its settings"
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner MovantaSafeSave.FaultRecorder1 | grep -q false && break
  sleep 0.1
done
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner MovantaSafeSave.FaultRecorder1 | grep -q false \
  || fail "the served instance did not end when its client left"
"$exe" -1 --headless --settings-dir "$work/b" -UNREGSERVER || fail "UNREGSERVER failed"
[ ! -e "$file" ] || fail "UNREGSERVER left the activation file"
echo "automation over gdbus: ok"
