"""Independent peers of the recorder's network links, written from the wire
formats alone: an LZSS packer and unpacker, the predictive coding, the
station's and the console's message framing, and the remote-control records.
Nothing here is shared with the program's own code."""

import socket
import struct
import time

CONFIG_SIZE = 39784
WINDOW = 4096
MIN_MATCH = 3
MAX_MATCH = 258


# ---------------------------------------------------------------- LZSS

class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        self.acc = (self.acc << bits) | (value & ((1 << bits) - 1))
        self.n += bits
        while self.n >= 8:
            self.n -= 8
            self.out.append((self.acc >> self.n) & 0xFF)
        self.acc &= (1 << self.n) - 1

    def done(self):
        if self.n:
            self.out.append((self.acc << (8 - self.n)) & 0xFF)
        return bytes(self.out)


def lzss_pack(data):
    """Greedy packer with a hash of the next three bytes; any valid stream
    will do, it need not be the one the recorder would write."""
    bits = _Bits()
    heads = {}
    i = 0
    n = len(data)
    while i < n:
        best_len, best_at = 0, 0
        if i + MIN_MATCH <= n:
            key = data[i:i + 3]
            for j in reversed(heads.get(key, [])[-16:]):
                # the source must still be in the window, and its window
                # position (j + 1) mod 4096 must not be 0, the end marker
                if i - j >= WINDOW - MAX_MATCH or (j + 1) % WINDOW == 0:
                    continue
                length = 0
                while length < MAX_MATCH and i + length < n and data[j + length] == data[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_at = length, j
        if best_len >= MIN_MATCH:
            bits.put(0, 1)
            bits.put((best_at + 1) % WINDOW, 12)
            bits.put(best_len - MIN_MATCH, 8)
            step = best_len
        else:
            bits.put(1, 1)
            bits.put(data[i], 8)
            step = 1
        for k in range(i, min(i + step, n - 2)):
            heads.setdefault(data[k:k + 3], []).append(k)
        i += step
    bits.put(0, 1)
    bits.put(0, 12)
    return bits.done()


def lzss_unpack(stream, limit):
    """Returns the decoded bytes, or None when the stream ends early or
    decodes to more than `limit` bytes."""
    window = bytearray(WINDOW)
    pos = 1
    out = bytearray()
    bitpos = 0
    total = len(stream) * 8

    def take(k):
        nonlocal bitpos
        if bitpos + k > total:
            return None
        v = 0
        for _ in range(k):
            v = (v << 1) | ((stream[bitpos >> 3] >> (7 - (bitpos & 7))) & 1)
            bitpos += 1
        return v

    while True:
        flag = take(1)
        if flag is None:
            return None
        if flag:
            b = take(8)
            if b is None:
                return None
            out.append(b)
            window[pos] = b
            pos = (pos + 1) % WINDOW
        else:
            p = take(12)
            if p is None:
                return None
            if p == 0:
                return bytes(out)
            length = take(8)
            if length is None:
                return None
            for _ in range(length + MIN_MATCH):
                b = window[p]
                out.append(b)
                window[pos] = b
                pos = (pos + 1) % WINDOW
                p = (p + 1) % WINDOW
        if len(out) > limit:
            return None


# ---------------------------------------------------------------- predictive coding

def _gray(x):
    return x ^ (x >> 1)


def _ungray(g):
    x = 0
    while g:
        x ^= g
        g >>= 1
    return x


def words_of(block):
    return list(struct.unpack("<%dH" % (len(block) // 2), block))


def predictive_encode(block, words, frames, analog):
    v = words_of(block)
    out = bytearray(len(block))
    out[0:2] = block[0:2]
    for k in range(words):
        base = 2 + k * 2 * frames
        prev = None
        for s in range(frames):
            x = v[1 + k + words * s]
            if s == 0:
                d, gray = x, False
            elif k < analog:
                d, gray = (x - prev) & 0xFFFF, True
            else:
                d, gray = x ^ prev, False
            lo, hi = d & 0xFF, d >> 8
            out[base + s] = _gray(lo) if gray else lo
            out[base + frames + s] = _gray(hi) if gray else hi
            prev = x
    return bytes(out)


def predictive_decode(coded, words, frames, analog):
    v = [0] * (1 + words * frames)
    v[0] = coded[0] | coded[1] << 8
    for k in range(words):
        base = 2 + k * 2 * frames
        prev = 0
        for s in range(frames):
            lo, hi = coded[base + s], coded[base + frames + s]
            if s == 0:
                x = lo | hi << 8
            elif k < analog:
                x = (prev + 256 * _ungray(hi) + _ungray(lo)) & 0xFFFF
            else:
                x = (hi << 8 | lo) ^ prev
            v[1 + k + words * s] = x
            prev = x
    return struct.pack("<%dH" % len(v), *v)


# ---------------------------------------------------------------- configuration record

def record_shape(record):
    """(NumChn, NumSamp, Analog_Num) of a configuration record."""
    import formats  # the interop reader's field layout
    d = formats.parse_config_record(record)
    return d["NumChn"], d["NumSamp"], d["Analog_Num"]


# ---------------------------------------------------------------- console side

class LinkReader:
    """Reads the station's messages from a socket."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = bytearray()

    def _need(self, n, deadline):
        while len(self.buf) < n:
            self.sock.settimeout(max(0.01, deadline - time.time()))
            try:
                chunk = self.sock.recv(1 << 20)
            except socket.timeout:
                raise TimeoutError("waiting for %d bytes, have %d" % (n, len(self.buf)))
            if not chunk:
                raise EOFError("station closed the connection")
            self.buf += chunk

    def _take(self, n, deadline):
        self._need(n, deadline)
        out = bytes(self.buf[:n])
        del self.buf[:n]
        return out

    def message(self, block_bytes, timeout=10.0):
        """Returns (kind, payload, arrival time)."""
        deadline = time.time() + timeout
        kind = self._take(1, deadline)[0]
        at = time.time()
        if kind in (2, 4):
            return kind, b"", at
        if kind == 3:
            return kind, self._take(CONFIG_SIZE, deadline), at
        if kind in (1, 5):
            (length,) = struct.unpack("<i", self._take(4, deadline))
            return kind, self._take(length, deadline), at
        return kind, self._take(block_bytes, deadline), at


# ---------------------------------------------------------------- remote control

def control_record(code, argument=0, reserved=0):
    return struct.pack("<iii", code, argument, reserved)


def recv_exact(sock, n, timeout=10.0):
    deadline = time.time() + timeout
    out = bytearray()
    while len(out) < n:
        sock.settimeout(max(0.01, deadline - time.time()))
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise EOFError("peer closed after %d of %d bytes" % (len(out), n))
        out += chunk
    return bytes(out)


def wait_port(port, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return
        except OSError:
            time.sleep(0.05)
    raise TimeoutError("port %d never opened" % port)
