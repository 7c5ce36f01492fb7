#!/usr/bin/env bash
# Runs the real recorder headless: on the simulated source, replaying a
# record, and bound to the loopback card driver with its faults.
set -euo pipefail
exe="$1"
driver="$2"
maker="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

settings() {  # settings root with the given \Movanta and card values
  local root="$1" movanta="$2" card="${3:-}"
  mkdir -p "$root/SOFTWARE"
  printf '[Movanta]\n%b[%s]\n%b' "$movanta" "${CARD:-ADCard}" "$card" > "$root/SOFTWARE/Movanta.reg"
}

# 1. The simulated source stops after exactly EndBlock blocks and the program
#    ends, saving its settings.
mkdir "$work/sim" && cd "$work/sim"
settings "$work/sim/root" '"EndBlock"=dword:00000064\n'
out=$(timeout 60 "$exe" --headless --start --quit-when-idle --settings-dir "$work/sim/root" -F) \
  || fail "simulated run did not end cleanly"
grep -q "网络录波器/示波器 2.1版本。" <<<"$out" || fail "start-up line missing"
grep -q "^启动录波器于:" <<<"$out" || fail "start line missing: $out"
grep -q "运行结束: 处理块数=100, 总块数=100" <<<"$out" || fail "not 100 blocks: $out"
grep -qF '[ADCard\Line]' "$work/sim/root/SOFTWARE/Movanta.reg" || fail "settings not saved"

# 2. A replayed record stops after its last block whatever EndBlock says.
"$maker" "$work/sim/replay.DAT" >/dev/null
settings "$work/rep/root" '"EndBlock"=dword:000003e8\n' \
  "\"SimulateAD\"=dword:00000001\n\"SimulateType\"=dword:00000001\n\"SimulateFile\"=\"$work/sim/replay.DAT\"\n"
blocks=$("$(dirname "$exe")/movanta-rec" info "$work/sim/replay.DAT" | sed -n 's/^TotalBlocks=//p')
out=$(timeout 60 "$exe" --headless --start --quit-when-idle --settings-dir "$work/rep/root" -F) \
  || fail "replay did not end cleanly"
grep -q "运行结束: 处理块数=$blocks," <<<"$out" || fail "replay did not stop after $blocks blocks: $out"

# 3. The loopback driver beside the program is bound: its card name keys the
#    settings, and dropped sequence numbers count into the total.
mkdir "$work/card" && cd "$work/card"
cp "$driver" ./ADCard.so
settings "$work/card/root" '"EndBlock"=dword:00000032\n'
out=$(MOVANTA_LOOPBACK_NAME=LOOPCARD MOVANTA_LOOPBACK_DROP_SEQ=5,9 MOVANTA_LOOPBACK_SPEED=4 \
      timeout 60 "$exe" --headless --start --quit-when-idle --settings-dir "$work/card/root" -F) \
  || fail "card run did not end cleanly"
grep -q "运行结束: 处理块数=50, 总块数=52" <<<"$out" || fail "lost blocks not counted: $out"
grep -qF '[LOOPCARD\Line]' "$work/card/root/SOFTWARE/Movanta.reg" || fail "card name not from the driver"

# 4. A failing Initial gives the driver's reason and the program ends idle.
out=$(MOVANTA_LOOPBACK_FAIL_INITIAL=106 timeout 60 "$exe" --headless --start --quit-when-idle \
      --settings-dir "$work/card/root" -F) || fail "failed start did not end cleanly"
grep -q "AD板初始化错误,原因：采集板硬件不存在" <<<"$out" || fail "no driver reason: $out"

# 5. Notifications that stop are replaced by the watchdog's polling.
settings "$work/card/root2" '"EndBlock"=dword:0000000a\n'
out=$(MOVANTA_LOOPBACK_SILENT_AFTER=3 timeout 60 "$exe" --headless --start --quit-when-idle \
      --settings-dir "$work/card/root2" -F) || fail "silent run did not end cleanly"
grep -q "运行结束: 处理块数=10," <<<"$out" || fail "watchdog did not take the blocks: $out"
# 6. With a one-block ring the card is read by snapshots on the refresh timer.
settings "$work/card/root3" '"EndBlock"=dword:00000005\n"MaxBlock"=dword:00000001\n"MovantaDispFrq"=dword:00000032\n'
out=$(timeout 60 "$exe" --headless --start --quit-when-idle --settings-dir "$work/card/root3" -F) \
  || fail "snapshot run did not end cleanly"
grep -q "运行结束: 处理块数=5, 总块数=5" <<<"$out" || fail "snapshot run: $out"
echo "headless runs: all checks passed"
