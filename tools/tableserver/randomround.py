"""Random legal rounds for the test table server: from a seed, a random deal of either deck, then
a round as a real server drives it. The other seats draw, play and claim at random within what
their hands allow; the client's seat is offered exactly the claims its hand allows and the
round follows whatever the player sends. After every notification the server's own view of the
table is written as an event line "model {json}" (its channel to the test, not through the
program), and the server waits a moment for "checked N" from the test before it goes on.

Every step taken is also a scenario line: "round random DECK SEED save=FILE" keeps the round
as a scenario file that plays the same road again (tools/tableserver/scenarios).

Event lines besides the scenario's: "model {...}", "roads {...}" at the end (how often each road
was taken), "round stuck TEXT" when the client sent nothing that the table offered it, "round
illegal TEXT" when it sent a request its hand does not allow.
"""

import json
import random
import threading
import time

import deckrules
import scenario
from scenario import REQUESTS, RC_OK, RC_REQUEST_FAILED, ScenarioError

CLAIM_NAMES = ("chi", "peng", "gang", "gang-exposed", "hu", "pass", "claim-timeout")
# The wait for a claim accepted but not yet given (the others still decide).
RC_CLAIM_WAITS = 210050
# The seat flag of a seat that declared bao.
SEAT_BAO = 0x2000


class RoundOver(Exception):
    """The round ended in the middle of a seat's turn."""


class RandomRound(scenario.ScenarioRound):
    """One random round; the server calls on_request for every request, and on_checked when the
    test has compared the program's table with the model."""

    def __init__(self, peer, options, deck, seed, save=None, settings=None):
        self.rules = deckrules.Rules(deck)
        self.seed = seed
        self.rng = random.Random("%s-%d" % (deck, seed))
        self.settings = dict(settings or {})
        self.save_path = save
        self.saved = []
        self.roads = {}
        self.model_seq = 0
        self.checked_seq = 0
        self.check_cond = threading.Condition()
        self.waiting_claim = False
        self.not_before = 0.0
        # The steal and bao phases draw from their own stream: a round without them takes the
        # same road as before they were played.
        self.phase_rng = random.Random("%s-%d-phases" % (deck, seed))
        # A seat's card held apart from its hand that the seat must play next (a bao card, the
        # extra card or a continue card of a seat that declared bao).
        self.held = {}
        # The long cards' seats that declared bao: they take nothing more, and steal nothing.
        self.declared_bao = set()
        self.settle_ms = 0
        # The player's bao and steal decisions offered and taken: one more than offered (his
        # buttons show until the result comes) is refused.
        self.decisions_offered = {"bao": 0, "steal": 0}
        self.decisions_taken = {"bao": 0, "steal": 0}
        # The player's claims are heard from the offer on until the server's claim time ends;
        # one that comes later is refused at once (a loaded table may answer after that time).
        self.claims_open = False
        header = self.deal(deck)
        super().__init__(peer, options, "random-%s-%d" % (deck, seed), "\n".join(header))

    # -- the deal ---------------------------------------------------------------------------------
    def deal(self, deck):
        rng = self.rng
        cards = list(range(self.rules.cards))
        rng.shuffle(cards)
        me = 1
        banker = rng.randrange(4)
        # The program deals 7 cards a seat of the poker deck and 11 of the long cards, and one
        # more to the banker.
        size = 7 if deck == "zemb" else 11
        self.turn_seconds = rng.choice((3, 4, 5))
        hands = {}
        for seat in range(4):
            count = size + (1 if seat == banker else 0)
            hands[seat], cards = cards[:count], cards[count:]
        # A short pile keeps rounds quick; the rest stays undealt.
        pile_size = rng.randrange(6, 18)
        self.undealt = cards[pile_size:]
        pile = cards[:pile_size]
        lines = ["# random round: deck %s seed %d" % (deck, seed) for seed in [self.seed]]
        lines += ["deck " + deck, "me %d" % me, "banker %d" % banker, "round %d" % (self.seed % 99 + 1),
                  "base 100 10", "turn-seconds %d" % self.turn_seconds]
        for seat in range(4):
            lines.append("hand %d %s" % (seat, " ".join(str(card) for card in hands[seat])))
        lines.append("pile " + " ".join(str(card) for card in pile + self.undealt))
        if deck == "yorv":
            # The card turned up to choose the banker: one of the undealt ones, shown a moment.
            lines.append("flip %d %d" % (banker, self.undealt[-1]))
        self.pile_left = len(pile)
        return lines

    # -- requests ----------------------------------------------------------------------------------
    def on_request(self, message_id, msg_type, reply_wanted, data):
        if msg_type == REQUESTS["claim-timeout"] and self.running:
            # The clock of the seat after the card's owner ends the claim time: answered at once;
            # it counts as a pass only while the player's claim is awaited.
            if reply_wanted:
                self.peer.reply_to(message_id, RC_OK, b"")
            if self.waiting_claim:
                with self.cond:
                    self.requests.append((None, msg_type, False, data))
                    self.cond.notify_all()
            self.count("claim-timeouts")
            return True
        if msg_type == REQUESTS["piao"] and getattr(self, "piao_decided", False):
            # A second decision (the buttons still showed) is refused, as a real server does.
            if reply_wanted:
                self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
            self.count("second-piao-refused")
            return True
        late = msg_type in [REQUESTS[name] for name in CLAIM_NAMES if name != "claim-timeout"]
        if late and self.running and not self.claims_open:
            if reply_wanted:
                self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
            self.count("late-claims-refused")
            return True
        decision = next((name for name in self.decisions_offered if REQUESTS[name] == msg_type), None)
        if decision and self.running and self.decisions_taken[decision] >= self.decisions_offered[decision]:
            # A second decision (the buttons still showed) is refused, as a real server does.
            if reply_wanted:
                self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
            self.count("second-%s-refused" % decision)
            return True
        if msg_type == REQUESTS["continue"] and self.running:
            # Answered at once: the client's request may come while the server still waits for
            # the test's comparison, and the client would not wait that long for its answer.
            if reply_wanted:
                self.peer.reply_to(message_id, RC_OK, b"")
            if getattr(self, "waiting_continue", False):
                with self.cond:
                    self.requests.append((None, msg_type, False, data))
                    self.cond.notify_all()
            return True
        return super().on_request(message_id, msg_type, reply_wanted, data)

    def on_checked(self, seq):
        with self.check_cond:
            self.checked_seq = max(self.checked_seq, seq)
            self.check_cond.notify_all()

    # -- the round ---------------------------------------------------------------------------------
    def run(self):
        try:
            for step in list(self.steps):
                self.keep(step.text)
                self.do(step)
            try:
                self.play()
            except RoundOver:
                pass
            self.emit("roads " + json.dumps(self.roads, sort_keys=True))
            self.emit("over")
        except ScenarioError as error:
            self.emit("error " + str(error))
        except (OSError, IndexError, KeyError, TypeError, ValueError) as error:
            self.emit("error %s: %s" % (type(error).__name__, error))
        self.over = True
        self.running = False

    def keep(self, line):
        self.saved.append(line)
        if self.save_path:
            # Written as it goes: a round the test stops still leaves its steps.
            with open(self.save_path, "a" if len(self.saved) > 1 else "w", encoding="utf-8") as out:
                out.write(line + "\n")

    def count(self, road, n=1):
        self.roads[road] = self.roads.get(road, 0) + n

    def step(self, line):
        """One scenario line, taken now and kept for the saved file."""
        self.keep(line)
        step = scenario.parse(line)[0]
        step.line = len(self.saved)
        self.do(step)
        if step.verb == "send":
            self.publish(step.text)

    def send(self, line):
        self.step("send " + line)

    def pause(self, low=40, high=250):
        ms = int(self.rng.randrange(low, high) * self.settings.get("pace", 1.0))
        # The other seats' clients take their time too (a card drawn after a claim or a king
        # joins the hand 800 ms after it arrived, and only then is it played).
        ms = max(ms, int((self.not_before - time.time()) * 1000))
        self.step("wait %d" % ms)

    def wait_at_least(self, ms):
        # Not paced: the animations these waits cover take their frames in real time.
        self.not_before = max(self.not_before, time.time() + ms / 1000.0)

    @property
    def me(self):
        return self.table.me

    @staticmethod
    def next_seat(seat):
        # The turn passes to the seat before: 0, 3, 2, 1.
        return (seat + 3) % 4

    def play(self):
        t, rng = self.table, self.rng
        self.step("await ready seat=%d" % self.me)
        for seat in (2, 3, 0):
            self.send("ready seat=%d" % seat)
        self.pause()
        self.count("rounds")
        # Every client deals its table before its player acts: the banker turned up, then (long
        # cards) the piao decisions, the deal and the banker's extra card take about 2.5 s.
        if self.rules.long_cards:
            kinds = self.plan_bao()
            self.send("start status=running+piao current=%d%s" % (t.banker, kinds))
            self.wait_at_least(2300)
            self.piao_decisions(*self.bao_first_status())
            self.wait_at_least(2600)
            self.bao_phases()
            if self.stealers:
                self.steal_phase(self.stealers[0])
        else:
            first = self.plan_steal()
            self.send("start status=running+%s current=%d" % ("play" if first is None else "steal",
                                                               t.banker if first is None else first))
            self.wait_at_least(1500)
            if first is not None:
                self.steal_phase(first)
        turn, phase = t.banker, "play"
        while True:
            if phase == "play":
                card = self.play_turn(turn)
                if card is None:
                    return
                source, drawn = turn, False
            else:
                if self.pile_left <= 0:
                    self.pause()
                    self.send("end")
                    self.count("draw-games")
                    self.finish()
                    return
                card = self.draw_turn(turn)
                if card is None:
                    # Kings and their replacement: the seat plays next.
                    phase = "play"
                    continue
                source, drawn = turn, True
            outcome = self.claims(source, card, drawn)
            if outcome == "over":
                self.finish()
                return
            if outcome is None:
                turn, phase = self.next_seat(source), "draw"
            else:
                turn, phase = outcome, "play"

    def piao_decisions(self, then="play", then_current=None):
        """The long cards' piao: every seat decides, the player by his buttons or his clock; the
        last decision (all=1) lets the deal go on, into the status then (at seat then_current,
        the banker unless given)."""
        t, rng = self.table, self.rng
        # The piao clock starts at 20 seconds whatever the turn seconds are.
        got = self.await_choice(("piao",), 20000 + 9000, "the piao decision")
        if got is None:
            return
        mine = 1 if got[1].get("piao") else 0
        self.count("my-piao" if mine else "my-no-piao")
        self.piao_decided = True
        # The player's own decision is announced first: his buttons stay until it is.
        others = [seat for seat in range(4) if seat != self.me]
        rng.shuffle(others)
        order = [self.me] + others
        for index, seat in enumerate(order):
            choice = mine if seat == self.me else (1 if rng.random() < 0.3 else 0)
            self.count("piao" if choice else "no-piao")
            last = index == len(order) - 1
            self.pause(30, 150)
            self.send("piao-chosen seat=%d piao=%d%s status=running+%s current=%d" % (
                seat, choice, " all=1" if last else "", then if last else "piao",
                then_current if last and then_current is not None else t.banker))

    def finish(self):
        pass

    # -- the long cards' bao decisions ------------------------------------------------------------
    def plan_bao(self):
        """Whether the round has bao decisions (setting bao-chance): the banker's before his
        extra card when his hand allows it (now and then), then after it each seat's whose hand
        allows it, in turn from the seat after the banker, the banker last. The round start's
        bao kinds (" kinds=..."): those the banker may report when he is the first asked."""
        t, rules, rng = self.table, self.rules, self.phase_rng
        self.bao_before = False
        self.bao_after = []
        if rng.random() >= self.settings.get("bao-chance", 0.5):
            return ""
        self.count("bao-rounds")
        self.bao_before = rules.may_bao(t.hands[t.banker]) and rng.random() < 0.4
        seat = self.next_seat(t.banker)
        for _ in range(4):
            if rules.may_bao(t.hands[seat]):
                self.bao_after.append(seat)
            seat = self.next_seat(seat)
        self.kinds = rules.bao_kinds(t.hands[t.banker])
        return " kinds=%s" % ",".join(map(str, self.kinds))

    def bao_first_status(self):
        """The status and seat the last piao decision leads into."""
        t = self.table
        if self.bao_before:
            # The round start has dealt the extra card to the banker's table, which shows it only
            # once the decision before it is made: till then the model keeps it with the
            # undealt cards (after the pile's last).
            self.extra_card = t.hands[t.banker].pop()
            t.pile.append(self.extra_card)
            return "bao-before", self.offer_decision("bao", self.table.banker)
        if self.bao_after:
            return "bao-after", self.offer_decision("bao", self.bao_after[0])
        return self.after_bao()

    def after_bao(self):
        """The long cards' status and seat once the bao decisions are made: the steal phase at
        its first seat when the round has one, else the banker's play."""
        first = self.plan_steal()
        return ("play", self.table.banker) if first is None else ("steal", first)

    def offer_decision(self, name, seat):
        """The seat named to decide; the player's decision is counted as offered."""
        if seat == self.me:
            self.decisions_offered[name] += 1
        return seat

    def bao_phases(self):
        t = self.table
        decisions = ([(t.banker, True)] if self.bao_before else []) + [(seat, False) for seat in self.bao_after]
        while decisions:
            seat, before = decisions.pop(0)
            bao, card = self.bao_decision(seat, before)
            if before:
                t.pile.remove(self.extra_card)
                t.hands[t.banker].append(self.extra_card)
                if bao:
                    # The banker's extra card is held apart and played for him.
                    self.held[t.banker] = self.extra_card
                    decisions = [one for one in decisions if one[0] != t.banker]
            elif bao and card >= 0:
                self.held[seat] = card
            if bao:
                self.declared_bao.add(seat)
            if decisions:
                following, status = self.offer_decision("bao", decisions[0][0]), "bao-after"
            else:
                status, following = self.after_bao()
            kinds = " kinds=%s" % ",".join(map(str, self.kinds)) if following == t.banker and status != "play" else ""
            # The others have paced their decision; the player's is answered at once.
            self.send("bao-result seat=%d bao=%d card=%d%s status=running+%s current=%d" % (
                seat, bao, card, kinds, status, following))
            # The bao effect; before the extra card that card's deal too.
            self.wait_at_least(1800 if before else 1000)

    def bao_decision(self, seat, before):
        """One seat's bao: (1 or 0, the card the banker reports after his extra card or -1)."""
        t, rules = self.table, self.rules
        reports = seat == t.banker and not before
        if seat != self.me:
            self.pause()
            if self.phase_rng.random() < 0.4:
                card = -1
                if reports:
                    card = self.phase_rng.choice([one for one in t.hands[seat] if rules.kind(one) in self.kinds])
                self.count("bao" + ("-before" if before else "") + ("-with-card" if card >= 0 else ""))
                return 1, card
            self.count("no-bao")
            return 0, -1
        got = self.await_choice(("bao",), self.turn_seconds * 1000 + 25000, "the bao decision", reply=None)
        name, fields, message_id, reply_wanted = got
        bao, card = fields.get("bao"), fields.get("card")
        problem = None
        if bao not in (0, 1):
            problem = "bao field %s" % bao
        elif (not bao or not reports) and card != -1:
            problem = "bao %d with card %s where no card is reported" % (bao, card)
        elif bao and reports and (card not in t.hands[seat] or rules.kind(card) not in self.kinds):
            problem = "bao card %s not a hand card of the kinds %s" % (card, self.kinds)
        self.answer_decision("bao", message_id, reply_wanted, problem, "bao=%d card=%d" % (bao, card))
        self.count("my-bao" + ("-before" if before else "") + ("-with-card" if card >= 0 else "") if bao else "my-no-bao")
        return bao, card

    def answer_decision(self, name, message_id, reply_wanted, problem, fields):
        """The player's bao or steal request: refused and illegal with a problem, else accepted
        and kept as the scenario's await line."""
        if problem:
            if reply_wanted:
                self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
            self.illegal(problem)
        if reply_wanted:
            self.peer.reply_to(message_id, RC_OK, b"")
        self.decisions_taken[name] += 1
        self.keep("await %s %s" % (name, fields))
        self.emit("%d await %s" % (len(self.saved), name))

    # -- the steal phase ---------------------------------------------------------------------------
    def plan_steal(self):
        """The seat that steals first (from the banker on, the first whose hand holds kings or a
        three or four of a kind), or None when the round has no steal phase (setting
        steal-chance) or nobody has anything to steal. A long-card seat that declared bao takes
        nothing more and does not steal."""
        t = self.table
        self.stealers = []
        if self.phase_rng.random() >= self.settings.get("steal-chance", 0.6):
            return None
        seat = t.banker
        for _ in range(4):
            if self.rules.steal_options(t.hands[seat]) and seat not in self.declared_bao:
                self.stealers.append(seat)
            seat = self.next_seat(seat)
        if not self.stealers:
            return None
        self.count("steal-rounds")
        return self.offer_decision("steal", self.stealers[0])

    def steal_phase(self, seat):
        """Each seat in turn steals what it chooses of its kings (all of them, always) and its
        threes and fours, and takes cards for them (the deck's own step); a seat whose new cards
        bring it a new set steals again. The last seat's cards give the banker the play."""
        t, rules = self.table, self.rules
        left = list(self.stealers)
        # What each seat was offered and left in its hand: not offered again.
        declined = {one: [] for one in range(4)}
        while left:
            seat = left[0]
            options = rules.steal_options(t.hands[seat])
            if seat == self.me:
                sets = self.my_steal(options)
            else:
                self.pause()
                sets = [self.part_stolen(cards) for cards in options
                        if rules.is_king(cards[0]) or self.phase_rng.random() < 0.6]
            chosen = [sorted(cards) for cards in sets]
            declined[seat] += [sorted(cards) for cards in options if sorted(cards) not in chosen]

            def following(new_cards, seat=seat):
                """The status and seat after this seat's steal, given the cards it takes for its
                sets: the seat again when they bring it a new set, else the next stealer, else the
                banker's play."""
                hand = [card for card in t.hands[seat] if all(card not in cards for cards in sets)]
                hand += [card for card in new_cards if not rules.is_king(card)]
                again = [cards for cards in rules.steal_options(hand) if sorted(cards) not in declined[seat]]
                if again:
                    self.count("steal-again")
                else:
                    left.pop(0)
                return ("steal", self.offer_decision("steal", left[0])) if left else ("play", t.banker)

            self.count(("my-" if seat == self.me else "") + ("steals" if sets else "empty-steals"))
            if rules.long_cards:
                self.long_card_steal_result(seat, sets, following)
            else:
                self.poker_steal_result(seat, sets, following)

    def steal_result(self, seat, sets, status, current, taken=()):
        fields = " ".join("set%d=%s" % (k, ",".join(map(str, cards))) for k, cards in enumerate(sets))
        self.send("steal-result seat=%d %s%s status=running+%s current=%d" % (
            seat, fields, " taken=%s" % ",".join(map(str, taken)) if taken else "", status, current))

    def poker_steal_result(self, seat, sets, following):
        """The poker deck: the result itself carries the replacement cards from the pile."""
        taken = self.steal_replacements(seat, sets)
        status, current = following([card for card in taken if card < 1000])
        self.count("steal-replacements", len(taken))
        if sets:
            self.settle_ms = 2000 * len(taken) + 1000
        self.steal_result(seat, sets, status, current, taken)
        self.settle_ms = 0
        # Every client shows the replacement cards one by one before the next seat acts.
        self.wait_at_least(2000 * len(taken) + 800)

    def long_card_steal_result(self, seat, sets, following):
        """The long cards: the sets are exposed and the seat continues, one card from the pile
        for each three and each king and two for a four (a king among them is exposed and
        another follows); the last continue names the next seat."""
        if not sets:
            self.steal_result(seat, sets, *following([]))
            self.wait_at_least(800)
            return
        count = self.rules.steal_replacements(sets)
        status, current = following(self.continue_cards(count))
        # The stealer's client asks for its first card a moment after the result.
        self.waiting_continue = seat == self.me
        self.steal_result(seat, sets, "continue", seat)
        for k in range(count):
            self.continue_turn(seat, *((status, current) if k == count - 1 else ("continue", seat)))
            self.count("steal-continues")

    def continue_cards(self, count):
        """The cards, kings apart, that count continues take from the pile (while it lasts)."""
        t, rules = self.table, self.rules
        cards = [card for card in t.pile[:self.pile_left] if not rules.is_king(card)]
        return cards[:count]

    def part_stolen(self, cards):
        """What another seat steals of an option: the whole set, now and then (the long cards)
        three cards of a four."""
        if self.rules.long_cards and len(cards) == 4 and self.phase_rng.random() < 0.3:
            self.count("four-stolen-as-three")
            return cards[:3]
        return cards

    def steal_replacements(self, seat, sets):
        """The cards from the pile for the sets stolen: a king goes to the seat's kings, the
        fourth card of a three it has exposed (the sets among them) joins it (1000 + card)."""
        t, rules = self.table, self.rules
        melds = [list(meld) for meld in t.melds[seat]] + [list(cards) for cards in sets
                                                            if not rules.is_king(cards[0])]
        taken = []
        for _ in range(rules.steal_replacements(sets)):
            if self.pile_left <= 0:
                break
            card = t.pile[len(taken)]
            self.pile_left -= 1
            three = None if rules.is_king(card) else rules.exposed_three(melds, card)
            if three is not None:
                three.append(card)
                self.count("steal-fourth-onto-exposed-three")
                taken.append(1000 + card)
            else:
                if rules.is_king(card):
                    self.count("kings-among-replacements")
                taken.append(card)
        return taken

    def my_steal(self, options):
        """The player's steal request: the sets he chose, each one whole of what his table
        offered, his kings always among them; none when he passed."""
        t, rules = self.table, self.rules
        got = self.await_choice(("steal",), self.turn_seconds * 1000 + 25000, "the steal choice", reply=None)
        name, fields, message_id, reply_wanted = got
        sets = [fields.get("set%d" % k, []) for k in range(fields.get("count") or 0)] if fields.get("present") else []
        offered = [sorted(cards) for cards in options]
        kings = [cards for cards in options if rules.is_king(cards[0])]
        problem = None
        if fields.get("present") and not sets:
            problem = "a steal with sets present and no set"
        for k, cards in enumerate(sets):
            want = 0x400 if cards and rules.is_king(cards[0]) else (0x80 if len(cards) == 4 else 2)
            if not rules.may_steal(cards, options):
                problem = "set %s is none of the offered %s" % (cards, offered)
            elif fields.get("type%d" % k) != want:
                problem = "set %s of type 0x%x" % (cards, fields.get("type%d" % k) or 0)
            elif sorted(cards) not in offered:
                self.count("my-four-stolen-as-three")
        # Every kings set (the long cards have two kinds of king) is stolen.
        for one in kings:
            if sorted(one) not in [sorted(cards) for cards in sets]:
                problem = problem or "the kings %s not stolen" % one
        if len({tuple(sorted(cards)) for cards in sets}) != len(sets):
            problem = problem or "a set sent twice"
        self.answer_decision("steal", message_id, reply_wanted, problem,
                             "present=%d count=%d" % (fields.get("present") or 0, len(sets)))
        if len(sets) < len(options):
            self.count("my-sets-left")
        return [list(cards) for cards in sets]

    # -- a seat plays -----------------------------------------------------------------------------
    def play_turn(self, seat):
        t = self.table
        self.pause()
        if not t.hands[seat]:
            # Steals, claims and kings can leave a seat nothing to play once the pile is out:
            # the round ends undecided.
            self.send("end")
            self.count("draw-games")
            self.count("draw-games-no-card-to-play")
            return None
        if seat == self.me:
            self.my_offer = 0
            # Only whether the table plays at all is asked here (the clock's own times are the
            # scenario rounds'): a loaded machine can draw the claim before this turn seconds late.
            got = self.await_choice(("play",), self.turn_seconds * 1000 + 25000, "the play of my turn")
            if got is None:
                return None
            name, fields = got
            card = fields.get("card")
            if card not in t.hands[self.me] and card not in [t.table_card]:
                self.illegal("play of card %s not in the hand" % card)
            held = self.held.pop(self.me, None)
            if held is not None and card != held:
                self.illegal("play of card %s, the card held apart for the bao is %d" % (card, held))
            # The player's table moves its clock on to the next seat at once.
            t.current = self.next_seat(self.me)
            self.publish("my play %s" % card)
            self.count("my-plays")
            return card
        hand = t.hands[seat]
        if not hand:
            raise ScenarioError("seat %d has no card to play" % seat)
        held = self.held.pop(seat, None)
        card = held if held is not None else self.rng.choice(hand)
        flags = self.offer_to_me(seat, card, drawn=False)
        self.send("played seat=%d card=%d%s status=running+claim current=%d" % (seat, card, flags, seat))
        self.count("plays")
        return card

    # -- a seat draws -----------------------------------------------------------------------------
    def draw_turn(self, seat):
        """The seat's card from the pile onto the table; None when kings came (the seat then holds
        the replacement in its hand and plays)."""
        t, rules = self.table, self.rules
        self.pause()
        card = t.pile[0]
        self.pile_left -= 1
        if rules.is_king(card):
            return self.kings_drawn(seat)
        flags = self.offer_to_me(seat, card, drawn=True)
        self.send("drawn seat=%d card=%d%s status=running+claim current=%d" % (seat, card, flags, seat))
        self.count("draws")
        return card

    def kings_drawn(self, seat):
        t, rules = self.table, self.rules
        kings = [t.pile[0]]
        # The poker deck shows every king drawn at once in one record; a long-card king is
        # exposed alone, and the continue that follows brings the next card (a king again or not).
        while not rules.long_cards and self.pile_left > 0 and rules.is_king(t.pile[len(kings)]):
            kings.append(t.pile[len(kings)])
            self.pile_left -= 1
        self.count("kings-drawn", len(kings))
        if not rules.long_cards:
            # The poker deck: the kings go to the seat's king group, the next card into the hand.
            replacement = t.pile[len(kings)] if self.pile_left > 0 else -1
            if replacement >= 0:
                self.pile_left -= 1
            self.send("drawn seat=%d kings=%s card=%d status=running+play current=%d" % (
                seat, ",".join(map(str, kings)), replacement, seat))
            # The seat's client shows the kings and the replacement one by one before its player
            # may play.
            self.wait_at_least(2500)
            return None
        # The long cards: each king is exposed, and the seat continues with a card into the hand.
        for king in kings:
            self.waiting_continue = seat == self.me
            self.send("drawn seat=%d card=%d king=1 status=running+continue current=%d" % (seat, king, seat))
        self.continue_turn(seat)
        return None

    def continue_turn(self, seat, then="play", then_current=None):
        """The long cards' continue: the seat's next card from the pile into its hand (a king is
        exposed and another follows); then the status then at seat then_current (the seat's
        play unless given)."""
        t, rules = self.table, self.rules
        while True:
            if seat != self.me:
                # Its client asks for the card 1000 ms after its claim settled (1800 ms after a king).
                self.wait_at_least(2300)
            if seat == self.me:
                self.waiting_continue = True
                got = self.await_choice(("continue",), 8000, "the continue after a claim or a king")
                self.waiting_continue = False
                if got is None:
                    return
            self.pause()
            if self.pile_left <= 0:
                # No card left to continue with: the round ends undecided.
                self.send("end")
                self.count("draw-games")
                raise RoundOver()
            card = t.pile[0]
            self.pile_left -= 1
            if rules.is_king(card):
                self.waiting_continue = seat == self.me
                self.send("continue seat=%d card=%d king=1 status=running+continue current=%d" % (seat, card, seat))
                self.count("kings-drawn")
                continue
            # A continue that leads into another asks the seat's client for it at once.
            self.waiting_continue = seat == self.me and then == "continue"
            self.send("continue seat=%d card=%d status=running+%s current=%d" % (
                seat, card, then, seat if then_current is None else then_current))
            if t.seat_flags[seat] & SEAT_BAO:
                # The seat's table holds the card apart and plays it.
                self.held[seat] = card
                self.count("bao-continue-played")
            self.wait_at_least(2000)
            self.count("continues")
            return

    # -- claims -----------------------------------------------------------------------------------
    def offers(self, seat, source, card, drawn):
        t, rules = self.table, self.rules
        if t.seat_flags[seat] & SEAT_BAO:
            # A seat that declared bao takes nothing more: each card it draws is played for it.
            return 0
        if seat == source:
            if not drawn:
                return 0
            # The drawing seat may only win on its own card or lay it onto its own three.
            flags = deckrules.GANG_EXPOSED if rules.exposed_three(t.melds[seat], card) else 0
            flags = flags | deckrules.PASS if flags else 0
        else:
            flags = rules.offers(t.hands[seat], t.melds[seat], card, may_chi=seat == self.next_seat(source))
        if not rules.long_cards:
            # The poker deck knows no gang of a table card onto an exposed three: the fourth card
            # joins it only as a replacement card (value 1000 + card).
            flags &= ~deckrules.GANG_EXPOSED
        flags &= ~self.claims_leaving_nothing_to_play(seat)
        if flags == deckrules.PASS:
            flags = 0
        return flags

    def claims_leaving_nothing_to_play(self, seat):
        """The claims after which the seat would have no card to play: a chi takes one hand card
        and the seat plays next; the poker deck's peng takes two and its gang three, with a
        replacement card only while the pile lasts (a long-card peng or gang continues with a
        card from the pile)."""
        held = len(self.table.hands[seat])
        flags = deckrules.CHI if held < 2 else 0
        if not self.rules.long_cards:
            flags |= deckrules.PENG if held < 3 else 0
            flags |= deckrules.GANG if held < 4 and self.pile_left <= 0 else 0
        return flags

    def offer_to_me(self, source, card, drawn):
        """The flags field offered to the player, and kept for claims()."""
        flags = self.offers(self.me, source, card, drawn)
        if self.rng.random() < self.settings.get("hu-chance", 0.04):
            flags |= deckrules.HU | deckrules.PASS
        self.my_offer = flags
        self.claims_open = self.claims_open or bool(flags)
        return " flags%d=0x%x" % (self.me, flags) if flags else ""

    def claims(self, source, card, drawn):
        """The claims on the card on the table: the player's answer when offered, the others' at
        random. The seat that plays next, "over" when the round ended, None when nobody claimed."""
        t, rules, rng = self.table, self.rules, self.rng
        if self.my_offer:
            self.count("offers-to-me")
            got = self.await_claim(source, card)
            if got == "over" or isinstance(got, int):
                return got
        # The other seats, in turn order from the seat after the card's owner.
        seat = self.next_seat(source)
        order = [source] if drawn else []
        for _ in range(3):
            order.append(seat)
            seat = self.next_seat(seat)
        for seat in order:
            if seat == self.me:
                continue
            if rng.random() < self.settings.get("other-hu-chance", 0.015) and seat != source:
                self.pause()
                # The long cards let two seats win on the same card.
                second = [other for other in order if other not in (seat, source, self.me)]
                if rules.long_cards and second and rng.random() < 0.3:
                    self.win(seat, source, card, second=second[0])
                else:
                    self.win(seat, source, card)
                return "over"
            flags = self.offers(seat, source, card, drawn)
            if not flags:
                continue
            for bit, name, chance in ((deckrules.GANG_EXPOSED, "gang-exposed", 0.8), (deckrules.GANG, "gang", 0.7),
                                      (deckrules.PENG, "peng", 0.5), (deckrules.CHI, "chi", 0.35)):
                if flags & bit and rng.random() < chance:
                    self.pause()
                    return self.give_claim(seat, name, card)
        return None

    def await_claim(self, source, card):
        """The player's answer to the offer: a claim taken, a pass, his clock's claim time-out, or
        nothing (the server's own time ends the claims)."""
        t, rules = self.table, self.rules
        flags = self.my_offer
        self.waiting_claim = True
        got = self.await_choice(CLAIM_NAMES, self.turn_seconds * 1000 + 3500, None, reply=None)
        self.waiting_claim = False
        self.claims_open = False
        if got is None:
            self.count("claims-let-run-out")
            return None
        name, fields, message_id, reply_wanted = got
        problem = None
        wanted = {"chi": deckrules.CHI, "peng": deckrules.PENG, "gang": deckrules.GANG,
                  "gang-exposed": deckrules.GANG_EXPOSED, "hu": deckrules.HU}
        if name in wanted and not flags & wanted[name]:
            problem = "%s not offered (flags 0x%x)" % (name, flags)
        elif name in ("chi", "peng", "gang", "gang-exposed", "hu", "pass") and fields.get("card") != card:
            problem = "%s on card %s, the table card is %d" % (name, fields.get("card"), card)
        elif name == "chi" and fields.get("partner") not in rules.chi_partners(t.hands[self.me], card):
            problem = "chi partner %s does not make 14 with %d" % (fields.get("partner"), card)
        elif name == "peng" and not all(c in rules.same_kind(t.hands[self.me], card) for c in fields["cards"]):
            problem = "peng cards %s not of the kind of %d" % (fields["cards"], card)
        elif name == "gang" and sorted(fields["cards"]) != sorted(rules.gang_cards(t.hands[self.me], card) or []):
            problem = "gang cards %s" % fields["cards"]
        if problem:
            if reply_wanted:
                self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
            self.illegal(problem)
            return None
        if name in ("pass", "claim-timeout"):
            self.count("my-" + name)
            if name == "pass":
                self.keep("await pass seat=%d card=%d" % (source, card))
                self.send("passed")
            return None
        if name != "hu" and self.rng.random() < self.settings.get("refusal-chance", 0.06):
            # Now and then the server refuses a claim (another seat's went first on its side):
            # the player's table takes it back and the card goes on as if he had passed.
            if reply_wanted:
                self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
            self.keep("await %s card=%d reply=%d" % (name, card, RC_REQUEST_FAILED))
            self.count("my-claims-refused")
            return None
        waits = name != "hu" and self.rng.random() < self.settings.get("claim-wait-chance", 0.15)
        if reply_wanted:
            self.peer.reply_to(message_id, RC_CLAIM_WAITS if waits else RC_OK, b"")
        self.keep("await %s %s%s" % (name, " ".join("%s=%s" % (k, ",".join(map(str, v)) if isinstance(v, list) else v)
                                                  for k, v in sorted(fields.items())),
                                     " reply=%d" % RC_CLAIM_WAITS if waits else ""))
        self.count("my-" + name)
        self.last_claim = name if waits else None
        if waits:
            self.count("my-claim-waits")
            self.step("wait %d" % int(self.rng.randrange(300, 1200) * self.settings.get("pace", 1.0)))
        if name == "hu":
            self.win(self.me, source, card)
            return "over"
        if name == "chi":
            return self.give_claim(self.me, "chi", card, partner=fields["partner"])
        return self.give_claim(self.me, name, card, cards=fields.get("cards"))

    def give_claim(self, seat, name, card, partner=None, cards=None):
        """The claim's notification and what follows it; the seat that plays next."""
        t, rules = self.table, self.rules
        hand = t.hands[seat]
        self.count(("my-" if seat == self.me else "") + name + "-given")
        if name == "chi":
            partner = partner if partner is not None else self.rng.choice(rules.chi_partners(hand, card))
            self.send("chi seat=%d card=%d status=running+play current=%d" % (seat, partner, seat))
            return seat
        if name == "gang-exposed":
            three = rules.exposed_three(t.melds[seat], card)
            own = t.table_seat == seat
            self.count("gang-onto-exposed-three" + ("-own-card" if own else ""))
            line = "gang-exposed seat=%d cards=%d" % (seat, three[0])
        elif name == "gang":
            line = "gang seat=%d cards=%s" % (seat, ",".join(map(str, rules.gang_cards(hand, card))))
        else:
            line = "peng seat=%d cards=%s" % (seat, ",".join(map(str, rules.peng_cards(hand, card))))
        if rules.long_cards:
            # The player's client asks to continue a moment after this notification, perhaps
            # before the test has compared the table: from now on its request is awaited.
            self.waiting_continue = seat == self.me
            self.send("%s status=running+continue current=%d" % (line, seat))
            self.continue_turn(seat)
            return seat
        taken = ""
        if self.pile_left > 0 and (name == "gang" or self.rng.random() < 0.5):
            replacement = self.take_replacement(seat, 3 if name == "peng" else 4)
            if replacement is not None:
                taken = " taken=%d" % replacement
        self.send("%s%s status=running+play current=%d" % (line, taken, seat))
        if taken:
            self.wait_at_least(2500)
        else:
            # The claim's meld and the gate's last step still name the seat's turn when they end:
            # its client plays only after them.
            self.wait_at_least(1500)
        return seat

    def take_replacement(self, seat, claimed):
        """The poker deck's replacement card from the pile: the value 1000 + card when it is the
        fourth of one of the seat's exposed threes (the claimed meld among them); None when the
        settings keep the player's own fourth card out."""
        t, rules = self.table, self.rules
        card = t.pile[0]
        melds = list(t.melds[seat])
        if claimed == 3:
            # The three this peng is about to expose counts already.
            melds.append([card for card in t.hands[seat] if rules.kind(card) == rules.kind(t.table_card)][:2]
                         + [t.table_card])
        if not rules.is_king(card) and rules.exposed_three(melds, card):
            if seat == self.me and self.settings.get("no-own-gang-exposed"):
                return None
            self.count("gang-onto-exposed-three" + ("-mine" if seat == self.me else ""))
            self.pile_left -= 1
            return 1000 + card
        if rules.is_king(card):
            self.count("kings-among-replacements")
        self.pile_left -= 1
        return card

    # -- the end ----------------------------------------------------------------------------------
    def win(self, seat, source, card, second=None):
        """The round's result as the model computes it: the winner's hand with the card, the
        points and the score from the base and a random fan count (a second winner on the same
        card shares the losers' points)."""
        t, rules, rng = self.table, self.rules, self.rng
        fans = rng.randrange(1, 5)
        points = t.score * fans
        score = [-points] * 4
        score[seat] = 3 * points
        if second is not None:
            score = [-2 * points] * 4
            score[seat] = score[second] = 2 * points
            self.count("two-winners")
        silver = [value * 10 for value in score]
        hand = list(t.hands[seat]) + ([card] if card is not None and card not in t.hands[seat] else [])
        by_kind = {}
        for one in hand:
            by_kind.setdefault(rules.kind(one), []).append(one)
        columns = [cards[:4] for _, cards in sorted(by_kind.items())][:8 if rules.long_cards else 5]
        fields = " ".join("column%d=%s" % (k, ",".join(map(str, cards))) for k, cards in enumerate(columns))
        won_from = " from=%d" % source if source != seat else ""
        if second is not None:
            won_from += " winners=%d,%d" % (seat, second)
        self.count("wins" if seat != self.me else "my-wins")
        self.send("end winner=%d%s score=%s silver=%s fans=%s points=%d %s" % (
            seat, won_from, ",".join(map(str, score)), ",".join(map(str, silver)),
            ",".join(str(fans if s == seat else 0) for s in range(4)) if rules.long_cards else fans,
            points, fields))

    # -- the player's requests --------------------------------------------------------------------
    def await_choice(self, names, within_ms, stuck_text, reply=RC_OK):
        """The next request of the names: (name, fields) answered with reply; with reply None
        (name, fields, message id, reply wanted) unanswered. None when nothing came in time:
        stuck when stuck_text says what the table offered."""
        deadline = time.time() + within_ms / 1000.0
        self.awaiting = names
        try:
            return self.await_choice_until(names, deadline, within_ms, stuck_text, reply)
        finally:
            self.awaiting = ()

    def await_choice_until(self, names, deadline, within_ms, stuck_text, reply):
        while True:
            with self.cond:
                while not self.requests:
                    if self.stopped:
                        raise ScenarioError("the round was stopped")
                    left = deadline - time.time()
                    if left <= 0:
                        if stuck_text:
                            self.emit("stuck seed %d step %d: no request for %s within %d ms" % (
                                self.seed, len(self.saved), stuck_text, within_ms))
                            raise ScenarioError("stuck")
                        return None
                    self.cond.wait(left)
                message_id, msg_type, reply_wanted, data = self.requests.pop(0)
            name = next((n for n in names if REQUESTS[n] == msg_type), None)
            repeated = getattr(self, "last_claim", None)
            if name is None and repeated and REQUESTS.get(repeated) == msg_type:
                # The player's table sends a waiting claim again when its clock runs out; the
                # claim has been given meanwhile, and the repeat is refused.
                if reply_wanted:
                    self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
                self.count("repeated-claims-refused")
                continue
            if name is None:
                self.emit("mismatch %d expected %s got %d" % (len(self.saved), "|".join(names), msg_type))
                if reply_wanted:
                    self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
                continue
            fields = scenario.request_fields(name, data, self.deck)
            if reply is None:
                return name, fields, message_id, reply_wanted
            if reply_wanted:
                self.peer.reply_to(message_id, reply, b"")
            self.apply_request(name, fields)
            self.keep("await %s %s" % (name, " ".join("%s=%s" % (k, v) for k, v in sorted(fields.items())
                                                      if not isinstance(v, list))))
            self.emit("%d await %s" % (len(self.saved), name))
            return name, fields

    def add_bao_view(self, view):
        # The seats whose bao mark shows, and how long the table takes to show the notification
        # (the poker deck's replacement cards of a steal come one by one).
        view["bao"] = [seat for seat in range(4) if self.table.seat_flags[seat] & SEAT_BAO]
        if self.settle_ms:
            view["settle"] = self.settle_ms

    def illegal(self, text):
        self.emit("illegal seed %d step %d: %s" % (self.seed, len(self.saved), text))
        raise ScenarioError("illegal request")

    # -- the model's view for the test ------------------------------------------------------------
    def publish(self, text):
        t = self.table
        if not self.model_seq and not (text.startswith("send start") and not self.rules.long_cards
                                       or "all=1" in text):
            # Before the deal the table is empty whatever the server has in mind.
            return
        self.model_seq += 1
        # The model itself holds every card once: in a hand, a meld, the discards, on the table
        # or in the pile.
        every = [card for seat in range(4) for card in t.hands[seat] + t.discards[seat]]
        every += [card for seat in range(4) for meld in t.melds[seat] for card in meld]
        every += t.pile + ([t.table_card] if t.table_card >= 0 else [])
        if sorted(every) != list(range(self.rules.cards)):
            self.emit("error seed %d step %d: the model lost track of the cards" % (self.seed, len(self.saved)))
            raise ScenarioError("model")
        seats = []
        for seat in range(4):
            seats.append({
                "hand": sorted(t.hands[seat]) if seat == self.me else len(t.hands[seat]),
                "melds": sorted(sorted(meld) for meld in t.melds[seat]),
                "discards": sorted(t.discards[seat]),
            })
        view = {"seq": self.model_seq, "seed": self.seed, "step": len(self.saved), "text": text,
                "me": self.me, "current": t.current, "status": t.status, "table": [t.table_seat, t.table_card],
                "seats": seats, "free": self.rules.cards - sum(
                    len(t.hands[s]) + sum(len(m) for m in t.melds[s]) + len(t.discards[s]) for s in range(4))
                - (1 if t.table_card >= 0 else 0),
                "over": text.startswith("send end"), "banker": t.banker,
                "piao": [seat for seat in range(4) if t.seat_flags[seat] & 0x1000]}
        self.add_bao_view(view)
        self.peer.emit("model " + json.dumps(view, separators=(",", ":")))
        # The test compares the program's table with this view once its animations have ended.
        bound = time.time() + self.settings.get("check-bound", 12.0)
        with self.check_cond:
            while self.checked_seq < self.model_seq and time.time() < bound and not self.stopped:
                self.check_cond.wait(bound - time.time())
