"""One scripted long-card round for the test table server, written from the protocol's
description (game requests, notification records and the snapshot offsets).

The client's seat c is the banker. The round, step by step (each step logs "round ..."):

  ready      the client's ready request: the other three seats are announced ready, then the
             round start goes out (banker c, the flipped card, c's 12 cards, status piao)
  piao C     the client's piao choice is answered; every seat's choice is announced, the last
             one with "all have chosen" and the status play at seat c (the client deals)
  play CARD  the banker's (the client's) play is answered; the three other seats draw one
             after the other, the last of them (the seat before c) offers c a pass
  pass       the client passed: NTF_PASSED makes it send its claim time-out
  claim-timeout  the claim time of the offered card is over: c draws a king
  continue   the client goes on after its king: c draws its replacement card and plays again
  play CARD  the second play is answered; the next seat draws, then the round ends
  end draw   the round result (no winner) goes out
Requests that do not fit the step are answered (10 for claim time-outs and continues, 1010
for the rest of the waited ones) and logged as "round unexpected ID".

Event lines: "round ready CHAIR", "round start banker CHAIR flip CARD", "round piao 0|1",
"round deal", "round play CARD", "round draw SEAT CARD [offer pass]", "round pass",
"round claim-timeout", "round king CARD", "round continue CARD", "round end draw",
"round unexpected ID", "round error TEXT". The turn clock of the snapshot is short (2 seconds
unless --turn-seconds), so the client's own turns end by themselves. The notifications whose
length the client does not fix go out with every field it reads: the ready record 32 bytes,
the piao record 36, the drawn-card record 40, the pass record empty. A second ready request
after the end starts the round again.
"""

import random
import struct
import threading
import time

REQ_PLAYER_READY = 201160
REQ_PLAY_CARD = 221080
REQ_CLAIM_TIMEOUT = 229000
REQ_PASS = 229005
REQ_PIAO = 400011
REQ_CONTINUE = 400013

NTF_PLAYER_READY = 201160
NTF_ROUND_START = 211040
NTF_ROUND_END = 211080
NTF_CARD_DRAWN = 229160
NTF_PASSED = 229165
NTF_PIAO_CHOSEN = 400011
NTF_CONTINUE = 400013

RC_OK = 10
RC_REQUEST_FAILED = 1010

ST_RUNNING = 0x1
ST_PLAY = 0x100
ST_CLAIM = 0x400
ST_CONTINUE = 0x400000
ST_PIAO = 0x40000000

FLAG_PASS = 0x4
KING_KINDS = (1, 19)
ROUND_START_SIZE = 436
ROUND_RESULT_SIZE = 1616
NO_WINNER = 0x2


def kind(card):
    return card % 21 if 0 <= card < 84 else 0


def ints(values, count, fill=-1):
    values = list(values)[:count]
    return struct.pack("<%di" % count, *(values + [fill] * (count - len(values))))


class ScriptedRound:
    """The state of one round; the server calls on_request for every game request."""

    def __init__(self, peer, options, step_seconds=0.8, turn_seconds=2, seed=7):
        self.peer = peer
        self.options = options
        self.step_seconds = step_seconds
        self.turn_seconds = turn_seconds
        self.rng = random.Random(seed)
        self.queue = []
        self.queue_lock = threading.Condition()
        self.state = "ready"
        self.user = options.user
        self.chair = options.chair
        threading.Thread(target=self.worker, daemon=True).start()

    # -- scheduling: steps run one after the other, each after its delay -------------------------
    def later(self, delay, action):
        with self.queue_lock:
            self.queue.append((delay, action))
            self.queue_lock.notify()

    def worker(self):
        while True:
            with self.queue_lock:
                while not self.queue:
                    self.queue_lock.wait()
                delay, action = self.queue.pop(0)
            if delay:
                time.sleep(delay)
            try:
                action()
            except (OSError, ValueError) as error:
                self.peer.emit("round error " + str(error))

    # -- seats and cards ----------------------------------------------------------------------
    def seat_after(self, seat):
        return (seat + 3) % 4

    def user_of(self, seat):
        if seat == self.chair and self.user is not None:
            return self.user
        return 100 + seat

    def deal(self):
        deck = list(range(84))
        self.rng.shuffle(deck)
        plain = [card for card in deck if kind(card) not in KING_KINDS]
        kings = [card for card in deck if kind(card) in KING_KINDS]
        self.hands = {seat: [] for seat in range(4)}
        for _ in range(11):
            for seat in range(4):
                self.hands[seat].append(plain.pop(0))
        self.hands[self.chair].append(plain.pop(0))  # the banker's extra card
        self.king = kings.pop(0)
        self.pile = plain + kings  # draws come from the front
        self.flip_seat = (self.chair + 2) % 4
        self.flip_card = self.pile[0]
        self.discards = {seat: [] for seat in range(4)}
        self.exposed = {seat: [] for seat in range(4)}

    def draw(self):
        return self.pile.pop(0)

    # -- records ------------------------------------------------------------------------------
    def header(self, seat):
        e = self.options
        return struct.pack("<iiii", self.user_of(seat), e.room or 0, e.table or 0, seat)

    def bao_block(self):
        # +1884 not read, +1888 the bao kinds (none), +1932 not read.
        return struct.pack("<i", 0) + ints([], 11) + struct.pack("<i", 0)

    def round_start(self):
        record = bytearray(ROUND_START_SIZE)
        struct.pack_into("<iiii", record, 32, 1, 100, 10, self.chair)  # round, silver, score, banker
        struct.pack_into("<ii", record, 52, self.chair, ST_RUNNING | ST_PIAO)  # current, status
        struct.pack_into("<i", record, 72, self.turn_seconds)
        record[196:212] = ints([len(self.hands[seat]) for seat in range(4)], 4)
        record[212:356] = ints(self.hands[self.chair], 36)
        record[372:424] = self.bao_block()
        struct.pack_into("<iii", record, 424, self.flip_seat, self.flip_card, -1)
        return bytes(record)

    def piao_chosen(self, seat, piao, all_chosen, status, current):
        record = bytearray(self.header(seat) + bytes(20))
        struct.pack_into("<iiiii", record, 16, 0, piao, 1 if all_chosen else 0, status, current)
        return bytes(record)

    def card_drawn(self, seat, card, flags, status, current, king=False):
        record = bytearray(40)
        struct.pack_into("<ii", record, 0, seat, card)
        struct.pack_into("<4i", record, 12, *[flags.get(s, 0) for s in range(4)])
        struct.pack_into("<iii", record, 28, status, current, 2 if king else 0)
        return bytes(record)

    def continue_record(self, seat, card):
        record = bytearray(92)
        struct.pack_into("<iiiiii", record, 0, seat, 0, ST_RUNNING | ST_PLAY, seat, card, 0)
        record[24:76] = self.bao_block()
        return bytes(record)

    def round_end(self):
        record = bytearray(ROUND_RESULT_SIZE)
        struct.pack_into("<i", record, 0, NO_WINNER)
        struct.pack_into("<i", record, 8, 4)
        for seat in range(4):
            struct.pack_into("<i", record, 160 + 4 * seat, 500)
            struct.pack_into("<i", record, 192 + 4 * seat, 1000)
            struct.pack_into("<i", record, 384 + 4 * seat, 1)
            name = "新手".encode("gbk")
            record[416 + 16 * seat:416 + 16 * seat + len(name)] = name
            struct.pack_into("<i", record, 832 + 4 * seat, len(self.hands[seat]))
            record[848 + 144 * seat:848 + 144 * (seat + 1)] = ints(self.hands[seat], 36)
        struct.pack_into("<i", record, 680, -1)  # no winner's seat
        struct.pack_into("<i", record, 724, 0)   # no seat results follow
        record[1424:1580] = ints(self.pile, 39)
        struct.pack_into("<i", record, 1580, min(len(self.pile), 39))
        return bytes(record)

    # -- the steps ----------------------------------------------------------------------------
    def push(self, code, record):
        self.peer.push(code, record)

    def reply(self, message_id, code):
        self.peer.reply_to(message_id, code, b"")

    def on_request(self, message_id, msg_type, reply_wanted, data):
        """Answers one request of the round; False when it is not one of the round's."""
        handlers = {
            REQ_PLAYER_READY: self.on_ready,
            REQ_PIAO: self.on_piao,
            REQ_PLAY_CARD: self.on_play,
            REQ_PASS: self.on_pass,
            REQ_CLAIM_TIMEOUT: self.on_claim_timeout,
            REQ_CONTINUE: self.on_continue,
        }
        if msg_type <= 220000 and msg_type not in handlers:
            return False  # the framework's requests are the scenario's
        handler = handlers.get(msg_type)
        # Each handler checks first and returns what follows its answer, or None; the answer
        # goes out before anything that follows it.
        follow = handler(data) if handler is not None else None
        if follow is None:
            if handler is not None:
                self.peer.emit("round unexpected %d" % msg_type)
            if reply_wanted:
                ok = msg_type in (REQ_CLAIM_TIMEOUT, REQ_CONTINUE)
                self.reply(message_id, RC_OK if ok else RC_REQUEST_FAILED)
            return True
        if reply_wanted:
            self.reply(message_id, RC_OK)
        follow()
        return True

    def on_ready(self, data):
        if self.state not in ("ready", "over") or len(data) < 16:
            return None
        chair = struct.unpack_from("<i", data, 12)[0]
        if not 0 <= chair < 4:
            return None
        return lambda: self.ready(chair, struct.unpack_from("<i", data, 0)[0])

    def ready(self, chair, user):
        self.chair = chair
        if self.user is None:
            self.user = user
        self.deal()
        self.state = "piao"
        self.peer.emit("round ready %d" % chair)
        for step in range(1, 4):
            seat = (chair + step) % 4
            self.later(0.1, lambda seat=seat: self.push(NTF_PLAYER_READY, self.header(seat) + bytes(16)))
        self.later(0.3, self.start)

    def start(self):
        self.push(NTF_ROUND_START, self.round_start())
        self.peer.emit("round start banker %d flip %d" % (self.chair, self.flip_card))

    def on_piao(self, data):
        if self.state != "piao" or len(data) < 24:
            return None
        return lambda: self.piao(1 if struct.unpack_from("<i", data, 20)[0] else 0)

    def piao(self, choice):
        self.state = "banker-play"
        self.peer.emit("round piao %d" % choice)
        order = [self.chair] + [(self.chair + step) % 4 for step in (3, 2, 1)]
        for index, seat in enumerate(order):
            last = index == len(order) - 1
            chosen = choice if seat == self.chair else (1 if seat == self.flip_seat else 0)
            record = self.piao_chosen(seat, chosen, last, ST_RUNNING | ST_PLAY, self.chair)
            self.later(0.05, lambda record=record: self.push(NTF_PIAO_CHOSEN, record))
        self.later(0, lambda: self.peer.emit("round deal"))

    def played_card(self, data):
        if len(data) < 108:
            return None
        count = struct.unpack_from("<i", data, 100)[0]
        if count != 1 or len(data) != 104 + 4 * count:
            return None
        card = struct.unpack_from("<i", data, 104)[0]
        return card if card in self.hands[self.chair] else None

    def on_play(self, data):
        if self.state not in ("banker-play", "second-play"):
            return None
        card = self.played_card(data)
        if card is None:
            return None
        return lambda: self.play(card)

    def play(self, card):
        self.hands[self.chair].remove(card)
        self.discards[self.chair].append(card)
        self.peer.emit("round play %d" % card)
        seats = [self.seat_after(self.chair), (self.chair + 2) % 4, (self.chair + 1) % 4]
        if self.state == "banker-play":
            self.state = "offer"
            for index, seat in enumerate(seats):
                offer = index == len(seats) - 1
                self.later(self.step_seconds, lambda seat=seat, offer=offer: self.other_draws(seat, offer))
        else:
            self.state = "over"
            self.later(self.step_seconds, lambda: self.other_draws(seats[0], False))
            self.later(self.step_seconds, self.end)

    def other_draws(self, seat, offer_pass):
        card = self.draw()
        self.discards[seat].append(card)
        flags = {self.chair: FLAG_PASS} if offer_pass else {}
        self.push(NTF_CARD_DRAWN, self.card_drawn(seat, card, flags, ST_RUNNING | ST_CLAIM, seat))
        self.peer.emit("round draw %d %d%s" % (seat, card, " offer pass" if offer_pass else ""))

    def on_pass(self, data):
        if self.state != "offer":
            return None

        def passed():
            self.peer.emit("round pass")
            self.push(NTF_PASSED, b"")
        return passed

    def on_claim_timeout(self, data):
        if self.state != "offer":
            return None
        return self.king_drawn

    def king_drawn(self):
        self.state = "king"
        self.peer.emit("round claim-timeout")
        self.exposed[self.chair].append(self.king)
        self.push(NTF_CARD_DRAWN, self.card_drawn(self.chair, self.king, {}, ST_RUNNING | ST_CONTINUE,
                                                  self.chair, king=True))
        self.peer.emit("round king %d" % self.king)

    def on_continue(self, data):
        if self.state != "king":
            return None
        return self.replacement_drawn

    def replacement_drawn(self):
        self.state = "second-play"
        card = self.draw()
        self.hands[self.chair].append(card)
        self.peer.emit("round continue %d" % card)
        self.push(NTF_CONTINUE, self.continue_record(self.chair, card))

    def end(self):
        self.push(NTF_ROUND_END, self.round_end())
        self.peer.emit("round end draw")
