#!/usr/bin/env python3
"""The window's text export ("当前显示内容按文本存盘") of a record, read
against an independent reading of the record file.

  text_export_test.py --tool PATH/text_export_tool

A record is written here (formats.py), the program saves its text table in
each value mode, and every row is recomputed from the record's words: the
head (the record's text, CR CR LF), the name and unit lines, the time column
(1/rate steps in ms, 0.00 at the trigger frame) and every value, word for
word, in GBK with CR LF.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
from random import Random

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import formats as fm  # noqa: E402
from comtrade_interop_test import base_config  # noqa: E402
from interop_test import check  # noqa: E402
import interop_test as counts  # noqa: E402


KINDS = [0, 1, 3, 1]  # AC, DC, raw count, DC


def make_record(bits, analog, switches, frames, blocks, rate, seed):
    rnd = Random(seed)
    zero, full = float(1 << (bits - 1)), float((1 << bits) - 1)
    words = analog + (switches + 15) // 16
    d = base_config()
    d.update({"Variant": 1, "ADBit": bits, "VZero": zero, "VMax": full, "NumChn": words,
              "NumSamp": frames, "Analog_Num": analog, "SW_Num": switches, "Total_Line": analog,
              "ACFrq": 50.0, "CompressRatio": 1, "ChnFrq": fm.f32(rate), "AmpGain": 1})
    for c in range(analog):
        d["ChnName[%d]" % c] = "通道%d电压" % c
        d["ChnUnits[%d]" % c] = ["kV", "A", "次", "℃"][c % 4]
        d["ChnCoeA[%d]" % c] = fm.f32(rnd.uniform(-50, 50))
        d["ChnCoeB[%d]" % c] = fm.f32(rnd.uniform(-20, 20))
        d["ChnIDDC[%d]" % c] = KINDS[c % 4]
        d["ChnPreAmp[%d]" % c] = 1.0
        d["ChnDigiPoint[%d]" % c] = [4, 2, 0, 3][c % 4]
    for k in range(switches):
        d["SWName[%d]" % k] = "开关%d" % k
    top = (1 << bits) - 1
    rows = [[rnd.randint(0, top) for _ in range(analog)] +
            [rnd.randint(0, 0xFFFF) for _ in range(words - analog)] for _ in range(blocks * frames)]
    h = {"HeaderSize": 92, "Major": 2, "Minor": 1, "Magic": "MV", "FrameWords": words,
         "Total_Line": analog, "Analog_Num": analog, "SW_Num": switches, "NumSamp": frames,
         "SampleRate": rate, "ADBit": bits, "TriggerTime": 45000.5,
         "PreBlocks": 1, "TriggerOffset": frames // 3, "TotalBlocks": blocks,
         "DataBytes": blocks * frames * words * 2, "CompressRatio": 1, "CompressType": 0,
         "CompressedBlocks": 0, "DataGap": 0, "TriggerKind": 0, "TriggerChannel": 0,
         "AlgorithmNo": 0, "TriggerType": 0}
    data = b"".join(struct.pack("<%dH" % words, *row) for row in rows)
    text = "试验记录：转子接地\r\n第二行"
    return fm.build_record_file(h, data, d, text), {"h": h, "d": d, "rows": rows, "text": text}


def expected_cell(rec, name_index, word_row, mode):
    """The table's cell of one trace in one frame, from the record alone."""
    h, d = rec["h"], rec["d"]
    analog = h["Analog_Num"]
    if name_index >= analog:
        b = name_index - analog
        w = word_row[analog + b // 16]
        return "高电平" if (w >> (b % 16)) & 1 else "低电平"
    c = name_index
    w = word_row[c]
    z0, full = d["VZero"], d["VMax"]
    span = full - z0
    digits = d["ChnDigiPoint[%d]" % c]
    if mode == "hex":
        return str(w)
    if mode == "direct":
        return "%.*f" % (digits, (w - z0) / span * 5.0)
    a, b = d["ChnCoeA[%d]" % c], d["ChnCoeB[%d]" % c]
    if d["ChnIDDC[%d]" % c] == 3:
        return "%.*f" % (digits, a + w * b)
    return "%.*f" % (digits, a + b * (w - z0) / span * 5.0)


def check_export(label, rec, data, mode):
    h, d, rows = rec["h"], rec["d"], rec["rows"]
    what = "%s %s:" % (label, mode)
    text = data.decode("gbk")
    head, sep, table = text.partition("\r\r\n")
    check(sep and head == rec["text"], "%s head %r" % (what, head))
    check("\n" not in table.replace("\r\n", ""), "%s every line ends in CR LF" % what)
    lines = table.split("\r\n")
    names = lines[0].split("\t")
    check(names[:2] == ["时间", "通道名："], "%s first line %r" % (what, names[:2]))
    analog, switches = h["Analog_Num"], h["SW_Num"]
    all_names = [d["ChnName[%d]" % c] for c in range(analog)] + [d["SWName[%d]" % k] for k in range(switches)]
    traces = names[2:]
    check(sorted(traces) == sorted(all_names), "%s every channel once: %r" % (what, traces))
    index = [all_names.index(n) for n in traces]
    units = lines[1].split("\t")
    want_units = ["(ms)", "点\\单位："]
    for i in index:
        if i >= analog:
            want_units.append("[开关量]")
        else:
            want_units.append({"hex": "[原始值]", "direct": "[直接AD]V"}.get(mode, d["ChnUnits[%d]" % i]))
    check(units == want_units, "%s unit line %r" % (what, units))
    frames = len(rows)
    check(len(lines) == 2 + frames, "%s %d frame lines" % (what, len(lines) - 2))
    z = h["PreBlocks"] * h["NumSamp"] + h["TriggerOffset"]
    rate = fm.f32(h["SampleRate"])
    bad = 0
    for q, line in enumerate(lines[2:]):
        cells = line.split("\t")
        want = ["%.2f" % ((q - z) * 1000.0 / rate), str(q + 1)] + [expected_cell(rec, i, rows[q], mode) for i in index]
        if cells != want:
            bad += 1
            if bad <= 3:
                check(False, "%s frame %d: %r, want %r" % (what, q + 1, cells, want))
    check(bad == 0, "%s %d frames differ" % (what, bad))
    check(lines[2 + z].split("\t")[0] == "0.00", "%s the trigger frame reads 0.00" % what)


RECORDS = [
    # label, bits, analog, switches, frames per block, blocks, rate
    ("12-bit", 12, 5, 18, 40, 3, 2000.0),
    ("16-bit", 16, 4, 3, 25, 4, 10000.0),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        for n, (label, bits, analog, switches, frames, blocks, rate) in enumerate(RECORDS):
            data, rec = make_record(bits, analog, switches, frames, blocks, rate, 7 + n)
            path = os.path.join(tmp, "F2024010112000%d.DAT" % n)
            with open(path, "wb") as f:
                f.write(data)
            for mode in ("eng", "direct", "hex"):
                out = os.path.join(tmp, "%s-%s.txt" % (label, mode))
                p = subprocess.run([args.tool, path, out, mode], capture_output=True)
                if not check(p.returncode == 0, "%s %s: the tool ended %d: %s" % (
                        label, mode, p.returncode, p.stderr.decode("utf-8", "replace"))):
                    continue
                with open(out, "rb") as f:
                    check_export(label, rec, f.read(), mode)
    print("%d checks passed, %d failed" % (counts.PASSED, counts.FAILED))
    return 1 if counts.FAILED else 0


if __name__ == "__main__":
    sys.exit(main())
