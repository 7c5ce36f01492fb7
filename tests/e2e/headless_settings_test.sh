#!/usr/bin/env bash
# Starts the real program headless with a private settings root and checks
# what it prints and what it writes on exit.
set -euo pipefail
exe="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

# A fresh root: the defaults are written under the variant's keys on exit.
out=$("$exe" --headless --quit-when-idle --settings-dir "$work/root" -F)
grep -q "网络录波器/示波器 2.1版本。" <<<"$out" || fail "start-up line missing: $out"
grep -q "录波器运行于" <<<"$out" || fail "title line missing"
grep -q " 这是本程序第 1 运行!" <<<"$out" || fail "start count line missing"
reg="$work/root/SOFTWARE/Movanta.reg"
[ -f "$reg" ] || fail "no settings file written"
for expect in '[ADCard]' '[ADCard\Line]' '[Color]' '[Movanta]' '[FormSize]' \
              '"Analog_Num"=dword:00000004' '"ChnName3"="Chn3"' '"ColorNum"=dword:00000010' \
              '"StartNum"=dword:00000001' '"ChnUnits0"="V"' '"ChnIDDC0"=dword:00000001'; do
  grep -qF "$expect" "$reg" || fail "missing in settings: $expect"
done

# A second start counts on.
out=$("$exe" --headless --quit-when-idle --settings-dir "$work/root" -F)
grep -q " 这是本程序第 2 运行!" <<<"$out" || fail "start count not incremented: $out"

# Instance 1 and the oscilloscope variant keep their own key and sub-key.
"$exe" --headless --quit-when-idle --settings-dir "$work/root" -1 >/dev/null
reg1="$work/root/SOFTWARE/Movanta1.reg"
[ -f "$reg1" ] || fail "instance 1 wrote no Movanta1.reg"
grep -qF '[ADCard1\Group]' "$reg1" || fail "instance 1 oscilloscope settings not under ADCard1\\Group"

# A value edited by hand is read; -C deletes the key before reading.
sed -i 's/"Analog_Num"=dword:00000004/"analog_num"=dword:00000008/' "$reg"
"$exe" --headless --quit-when-idle --settings-dir "$work/root" -F >/dev/null
grep -qF '"ChnName7"="Chn7"' "$reg" || fail "edited channel count not taken"
# The reset run ends by itself after its first tick.
timeout 20 "$exe" --headless --settings-dir "$work/root" -F -C >/dev/null || fail "-C run did not end by itself"
grep -qF '"StartNum"=dword:00000001' "$reg" || fail "-C did not reset the start count"
grep -qF '"Analog_Num"=dword:00000004' "$reg" || fail "-C did not restore the defaults"

# SIGTERM ends a headless run and still saves.
rm -f "$reg"
"$exe" --headless --settings-dir "$work/root" -F >"$work/out.txt" &
pid=$!
# The start-up log is printed once the signal handlers are in place.
for _ in $(seq 100); do grep -q "运行于" "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
kill -TERM "$pid"
wait "$pid" || fail "exit status after SIGTERM"
grep -qF '[ADCard\Line]' "$reg" || fail "SIGTERM exit did not save the settings"
# A second program on the same settings key does not start; it names the
# one that holds the key. Another instance number is another key.
"$exe" --headless --settings-dir "$work/root" -F --station-port 0 --control-port 0 >"$work/first.txt" &
pid=$!
for _ in $(seq 100); do grep -q "运行于" "$work/first.txt" 2>/dev/null && break; sleep 0.1; done
rc=0
second=$("$exe" --headless --quit-when-idle --settings-dir "$work/root" -F --station-port 0 --control-port 0 2>&1) || rc=$?
[ "$rc" = 3 ] || fail "second program on the same key: status $rc: $second"
grep -q "in use by process $pid" <<<"$second" || fail "the holder is not named: $second"
grep -q "运行于" <<<"$second" && fail "the second program started: $second"
"$exe" --headless --quit-when-idle --settings-dir "$work/root" -2 --station-port 0 --control-port 0 >/dev/null \
  || fail "instance 2 beside instance 0"
kill -TERM "$pid"
wait "$pid" || fail "exit status of the first program"

# Help, version and a mistyped option need no display and write nothing.
empty="$work/empty"
mkdir -p "$empty"
for args in "--help" "--version" "--setings-dir $work/root"; do
  rc=0
  out=$(cd "$empty" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$empty" XDG_CONFIG_HOME= XDG_DATA_HOME= \
        MOVANTA_SETTINGS_DIR= "$exe" $args 2>&1) || rc=$?
  case "$args" in
    --help) [ "$rc" = 0 ] && grep -q "^Usage: movanta" <<<"$out" || fail "--help: $rc $out" ;;
    --version) [ "$rc" = 0 ] && grep -q "^movanta 2.1" <<<"$out" || fail "--version: $rc $out" ;;
    *) [ "$rc" = 2 ] && grep -q "unknown option --setings-dir" <<<"$out" && grep -q "^Usage" <<<"$out" \
         || fail "mistyped option: $rc $out" ;;
  esac
  [ -z "$(ls -A "$empty")" ] || fail "$args wrote $(find "$empty")"
done
# Windows without a display: a plain message instead of the toolkit's abort.
rc=0
out=$(cd "$empty" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$empty" "$exe" 2>&1) || rc=$?
[ "$rc" = 2 ] && grep -q -- "--headless" <<<"$out" || fail "no display: $rc $out"
[ -z "$(ls -A "$empty")" ] || fail "the start without a display wrote $(find "$empty")"
echo "headless settings: all checks passed"
