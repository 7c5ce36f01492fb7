#!/usr/bin/env python3
"""Cross-checks the C++ reader/writer of configuration and record files
against the independent Python one in formats.py.

  interop_test.py --rec PATH/movanta-rec --maker PATH/make_test_record

Python -> C++: files written here are read back by `movanta-rec`.
C++ -> Python: a file written by make_test_record is read here.
"""

import argparse
import datetime
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import formats as fm  # noqa: E402

PASSED = 0
FAILED = 0


def check(cond, what):
    global PASSED, FAILED
    if cond:
        PASSED += 1
    else:
        FAILED += 1
        print("FAIL: " + what)
    return cond


def run(args):
    p = subprocess.run(args, capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8", "replace")


def escape(s):
    return s.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def tool_lines(out, what):
    """name=value lines -> dict, refusing duplicate names."""
    d = {}
    for line in out.splitlines():
        name, sep, value = line.partition("=")
        if not sep:
            check(False, "%s: line without '=': %r" % (what, line))
            continue
        if name in d:
            check(False, "%s: %s printed twice" % (what, name))
        d[name] = value
    return d


def value_matches(expected, printed):
    if isinstance(expected, str):
        return printed == escape(expected)
    if isinstance(expected, bytes):
        try:
            return bytes.fromhex(printed) == expected
        except ValueError:
            return False
    try:
        if isinstance(expected, float):
            got = float(printed)
            return fm.f32(got) == expected or (math.isnan(got) and math.isnan(expected))
        return int(printed) == expected
    except ValueError:
        return False


def compare_fields(expected, printed, what, offsets=None):
    """Every expected field printed with its value, and nothing else."""
    bad = []
    for name, v in expected.items():
        if name not in printed:
            bad.append("%s missing (expected %r)" % (name, v))
        elif not value_matches(v, printed[name]):
            where = " @%d" % offsets[name] if offsets and name in offsets else ""
            bad.append("%s%s: expected %r, printed %r" % (name, where, v, printed[name]))
    for name in printed:
        if name not in expected:
            bad.append("%s printed but not expected (%r)" % (name, printed[name]))
    for b in bad[:40]:
        print("  " + what + ": " + b)
    if len(bad) > 40:
        print("  %s: ... %d more" % (what, len(bad) - 40))
    return check(not bad, "%s: %d of %d fields differ" % (what, len(bad), len(expected)))


def config_offsets(colour_num):
    return {n: off for n, off, _, _ in fm.config_layout(colour_num)}


# ------------------------------------------------------------------ time

OLE_EPOCH = datetime.date(1899, 12, 30)


def ole_days(date, h, m, s, ms):
    """Day count of a calendar time; a quarter millisecond is added so that
    rounding and truncating to milliseconds give the same answer."""
    frac = (((h * 60 + m) * 60 + s) * 1000 + ms + 0.25) / 86400000.0
    return (date - OLE_EPOCH).days + frac


def format_ole(t):
    """yyyy-mm-dd hh:nn:ss.zzz of a non-negative day count."""
    days = math.floor(t)
    ms = math.floor((t - days) * 86400000.0 + 0.5)
    if ms >= 86400000:
        days, ms = days + 1, ms - 86400000
    d = OLE_EPOCH + datetime.timedelta(days=days)
    s, z = divmod(ms, 1000)
    m, s = divmod(s, 60)
    h, m = divmod(m, 60)
    return "%04d-%02d-%02d %02d:%02d:%02d.%03d" % (d.year, d.month, d.day, h, m, s, z)


# ------------------------------------------------------------------ data

ANALOG, SWITCHES, FRAMES, BLOCKS = 5, 20, 6, 4
FRAME_WORDS = ANALOG + (SWITCHES + 15) // 16


def distinct_config():
    """A valid record in which (almost) every field holds its own value."""
    counter = [1000]

    def nxt(step=7):
        counter[0] += step
        return counter[0]

    d = {}
    for name, off, kind, size in fm.config_layout(40):
        if kind == "i32":
            v = nxt()
            d[name] = -v if v % 3 == 0 else v
        elif kind == "i16":
            d[name] = -(nxt(3) % 30000)
        elif kind == "u16":
            d[name] = 40000 + nxt(3) % 20000
        elif kind == "u8":
            d[name] = 0x80 | (nxt(1) % 0x80)
        elif kind == "f32":
            d[name] = fm.f32(nxt(1) * 0.25 - 2000.0)
        elif kind == "hex":
            d[name] = bytes((nxt(1) * 37 + k) % 256 for k in range(size))
        else:  # text
            d[name] = "T%d" % nxt(1)
    # fields that must make the record valid and agree with the record header
    d.update({
        "RecordSize": fm.CONFIG_SIZE, "RecordMagic1": 2, "RecordMagic2": 1, "Variant": 1,
        "ADBit": 14, "ColorNum": 40, "NumChn": FRAME_WORDS, "NumSamp": FRAMES,
        "Analog_Num": ANALOG, "SW_Num": SWITCHES, "VZero": 8192.0, "VMax": 16383.0,
        "IOBase": 0xFFFF, "BegChn": -3, "ScreenFontStyle": 0x0F,
        "ChnFrq": 2.5, "ACFrq": -102.5, "EnvTemp": 0.25, "SV": fm.f32(0.1), "M": fm.f32(1.5e30),
        "PerSampTime": fm.f32(-1.0e-7), "Kp": 3.75,
        "PhysAddr": -2147483648, "FrqSamp": 2147483647,
        "Color[0]": -1, "Color[71]": 0x00FF8040, "Color_[0]": 0x7FFFFFFF, "Color_[7]": -0x10000,
        "ADCardName": "采集卡ADX7", "ScreenFontName": "宋体", "WMFFontName": "Mono9",
        "PrinterFontName": "黑体_GB2312",
        "Algorithm_Num": 3,
    })
    names = {
        "ChnName[0]": "电压Ua", "ChnUnits[0]": "kV", "ChnName[1]": "电流Ia",
        "ChnUnits[1]": "安培", "ChnName[2]": "back\\slash", "ChnName[3]": "二行\r\n文本",
        "AName[0]": "线路1", "Units[0]": "千伏", "SWName[0]": "开关量1动作",
        "SWName[191]": "最后开关", "ChnName[99]": "最后通道",
        # cut to 31 bytes at a character boundary: 15 Chinese characters
        "AName[99]": "很长的线路名称用来测试截断规则是否正确",
    }
    d.update(names)
    algorithms = [
        # Type, Name, UsedChn, SetPointNum, times, associated channels
        (11, "过电流启动", 3, 1, (120, 5200, 0), [3, 4], [1]),
        (15, "低频率", 1, 2, (100, 4000, 600000), [], [0, 5, 7, 19]),
        (22, "负序增量方向", 6, 3, (50, 200, 0), [0, 1, 2, 3], []),
    ]
    for i, (typ, name, used, spn, times, ass_a, ass_s) in enumerate(algorithms):
        p = "Algorithm[%d]." % i
        d[p + "Type"], d[p + "Name"], d[p + "UsedChn"], d[p + "SetPointNum"] = typ, name, used, spn
        for j in range(8):
            d[p + "Channel[%d]" % j] = (i + j) % ANALOG if j < used else 90 + i * 8 + j
        for j in range(12):
            d[p + "SetPoint[%d]" % j] = fm.f32((i * 12 + j) * 2.5 - 102.5)
        d[p + "PreRecordTime"], d[p + "RecordTime"], d[p + "CompressRecordTime"] = times
        d[p + "AssAnalogChnNum"], d[p + "AssSWChnNum"] = len(ass_a), len(ass_s)
        for j in range(4):
            d[p + "AssAnalogChn[%d]" % j] = ass_a[j] if j < len(ass_a) else 0
            d[p + "AssSWChn[%d]" % j] = ass_s[j] if j < len(ass_s) else 0
    return d


def expected_after_cut(d):
    e = dict(d)
    e["AName[99]"] = d["AName[99]"][:15]
    return e


def record_header(trigger_time):
    return {
        "HeaderSize": 92, "Major": 2, "Minor": 1, "Magic": "MV", "FrameWords": FRAME_WORDS,
        "Total_Line": 3, "Analog_Num": ANALOG, "SW_Num": SWITCHES, "NumSamp": FRAMES,
        "SampleRate": 2500.5, "ADBit": 14, "TriggerTime": trigger_time, "PreBlocks": 2,
        "TriggerOffset": 3, "TotalBlocks": BLOCKS,
        "DataBytes": BLOCKS * FRAMES * FRAME_WORDS * 2, "CompressRatio": 8, "CompressType": 1,
        "CompressedBlocks": 1, "DataGap": 1, "TriggerKind": 2, "TriggerChannel": 5,
        "AlgorithmNo": 1, "TriggerType": 15,
    }


def sample_data():
    words = [(k * 977 + 13) % 65536 for k in range(BLOCKS * FRAMES * FRAME_WORDS)]
    return struct.pack("<%dH" % len(words), *words)


USER_TEXT = "触发：电压Ua越限\r\n第二行 \\ 结束"


def expected_info(h, text, check_word="OK"):
    e = {k: v for k, v in h.items() if k not in ("Magic", "TriggerTime")}
    e["SampleRate"] = fm.f32(e["SampleRate"])
    e["TriggerTime"] = format_ole(h["TriggerTime"])
    e["UserText"] = text
    e["Check"] = check_word
    return e


# ------------------------------------------------------------------ tests

def test_round_trip():
    d = distinct_config()
    rec = fm.build_config_record(d)
    check(len(rec) == fm.CONFIG_SIZE, "record length %d" % len(rec))
    back = fm.parse_config_record(rec)
    check(back == expected_after_cut(d),
          "parse(build(d)) differs in %s" % [k for k in d if back.get(k) != expected_after_cut(d)[k]][:10])
    check(fm.build_config_record(back) == rec, "build(parse(r)) != r")
    # the colour rule: bytes beyond ColorNum x 8 stay zero, and a record with
    # ColorNum 16 carries black entries 0..31 only
    check(rec[80 + 40 * 8:656] == bytes(656 - 80 - 320), "colour bytes beyond ColorNum x 8 not zero")
    names16 = [n for n, *_ in fm.config_layout(16) if n.startswith(("Color[", "Color_["))]
    check(names16 == ["Color[%d]" % k for k in range(32)], "ColorNum 16 colour fields %s" % names16[-3:])
    h = record_header(ole_days(datetime.date(2024, 2, 29), 13, 45, 7, 123))
    f = fm.build_record_file(h, sample_data(), rec, USER_TEXT)
    h2, data2, rec2, text2 = fm.parse_record_file(f)
    check((h2, data2, rec2, text2) == (h, sample_data(), rec, USER_TEXT), "record file round trip")
    check(len(f) == 92 + h["DataBytes"] + 39784 + 4 + len(USER_TEXT.encode("gbk")), "record file size")


def test_python_to_cpp(rec_tool, tmp):
    d = distinct_config()
    rec = bytearray(fm.build_config_record(d))
    # a name filling its whole field, without a NUL: ends at the field's end
    chn7 = 21024 + 88 * 7
    rec[chn7:chn7 + 32] = b"Q" * 31 + b"Z"
    rec = bytes(rec)
    expected = fm.parse_config_record(rec)
    check(expected["ChnName[7]"] == "Q" * 31 + "Z", "full-width name not read to the field end")
    offsets = config_offsets(40)

    fcg = os.path.join(tmp, "distinct.FCG")
    with open(fcg, "wb") as f:
        f.write(fm.build_fcg(rec))
    rc, out, err = run([rec_tool, "config", fcg])
    if check(rc == 0, "config on .FCG: exit %d %s" % (rc, err.strip())):
        compare_fields(expected, tool_lines(out, "config .FCG"), "config .FCG", offsets)

    times = [
        ole_days(datetime.date(2024, 2, 29), 13, 45, 7, 123),
        ole_days(datetime.date(1999, 12, 31), 23, 59, 59, 999),
        ole_days(datetime.date(1900, 3, 1), 0, 0, 0, 0),
    ]
    data = sample_data()
    for n, t in enumerate(times):
        h = record_header(t)
        path = os.path.join(tmp, "F%d.DAT" % n)
        with open(path, "wb") as f:
            f.write(fm.build_record_file(h, data, rec, USER_TEXT))
        rc, out, err = run([rec_tool, "info", path])
        if check(rc == 0, "info %s: exit %d %s" % (path, rc, err.strip())):
            compare_fields(expected_info(h, USER_TEXT), tool_lines(out, "info"), "info %s" % path)
        if n == 0:
            rc, out, err = run([rec_tool, "config", path])
            if check(rc == 0, "config on record file: exit %d" % rc):
                compare_fields(expected, tool_lines(out, "config .DAT"), "config .DAT", offsets)
    good = os.path.join(tmp, "F0.DAT")
    check_cases(rec_tool, tmp, good)


def check_cases(rec_tool, tmp, good):
    with open(good, "rb") as f:
        base = f.read()
    db = struct.unpack_from("<i", base, 56)[0]
    cfg = 92 + db

    def put(fmt, off, v):
        def patch(b):
            b = bytearray(b)
            struct.pack_into(fmt, b, off, v)
            return bytes(b)
        return patch

    end_of_cfg = cfg + fm.CONFIG_SIZE
    cases = [
        # name, change, consistent?
        ("unchanged", lambda b: b, True),
        ("without user text length", lambda b: b[:end_of_cfg], True),
        ("empty user text", lambda b: b[:end_of_cfg] + struct.pack("<i", 0), True),
        ("DataBytes + 2", put("<i", 56, db + 2), False),
        ("one byte short", lambda b: b[:-1], False),
        ("one byte more", lambda b: b + b"\0", False),
        ("header size 84", put("<i", 0, 84), False),
        ("magic MX", put("<B", 9, ord("X")), False),
        ("TotalBlocks + 1", put("<i", 52, BLOCKS + 1), False),
        ("record NumSamp differs", put("<i", cfg + 44, FRAMES + 1), False),
        ("record NumChn differs", put("<h", cfg + 36, FRAME_WORDS + 1), False),
        ("record Analog_Num differs", put("<i", cfg + 732, ANALOG - 1), False),
        ("record SW_Num differs", put("<i", cfg + 736, SWITCHES + 1), False),
        ("record ADBit 17", put("<i", cfg + 72, 17), False),
        ("record ColorNum 73", put("<i", cfg + 76, 73), False),
        ("record VZero = VMax", put("<f", cfg + 64, 16383.0), False),
        ("record variant 2", put("<i", cfg + 8, 2), False),
        ("record size field", put("<i", cfg, fm.CONFIG_SIZE - 4), False),
        ("user text length -1", lambda b: b[:end_of_cfg] + struct.pack("<i", -1), False),
    ]
    for name, change, ok in cases:
        path = os.path.join(tmp, "case.DAT")
        with open(path, "wb") as f:
            f.write(change(base))
        rc, out, err = run([rec_tool, "check", path])
        line = out.strip()
        if ok:
            check(rc == 0 and line == path + ": OK", "check, %s: exit %d, %r" % (name, rc, line))
        else:
            check(rc == 1 and line.startswith(path + ": ") and line != path + ": OK",
                  "check, %s: exit %d, %r (expected a failure)" % (name, rc, line))
    # several files at once: one line each, failure if any fails
    bad = os.path.join(tmp, "case.DAT")
    rc, out, err = run([rec_tool, "check", good, bad])
    lines = out.splitlines()
    check(rc == 1 and len(lines) == 2 and lines[0] == good + ": OK" and lines[1].startswith(bad + ": ")
          and lines[1] != bad + ": OK", "check of two files: exit %d, %r" % (rc, lines))


def test_cpp_to_python(rec_tool, maker, tmp):
    path = os.path.join(tmp, "maker.DAT")
    fcg = os.path.join(tmp, "maker.FCG")
    rc, out, err = run([maker, path, fcg])
    if not check(rc == 0, "make_test_record: exit %d %s" % (rc, err.strip())):
        return
    with open(path, "rb") as f:
        raw = f.read()
    h, data, rec, text = fm.parse_record_file(raw)
    c = fm.parse_config_record(rec)
    L = len(text.encode("gbk"))
    check(h["HeaderSize"] == 92 and h["Magic"] == "MV" and (h["Major"], h["Minor"]) == (2, 1),
          "maker header size/magic/version %r" % ((h["HeaderSize"], h["Magic"], h["Major"], h["Minor"]),))
    check(h["DataBytes"] == h["TotalBlocks"] * h["NumSamp"] * h["FrameWords"] * 2,
          "maker DataBytes %d vs blocks %d frames %d words %d"
          % (h["DataBytes"], h["TotalBlocks"], h["NumSamp"], h["FrameWords"]))
    check(len(raw) == 92 + h["DataBytes"] + 39784 + 4 + L, "maker file size %d" % len(raw))
    check(c["RecordSize"] == 39784, "maker record size %d" % c["RecordSize"])
    for hk, ck in [("FrameWords", "NumChn"), ("Analog_Num", "Analog_Num"), ("SW_Num", "SW_Num"),
                   ("ADBit", "ADBit"), ("NumSamp", "NumSamp")]:
        check(h[hk] == c[ck], "maker header %s %d vs record %s %d" % (hk, h[hk], ck, c[ck]))
    check(h["FrameWords"] == c["Analog_Num"] + (c["SW_Num"] + 15) // 16, "maker frame words")
    check(8 <= c["ADBit"] <= 16 and 4 <= c["ColorNum"] <= 72 and c["VZero"] < c["VMax"]
          and c["Variant"] in (0, 1), "maker record not valid")

    # what the maker documents about its record
    check((h["Analog_Num"], h["SW_Num"], h["NumSamp"], h["TotalBlocks"]) == (2, 3, 4, 3),
          "maker counts %r" % ((h["Analog_Num"], h["SW_Num"], h["NumSamp"], h["TotalBlocks"]),))
    check((h["PreBlocks"], h["TriggerOffset"], h["CompressRatio"], h["CompressedBlocks"], h["SampleRate"])
          == (1, 2, 4, 1, 1000.0), "maker trigger/compression fields")
    check((c["ChnName[0]"], c["ChnUnits[0]"], c["ChnCoeA[0]"], c["ChnCoeB[0]"], c["ChnName[1]"],
           c["ChnUnits[1]"]) == ("Ia", "A", 1.0, 2.0, "Chn1", "V"), "maker channel table")
    frames = struct.unpack("<%dH" % (len(data) // 2), data)
    want = []
    for i in range(h["TotalBlocks"] * h["NumSamp"]):
        want += [2048 + 2047 * (i % 2), i, i % 8]
    check(list(frames) == want, "maker sample data %r" % (frames[:12],))
    check(text == "开关量2动作\r\n二行 \\ end", "maker user text %r" % text)

    with open(fcg, "rb") as f:
        fraw = f.read()
    check(len(fraw) == fm.FCG_SIZE and fraw[:4] == b"FCfg" and fraw[4:] == rec,
          "maker .FCG is not FCfg + the record in the record file")

    offsets = config_offsets(c["ColorNum"])
    for p in (path, fcg):
        rc, out, err = run([rec_tool, "config", p])
        if check(rc == 0, "config %s: exit %d" % (p, rc)):
            compare_fields(c, tool_lines(out, "config"), "maker config %s" % os.path.basename(p), offsets)
    rc, out, err = run([rec_tool, "info", path])
    if check(rc == 0, "info maker: exit %d" % rc):
        compare_fields(expected_info(h, text), tool_lines(out, "info"), "maker info")
    rc, out, err = run([rec_tool, "check", path])
    check(rc == 0 and out.strip() == path + ": OK", "check maker file: %d %r" % (rc, out.strip()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rec", required=True)
    ap.add_argument("--maker", required=True)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="movanta-interop-") as tmp:
        for name, fn in [("round trip", test_round_trip),
                         ("python -> c++", lambda: test_python_to_cpp(a.rec, tmp)),
                         ("c++ -> python", lambda: test_cpp_to_python(a.rec, a.maker, tmp))]:
            try:
                fn()
            except Exception as e:  # report and go on with the other groups
                check(False, "%s: %s: %s" % (name, type(e).__name__, e))
    print("%d passed, %d failed" % (PASSED, FAILED))
    return 1 if FAILED else 0


if __name__ == "__main__":
    sys.exit(main())
