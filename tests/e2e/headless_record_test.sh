#!/usr/bin/env bash
# The real recorder headless on the simulated source with an AC
# over-threshold trigger: a record file appears in the save path, the record
# tool accepts it, and its block counts follow the planning rules.
set -euo pipefail
exe="$1"
rec="$(dirname "$exe")/movanta-rec"
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The chosen settings: 12 kHz per channel (P = 240 at 50 Hz), 600 frames a
# block, confirmation 4, pre 20 ms, post 200 ms, no compressed tail.
fs=12000; n=600; p=240; confirm=4; pre=20; post=200
mkdir -p "$work/root/SOFTWARE" "$work/records"
cd "$work"
cat > "$work/root/SOFTWARE/Movanta.reg" <<REG
[Movanta]
"EndBlock"=dword:0000012c
[Color]
"SavePath"="$work/records/"
[ADCard]
"FrqSamp"=dword:00002ee0
"NumSamp"=dword:00000258
[Algorithm]
"ConfirmTriggerNum"=dword:00000004
"IDStartAnalog"=dword:00000001
"IDPreventSameAlgorithm"=dword:00000001
"Algorithm_Num"=dword:00000001
"Type0"=dword:00000005
"UsedChn0"=dword:00000001
"Channel0_0"=dword:00000000
"SetPointNum0"=dword:00000001
"SetPoint0_0"=hex:9a,99,99,99,99,99,b9,3f
"PreRecordTime0"=dword:00000014
"RecordTime0"=dword:000000c8
"CompressRecordTime0"=dword:00000000
REG
out=$(timeout 100 "$exe" --headless --start --quit-when-idle --settings-dir "$work/root" -F) \
  || fail "run did not end cleanly: $out"
echo "$out" > "$work/out.txt"
grep -q "开始触发记录于:" <<<"$out" || fail "no trigger: $out"
grep -q "模拟量通道:0,第0算法:交流信号过大 触发记录!" <<<"$out" || fail "no trigger line: $out"
file=$(ls "$work/records"/F??????????????.DAT 2>/dev/null | head -n 1 || true)
[ -n "$file" ] || fail "no record file in the save path: $(ls -la "$work/records")"
"$rec" check "$file" | grep -q "OK" || fail "record check: $("$rec" check "$file")"

info=$("$rec" info "$file")
field() { sed -n "s/^$1=//p" <<<"$info" | tr -d '\r'; }
pb=$(field PreBlocks); off=$(field TriggerOffset); tb=$(field TotalBlocks)
[ -n "$pb" ] && [ -n "$off" ] && [ -n "$tb" ] || fail "header fields missing: $info"

# The engine's trigger point lies (confirm − 1)·P/2 frames after the recorded
# offset; when that is past the block, the record moved one block back.
back=$(( (confirm - 1) * (p / 2) ))
t=$(( off + back )); shifted=0
if (( t >= n )); then t=$(( t - n )); shifted=1; fi
pre_ms=$(( pre + (confirm - 1) * p * 1000 / (2 * fs) ))
a=$(( pre_ms * fs / 1000 )); b=$(( post * fs / 1000 ))
if (( a - t > 0 )); then bpre=$(( (a - t + n - 1) / n )); else bpre=0; fi
bpost=$(( (b + t + n - 1) / n )); (( bpost <= 1 )) && bpost=2
if (( shifted )); then
  if (( bpre > 0 )); then bpre=$(( bpre - 1 )); total=$(( bpre + bpost + 1 )); else total=$(( bpost + 1 )); fi
else
  total=$(( bpre + bpost ))
fi
[ "$pb" = "$bpre" ] || fail "PreBlocks $pb, expected $bpre (offset $off): $info"
[ "$tb" = "$total" ] || fail "TotalBlocks $tb, expected $total (offset $off): $info"
(( off >= 0 && off < n )) || fail "TriggerOffset $off outside the block"
# A save path where no file can be created: the run goes on, and the lost
# record is reported with its place and the reason instead of vanishing.
sed -i -e 's#^"SavePath"=.*#"SavePath"="/proc/sys/"#' -e 's#^"EndBlock"=.*#"EndBlock"=dword:00000050#' "$work/root/SOFTWARE/Movanta.reg"
out=$(timeout 100 "$exe" --headless --start --quit-when-idle --settings-dir "$work/root" -F) \
  || fail "run with an unwritable save path did not end cleanly: $out"
grep -q "开始触发记录于:" <<<"$out" || fail "no trigger with an unwritable save path: $out"
grep -q "警告:记录文件未能保存! /proc/sys/F" <<<"$out" || fail "lost record not logged: $out"
grep -q "^\[状态\] 记录文件未能保存: /proc/sys/F" <<<"$out" || fail "lost record not noticed: $out"
grep -q "停止录波器于:" <<<"$out" || fail "the run did not go on to its end: $out"
echo "headless record: all checks passed"
