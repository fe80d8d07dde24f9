#!/usr/bin/python3
"""Hostile-server run: the real client program enters the table, then the test server pushes a
storm of notifications with ids from the game's and the framework's ranges and random or
boundary-valued data (lengths 0, 1, the record's size minus one, its size, far over it; seats,
chairs, card ids and counts at and past their limits), and answers every request of the client
with a wrong reply code or short data. The client must stay up (it still answers a presence
query after the storm) and end with exit code 0 and no sanitizer report once the lobby goes.

Usage: hostile.py --client PROGRAM [--game yorv|zemb] [--count N] [--seed S] [--seconds T]
                  [--end-bound-ms MS] [--verbose]
Defaults: 3000 notifications, seed 15, at most 60 seconds of storm. For a longer run by hand,
raise --count and --seconds (or set HOSTILE_COUNT and HOSTILE_SECONDS).
Prints "hostile-ok ..." and exits 0 when every check passed, else "hostile-failed ..." and 1.
The record sizes are those of the protocol's description, written independently of the client.
"""

import argparse
import os
import random
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

# The framework's notifications: id -> the size of the record the client reads.
FRAMEWORK = {201200: 40, 201210: 128, 211020: 4, 211025: 4, 211030: 20 + 52 * 8}
# The ones that end the visit by design (a player left, the table is over): never in the storm.
ENDING = (211000, 211110, 211130, 211132)
# The game's notifications of the long-card program: id -> record size.
GAME_YORV = {
    201160: 32, 211040: 436, 211080: 1616 + 296, 221050: 4, 221160: 24, 221170: 88, 221200: 12 + 4 * 24,
    229160: 40, 229165: 0, 229185: 36, 229190: 28, 229195: 40, 229199: 40, 229500: 38 + 256, 400006: 80,
    400007: 24, 400010: 148, 400011: 36, 400012: 92, 400013: 92, 400014: 76,
}
# The poker deck's records that differ.
GAME_ZEMB = {**GAME_YORV, 211040: 308, 211080: 1312 + 172}
# Notifications that open a window of their own (look-card question, exit request): a few only.
WINDOWED = {221050: 6, 400006: 6}
RELAY_SUB_IDS = (19840324, 19840325, 19840327, 19840328, 19840335, 19840336, 19840337, 19840338)
RELAY_NETWORK_LOST = 19840333  # ends the visit by design; never sent
RELAY_PRESENCE_QUERY = 19840335
RELAY_PRESENCE_ANSWER = 19840338
NTF_RELAY = 229500
REQ_RELAY_ALL = 229510
# Values at and past the limits of seats (0-3), chairs (0-7), card ids (0-83, 0-55), counts.
BOUNDARY = (-2 ** 31, -65536, -2, -1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 19, 20, 21, 24, 32, 36, 52,
            53, 55, 56, 57, 63, 64, 65, 83, 84, 85, 127, 128, 255, 256, 257, 1000, 65535, 65536, 2 ** 31 - 1)
# Wrong reply codes: the framework's and the game's, and ones nobody defines.
WRONG_CODES = (0, 1, 2, 9, 11, 1000, 1001, 1010, 1030, 1031, 10000, 10100, 200500, 210008, 210010, 210020,
               210030, 210050, 210060, 210070, -1, 2 ** 31 - 1, -2 ** 31, 123456)


def lengths_for(size, rng):
    """The length of one record: a boundary of its size, or anything up to far over it."""
    choices = [0, 1, max(size - 1, 0), size, size + 1, size * 4 + 1000, rng.randint(0, max(2 * size, 8))]
    return rng.choice(choices)


def hostile_record(rng, size, length):
    """Bytes of the given length: boundary ints in most 4-byte slots, random bytes elsewhere."""
    record = bytearray(length)
    style = rng.random()
    if style < 0.15:
        return bytes(rng.getrandbits(8) for _ in range(length))
    for offset in range(0, length - 3, 4):
        pick = rng.random()
        if pick < 0.5:
            value = rng.choice(BOUNDARY)
        elif pick < 0.6:
            value = rng.getrandbits(32) - 2 ** 31
        else:
            continue
        struct.pack_into("<i", record, offset, value)
    if length % 4:
        record[-(length % 4):] = bytes(rng.getrandbits(8) for _ in range(length % 4))
    return bytes(record)


def relay_record(rng, sub_id, payload, sender=None, chair=None):
    payload = payload[:256]
    sender = rng.choice(BOUNDARY) if sender is None else sender
    chair = rng.choice(BOUNDARY) if chair is None else chair
    record = struct.pack("<iiiiiiiiiH", sender, session.ROOM, session.TABLE, chair, -1, session.GAME, sub_id, 0, 0,
                         len(payload))
    return record + payload


class HostileServer(session.Server):
    """The test table server that, once hostile, answers every request wrongly."""

    def __init__(self, log, rng):
        self.rng = rng
        self.hostile = False
        self.hostile_replies = 0
        super().__init__(log)

    def on_request(self, message_id, reply_wanted, stream):
        if not self.hostile or not reply_wanted:
            super().on_request(message_id, reply_wanted, stream)
            return
        # The request is still decoded and logged, then answered with a wrong code and data of
        # a wrong length.
        rules, self.rules = self.rules, {}
        try:
            super().on_request(message_id, reply_wanted, stream)
        finally:
            self.rules = rules
        size = self.rng.choice((0, 1, 3, 7, 27, 31, 64, 435, 1971, 5000))
        self.hostile_replies += 1
        self.reply_to(message_id, self.rng.choice(WRONG_CODES), hostile_record(self.rng, size, size))


def plausible_round_start(rng, game):
    """A round start that makes this client the banker on its turn with a one-second clock, so
    that its own play (and the wrong answer to it) comes soon."""
    poker = game == "zemb"
    record = bytearray(308 if poker else 436)
    struct.pack_into("<iiii", record, 32, 1, 100, 10, session.MY_CHAIR)  # round, silver, score, banker
    # Current seat and status: running, and for the long-card deck the piao choice first (the
    # banker's own clock then chooses), for the poker deck play.
    struct.pack_into("<ii", record, 52, session.MY_CHAIR, 0x101 if poker else 0x40000001)
    struct.pack_into("<i", record, 72, 1)  # turn seconds
    hand = rng.sample(range(56 if poker else 84), 12)
    slots = 20 if poker else 36
    struct.pack_into("<4i", record, 196, 12, 12, 12, 12)
    struct.pack_into("<%di" % slots, record, 212, *(hand + [-1] * (slots - len(hand))))
    if poker:
        # The banker's action flags ask it to claim the win at once after the deal.
        struct.pack_into("<i", record, 292 + 4 * session.MY_CHAIR, 0x10)
    else:
        struct.pack_into("<iii", record, 424, (session.MY_CHAIR + 2) % 4, rng.randrange(84), -1)
    return bytes(record)


def storm(server, rng, game_ids, count, seconds, log, game):
    """Pushes count notifications (or as many as fit in the time); how many went out."""
    ids = sorted(set(game_ids) | set(FRAMEWORK))
    windowed = dict(WINDOWED)
    end = time.monotonic() + seconds
    sent = 0
    for index in range(count):
        if time.monotonic() >= end:
            break
        code = rng.choice(ids)
        if code in windowed:
            if windowed[code] == 0:
                code = 229165
            else:
                windowed[code] -= 1
        size = game_ids.get(code, FRAMEWORK.get(code, 64))
        length = lengths_for(size, rng)
        record = hostile_record(rng, size, length)
        if index % 250 == 0:
            code, record = 211040, plausible_round_start(rng, game)
        elif code == NTF_RELAY and rng.random() < 0.7:
            payload = hostile_record(rng, 16, rng.choice((0, 1, 3, 4, 15, 16, 255, 256, 300)))
            record = relay_record(rng, rng.choice(RELAY_SUB_IDS), payload)
            record = record[:rng.choice((len(record), len(record), 37, 38, 40))]
        try:
            server.push(code, record)
        except OSError as error:
            log.add("storm push failed after %d: %s" % (sent, error))
            break
        sent += 1
        # Now and then a breath, so the client's own requests (and their wrong answers) mix in.
        if index % 10 == 9:
            time.sleep(0.02)
    return sent


def run(options):
    rng = random.Random(options.seed)
    log = session.EventLog(sys.stdout if options.verbose else None)
    server = HostileServer(log, rng)
    client = session.ClientRun(options.client, log=log, server=server)
    problems = []
    try:
        if not client.enter(timeout=options.start_seconds):
            problems.append("the table was not entered")
            return report(client, problems, 0)
        server.hostile = True
        game_ids = GAME_ZEMB if options.game == "zemb" else GAME_YORV
        sent = storm(server, rng, game_ids, options.count, options.seconds, log, options.game)
        if client.process.poll() is not None:
            problems.append("the client ended during the storm (code %d)" % client.process.returncode)
            return report(client, problems, sent)
        # Still up and still answering: a presence query is answered with a presence answer.
        mark = log.size()
        server.hostile = False
        server.push(NTF_RELAY, relay_record(rng, RELAY_PRESENCE_QUERY, b"", sender=1000, chair=0))
        answer = client.wait(r"^server request \d+ %d 0 \S{48}%s" % (REQ_RELAY_ALL,
                                                                   struct.pack("<i", RELAY_PRESENCE_ANSWER).hex()),
                             options.answer_seconds, mark)
        if answer is None:
            problems.append("no presence answer after the storm")
        gone = client.vanish()
        problems += client.end_problems(gone, options.exit_seconds, options.end_bound_ms,
                                        "the client did not end within %d s of the lobby going"
                                        % options.exit_seconds)
        return report(client, problems, sent)
    finally:
        client.close()


def report(client, problems, sent):
    faults = client.faults()
    if faults:
        problems.append("sanitizer or watchdog lines: " + " | ".join(faults[:5]))
    summary = "sent=%d hostile-replies=%d" % (sent, client.server.hostile_replies)
    if problems:
        print("hostile-failed %s: %s" % (summary, "; ".join(problems)))
        print("--- client output (last 60 lines)")
        print("\n".join(client.client_output().splitlines()[-60:]))
        print("--- events (last 40)")
        print(client.log.text(last=40))
        return 1
    print("hostile-ok %s" % summary)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--client", required=True)
    parser.add_argument("--game", choices=("yorv", "zemb"), default="yorv")
    parser.add_argument("--count", type=int, default=int(os.environ.get("HOSTILE_COUNT", "3000")))
    parser.add_argument("--seconds", type=float, default=float(os.environ.get("HOSTILE_SECONDS", "60")))
    parser.add_argument("--seed", type=int, default=int(os.environ.get("HOSTILE_SEED", "15")))
    parser.add_argument("--start-seconds", type=float, default=60)
    parser.add_argument("--answer-seconds", type=float, default=60)
    parser.add_argument("--exit-seconds", type=float, default=20)
    parser.add_argument("--end-bound-ms", type=int, default=1000)
    parser.add_argument("--verbose", action="store_true")
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
