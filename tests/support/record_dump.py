"""Packs notifications and reads requests the way the test table server does (its own record
code in tools/tableserver/scenario.py), for the tests that check our record views against it.

  python3 record_dump.py DECK       then lines on standard input:
  hand SEAT CARD,CARD,...           the seat's hand as the server keeps it (no answer)
  notify NAME [FIELD=VALUE ...]     answered "NAME HEX" (the record as the server sends it)
  request NAME HEX                  answered "NAME FIELD=VALUE ..." (lists joined by commas)
"""

import os
import sys
import types

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "tableserver"))
import scenario  # noqa: E402


def main():
    deck = scenario.Deck(sys.argv[1])
    table = scenario.Table(deck)
    options = types.SimpleNamespace(user=None, room=7, table=3, game=11)
    records = scenario.Records(table, options)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "hand":
            table.hands[int(words[1])] = [int(card) for card in words[2].split(",")]
        elif words[0] == "notify":
            step = scenario.Step(0, ["send"] + words[1:])
            _, data = records.build(step)
            print(words[1], data.hex(), flush=True)
        elif words[0] == "request":
            fields = scenario.request_fields(words[1], bytes.fromhex(words[2]), deck)
            shown = []
            for key, value in sorted(fields.items()):
                value = ",".join(str(v) for v in value) if isinstance(value, list) else str(value)
                shown.append("%s=%s" % (key, value))
            print(words[1], " ".join(shown), flush=True)


if __name__ == "__main__":
    main()
