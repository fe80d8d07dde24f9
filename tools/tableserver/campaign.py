#!/usr/bin/env python3
"""A campaign of random rounds (randomround.py) through the program: many seeds of one deck or
both, played by the e2e test RandomRounds_test in parallel processes (each plays a run of seeds
in one program, as a player stays at the table), with a progress line and, at the end, the
roads the rounds took and every seed that failed with its failure.

  tools/tableserver/campaign.py --deck both --seeds 2000 --jobs 6
  tools/tableserver/campaign.py --deck zemb --first 417 --seeds 1 --save    # replay one seed and
      keep its round as tools/tableserver/scenarios/random-zemb-417.txt

Options: --stop-at HH:MM (UTC: no further seeds are started after it; the summary counts
what ran), --build DIR (default build/release), --chunk N seeds per process (25), --speed N (the
program's animations and delayed steps N times faster, the server's pacing too; default 4; 1 is
real time as in ctest), --settings
"KEY=VALUE ..." for the server (e.g. no-own-gang-exposed=1, hu-chance=0.1, claim-wait-chance=0.3).
"""

import argparse
import json
import os
import re
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
LINE = re.compile(r"RANDOM-ROUND deck=(\w+) seed=(\d+) (ok|FAIL) checks=(\d+) clock-waits=(\d+) roads=(.*)$")
FILTERS = {"yorv": "LongCardRandomRoundsTest.RandomRounds_Campaign",
           "zemb": "PokerRandomRoundsTest.RandomRounds_Campaign"}


class Campaign:
    def __init__(self, options):
        self.options = options
        self.binary = os.path.join(options.build, "tests", "e2e_RandomRounds_test")
        self.lock = threading.Lock()
        self.done = {}
        self.failed = {}
        self.roads = {}
        self.checks = 0
        self.clock_waits = 0
        # Rounds whose roads line did not read as JSON: their roads are not in the totals.
        self.roads_unread = {}
        self.started = time.time()
        self.total = 0

    def run_chunk(self, deck, first, count):
        """Plays seeds first.. of the deck; a failed seed ends the process, the rest go on in
        another one."""
        while count > 0:
            if self.options.stop_at and time.time() >= self.options.stop_at:
                return
            settings = self.options.settings
            if self.options.save:
                path = os.path.join(HERE, "scenarios", "random-%s-%d.txt" % (deck, first))
                settings = (settings + " save=" + path).strip()
            env = dict(os.environ, RANDOM_ROUNDS_SEEDS="%d:%d" % (first, count), RANDOM_ROUNDS_DECK=deck,
                       RANDOM_ROUNDS_SETTINGS=settings, RANDOM_ROUNDS_SPEED=str(self.options.speed),
                       QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy")
            # The round lines are read from the test's own output alone: the program's warnings
            # on the other stream never land inside one.
            process = subprocess.run(["nice", "-n", "10", self.binary, "--gtest_filter=" + FILTERS[deck]],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, errors="replace", cwd=ROOT)
            played = set()
            failure_text = process.stdout + process.stderr
            for line in process.stdout.splitlines():
                match = LINE.search(line)
                if not match:
                    continue
                seed = int(match.group(2))
                played.add(seed)
                with self.lock:
                    self.done[(deck, seed)] = match.group(3) == "ok"
                    self.checks += int(match.group(4))
                    self.clock_waits += int(match.group(5))
                    try:
                        for road, number in json.loads(match.group(6)).items():
                            key = (deck, road)
                            self.roads[key] = self.roads.get(key, 0) + number
                    except ValueError:
                        self.roads_unread[deck] = self.roads_unread.get(deck, 0) + 1
                    if match.group(3) == "FAIL":
                        self.failed[(deck, seed)] = failure(failure_text, deck, seed)
                        if self.options.log:
                            with open(self.options.log, "a") as log:
                                log.write("FAILED %s seed %d\n  %s\n" % (
                                    deck, seed, self.failed[(deck, seed)].replace("\n", "\n  ")))
                self.progress()
            # Go on after the last seed this process reached.
            last = max(played) if played else first
            if not played:
                with self.lock:
                    self.done[(deck, first)] = False
                    self.failed[(deck, first)] = "the test did not play the seed:\n" + failure_text[-3000:]
            count -= last + 1 - first
            first = last + 1

    def progress(self):
        with self.lock:
            rounds = len(self.done)
            failed = len(self.failed)
        minutes = (time.time() - self.started) / 60.0
        sys.stderr.write("\r%d/%d rounds, %d failed, %.1f rounds/min   " % (
            rounds, self.total, failed, rounds / minutes if minutes > 0 else 0))
        sys.stderr.flush()

    def run(self):
        decks = ["yorv", "zemb"] if self.options.deck == "both" else [self.options.deck]
        chunks = []
        for deck in decks:
            first = self.options.first
            end = first + self.options.seeds
            while first < end:
                count = min(self.options.chunk, end - first)
                chunks.append((deck, first, count))
                first += count
        # Both decks from the start, turn about.
        chunks.sort(key=lambda chunk: (chunk[1], chunk[0]))
        self.total = self.options.seeds * len(decks)
        with ThreadPoolExecutor(max_workers=self.options.jobs) as pool:
            for _ in pool.map(lambda chunk: self.run_chunk(*chunk), chunks):
                pass
        sys.stderr.write("\n")
        self.summary(decks)
        return 1 if self.failed else 0

    def summary(self, decks):
        print("rounds: %s" % ", ".join("%s %d" % (deck, sum(1 for key in self.done if key[0] == deck))
                                        for deck in decks))
        print("model checks passed: %d; the bot left %d decisions to the clock" % (self.checks, self.clock_waits))
        for deck in decks:
            roads = {road: number for (one, road), number in self.roads.items() if one == deck}
            print("roads %s: %s" % (deck, ", ".join("%s %d" % item for item in sorted(roads.items()))))
            if self.roads_unread.get(deck):
                print("roads %s: not read for %d rounds (not in the totals)" % (deck, self.roads_unread[deck]))
        for (deck, seed), text in sorted(self.failed.items()):
            print("FAILED %s seed %d (replay: tools/tableserver/campaign.py --deck %s --first %d --seeds 1 --save)"
                  % (deck, seed, deck, seed))
            print("  " + text.replace("\n", "\n  "))


def failure(output, deck, seed):
    """The failure lines the test printed for the seed."""
    marker = "random round %s seed %d:" % (deck, seed)
    at = output.find(marker)
    if at < 0:
        return output[-2000:]
    end = output.find("replay:", at)
    return output[at:end if end > 0 else at + 3000].strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--deck", choices=("yorv", "zemb", "both"), default="both")
    parser.add_argument("--seeds", type=int, default=100)
    parser.add_argument("--first", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--chunk", type=int, default=25)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--settings", default="")
    parser.add_argument("--speed", type=int, default=4,
                        help="the program's clock runs this many times faster (1: real time, as ctest plays)")
    parser.add_argument("--save", action="store_true", help="keep each seed's round as a scenario file")
    parser.add_argument("--log", help="append each failure to this file as it happens")
    parser.add_argument("--stop-at", help="start no more seeds after this UTC time (HH:MM)")
    options = parser.parse_args()
    if options.stop_at:
        hours, minutes = (int(part) for part in options.stop_at.split(":"))
        now = time.gmtime()
        options.stop_at = time.time() + ((hours - now.tm_hour) * 60 + minutes - now.tm_min) * 60 - now.tm_sec
    sys.exit(Campaign(options).run())


if __name__ == "__main__":
    main()
