"""The two decks' rules as the test server needs them to deal and to offer claims: each card's
kind, the kings, which two cards make fourteen, and what a chi, peng, gang, gang onto an exposed
three and a steal take from a seat's hand and melds. Written from the protocol's description of
the cards, not from the client's code.

yorv: ids 0..83, kind = id mod 21, points by kind; kinds 1 and 19 are kings; two cards combine
when their points sum to 14. zemb: ids 0..51 in four suits of thirteen ranks (rank = id mod 13
+ 1), 52..55 the kings (rank 14); two cards combine when their ranks sum to 14.
"""

# Points of the long cards' kinds 0..20.
LONG_POINTS = [2, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 10, 10, 11, 12]

# ActionFlags bits the server offers a seat.
CHI, PENG, PASS, STEAL, HU, GANG, GANG_EXPOSED = 0x1, 0x2, 0x4, 0x8, 0x10, 0x80, 0x100


class Rules:
    def __init__(self, deck):
        self.deck = deck
        self.long_cards = deck == "yorv"
        self.cards = 84 if self.long_cards else 56

    # -- a card ------------------------------------------------------------------------------------
    def kind(self, card):
        """The card's kind: cards of one kind make threes and fours."""
        if self.long_cards:
            return card % 21 if 0 <= card < 84 else -1
        if 52 <= card < 56:
            return 13
        return card % 13 if 0 <= card < 52 else -1

    def is_king(self, card):
        if self.long_cards:
            return 0 <= card < 84 and card % 21 in (1, 19)
        return 52 <= card < 56

    def value(self, card):
        """Points (yorv) or rank (zemb): two cards whose values sum to 14 combine."""
        if self.long_cards:
            return LONG_POINTS[card % 21] if 0 <= card < 84 else 0
        return card % 13 + 1 if 0 <= card < 52 else 14

    def combine(self, a, b):
        return not self.is_king(a) and not self.is_king(b) and self.value(a) + self.value(b) == 14

    # -- what a claim takes --------------------------------------------------------------------------
    def same_kind(self, hand, card):
        return [other for other in hand if other != card and self.kind(other) == self.kind(card)]

    def chi_partners(self, hand, card):
        if self.is_king(card):
            return []
        return [other for other in hand if self.combine(other, card)]

    def peng_cards(self, hand, card):
        """The two hand cards a peng takes, or None."""
        if self.is_king(card):
            return None
        same = self.same_kind(hand, card)
        return same[:2] if len(same) >= 2 else None

    def gang_cards(self, hand, card):
        """The three hand cards of the card's kind a gang takes (exactly three), or None."""
        if self.is_king(card):
            return None
        same = self.same_kind(hand, card)
        return same if len(same) == 3 else None

    def exposed_three(self, melds, card):
        """The seat's exposed three of the card's kind that the card would make four, or None."""
        if self.is_king(card):
            return None
        for meld in melds:
            if len(meld) == 3 and all(self.kind(other) == self.kind(card) and not self.is_king(other)
                                      for other in meld):
                return meld
        return None

    def steal_sets(self, hand):
        """The threes and fours of one kind in a hand (kings apart), as the steal phase offers them."""
        by_kind = {}
        for card in hand:
            if not self.is_king(card):
                by_kind.setdefault(self.kind(card), []).append(card)
        return [cards for kind, cards in sorted(by_kind.items()) if len(cards) >= 3]

    def steal_options(self, hand):
        """What a seat may steal, as its table offers it: its kings of each kind as one set (the
        poker deck's four kings are one kind, the long cards' kinds 1 and 19 two; always taken),
        and each three or four of a kind of its hand."""
        kings = {}
        for card in hand:
            if self.is_king(card):
                kings.setdefault(self.kind(card), []).append(card)
        return [cards for kind, cards in sorted(kings.items())] + self.steal_sets(hand)

    def may_steal(self, cards, options):
        """Whether a set sent is one of the options: whole, or (the long cards) three cards of a
        four, which their table lets the player take instead (the poker deck's takes a four whole)."""
        for option in options:
            if sorted(cards) == sorted(option):
                return True
            if self.long_cards and len(option) == 4 and len(cards) == 3 and set(cards) <= set(option):
                return True
        return False

    def steal_replacements(self, sets):
        """How many cards the pile gives for the sets stolen: one for each three and each king,
        two for a four."""
        count = 0
        for cards in sets:
            if self.is_king(cards[0]):
                count += len(cards)
            else:
                count += 2 if len(cards) == 4 else 1
        return count

    def may_bao(self, hand):
        """The server's rule for a bao declaration (the long cards): a hand without kings may
        declare; its every drawn card is then played for it."""
        return not any(self.is_king(card) for card in hand)

    def bao_kinds(self, hand):
        """The kinds of the cards the banker may report with his bao: those he holds once (every
        kind he holds when none is single), at most eleven."""
        by_kind = {}
        for card in hand:
            if not self.is_king(card):
                by_kind.setdefault(self.kind(card), []).append(card)
        single = [kind for kind, cards in sorted(by_kind.items()) if len(cards) == 1]
        return (single or sorted(by_kind))[:11]

    def offers(self, hand, melds, card, may_chi):
        """The ActionFlags a seat's hand allows on the card (pass added when anything is)."""
        flags = 0
        if may_chi and self.chi_partners(hand, card):
            flags |= CHI
        if self.peng_cards(hand, card):
            flags |= PENG
        if self.gang_cards(hand, card):
            flags |= GANG
        if self.exposed_three(melds, card):
            flags |= GANG_EXPOSED
        return flags | PASS if flags else 0
