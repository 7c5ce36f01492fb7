"""Stand-alone reader/writer for the configuration record, the .FCG file and
the record file, written from the format description only.

The configuration record is represented as a flat dict whose keys are the
field names as `movanta-rec config` prints them ("ChnName[3]",
"Algorithm[2].SetPoint[7]", ...).  Values are int, float (already rounded to
float32), str (GBK decoded up to the NUL) or bytes (opaque carried fields,
printed in hex by the tool).
"""

import struct

CONFIG_SIZE = 39784
FCG_MAGIC = b"FCfg"
FCG_SIZE = 4 + CONFIG_SIZE
HEADER_SIZE = 92
HEADER_MAGIC = b"MV"

NUM_LINES = 100
NUM_SWITCHES = 192
NUM_CHANNELS = 100
NUM_ALGORITHMS = 60
NUM_SCHEDULES = 10
BLACK_COLOURS = 72
ALL_COLOURS = 144

# kind -> (struct code, size); "text" and "hex" carry their size separately
_SCALARS = {
    "i32": ("<i", 4),
    "i16": ("<h", 2),
    "u16": ("<H", 2),
    "u8": ("<B", 1),
    "f32": ("<f", 4),
}


def f32(x):
    """The float32 value nearest to x, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def _carried_colours(colour_num):
    """How many int32 of the 144-entry colour image travel in the record."""
    return max(0, min(ALL_COLOURS, 2 * colour_num))


def config_layout(colour_num):
    """Ordered list of (name, offset, kind, size) for a record whose
    ColorNum is colour_num.  Bytes not listed are reserved."""
    L = []

    def add(name, off, kind, size=None):
        L.append((name, off, kind, size if size is not None else _SCALARS[kind][1]))

    add("RecordSize", 0, "i32")
    add("RecordMagic1", 4, "i16")
    add("RecordMagic2", 6, "i16")
    add("Variant", 8, "i32")
    add("ADCardName", 12, "text", 16)
    for i, n in enumerate(["IOBase", "IRQNum"]):
        add(n, 28 + 2 * i, "u16")
    for i, n in enumerate(["NumBuf", "BegChn", "NumChn", "AmpGain"]):
        add(n, 32 + 2 * i, "i16")
    for i, n in enumerate(["PhysAddr", "NumSamp", "FrqSamp", "DriverStartParam", "SimulateAD"]):
        add(n, 40 + 4 * i, "i32")
    for i, n in enumerate(["ChnFrq", "VZero", "VMax"]):
        add(n, 60 + 4 * i, "f32")
    add("ADBit", 72, "i32")
    add("ColorNum", 76, "i32")
    for k in range(_carried_colours(colour_num)):
        name = "Color[%d]" % k if k < BLACK_COLOURS else "Color_[%d]" % (k - BLACK_COLOURS)
        add(name, 80 + 4 * k, "i32")
    for i, n in enumerate(["ScreenFontName", "WMFFontName", "PrinterFontName"]):
        add(n, 656 + 16 * i, "text", 16)
    for i, n in enumerate(["ScreenFontSize", "WMFFontSize", "PrinterFontSize"]):
        add(n, 704 + 4 * i, "i32")
    for i, n in enumerate(["ScreenFontStyle", "WMFFontStyle", "PrinterFontStyle"]):
        add(n, 716 + i, "u8")
    for i, n in enumerate(["Bus_Num", "Line_Num", "Total_Line", "Analog_Num", "SW_Num", "Reserved740"]):
        add(n, 720 + 4 * i, "i32")
    for i in range(101):
        add("LineStart[%d]" % i, 744 + 4 * i, "i32")
    for i in range(100):
        add("ChannelOrder[%d]" % i, 1148 + 4 * i, "i32")
    add("ACFrq", 1548, "f32")
    add("EnvTemp", 1552, "f32")
    add("TotalPages", 1556, "i32")
    add("CompressRatio", 1560, "i32")
    add("CompressType", 1564, "i32")
    for i in range(NUM_LINES):
        b = 1568 + 64 * i
        add("AName[%d]" % i, b, "text", 32)
        add("Units[%d]" % i, b + 32, "text", 16)
        add("LineReserved[%d]" % i, b + 48, "i32")
        add("APhaseNum[%d]" % i, b + 52, "i32")
        add("AStartID[%d]" % i, b + 56, "i32")
        add("Members[%d]" % i, b + 60, "hex", 4)
    for i in range(NUM_SWITCHES):
        b = 7968 + 68 * i
        add("SWName[%d]" % i, b, "text", 32)
        add("SWReserved1[%d]" % i, b + 32, "i32")
        add("SWStartID[%d]" % i, b + 36, "i32")
        add("SWReserved2[%d]" % i, b + 40, "i32")
        for j, n in enumerate(["SWPageNo", "SWPreRecordTime", "SWRecordTime",
                               "SWCompressRecordTime", "SWBCompressType", "SWYWeight"]):
            add("%s[%d]" % (n, i), b + 44 + 4 * j, "i32")
    for i in range(NUM_CHANNELS):
        b = 21024 + 88 * i
        add("ChnName[%d]" % i, b, "text", 32)
        add("ChnUnits[%d]" % i, b + 32, "text", 16)
        add("ChnGroupNo[%d]" % i, b + 48, "i32")
        add("ChnCoeA[%d]" % i, b + 52, "f32")
        add("ChnCoeB[%d]" % i, b + 56, "f32")
        add("ChnPageNo[%d]" % i, b + 60, "i32")
        add("ChnIDDC[%d]" % i, b + 64, "i32")
        add("ChnPreAmp[%d]" % i, b + 68, "f32")
        for j, n in enumerate(["ChnACompressType", "ChnDigiPoint", "ChnYWeight", "ChnAxialZero"]):
            add("%s[%d]" % (n, i), b + 72 + 4 * j, "i32")
    for i, n in enumerate(["MaxBlock", "FaultBlockNum", "CompressFaultBlockNum", "FileNum",
                           "MovantaDispFrq", "XZoom", "DisplayWidth", "Algorithm_Num",
                           "TriggerUpNum", "TriggerTimeRange"]):
        add(n, 29824 + 4 * i, "i32")
    for i in range(NUM_ALGORITHMS):
        b = 29864 + 160 * i
        p = "Algorithm[%d]." % i
        add(p + "Type", b, "i32")
        add(p + "Name", b + 4, "text", 16)
        add(p + "UsedChn", b + 20, "i32")
        for j in range(8):
            add(p + "Channel[%d]" % j, b + 24 + 4 * j, "i32")
        add(p + "SetPointNum", b + 56, "i32")
        for j in range(12):
            add(p + "SetPoint[%d]" % j, b + 60 + 4 * j, "f32")
        add(p + "PreRecordTime", b + 108, "i32")
        add(p + "RecordTime", b + 112, "i32")
        add(p + "CompressRecordTime", b + 116, "i32")
        add(p + "AssAnalogChnNum", b + 120, "i32")
        for j in range(4):
            add(p + "AssAnalogChn[%d]" % j, b + 124 + 4 * j, "i32")
        add(p + "AssSWChnNum", b + 140, "i32")
        for j in range(4):
            add(p + "AssSWChn[%d]" % j, b + 144 + 4 * j, "i32")
    for i, n in enumerate(["IDStartBin", "IDStartAnalog", "IDPreventSameAlgorithm", "PIDMode"]):
        add(n, 39464 + 4 * i, "i32")
    for i, n in enumerate(["IOBaseDA", "DABit", "IOBaseIO"]):
        add(n, 39480 + 2 * i, "u16")
    for i, n in enumerate(["ADiChn", "DAiChn", "DAEnable"]):
        add(n, 39492 + 4 * i, "i32")
    for i, n in enumerate(["SV", "M", "Kp", "Ti", "Td"]):
        add(n, 39504 + 4 * i, "f32")
    for i, n in enumerate(["IDIncludeDate", "IDIncludePageNo", "PrintScaleNum"]):
        add(n, 39524 + 4 * i, "i32")
    for i, n in enumerate(["PageSpaceLeftCM", "PageSpaceRightCM", "PageSpaceUpCM",
                           "PageSpaceBottomCM", "LineSpaceCM", "PerPointCM", "PerSampTime"]):
        add(n, 39536 + 4 * i, "f32")
    for i, n in enumerate(["WavePage", "IDWaveColor", "IDGraphInst", "IDFixedScale", "IDAutoCover"]):
        add(n, 39564 + 4 * i, "i32")
    for i in range(NUM_SCHEDULES):
        add("Schedule[%d]" % i, 39584 + 20 * i, "hex", 20)
    return L


def decode_text(raw):
    """A fixed text field: up to its NUL or the end of the field, GBK."""
    end = raw.find(b"\0")
    if end >= 0:
        raw = raw[:end]
    return raw.decode("gbk")


def encode_text(text, size):
    """GBK, cut (at a character boundary) so that the field keeps its NUL."""
    out = b""
    for ch in text:
        enc = ch.encode("gbk")
        if len(out) + len(enc) > size - 1:
            break
        out += enc
    return out.ljust(size, b"\0")


def parse_config_record(data):
    data = bytes(data)
    if len(data) < CONFIG_SIZE:
        raise ValueError("configuration record of %d bytes, want %d" % (len(data), CONFIG_SIZE))
    colour_num = struct.unpack_from("<i", data, 76)[0]
    d = {}
    for name, off, kind, size in config_layout(colour_num):
        if kind == "text":
            d[name] = decode_text(data[off:off + size])
        elif kind == "hex":
            d[name] = data[off:off + size]
        else:
            d[name] = struct.unpack_from(_SCALARS[kind][0], data, off)[0]
    return d


def build_config_record(d):
    buf = bytearray(CONFIG_SIZE)
    for name, off, kind, size in config_layout(d["ColorNum"]):
        v = d[name]
        if kind == "text":
            buf[off:off + size] = encode_text(v, size)
        elif kind == "hex":
            if len(v) != size:
                raise ValueError("%s: want %d bytes" % (name, size))
            buf[off:off + size] = v
        else:
            struct.pack_into(_SCALARS[kind][0], buf, off, v)
    return bytes(buf)


def build_fcg(d_or_record):
    rec = d_or_record if isinstance(d_or_record, (bytes, bytearray)) else build_config_record(d_or_record)
    return FCG_MAGIC + bytes(rec)


def parse_fcg(data):
    if len(data) != FCG_SIZE:
        raise ValueError("configuration file of %d bytes, want %d" % (len(data), FCG_SIZE))
    if data[:4] != FCG_MAGIC:
        raise ValueError("configuration file without FCfg")
    return parse_config_record(data[4:])


# ---------------------------------------------------------------- record file

HEADER_FIELDS = [
    ("HeaderSize", "i"), ("Major", "h"), ("Minor", "h"), ("Magic", "2s"),
    ("FrameWords", "h"), ("Total_Line", "i"), ("Analog_Num", "i"), ("SW_Num", "i"),
    ("NumSamp", "i"), ("SampleRate", "f"), ("ADBit", "i"), ("TriggerTime", "d"),
    ("PreBlocks", "i"), ("TriggerOffset", "i"), ("TotalBlocks", "i"), ("DataBytes", "i"),
    ("CompressRatio", "i"), ("CompressType", "i"), ("CompressedBlocks", "i"),
    ("DataGap", "i"), ("TriggerKind", "i"), ("TriggerChannel", "i"),
    ("AlgorithmNo", "i"), ("TriggerType", "i"),
]
_HEADER_FMT = "<" + "".join(code for _, code in HEADER_FIELDS)
assert struct.calcsize(_HEADER_FMT) == HEADER_SIZE


def parse_header(data):
    if len(data) < HEADER_SIZE:
        raise ValueError("record file shorter than its header")
    values = struct.unpack_from(_HEADER_FMT, data, 0)
    h = dict(zip((n for n, _ in HEADER_FIELDS), values))
    h["Magic"] = h["Magic"].decode("latin-1")
    return h


def build_header(h):
    vals = []
    for name, code in HEADER_FIELDS:
        v = h.get(name, "MV") if name == "Magic" else h[name]
        vals.append(v.encode("latin-1") if name == "Magic" else v)
    return struct.pack(_HEADER_FMT, *vals)


def parse_record_file(data):
    """-> (header dict, data bytes, config bytes, user text).  A file that
    ends right after the configuration record has no user text ("")."""
    data = bytes(data)
    h = parse_header(data)
    if h["HeaderSize"] != HEADER_SIZE or h["Magic"] != "MV":
        raise ValueError("not a current record file")
    pos = HEADER_SIZE
    n = h["DataBytes"]
    if n < 0 or pos + n > len(data):
        raise ValueError("sample data truncated")
    samples = data[pos:pos + n]
    pos += n
    if pos + 4 > len(data):
        raise ValueError("configuration record missing")
    cfg_size = struct.unpack_from("<i", data, pos)[0]
    if cfg_size != CONFIG_SIZE or pos + cfg_size > len(data):
        raise ValueError("configuration record of size %d" % cfg_size)
    config = data[pos:pos + cfg_size]
    pos += cfg_size
    text = ""
    if pos < len(data):
        if pos + 4 > len(data):
            raise ValueError("user text length truncated")
        L = struct.unpack_from("<i", data, pos)[0]
        pos += 4
        if L < 0 or pos + L != len(data):
            raise ValueError("user text length %d does not fit the file" % L)
        text = data[pos:pos + L].decode("gbk")
    return h, samples, config, text


def build_record_file(header, samples, config, user_text, with_length=True):
    """Header, data, configuration record, int32 L, GBK text.  DataBytes and
    HeaderSize are taken from the header dict as given (so that a caller can
    write an inconsistent file on purpose)."""
    if isinstance(config, dict):
        config = build_config_record(config)
    out = build_header(header) + bytes(samples) + bytes(config)
    if with_length:
        t = user_text.encode("gbk")
        out += struct.pack("<i", len(t)) + t
    return out
