#!/usr/bin/python3
"""Ends of the real client program in every state: the program is brought into a state at the
table, then either the lobby goes (the program must end at once) or its window closes by one
of its own roads (a player who left, a table-over message); the time from the lobby's going,
or from the exit report the closing window sends, to the end of the process is measured.

Usage: ends.py --client PROGRAM --state NAME [--game yorv|zemb] [--end-bound-ms MS] [--verbose]
       ends.py --list
Prints "end-ok STATE took=MS" and exits 0 when the program ended in time with exit code 0, no
sanitizer report and no watchdog line; else "end-failed ..." and exits 1. A run that only missed
the time bound is tried once more (--tries).
"""

import argparse
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402
import session  # noqa: E402

NTF_CALL_PLAYER = 201200
NTF_OUT_OF_SILVER = 211110
NTF_ROUND_START = 211040
NTF_EXIT_REQUEST = 400006
REQ_ENTER_GAME = 200110
OTHER_USER, OTHER_CHAIR = 1002, 2


def exit_request():
    reason = "我先走了".encode("gbk")
    return struct.pack("<i", OTHER_USER) + bytes(12) + reason + bytes(64 - len(reason))


def call_me():
    record = struct.pack("<iiiiii", OTHER_USER, session.ROOM, session.TABLE, OTHER_CHAIR, session.MY_USER,
                         session.MY_CHAIR)
    return record + bytes(40 - len(record))


def partial_frame():
    # A frame's length word that promises far more than follows: the socket worker keeps
    # waiting for the rest of the frame.
    return (struct.pack("<i", 2000) + bytes(range(60))).hex()


class Ends:
    def __init__(self, run, game, rng):
        self.run = run
        self.game = game
        self.rng = rng

    def push(self, code, record):
        self.run.server.push(code, record)

    # -- states -------------------------------------------------------------------------------
    def idle(self):
        time.sleep(0.3)

    def message_box(self):
        self.push(NTF_OUT_OF_SILVER, struct.pack("<i", OTHER_USER))
        time.sleep(0.5)

    def popup(self):
        self.push(NTF_EXIT_REQUEST, exit_request())
        time.sleep(0.5)

    def status(self):
        self.run.lobby.step("left", 1000 + OTHER_CHAIR, OTHER_CHAIR)
        time.sleep(0.3)

    def animation(self):
        self.push(NTF_ROUND_START, hostile.plausible_round_start(self.rng, self.game))
        time.sleep(0.3)

    def sound(self):
        self.push(NTF_CALL_PLAYER, call_me())
        time.sleep(0.05)

    def mid_frame(self):
        answer = self.run.server_command("raw " + partial_frame())
        if answer != "ok":
            raise RuntimeError("the partial frame was not sent: %s" % answer)
        time.sleep(0.3)

    def game_request(self):
        # A game request of this client goes out and waits for its reply, which never comes:
        # the long-card banker's piao choice in a scenario round, the poker deck's banker's
        # claim of a win right after the deal.
        mark = self.run.log.size()
        if self.game == "yorv":
            self.run.server.start_round()
            # Once the round has started, the server stops playing it: the banker's piao choice
            # (a waited request its clock sends) is never answered.
            if not self.run.wait(r"^server round \d+ send start", 30, mark):
                raise RuntimeError("the scenario round did not start")
            self.run.server.round = None
        else:
            self.push(NTF_ROUND_START, hostile.plausible_round_start(self.rng, self.game))
        if not self.run.wait(r"^server request \d+ (22\d{4}|4000\d\d) 1 ", 60, mark):
            raise RuntimeError("no waited game request was sent")
        time.sleep(0.3)


# State name -> (what brings the program into it, how it ends).
STATES = {
    "idle": ("idle", "vanish"),
    "message-box": ("message_box", "vanish"),
    "popup": ("popup", "vanish"),
    "status-dialog": ("status", "vanish"),
    "animation": ("animation", "vanish"),
    "sound": ("sound", "vanish"),
    "mid-frame": ("mid_frame", "vanish"),
    "enter-request": (None, "vanish"),
    "game-request": ("game_request", "vanish"),
    "close-idle": ("idle", "close"),
    "close-popup": ("popup", "close"),
    "close-message-box": ("message_box", "close-box"),
    "close-animation": ("animation", "close"),
    "close-sound": ("sound", "close"),
}


def run_state(options):
    """One try; (exit status, whether only the time bound was missed, the time it took)."""
    import random
    rng = random.Random(options.seed)
    log = session.EventLog(sys.stdout if options.verbose else None)
    run = session.ClientRun(options.client, log=log, round_name="draw" if options.game == "yorv" else None)
    problems = []
    took = None
    try:
        setup, how = STATES[options.state]
        if options.state == "enter-request":
            run.server_command("norule %d" % REQ_ENTER_GAME)
            if not run.wait(r"^lobby recv send 0x9105", options.start_seconds):
                raise RuntimeError("the window was not made")
            mark = log.size()
            run.lobby.step("table")
            if not run.wait(r"^server layout-ok %d" % REQ_ENTER_GAME, options.start_seconds, mark):
                raise RuntimeError("the enter request was not sent")
            time.sleep(0.3)
        else:
            if not run.enter(timeout=options.start_seconds):
                raise RuntimeError("the table was not entered")
            getattr(Ends(run, options.game, rng), setup)()
        if run.process.poll() is not None:
            raise RuntimeError("the program ended before its end (code %d)" % run.process.returncode)
        if how == "vanish":
            start = run.vanish()
        else:
            mark = log.size()
            if how == "close":
                # A player of my table left: the status text, then the window closes by itself.
                run.lobby.step("left", 1000 + OTHER_CHAIR, OTHER_CHAIR)
            # "close-box": the table-over message box answers itself and closes the window.
            report = run.wait(r"^lobby report kind=", options.close_seconds, mark)
            if report is None:
                raise RuntimeError("the window did not close (no exit report)")
            start = report[1]
        problems += run.end_problems(start, options.exit_seconds, options.end_bound_ms,
                                     "the program did not end within %d s" % options.exit_seconds)
        if run.exited_at is not None:
            took = (run.exited_at - start) * 1000
    except (RuntimeError, OSError) as error:
        problems.append(str(error))
    finally:
        run.close()
    only_slow = len(problems) == 1 and problems[0].startswith("the end took")
    faults = run.faults()
    if faults:
        problems.append("sanitizer or watchdog lines: " + " | ".join(faults[:5]))
        only_slow = False
    if problems:
        print("end-failed %s: %s" % (options.state, "; ".join(problems)))
        print("--- client output (last 40 lines)")
        print("\n".join(run.client_output().splitlines()[-40:]))
        print("--- events (last 30)")
        print(log.text(last=30))
        return 1, only_slow, took
    print("end-ok %s took=%d" % (options.state, took))
    return 0, False, took


def run_tries(options):
    # An end that only missed its bound is tried once more: on a machine loaded by other builds
    # a whole process can stall for a moment. A hang, a watchdog line or a fault fails at once.
    for attempt in range(options.tries):
        status, only_slow, _ = run_state(options)
        if status == 0 or not only_slow:
            return status
        if attempt + 1 < options.tries:
            print("end-retry %s: only the time bound was missed" % options.state)
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--client")
    parser.add_argument("--state", choices=sorted(STATES))
    parser.add_argument("--game", choices=("yorv", "zemb"), default="yorv")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--seed", type=int, default=4)
    parser.add_argument("--start-seconds", type=float, default=60)
    parser.add_argument("--close-seconds", type=float, default=30)
    parser.add_argument("--exit-seconds", type=float, default=20)
    parser.add_argument("--end-bound-ms", type=int, default=1000)
    parser.add_argument("--tries", type=int, default=2)
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()
    if options.list:
        print("\n".join(sorted(STATES)))
        return 0
    if not options.client or not options.state:
        parser.error("--client and --state are needed")
    return run_tries(options)


if __name__ == "__main__":
    sys.exit(main())
