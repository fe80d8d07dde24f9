"""Framing of the game-server protocol, written from the protocol's description.

A message is serialised (24-byte header whose second word is the type, int32 length, data),
run through the two codec stages, cut into chunks of at most 4000 bytes, and every chunk goes
out as one frame: int32 L = 56 + n, a 52-byte envelope of 13 int32 fields, int32 n, n bytes.
The CRC-32 (zlib's) covers the whole frame with the envelope's CRC flag and CRC fields zero.
All integers are 32-bit little-endian.
"""

import struct
import zlib

try:  # the codec stages, when they are there
    import stages as _stages  # type: ignore
except ImportError:  # pragma: no cover - depends on the tree
    try:
        from . import stages as _stages  # type: ignore
    except ImportError:
        _stages = None

MAX_CHUNK = 4000
ENVELOPE_SIZE = 52
FRAME_OVERHEAD = 60
KIND_MESSAGE = 1
KIND_REPLY = 2
STAGE_HEADER = 20

ENVELOPE_FIELDS = ("kind", "sequence", "crc_flag", "crc", "r16", "r20", "message_id", "part",
                   "last", "r36", "reply_wanted", "r44", "r48")


class WireError(ValueError):
    """The byte stream cannot be followed."""


def have_stages():
    return _stages is not None


def i32(value):
    return struct.pack("<i", value)


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def envelope(kind, sequence, message_id, part, last, reply_wanted=0, crc_flag=0, crc=0):
    values = [kind, sequence, crc_flag, 0, 0, 0, message_id, part, 1 if last else 0, 0,
              reply_wanted, 0, 0]
    packed = bytearray(struct.pack("<13i", *values))
    packed[12:16] = u32(crc)
    return bytes(packed)


def parse_envelope(data):
    values = list(struct.unpack("<13i", data[:ENVELOPE_SIZE]))
    values[3] &= 0xFFFFFFFF
    return dict(zip(ENVELOPE_FIELDS, values))


def frame_crc(frame):
    zeroed = bytearray(frame)
    zeroed[12:20] = bytes(8)
    return crc32(bytes(zeroed))


def build_frame(chunk, kind, sequence, message_id, part, last, reply_wanted=0, with_crc=True):
    body = envelope(kind, sequence, message_id, part, last, reply_wanted) + i32(len(chunk)) + chunk
    frame = bytearray(i32(len(body)) + body)
    if with_crc:
        crc = frame_crc(frame)
        frame[12:16] = i32(1)
        frame[16:20] = u32(crc)
    return bytes(frame)


def split_chunks(data, max_chunk=MAX_CHUNK):
    return [data[i:i + max_chunk] for i in range(0, len(data), max_chunk)]


def chunk_stream(chunks):
    return b"".join(i32(len(c)) + c for c in chunks)


def join_chunks(stream, max_chunk=MAX_CHUNK):
    out = bytearray()
    offset = 0
    count = 0
    while len(stream) - offset >= 5:
        (n,) = struct.unpack_from("<i", stream, offset)
        offset += 4
        if n < 0 or n > max_chunk or n > len(stream) - offset:
            raise WireError("bad chunk length %d" % n)
        out += stream[offset:offset + n]
        offset += n
        count += 1
    if count == 0:
        raise WireError("no chunk")
    return bytes(out)


def serialise_message(msg_type, data=b"", word0=0):
    return i32(word0) + i32(msg_type) + bytes(16) + i32(len(data)) + data


def parse_message(data):
    if len(data) < 28:
        raise WireError("message shorter than its header")
    msg_type, = struct.unpack_from("<i", data, 4)
    length, = struct.unpack_from("<i", data, 24)
    if length < 0 or 28 + length > len(data):
        raise WireError("bad data length %d" % length)
    return msg_type, data[28:28 + length]


def stored_stage(data):
    """A stage that was not applied: mode 0, the input length, two reserved words, the payload length."""
    return i32(0) + i32(len(data)) + bytes(8) + i32(len(data)) + data


def stage_header(mode, input_length, payload):
    return i32(mode) + i32(input_length) + bytes(8) + i32(len(payload)) + payload


def encode_payload(serialised, compress=False, encrypt=False, key=None):
    if _stages is not None:
        return _stages.encode(serialised, compress, encrypt, key)
    if compress or encrypt:
        raise WireError("codec stages are not available")
    return stored_stage(stored_stage(serialised))


def decode_payload(encoded, key=None):
    if _stages is not None:
        return _stages.decode(encoded, key)
    for _ in range(2):
        if len(encoded) < STAGE_HEADER:
            raise WireError("stage shorter than its header")
        mode, = struct.unpack_from("<i", encoded, 0)
        if mode != 0:
            raise WireError("stage mode %#x needs the codec stages" % mode)
        encoded = encoded[STAGE_HEADER:]
    return encoded


def message_frames(kind, message_id, encoded, first_sequence=1, reply_wanted=0, with_crc=True,
                   max_chunk=MAX_CHUNK):
    """The frames of one message or reply, parts numbered from 1, the last one flagged."""
    chunks = split_chunks(encoded, max_chunk) or []
    frames = []
    for index, chunk in enumerate(chunks):
        frames.append(build_frame(chunk, kind, first_sequence + index, message_id, index + 1,
                                  index == len(chunks) - 1, reply_wanted, with_crc))
    return frames


class FrameParser:
    """Splits received bytes into frames; raises WireError for anything malformed."""

    def __init__(self, max_chunk=MAX_CHUNK):
        self.buffer = bytearray()
        self.max_chunk = max_chunk

    def feed(self, data):
        self.buffer += data
        frames = []
        while len(self.buffer) >= 4:
            (length,) = struct.unpack_from("<i", self.buffer, 0)
            if length < 57 or length > self.max_chunk + 56:
                raise WireError("bad frame length %d" % length)
            if len(self.buffer) < length + 4:
                break
            frame = bytes(self.buffer[:length + 4])
            del self.buffer[:length + 4]
            env = parse_envelope(frame[4:4 + ENVELOPE_SIZE])
            if env["crc_flag"] and frame_crc(frame) != env["crc"]:
                raise WireError("CRC mismatch")
            (n,) = struct.unpack_from("<i", frame, 56)
            if n != length - 56:
                raise WireError("chunk length %d in a frame of %d" % (n, length))
            env["chunk"] = frame[60:]
            env["raw"] = frame
            frames.append(env)
        return frames


class Reassembler:
    """Collects the parts of messages (kind 1) as the client sends them."""

    def __init__(self):
        self.current = 0
        self.last = 0
        self.parts = []
        self.reply_wanted = 0

    def add(self, env):
        """Returns (message id, reply wanted, chunk stream) when a message is complete, else None."""
        if self.current == 0:
            if env["part"] != 1:
                return None
            self.current = env["message_id"]
            self.reply_wanted = env["reply_wanted"]
        elif env["message_id"] != self.current or env["part"] != self.last + 1:
            self.current, self.last, self.parts = 0, 0, []
            return None
        self.last = env["part"]
        self.parts.append(env["chunk"])
        if not env["last"]:
            return None
        done = (self.current, self.reply_wanted, chunk_stream(self.parts))
        self.current, self.last, self.parts = 0, 0, []
        return done
