#!/usr/bin/env python3
"""Exports of records, read by an independent COMTRADE reader.

  comtrade_interop_test.py --rec PATH/movanta-rec

Records are written here (formats.py), exported by `movanta-rec comtrade`
in every revision, format and encoding, and read back with
comtrade_reader.py: every analog value must equal the record's engineering
value within one code's worth, every digital bit must equal the switch bit,
and the rates, times, names and header text must be the record's.  Each
export is then imported again (`movanta-rec import`) and must give back
every code.
"""

import argparse
import os
import struct
import sys
import tempfile
from datetime import datetime, timedelta
from random import Random

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comtrade_reader as cr  # noqa: E402
import formats as fm  # noqa: E402
import interop_test as counts  # noqa: E402  (its check() and run(), one tally)
from interop_test import check, run  # noqa: E402


OLE_EPOCH = datetime(1899, 12, 30)
KIND_NOTES = {0: "交流", 1: "", 5: "线性工程值(补偿K型)", 8: "线性工程值(Pt热电阻)"}


def ole_datetime(days):
    """The date-time of a (non-negative) day count, to the microsecond."""
    return OLE_EPOCH + timedelta(microseconds=round(days * 86400e6))


def base_config():
    d = {}
    for name, off, kind, size in fm.config_layout(16):
        d[name] = "" if kind == "text" else bytes(size) if kind == "hex" else 0
    d.update({"RecordSize": fm.CONFIG_SIZE, "RecordMagic1": 2, "RecordMagic2": 1, "ColorNum": 16,
              "ADCardName": "采集卡7", "TotalPages": 1})
    return d


def make_record(name, bits, analog, switches, frames, blocks, compressed, ratio, rate, variant, seed):
    """-> (record bytes, dict with what the record holds)."""
    rnd = Random(seed)
    zero, full = float(1 << (bits - 1)), float((1 << bits) - 1)
    words = analog + (switches + 15) // 16
    d = base_config()
    d.update({"Variant": variant, "ADBit": bits, "VZero": zero, "VMax": full, "NumChn": words,
              "NumSamp": frames, "Analog_Num": analog, "SW_Num": switches, "Total_Line": analog,
              "ACFrq": 50.0, "CompressRatio": ratio, "ChnFrq": fm.f32(rate)})
    kinds = [0, 1, 5, 8]
    for c in range(analog):
        d["ChnName[%d]" % c] = ("电压,Ua%d" if c % 3 == 0 else "通道%d") % c
        d["ChnUnits[%d]" % c] = ["kV", "A", "℃"][c % 3]
        d["ChnCoeA[%d]" % c] = fm.f32(rnd.uniform(-500, 500))
        d["ChnCoeB[%d]" % c] = fm.f32(rnd.uniform(-2000, 2000))
        d["ChnIDDC[%d]" % c] = kinds[c % 4]
    for k in range(switches):
        d["SWName[%d]" % k] = "开关%d" % k
    top = (1 << bits) - 1
    samples = []
    for i in range(blocks * frames):
        row = [rnd.randint(0, top) for _ in range(analog)] + [rnd.randint(0, 0xFFFF) for _ in range(words - analog)]
        samples.append(row)
    # the converter's extremes and its middle
    for i, code in enumerate([0, top, 1, zero, top - 1]):
        if analog and i < len(samples):
            samples[i][0] = int(code)
    h = {"HeaderSize": 92, "Major": 2, "Minor": 1, "Magic": "MV", "FrameWords": words,
         "Total_Line": analog, "Analog_Num": analog, "SW_Num": switches, "NumSamp": frames,
         "SampleRate": rate, "ADBit": bits,
         "TriggerTime": (datetime(2024, 2, 29, 13, 45, 7, 123000) - OLE_EPOCH).total_seconds() / 86400,
         "PreBlocks": 1, "TriggerOffset": frames // 2, "TotalBlocks": blocks,
         "DataBytes": blocks * frames * words * 2, "CompressRatio": ratio, "CompressType": 0,
         "CompressedBlocks": compressed, "DataGap": 0, "TriggerKind": 0, "TriggerChannel": 0,
         "AlgorithmNo": 0, "TriggerType": 0}
    data = b"".join(struct.pack("<%dH" % words, *row) for row in samples)
    text = "触发：%s\r\n第二行 \\ 结束" % name
    return fm.build_record_file(h, data, d, text), {"h": h, "d": d, "rows": samples, "text": text}


RECORDS = [
    # name, bits, analog, switches, frames, blocks, compressed, ratio, rate, variant
    ("tail12", 12, 5, 20, 6, 5, 2, 3, 2500.5, 1),
    ("full16", 16, 4, 17, 50, 4, 0, 1, 10000.0, 0),
    ("wide8", 8, 100, 192, 10, 3, 0, 1, 1200.0, 1),
]

EXPORTS = [
    # label, arguments, revision, encoding of the texts, single file
    ("1999 ascii", ["--rev", "1999", "--format", "ascii"], 1999, "gbk", False),
    ("1999 binary", ["--rev", "1999"], 1999, "gbk", False),
    ("1999 binary utf-8", ["--rev", "1999", "--encoding", "utf-8"], 1999, "utf-8", False),
    ("2013 ascii", ["--rev", "2013", "--format", "ascii"], 2013, "utf-8", False),
    ("2013 binary", ["--rev", "2013", "--format", "binary"], 2013, "utf-8", False),
    ("2013 binary32", ["--rev", "2013", "--format", "binary32"], 2013, "utf-8", False),
    ("2013 float32", ["--rev", "2013", "--format", "float32"], 2013, "utf-8", False),
    ("cff ascii", ["--cff", "--format", "ascii"], 2013, "utf-8", True),
    ("cff binary", ["--cff"], 2013, "utf-8", True),
    ("cff binary32", ["--cff", "--format", "binary32"], 2013, "utf-8", True),
    ("cff float32", ["--cff", "--format", "float32"], 2013, "utf-8", True),
]


def check_export(label, rec, c, hdr, rev):
    h, d, rows = rec["h"], rec["d"], rec["rows"]
    what = "%s:" % label
    analog, switches, frames = h["Analog_Num"], h["SW_Num"], h["NumSamp"]
    check(c["rev"] == rev, "%s revision %d" % (what, c["rev"]))
    station = "录波器" if d["Variant"] == 0 else "记录示波器"
    check((c["station"], c["device"]) == (station, d["ADCardName"]), "%s station and device %r" % (what, (c["station"], c["device"])))
    check(len(c["analog"]) == analog and len(c["digital"]) == switches, "%s channel counts" % what)
    for i, a in enumerate(c["analog"]):
        want = (d["ChnName[%d]" % i].replace(",", "，"), d["ChnUnits[%d]" % i], KIND_NOTES[d["ChnIDDC[%d]" % i]])
        check((a["id"], a["uu"], a["ccbm"]) == want, "%s analog %d names %r" % (what, i, (a["id"], a["uu"], a["ccbm"])))
        check(a["primary"] > 0 and a["secondary"] > 0 and a["ps"] == "P" and a["min"] < a["max"],
              "%s analog %d range and ratio fields" % (what, i))
    for k, dg in enumerate(c["digital"]):
        check(dg["id"] == d["SWName[%d]" % k], "%s digital %d name %r" % (what, k, dg["id"]))
    check(hdr == rec["text"], "%s header text %r" % (what, hdr))

    # rates: the record's, and the compressed tail's reduced rate
    total = h["TotalBlocks"] * frames
    plain = (h["TotalBlocks"] - h["CompressedBlocks"]) * frames
    want_rates = [(h["SampleRate"], plain)]
    if h["CompressedBlocks"]:
        want_rates.append((h["SampleRate"] / h["CompressRatio"], total))
    check(len(c["rates"]) == len(want_rates) and all(
        abs(s - ws) <= 1e-9 * ws and e == we for (s, e), (ws, we) in zip(c["rates"], want_rates)),
        "%s rates %r, want %r" % (what, c["rates"], want_rates))

    # times: the trigger time is the first frame of the trigger block
    fs = h["SampleRate"]
    block = ole_datetime(h["TriggerTime"])
    trigger = block + timedelta(seconds=h["TriggerOffset"] / fs)
    first = block - timedelta(seconds=h["PreBlocks"] * frames / fs)
    tol = timedelta(microseconds=1.5)
    check(abs(c["trigger"] - trigger) <= tol, "%s trigger time %s, want %s" % (what, c["trigger"], trigger))
    check(abs(c["first"] - first) <= tol, "%s first sample %s, want %s" % (what, c["first"], first))

    samples = c["samples"]
    if not check(len(samples) == total, "%s %d samples, want %d" % (what, len(samples), total)):
        return
    seconds = cr.sample_seconds(c, total)
    unit = (1e-9 if c["ns"] else 1e-6) * c["timemult"]
    zero, full = d["VZero"], d["VMax"]
    worst = 0.0
    for i, (n, ts, xs, bits) in enumerate(samples):
        if n != i + 1 or ts is None or abs(ts * unit - seconds[i]) > 1.5e-6:
            check(False, "%s sample %d: number %d, time stamp %r, want %.9f s" % (what, i, n, ts, seconds[i]))
            return
        row = rows[i]
        for ch in range(analog):
            A, B = d["ChnCoeA[%d]" % ch], d["ChnCoeB[%d]" % ch]
            eng = A + B * (row[ch] - zero) / (full - zero) * 5
            code = abs(5 * B / (full - zero))
            got = c["analog"][ch]["a"] * xs[ch] + c["analog"][ch]["b"]
            err = abs(got - eng)
            worst = max(worst, err / code)
            if err > code * (1 + 1e-9) + 1e-9 * abs(eng):
                check(False, "%s sample %d channel %d: %r, engineering value %r (code %d)" % (what, i, ch, got, eng, row[ch]))
                return
        for k in range(switches):
            if bits[k] != (row[analog + k // 16] >> (k % 16)) & 1:
                check(False, "%s sample %d switch %d" % (what, i, k))
                return
    check(True, "")
    return worst


def test_record(rec_tool, tmp, recipe):
    name = recipe[0]
    raw, rec = make_record(*recipe, seed=len(name))
    path = os.path.join(tmp, name + ".DAT")
    with open(path, "wb") as f:
        f.write(raw)
    for label, args, rev, enc, single in EXPORTS:
        base = os.path.join(tmp, "%s-%s" % (name, label.replace(" ", "_")))
        rc, out, err = run([rec_tool, "comtrade", path, "-o", base] + args)
        if not check(rc == 0, "%s %s: exit %d %s" % (name, label, rc, err.strip())):
            continue
        files = out.split()
        try:
            if single:
                check(files == [base + ".cff"], "%s %s: files %r" % (name, label, files))
                c, hdr = cr.load_cff(base + ".cff")
            else:
                check(files == [base + ".cfg", base + ".dat", base + ".hdr"], "%s %s: files %r" % (name, label, files))
                c = cr.load_pair(base + ".cfg", base + ".dat", enc)
                with open(base + ".hdr", "rb") as f:
                    hdr = f.read().decode(enc)
        except (ValueError, StopIteration, UnicodeDecodeError, struct.error) as e:
            check(False, "%s %s: not read: %s" % (name, label, e))
            continue
        check_export("%s %s" % (name, label), rec, c, hdr, rev)

        # and back into a record: every code again
        back = base + "-back.DAT"
        rc, out, err = run([rec_tool, "import", files[0], "-o", back])
        if not check(rc == 0, "%s %s: import exit %d %s" % (name, label, rc, err.strip())):
            continue
        with open(back, "rb") as f:
            bh, bdata, brec, btext = fm.parse_record_file(f.read())
        words = struct.unpack("<%dH" % (len(bdata) // 2), bdata)
        width = rec["h"]["FrameWords"]
        analog = rec["h"]["Analog_Num"]
        want = []
        for row in rec["rows"]:
            r = list(row)
            # BINARY holds no -32768: a 16-bit code 0 comes back as 1
            binary = not any(f in args for f in ("ascii", "binary32", "float32"))
            if binary and rec["h"]["ADBit"] == 16:
                r[:analog] = [1 if v == 0 else v for v in r[:analog]]
            # bits above the last switch channel belong to no channel
            rest = rec["h"]["SW_Num"] % 16
            if rest:
                r[-1] &= (1 << rest) - 1
            want += r
        check(list(words) == want and bh["FrameWords"] == width, "%s %s: codes after the way back" % (name, label))
        check(btext == rec["text"], "%s %s: user text after the way back %r" % (name, label, btext))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rec", required=True)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="movanta-comtrade-") as tmp:
        for recipe in RECORDS:
            try:
                test_record(a.rec, tmp, recipe)
            except Exception as e:  # report and go on with the other records
                check(False, "%s: %s: %s" % (recipe[0], type(e).__name__, e))
    print("comtrade interop: %d passed, %d failed" % (counts.PASSED, counts.FAILED))
    return 1 if counts.FAILED else 0


if __name__ == "__main__":
    sys.exit(main())
