#!/usr/bin/env bash
# The real recorder headless with automatic printing and an AC
# over-threshold trigger: every finished fault record becomes a PDF report in
# the save path, named in the event log, with the page frame, the trigger
# information and the waveform. Then the record tool draws the same record
# into a PDF page, an SVG and a PNG.
set -euo pipefail
exe="$1"
rec="$(dirname "$exe")/movanta-rec"
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v pdftotext >/dev/null || fail "pdftotext is missing (poppler-utils, scripts/setup)"

mkdir -p "$work/root/SOFTWARE" "$work/records"
cd "$work"
cat > "$work/root/SOFTWARE/Movanta.reg" <<REG
[Movanta]
"EndBlock"=dword:0000012c
"AutoPrint"=dword:00000001
[Color]
"SavePath"="$work/records/"
[ADCard]
"FrqSamp"=dword:00002ee0
"NumSamp"=dword:00000258
[PrintProp]
"PageHeader"="故障报告"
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
# No display: the pages are drawn offscreen.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 100 "$exe" --headless --start \
        --quit-when-idle --settings-dir "$work/root" -F) || fail "run did not end cleanly: $out"
records=$(ls "$work/records"/F??????????????.DAT | wc -l)
pdfs=$(ls "$work/records"/P??????????????.pdf 2>/dev/null | wc -l)
(( records >= 1 )) || fail "no record: $out"
(( pdfs == records )) || fail "$records records but $pdfs reports: $(ls "$work/records")"
pdf=$(ls "$work/records"/P??????????????.pdf | head -n 1)
grep -q "自动打印波形于:" <<<"$out" || fail "no print line in the log: $out"
grep -qF "$pdf" <<<"$out" || fail "the log does not name $pdf: $out"

# (pdftotext joins runs of blanks, so the header is checked in its parts.)
text=$(pdftotext -layout "$pdf" -)
for want in "故障报告" "打印日期 " "录波启动算法信息" "模拟量启动录波记录波形！" "启动算法编号：0" \
            "算法类型：交流信号过大" "触发前记录时间要求：20 ms" "触发前记录时间实际=" \
            "《第 1/1 页》" "Chn0"; do
  grep -qF "$want" <<<"$text" || fail "PDF text lacks '$want': $text"
done
(( $(pdfinfo "$pdf" | sed -n 's/^Pages: *//p') == 2 )) || fail "expected the trigger page and one waveform page"

# The record tool: the same record as a PDF page, an SVG and a PNG.
file=$(ls "$work/records"/F??????????????.DAT | head -n 1)
for ext in pdf svg png; do
  "$rec" plot "$file" -o "$work/plot.$ext" --size 1200x700 >/dev/null 2>"$work/plot.err" \
    || fail "plot $ext: $(cat "$work/plot.err")"
  [ -s "$work/plot.$ext" ] || fail "plot.$ext is empty"
done
pdftotext "$work/plot.pdf" - | grep -qF "《第 1/1 页》" || fail "plot PDF without its footer"
grep -q 'viewBox="0 0 1200 700"' "$work/plot.svg" || fail "SVG size: $(head -c 400 "$work/plot.svg")"
(( $(grep -c "<polyline" "$work/plot.svg") >= 4 )) || fail "SVG without the four traces"
grep -q ">Chn3<" "$work/plot.svg" || fail "SVG without the channel names"
size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$work/plot.png")
[ "$size" = "1200 700" ] || fail "PNG size $size"
# A block range outside the record is refused with status 2.
set +e; "$rec" plot "$file" -o "$work/x.png" --from-block 100000 --blocks 1 2>/dev/null; st=$?; set -e
(( st == 2 )) || fail "a range outside the record gave status $st"
echo "OK"
