#!/usr/bin/python3
"""Test lobby: creates the lobby link, starts the game client with a hand-over line, sends it
table data and the other lobby messages, acknowledges and records everything the client sends,
and can vanish. Driven by steps (a scenario file and/or --step options); prints one line per
event so a test can check them.

Link datagrams (little-endian, one per SOCK_SEQPACKET datagram):
  0  u32 magic 0x4B4C424C ("LBLK")   4  u32 kind: 1 post, 2 send (wants an ack), 3 ack
  8  u32 serial (a send's number; an ack repeats it)   12 u32 message number (0x4A copy data)
  16 i64 wParam   24 i64 lParam (copy data: its kind; ack: the handler's result)
  32 u32 data length n (copy data only)   36 u32 0   40 n bytes of data

Steps:
  table [seated=U,U,...] [lookers=U,...]   kind 1, enciphered table data (default: four seats,
                                           me on my hand-over chair, or me as a looker-on)
  looker <user> [name]                     kind 4, one player record
  left <user> <chair> [table] [lobbywnd]   kind 6 (defaults: my table, the link's number)
  detail <user> [name]                     kind 7, one player record
  enc <kind> <hex>                         copy data of that kind, the bytes enciphered
  raw <kind> <hex>                         copy data of that kind, the bytes as given
  rawdatagram <hex>                        a datagram exactly as given (for malformed ones)
  post <number> [w] [l] / send <number> [w] [l] [timeout_ms]
  wait <number|copydata:K> [timeout_ms]    until such a message arrives (exit 1 on time-out)
  sleep <ms>                               keep answering for that long
  vanish                                   close the lobby's end of the link
  wait-exit [timeout_ms]                   until the client ends
  hold [timeout_ms]                        keep answering until a line arrives on standard
                                           input (a test's go-ahead; exit 1 on time-out)
  shared-memory                            the client's writable mappings of shared memory
                                           of 1 MiB or more (a window picture the X server
                                           reads in place), from /proc, their sizes in KiB
  mapped <word> [<word>...]                the files mapped into the client whose paths hold
                                           one of the words, from /proc (a GL driver, say)
  key <name>                               presses and releases the key (an X key name such as
                                           space) on the X display of DISPLAY, through the
                                           XTEST extension, as the player's keyboard does
A show-user request (0x9108) is answered with copy data kind 7 for that user, as the lobby
does, unless --no-showuser-answer is given.
Output lines: "recv post|send 0x9105 w=.. l=..", "recv copydata kind=2 w=.. bytes=..",
"report kind=.. window=.. user=.. table=.. chair=.. major=.. looker=.. dropped=.. game=..
minor=..", "sent ... result=.." or "sent ... no-answer", "drop <reason>", "link closed",
"client exited code=..", "shared memory <KiB>[ <KiB>...]" (or "shared memory none"),
"mapped <path>[ <path>...]" (or "mapped none"),
"key <name> sent" (or "key <name> failed <reason>"), "timeout <what>".
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import shlex
import socket
import struct
import subprocess
import sys
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

MAGIC = 0x4B4C424C
HEADER = struct.Struct("<IIIIqqII")
POST, SEND, ACK = 1, 2, 3
COPYDATA = 0x4A
SHOWUSER = 0x9108
MAX_DATA = 65536

DEFAULT_KEY = b"ZrlTestLobbyKey1"

ROOM_SIZE, TABLE_SIZE, PLAYER_SIZE = 444, 176, 320


def encipher(key, data):
    """The lobby-data cipher: AES-128-ECB over whole blocks, a final partial block padded with
    zeros; the output is always len rounded down to 16 plus 16 bytes, so data that fills its
    blocks exactly is followed by one block of zeros that is not enciphered."""
    encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    whole = len(data) // 16 * 16
    out = encryptor.update(data[:whole])
    rest = data[whole:]
    if rest:
        out += encryptor.update(rest + bytes(16 - len(rest)))
    else:
        out += bytes(16)
    return out + encryptor.finalize()


def put_text(record, offset, width, text):
    raw = text.encode("gbk")[: width - 1]
    record[offset : offset + len(raw)] = raw


def player_record(user, chair=0, looker=0, name=None, silver=1000, portrait=1):
    record = bytearray(PLAYER_SIZE)
    struct.pack_into("<i", record, 0, user)
    put_text(record, 20, 32, name if name is not None else "player%d" % user)
    struct.pack_into("<i", record, 72, portrait)
    struct.pack_into("<i", record, 80, silver)
    put_text(record, 88, 16, "新手")
    struct.pack_into("<i", record, 144, chair)
    struct.pack_into("<i", record, 148, looker)
    return bytes(record)


def room_record(args):
    record = bytearray(ROOM_SIZE)
    struct.pack_into("<i", record, 12, args.notice_id)
    struct.pack_into("<i", record, 16, args.room_flags)
    put_text(record, 20, 64, args.room_name)
    put_text(record, 84, 64, args.advert_host)
    put_text(record, 148, 64, args.notice_host)
    put_text(record, 212, 64, args.area_name)
    struct.pack_into("<i", record, 280, args.notice_interval)
    return bytes(record)


def table_data(args, handover, seated=None, lookers=None):
    me, my_chair, i_look = handover["user"], handover["chair"], handover["looker"]
    if seated is None:
        seated = [1000 + chair for chair in range(4)]
        if not i_look and 0 <= my_chair < 4:
            seated[my_chair] = me
    if lookers is None:
        lookers = [me] if i_look else []
    table = bytearray(TABLE_SIZE)
    struct.pack_into("<ii", table, 8, len(seated), len(lookers))
    body = room_record(args) + bytes(table)
    for chair, user in enumerate(seated):
        body += player_record(user, chair=chair)
    for user in lookers:
        body += player_record(user, chair=my_chair if user == me else 0, looker=1)
    return body


class Lobby:
    def __init__(self, sock, key, client_fd_number, handover, out):
        self.sock = sock
        self.key = key
        self.client_fd_number = client_fd_number
        self.handover = handover
        self.out = out
        self.serial = 0
        self.closed = False
        self.client = None
        self.seen = []  # (number, copydata kind or None)
        self.answer_showuser = True
        self.deferred = []  # player details owed for show-user requests
        self.sending = False
        self.go_aheads = 0  # lines read from standard input that no hold step used yet

    def emit(self, line):
        self.out.write(line + "\n")
        self.out.flush()

    # Link

    def transmit(self, kind, serial, number, w, l, data=b""):
        if self.closed:
            return False
        try:
            self.sock.send(HEADER.pack(MAGIC, kind, serial, number, w, l, len(data), 0) + data)
            return True
        except OSError as error:
            self.emit("link error %s" % error)
            self.closed = True
            return False

    def receive(self):
        """One datagram if one waits: None when none does, False when the link has closed."""
        if self.closed:
            return False
        try:
            data = self.sock.recv(HEADER.size + MAX_DATA + 1, socket.MSG_DONTWAIT)
        except BlockingIOError:
            return None
        except OSError:
            data = b""
        if not data:
            self.closed = True
            self.emit("link closed")
            return False
        if len(data) < HEADER.size:
            self.emit("drop short datagram of %d bytes" % len(data))
            return None
        magic, kind, serial, number, w, l, length, _ = HEADER.unpack_from(data)
        if magic != MAGIC or kind not in (POST, SEND, ACK) or len(data) - HEADER.size != length:
            self.emit("drop malformed datagram of %d bytes" % len(data))
            return None
        return kind, serial, number, w, l, data[HEADER.size :]

    def handle(self, datagram):
        kind, serial, number, w, l, data = datagram
        if kind == ACK:
            return datagram
        how = "send" if kind == SEND else "post"
        if number == COPYDATA:
            self.emit("recv copydata kind=%d w=%d bytes=%d%s" % (l, w, len(data), "" if kind == SEND else " posted"))
            if l in (2, 5):
                if len(data) == 188:
                    words = struct.unpack("<47i", data)
                    self.emit(
                        "report kind=%d window=%d user=%d table=%d chair=%d major=%d looker=%d dropped=%d "
                        "game=%d minor=%d rest-zero=%d"
                        % ((l,) + words[:9] + (int(not any(words[9:])),))
                    )
                else:
                    self.emit("drop report of %d bytes" % len(data))
            self.seen.append((number, l))
        else:
            self.emit("recv %s 0x%04X w=%d l=%d" % (how, number, w, l))
            self.seen.append((number, None))
            if number == SHOWUSER and self.answer_showuser:
                # The lobby answers a show-user request with that player's details.
                self.deferred.append(l)
        if kind == SEND:
            # A window procedure that handled the message answers TRUE.
            self.transmit(ACK, serial, number, 0, 1)
        return None

    def service(self, timeout):
        """Answers what arrives for up to timeout seconds; returns an ack that arrived."""
        end = time.monotonic() + timeout
        while True:
            while True:
                datagram = self.receive()
                if not datagram:
                    break
                ack = self.handle(datagram)
                if ack:
                    return ack
            self.poll_client()
            if self.deferred and not self.sending:
                self.copydata(7, player_record(self.deferred.pop(0)))
                continue
            remaining = end - time.monotonic()
            if remaining <= 0 or self.closed:
                return None
            select.select([self.sock], [], [], min(remaining, 0.05))

    def take_go_ahead(self):
        """Counts the lines that arrived on standard input; true (and one used) when one did."""
        while select.select([sys.stdin], [], [], 0)[0]:
            chunk = os.read(sys.stdin.fileno(), 4096)
            if not chunk:
                break
            self.go_aheads += chunk.count(b"\n")
        if self.go_aheads:
            self.go_aheads -= 1
            return True
        return False

    def poll_client(self):
        if self.client and self.client.returncode is None and self.client.poll() is not None:
            self.emit("client exited code=%d" % self.client.returncode)

    def client_maps(self, what):
        """The client's mappings from /proc as (size, permissions, path), or None (said as
        "<what> unknown: ...")."""
        if not self.client:
            self.emit("%s unknown: no client" % what)
            return None
        try:
            with open("/proc/%d/maps" % self.client.pid, encoding="utf-8", errors="replace") as maps:
                lines = maps.readlines()
        except OSError as error:
            self.emit("%s unknown: %s" % (what, error))
            return None
        mappings = []
        for line in lines:
            fields = line.split()
            if len(fields) < 2:
                continue
            start, end = (int(x, 16) for x in fields[0].split("-"))
            mappings.append((end - start, fields[1], fields[5] if len(fields) > 5 else ""))
        return mappings

    def send_and_wait(self, number, w, l, data, timeout_ms, label):
        self.sending = True
        try:
            self._send_and_wait(number, w, l, data, timeout_ms, label)
        finally:
            self.sending = False

    def _send_and_wait(self, number, w, l, data, timeout_ms, label):
        self.serial += 1
        serial = self.serial
        if not self.transmit(SEND, serial, number, w, l, data):
            self.emit("sent %s failed" % label)
            return
        end = time.monotonic() + timeout_ms / 1000.0
        while True:
            ack = self.service(max(0.0, end - time.monotonic()))
            if ack and ack[1] == serial:
                self.emit("sent %s result=%d" % (label, ack[4]))
                return
            if not ack:
                self.emit("sent %s no-answer" % label)
                return

    def copydata(self, kind, payload, timeout_ms=5000, encipher_it=True):
        data = encipher(self.key, payload) if encipher_it else payload
        self.send_and_wait(COPYDATA, 0, kind, data, timeout_ms, "copydata kind=%d bytes=%d" % (kind, len(data)))

    # Steps

    def run_step(self, words):
        op = words[0]
        if op == "table":
            options = dict(word.split("=", 1) for word in words[1:])
            seated = [int(u) for u in options["seated"].split(",") if u] if "seated" in options else None
            lookers = [int(u) for u in options["lookers"].split(",") if u] if "lookers" in options else None
            self.copydata(1, table_data(self.args, self.handover, seated, lookers))
        elif op == "looker":
            name = words[2] if len(words) > 2 else None
            self.copydata(4, player_record(int(words[1]), looker=1, name=name))
        elif op == "left":
            table = int(words[3]) if len(words) > 3 else self.handover["table"]
            window = int(words[4]) if len(words) > 4 else self.client_fd_number
            self.copydata(6, struct.pack("<iiii", window, int(words[1]), table, int(words[2])))
        elif op == "detail":
            name = words[2] if len(words) > 2 else None
            self.copydata(7, player_record(int(words[1]), name=name))
        elif op in ("enc", "raw"):
            self.copydata(int(words[1]), bytes.fromhex(words[2] if len(words) > 2 else ""), encipher_it=op == "enc")
        elif op == "rawdatagram":
            try:
                self.sock.send(bytes.fromhex(words[1]))
                self.emit("sent rawdatagram")
            except OSError as error:
                self.emit("sent rawdatagram failed %s" % error)
        elif op == "post":
            number, w, l = (int(x, 0) for x in (words[1:] + ["0", "0"])[:3])
            ok = self.transmit(POST, 0, number, w, l)
            self.emit("sent post 0x%04X %s" % (number, "ok" if ok else "failed"))
        elif op == "send":
            number, w, l = (int(x, 0) for x in (words[1:] + ["0", "0"])[:3])
            timeout = int(words[4]) if len(words) > 4 else 5000
            self.send_and_wait(number, w, l, b"", timeout, "send 0x%04X" % number)
        elif op == "wait":
            what = words[1]
            timeout = int(words[2]) if len(words) > 2 else 5000
            want = (COPYDATA, int(what.split(":")[1])) if what.startswith("copydata:") else (int(what, 0), None)
            end = time.monotonic() + timeout / 1000.0
            while want not in self.seen:
                if time.monotonic() >= end or self.closed:
                    self.emit("timeout %s" % what)
                    return False
                self.service(min(0.05, max(0.0, end - time.monotonic())))
            self.seen.remove(want)
        elif op == "sleep":
            self.service(int(words[1]) / 1000.0)
        elif op == "vanish":
            self.sock.close()
            self.closed = True
            self.emit("vanished")
        elif op == "hold":
            timeout = int(words[1]) if len(words) > 1 else 5000
            end = time.monotonic() + timeout / 1000.0
            while not self.take_go_ahead():
                if time.monotonic() >= end:
                    self.emit("timeout hold")
                    return False
                if self.closed:
                    select.select([sys.stdin], [], [], min(0.05, max(0.0, end - time.monotonic())))
                else:
                    self.service(min(0.05, max(0.0, end - time.monotonic())))
            self.emit("held")
        elif op == "wait-exit":
            timeout = int(words[1]) if len(words) > 1 else 5000
            if not self.client:
                return True
            end = time.monotonic() + timeout / 1000.0
            while self.client.returncode is None and time.monotonic() < end:
                if self.closed:
                    time.sleep(0.01)
                else:
                    self.service(0.05)
                self.poll_client()
            if self.client.returncode is None:
                self.emit("timeout wait-exit")
                return False
        elif op == "mapped":
            if len(words) < 2:
                self.emit("mapped unknown: no word to look for")
                return False
            mappings = self.client_maps("mapped")
            if mappings is None:
                return False
            paths = []
            for _, _, path in mappings:
                if any(word in path for word in words[1:]) and path not in paths:
                    paths.append(path)
            self.emit("mapped %s" % (" ".join(paths) if paths else "none"))
        elif op == "shared-memory":
            mappings = self.client_maps("shared memory")
            if mappings is None:
                return False
            sizes = []
            for size, permissions, name in mappings:
                # An anonymous shared segment: memfd, System V or /dev/shm, never a file.
                if permissions[:2] != "rw" or permissions[3:4] != "s":
                    continue
                if name.startswith(("/memfd:", "/SYSV", "/dev/shm/")) and size >= 1 << 20:
                    sizes.append(size // 1024)
            self.emit("shared memory %s" % (" ".join(str(kib) for kib in sizes) if sizes else "none"))
        elif op == "key":
            if len(words) < 2:
                self.emit("key failed no name")
                return False
            reason = press_key(words[1])
            self.emit("key %s %s" % (words[1], "sent" if reason is None else "failed " + reason))
            if reason is not None:
                return False
        else:
            self.emit("unknown step %s" % op)
            return False
        return True


def press_key(name):
    """Presses and releases the named key on the display of DISPLAY through XTEST; None when it
    went, else the reason."""
    libraries = {}
    for library in ("X11", "Xtst"):
        path = ctypes.util.find_library(library)
        if not path:
            return "no lib%s" % library
        libraries[library] = ctypes.CDLL(path)
    x11, xtst = libraries["X11"], libraries["Xtst"]
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        return "no display"
    try:
        keysym = x11.XStringToKeysym(name.encode())
        keycode = x11.XKeysymToKeycode(display, keysym) if keysym else 0
        if not keycode:
            return "no key %s" % name
        for down in (1, 0):
            if not xtst.XTestFakeKeyEvent(display, keycode, down, 0):
                return "no XTEST"
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)
    return None


def parse_handover(line):
    fields = line.strip('"').split("|")

    def number(index, default=0):
        try:
            return int(fields[index])
        except (IndexError, ValueError):
            return default

    return {"user": number(5), "table": number(6), "chair": number(7), "looker": number(8)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--client", help="client program to start")
    parser.add_argument("--client-arg", action="append", default=[],
                        help="an argument of the client before the hand-over line (repeatable)")
    parser.add_argument("--attach-fd", type=int, help="use this inherited descriptor as the lobby's end")
    parser.add_argument("--client-fd-number", type=int, default=-1,
                        help="with --attach-fd: the number the client knows its end by")
    parser.add_argument("--handover", default="1|127.0.0.1|2|{fd}|0|55|7|1|0",
                        help="hand-over line; {fd} becomes the client's descriptor number")
    parser.add_argument("--quote", action="store_true", help="enclose the hand-over line in double quotes")
    parser.add_argument("--key", default=DEFAULT_KEY.decode(), help="lobby-data key, 16 characters")
    parser.add_argument("--key-hex", help="lobby-data key as 32 hexadecimal digits")
    parser.add_argument("--scenario", help="file of steps, one per line, # for comments")
    parser.add_argument("--step", action="append", default=[], help="a step (after the scenario's)")
    parser.add_argument("--no-showuser-answer", action="store_true",
                        help="do not answer show-user requests (0x9108) with player details")
    parser.add_argument("--exit-timeout", type=int, default=3000,
                        help="ms to wait for the client after the last step before it is stopped")
    parser.add_argument("--notice-id", type=int, default=0)
    parser.add_argument("--room-flags", type=int, default=0)
    parser.add_argument("--room-name", default="测试房间")
    parser.add_argument("--area-name", default="测试区")
    parser.add_argument("--advert-host", default="")
    parser.add_argument("--notice-host", default="")
    parser.add_argument("--notice-interval", type=int, default=0)
    args = parser.parse_args()

    key = bytes.fromhex(args.key_hex) if args.key_hex else args.key.encode("latin-1")
    if len(key) != 16:
        parser.error("the lobby-data key must be 16 bytes")

    steps = []
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as scenario:
            steps += [line.strip() for line in scenario if line.strip() and not line.strip().startswith("#")]
    steps += args.step

    client = None
    if args.attach_fd is not None:
        sock = socket.socket(fileno=args.attach_fd)
        client_fd_number = args.client_fd_number
    else:
        sock, client_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        client_fd_number = client_end.fileno()
    handover = args.handover.replace("{fd}", str(client_fd_number))
    if args.quote:
        handover = '"' + handover + '"'

    lobby = Lobby(sock, key, client_fd_number, parse_handover(handover), sys.stdout)
    lobby.args = args
    lobby.answer_showuser = not args.no_showuser_answer
    if args.attach_fd is None:
        if args.client:
            command = [args.client] + args.client_arg + [handover]
            lobby.emit("start %s" % " ".join(shlex.quote(word) for word in command))
            client = subprocess.Popen(command, pass_fds=(client_fd_number,))
            lobby.client = client
        client_end.close()

    status = 0
    for step in steps:
        if not lobby.run_step(shlex.split(step)):
            status = 1
            break

    if client:
        lobby.run_step(["wait-exit", str(args.exit_timeout)])
        if client.returncode is None:
            client.terminate()
            try:
                client.wait(2)
            except subprocess.TimeoutExpired:
                client.kill()
                client.wait()
            lobby.emit("client stopped")
    elif not lobby.closed:
        lobby.service(0.0)
    lobby.emit("done status=%d" % status)
    return status


if __name__ == "__main__":
    sys.exit(main())
