#!/usr/bin/python3
"""The game-server codec stages, written independently of the client as a cross-check.

Every message passes through a compress stage (zlib) and then a cipher stage (AES-128-ECB).
Each stage writes a 20-byte little-endian header in front of its payload:

    offset 0   int32  mode: 0 = stored as it is, 0x400 = zlib, 0x100 = AES
    offset 4   int32  input length (the stage's input at the sender)
    offset 8   int32  reserved, 0
    offset 12  int32  reserved, 0
    offset 16  int32  payload length
    offset 20         payload

zlib: default level, every input piece of up to 32768 bytes deflated with a sync flush, the
stream never finished (no final block, no Adler-32 trailer).
AES: ECB; full blocks enciphered; a final partial block zero-padded and enciphered; when the
input is a whole number of blocks (0 included) one more block of 16 zero bytes follows, not
enciphered. The payload is always len // 16 * 16 + 16 bytes; the receiver cuts the deciphered
bytes to the input length.

Test keys: the program's settings default to these documented keys, which our test server uses.
Never use them against a real server.
"""

import struct
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

CIPHER_AES = 0x100
COMPRESS_ZLIB = 0x400
ENCODE = 0x1
DECODE = 0x2

TEST_SESSION_KEY = b"ZrlTestSessKey01"
TEST_LOBBY_KEY = b"ZrlTestLobbyKey1"

HEADER = struct.Struct("<iiiii")
HEADER_SIZE = HEADER.size  # 20


class StageError(ValueError):
    """A stage that cannot be undone: bad header, wrong lengths, corrupt stream."""


def header(mode: int, input_length: int, payload_length: int) -> bytes:
    return HEADER.pack(mode, input_length, 0, 0, payload_length)


def parse_header(data: bytes):
    """(mode, input length, payload length, rest); missing header bytes read as zero."""
    head = data[:HEADER_SIZE].ljust(HEADER_SIZE, b"\0")
    mode, input_length, _r1, _r2, payload_length = HEADER.unpack(head)
    return mode, input_length, payload_length, data[HEADER_SIZE:]


# --- zlib stage ------------------------------------------------------------------------------

def zlib_compress(data: bytes) -> bytes:
    stream = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION)
    out = bytearray()
    for start in range(0, len(data), 32768):
        out += stream.compress(data[start:start + 32768])
        out += stream.flush(zlib.Z_SYNC_FLUSH)
    return bytes(out)


def zlib_uncompress(stream: bytes, limit: int = -1) -> bytes:
    inflater = zlib.decompressobj()
    try:
        # Never inflate more than one byte past the limit, whatever the stream claims.
        out = inflater.decompress(stream, limit + 1) if limit >= 0 else inflater.decompress(stream)
    except zlib.error as error:
        raise StageError("corrupt zlib stream: %s" % error) from None
    if limit >= 0 and len(out) > limit:
        raise StageError("zlib stream yields more than the input length")
    return out


def compress_stage_encode(data: bytes, compress: bool) -> bytes:
    if compress and data:
        stream = zlib_compress(data)
        if stream:
            return header(COMPRESS_ZLIB, len(data), len(stream)) + stream
    return header(0, len(data), len(data)) + data


def compress_stage_decode(data: bytes) -> bytes:
    mode, input_length, payload_length, rest = parse_header(data)
    if mode == 0:
        return rest
    if len(rest) != payload_length:
        raise StageError("compress payload length %d, %d bytes follow" % (payload_length, len(rest)))
    if not mode & COMPRESS_ZLIB:
        raise StageError("compress mode 0x%x names no stage" % mode)
    if input_length < 0:
        raise StageError("negative input length")
    out = zlib_uncompress(rest, input_length)
    if not out:
        raise StageError("zlib stream yields nothing")
    return out


# --- AES stage -------------------------------------------------------------------------------

def aes_output_length(n: int) -> int:
    return n // 16 * 16 + 16


def aes_ecb_encrypt(key: bytes, data: bytes) -> bytes:
    whole = len(data) // 16 * 16
    encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    out = encryptor.update(data[:whole])
    if whole < len(data):
        out += encryptor.update(data[whole:].ljust(16, b"\0"))
    else:
        out += b"\0" * 16
    return out + encryptor.finalize()


def aes_ecb_decrypt(key: bytes, data: bytes) -> bytes:
    whole = len(data) // 16 * 16
    decryptor = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
    out = decryptor.update(data[:whole])
    if whole < len(data):
        out += decryptor.update(data[whole:].ljust(16, b"\0"))
    else:
        out += b"\0" * 16
    return out + decryptor.finalize()


def cipher_stage_encode(data: bytes, encrypt: bool, key: bytes) -> bytes:
    if not encrypt:
        return header(0, len(data), len(data)) + data
    payload = aes_ecb_encrypt(key, data)
    return header(CIPHER_AES, len(data), len(payload)) + payload


def cipher_stage_decode(data: bytes, key: bytes) -> bytes:
    mode, input_length, payload_length, rest = parse_header(data)
    if mode == 0:
        return rest
    if len(rest) != payload_length:
        raise StageError("cipher payload length %d, %d bytes follow" % (payload_length, len(rest)))
    if input_length < 0 or input_length > payload_length:
        raise StageError("cipher input length %d outside 0..%d" % (input_length, payload_length))
    if not mode & CIPHER_AES:
        raise StageError("cipher mode 0x%x names no stage" % mode)
    if not key:
        raise StageError("no key to decipher with")
    return aes_ecb_decrypt(key, rest)[:input_length]


# --- both stages -----------------------------------------------------------------------------

def encode(data: bytes, compress: bool, encrypt: bool, key: bytes) -> bytes:
    """A serialised message to the encoded bytes that are cut into chunks."""
    return cipher_stage_encode(compress_stage_encode(data, compress), encrypt, key)


def decode(data: bytes, key: bytes) -> bytes:
    """Encoded bytes back to the serialised message; raises StageError when undecodable."""
    return compress_stage_decode(cipher_stage_decode(data, key))


def _main(argv):
    """encode|decode <compress 0/1> <encrypt 0/1> <key hex>: stdin to stdout, for the tests."""
    import sys
    if len(argv) != 5 or argv[1] not in ("encode", "decode"):
        sys.stderr.write("usage: stages.py encode|decode COMPRESS ENCRYPT KEYHEX < in > out\n")
        return 2
    data = sys.stdin.buffer.read()
    key = bytes.fromhex(argv[4])
    try:
        if argv[1] == "encode":
            out = encode(data, argv[2] == "1", argv[3] == "1", key)
        else:
            out = decode(data, key)
    except StageError as error:
        sys.stderr.write("stage error: %s\n" % error)
        return 1
    sys.stdout.buffer.write(out)
    return 0


if __name__ == "__main__":
    import sys
    sys.exit(_main(sys.argv))
