#!/bin/sh
# The record tool as a script uses it: output texts and exit statuses.
#   movanta_rec_test.sh MOVANTA_REC MAKE_TEST_RECORD
set -u
REC=$1
MAKE=$2
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
FAILS=0

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# expect_status WANT COMMAND... : runs the command, output to $DIR/out and $DIR/err.
expect_status() {
    want=$1
    shift
    "$@" >"$DIR/out" 2>"$DIR/err"
    got=$?
    [ "$got" -eq "$want" ] || fail "'$*' exited $got, expected $want"
}

# expect_output FILE: standard output of the last command equals FILE.
expect_output() {
    diff -u "$1" "$DIR/out" >"$DIR/diff" || { fail "output differs"; cat "$DIR/diff"; }
}

"$MAKE" "$DIR/F20040712235222.DAT" "$DIR/ADCard.FCG" || { echo "FAIL: generator"; exit 1; }
R=$DIR/F20040712235222.DAT

# --- info
expect_status 0 "$REC" info "$R"
cat >"$DIR/want" <<'WANT'
HeaderSize=92
Major=2
Minor=1
FrameWords=3
Total_Line=2
Analog_Num=2
SW_Num=3
NumSamp=4
SampleRate=1000
ADBit=12
TriggerTime=2004-07-12 23:52:22.500
PreBlocks=1
TriggerOffset=2
TotalBlocks=3
DataBytes=72
CompressRatio=4
CompressType=0
CompressedBlocks=1
DataGap=0
TriggerKind=1
TriggerChannel=2
AlgorithmNo=0
TriggerType=1
UserText=开关量2动作\r\n二行 \\ end
Check=OK
WANT
expect_output "$DIR/want"

# --- csv: engineering values, compressed tail at 4 frames per row
expect_status 0 "$REC" csv "$R"
cat >"$DIR/want" <<'WANT'
t_s,Ia [A],Chn1 [V],SW0,"Breaker, B",SW2
-0.006,1,-5.0024426,0,0,0
-0.005,11,-5,1,0,0
-0.004,1,-4.9975574,0,1,0
-0.003,11,-4.9951148,1,1,0
-0.002,1,-4.9926722,0,0,1
-0.001,11,-4.9902296,1,0,1
0,1,-4.98778701,0,1,1
0.001,11,-4.98534441,1,1,1
0.002,1,-4.98290181,0,0,0
0.006,11,-4.98045921,1,0,0
0.01,1,-4.97801661,0,1,0
0.014,11,-4.97557401,1,1,0
WANT
expect_output "$DIR/want"

# --- csv: raw codes of one block, headed as codes; times still count from the trigger
expect_status 0 "$REC" csv --raw "$R" --blocks 2:2
cat >"$DIR/want" <<'WANT'
t_s,Ia (code),Chn1 (code),SW0,"Breaker, B",SW2
0.002,2048,8,0,0,0
0.006,4095,9,1,0,0
0.01,2048,10,0,1,0
0.014,4095,11,1,1,0
WANT
expect_output "$DIR/want"

# --- config: the same record from the record file and the configuration file
expect_status 0 "$REC" config "$R"
cp "$DIR/out" "$DIR/from_record"
grep -qx 'RecordSize=39784' "$DIR/from_record" || fail "config: RecordSize"
grep -qx 'NumChn=3' "$DIR/from_record" || fail "config: NumChn"
grep -qx 'ChnName\[0\]=Ia' "$DIR/from_record" || fail "config: ChnName[0]"
grep -qx 'SWName\[1\]=Breaker, B' "$DIR/from_record" || fail "config: SWName[1]"
[ "$(head -n 1 "$DIR/from_record")" = "RecordSize=39784" ] || fail "config: not in record order"
expect_status 0 "$REC" config "$DIR/ADCard.FCG"
expect_output "$DIR/from_record"
head -c 39787 "$DIR/ADCard.FCG" >"$DIR/short.FCG"
expect_status 1 "$REC" config "$DIR/short.FCG"

# --- check: one line per file, status 0 only when all are OK
cp "$R" "$DIR/copy.DAT"
expect_status 0 "$REC" check "$R" "$DIR/copy.DAT"
printf '%s: OK\n%s: OK\n' "$R" "$DIR/copy.DAT" >"$DIR/want"
expect_output "$DIR/want"

SIZE=$(wc -c <"$R")
head -c $((SIZE - 1)) "$R" >"$DIR/cut.DAT"
expect_status 1 "$REC" check "$R" "$DIR/cut.DAT"
printf '%s: OK\n%s: file size %d expected %d\n' "$R" "$DIR/cut.DAT" $((SIZE - 1)) "$SIZE" >"$DIR/want"
expect_output "$DIR/want"

# An inconsistent file is still described, with the reason in Check=.
expect_status 0 "$REC" info "$DIR/cut.DAT"
tail -n 1 "$DIR/out" | grep -qx "Check=file size $((SIZE - 1)) expected $SIZE" || fail "info: Check line"
# ... but its samples are not exported.
expect_status 1 "$REC" csv "$DIR/cut.DAT"
[ -s "$DIR/out" ] && fail "csv of an inconsistent file wrote output"

# --- unreadable files: status 1
expect_status 1 "$REC" info "$DIR/missing.DAT"
expect_status 1 "$REC" csv "$DIR/missing.DAT"
expect_status 1 "$REC" config "$DIR/missing.DAT"
expect_status 1 "$REC" check "$DIR/missing.DAT"
expect_status 1 "$REC" info "$DIR"
printf 'MV' >"$DIR/tiny.DAT"
expect_status 1 "$REC" info "$DIR/tiny.DAT"
grep -qx 'Check=header incomplete' "$DIR/out" || fail "info: tiny file"

# --- bad arguments: usage on standard error, status 2
for args in "" "info" "info $R $R" "config" "check" "csv" "csv $R --blocks" \
            "csv $R --blocks 2:1" "csv $R --blocks 0:3" "csv $R --blocks x:1" \
            "csv $R --frobnicate" "csv $R $R" "frobnicate $R"; do
    # shellcheck disable=SC2086 # the words of $args are the arguments
    expect_status 2 "$REC" $args
    grep -q '^usage: movanta-rec' "$DIR/err" || fail "no usage line for '$args'"
    [ -s "$DIR/out" ] && fail "standard output for '$args'"
done

if [ "$FAILS" -ne 0 ]; then
    echo "$FAILS failure(s)"
    exit 1
fi
echo "all passed"
