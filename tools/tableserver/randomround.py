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
# The looker-on this client is in a looker round (it watches the seated player of its chair).
LOOKER_USER = 900
# The framework's game-data request: a client whose waited request timed out asks for the game
# data again and rebuilds its table from it.
REQ_GAME_DATA = 201140
# The seat flag of a seat that has still to decide on piao.
PIAO_TO_CHOOSE = 0x800
# The wait for a claim accepted but not yet given (the others still decide).
RC_CLAIM_WAITS = 210050
# The seat flag of a seat that declared bao.
SEAT_BAO = 0x2000


def scenario_enter_request():
    # The framework's enter request: answered with the game data when the client joins.
    return 200110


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
        self.init_marks(peer)
        self.choose_roles(deck, seed)
        header = self.deal(deck)
        if self.looker:
            header.append("looker %d" % LOOKER_USER)
        if not hasattr(options, "seated_user"):
            options.seated_user = options.user
        super().__init__(peer, options, "random-%s-%d" % (deck, seed), "\n".join(header))
        # The game data carries the score board as the server keeps it (a rebuilt table shows it).
        self.table.board = (list(peer.board["last"]), list(peer.board["totals"]))
        # The watched player is the seated user of the chair, whoever looked on before.
        self.records.player_user = options.seated_user
        if self.looker or self.joins:
            # The client sends no ready: the round begins at once (a client that joins comes in
            # while it runs, a looker-on watches it from its start).
            self.away = self.silent = self.joins
            self.start_thread()

    # -- who the client is in this round ------------------------------------------------------
    def choose_roles(self, deck, seed):
        """From the seed, on a stream of its own so that the deal and the roads of rounds without
        these roles stay as they were: a looker round (the client watches its chair), a join (the
        client comes into the running round, only as a program's first round: present=1 says
        the client sits at the table already) and a rejoin (a waited request of the player's is
        lost, his client asks for the game data again and rebuilds its table)."""
        self.roles = random.Random("%s-%d-roles" % (deck, seed))
        draws = [self.roles.random() for _ in range(3)]
        self.lost_request_number = int(self.settings.get("lost-request", self.roles.randrange(1, 6)))
        settings = self.settings
        self.looker = bool(settings.get("looker", draws[0] < settings.get("looker-chance", 0.12)))
        self.joins = not settings.get("present") and bool(settings.get("join", draws[1] < settings.get(
            "join-chance", 0.35)))
        self.rejoin = not self.looker and not self.joins and bool(settings.get("rejoin", draws[2] < settings.get(
            "rejoin-chance", 0.3)))
        # The server plays the player's seat itself while the client is away (before it joins,
        # or from the lost request to the game-data request): nothing is sent to the client then.
        self.away = False
        self.gap_sends = 0
        self.rejoined = False
        self.waited_requests = 0
        self.game_data_asked = threading.Event()
        self.gap_cond = threading.Condition()
        self.look_asks = 0
        self.ever_permitted = False

    def role_words(self):
        return (" looker" if self.looker else "") + (" join" if self.joins else "")

    @property
    def driven(self):
        """The server decides for the player's seat: a looker round, or the client is away."""
        return self.looker or self.away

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
        self.hear_my_relay(msg_type, data)
        if msg_type == REQ_GAME_DATA:
            self.game_data_asked.set()
            return False
        if self.looker and msg_type > 220000 and msg_type not in scenario.INCIDENTAL:
            return self.on_looker_request(message_id, msg_type, reply_wanted)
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
        if self.is_repeated_claim(msg_type):
            self.answer_repeated_claim(message_id, reply_wanted)
            return True
        return super().on_request(message_id, msg_type, reply_wanted, data)

    def on_looker_request(self, message_id, msg_type, reply_wanted):
        """A looker-on may only ask to see the watched hand; the watched player answers at the
        round's next pause. Anything else it sends no looker-on's table offers."""
        if msg_type == REQUESTS["look-card"]:
            self.look_asks += 1
            self.count("looker-asks")
            return True
        if reply_wanted:
            self.peer.reply_to(message_id, RC_REQUEST_FAILED, b"")
        self.emit("illegal seed %d step %d: the looker-on sent request %d" % (self.seed, len(self.saved), msg_type))
        return True

    def framework_answers(self):
        # The game data is the table once the server has played the away client's seat up to
        # where it comes back, never in the middle of that.
        with self.gap_cond:
            self.gap_cond.wait_for(lambda: not self.away or self.stopped, timeout=10)
        answers = super().framework_answers()
        t = self.table
        if t.status & scenario.STATUS_BITS["claim"] and t.table_card >= 0:
            # While the claims on a card run, the game data's current seat is the seat after the
            # card's owner, the next to draw (a rebuilt table shows the clock at the seat before).
            for request, (code, data) in list(answers.items()):
                if request in (REQ_GAME_DATA, scenario_enter_request()) and len(data) > 56:
                    record = bytearray(data)
                    scenario.put(record, 52, self.next_seat(t.table_seat))
                    answers[request] = (code, bytes(record))
        return answers

    def is_repeated_claim(self, msg_type):
        """The player's claim that was accepted to wait, sent again by his table when its clock ran
        out (not a claim on a new offer: those are awaited in turn)."""
        repeated = getattr(self, "last_claim", None)
        return bool(repeated) and self.running and not self.waiting_claim and REQUESTS.get(repeated) == msg_type

    def answer_repeated_claim(self, message_id, reply_wanted):
        # Answered at once, as a server does: the round may be waiting for the test's comparison
        # of the claim's notification, which the client, waiting for this answer, cannot take;
        # its request would run out of time, and the late answer, coming when no request waits,
        # would break its connection. Until the claim is given it still waits; afterwards the
        # repeat is refused.
        given = getattr(self, "my_claim_given", True)
        if reply_wanted:
            self.peer.reply_to(message_id, RC_REQUEST_FAILED if given else RC_CLAIM_WAITS, b"")
        self.count("repeated-claims-refused" if given else "repeated-claims-still-waiting")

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
            self.check_presence_answers()
            if self.looker:
                self.count("looker-rounds-%s-permission" % ("with" if self.ever_permitted else "without"))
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
        if step.verb == "send" and step.args[0] == "start" and self.table.status & scenario.STATUS_BITS["piao"]:
            # Every seat has still to decide on piao (its mark in the game data) until its
            # decision is announced.
            for seat in range(4):
                self.table.seat_flags[seat] |= PIAO_TO_CHOOSE
        if step.verb == "send":
            self.publish(step.text)
            if self.away:
                self.gap_sends += 1
                if self.may_come_back(step.args[0]):
                    self.come_back(step.args[0])

    def send(self, line):
        if self.away and line.startswith("end"):
            # The client comes back at the latest just before the round's end.
            self.come_back("before-end")
        self.seat_acts(line)
        self.step("send " + line)

    def pause(self, low=40, high=250, players_turn=False):
        ms = int(self.rng.randrange(low, high) * self.settings.get("pace", 1.0))
        # The other seats' clients take their time too (a card drawn after a claim or a king
        # joins the hand 800 ms after it arrived, and only then is it played). The player's own
        # table decides when he may play; his waited request is taken as it comes, as a server
        # does, never held past the time his client waits for its answer.
        if not players_turn:
            ms = max(ms, int((self.not_before - time.time()) * 1000))
        elif self.not_before > time.time():
            self.count("my-plays-awaited-while-the-others-show")
        self.step("wait %d" % ms)
        if self.looker and self.model_seq and not self.away:
            self.watched_player_turn()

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
        if self.looker or self.joins:
            if not self.joins:
                # A looker-on's table has to be there (and the last round's end shown) first: the
                # players press start only once their result box shows, a second after the end
                # (real time: the program's window timers do not run faster with its clock).
                self.wait_for_client_entry(scenario.Step(len(self.saved), ["join"]))
                self.step("wait 1500")
            self.send("ready seat=%d" % self.me)
        else:
            self.step("await ready seat=%d" % self.me)
        for seat in (2, 3, 0):
            self.send("ready seat=%d" % seat)
        self.pause()
        self.count("rounds")
        # Every client deals its table before its player acts: the banker turned up, then (long
        # cards) the piao decisions, the deal and the banker's extra card take about 2.5 s.
        # The first play's clock stands at the banker (before it, the piao clock at every
        # player's own seat is not compared: the table is not dealt yet).
        self.clock = t.banker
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
            # A steal phase shows the clock at the seat that steals first.
            self.clock = t.banker if first is None else first
            self.send("start status=running+%s current=%d" % ("play" if first is None else "steal",
                                                               t.banker if first is None else first))
            self.wait_at_least(1500)
            if first is not None:
                self.steal_phase(first)
        turn, phase = t.banker, "play"
        while True:
            if turn != self.me or phase != "play":
                # Not while the player's own clock runs for his play: the comparison of the
                # relay's model must not hold the server while his table waits for its answer.
                self.other_relays()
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
        if self.driven:
            # The player's own client shows its piao buttons once its banker flip has ended,
            # and its player takes a moment to decide.
            self.wait_at_least(int(4500 * self.settings.get("pace", 1.0)))
            self.pause()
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
            t.seat_flags[seat] &= ~PIAO_TO_CHOOSE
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
            t.undealt_extra = self.extra_card
            status, seat = "bao-before", self.offer_decision("bao", self.table.banker)
        elif self.bao_after:
            status, seat = "bao-after", self.offer_decision("bao", self.bao_after[0])
        else:
            status, seat = self.after_bao()
        # The clock stands at the seat that decides or steals (the banker when the play begins).
        self.clock = seat
        return status, seat

    def after_bao(self):
        """The long cards' status and seat once the bao decisions are made: the steal phase at
        its first seat when the round has one, else the banker's play."""
        first = self.plan_steal()
        return ("play", self.table.banker) if first is None else ("steal", first)

    def offer_decision(self, name, seat):
        """The seat named to decide; the player's decision is counted as offered, also while
        the client is away: it may come back before the decision is due and send it itself."""
        if seat == self.me:
            self.decisions_offered[name] += 1
            if self.away:
                self.count("my-%s-named-while-away" % name)
        return seat

    def decided_for_me(self, name):
        """The server took the player's decision itself (the client away or looking on): the
        offer is used up, a request of his for it is a second one."""
        self.decisions_taken[name] += 1

    def bao_phases(self):
        t = self.table
        decisions = ([(t.banker, True)] if self.bao_before else []) + [(seat, False) for seat in self.bao_after]
        while decisions:
            seat, before = decisions.pop(0)
            bao, card = self.bao_decision(seat, before)
            if before:
                t.pile.remove(self.extra_card)
                t.hands[t.banker].append(self.extra_card)
                t.undealt_extra = -1
                if bao:
                    # The banker's extra card is held apart and played for him.
                    self.hold_apart(t.banker, self.extra_card)
                    decisions = [one for one in decisions if one[0] != t.banker]
            elif bao and card >= 0:
                self.hold_apart(seat, card)
            if bao:
                self.declared_bao.add(seat)
            if decisions:
                following, status = self.offer_decision("bao", decisions[0][0]), "bao-after"
            else:
                status, following = self.after_bao()
            kinds = " kinds=%s" % ",".join(map(str, self.kinds)) if following == t.banker and status != "play" else ""
            self.clock = following
            # The others have paced their decision; the player's is answered at once.
            self.send("bao-result seat=%d bao=%d card=%d%s status=running+%s current=%d" % (
                seat, bao, card, kinds, status, following))
            # The bao effect; before the extra card that card's deal too.
            self.wait_at_least(1800 if before else 1000)

    def hold_apart(self, seat, card):
        """The seat's card held apart that it must play next; the table keeps it too, for the
        hand refresh and the game data."""
        self.held[seat] = card
        self.table.bao_cards[seat] = card

    def bao_decision(self, seat, before):
        """One seat's bao: (1 or 0, the card the banker reports after his extra card or -1)."""
        t, rules = self.table, self.rules
        reports = seat == t.banker and not before
        # The server decides for the player's seat too while the client is away or looks on.
        if seat != self.me or self.driven:
            if seat == self.me:
                self.decided_for_me("bao")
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
            if seat == self.me and not self.driven:
                sets = self.my_steal(options)
            else:
                if seat == self.me:
                    self.decided_for_me("steal")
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
        # Once the stolen sets and their replacement cards have shown, the clock comes to the
        # next seat that steals, or to the banker for his play.
        self.clock = current
        self.steal_result(seat, sets, status, current, taken)
        self.settle_ms = 0
        # Every client shows the replacement cards one by one before the next seat acts.
        self.wait_at_least(2000 * len(taken) + 800)

    def long_card_steal_result(self, seat, sets, following):
        """The long cards: the sets are exposed and the seat continues, one card from the pile
        for each three and each king and two for a four (a king among them is exposed and
        another follows); the last continue names the next seat."""
        if not sets:
            status, current = following([])
            self.clock = current
            self.steal_result(seat, sets, status, current)
            self.wait_at_least(800)
            return
        count = self.rules.steal_replacements(sets)
        status, current = following(self.continue_cards(count))
        # The stealer's client asks for its first card a moment after the result; the clock is
        # hidden until the last continue.
        self.waiting_continue = seat == self.me and not self.driven
        self.clock = -1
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
        self.pause(players_turn=seat == self.me and not self.driven)
        if not t.hands[seat]:
            # Steals and kings can leave a seat nothing to play once the pile is out (the claims
            # offered never do: claims_leaving_nothing_to_play keeps them out): the round ends
            # undecided.
            self.send("end")
            self.count("draw-games")
            self.count("draw-games-no-card-to-play")
            return None
        if seat == self.me and not self.driven:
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
            # ... and its clock with it; another seat's play leaves the clock where it stood, at
            # the playing seat.
            self.clock = t.current
            self.publish("my play %s" % card)
            self.count("my-plays")
            return card
        hand = t.hands[seat]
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
        self.clock = seat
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
            # The clock is hidden while the kings show, and comes to the seat for its play.
            self.clock = seat
            self.send("drawn seat=%d kings=%s card=%d status=running+play current=%d" % (
                seat, ",".join(map(str, kings)), replacement, seat))
            # The seat's client shows the kings and the replacement one by one before its player
            # may play.
            self.wait_at_least(2500)
            return None
        # The long cards: each king is exposed, and the seat continues with a card into the hand.
        for king in kings:
            self.waiting_continue = seat == self.me and not self.driven
            self.clock = -1
            self.send("drawn seat=%d card=%d king=1 status=running+continue current=%d" % (seat, king, seat))
        self.continue_turn(seat)
        return None

    def continue_turn(self, seat, then="play", then_current=None):
        """The long cards' continue: the seat's next card from the pile into its hand (a king is
        exposed and another follows); then the status then at seat then_current (the seat's
        play unless given)."""
        t, rules = self.table, self.rules
        while True:
            if seat != self.me or self.driven:
                # Its client asks for the card 1000 ms after its claim settled (1800 ms after a king).
                self.wait_at_least(2300)
            if seat == self.me and not self.driven:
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
                self.waiting_continue = seat == self.me and not self.driven
                self.clock = -1
                self.send("continue seat=%d card=%d king=1 status=running+continue current=%d" % (seat, card, seat))
                self.count("kings-drawn")
                continue
            # The next continue keeps the clock hidden; the play's or the next stealer's shows it.
            self.clock = -1 if then == "continue" else (seat if then_current is None else then_current)
            # A continue that leads into another asks the seat's client for it at once.
            self.waiting_continue = seat == self.me and then == "continue" and not self.driven
            self.send("continue seat=%d card=%d status=running+%s current=%d" % (
                seat, card, then, seat if then_current is None else then_current))
            if t.seat_flags[seat] & SEAT_BAO:
                # The seat's table holds the card apart and plays it.
                self.hold_apart(seat, card)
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
        # The player's last claim had its turn: a repeat of it came before the request that
        # ended that turn, and a claim from now on answers this card.
        self.last_claim = None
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
        # The player's own answer, when his client had the offer: the server takes no other for him.
        answered = bool(self.my_offer and not self.driven)
        if answered:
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
            if seat == self.me and (answered or not self.driven):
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
        self.my_claim_given = not waits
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
        if seat == self.me:
            self.my_claim_given = True
        if name == "chi":
            partner = partner if partner is not None else self.rng.choice(rules.chi_partners(hand, card))
            self.clock = seat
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
            self.waiting_continue = seat == self.me and not self.driven
            # The clock is hidden until the seat's card from the pile comes.
            self.clock = -1
            self.send("%s status=running+continue current=%d" % (line, seat))
            self.continue_turn(seat)
            return seat
        taken = ""
        if self.pile_left > 0 and (name == "gang" or self.rng.random() < 0.5):
            replacement = self.take_replacement(seat, 3 if name == "peng" else 4)
            if replacement is not None:
                taken = " taken=%d" % replacement
        self.clock = seat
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
        self.result_changes = (score, silver)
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
        if self.driven:
            return self.server_choice(names, reply)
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
            if reply_wanted and self.loses_request(name):
                # No answer: the client's request times out, it asks for the game data again
                # and rebuilds its table; until then the server plays its seat.
                self.keep("# the %s request lost: no answer" % name)
                self.count("lost-requests")
                self.leave()
                return self.server_choice(names, reply)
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

    # -- the player away and back -----------------------------------------------------------------
    def server_choice(self, names, reply):
        """What the server does for the player's seat while the client cannot (a looker round,
        or the client away): a card of his hand played, piao at random, his claims passed."""
        t = self.table
        if "play" in names:
            # A card held apart for his bao is the one he must play.
            card = self.held.get(self.me)
            if card not in t.hands[self.me]:
                card = self.roles.choice(t.hands[self.me])
            fields = {"card": card, "count": 1}
            self.apply_request("play", fields)
            self.keep("# the server plays card %d for the player" % card)
            return "play", fields
        if "piao" in names:
            return "piao", {"piao": 1 if self.roles.random() < 0.3 else 0}
        pass_fields = {"seat": self.me, "card": t.table_card}
        return ("pass", pass_fields, None, False) if reply is None else ("pass", pass_fields)

    def loses_request(self, name):
        """The player's waited request whose answer the server never sends (once a round)."""
        # The steal and bao decisions are kept: the server would have to decide them for him.
        if not self.rejoin or self.rejoined or self.away or name in ("continue", "claim-timeout", "steal", "bao"):
            return False
        self.waited_requests += 1
        return self.waited_requests >= self.lost_request_number

    def leave(self):
        self.game_data_asked.clear()
        self.away = self.silent = True
        self.gap_sends = 0

    def may_come_back(self, name):
        """The client comes back after a notification that leaves the game data whole: the offers
        in it are the ones outstanding, and every seat's melds and discards fit the record."""
        if name not in ("start", "played", "drawn", "peng", "chi", "gang", "gang-exposed", "continue", "piao-chosen"):
            return False
        t, d = self.table, self.deck
        bits = scenario.STATUS_BITS
        if t.status & (bits["steal"] | bits["bao-before"] | bits["bao-after"]):
            # Not in the middle of the steal or bao decisions: the player's own would be due.
            return False
        if any(len(t.melds[s]) > 7 or len(t.discards[s]) > d.discard_slots or len(t.hands[s]) > d.hand_slots
               for s in range(4)):
            return False
        return self.gap_sends >= 14 or self.roles.random() < 0.25

    def phase(self):
        t = self.table
        bits = scenario.STATUS_BITS
        if t.status & bits["piao"]:
            return "piao"
        if t.status & bits["claim"]:
            return "claim-offered" if t.flags[self.me] else "claim"
        if t.status & bits["continue"]:
            return "continue-mine" if t.current == self.me else "continue"
        if t.status & bits["play"]:
            return "my-turn" if t.current == self.me else "turn"
        return "other"

    def come_back(self, why):
        """The client is back: it enters the running round (a join) or its game-data request is
        answered (a rejoin); either way its table is rebuilt from the game data."""
        t = self.table
        phase = "before-end" if why == "before-end" else self.phase()
        if self.joins:
            # From here on the enter request is answered with the game data of a running round.
            self.joined.set()
        with self.gap_cond:
            self.away = self.silent = False
            self.gap_cond.notify_all()
        road = "join" if self.joins else "rejoin"
        self.keep("# the client comes back (%s, %s)" % (road, phase))
        if self.joins:
            self.emit("%d join" % len(self.saved))
            self.wait_for_client_entry(scenario.Step(len(self.saved), ["join"]))
        elif not self.game_data_asked.wait(25):
            # The client's waited request times out after 5 s; its game-data request follows.
            self.emit("stuck seed %d step %d: no game-data request after the lost request" % (
                self.seed, len(self.saved)))
            raise ScenarioError("stuck")
        self.rejoined = True
        held = self.held.get(self.me)
        if held is not None and self.me != t.banker and not (t.status & scenario.STATUS_BITS["drawn"] and
                                                               t.drawn_card == held):
            # The game data holds apart only the banker's card and the drawn card in its decision:
            # the rebuilt table has the player's continue card among his hand, and may play any.
            del self.held[self.me]
            self.count("held-cards-the-game-data-cannot-carry")
        self.count(road + ("s-looking-on" if self.looker else "s"))
        self.count("%s-%s" % (road, phase))
        if t.status & scenario.STATUS_BITS["claim"] and t.table_card >= 0:
            # The rebuilt table's clock stands at the card's owner (the game data has the seat
            # after it), whoever's clock the live table had moved on to.
            t.current = t.table_seat
        # The rebuilt table asks for the continue itself when it is the player's.
        self.waiting_continue = bool(t.status & scenario.STATUS_BITS["continue"]) and t.current == self.me \
            and not self.looker
        self.wait_at_least(1500)
        self.publish("%s %s" % (road, phase))

    # -- the looker-on's watched player -----------------------------------------------------------
    def watched_player_turn(self):
        """The watched player answers the looker-on's question, or now and then grants or
        withdraws the permission of his own accord; the hand follows at once."""
        if self.look_asks:
            self.look_asks = 0
            allow = self.roles.random() < 0.6
            self.count("looker-asks-allowed" if allow else "looker-asks-refused")
            self.set_permission(allow)
        elif self.roles.random() < self.settings.get("permission-change-chance", 0.04):
            allow = not self.records.look_permission
            self.count("permission-granted" if allow else "permission-withdrawn")
            self.set_permission(allow)

    def set_permission(self, allow):
        self.send("look-permission player=%d user=%d allow=%d" % (self.records.player_user, LOOKER_USER, allow))
        if allow:
            self.ever_permitted = True
            # The watched hand comes with the permission; a refusal or a withdrawal sends none.
            self.send("hand-refresh seat=%d" % self.me)
            self.count("looker-hand-refreshes")

    def illegal(self, text):
        self.emit("illegal seed %d step %d: %s" % (self.seed, len(self.saved), text))
        raise ScenarioError("illegal request")

    # -- the model's view for the test ------------------------------------------------------------
    def publish(self, text):
        t = self.table
        if text.startswith("send start") and not self.rules.long_cards or "all=1" in text:
            self.dealt = True
        if self.away or text.startswith("send look-permission") and "allow=1" in text:
            # The client away sees nothing; a permission shows only with the hand it lets come
            # (a withdrawal hides the hand at once).
            return
        if not getattr(self, "dealt", False):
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
        # A looker-on sees the watched hand's cards only with the look-card permission.
        sees = not self.looker or self.records.look_permission
        for seat in range(4):
            seats.append({
                "hand": sorted(t.hands[seat]) if seat == self.me and sees else len(t.hands[seat]),
                "melds": sorted(sorted(meld) for meld in t.melds[seat]),
                "discards": sorted(t.discards[seat]),
            })
        view = {"seq": self.model_seq, "seed": self.seed, "step": len(self.saved), "text": text,
                "me": self.me, "current": t.current, "status": t.status, "table": [t.table_seat, t.table_card],
                "seats": seats, "free": self.rules.cards - sum(
                    len(t.hands[s]) + sum(len(m) for m in t.melds[s]) + len(t.discards[s]) for s in range(4))
                - (1 if t.table_card >= 0 else 0),
                "over": text.startswith("send end"), "banker": t.banker,
                "piao": [seat for seat in range(4) if t.seat_flags[seat] & 0x1000],
                "looker": self.looker, "sees": sees}
        self.add_bao_view(view)
        view.update(self.marks_view(view["over"]))
        self.peer.emit("model " + json.dumps(view, separators=(",", ":")))
        # The test compares the program's table with this view once its animations have ended.
        bound = time.time() + self.settings.get("check-bound", 12.0)
        with self.check_cond:
            while self.checked_seq < self.model_seq and time.time() < bound and not self.stopped:
                self.check_cond.wait(bound - time.time())

    # -- relays from the other seats, the seats' marks, the clock and the score board ------------
    # What the other seats' clients relay through the server, at random where a real client
    # would: a seat switches automatic play on or off, drops and comes back, its clock asks who
    # is there; now and then a relay that no sound client sends, which the table must drop. The
    # marks of automatic play and of a dropped seat stay on the table from round to round, and
    # the score board sums the rounds: both are kept on the server for the whole run.
    RELAY_CHANCE = 0.12
    # A chair that is nobody's, and a looker-on's user id.
    NO_CHAIRS = (4, 7, -1)
    LOOKER_ON_USER = 900

    def init_marks(self, peer):
        if not hasattr(peer, "seat_marks"):
            peer.seat_marks = {"auto-play": [0] * 4, "offline": [0] * 4}
            peer.board = {"last": [0] * 4, "totals": [0] * 4}
            peer.my_auto_play = 0
        self.marks = peer.seat_marks
        self.clock = -1
        self.result_changes = None
        self.presence_queries = 0
        self.presence_answers = 0

    def hear_my_relay(self, msg_type, data):
        """The player's own relays: his automatic play (the others' tables show it by his mark)
        and his answers to the others' presence questions."""
        if msg_type not in (REQUESTS["relay"], REQUESTS["relay-all"]):
            return
        fields = scenario.request_fields("relay", data, self.deck)
        if msg_type == REQUESTS["relay"] and fields["sub"] == scenario.RELAY_SUBS["auto-play"] and fields["payload"]:
            self.peer.my_auto_play = 1 if fields["payload"][0] else 0
            # The test follows the player's own mark by this line: his table may switch while a
            # model line waits for its comparison.
            self.emit("my-auto-play %d" % self.peer.my_auto_play)
            self.count("my-auto-play-relays")
        elif msg_type == REQUESTS["relay-all"] and fields["sub"] == scenario.RELAY_SUBS["presence-answer"]:
            self.presence_answers += 1

    def check_presence_answers(self):
        """Every presence question of another seat had one answer from the player's table."""
        bound = time.time() + 3.0
        while self.presence_answers < self.presence_queries and time.time() < bound and not self.stopped:
            time.sleep(0.05)
        if self.presence_answers != self.presence_queries:
            self.emit("mismatch %d presence questions %d, answered %d" % (
                len(self.saved), self.presence_queries, self.presence_answers))

    def other_relays(self):
        rng = self.rng
        if rng.random() >= self.settings.get("relay-chance", self.RELAY_CHANCE) or self.away:
            # None while the player's client is away: its table would never hear them.
            return
        others = [seat for seat in range(4) if seat != self.me]
        seat = rng.choice(others)
        marks = self.marks
        roll = rng.random()
        self.pause(30, 120)
        if roll < 0.3:
            on = 0 if marks["auto-play"][seat] else 1
            marks["auto-play"][seat] = on
            self.count("relay-auto-play-" + ("on" if on else "off"))
            # Now and then its declared length runs past the record: the table cuts it to the
            # bytes that came, and the int is whole.
            cut = " length=200" if rng.random() < 0.15 else ""
            if cut:
                self.count("relay-auto-play-cut-to-the-record")
            self.send("relay seat=%d sub=auto-play payload=%d%s" % (seat, on, cut))
        elif roll < 0.5:
            # A seat that dropped comes back now and then before it acts again (its action
            # hides the mark as well).
            offline = [other for other in others if marks["offline"][other]]
            if offline and rng.random() < 0.7:
                seat = rng.choice(offline)
            if marks["offline"][seat]:
                marks["offline"][seat] = 0
                self.count("relay-back-in-game")
                self.send("relay seat=%d sub=back-in-game payload=%d" % (seat, seat))
            else:
                marks["offline"][seat] = 1
                self.count("relay-dropped")
                self.send("relay seat=%d sub=dropped payload=%d" % (seat, seat))
        elif roll < 0.6:
            # Its clock has stood at 0 a while: it asks who is there, the player's table answers.
            self.presence_queries += 1
            self.count("relay-presence-query")
            self.send("relay seat=%d sub=presence-query target=-1" % seat)
        elif roll < 0.7:
            sub = rng.choice(("presence-check", "presence-answer", "i-am-back", "online-list"))
            payload = {"i-am-back": " payload=%d" % seat,
                       "online-list": " payload=" + ",".join("%d" % (1 - marks["offline"][s]) for s in range(4))}
            self.count("relay-" + sub)
            self.send("relay seat=%d sub=%s%s target=-1" % (seat, sub, payload.get(sub, "")))
        else:
            self.malformed_relay(seat)

    def malformed_relay(self, seat):
        """A relay no sound client sends: the table drops it and nothing on it changes."""
        rng, marks = self.rng, self.marks
        flip = 0 if marks["auto-play"][seat] else 1
        cases = [
            ("auto-play-no-chair", "relay seat=%d sub=auto-play payload=1" % rng.choice(self.NO_CHAIRS)),
            ("auto-play-no-payload", "relay seat=%d sub=auto-play" % seat),
            # The declared length says 2 bytes of the int that follows: the payload is short.
            ("auto-play-short-payload", "relay seat=%d sub=auto-play payload=%d length=2" % (seat, flip)),
            ("auto-play-from-a-looker-on", "relay seat=%d user=%d sub=auto-play payload=%d" % (
                seat, self.LOOKER_ON_USER, flip)),
            ("dropped-no-chair", "relay seat=%d sub=dropped payload=%d" % (seat, rng.choice(self.NO_CHAIRS))),
            ("dropped-no-payload", "relay seat=%d sub=dropped" % seat),
            ("back-no-chair", "relay seat=%d sub=back-in-game payload=%d" % (seat, rng.choice(self.NO_CHAIRS))),
            ("unknown-sub", "relay seat=%d sub=19840399 payload=1" % seat),
            ("network-lost-from-a-looker-on", "relay seat=%d user=%d sub=network-lost target=-1" % (
                seat, self.LOOKER_ON_USER)),
        ]
        name, line = rng.choice(cases)
        self.count("relay-dropped-" + name)
        self.send(line)

    ACTS = ("played", "drawn", "chi", "peng", "gang", "gang-exposed")

    def seat_acts(self, line):
        """A seat's play, draw or claim: its client is there, and its offline mark goes."""
        words = line.split()
        # The player's client away never sees the seat act: its table keeps the mark it had.
        if words and words[0] in self.ACTS and not self.away:
            seat = next((int(word[5:]) for word in words if word.startswith("seat=")), -1)
            if 0 <= seat < 4:
                self.marks["offline"][seat] = 0

    def marks_view(self, over):
        """The model's marks, clock and (at the end) score board."""
        auto = list(self.marks["auto-play"])
        auto[self.me] = self.peer.my_auto_play
        view = {"auto-play": [seat for seat in range(4) if auto[seat]],
                "offline": [seat for seat in range(4) if self.marks["offline"][seat]],
                "clock": -1 if over else self.clock}
        if over:
            board = self.peer.board
            if self.result_changes is not None:
                # Only a round with a winner gives the board its silver changes.
                score, silver = self.result_changes
                board["last"] = list(silver)
                board["totals"] = [total + change for total, change in zip(board["totals"], silver)]
                view.update({"score": score, "silver": silver})
                self.count("score-boards-with-a-winner")
            else:
                self.count("score-boards-of-draw-games")
            view.update({"board-last": list(board["last"]), "board-totals": list(board["totals"])})
            self.result_changes = None
        return view

