"""Rounds from scenario files for the test table server, written from the protocol's
description (game requests, notification records, the snapshot and round-result offsets of
both decks). The format is described in README.md; in short, one step a line:

  deck yorv|zemb          me SEAT        looker USER    banker SEAT        round N       base SILVER SCORE
  turn-seconds N          hand SEAT CARD...                 pile CARD...  flip SEAT CARD
  status WORD             current SEAT   scores R0,R1,R2,R3 T0,T1,T2,T3
  seat-flags SEAT WORD    flags SEAT WORD (the seat's marks, the actions offered to it)
  send NAME [FIELD=VALUE ...] [@OFFSET=VALUE ...]   a notification, the rest filled from the table
  await NAME [FIELD=VALUE ...] [reply=CODE] [optional=1]   a request the client must send next
  wait MS                 join           (the client enters the running round here)
  quiet MS [relays=NAME,..]   no request and no relay but the ones named may come for this long
  # comment               (blank lines are skipped)

Values: numbers (decimal or 0x..), lists "a,b,c", status words as names joined by "+"
(running, play, claim, bao-before, own-win, continue, drawn, steal, named-win, piao,
bao-after) or numbers. Every step writes an event line "round LINE NAME ..."; a request that
differs from the awaited one writes "round mismatch LINE ..."; the end "round over".
"""

import struct
import threading
import time

# -- ids ---------------------------------------------------------------------------------------
REQUESTS = {
    "ready": 201160, "game-data": 201140, "play": 221080, "claim-timeout": 229000, "pass": 229005,
    "peng": 229025, "chi": 229030, "gang": 229045, "gang-exposed": 229049, "hu": 229080,
    "look-card": 221050, "look-answer": 221052, "exit": 400006, "exit-answer": 400007,
    "steal": 400010, "piao": 400011, "bao": 400012, "continue": 400013, "pass-drawn": 400014,
    "relay": 229500, "relay-all": 229510,
}
NOTIFICATIONS = {
    "ready": 201160, "start": 211040, "end": 211080, "look-ask": 221050, "look-permission": 221160,
    "played": 221170, "hand-refresh": 221200, "drawn": 229160, "passed": 229165, "peng": 229185,
    "chi": 229190, "gang": 229195, "gang-exposed": 229199, "exit-request": 400006,
    "exit-answer": 400007, "steal-result": 400010, "piao-chosen": 400011, "bao-result": 400012,
    "continue": 400013, "drawn-passed": 400014, "relay": 229500,
}
# The relay sub-ids by name (a relay from another seat: "send relay seat=S sub=NAME payload=...").
RELAY_SUBS = {
    "back-in-game": 19840324, "dropped": 19840325, "auto-play": 19840327, "i-am-back": 19840328,
    "network-lost": 19840333, "presence-query": 19840335, "presence-check": 19840336,
    "online-list": 19840337, "presence-answer": 19840338,
}
RELAY_HEADER_SIZE = 38
RELAY_MAX_PAYLOAD = 256
# Requests the round never waits for unless a step names them: the framework's own, the
# relays of the turn clock and presence checks.
INCIDENTAL = {201140, 229500, 229510}

STATUS_BITS = {
    "running": 0x1, "play": 0x100, "claim": 0x400, "bao-before": 0x100000, "own-win": 0x200000,
    "continue": 0x400000, "drawn": 0x800000, "steal": 0x10000000, "named-win": 0x20000000,
    "piao": 0x40000000, "bao-after": 0x80000000,
}
RC_OK = 10
RC_REQUEST_FAILED = 1010


class ScenarioError(ValueError):
    pass


# -- the decks' record sizes and offsets ---------------------------------------------------------
# Sizes and offsets that differ between the decks: name, long cards (yorv), poker deck (zemb).
DECK_VALUES = (
    ("cards", 84, 56),
    ("snapshot_size", 1972, 1564), ("start_size", 436, 308),
    ("result_size", 1616, 1312), ("seat_result_size", 296, 172),
    # The snapshot: discards (from +996), the table card, action flags, hands, score board.
    ("discard_slots", 36, 20), ("hand_slots", 36, 20), ("discard_counts_at", 1572, 1316),
    ("table_seat_at", 1588, 1332), ("table_card_at", 1592, 1336), ("flags_at", 1596, 1340),
    ("hand_counts_at", 1644, 1388), ("my_hand_at", 1660, 1404), ("board_at", 1820, 1500),
    # The round result: hand rows (from +848) and the undealt cards.
    ("row_slots", 36, 20), ("undealt_at", 1424, 1168), ("undealt_slots", 39, 27),
    ("undealt_count_at", 1580, 1276),
    # REQ_STEAL.
    ("steal_length", 164, 140), ("steal_slots", 5, 4), ("steal_count_at", 144, 120),
)


class Deck:
    """The record sizes and offsets of one deck."""

    discards_at = 996
    result_rows_at = 848

    def __init__(self, name):
        if name not in ("yorv", "zemb"):
            raise ScenarioError("unknown deck " + name)
        self.name = name
        for field, long_value, poker_value in DECK_VALUES:
            setattr(self, field, long_value if name == "yorv" else poker_value)

    @property
    def long_cards(self):
        return self.name == "yorv"


def ints(values, count, fill=-1):
    values = list(values)[:count]
    return struct.pack("<%di" % count, *(values + [fill] * (count - len(values))))


def put(record, offset, value):
    struct.pack_into("<i", record, offset, to_int32(value))


def to_int32(value):
    value = int(value) & 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def i32(data, offset):
    return struct.unpack_from("<i", data, offset)[0] if 0 <= offset <= len(data) - 4 else None


# -- values ------------------------------------------------------------------------------------
def parse_number(text):
    text = text.strip()
    if "+" in text[1:] and not text.lstrip("-").isdigit():
        return sum(parse_number(part) for part in text.split("+"))
    if text in STATUS_BITS:
        return STATUS_BITS[text]
    try:
        return int(text, 0)
    except ValueError:
        raise ScenarioError("not a number: " + text)


def parse_value(text):
    if text == "asked":
        return text
    if "," in text or text == "-":
        return [parse_number(part) for part in text.split(",") if part] if text != "-" else []
    return parse_number(text)


def as_list(value):
    return value if isinstance(value, list) else [value]


class Step:
    def __init__(self, line_number, words):
        self.line = line_number
        self.text = " ".join(words)
        self.verb = words[0]
        self.args = []
        self.fields = {}
        self.raw = {}
        self.asked = []
        for word in words[1:]:
            if "=" in word:
                key, value = word.split("=", 1)
                if key == "sub" and value in RELAY_SUBS:
                    value = str(RELAY_SUBS[value])
                if key == "relays":
                    value = ",".join(str(RELAY_SUBS.get(sub, sub)) for sub in value.split(","))
                if key.startswith("@"):
                    self.raw[parse_number(key[1:])] = parse_value(value)
                else:
                    self.fields[key] = parse_value(value)
                    if value == "asked":
                        # The value the client's last awaited request carried in that field.
                        self.asked.append(key)
            else:
                self.args.append(word)

    def field(self, name, default=None):
        return self.fields.get(name, default)


def parse(text):
    steps = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if line:
            steps.append(Step(number, line.split()))
    return steps


# -- the table as the server keeps it -------------------------------------------------------------
class Table:
    """What the server knows of the round: every seat's cards, the pile, the table card."""

    def __init__(self, deck):
        self.deck = deck
        self.me = 1
        self.banker = 1
        self.round = 1
        self.silver = 100
        self.score = 10
        self.turn_seconds = 2
        self.status = 0
        self.current = 1
        self.hands = {seat: [] for seat in range(4)}
        self.melds = {seat: [] for seat in range(4)}
        self.discards = {seat: [] for seat in range(4)}
        self.flags = [0, 0, 0, 0]
        self.seat_flags = [0, 0, 0, 0]
        self.pile = []
        # The current seat's card in its drawn-card decision, held apart from the hand.
        self.drawn_card = -1
        # A seat's bao card, held apart from its hand until the seat plays it.
        self.bao_cards = {}
        # The banker's extra card while the bao decision before it is made: the round start has
        # listed it among his cards, and the tables deal it once the decision is made.
        self.undealt_extra = -1
        self.table_seat = -1
        self.table_card = -1
        self.flip = (-1, -1)
        self.board = ([0] * 4, [0] * 4)

    # The card that lay on the table goes to its seat's discards when the next one comes.
    def lay_on_table(self, seat, card):
        self.clear_table()
        self.table_seat, self.table_card = seat, card

    def clear_table(self):
        if self.table_card >= 0 and 0 <= self.table_seat < 4:
            self.discards[self.table_seat].append(self.table_card)
        self.table_seat, self.table_card = -1, -1

    def take_table_card(self):
        card = self.table_card
        self.table_seat, self.table_card = -1, -1
        return card

    def remove(self, seat, cards):
        for card in cards:
            if card in self.hands[seat]:
                self.hands[seat].remove(card)
            if self.bao_cards.get(seat) == card:
                del self.bao_cards[seat]

    def banker_held_card(self):
        """The banker's card held apart (his extra card or bao card) while he still holds it: the
        game data carries it so that a rebuilt table holds it apart again."""
        card = self.bao_cards.get(self.banker, -1)
        return card if 0 <= self.banker < 4 and card in self.hands[self.banker] else -1

    def draw_from_pile(self, card):
        if card in self.pile:
            self.pile.remove(card)

    def listed_hands(self):
        """The seats' cards as the game data lists them: the banker's undealt extra card last
        among his, as the round start listed it."""
        hands = {seat: list(self.hands[seat]) for seat in range(4)}
        if self.undealt_extra >= 0 and 0 <= self.banker < 4:
            hands[self.banker].append(self.undealt_extra)
        return hands

    def snapshot(self):
        d = self.deck
        hands = self.listed_hands()
        record = bytearray(d.snapshot_size)
        put(record, 32, self.round)
        put(record, 36, self.silver)
        put(record, 40, self.score)
        put(record, 44, self.banker)
        put(record, 52, self.current)
        put(record, 56, self.status)
        put(record, 72, self.turn_seconds)
        for seat in range(4):
            for m in range(7):
                meld = self.melds[seat][m] if m < len(self.melds[seat]) else []
                record[196 + 196 * seat + 28 * m:196 + 196 * seat + 28 * (m + 1)] = ints(meld, 4) + ints([], 3, 0)
            put(record, 980 + 4 * seat, len(self.melds[seat]))
            start = d.discards_at + 4 * d.discard_slots * seat
            record[start:start + 4 * d.discard_slots] = ints(self.discards[seat], d.discard_slots)
            put(record, d.discard_counts_at + 4 * seat, min(len(self.discards[seat]), d.discard_slots))
            put(record, d.flags_at + 4 * seat, self.flags[seat])
            put(record, d.hand_counts_at + 4 * seat, len(hands[seat]))
            put(record, d.board_at + 4 * seat, self.board[0][seat])
            put(record, d.board_at + 16 + 4 * seat, self.board[1][seat])
        put(record, d.table_seat_at, self.table_seat)
        put(record, d.table_card_at, self.table_card)
        record[d.my_hand_at:d.my_hand_at + 4 * d.hand_slots] = ints(hands[self.me], d.hand_slots)
        if d.long_cards:
            for seat in range(4):
                put(record, 1868 + 4 * seat, self.seat_flags[seat])
            record[1884:1936] = bao_block()
            put(record, 1936, self.drawn_card)
            put(record, 1940, self.flip[0])
            put(record, 1944, self.flip[1])
            put(record, 1948, -1)
            put(record, 1952, self.banker_held_card())
        return bytes(record)


def bao_block(kinds=()):
    # +0 not read, the bao kinds (a negative value ends them), one int not read.
    return struct.pack("<i", 0) + ints(list(kinds), 11) + struct.pack("<i", 0)


# -- notifications -------------------------------------------------------------------------------
class Records:
    """Builds each notification at its full length from the step's fields and the table, and
    keeps the table in step with what the notification says."""

    def __init__(self, table, options):
        self.t = table
        self.options = options
        # The seated player of the client's chair (a looker-on watches that player).
        self.player_user = options.user
        # The client is a looker-on ("looker" step) and whether the watched player lets it see
        # the hand (the look-card permission notifications for it say so).
        self.watching = False
        self.look_permission = False

    def user_of(self, seat):
        if seat == self.t.me and self.player_user is not None:
            return self.player_user
        return 100 + seat

    def header(self, seat):
        return struct.pack("<iiii", self.user_of(seat), self.options.room or 0, self.options.table or 0, seat)

    def build(self, step):
        name = step.args[0] if step.args else ""
        if name not in NOTIFICATIONS:
            raise ScenarioError("line %d: unknown notification %s" % (step.line, name))
        record = getattr(self, "ntf_" + name.replace("-", "_"))(step)
        record = bytearray(self.watched_view(name, step, record))
        for offset, value in step.raw.items():
            values = as_list(value)
            if offset < 0 or offset + 4 * len(values) > len(record):
                raise ScenarioError("line %d: offset %d past the record" % (step.line, offset))
            for index, one in enumerate(values):
                put(record, offset + 4 * index, one)
        return NOTIFICATIONS[name], bytes(record)

    def status_and_current(self, step):
        t = self.t
        if "status" in step.fields:
            t.status = step.fields["status"]
        if "current" in step.fields:
            t.current = step.fields["current"]
        return t.status, t.current

    def action_flags(self, step):
        flags = [0, 0, 0, 0]
        for seat in range(4):
            key = "flags%d" % seat
            if key in step.fields:
                flags[seat] = step.fields[key]
        self.t.flags = flags
        return flags

    # -- the framework's ready and the round's start and end ------------------------------------
    def ntf_ready(self, step):
        return self.header(step.field("seat", 0)) + bytes(16)

    def ntf_start(self, step):
        t, d = self.t, self.t.deck
        status, current = self.status_and_current(step)
        t.flags = [0, 0, 0, 0]
        # A new round starts without the last one's piao and bao marks.
        t.seat_flags = [0, 0, 0, 0]
        t.bao_cards = {}
        t.undealt_extra = -1
        t.melds = {seat: [] for seat in range(4)}
        t.discards = {seat: [] for seat in range(4)}
        t.table_seat, t.table_card = -1, -1
        record = bytearray(d.start_size)
        put(record, 32, t.round)
        put(record, 36, t.silver)
        put(record, 40, t.score)
        put(record, 44, t.banker)
        put(record, 52, current)
        put(record, 56, status)
        put(record, 72, t.turn_seconds)
        record[196:212] = ints([len(t.hands[seat]) for seat in range(4)], 4)
        record[212:212 + 4 * d.hand_slots] = ints(t.hands[t.me], d.hand_slots)
        after = 212 + 4 * d.hand_slots
        if d.long_cards:
            # "kinds=": the bao kinds the banker may report, when he is the first to decide.
            record[372:424] = bao_block(as_list(step.field("kinds", [])))
            put(record, 424, t.flip[0])
            put(record, 428, t.flip[1])
            put(record, 432, -1)
        else:
            # +292: the per-seat action flags right after the deal (0x10 the banker wins at once).
            banker_flags = step.field("banker-flags", 0)
            record[after:after + 16] = ints([banker_flags if s == t.banker else 0 for s in range(4)], 4, 0)
        return bytes(record)

    def ntf_end(self, step):
        t, d = self.t, self.t.deck
        winner = step.field("winner", -1)
        # "winners=a,b": more than one seat wins on the same card; the first is "winner" (or
        # the list's first), each has its seat result.
        winners = [seat for seat in as_list(step.field("winners", [])) if 0 <= seat < 4]
        if winners and winner < 0:
            winner = winners[0]
        if winner >= 0 and winner not in winners:
            winners.insert(0, winner)
        winners.sort(key=lambda seat: seat != winner)
        record = bytearray(d.result_size)
        bits = step.field("bits", 0x2 if winner < 0 else 0)
        if winner >= 0 and step.field("from", -1) >= 0 and not d.long_cards:
            bits |= 0x100000
        put(record, 0, bits)
        put(record, 8, 4)
        score_change = as_list(step.field("score", [0, 0, 0, 0]))
        silver_change = as_list(step.field("silver", [0, 0, 0, 0]))
        for seat in range(4):
            put(record, 160 + 4 * seat, 500)
            put(record, 192 + 4 * seat, 1000)
            put(record, 288 + 4 * seat, score_change[seat] if seat < len(score_change) else 0)
            put(record, 320 + 4 * seat, silver_change[seat] if seat < len(silver_change) else 0)
            put(record, 384 + 4 * seat, 1)
            level = "新手".encode("gbk")
            record[416 + 16 * seat:416 + 16 * seat + len(level)] = level
            put(record, 660 + 4 * seat, 1 if seat in winners else 0)
            put(record, 832 + 4 * seat, len(t.hands[seat]))
            start = d.result_rows_at + 4 * d.row_slots * seat
            record[start:start + 4 * d.row_slots] = ints(t.hands[seat], d.row_slots)
        if not d.long_cards:
            put(record, 676, step.field("from", -1))
        put(record, 680, winner)
        put(record, 724, len(winners))
        record[d.undealt_at:d.undealt_at + 4 * d.undealt_slots] = ints(t.pile, d.undealt_slots)
        put(record, d.undealt_count_at, min(len(t.pile), d.undealt_slots))
        for index, seat in enumerate(winners):
            record += self.seat_result(step, seat, "" if index == 0 else "second-")
        t.status = 0
        t.board = ([score_change[s] if s < len(score_change) else 0 for s in range(4)], t.board[1])
        return bytes(record)

    def seat_result(self, step, winner, prefix=""):
        t, d = self.t, self.t.deck
        record = bytearray(d.seat_result_size)
        put(record, 0, winner)
        # The winning hand, one column of up to four cards per "columnK=a,b,c" field; a second
        # winner's columns are "second-columnK=" (the client shows the first winner's hand).
        columns = 8 if d.long_cards else 5
        for k in range(columns):
            cards = as_list(step.field(prefix + "column%d" % k, []))
            record[4 + 28 * k:4 + 28 * k + 16] = ints(cards, 4)
            put(record, 4 + 28 * k + 24, step.field(prefix + "row%d" % k, 0))
        if d.long_cards:
            put(record, 244, step.field("result-flags", 0))
            for seat in range(4):
                put(record, 248 + 4 * seat, t.seat_flags[seat])
                put(record, 264 + 4 * seat, as_list(step.field("fans", [0, 0, 0, 0]))[seat])
        else:
            put(record, 144, step.field("points", 0))
            put(record, 148, step.field("fans", 0))
            put(record, 152, step.field("result-flags", 0))
        return record

    # -- drawing, playing and passing -------------------------------------------------------------
    def ntf_drawn(self, step):
        t, d = self.t, self.t.deck
        seat = step.field("seat", t.current)
        card = step.field("card", -1)
        flags = self.action_flags(step)
        status, current = self.status_and_current(step)
        t.draw_from_pile(card)
        if d.long_cards:
            record = bytearray(40)
            put(record, 0, seat)
            put(record, 4, card)
            record[12:28] = ints(flags, 4, 0)
            put(record, 28, status)
            put(record, 32, current)
            put(record, 36, 2 if step.field("king", 0) else 0)
            if step.field("king", 0):
                t.clear_table()
                t.melds[seat].append([card])
            else:
                t.lay_on_table(seat, card)
            return bytes(record)
        kings = as_list(step.field("kings", []))
        record = bytearray(56)
        put(record, 0, seat)
        put(record, 4, card)
        record[12:28] = ints(flags, 4, 0)
        record[28:44] = ints(kings, 4)
        put(record, 44, len(kings))
        put(record, 48, status)
        put(record, 52, current)
        t.clear_table()
        for king in kings:
            t.draw_from_pile(king)
            self.add_king(seat, king)
        if kings:
            if card >= 0:
                t.hands[seat].append(card)
        else:
            t.lay_on_table(seat, card)
        return bytes(record)

    def add_king(self, seat, king):
        for meld in self.t.melds[seat]:
            if meld and all(card >= 52 for card in meld) and len(meld) < 4:
                meld.append(king)
                return
        self.t.melds[seat].append([king])

    def ntf_played(self, step):
        t = self.t
        seat = step.field("seat", t.current)
        card = step.field("card")
        flags = self.action_flags(step)
        self.status_and_current(step)
        t.remove(seat, [card])
        t.lay_on_table(seat, card)
        record = bytearray(88)
        put(record, 4, seat)
        record[24:40] = ints(flags, 4, 0)
        put(record, 84, card)
        return bytes(record)

    def ntf_passed(self, step):
        return b""

    def refreshed_hand(self, seat):
        """The seat's cards as a hand refresh lists them: a bao card held apart comes last, where
        the client gives the list's last id to its card held apart."""
        t = self.t
        cards = list(t.hands[seat])
        apart = t.bao_cards.get(seat, -1)
        if apart in cards:
            cards.remove(apart)
            cards.append(apart)
        return cards

    def ntf_hand_refresh(self, step):
        t = self.t
        seat = step.field("seat", t.me)
        cards = self.refreshed_hand(seat)
        record = bytearray(12 + 4 * t.deck.hand_slots)
        put(record, 4, seat)
        put(record, 8, len(cards))
        record[12:] = ints(cards, t.deck.hand_slots)
        return bytes(record)

    # -- claims ----------------------------------------------------------------------------------
    def take_claim(self, seat, hand_cards):
        t = self.t
        # A claim ends the offers on the card.
        t.flags = [0, 0, 0, 0]
        card = t.take_table_card()
        t.remove(seat, hand_cards)
        t.melds[seat].append(list(hand_cards) + ([card] if card >= 0 else []))
        return card

    def replacement(self, step, seat):
        """The poker deck's cards taken after a claim: "taken=a,b" from the pile into the hand
        (a king among them goes to the seat's kings)."""
        taken = as_list(step.field("taken", []))
        for card in taken:
            if card >= 1000:
                self.join_exposed_three(seat, card - 1000)
                continue
            self.t.draw_from_pile(card)
            if card >= 52:
                self.add_king(seat, card)
            else:
                self.t.hands[seat].append(card)
        return taken

    def join_exposed_three(self, seat, card):
        """A replacement value of 1000 and more: the card (value - 1000) from the pile joins the
        seat's exposed three of its rank as the fourth card."""
        self.t.draw_from_pile(card)
        for meld in self.t.melds[seat]:
            if len(meld) == 3 and all(0 <= other < 52 and other % 13 == card % 13 for other in meld):
                meld.append(card)
                return
        self.t.melds[seat].append([card])

    def claim_record(self, step, seat, cards, status, current, gang_card=None, gang_type=None):
        """NTF_PENG and NTF_GANG: the long cards' 40 bytes, or the poker deck's 72 with the cards
        the seat takes from the pile after its claim."""
        d = self.t.deck
        record = bytearray(40 if d.long_cards else 72)
        put(record, 0, seat)
        if gang_card is not None:
            put(record, 8, gang_card)
        for index, card in enumerate(cards):
            put(record, 12 + 4 * index, card)
        if d.long_cards:
            put(record, 24, status)
            put(record, 32, current)
            if gang_type is not None:
                put(record, 36, gang_type)
            return bytes(record)
        taken = self.replacement(step, seat)
        put(record, 24, len(taken))
        record[36:60] = ints(taken, 6)
        put(record, 60, status)
        put(record, 64, step.field("seat-flags", 0))
        put(record, 68, current)
        return bytes(record)

    def ntf_peng(self, step):
        seat = step.field("seat", self.t.current)
        cards = as_list(step.field("cards"))[:2]
        status, current = self.status_and_current(step)
        self.take_claim(seat, cards)
        return self.claim_record(step, seat, cards, status, current)

    def ntf_chi(self, step):
        t = self.t
        seat = step.field("seat", t.current)
        card = step.field("card")
        self.status_and_current(step)
        self.take_claim(seat, [card])
        record = bytearray(40)
        put(record, 12, seat)
        put(record, 24, card)
        return bytes(record)

    def ntf_gang(self, step):
        t, d = self.t, self.t.deck
        seat = step.field("seat", t.current)
        cards = as_list(step.field("cards"))
        status, current = self.status_and_current(step)
        gang_card = t.table_card
        # Cards named that the seat has exposed: the gang card joins that three as its fourth
        # card (a meld of four, the same meld); otherwise the three come from the hand.
        exposed = next((meld for meld in t.melds[seat] if cards and cards[0] in meld), None)
        from_hand = exposed is None and len(cards) >= 3
        own = step.field("card")
        if own is not None and not from_hand:
            # "card=": the seat's own drawn card (its drawn-card decision), not a table card.
            gang_card = own
            t.remove(seat, [own])
        elif from_hand:
            self.take_claim(seat, cards[:3])
        else:
            t.flags = [0, 0, 0, 0]
            t.take_table_card()
        if exposed is not None:
            exposed.append(gang_card)
        # Unused card slots hold -1 (0 is a card).
        named = (cards[:3] + [-1, -1, -1])[:3]
        return self.claim_record(step, seat, named, status, current, gang_card,
                                 (128 if from_hand else step.field("type", 2)) if d.long_cards else None)

    ntf_gang_exposed = ntf_gang

    def ntf_steal_result(self, step):
        """The sets as set0=a,b,c set1=... (their types from the cards unless typeK= says)."""
        t, d = self.t, self.t.deck
        seat = step.field("seat", t.current)
        status, current = self.status_and_current(step)
        sets = []
        for k in range(d.steal_slots):
            cards = step.field("set%d" % k)
            if cards is None:
                break
            cards = as_list(cards)
            kind_type = 0x400 if (cards[0] >= 52 if not d.long_cards else cards[0] % 21 in (1, 19)) else (
                0x80 if len(cards) == 4 else 2)
            sets.append((cards, step.field("type%d" % k, kind_type)))
            t.remove(seat, cards)
            if kind_type == 0x400 and not d.long_cards:
                for card in cards:
                    self.add_king(seat, card)
            else:
                t.melds[seat].append(list(cards))
        # The long cards' 148 bytes (sets from +20), the poker deck's 228 (taken cards +20..+111,
        # sets from +112).
        record = bytearray(148 if d.long_cards else 228)
        sets_at, count_at = (20, 140) if d.long_cards else (112, 208)
        put(record, 0, seat)
        put(record, 4, 1 if sets else 0)
        put(record, 12, status)
        put(record, 16, current)
        for k, (cards, kind_type) in enumerate(sets):
            base = sets_at + 24 * k
            record[base:base + 16] = ints(cards, 4)
            put(record, base + 16, kind_type)
            put(record, base + 20, len(cards))
        put(record, count_at, len(sets))
        put(record, count_at + 4, step.field("wait-count", 0))
        if not d.long_cards:
            taken = self.replacement(step, seat)
            put(record, 8, step.field("seat-flags", 0))
            put(record, 20, len(taken))
            record[32:112] = ints(taken, 20)
        return bytes(record)

    # -- the long cards' piao, bao and continue ---------------------------------------------------
    def decision_record(self, step, choice, seat_flag, size):
        """NTF_PIAO_CHOSEN and NTF_BAO_RESULT: the seat's header, +20 its choice, +28 status,
        +32 current seat; a yes marks the seat (piao 0x1000, bao 0x2000)."""
        t = self.t
        seat = step.field("seat", t.me)
        status, current = self.status_and_current(step)
        chosen = step.field(choice, 0)
        if chosen:
            t.seat_flags[seat] |= seat_flag
        record = bytearray(self.header(seat) + bytes(size - 16))
        put(record, 20, chosen)
        put(record, 28, status)
        put(record, 32, current)
        return record

    def ntf_piao_chosen(self, step):
        record = self.decision_record(step, "piao", 0x1000, 36)
        put(record, 24, step.field("all", 0))
        return bytes(record)

    def ntf_bao_result(self, step):
        record = self.decision_record(step, "bao", 0x2000, 92)
        if step.field("bao", 0) and step.field("card", -1) >= 0:
            self.t.bao_cards[step.field("seat", self.t.me)] = step.field("card", -1)
        put(record, 24, step.field("card", -1))
        record[36:88] = bao_block(as_list(step.field("kinds", [])))
        put(record, 88, step.field("wait-count", 0))
        return bytes(record)

    def ntf_continue(self, step):
        t = self.t
        seat = step.field("seat", t.current)
        card = step.field("card", -1)
        status, current = self.status_and_current(step)
        t.draw_from_pile(card)
        king = step.field("king", 0)
        if king:
            t.melds[seat].append([card])
        elif card >= 0:
            t.hands[seat].append(card)
        t.drawn_card = card if status & STATUS_BITS["drawn"] and not king else -1
        # The drawing seat's own choices on its card are the only ones offered now.
        t.flags = [step.field("seat-flags", 0) if each == seat else 0 for each in range(4)]
        record = bytearray(92)
        put(record, 0, seat)
        put(record, 4, step.field("seat-flags", 0))
        put(record, 8, status)
        put(record, 12, current)
        put(record, 16, card)
        put(record, 20, 2 if king else 0)
        record[24:76] = bao_block()
        put(record, 76, step.field("wait-count", 0))
        return bytes(record)

    def ntf_drawn_passed(self, step):
        t = self.t
        status, current = self.status_and_current(step)
        t.drawn_card = -1
        record = bytearray(76)
        put(record, 0, step.field("seat", t.me))
        put(record, 4, status)
        put(record, 8, current)
        record[20:72] = bao_block()
        put(record, 72, step.field("wait-count", 0))
        return bytes(record)

    # -- relays from the other seats ---------------------------------------------------------------
    def ntf_relay(self, step):
        """NTF_RELAY as another seat's client sends it through the server: the relay header (the
        sender's user, room, table and chair, target, game id, sub-id, payload length) and the
        payload, ints from "payload=a,b,..." (none when not given)."""
        seat = step.field("seat", 0)
        sub = step.field("sub")
        if sub is None:
            raise ScenarioError("line %d: a relay needs sub=NAME or sub=ID" % step.line)
        payload = b"".join(struct.pack("<i", to_int32(value)) for value in as_list(step.field("payload", [])))
        payload = payload[:RELAY_MAX_PAYLOAD]
        record = bytearray(struct.pack("<iiii", step.field("user", self.user_of(seat)), self.options.room or 0,
                                       self.options.table or 0, seat))
        record += struct.pack("<iiiiiH", step.field("target", -2), self.options.game or 0, sub, 0, 0,
                              step.field("length", len(payload)))
        record += payload + bytes(2)
        return bytes(record)

    # -- looking on and leaving -------------------------------------------------------------------
    def ntf_look_ask(self, step):
        return struct.pack("<i", step.field("user", 900)) + bytes(28)

    def ntf_look_permission(self, step):
        record = bytearray(32)
        put(record, 0, step.field("player", self.user_of(self.t.me)))
        put(record, 16, step.field("user", 900))
        put(record, 20, step.field("allow", 1))
        return bytes(record)

    def ntf_exit_request(self, step):
        record = bytearray(80)
        put(record, 0, step.field("user", 100))
        text = " ".join(step.args[1:]).encode("gbk")[:63]
        record[16:16 + len(text)] = text
        return bytes(record)

    def ntf_exit_answer(self, step):
        record = bytearray(40)
        put(record, 0, step.field("user", 100))
        put(record, 16, step.field("asker", self.user_of(self.t.me)))
        put(record, 20, step.field("agree", 0))
        return bytes(record)

    # -- what a looker-on is sent of the watched hand ---------------------------------------------
    # A looker-on without the look-card permission gets the watched hand with every card id
    # blanked (-1, an unknown card), in the game data and in the notifications that deal cards
    # into that hand; with the permission it gets the real ids. Cards that every seat sees (a
    # played or drawn card on the table, melds, kings, the round result) stay as they are.
    def hides_watched_hand(self, seat):
        return self.watching and not self.look_permission and seat == self.t.me

    def watched_snapshot(self, snapshot):
        d = self.t.deck
        if not self.hides_watched_hand(self.t.me):
            return snapshot
        record = bytearray(snapshot)
        blank_slots(record, d.my_hand_at, d.hand_slots)
        return bytes(record)

    def watched_view(self, name, step, record):
        t, d = self.t, self.t.deck
        record = bytearray(record)
        if name == "look-permission":
            # The permission of this client's looker-on holds from the next notification on.
            if self.watching and i32(record, 16) == self.options.user:
                self.look_permission = i32(record, 20) != 0
            return record
        # The seat of the drawn, continued, claimed and steal records is their +0. The poker
        # deck's card drawn after kings keeps its id: there -1 says that no card came.
        seat = i32(record, 0)
        if name == "start":
            if self.hides_watched_hand(t.me):
                blank_slots(record, 212, d.hand_slots)
        elif name == "hand-refresh":
            if self.hides_watched_hand(i32(record, 4)):
                blank_slots(record, 12, i32(record, 8) or 0)
        elif not self.hides_watched_hand(seat):
            pass
        elif name == "continue" and d.long_cards and i32(record, 20) != 2:
            put(record, 16, -1)
        elif name in ("peng", "gang", "gang-exposed") and not d.long_cards:
            blank_hand_cards(record, 36, 6)
        elif name == "steal-result" and not d.long_cards:
            blank_hand_cards(record, 32, 20)
        return record


def blank_slots(record, offset, count):
    """Card ids at offset, count of them, become -1 (an unknown card)."""
    for index in range(max(0, count)):
        if offset + 4 * index + 4 <= len(record) and i32(record, offset + 4 * index) >= 0:
            put(record, offset + 4 * index, -1)


def blank_hand_cards(record, offset, count):
    """The poker deck's replacement cards that go into the hand (below 52) become -1; kings and
    fourth cards (1000 and more) are shown to everyone and stay."""
    for index in range(count):
        value = i32(record, offset + 4 * index)
        if value is not None and 0 <= value < 52:
            put(record, offset + 4 * index, -1)


# -- requests ------------------------------------------------------------------------------------
def request_fields(name, data, deck):
    """The fields of a request the steps may check, by name."""
    fields = {}
    if name == "play":
        count = i32(data, 100) or 0
        fields["card"] = i32(data, 104)
        fields["count"] = count
    elif name in ("pass", "peng", "chi", "gang", "gang-exposed", "hu"):
        fields["seat"] = i32(data, 16)
        fields["card"] = i32(data, 20)
        if name == "peng":
            fields["cards"] = [i32(data, 24), i32(data, 28)]
        elif name == "chi":
            fields["partner"] = i32(data, 24)
        elif name in ("gang", "gang-exposed"):
            fields["cards"] = [i32(data, 24), i32(data, 28), i32(data, 32)]
        elif name == "hu":
            fields["flag"] = i32(data, 24)
    elif name == "steal":
        fields["present"] = i32(data, 20)
        count = i32(data, deck.steal_count_at) or 0
        fields["count"] = count
        for k in range(min(count, deck.steal_slots)):
            base = 24 + 24 * k
            fields["set%d" % k] = [card for card in struct.unpack_from("<4i", data, base) if card >= 0]
            fields["type%d" % k] = i32(data, base + 16)
    elif name in ("piao", "bao"):
        fields[name] = i32(data, 20)
        if name == "bao":
            fields["card"] = i32(data, 24)
    elif name == "pass-drawn":
        fields["card"] = i32(data, 16)
    elif name == "look-answer":
        fields["user"] = i32(data, 16)
        fields["allow"] = i32(data, 20)
    elif name == "exit":
        text = data[16:80].split(b"\0", 1)[0]
        fields["reason"] = text.decode("gbk", "replace").replace(" ", "_") or "-"
    elif name == "exit-answer":
        fields["user"] = i32(data, 16)
        fields["agree"] = i32(data, 20)
    elif name == "ready":
        fields["seat"] = i32(data, 12)
    elif name in ("relay", "relay-all"):
        fields["seat"] = i32(data, 12)
        fields["target"] = i32(data, 16)
        fields["sub"] = i32(data, 24)
        length = struct.unpack_from("<H", data, 36)[0] if len(data) >= 38 else 0
        body = data[38:38 + length]
        fields["payload"] = [i32(body, 4 * k) for k in range(len(body) // 4)]
    return fields


def same(want, got):
    if isinstance(want, list) or isinstance(got, list):
        return sorted(as_list(want)) == sorted(as_list(got) if got is not None else [])
    return got is not None and to_int32(want) == to_int32(got)


# -- the interpreter -----------------------------------------------------------------------------
class ScenarioRound:
    """Plays one scenario against the client; the server calls on_request for every request."""

    def __init__(self, peer, options, name, text):
        self.peer = peer
        self.options = options
        self.name = name
        self.steps = parse(text)
        self.requests = []
        self.relays = []
        self.cond = threading.Condition()
        self.running = False
        self.over = False
        self.stopped = False
        self.joined = threading.Event()
        self.setup()
        if any(step.verb == "join" for step in self.steps):
            # The round runs before the client comes: everything up to "join" happens at once.
            self.start_thread()

    def setup(self):
        self.deck = None
        for step in self.steps:
            if step.verb == "deck":
                self.deck = Deck(step.args[0])
        if self.deck is None:
            raise ScenarioError("scenario %s names no deck" % self.name)
        self.table = Table(self.deck)
        self.records = Records(self.table, self.options)
        self.index = 0
        self.relays = []
        # The relays since the last step that waited for the client: a "quiet" step hears them.
        self.unheard = []
        self.last_asked = {}
        self.silent = any(step.verb == "join" for step in self.steps)

    def emit(self, text):
        if not self.stopped:
            self.peer.emit("round " + text)

    def stop(self):
        """The server plays another round: this one says and sends nothing more."""
        self.stopped = True
        with self.cond:
            self.cond.notify_all()

    def start_thread(self):
        self.running = True
        threading.Thread(target=self.run, daemon=True).start()

    # -- requests come in on the server's reading thread ----------------------------------------
    def on_request(self, message_id, msg_type, reply_wanted, data):
        if msg_type <= 220000 and msg_type != REQUESTS["ready"]:
            return False
        if msg_type in INCIDENTAL:
            if reply_wanted:
                self.peer.reply_to(message_id, RC_OK, b"")
            if msg_type in (REQUESTS["relay"], REQUESTS["relay-all"]) and self.running:
                # Kept for an "await relay" step; no other step waits for them.
                with self.cond:
                    self.relays.append((msg_type, data))
                    self.unheard.append(self.relays[-1])
                    self.cond.notify_all()
            return True
        if msg_type == REQUESTS["ready"] and not self.running and self.over:
            # The file has been played to its last step: it ends there, it does not start again.
            self.emit("ended: ready after the last step")
            if reply_wanted:
                self.peer.reply_to(message_id, RC_OK, b"")
            return True
        if msg_type == REQUESTS["ready"] and not self.running:
            self.start_thread()
        if not self.running:
            # Outside a round a request is refused at once (a claim time-out and a continue are
            # accepted), so the client never waits out its time.
            self.emit("unexpected %d" % msg_type)
            if reply_wanted:
                accepted = msg_type in (REQUESTS["claim-timeout"], REQUESTS["continue"])
                self.peer.reply_to(message_id, RC_OK if accepted else RC_REQUEST_FAILED, b"")
            return True
        with self.cond:
            self.requests.append((message_id, msg_type, reply_wanted, data))
            self.cond.notify_all()
        return True

    def framework_answers(self):
        """What the framework's requests are answered with: the game data is the round as it
        stands, whatever step it is at; from the "join" line on a round is running."""
        snapshot = self.records.watched_snapshot(self.table.snapshot())
        answers = {201140: (RC_OK, snapshot)}
        if self.joined.is_set() and not self.over:
            answers[200110] = (200500, snapshot)
        if not self.silent and not self.stopped and self.table.status & STATUS_BITS["running"]:
            # Between the round's start and its end a game runs, as a real server says (the
            # client asks before it lets the player leave, and when it enters).
            answers[201130] = (210030, b"")
        return answers

    # -- the steps, one after the other on the round's own thread --------------------------------
    def run(self):
        try:
            while self.index < len(self.steps):
                step = self.steps[self.index]
                self.index += 1
                self.do(step)
            self.emit("over")
        except ScenarioError as error:
            self.emit("error " + str(error))
        except (OSError, struct.error, IndexError, KeyError, TypeError) as error:
            self.emit("error line %d %s" % (self.steps[self.index - 1].line, error))
        self.over = True
        self.running = False

    def do(self, step):
        t = self.table
        verb = step.verb
        if verb == "deck":
            return
        if verb == "me":
            t.me = int(step.args[0])
            t.current = t.me
        elif verb == "looker":
            # The client watches the chair as this looker-on: its requests carry that user.
            self.options.user = int(step.args[0])
            self.records.watching = True
        elif verb == "banker":
            t.banker = int(step.args[0])
        elif verb == "round":
            t.round = int(step.args[0])
        elif verb == "base":
            t.silver, t.score = int(step.args[0]), int(step.args[1])
        elif verb == "turn-seconds":
            t.turn_seconds = int(step.args[0])
        elif verb == "hand":
            t.hands[int(step.args[0])] = [parse_number(card) for card in step.args[1:]]
        elif verb == "pile":
            t.pile = [parse_number(card) for card in step.args]
        elif verb == "flip":
            t.flip = (int(step.args[0]), parse_number(step.args[1]))
        elif verb == "status":
            t.status = parse_number(step.args[0])
        elif verb == "current":
            t.current = int(step.args[0])
        elif verb == "seat-flags":
            t.seat_flags[int(step.args[0])] = parse_number(step.args[1])
        elif verb == "flags":
            t.flags[int(step.args[0])] = parse_number(step.args[1])
        elif verb == "scores":
            t.board = (as_list(parse_value(step.args[0])), as_list(parse_value(step.args[1])))
        elif verb == "wait":
            if not self.silent:
                time.sleep(int(step.args[0]) / 1000.0)
        elif verb == "quiet":
            self.keep_quiet(step, int(step.args[0]))
        elif verb == "join":
            self.silent = False
            self.joined.set()
            self.emit("%d join" % step.line)
            self.await_request(step, "enter")
        elif verb == "send":
            for key in step.asked:
                if key not in self.last_asked:
                    raise ScenarioError("line %d: the last request had no %s" % (step.line, key))
                step.fields[key] = self.last_asked[key]
            code, record = self.records.build(step)
            if not self.silent and not self.stopped:
                self.peer.push(code, record)
            self.emit("%d %s" % (step.line, step.text))
        elif verb == "await":
            self.await_request(step, step.args[0] if step.args else "")
        else:
            raise ScenarioError("line %d: unknown step %s" % (step.line, verb))

    def await_request(self, step, name):
        if name == "enter":
            # The client has entered once it asks whether a game runs or sends its enter request.
            self.wait_for_client_entry(step)
            return
        if name not in REQUESTS:
            raise ScenarioError("line %d: unknown request %s" % (step.line, name))
        if name in ("relay", "relay-all") and not self.silent:
            self.await_relay(step, name)
            return
        want = REQUESTS[name]
        if self.silent:
            # Before the client comes the request is the scenario's own: it changes the table
            # as the client's would.
            self.apply_request(name, step.fields)
            self.last_asked = dict(step.fields)
            self.emit("%d await %s (before the client)" % (step.line, name))
            return
        deadline = time.time() + float(step.field("within", 45000)) / 1000.0
        while True:
            with self.cond:
                while not self.requests:
                    if self.stopped:
                        raise ScenarioError("line %d: the round was stopped" % step.line)
                    left = deadline - time.time()
                    if left <= 0:
                        raise ScenarioError("line %d: no %s request came" % (step.line, name))
                    self.cond.wait(left)
                message_id, msg_type, reply_wanted, data = self.requests.pop(0)
            if msg_type != want and step.field("optional"):
                # The player did not take this step: the round goes on at the later step that
                # waits for what came instead.
                later = self.later_await(msg_type)
                if later is not None:
                    with self.cond:
                        self.requests.insert(0, (message_id, msg_type, reply_wanted, data))
                    self.index = later
                    self.emit("%d skipped %s" % (step.line, name))
                    return
            if msg_type != want:
                self.emit("mismatch %d expected %s got %d" % (step.line, name, msg_type))
                if reply_wanted:
                    self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
                continue
            break
        got = request_fields(name, data, self.deck)
        problems = []
        for key, value in step.fields.items():
            if key in ("reply", "within", "optional"):
                continue
            if not same(value, got.get(key)):
                problems.append("%s %s, expected %s" % (key, got.get(key), value))
        for offset, value in step.raw.items():
            if not same(value, i32(data, offset)):
                problems.append("@%d %s, expected %s" % (offset, i32(data, offset), value))
        if problems:
            self.emit("mismatch %d %s: %s" % (step.line, name, "; ".join(problems)))
        self.last_asked = got
        code = step.field("reply", RC_OK)
        if reply_wanted:
            self.peer.reply_to(message_id, code, b"")
        if code == RC_OK:
            self.apply_request(name, got)
        with self.cond:
            self.unheard = []
        self.emit("%d await %s %s" % (step.line, name, " ".join("%s=%s" % item for item in sorted(got.items()))))

    def await_relay(self, step, name):
        """The next relay of the kind whose fields are the step's (the relays of the turn clock
        and others that do not match are passed over)."""
        want = REQUESTS[name]
        deadline = time.time() + float(step.field("within", 45000)) / 1000.0
        checked = {key: value for key, value in step.fields.items() if key not in ("within", "optional")}
        with self.cond:
            while True:
                for index, (msg_type, data) in enumerate(self.relays):
                    got = request_fields(name, data, self.deck)
                    if msg_type == want and all(same(value, got.get(key)) for key, value in checked.items()):
                        del self.relays[:index + 1]
                        self.unheard = []
                        self.last_asked = got
                        self.emit("%d await %s %s" % (step.line, name,
                                                      " ".join("%s=%s" % item for item in sorted(got.items()))))
                        return
                if self.stopped:
                    raise ScenarioError("line %d: the round was stopped" % step.line)
                left = deadline - time.time()
                if left <= 0:
                    raise ScenarioError("line %d: no %s %s came" % (step.line, name, step.text))
                self.cond.wait(left)

    def keep_quiet(self, step, milliseconds):
        """No request may come for the span (the game-data requests aside, as everywhere), and no
        relay but those the step names (relays=NAME,..): each that does, or that came since the
        last awaited one, is a mismatch and a waited one is refused."""
        if self.silent:
            return
        named = [to_int32(sub) for sub in as_list(step.field("relays", []))]
        deadline = time.time() + milliseconds / 1000.0
        heard = 0
        while True:
            with self.cond:
                while not self.requests and not self.unheard and not self.stopped:
                    left = deadline - time.time()
                    if left <= 0:
                        break
                    self.cond.wait(left)
                if self.stopped:
                    raise ScenarioError("line %d: the round was stopped" % step.line)
                if self.unheard:
                    relay = self.unheard.pop(0)
                    sub = i32(relay[1], 24)
                    if sub in named:
                        continue
                    # Heard here, it is nobody's to await later.
                    if relay in self.relays:
                        self.relays.remove(relay)
                    heard += 1
                    self.emit("mismatch %d quiet got %d sub %s" % (step.line, relay[0], sub))
                    continue
                if not self.requests:
                    break
                message_id, msg_type, reply_wanted, data = self.requests.pop(0)
            heard += 1
            self.emit("mismatch %d quiet got %d" % (step.line, msg_type))
            if reply_wanted:
                self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
        self.emit("%d quiet %d%s" % (step.line, milliseconds, "" if not heard else " broken %d" % heard))

    def later_await(self, msg_type):
        """The index of the first later step that awaits this request, or None."""
        for index in range(self.index, len(self.steps)):
            later = self.steps[index]
            if later.verb == "await" and later.args and REQUESTS.get(later.args[0]) == msg_type:
                return index
        return None

    def wait_for_client_entry(self, step):
        deadline = time.time() + 30
        while not self.peer.client_entered and time.time() < deadline:
            time.sleep(0.02)
        if not self.peer.client_entered:
            raise ScenarioError("line %d: the client did not enter" % step.line)

    def apply_request(self, name, fields):
        t = self.table
        if name in ("play", "pass-drawn", "gang-exposed", "hu"):
            t.drawn_card = -1
        if name == "play" and fields.get("card") is not None:
            t.remove(t.me, [fields["card"]])
            t.lay_on_table(t.me, fields["card"])
