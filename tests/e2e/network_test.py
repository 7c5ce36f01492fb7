"""End-to-end tests of the network roles: real headless recorders on
loopback ports, driven and checked by the independent peers of
link_peers.py.

    network_test.py MOVANTA_EXE
"""

import glob
import shutil
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "interop"))

import formats  # noqa: E402
import link_peers as lp  # noqa: E402

EXE = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="movanta-net-")
BASE_PORT = 23000 + (os.getpid() % 200) * 20
FAILURES = []

# A trigger that fires on the simulated source, so that a run writes a
# record file to compare the link's blocks with.
ALGORITHM = (
    '[Algorithm]\n"ConfirmTriggerNum"=dword:00000004\n"IDStartAnalog"=dword:00000001\n'
    '"IDPreventSameAlgorithm"=dword:00000001\n"Algorithm_Num"=dword:00000001\n"Type0"=dword:00000005\n'
    '"UsedChn0"=dword:00000001\n"Channel0_0"=dword:00000000\n"SetPointNum0"=dword:00000001\n'
    '"SetPoint0_0"=hex:9a,99,99,99,99,99,b9,3f\n"PreRecordTime0"=dword:00000014\n'
    '"RecordTime0"=dword:000000c8\n"CompressRecordTime0"=dword:00000000\n')


# The trigger wants a whole number of samples per cycle divisible by 12.
TRIGGER_CARD = '"FrqSamp"=dword:00002ee0\n"NumSamp"=dword:00000258\n'


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, flush=True)
    return cond


class Recorder:
    """One headless recorder with its own settings root and log."""

    def __init__(self, name, movanta="", card="", extra="", args=(), port=None):
        self.root = os.path.join(WORK, name)
        self.records = os.path.join(self.root, "records")
        os.makedirs(os.path.join(self.root, "SOFTWARE"))
        os.makedirs(self.records)
        with open(os.path.join(self.root, "SOFTWARE", "Movanta.reg"), "w", encoding="utf-8") as f:
            f.write("[Movanta]\n" + movanta + "[Color]\n\"SavePath\"=\"%s/\"\n[ADCard]\n%s%s"
                    % (self.records, card, extra))
        self.station_port = port if port is not None else next_port()
        self.control_port = next_port()
        self.log_path = os.path.join(self.root, "out.txt")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            [EXE, "--headless", "--settings-dir", self.root, "-F", "--station-port", str(self.station_port),
             "--control-port", str(self.control_port)] + list(args),
            stdout=self.log, stderr=subprocess.STDOUT, cwd=self.root)
        self.wait_for("运行于")

    def text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for(self, needle, timeout=15.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if needle in self.text():
                return True
            if self.proc.poll() is not None and needle not in self.text():
                break
            time.sleep(0.05)
        check(False, "%s: never logged %r; log:\n%s" % (self.root, needle, self.text()))
        return False

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                check(False, "%s did not end on SIGTERM" % self.root)
        self.log.close()


_port = [BASE_PORT]


def next_port():
    _port[0] += 1
    return _port[0]


def dword(name, value):
    return '"%s"=dword:%08x\n' % (name, value)


def controller(rec):
    sock = socket.create_connection(("127.0.0.1", rec.control_port), timeout=10)
    greeting = struct.unpack("<iii", lp.recv_exact(sock, 12))
    return sock, greeting


def reply(sock, size=12):
    """The next reply, skipping the per-block status reports before it."""
    while True:
        head = lp.recv_exact(sock, 12)
        if struct.unpack_from("<i", head)[0] != 9 or size == 9:
            break
    return head + (lp.recv_exact(sock, size - 12) if size > 12 else b"")


def command(sock, code, argument=0, payload=b"", size=12):
    sock.sendall(lp.control_record(code, argument) + payload)
    return reply(sock, size)


def block_size(record):
    words, frames, _ = lp.record_shape(record)
    return (words * frames + 1) * 2


# ---------------------------------------------------------------- scenarios

def station_and_controller():
    """An idle station greets a console with its configuration and, a second
    later, the idle notice; a controller queries, starts and stops it; the
    console receives every block of the run."""
    st = Recorder("station", movanta=dword("NetworkStatus", 1))
    ctl, greeting = controller(st)
    check(greeting == (0, 1, 0), "greeting to the first controller: %r" % (greeting,))
    second, greeting2 = controller(st)
    check(greeting2[0] == 0 and greeting2[1] == 2, "greeting to a second controller: %r" % (greeting2,))
    second.close()

    con = socket.create_connection(("127.0.0.1", st.station_port), timeout=10)
    link = lp.LinkReader(con)
    kind, record, t3 = link.message(0)
    check(kind == 3 and len(record) == lp.CONFIG_SIZE, "first message kind %d" % kind)
    check(struct.unpack_from("<i", record)[0] == lp.CONFIG_SIZE, "record size field")
    kind, _, t2 = link.message(0)
    check(kind == 2 and 0.7 <= t2 - t3 <= 2.5, "idle notice kind %d after %.2f s" % (kind, t2 - t3))
    size = block_size(record)

    status = command(ctl, 8, size=44)
    code, variant, run, mode = struct.unpack_from("<iiii", status)
    start_time, = struct.unpack_from("<d", status, 16)
    start_num, = struct.unpack_from("<i", status, 24)
    card = status[28:44].split(b"\0")[0]
    now_ole = time.time() / 86400.0 + 25569.0
    check((code, variant, run, mode) == (8, 0, 0, 1), "status record %r" % ((code, variant, run, mode),))
    check(abs(start_time - now_ole) < 1.0 and start_num == 1 and card == b"ADCard",
          "status start time %f, count %d, card %r" % (start_time, start_num, card))

    check(struct.unpack("<iii", command(ctl, 3)) [:2] == (3, 1), "ToggleRecorder starts the recorder")
    kind, record2, _ = link.message(size)
    check(kind == 3 and len(record2) == lp.CONFIG_SIZE, "configuration again at the run's start: kind %d" % kind)
    seqs = []
    for _ in range(15):
        kind, block, _ = link.message(size)
        check(kind == 0 and len(block) == size, "raw block kind %d size %d" % (kind, len(block)))
        seqs.append(struct.unpack_from("<H", block)[0])
    check(seqs == list(range(seqs[0], seqs[0] + 15)), "block numbers follow each other: %r" % seqs)
    con.sendall(struct.pack("<H", seqs[-1]))  # an acknowledgement, only shown

    report = lp.recv_exact(ctl, 12)
    code, seq, run = struct.unpack("<iii", report)
    check(code == 9 and run == 1, "status report while the recorder runs: %r" % ((code, seq, run),))
    check(struct.unpack("<iii", command(ctl, 4))[:2] == (4, 1), "ToggleOscil during a recorder run changes nothing")
    check(struct.unpack("<iii", command(ctl, 3))[:2] == (3, 0), "ToggleRecorder stops the recorder")
    while True:
        kind, _, _ = link.message(size)
        if kind == 4:
            break
        check(kind == 0, "only blocks before the stop notice, got kind %d" % kind)

    # Configuration: read, sent back unchanged (applied), then a broken one.
    got = command(ctl, 2, size=lp.CONFIG_SIZE)
    check(formats.parse_config_record(got)["NumSamp"] == lp.record_shape(record)[1], "GetConfig record")
    check(struct.unpack("<iii", command(ctl, 1, lp.CONFIG_SIZE, got))[:2] == (1, 1), "SendConfig applied")
    bad = struct.pack("<i", 1234) + got[4:]
    check(struct.unpack("<iii", command(ctl, 1, lp.CONFIG_SIZE, bad))[:2] == (1, 0), "bad SendConfig rejected")

    # Network roles: console at a 9-character address, stand-alone, station.
    check(struct.unpack("<iii", command(ctl, 6, 9, b"127.0.0.9"))[:2] == (6, 2), "SetAsClient")
    check(struct.unpack_from("<i", command(ctl, 8, size=44), 12)[0] == 2, "status shows the console role")
    check(struct.unpack("<iii", command(ctl, 7))[:2] == (7, 0), "SetAsAlone")
    check(struct.unpack("<iii", command(ctl, 5))[:2] == (5, 1), "SetAsServer")
    # An address longer than any host name is not waited for.
    ctl.sendall(lp.control_record(6, 100000))
    ctl.settimeout(5)
    try:
        dropped = ctl.recv(12) == b""
    except ConnectionResetError:
        dropped = True
    check(dropped, "an oversized SetAsClient drops the connection")
    ctl.close()
    con.close()
    st.stop()
    check("受控于 127.0.0.1" in st.text() and "脱离遥控方 127.0.0.1" in st.text(), "control taken and left logged")
    check("ServerIP\"=\"127.0.0.9\"" in open(os.path.join(st.root, "SOFTWARE", "Movanta.reg"), encoding="utf-8").read(),
          "SetAsClient's address saved as ServerIP")
    return record


def compressed_station(dpcm):
    """With compression on, packed blocks unpack to exactly S bytes (after
    the inverse predictive coding for kind 5), and the frames equal those of
    the record the station wrote from the same blocks."""
    st = Recorder("packed%d" % dpcm,
                  movanta=dword("NetworkStatus", 1) + dword("ServerCompress", 1) + dword("ServerDPCM", dpcm)
                  + dword("EndBlock", 80),
                  card=TRIGGER_CARD + dword("SimulateInterval", 20), extra=ALGORITHM)
    con = socket.create_connection(("127.0.0.1", st.station_port), timeout=10)
    link = lp.LinkReader(con)
    kind, record, _ = link.message(0)
    ctl, _ = controller(st)
    command(ctl, 3)
    words, frames, analog = lp.record_shape(record)
    size = (words * frames + 1) * 2
    stream = bytearray()
    kinds = set()
    while True:
        kind, payload, _ = link.message(size, timeout=30)
        if kind == 4:
            break
        if kind in (2, 3):
            continue
        kinds.add(kind)
        if kind in (1, 5):
            check(len(payload) < size, "packed length %d below S %d" % (len(payload), size))
            block = lp.lzss_unpack(payload, size)
            if not check(block is not None and len(block) == size, "packed block unpacks to S bytes"):
                break
            if kind == 5:
                block = lp.predictive_decode(block, words, frames, analog)
        else:
            block = payload
        stream += block[2:]
    want = 5 if dpcm else 1
    check(kinds == {want}, "kinds sent with DPCM %d: %r" % (dpcm, kinds))
    ctl.close()
    con.close()
    st.stop()
    files = sorted(glob.glob(os.path.join(st.records, "**", "*.DAT"), recursive=True))
    if check(files, "the station wrote a fault record"):
        _, samples, _, _ = formats.parse_record_file(open(files[0], "rb").read())
        check(len(samples) > 0 and bytes(samples) in bytes(stream),
              "the record's frames are a run of the blocks received (DPCM %d)" % dpcm)
    return record


JOIN_AT = 65530


def independent_station(record):
    """A station written here feeds a headless console raw, packed and
    predictive-packed blocks, and malformed ones; the console acknowledges
    exactly the good ones, in order, logs the station's summary, and the
    record it writes holds the frames that were sent."""
    words, frames, analog = lp.record_shape(record)
    size = (words * frames + 1) * 2
    # Blocks taken from a simulated run (they fire the trigger); numbered anew.
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    port = next_port()
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    total = 60
    con = Recorder("console", movanta=dword("NetworkStatus", 2) + dword("EndBlock", total)
                   + '"ServerIP"="127.0.0.1"\n', card=TRIGGER_CARD, extra=ALGORITHM, args=["--start", "--quit-when-idle"], port=port)
    listener.settimeout(15)
    peer, _ = listener.accept()
    # Frames like the simulated source's: a sine on channel 0 that the
    # trigger sees, the others ramps.
    import math
    sent_frames = bytearray()
    peer.sendall(b"\x03" + record)
    peer.sendall(b"\x02")
    acks = []
    expected = []
    for n in range(total):
        vals = []
        for s in range(frames):
            t = n * frames + s
            for k in range(words):
                if k == 0:
                    vals.append(2048 + int(1800 * math.sin(2 * math.pi * t / 200.0)))
                else:
                    vals.append((t * (k + 1)) & 0x0FFF)
        # The console joins a station that has been running: its numbers
        # start far from 0 and wrap past 65535.
        seq = (JOIN_AT + n) & 0xFFFF
        block = struct.pack("<H", seq) + struct.pack("<%dH" % len(vals), *vals)
        style = n % 4
        if n == 7:
            # a length of S or more is ignored; the next byte is a kind byte
            peer.sendall(b"\x01" + struct.pack("<i", size))
        if n == 11:
            # a stream that unpacks to fewer than S bytes is dropped unacknowledged
            short = lp.lzss_pack(bytes(size - 2))
            peer.sendall(b"\x01" + struct.pack("<i", len(short)) + short)
        if style == 0:
            peer.sendall(b"\x00" + block)
        elif style == 1:
            packed = lp.lzss_pack(block)
            peer.sendall(b"\x01" + struct.pack("<i", len(packed)) + packed if len(packed) < size else b"\x00" + block)
        elif style == 2:
            packed = lp.lzss_pack(lp.predictive_encode(block, words, frames, analog))
            check(len(packed) < size, "predictive coding pays on this block")
            msg = b"\x05" + struct.pack("<i", len(packed)) + packed
            # split into 1-byte pieces
            for i in range(len(msg)):
                peer.send(msg[i:i + 1])
        else:
            peer.sendall(bytes([6 + n % 250]) + block)  # kinds above 5 are raw blocks
        expected.append(seq)
        sent_frames += block[2:]
        peer.settimeout(10)
        try:
            acks.append(struct.unpack("<H", lp.recv_exact(peer, 2))[0])
        except (EOFError, OSError, TimeoutError):
            break
    peer.close()
    listener.close()
    try:
        con.proc.wait(30)
    except subprocess.TimeoutExpired:
        check(False, "the console did not end after %d blocks; acknowledged %r" % (total, acks))
    con.stop()
    text = con.text()
    check(acks == expected[:total], "console acknowledgements %r" % acks[:20])
    check("采集站配置:AD板总通道=%d" % words in text, "station summary line in the console's log")
    check("运行结束: 处理块数=%d, 总块数=%d," % (total, total) in text, "console processed %d blocks" % total)
    check("数据有丢失" not in text, "joining a running station is no data loss")
    files = sorted(glob.glob(os.path.join(con.records, "**", "*.DAT"), recursive=True))
    if check(files, "the console wrote a fault record from the station's blocks"):
        _, samples, _, _ = formats.parse_record_file(open(files[0], "rb").read())
        check(len(samples) > 0 and bytes(samples) in bytes(sent_frames), "the console's record holds the frames sent")


def many_consoles():
    """Eight consoles get every block at full rate while a ninth stops
    reading; the station drops the ninth once its backlog passes the bound
    and its memory stays bounded."""
    st = Recorder("fanout", movanta=dword("NetworkStatus", 1),
                  card=dword("NumSamp", 4000) + dword("SimulateInterval", 10))
    stalled = socket.socket()
    stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stalled.connect(("127.0.0.1", st.station_port))
    results = [None] * 8
    stop = threading.Event()

    def reader(i):
        s = socket.create_connection(("127.0.0.1", st.station_port), timeout=10)
        link = lp.LinkReader(s)
        seqs = []
        size = 0
        try:
            while not stop.is_set():
                kind, payload, _ = link.message(size, timeout=10)
                if kind == 3:
                    size = block_size(payload)
                elif kind == 0:
                    seqs.append(struct.unpack_from("<H", payload)[0])
        except (EOFError, OSError, TimeoutError):
            pass
        results[i] = seqs
        s.close()

    threads = [threading.Thread(target=reader, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    time.sleep(0.5)
    ctl, _ = controller(st)
    command(ctl, 3)
    dropped = st.wait_for("接收过慢", timeout=30)
    peak = st.rss_kib()
    time.sleep(1.0)
    command(ctl, 3)
    time.sleep(0.5)
    stop.set()
    for t in threads:
        t.join(30)
    ctl.close()
    stalled.close()
    st.stop()
    check(dropped, "the stalled console was dropped")
    check(peak < 400 * 1024, "station memory %d KiB while a console stalls" % peak)
    for i, seqs in enumerate(results):
        ok = seqs and len(seqs) > 50 and all((b - a) & 0xFFFF == 1 for a, b in zip(seqs, seqs[1:]))
        check(ok, "console %d got every block (%d blocks)" % (i, len(seqs or [])))


def refused_peer():
    """A peer outside RemoteAllow is closed at once and named in the log;
    a busy station port makes SetAsServer fall back to stand-alone."""
    st = Recorder("allow", movanta='"RemoteAllow"="10.1.2.0/24, 192.168.7.7"\n')
    s = socket.create_connection(("127.0.0.1", st.control_port), timeout=10)
    s.settimeout(5)
    try:
        closed = s.recv(12) == b""
    except ConnectionResetError:
        closed = True
    check(closed, "a peer outside the allow list gets no greeting")
    st.wait_for("拒绝连接: 127.0.0.1")
    st.stop()

    blocker = socket.socket()
    blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    busy = next_port()
    blocker.bind(("0.0.0.0", busy))
    blocker.listen(1)
    st = Recorder("busy", port=busy)
    ctl, _ = controller(st)
    check(struct.unpack("<iii", command(ctl, 5))[:2] == (5, 0), "SetAsServer on a busy port replies stand-alone")
    ctl.close()
    st.stop()
    blocker.close()


def fresh_install_is_local():
    """Without RemoteAllow in its settings a recorder takes control only from
    this machine, and its log says how to open it to the network."""
    rec = Recorder("fresh")
    rec.wait_for("只接受本机的连接")
    local = None
    try:
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.connect(("192.0.2.1", 9))  # no packet is sent; it picks the outward address
        local = probe.getsockname()[0]
        probe.close()
    except OSError:
        pass
    if local and not local.startswith("127."):
        s = socket.create_connection((local, rec.control_port), timeout=10, source_address=(local, 0))
        s.settimeout(5)
        try:
            closed = s.recv(12) == b""
        except ConnectionResetError:
            closed = True
        check(closed, "a fresh install refuses a controller at %s" % local)
        rec.wait_for("拒绝连接: %s" % local)
        s.close()
    else:
        print("note: no address besides loopback here; only the log line was checked")
    ctl, greeting = controller(rec)
    check(greeting[0] == 0, "a fresh install takes a controller on this machine: %r" % (greeting,))
    ctl.close()
    rec.stop()


def main():
    station_and_controller()
    # This station's record carries the trigger, so the console records too.
    record = compressed_station(1)
    compressed_station(0)
    independent_station(record)
    many_consoles()
    refused_peer()
    fresh_install_is_local()
    if FAILURES:
        print("%d failure(s); the recorders' folders are kept in %s" % (len(FAILURES), WORK))
        sys.exit(1)
    shutil.rmtree(WORK, ignore_errors=True)
    print("all network scenarios passed")


if __name__ == "__main__":
    main()
