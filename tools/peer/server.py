#!/usr/bin/env python3
"""A scriptable game-server peer for loopback tests.

Listens on 127.0.0.1 (an ephemeral port unless --port), prints "port N", then takes commands
one per line from stdin (or first from --script FILE) and answers each with "ok" or
"error TEXT". Events are printed as lines of their own:

  greeting HEX                         the client's greeting bytes
  frame L KIND ID PART LAST CRCFLAG WANTED   every frame received
  request ID TYPE WANTED HEX           a complete request (message id, type, reply wanted, data)
  client-error TEXT                    the client sent something malformed
  connected / disconnected

Commands (DATA is hex, "-" for none, or "@N" for N pattern bytes i % 251):

  rule TYPE CODE DATA        answer requests of TYPE with CODE and DATA ("rule * ..." for all)
  norule TYPE                stop answering TYPE
  push TYPE DATA             send a message
  reply ID CODE DATA         send a reply to message ID
  raw HEX                    send bytes as they stand
  codec COMPRESS ENCRYPT KEYHEX   stage settings of what the server sends (needs stages.py)
  fault NAME [ARG]           the next reply or push is sent with a fault (list below)
  fin | rst                  end the connection with FIN or with RST
  wait-request [SECONDS]     answer "ok" once a request has arrived since the last wait
  hold                       keep what the next commands send instead of sending it
  release                    send everything held since "hold" in one write (so that it
                             arrives in one read), and send at once again
  quit

Faults: badcrc, len L (the first frame's length word becomes L), chunk-mismatch, split N
(parts of N bytes), bytewise, late MS, stale, duplicate, repeat-part, gap, future,
interleave, badzlib, bigzlib N, silent (send nothing), fin-after, truncate N (send only N
bytes of the frames, then FIN).
"""

import argparse
import os
import socket
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire  # noqa: E402


def parse_data(token):
    if token in ("-", ""):
        return b""
    if token.startswith("@"):
        return bytes(i % 251 for i in range(int(token[1:])))
    return bytes.fromhex(token)


class Peer:
    def __init__(self, port=0, out=sys.stdout):
        self.out = out
        self.out_lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.send_lock = threading.Lock()
        self.state_lock = threading.Lock()
        self.rules = {}
        self.faults = []
        self.message_id = 0
        self.sequence = 0
        self.compress = False
        self.encrypt = False
        self.key = None
        self.requests = threading.Condition()
        self.request_count = 0
        self.waited_count = 0
        self.running = True
        self.holding = False
        self.held = []
        threading.Thread(target=self.accept_loop, daemon=True).start()

    # -- output -------------------------------------------------------------------------------
    def emit(self, line):
        with self.out_lock:
            self.out.write(line + "\n")
            self.out.flush()

    # -- connection ---------------------------------------------------------------------------
    def accept_loop(self):
        while self.running:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.state_lock:
                old, self.conn = self.conn, conn
                self.sequence = 0
                self.message_id = 0
            if old is not None:
                try:
                    old.close()
                except OSError:
                    pass
            self.emit("connected")
            threading.Thread(target=self.read_loop, args=(conn,), daemon=True).start()

    def recv_exact(self, conn, n):
        data = bytearray()
        while len(data) < n:
            piece = conn.recv(n - len(data))
            if not piece:
                raise EOFError
            data += piece
        return bytes(data)

    def read_loop(self, conn):
        try:
            (n,) = struct.unpack("<i", self.recv_exact(conn, 4))
            if n < 0 or n > 4096:
                self.emit("client-error greeting length %d" % n)
                return
            self.emit("greeting " + (self.recv_exact(conn, n).hex() or "-"))
            parser = wire.FrameParser()
            messages = wire.Reassembler()
            while True:
                piece = conn.recv(65536)
                if not piece:
                    break
                for env in parser.feed(piece):
                    self.emit("frame %d %d %d %d %d %d %d" % (len(env["raw"]) - 4, env["kind"], env["message_id"],
                                                              env["part"], env["last"], env["crc_flag"],
                                                              env["reply_wanted"]))
                    if env["kind"] != wire.KIND_MESSAGE:
                        self.emit("client-error frame kind %d" % env["kind"])
                        continue
                    done = messages.add(env)
                    if done:
                        self.on_request(*done)
        except ValueError as error:
            self.emit("client-error " + str(error))
        except (EOFError, OSError):
            pass
        try:
            conn.close()
        except OSError:
            pass
        self.emit("disconnected")

    def on_request(self, message_id, reply_wanted, stream):
        try:
            msg_type, data = wire.parse_message(wire.decode_payload(wire.join_chunks(stream), self.key))
        except ValueError as error:  # WireError and the stages' errors
            self.emit("client-error " + str(error))
            return
        self.emit("request %d %d %d %s" % (message_id, msg_type, reply_wanted, data.hex() or "-"))
        with self.requests:
            self.request_count += 1
            self.requests.notify_all()
        rule = self.rules.get(msg_type, self.rules.get("*"))
        if rule is not None and reply_wanted:
            code, reply_data = rule
            self.send_message(wire.KIND_REPLY, message_id, code, reply_data)

    # -- sending ------------------------------------------------------------------------------
    def encoded(self, code, data):
        return wire.encode_payload(wire.serialise_message(code, data), self.compress, self.encrypt, self.key)

    def frames_for(self, kind, message_id, encoded, max_chunk=wire.MAX_CHUNK):
        with self.state_lock:
            first = self.sequence + 1
            count = max(1, (len(encoded) + max_chunk - 1) // max_chunk)
            self.sequence += count
        return wire.message_frames(kind, message_id, encoded, first, 0, True, max_chunk)

    def write(self, data, bytewise=False):
        with self.state_lock:
            conn = self.conn
        if conn is None:
            raise OSError("no connection")
        with self.send_lock:
            if self.holding:
                self.held.append(data)
                return
            if bytewise:
                for i in range(len(data)):
                    conn.sendall(data[i:i + 1])
            else:
                conn.sendall(data)

    def take_fault(self):
        with self.state_lock:
            return self.faults.pop(0) if self.faults else (None, None)

    def send_message(self, kind, message_id, code, data):
        name, arg = self.take_fault()
        if name == "late":
            threading.Timer(int(arg) / 1000.0, self.send_message_now,
                            args=(kind, message_id, code, data, None, None)).start()
            return
        self.send_message_now(kind, message_id, code, data, name, arg)

    def send_message_now(self, kind, message_id, code, data, name, arg):
        if name == "silent":
            return
        if name == "badzlib":
            serial = wire.serialise_message(code, data)
            broken = b"\x78\x9c" + bytes((i * 37 + 11) % 256 for i in range(64))
            encoded = wire.stored_stage(wire.stage_header(0x400, len(serial), broken))
        elif name == "bigzlib":
            # A stream that inflates far beyond the input length its header claims.
            size = int(arg or 64 * 1024 * 1024)
            serial = wire.serialise_message(code, data)
            packer = zlib.compressobj()
            stream = packer.compress(serial + bytes(size)) + packer.flush(zlib.Z_SYNC_FLUSH)
            encoded = wire.stored_stage(wire.stage_header(0x400, len(serial), stream))
        else:
            encoded = self.encoded(code, data)
        max_chunk = int(arg) if name == "split" else wire.MAX_CHUNK
        frames = self.frames_for(kind, message_id, encoded, max_chunk)
        if name == "badcrc":
            first = bytearray(frames[0])
            first[16] ^= 0xFF
            frames[0] = bytes(first)
        elif name == "len":
            first = bytearray(frames[0])
            first[0:4] = wire.u32(int(arg, 0))
            frames[0] = bytes(first)
        elif name == "chunk-mismatch":
            first = bytearray(frames[0])
            first[56:60] = wire.i32(len(first) - 60 + 1)
            first[12:20] = bytes(8)  # no CRC, so only the length is wrong
            frames[0] = bytes(first)
        elif name == "stale":
            frames = self.frames_for(kind, message_id - 1, encoded) + frames
        elif name == "future":
            frames = self.frames_for(kind, message_id + 1, encoded)
        elif name == "duplicate":
            frames = frames + frames
        elif name == "repeat-part" and len(frames) > 1:
            frames = [frames[0]] + frames
        elif name == "gap" and len(frames) > 2:
            frames = [frames[0]] + frames[2:]
        elif name == "interleave":
            # Parts of a pushed message between the parts of this one.
            with self.state_lock:
                self.message_id += 1
                other_id = self.message_id
            other = self.frames_for(wire.KIND_MESSAGE, other_id, self.encoded(999, bytes(6000)))
            mixed = []
            for i in range(max(len(frames), len(other))):
                mixed += frames[i:i + 1] + other[i:i + 1]
            frames = mixed
        payload = b"".join(frames)
        if name == "truncate":
            payload = payload[:int(arg)]
        self.write(payload, bytewise=(name == "bytewise" or (name == "split" and len(frames) <= 64)))
        if name in ("fin-after", "truncate"):
            self.close(rst=False)

    def push(self, code, data):
        with self.state_lock:
            self.message_id += 1
            message_id = self.message_id
        self.send_message(wire.KIND_MESSAGE, message_id, code, data)

    def close(self, rst):
        with self.state_lock:
            conn = self.conn
            self.conn = None
        if conn is None:
            return
        try:
            if rst:
                # The reader thread closes the socket once woken; with a zero linger that is a reset.
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.shutdown(socket.SHUT_RD)
            else:
                # Reading goes on, so the client's last bytes do not turn the FIN into a reset.
                conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    # -- commands -----------------------------------------------------------------------------
    def command(self, line):
        words = line.split()
        if not words or words[0].startswith("#"):
            return None
        name, args = words[0], words[1:]
        if name == "rule":
            key = args[0] if args[0] == "*" else int(args[0])
            self.rules[key] = (int(args[1]), parse_data(args[2] if len(args) > 2 else "-"))
        elif name == "norule":
            self.rules.pop(args[0] if args[0] == "*" else int(args[0]), None)
        elif name == "push":
            self.push(int(args[0]), parse_data(args[1] if len(args) > 1 else "-"))
        elif name == "reply":
            self.send_message(wire.KIND_REPLY, int(args[0]), int(args[1]),
                              parse_data(args[2] if len(args) > 2 else "-"))
        elif name == "raw":
            self.write(bytes.fromhex(args[0]))
        elif name == "codec":
            self.compress, self.encrypt = args[0] == "1", args[1] == "1"
            self.key = bytes.fromhex(args[2]) if len(args) > 2 else None
        elif name == "fault":
            with self.state_lock:
                self.faults.append((args[0], args[1] if len(args) > 1 else None))
        elif name == "fin":
            self.close(rst=False)
        elif name == "rst":
            self.close(rst=True)
        elif name == "wait-request":
            limit = time.monotonic() + float(args[0] if args else 10)
            with self.requests:
                while self.request_count <= self.waited_count:
                    left = limit - time.monotonic()
                    if left <= 0:
                        return "error no request"
                    self.requests.wait(left)
                self.waited_count = self.request_count
        elif name == "hold":
            with self.send_lock:
                self.holding = True
        elif name == "release":
            with self.send_lock:
                self.holding = False
                held, self.held = b"".join(self.held), []
            if held:
                self.write(held)
        elif name == "quit":
            self.running = False
            return "quit"
        else:
            return "error unknown command " + name
        return "ok"

    def run_line(self, line):
        try:
            answer = self.command(line.strip())
        except (ValueError, IndexError, OSError) as error:
            answer = "error " + str(error)
        if answer is not None and answer != "quit":
            self.emit(answer)
        return answer


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script", help="a file of commands run before stdin")
    options = parser.parse_args()
    peer = Peer(options.port)
    peer.emit("port %d" % peer.port)
    if options.script:
        with open(options.script) as script:
            for line in script:
                if peer.run_line(line) == "quit":
                    return
    for line in sys.stdin:
        if peer.run_line(line) == "quit":
            break
    peer.running = False


if __name__ == "__main__":
    main()
