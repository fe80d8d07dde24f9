#!/usr/bin/env python3
"""Test game server for the client's start-up and session: the wire peer of tools/peer with a
scenario table of answers to the framework's requests, commands that push the framework's
notifications, and checks of the byte layout of everything the client sends.

Usage: tableserver.py [--port N] [--scenario NAME] [--user U --room R --table T --chair C]
                      [--game G] [--key HEX] [--script FILE] [--round NAME]

Prints "port N", then works like tools/peer/server.py (its commands and event lines all
apply). Scenarios (what each framework request is answered with; see SCENARIOS):
  ok             version 1.1, enter accepted without game data, no game running
  old-major      the server is at 2.0        minor-old   the server is at 1.2
  newer          the server is at 1.0        no-version  the version check is not answered
  enter-refused  enter answered 210020       enter-failed  enter answered 210060
  rejoin         a game is running; enter answered 200500 with 64 bytes of game data
Extra commands:
  scenario NAME                    switch the answers
  notify chat USER CHAIR TEXT      NTF_CHAT with a ChatRecord (TEXT is UTF-8, sent as GBK; in
                                   it \r, \n and \\ stand for CR, LF and a backslash)
  notify call USER CHAIR CALLED    NTF_CALL_PLAYER with a CallRecord
  notify player-left               NTF_PLAYER_LEFT
  notify looker-left USER          NTF_LOOKER_LEFT
  notify forward VALUE             NTF_LOBBY_FORWARD
  notify scores U:SCORE:SILVER:VALUE:LEVEL[,...]   NTF_SCORES
  notify out-of-silver USER | out-of-score USER | over-limit USER
  relay on|off                     send chat and call requests back as their notifications,
                                   as the server does for the other players (default off)
  layout-check                     "ok" when every request so far had its layout, else
                                   "error N layout errors"
  round NAME | round off           from the client's next ready request on, play the scenario
                                   scenarios/NAME.txt (or the file NAME when it holds a /), or
                                   stop; --round NAME does the same from the start. A scenario
                                   with a "join" line plays up to it at once: the client then
                                   enters a running round (see scenario.py and README.md)
  round random DECK SEED [K=V ...] a random legal round of the deck from the seed
                                   (randomround.py); "checked SEQ" answers its model lines
Extra event lines: "layout-ok ID", "layout-error ID TEXT", "greeting-ok", "greeting-error HEX",
and the round's "round ..." lines (scenario.py).
The layouts of the framework's requests and of the game's requests are checked.
The key (default the documented test session key "ZrlTestSessKey01") deciphers requests.
"""

import argparse
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "peer"))
import server  # noqa: E402

sys.path.insert(0, HERE)
import scenario  # noqa: E402

SCENARIO_DIR = os.path.join(HERE, "scenarios")

TEST_SESSION_KEY = b"ZrlTestSessKey01"
GREETING = b"Hello! Nimbrel Oska.\x00"

REQ_ENTER_GAME = 200110
REQ_CHECK_VERSION = 201001
REQ_LEAVE_TABLE = 201120
REQ_QUERY_GAME_RUNNING = 201130
REQ_GET_GAME_DATA = 201140
REQ_PLAYER_READY = 201160
REQ_SEND_VALUE = 201180
REQ_CALL_PLAYER = 201200
REQ_CHAT = 201210

# Request id -> (record length, reply wanted).
LAYOUTS = {
    REQ_ENTER_GAME: (208, 1),
    REQ_CHECK_VERSION: (0, 1),
    REQ_LEAVE_TABLE: (96, 0),
    REQ_QUERY_GAME_RUNNING: (32, 1),
    REQ_GET_GAME_DATA: (32, 1),
    REQ_PLAYER_READY: (32, 0),
    REQ_SEND_VALUE: (36, 0),
    REQ_CALL_PLAYER: (40, 0),
    REQ_CHAT: (128, 0),
}

# Game requests: id -> (record length, reply wanted); the play request's length follows its
# count of cards and a relay's its payload length, checked on their own below.
REQ_PLAY_CARD = 221080
REQ_CLAIM_TIMEOUT = 229000
REQ_PASS = 229005
REQ_PENG = 229025
REQ_CHI = 229030
REQ_GANG = 229045
REQ_GANG_EXPOSED = 229049
REQ_HU = 229080
REQ_LOOK_CARD = 221050
REQ_LOOK_CARD_ANSWER = 221052
REQ_RELAY = 229500
REQ_RELAY_ALL = 229510
REQ_EXIT = 400006
REQ_EXIT_ANSWER = 400007
REQ_STEAL = 400010
REQ_PIAO = 400011
REQ_BAO = 400012
REQ_CONTINUE = 400013
REQ_PASS_DRAWN = 400014
GAME_LAYOUTS = {
    REQ_PLAY_CARD: (None, 1), REQ_CLAIM_TIMEOUT: (96, 1), REQ_PASS: (40, 0), REQ_PENG: (64, 1),
    REQ_CHI: (48, 1), REQ_GANG: (64, 1), REQ_GANG_EXPOSED: (64, 1), REQ_HU: (48, 1),
    REQ_LOOK_CARD: (32, 0), REQ_LOOK_CARD_ANSWER: (40, 0), REQ_RELAY: (None, 0), REQ_RELAY_ALL: (None, 0),
    REQ_EXIT: (80, 0), REQ_EXIT_ANSWER: (40, 0), REQ_STEAL: (164, 1), REQ_PIAO: (52, 1), REQ_BAO: (104, 1),
    REQ_CONTINUE: (36, 1), REQ_PASS_DRAWN: (40, 1),
}
POKER_STEAL_LENGTH = 140
RELAY_SUB_IDS = (19840324, 19840325, 19840327, 19840328, 19840333, 19840335, 19840336, 19840337, 19840338)
# Bytes that are 0 in each fixed-length game request (after its header and listed fields).
GAME_ZERO_RANGES = {
    REQ_CLAIM_TIMEOUT: [(32, 96)], REQ_PASS: [(24, 40)], REQ_PENG: [(36, 64)], REQ_CHI: [(32, 48)],
    REQ_GANG: [(36, 64)], REQ_GANG_EXPOSED: [(40, 64)], REQ_HU: [(28, 48)], REQ_LOOK_CARD: [(16, 32)],
    REQ_LOOK_CARD_ANSWER: [(24, 40)], REQ_EXIT_ANSWER: [(24, 40)], REQ_PIAO: [(16, 20), (24, 52)],
    REQ_BAO: [(16, 20), (28, 104)], REQ_CONTINUE: [(16, 36)], REQ_PASS_DRAWN: [(20, 40)],
}

NOTIFICATIONS = {
    "call": 201200, "chat": 201210, "player-left": 211000, "looker-left": 211020, "forward": 211025,
    "scores": 211030, "out-of-silver": 211110, "out-of-score": 211130, "over-limit": 211132,
}


def unescape_line_breaks(text):
    """A command is one line: \\r, \\n and \\\\ in it stand for CR, LF and a backslash."""
    return re.sub(r"\\([rn\\])", lambda m: {"r": "\r", "n": "\n", "\\": "\\"}[m.group(1)], text)


def version_reply(major, minor):
    return struct.pack("<ii", major, minor) + bytes(20)


GAME_DATA = bytes(i % 251 for i in range(64))

# Scenario name -> {request id: (reply code, reply data) or None for no answer}.
BASE = {
    REQ_CHECK_VERSION: (10, version_reply(1, 1)),
    REQ_ENTER_GAME: (200500, b""),
    REQ_QUERY_GAME_RUNNING: (10, b""),
    REQ_GET_GAME_DATA: (10, GAME_DATA),
}
SCENARIOS = {
    "ok": {},
    "old-major": {REQ_CHECK_VERSION: (10, version_reply(2, 0))},
    "minor-old": {REQ_CHECK_VERSION: (10, version_reply(1, 2))},
    "newer": {REQ_CHECK_VERSION: (10, version_reply(1, 0))},
    "no-version": {REQ_CHECK_VERSION: None},
    "enter-refused": {REQ_ENTER_GAME: (210020, b"")},
    "enter-failed": {REQ_ENTER_GAME: (210060, b"")},
    "rejoin": {REQ_QUERY_GAME_RUNNING: (210030, b""), REQ_ENTER_GAME: (200500, GAME_DATA)},
}


def i32(data, offset):
    return struct.unpack_from("<i", data, offset)[0]


def gbk(text, size):
    raw = text.encode("gbk")[:size - 1]
    return raw + bytes(size - len(raw))


class TableServer(server.Peer):
    def __init__(self, options):
        self.expect = options
        self.layout_errors = []
        self.relay = False
        self.round = None
        self.client_entered = False
        super().__init__(options.port)
        self.key = bytes.fromhex(options.key) if options.key else TEST_SESSION_KEY
        self.use_scenario(options.scenario)
        if options.round:
            self.use_round(options.round)

    def use_round(self, name):
        if self.round is not None:
            self.round.stop()
        if name == "off":
            self.round = None
            return
        path = name if os.sep in name else os.path.join(SCENARIO_DIR, name + ".txt")
        if not os.path.isfile(path):
            raise ValueError("unknown round " + name)
        with open(path, encoding="utf-8") as source:
            self.round = scenario.ScenarioRound(self, self.expect, os.path.basename(path)[:-4], source.read())

    def use_random(self, deck, seed, settings):
        """A random round of the deck from the seed (randomround.py); settings as KEY=VALUE."""
        import randomround
        if self.round is not None:
            self.round.stop()
        values = dict(word.split("=", 1) for word in settings if "=" in word)
        save = values.pop("save", None)
        values = {key: float(value) for key, value in values.items()}
        self.round = randomround.RandomRound(self, self.expect, deck, seed, save, values)
        # From now on the client's ready request deals this round.
        # " looker": the client watches its chair; " join": it comes into the running round.
        self.emit("random-round %s %d%s" % (deck, seed, self.round.role_words()))

    def reply_to(self, message_id, code, data):
        self.send_message(server.wire.KIND_REPLY, message_id, code, data)

    def use_scenario(self, name):
        if name not in SCENARIOS:
            raise ValueError("unknown scenario " + name)
        answers = dict(BASE)
        answers.update(SCENARIOS[name])
        self.rules = {key: value for key, value in answers.items() if value is not None}

    # The peer reports the greeting as an event line; it is checked on its way out.
    def emit(self, line):
        super().emit(line)
        if line.startswith("greeting "):
            got = line.split(" ", 1)[1]
            if got == GREETING.hex():
                super().emit("greeting-ok")
            else:
                super().emit("greeting-error " + got)

    def on_request(self, message_id, reply_wanted, stream):
        try:
            msg_type, data = server.wire.parse_message(server.wire.decode_payload(server.wire.join_chunks(stream),
                                                                                  self.key))
        except ValueError:
            msg_type, data = None, None
        if msg_type is not None:
            problems = self.check_layout(msg_type, reply_wanted, data)
            if problems:
                self.layout_errors.append((msg_type, problems))
                self.emit("layout-error %d %s" % (msg_type, "; ".join(problems)))
            else:
                self.emit("layout-ok %d" % msg_type)
        scripted = self.round
        saved = self.rules
        if scripted is not None:
            # A round answers the framework's game-data questions with the table as it stands.
            self.rules = dict(saved)
            self.rules.update(scripted.framework_answers())
        super().on_request(message_id, reply_wanted, stream)
        self.rules = saved
        if msg_type in (REQ_ENTER_GAME, REQ_QUERY_GAME_RUNNING):
            self.client_entered = True
        if scripted is not None and msg_type is not None:
            try:
                scripted.on_request(message_id, msg_type, reply_wanted, data)
            except (struct.error, ValueError, IndexError, OSError) as error:
                self.emit("round error %d %s" % (msg_type, error))
        if msg_type in (REQ_CHAT, REQ_CALL_PLAYER) and self.relay:
            self.push(msg_type, data)

    # -- layouts ------------------------------------------------------------------------------
    def check_header(self, data, problems, chair_offset=12):
        e = self.expect
        for name, offset, want in (("user", 0, e.user), ("room", 4, e.room), ("table", 8, e.table),
                                   ("chair", chair_offset, e.chair)):
            if want is not None and i32(data, offset) != want:
                problems.append("%s %d, expected %d" % (name, i32(data, offset), want))

    def check_layout(self, msg_type, reply_wanted, data):
        problems = []
        if msg_type in GAME_LAYOUTS:
            return self.check_game_layout(msg_type, reply_wanted, data)
        layout = LAYOUTS.get(msg_type)
        if layout is None:
            return problems  # not a request this server knows
        length, wanted = layout
        if len(data) != length:
            return ["length %d, expected %d" % (len(data), length)]
        if reply_wanted != wanted:
            problems.append("reply wanted %d, expected %d" % (reply_wanted, wanted))
        e = self.expect
        if msg_type in (REQ_QUERY_GAME_RUNNING, REQ_GET_GAME_DATA, REQ_PLAYER_READY):
            self.check_header(data, problems)
            if any(data[16:32]):
                problems.append("bytes 16-31 of a header record are not 0")
        elif msg_type == REQ_SEND_VALUE:
            self.check_header(data, problems)
            if any(data[20:36]):
                problems.append("bytes 20-35 of a value record are not 0")
        elif msg_type == REQ_CALL_PLAYER:
            self.check_header(data, problems)
            if i32(data, 16) == 0:
                problems.append("no called user")
        elif msg_type == REQ_CHAT:
            self.check_header(data, problems)
            self.check_machine_id(data, 16, problems)
            text = data[48:128]
            end = text.find(b"\x00")
            if end < 0 or end > 61:
                problems.append("chat text longer than 61 bytes")
            elif any(text[end:]):
                problems.append("bytes after the chat text are not 0")
        elif msg_type == REQ_ENTER_GAME:
            for name, offset, want in (("user", 0, e.user), ("game", 8, e.game), ("room", 12, e.room),
                                       ("table", 16, e.table), ("chair", 20, e.chair)):
                if want is not None and i32(data, offset) != want:
                    problems.append("%s %d, expected %d" % (name, i32(data, offset), want))
            self.check_machine_id(data, 24, problems)
            if i32(data, 56) not in (0, 1):
                problems.append("looker-on flag %d" % i32(data, 56))
            if any(data[104:]):
                problems.append("bytes 104-207 of the enter record are not 0")
        elif msg_type == REQ_LEAVE_TABLE:
            for name, offset, want in (("room", 4, e.room), ("table", 8, e.table), ("table", 20, e.table),
                                       ("my chair", 24, e.chair), ("my user", 28, e.user)):
                if want is not None and i32(data, offset) != want:
                    problems.append("%s %d, expected %d" % (name, i32(data, offset), want))
            other = 1 if i32(data, 0) != i32(data, 28) else 0
            if i32(data, 16) != other:
                problems.append("not-me flag %d for user %d" % (i32(data, 16), i32(data, 0)))
            self.check_machine_id(data, 32, problems)
            if any(data[64:]):
                problems.append("bytes 64-95 of the leave record are not 0")
        return problems

    def check_game_layout(self, msg_type, reply_wanted, data):
        problems = []
        length, wanted = GAME_LAYOUTS[msg_type]
        if msg_type == REQ_PLAY_CARD:
            count = i32(data, 100) if len(data) >= 104 else -1
            length = 104 + 4 * count if count >= 1 else -1
        elif msg_type == REQ_STEAL and len(data) == POKER_STEAL_LENGTH:
            length = POKER_STEAL_LENGTH
        elif msg_type in (REQ_RELAY, REQ_RELAY_ALL):
            payload = struct.unpack_from("<H", data, 36)[0] if len(data) >= 38 else -1
            length = 40 + payload if 0 <= payload <= 256 else -1
        if length < 0 or len(data) != length:
            return ["length %d, expected %s" % (len(data), length if length >= 0 else "a valid count")]
        if reply_wanted != wanted:
            problems.append("reply wanted %d, expected %d" % (reply_wanted, wanted))
        self.check_header(data, problems)
        if msg_type in (REQ_PLAY_CARD, REQ_CLAIM_TIMEOUT):
            e = self.expect
            if i32(data, 16) != 0:
                problems.append("+16 of the long header is %d" % i32(data, 16))
            for name, offset, want in (("table", 20, e.table), ("chair", 24, e.chair), ("user", 28, e.user)):
                if want is not None and i32(data, offset) != want:
                    problems.append("long header %s %d, expected %d" % (name, i32(data, offset), want))
        if msg_type == REQ_PLAY_CARD:
            self.check_machine_id(data, 32, problems)
            if i32(data, 80) != 1:
                problems.append("+80 is %d, expected 1" % i32(data, 80))
            if any(data[64:80]) or any(data[84:100]):
                problems.append("bytes 64-79 or 84-99 of the play record are not 0")
            for index in range(i32(data, 100)):
                if not 0 <= i32(data, 104 + 4 * index) < 84:
                    problems.append("card %d out of range" % i32(data, 104 + 4 * index))
        elif msg_type in (REQ_RELAY, REQ_RELAY_ALL):
            want_target = -2 if msg_type == REQ_RELAY else -1
            if i32(data, 16) != want_target:
                problems.append("relay target %d, expected %d" % (i32(data, 16), want_target))
            if self.expect.game is not None and i32(data, 20) != self.expect.game:
                problems.append("relay game %d, expected %d" % (i32(data, 20), self.expect.game))
            if i32(data, 24) not in RELAY_SUB_IDS:
                problems.append("relay sub-id %d" % i32(data, 24))
            if i32(data, 28) != 0 or i32(data, 32) != 0:
                problems.append("relay +28 %d and wait flag %d, expected 0" % (i32(data, 28), i32(data, 32)))
            if any(data[-2:]):
                problems.append("the two bytes after the relay payload are not 0")
        elif msg_type == REQ_EXIT:
            text = data[16:80]
            end = text.find(b"\x00")
            if end < 0 or end > 60 or any(text[end:]):
                problems.append("exit reason not NUL-padded text of at most 60 bytes")
        elif msg_type == REQ_STEAL:
            # The long-card record has five set slots and its count at +144, the poker deck's
            # four and its count at +120.
            poker = len(data) == POKER_STEAL_LENGTH
            sets = i32(data, 120 if poker else 144)
            if i32(data, 20) not in (0, 1) or not 0 <= sets <= (4 if poker else 5) or (i32(data, 20) == 0 and sets):
                problems.append("steal sets flag %d with %d sets" % (i32(data, 20), sets))
        if msg_type == REQ_PIAO and i32(data, 20) not in (0, 1):
            problems.append("piao flag %d" % i32(data, 20))
        if msg_type == REQ_BAO and i32(data, 20) not in (0, 1):
            problems.append("bao flag %d" % i32(data, 20))
        for start, end in GAME_ZERO_RANGES.get(msg_type, []):
            if any(data[start:end]):
                problems.append("bytes %d-%d are not 0" % (start, end - 1))
        return problems

    def check_machine_id(self, data, offset, problems):
        field = data[offset:offset + 32]
        end = field.find(b"\x00")
        if end <= 0:
            problems.append("machine id at %d missing or unterminated" % offset)
        elif any(field[end:]):
            problems.append("bytes after the machine id at %d are not 0" % offset)

    # -- notifications ------------------------------------------------------------------------
    def header(self, user, chair):
        e = self.expect
        return struct.pack("<iiii", user, e.room or 0, e.table or 0, chair)

    def notification(self, name, args):
        if name == "chat":
            record = self.header(int(args[0]), int(args[1])) + gbk("00ff00ff00ff", 32) + gbk(
                unescape_line_breaks(" ".join(args[2:])), 80)
        elif name == "call":
            record = self.header(int(args[0]), int(args[1])) + struct.pack("<ii", int(args[2]),
                                                                           int(args[3]) if len(args) > 3 else 0)
            record += bytes(40 - len(record))
        elif name == "player-left":
            record = b""
        elif name in ("looker-left", "forward", "out-of-silver", "out-of-score", "over-limit"):
            record = struct.pack("<i", int(args[0]))
        elif name == "scores":
            entries = [entry.split(":") for entry in args[0].split(",")] if args else []
            record = struct.pack("<i", len(entries)) + bytes(16)
            for user, score, silver, value, level in entries:
                record += struct.pack("<iiiii", int(user), 0, int(score), int(silver), int(value)) + gbk(level, 32)
        else:
            raise ValueError("unknown notification " + name)
        return NOTIFICATIONS[name], record

    def command(self, line):
        words = line.split()
        if words and words[0] == "scenario":
            self.use_scenario(words[1])
            return "ok"
        if words and words[0] == "notify":
            code, record = self.notification(words[1], words[2:])
            self.push(code, record)
            return "ok"
        if words[:2] == ["round", "random"] and len(words) > 3:
            self.use_random(words[2], int(words[3]), words[4:])
            return "ok"
        if words and words[0] == "checked" and hasattr(self.round, "on_checked"):
            self.round.on_checked(int(words[1]))
            return "ok"
        if words and words[0] == "round":
            self.use_round(words[1] if len(words) > 1 else "")
            return "ok"
        if words and words[0] == "relay":
            self.relay = len(words) > 1 and words[1] == "on"
            return "ok"
        if words and words[0] == "layout-check":
            if self.layout_errors:
                return "error %d layout errors" % len(self.layout_errors)
            return "ok"
        return super().command(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--scenario", default="ok")
    parser.add_argument("--script", help="a file of commands run before stdin")
    parser.add_argument("--key", help="session key as 32 hexadecimal digits")
    parser.add_argument("--round", help="play a scenario round when the client is ready (scenarios/NAME.txt)")
    for name in ("user", "room", "table", "chair", "game"):
        parser.add_argument("--" + name, type=int)
    options = parser.parse_args()
    peer = TableServer(options)
    peer.emit("port %d" % peer.port)
    sources = []
    if options.script:
        sources.append(open(options.script))
    sources.append(sys.stdin)
    for source in sources:
        for line in source:
            if peer.run_line(line) == "quit":
                peer.running = False
                return
    peer.running = False


if __name__ == "__main__":
    main()
