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

# expect_error TEXT: standard error of the last command holds TEXT, and
# standard output is empty.
expect_error() {
    grep -qF -- "$1" "$DIR/err" || fail "standard error lacks '$1': $(cat "$DIR/err")"
    [ -s "$DIR/out" ] && fail "standard output with '$1': $(head -c 200 "$DIR/out")"
}

# put_i32 FILE OFFSET VALUE: overwrites the little-endian int32 at OFFSET.
put_i32() {
    v=$3
    bytes=""
    for _ in 1 2 3 4; do
        bytes="$bytes\\$(printf %03o $((v & 255)))"
        v=$((v >> 8))
    done
    # shellcheck disable=SC2059 # the format is the octal escapes built above
    printf "$bytes" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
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

# --- csv of a record whose only damage is its user text: every block, a
# warning and status 3. The user text starts 4 bytes after the configuration
# record, which ends at 92 + 72 + 39784.
"$REC" csv "$R" >"$DIR/all.csv"
CONFIG_END=$((92 + 72 + 39784))
head -c $((CONFIG_END + 2)) "$R" >"$DIR/nolength.DAT"
cp "$R" "$DIR/extra.DAT"
printf 'x' >>"$DIR/extra.DAT"
for damaged in "cut.DAT:$((SIZE - 1)):$SIZE" "nolength.DAT:$((CONFIG_END + 2)):$CONFIG_END" \
               "extra.DAT:$((SIZE + 1)):$SIZE"; do
    name=${damaged%%:*}
    sizes=${damaged#*:}
    expect_status 3 "$REC" csv "$DIR/$name"
    expect_output "$DIR/all.csv"
    grep -qxF "movanta-rec: $DIR/$name: warning: user text damaged (file size ${sizes%:*} expected ${sizes#*:}); the samples are whole" \
        "$DIR/err" || fail "csv $name: warning $(cat "$DIR/err")"
done

# --- a record cut inside its blocks: the whole blocks as codes, under the
# default names, with a warning; engineering values need the lost configuration.
head -c $((92 + 24 + 10)) "$R" >"$DIR/blocks.DAT"
expect_status 3 "$REC" csv --raw "$DIR/blocks.DAT"
cat >"$DIR/want" <<'WANT'
t_s,Chn0 (code),Chn1 (code),SW0,SW1,SW2
-0.006,2048,0,0,0,0
-0.005,4095,1,1,0,0
-0.004,2048,2,0,1,0
-0.003,4095,3,1,1,0
WANT
expect_output "$DIR/want"
grep -qxF "movanta-rec: $DIR/blocks.DAT: warning: data cut: 1 of 3 blocks whole: blocks 1 to 2, the configuration record and the user text are missing; channels carry their default names" \
    "$DIR/err" || fail "csv of cut blocks: warning $(cat "$DIR/err")"
expect_status 3 "$REC" csv --raw "$DIR/blocks.DAT" --blocks 1:2
head -n 1 "$DIR/want" >"$DIR/want1"
expect_output "$DIR/want1"
expect_status 1 "$REC" csv "$DIR/blocks.DAT"
expect_error "engineering values need the configuration record (--raw exports the codes)"
expect_status 0 "$REC" info "$DIR/blocks.DAT"
grep -qx 'Check=data cut: 1 of 3 blocks whole' "$DIR/out" || fail "info of cut blocks"
grep -qx 'TotalBlocks=3' "$DIR/out" || fail "info of cut blocks: header"
expect_status 1 "$REC" config "$DIR/blocks.DAT"
expect_error "no configuration record (data cut: 1 of 3 blocks whole)"

# --- an invalid configuration record: every block as codes, default names.
cp "$R" "$DIR/badconfig.DAT"
put_i32 "$DIR/badconfig.DAT" $((92 + 72)) 1
expect_status 3 "$REC" csv --raw "$DIR/badconfig.DAT"
[ "$(head -n 1 "$DIR/out")" = "t_s,Chn0 (code),Chn1 (code),SW0,SW1,SW2" ] || fail "csv of a bad configuration: heading"
[ "$(wc -l <"$DIR/out")" -eq 13 ] || fail "csv of a bad configuration: $(wc -l <"$DIR/out") lines"
grep -qF "warning: configuration record invalid; channels carry their default names" "$DIR/err" ||
    fail "csv of a bad configuration: warning $(cat "$DIR/err")"
expect_status 1 "$REC" csv "$DIR/badconfig.DAT"
expect_error "configuration record invalid; engineering values need the configuration record"

# --- files that are not records: an error naming the reason, no fields,
# status 1 from every command (check reports on standard output as always).
: >"$DIR/empty.DAT"
head -c 91 "$R" >"$DIR/header91.DAT"
LC_ALL=C awk 'BEGIN { srand(12); for (i = 0; i < 300; i++) printf "%c", 1 + int(rand() * 255) }' \
    >"$DIR/random.DAT"
# name | int32 offset | value | reason and the closing parenthesis of the
# message (no offset: the file as it is; no reason: any reason)
while IFS='|' read -r name offset value reason; do
    f=$DIR/bad-$name.DAT
    case $name in
        empty) cp "$DIR/empty.DAT" "$f" ;;
        header91) cp "$DIR/header91.DAT" "$f" ;;
        random) cp "$DIR/random.DAT" "$f" ;;
        *) cp "$R" "$f" ;;
    esac
    [ -n "$offset" ] && put_i32 "$f" "$offset" "$value"
    expect_status 1 "$REC" info "$f"
    expect_error "movanta-rec: $f: not a record file ($reason"
    expect_status 1 "$REC" csv "$f"
    expect_error "movanta-rec: $f: not a record file ($reason"
    expect_status 1 "$REC" csv --raw "$f"
    expect_error "movanta-rec: $f: not a record file ($reason"
    expect_status 1 "$REC" config "$f"
    expect_error "movanta-rec: $f: neither a configuration file nor a record file ($reason"
    expect_status 1 "$REC" check "$f"
    grep -qF "$f: ${reason%)}" "$DIR/out" || fail "check $name: $(cat "$DIR/out")"
done <<'TABLE'
empty|||header incomplete
header91|||header incomplete
random|||
headersize|0|84|header size 84)
magic|8|216406|bad magic)
databytes|56|74|DataBytes does not match blocks x frames x words x 2)
negative|52|-3|negative block count, frames per block or frame words)
noframes|24|0|blocks hold no samples (0 frames of 3 words))
analog|16|1000|analog channels 1000 outside 0..100)
switches|20|193|switch channels 193 outside 0..192)
adbits|32|40|A/D bits 40 outside 8..16)
hugeblocks|52|1073741824|DataBytes does not match blocks x frames x words x 2)
TABLE

# --- unreadable files: status 1
expect_status 1 "$REC" info "$DIR/missing.DAT"
expect_status 1 "$REC" csv "$DIR/missing.DAT"
expect_status 1 "$REC" config "$DIR/missing.DAT"
expect_status 1 "$REC" check "$DIR/missing.DAT"
expect_status 1 "$REC" info "$DIR"
printf 'MV' >"$DIR/tiny.DAT"
expect_status 1 "$REC" info "$DIR/tiny.DAT"
expect_error "movanta-rec: $DIR/tiny.DAT: not a record file (header incomplete)"

# --- comtrade and import: the written files on standard output
mkdir "$DIR/ct"
expect_status 0 "$REC" comtrade "$R" -o "$DIR/ct/x"
printf '%s\n' "$DIR/ct/x.cfg" "$DIR/ct/x.dat" "$DIR/ct/x.hdr" >"$DIR/want"
expect_output "$DIR/want"
head -1 "$DIR/ct/x.cfg" | grep -q ',ADCard,1999' || fail "station line $(head -1 "$DIR/ct/x.cfg")"
expect_status 0 "$REC" comtrade "$R" -o "$DIR/ct/y.cfg" --cff
printf '%s\n' "$DIR/ct/y.cff" >"$DIR/want"
expect_output "$DIR/want"
# Without -o: beside the record, under its name.
expect_status 0 "$REC" comtrade "$R" --format ascii
printf '%s\n' "$DIR/F20040712235222.cfg" "$DIR/F20040712235222.dat" "$DIR/F20040712235222.hdr" >"$DIR/want"
expect_output "$DIR/want"
# Import: named after the trigger time in the current folder, never over a file.
(cd "$DIR/ct" && "$REC" import x.cfg >"$DIR/out" 2>"$DIR/err") || fail "import exited $?"
echo "F20040712235222.DAT" >"$DIR/want"
expect_output "$DIR/want"
"$REC" csv --raw "$R" >"$DIR/a.csv"
"$REC" csv --raw "$DIR/ct/F20040712235222.DAT" >"$DIR/b.csv"
# The switch names lose their commas to the COMTRADE fields; the codes stay.
sed 's/"Breaker, B"/Breaker， B/' "$DIR/a.csv" | diff - "$DIR/b.csv" >/dev/null || fail "codes differ after the way back"
(cd "$DIR/ct" && "$REC" import y.cff >"$DIR/out" 2>"$DIR/err")
[ $? -eq 1 ] || fail "import over an existing record did not exit 1"
expect_error "F20040712235222.DAT: exists; choose another name with -o"
ls "$DIR/ct" | grep -q movanta-import && fail "a temporary file stays"
expect_status 0 "$REC" import "$DIR/ct/y.cff" -o "$DIR/ct/z.DAT"
# Left out of the record: status 3 and a warning.
printf 'S,D,1999\r\n1,1A,0D\r\n1,U,,,V,1,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n1000,3\r\n,\r\n,\r\nASCII\r\n1\r\n' >"$DIR/ct/p.cfg"
printf '1,0,5\r\n2,0,6\r\n' >"$DIR/ct/p.dat"
expect_status 3 "$REC" import "$DIR/ct/p.cfg" -o "$DIR/ct/p.DAT"
grep -q 'holds 2 of the 3 samples' "$DIR/err" || fail "no warning for the missing sample: $(cat "$DIR/err")"
printf '1,0,x\r\n' >"$DIR/ct/p.dat"
expect_status 1 "$REC" import "$DIR/ct/p.cfg" -o "$DIR/ct/q.DAT"
expect_error "$DIR/ct/p.dat: line 1: analog value 1 'x' is not a number"

# --- bad arguments: usage on standard error, status 2
for args in "" "info" "info $R $R" "config" "check" "csv" "csv $R --blocks" \
            "csv $R --blocks 2:1" "csv $R --blocks 0:3" "csv $R --blocks x:1" \
            "csv $R --frobnicate" "csv $R $R" "frobnicate $R" \
            "comtrade" "comtrade $R --rev 2001" "comtrade $R --format hex" "comtrade $R --rev 1999 --cff" \
            "comtrade $R --rev 1999 --format float32" "comtrade $R --rev 2013 --encoding gbk" \
            "comtrade $R -o" "comtrade $R $R" "import" "import a.cfg b.cfg" "import a.cfg --encoding koi8"; do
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
