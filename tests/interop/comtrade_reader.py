"""A plain COMTRADE reader (IEEE C37.111-1999/2013), written from the format
description alone: the configuration file, the four data file formats and the
single-file .cff.  It reads what a careful writer produces and refuses
anything else with an exception, so that a test learns about every liberty
an export takes.
"""

import datetime
import re
import struct

FORMATS = ("ASCII", "BINARY", "BINARY32", "FLOAT32")


def _date(date, time):
    """dd/mm/yyyy and hh:mm:ss.ssssss (6 or 9 digits) -> (datetime, digits)."""
    d, m, y = (int(v) for v in date.split("/"))
    hh, mm, rest = time.split(":")
    ss, frac = rest.split(".")
    if len(frac) not in (6, 9):
        raise ValueError("time %r: 6 or 9 fraction digits expected" % time)
    us = int(frac[:6])
    return datetime.datetime(y, m, d, int(hh), int(mm), int(ss), us), len(frac)


def parse_cfg(text):
    """The text of a .cfg (already decoded) -> dict."""
    if not text.endswith("\r\n"):
        raise ValueError("a .cfg ends its last line with CR LF")
    lines = text[:-2].split("\r\n")
    if any("\n" in ln or "\r" in ln for ln in lines):
        raise ValueError("a line break other than CR LF")
    it = iter(lines)
    c = {}
    station, device, rev = next(it).split(",")
    c["station"], c["device"], c["rev"] = station, device, int(rev)
    if c["rev"] not in (1999, 2013):
        raise ValueError("revision %r" % rev)
    tt, na, nd = next(it).split(",")
    if not (na.endswith("A") and nd.endswith("D")):
        raise ValueError("channel counts %r" % [tt, na, nd])
    na, nd = int(na[:-1]), int(nd[:-1])
    if int(tt) != na + nd:
        raise ValueError("TT %s is not %d + %d" % (tt, na, nd))
    c["analog"] = []
    for i in range(na):
        f = next(it).split(",")
        if len(f) != 13 or int(f[0]) != i + 1:
            raise ValueError("analog channel line %d: %r" % (i + 1, f))
        if f[12] not in ("P", "S", "p", "s"):
            raise ValueError("PS field %r" % f[12])
        c["analog"].append({
            "id": f[1], "ph": f[2], "ccbm": f[3], "uu": f[4], "a": float(f[5]), "b": float(f[6]),
            "skew": float(f[7]), "min": float(f[8]), "max": float(f[9]),
            "primary": float(f[10]), "secondary": float(f[11]), "ps": f[12]})
    c["digital"] = []
    for i in range(nd):
        f = next(it).split(",")
        if len(f) != 5 or int(f[0]) != i + 1 or f[4] not in ("0", "1"):
            raise ValueError("digital channel line %d: %r" % (i + 1, f))
        c["digital"].append({"id": f[1], "ph": f[2], "ccbm": f[3], "y": int(f[4])})
    c["lf"] = float(next(it))
    nrates = int(next(it))
    c["rates"] = []
    for _ in range(max(nrates, 1)):
        samp, end = next(it).split(",")
        c["rates"].append((float(samp), int(end)))
    if nrates == 0:
        c["rates"] = []
    c["first"], d1 = _date(*next(it).split(","))
    c["trigger"], d2 = _date(*next(it).split(","))
    c["ns"] = max(d1, d2) == 9
    c["ft"] = next(it)
    if c["ft"] not in FORMATS or (c["rev"] == 1999 and c["ft"] not in ("ASCII", "BINARY")):
        raise ValueError("data file type %r in revision %d" % (c["ft"], c["rev"]))
    c["timemult"] = float(next(it))
    if c["rev"] == 2013:
        c["time_code"], c["local_code"] = next(it).split(",")
        for code in (c["time_code"], c["local_code"]):
            if not re.fullmatch(r"[+-]?\d{1,2}(h\d\d)?|0", code):
                raise ValueError("time code %r" % code)
        c["tmq"], c["leapsec"] = next(it).split(",")
    if next(it, None) is not None:
        raise ValueError("lines after the last field")
    return c


def _sample_bytes(c):
    value = 2 if c["ft"] == "BINARY" else 4
    return 8 + value * len(c["analog"]) + 2 * ((len(c["digital"]) + 15) // 16)


def parse_dat(c, data):
    """-> list of (n, timestamp or None, [stored analog values], [digital bits])."""
    na, nd = len(c["analog"]), len(c["digital"])
    out = []
    if c["ft"] == "ASCII":
        text = data.decode("ascii")
        if text and not text.endswith("\r\n"):
            raise ValueError("ASCII data end with CR LF")
        for line in text.split("\r\n")[:-1]:
            f = line.split(",")
            if len(f) != 2 + na + nd:
                raise ValueError("data line with %d fields" % len(f))
            ts = int(f[1]) if f[1] != "" else None
            xs = [int(v) for v in f[2:2 + na]]
            bits = [int(v) for v in f[2 + na:]]
            if any(b not in (0, 1) for b in bits):
                raise ValueError("digital value not 0 or 1")
            out.append((int(f[0]), ts, xs, bits))
        return out
    size = _sample_bytes(c)
    if len(data) % size:
        raise ValueError("%d data bytes are not whole samples of %d" % (len(data), size))
    code = {"BINARY": "h", "BINARY32": "i", "FLOAT32": "f"}[c["ft"]]
    words = (nd + 15) // 16
    fmt = "<II%d%s%dH" % (na, code, words)
    for off in range(0, len(data), size):
        v = struct.unpack_from(fmt, data, off)
        n, ts, xs, ws = v[0], v[1], list(v[2:2 + na]), v[2 + na:]
        if c["ft"] == "BINARY" and -32768 in xs:
            raise ValueError("sample %d: -32768 marks a missing value" % n)
        if c["ft"] == "BINARY32" and -2147483648 in xs:
            raise ValueError("sample %d: 0x80000000 marks a missing value" % n)
        bits = [(ws[k // 16] >> (k % 16)) & 1 for k in range(nd)]
        unused = ws[-1] >> (nd % 16) if words and nd % 16 else 0
        if unused:
            raise ValueError("sample %d: bits beyond the last digital channel set" % n)
        out.append((n, None if ts == 0xFFFFFFFF else ts, xs, bits))
    return out


def sample_seconds(c, count):
    """Seconds of each sample after the first, from the sampling rates: a
    sample comes 1/rate after the one before it, at the rate of the segment
    it belongs to."""
    t = [0.0] * count
    for i in range(1, count):
        n = i + 1  # 1-based sample number
        rate = next(samp for samp, end in c["rates"] if n <= end)
        t[i] = t[i - 1] + 1.0 / rate
    return t


def load_pair(cfg_path, dat_path, encoding):
    with open(cfg_path, "rb") as f:
        c = parse_cfg(f.read().decode(encoding))
    with open(dat_path, "rb") as f:
        c["samples"] = parse_dat(c, f.read())
    return c


_HEADING = re.compile(rb"--- file type: (CFG|INF|HDR|DAT)(?: (ASCII|BINARY|BINARY32|FLOAT32))?(?:: (\d+))? ---\r\n")


def load_cff(path):
    """-> (cfg dict with samples, hdr text)."""
    with open(path, "rb") as f:
        raw = f.read()
    parts, pos = {}, 0
    while pos < len(raw):
        m = _HEADING.match(raw, pos)
        if not m:
            raise ValueError("no part heading at byte %d" % pos)
        kind = m.group(1).decode()
        start = m.end()
        if kind == "DAT":
            ft = m.group(2).decode()
            end = start + int(m.group(3)) if m.group(3) else len(raw)
            if end != len(raw):
                raise ValueError("DAT part of %d bytes, %d present" % (end - start, len(raw) - start))
            parts["DAT"], parts["DATFT"] = raw[start:end], ft
            break
        nxt = raw.find(b"--- file type: ", start)
        if nxt < 0:
            raise ValueError("part %s without an end" % kind)
        parts[kind] = raw[start:nxt]
        pos = nxt
    for k in ("CFG", "INF", "HDR", "DAT"):
        if k not in parts:
            raise ValueError("no %s part" % k)
    c = parse_cfg(parts["CFG"].decode("utf-8"))
    if parts["DATFT"] != c["ft"]:
        raise ValueError("DAT heading %s, configuration %s" % (parts["DATFT"], c["ft"]))
    c["samples"] = parse_dat(c, parts["DAT"])
    hdr = parts["HDR"].decode("utf-8")
    if not hdr.endswith("\r\n"):
        raise ValueError("HDR part without its closing line break")
    return c, hdr[:-2]
