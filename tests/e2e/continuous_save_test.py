"""End-to-end tests of continuous and scheduled saving: the real program,
headless on its simulated source, and the files it writes read back by a
reader of this script's own (the continuous layout on top of the
stand-alone record reader of tests/interop) and compared block for block
with the simulated source's signals, computed here from their description.

    continuous_save_test.py MOVANTA_EXE MOVANTA_REC
"""

import glob
import math
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "interop"))

import formats  # noqa: E402

EXE = os.path.abspath(sys.argv[1])
REC = os.path.abspath(sys.argv[2])
WORK = tempfile.mkdtemp(prefix="movanta-cont-")
FAILURES = []

CONTINUOUS_TEXT = "录波器自动连续保存AD数据！"
BACKUP_TEXT = "录波器自动连续保存AD数据的备份！"


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, flush=True)
    return cond


def dword(v):
    return "dword:%08x" % (v & 0xFFFFFFFF)


def settings(root, movanta=(), card=(), schedule=None):
    """A settings root with the given recorder and card values (name, int)."""
    os.makedirs(os.path.join(root, "SOFTWARE"), exist_ok=True)
    text = "[Movanta]\n" + "".join('"%s"=%s\n' % (n, dword(v)) for n, v in movanta)
    text += "[ADCard]\n" + "".join('"%s"=%s\n' % (n, dword(v)) for n, v in card)
    if schedule is not None:
        count, mask, table = schedule
        text += "[ScheduleSave]\n"
        text += '"NumScheduleSave"=%s\n"idMaskScheduleSave"=%s\n' % (dword(count), dword(mask))
        text += '"ScheduleSetting"=hex:' + ",".join("%02x" % b for b in table) + "\n"
    with open(os.path.join(root, "SOFTWARE", "Movanta.reg"), "w", encoding="utf-8") as f:
        f.write(text)


def run(root, *args, timeout=120):
    """The program headless until its run ends; its standard output."""
    p = subprocess.run([EXE, "--headless", "--start", "--quit-when-idle", "--settings-dir", root, "-F"] + list(args),
                       cwd=root, capture_output=True, timeout=timeout)
    out = p.stdout.decode("utf-8", "replace")
    check(p.returncode == 0, "program ended with %d: %s %s" % (p.returncode, out, p.stderr.decode(errors="replace")))
    return out


# ---------------------------------------------------------------- reading

def read_continuous(path, text=CONTINUOUS_TEXT):
    """-> (header, configuration dict, list of blocks as word tuples), after
    checking the continuous layout: header, configuration record, the data
    of TotalBlocks blocks, then the length and the text, nothing else."""
    with open(path, "rb") as f:
        data = f.read()
    h = formats.parse_header(data)
    what = os.path.basename(path)
    check(h["HeaderSize"] == 92 and h["Magic"] == "MV" and (h["Major"], h["Minor"]) == (2, 1),
          "%s: header %r" % (what, h))
    cfg_bytes = data[92:92 + formats.CONFIG_SIZE]
    cfg = formats.parse_config_record(cfg_bytes)
    check(cfg["RecordSize"] == formats.CONFIG_SIZE, "%s: configuration record size %d" % (what, cfg["RecordSize"]))
    for field in ("NumSamp", "Total_Line", "Analog_Num", "SW_Num", "ADBit"):
        check(cfg[field] == h[field], "%s: %s %r in the header, %r in the configuration" % (what, field, h[field], cfg[field]))
    check(cfg["NumChn"] == h["FrameWords"], "%s: frame words" % what)
    check(formats.f32(cfg["ChnFrq"]) == h["SampleRate"], "%s: rate" % what)
    block_bytes = h["FrameWords"] * h["NumSamp"] * 2
    n = h["TotalBlocks"]
    check(h["DataBytes"] == n * block_bytes, "%s: DataBytes %d for %d blocks" % (what, h["DataBytes"], n))
    check((h["PreBlocks"], h["TriggerOffset"], h["CompressRatio"], h["CompressType"], h["CompressedBlocks"],
           h["TriggerKind"], h["TriggerChannel"], h["AlgorithmNo"], h["TriggerType"]) == (0, 0, 1, 0, 0, 0, 0, 0, 0),
          "%s: header fields %r" % (what, h))
    start = 92 + formats.CONFIG_SIZE
    end = start + n * block_bytes
    tail = data[end:]
    t = text.encode("gbk")
    check(tail == struct.pack("<i", len(t)) + t, "%s: tail %r" % (what, tail[:80]))
    words = h["FrameWords"] * h["NumSamp"]
    blocks = [struct.unpack_from("<%dH" % words, data, start + k * block_bytes) for k in range(n)]
    return h, cfg, blocks


class Source:
    """The simulated source's synthetic blocks (no random spikes), from the
    program's start."""

    def __init__(self, h, cfg):
        self.F = h["NumSamp"]
        self.W = h["FrameWords"]
        self.A = h["Analog_Num"]
        self.Z = float(cfg["VZero"])
        self.S = float(cfg["VMax"])
        self.P = max(int(formats.f32(cfg["ChnFrq"]) / formats.f32(cfg["ACFrq"])), 1)
        self.kinds = [(cfg.get("ChnIDDC[%d]" % i), cfg.get("ChnPreAmp[%d]" % i)) for i in range(self.A)]
        self.cache = {}

    @staticmethod
    def code(v):
        if not v > 0.0:
            return 0
        if v >= 65535.0:
            return 65535
        return int(v)

    def block(self, k):
        if k in self.cache:
            return self.cache[k]
        F, W, A, Z, S, P = self.F, self.W, self.A, self.Z, self.S, self.P
        t = k * F
        w = [[0] * W for _ in range(F)]
        p = max(P, 3)
        omega = 8.0 * math.atan(1.0) / P
        for j in range(min(3, W)):
            for i in range(F):
                x = float((t + i + (p // 3) * j) % p)
                w[i][j] = self.code(Z + math.sin(omega * x) * (S - Z) * 0.1 * 0.5)
        period, offset, half = F // 5 + 17, F // 10, float(max(F // 2, 1))
        for c in range(min(3, W), A):
            for i in range(F):
                w[i][c] = self.code(Z + (S - Z) * 0.5 * float((t + i + 2 * c) % period - offset) / half)
        for c in range(A, W):
            for i in range(F):
                w[i][c] = 0xAAAA if ((t + c + i) // 6) % 2 else 0x5555
        for c, (kind, amp) in enumerate(self.kinds):
            if kind in (2, 3):
                lo, hi = Z / amp, S / amp
                for i in range(F):
                    w[i][c] = self.code(lo + (hi - lo) * 0.5 * float((t + i + 2 * c) % period - offset) / half)
        out = tuple(v for frame in w for v in frame)
        self.cache[k] = out
        return out


def same_blocks(what, blocks, source, first=0):
    for k, b in enumerate(blocks):
        if b != source.block(first + k):
            return check(False, "%s: block %d is not the source's block %d" % (what, k, first + k))
    return True


def first_source_block(blocks, source, limit):
    for k in range(limit):
        if blocks[0] == source.block(k):
            return k
    return -1


# ---------------------------------------------------------------- tests

# 12 kHz, 600 frames a block: 50 ms blocks.
CARD = [("FrqSamp", 12000), ("NumSamp", 600)]


def test_continuous_command_line():
    root = os.path.join(WORK, "cont")
    settings(root, [("EndBlock", 40)], CARD)
    out = run(root, "--continuous", "run.DAT", "--backup", "run-BAK.DAT", "--backup-minutes", "1")
    main = os.path.join(root, "run.DAT")
    check("连续保存采集结果到：" + main in out, "no log line for the file: " + out)
    check("连续存盘成功完成！" in out, "no success notice: " + out)
    check("真要保存到" not in out, "a question was asked: " + out)
    h, cfg, blocks = read_continuous(main)
    check(h["TotalBlocks"] == 40, "TotalBlocks %d, want 40" % h["TotalBlocks"])
    check(h["DataGap"] == 0, "data gap in a run that lost nothing")
    source = Source(h, cfg)
    same_blocks("continuous file", blocks, source)
    hb, _, backup = read_continuous(os.path.join(root, "run-BAK.DAT"), BACKUP_TEXT)
    check(hb["TotalBlocks"] == 40 and backup == blocks, "the backup differs from the file")
    check(not os.path.exists(os.path.join(root, "run-BAK.DAT.part")), "the backup's working copy stayed")
    r = subprocess.run([REC, "check", main], capture_output=True)
    check(r.returncode == 0 and b"OK" in r.stdout, "movanta-rec check: %r" % r.stdout)
    # The same settings without --continuous save nothing.
    os.remove(main)
    run(root)
    check(not os.path.exists(main), "a run without --continuous saved")


def schedule_table(period_s, duration_s):
    entry = struct.pack("<BBBBhhhhd", 2, 0, 0, 0, 0, 0, period_s, 1, duration_s)
    empty = struct.pack("<BBBBhhhhd", 0, 0, 0, 0, 0, 0, 1, 1, 1.0)
    return entry + empty * 9


def test_scheduled():
    # Every 3 s for 1.5 s in a run of 11 s: files of 30 blocks, 60 blocks apart.
    root = os.path.join(WORK, "sched")
    records = os.path.join(root, "records")
    os.makedirs(records)
    settings(root, [("EndBlock", 220)], CARD, schedule=(1, 0, schedule_table(3, 1.5)))
    with open(os.path.join(root, "SOFTWARE", "Movanta.reg"), "a", encoding="utf-8") as f:
        f.write('[Color]\n"SavePath"="%s/"\n' % records)
    out = run(root)
    check("注：已启用定时记录功能！" in out, "scheduling not enabled: " + out)
    files = sorted(glob.glob(os.path.join(records, "F??????????????-0.DAT")))
    check(len(files) == 3, "%d scheduled files: %r" % (len(files), os.listdir(records)))
    firsts = []
    for f in files:
        h, cfg, blocks = read_continuous(f)
        check(h["TotalBlocks"] == 30, "%s: TotalBlocks %d" % (f, h["TotalBlocks"]))
        source = Source(h, cfg)
        k = first_source_block(blocks, source, 220)
        check(k >= 0, "%s: not the source's blocks" % f)
        same_blocks(f, blocks, source, k)
        firsts.append(k)
    gaps = [b - a for a, b in zip(firsts, firsts[1:])]
    check(all(59 <= g <= 61 for g in gaps), "files start at blocks %r" % firsts)
    # Masked: none.
    for f in files:
        os.remove(f)
    settings(root, [("EndBlock", 100)], CARD, schedule=(1, 1, schedule_table(3, 1.5)))
    with open(os.path.join(root, "SOFTWARE", "Movanta.reg"), "a", encoding="utf-8") as f:
        f.write('[Color]\n"SavePath"="%s/"\n' % records)
    out = run(root)
    check("已启用定时记录功能" not in out, "masked scheduling enabled: " + out)
    check(not glob.glob(os.path.join(records, "F*.DAT")), "masked scheduling wrote %r" % os.listdir(records))


def test_kill():
    # Blocks of 64 frames at 100 Hz (0.64 s) given every 5 ms: a backup every
    # trunc(60 / 0.64) = 93 blocks, about twice a second. The program is
    # killed at a random moment; the backup must be whole as of a backup,
    # and the repaired file every whole block written, each the source's.
    rnd = random.Random(os.getpid())
    for round_no in range(4):
        root = os.path.join(WORK, "kill%d" % round_no)
        settings(root, [], [("FrqSamp", 100), ("NumSamp", 64), ("SimulateInterval", 5)])
        p = subprocess.Popen([EXE, "--headless", "--start", "--settings-dir", root, "-F", "--continuous", "k.DAT",
                              "--backup", "k-BAK.DAT", "--backup-minutes", "1"],
                             cwd=root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rnd.uniform(2.0, 4.0))
        p.send_signal(signal.SIGKILL)
        p.wait()
        main, bak = os.path.join(root, "k.DAT"), os.path.join(root, "k-BAK.DAT")
        hb, cfg, backup = read_continuous(bak, BACKUP_TEXT)
        n = hb["TotalBlocks"]
        check(n > 0 and n % 93 == 0, "round %d: the backup holds %d blocks" % (round_no, n))
        source = Source(hb, cfg)
        same_blocks("round %d backup" % round_no, backup, source)
        fixed = os.path.join(root, "k-Fix.DAT")
        r = subprocess.run([REC, "repair", main, fixed], capture_output=True)
        if not check(r.returncode == 0, "round %d: repair: %r %r" % (round_no, r.stdout, r.stderr)):
            continue
        with open(fixed, "rb") as f:
            h, samples, _, _ = formats.parse_record_file(f.read())
        block_bytes = h["FrameWords"] * h["NumSamp"] * 2
        whole = (os.path.getsize(main) - 92 - formats.CONFIG_SIZE) // block_bytes
        check(h["TotalBlocks"] >= n, "round %d: repaired %d blocks, the backup %d" % (round_no, h["TotalBlocks"], n))
        check(h["TotalBlocks"] == whole, "round %d: repaired %d of %d whole blocks" % (round_no, h["TotalBlocks"], whole))
        words = h["FrameWords"] * h["NumSamp"]
        blocks = [struct.unpack_from("<%dH" % words, samples, k * block_bytes) for k in range(h["TotalBlocks"])]
        same_blocks("round %d repaired file" % round_no, blocks, source)
        r = subprocess.run([REC, "check", fixed], capture_output=True)
        check(r.returncode == 0, "round %d: the repaired file does not check: %r" % (round_no, r.stdout))


def test_failing_writes():
    # A file-size limit (SIGXFSZ ignored) makes writes fail like a full disk
    # after 10 and a half blocks: the run goes on to its end, the log says
    # where saving failed, the file keeps its 10 whole blocks, and the next
    # run saves again.
    root = os.path.join(WORK, "full")
    settings(root, [("EndBlock", 30)], CARD)
    # The frame words are the program's: taken from a first run.
    run(root, "--continuous", "probe.DAT")
    probe, _, _ = read_continuous(os.path.join(root, "probe.DAT"))
    block_bytes = probe["FrameWords"] * probe["NumSamp"] * 2
    limit = 92 + formats.CONFIG_SIZE + 10 * block_bytes + block_bytes // 2

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))

    p = subprocess.run([EXE, "--headless", "--start", "--quit-when-idle", "--settings-dir", root, "-F",
                        "--continuous", "full.DAT"], cwd=root, capture_output=True, timeout=120, preexec_fn=limited)
    out = p.stdout.decode("utf-8", "replace")
    check(p.returncode == 0, "limited run ended with %d: %s" % (p.returncode, out))
    check(out.count("连续记录到 10 块时失败！") == 20, "not one failure line a block from block 11: " + out)
    check("连续存盘失败于块10" in out, "no failure notice: " + out)
    check("运行结束: 处理块数=30" in out, "the run did not go on to its end: " + out)
    h, cfg, blocks = read_continuous(os.path.join(root, "full.DAT"))
    check(h["TotalBlocks"] == 10, "the cut file says %d blocks, want 10" % h["TotalBlocks"])
    same_blocks("cut file", blocks, Source(h, cfg))
    out = run(root, "--continuous", "full.DAT")
    check("连续存盘成功完成！" in out, "the next run did not save: " + out)
    h, _, _ = read_continuous(os.path.join(root, "full.DAT"))
    check(h["TotalBlocks"] == 30, "the next run saved %d blocks" % h["TotalBlocks"])


def main():
    try:
        test_continuous_command_line()
        test_scheduled()
        test_kill()
        test_failing_writes()
    finally:
        if FAILURES:
            print("kept", WORK)
        else:
            shutil.rmtree(WORK, ignore_errors=True)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        sys.exit(1)
    print("continuous save: all checks passed")


main()
