#!/usr/bin/python3
"""Soak run (by hand, not part of CI): the real long-card program, on an X display of its own
(Xvfb), plays the test server's scripted round again and again for the given time, its start
button pressed with the space key as a player does, while chat lines keep arriving (far more
than the chat view keeps), and its resident memory and open descriptors are reported every
minute. The run passes when neither grows after the first rounds: the figures at the end lie
within a small margin of those taken once the first rounds are over.

Usage: soak.py --client PROGRAM [--minutes 60] [--chat-per-round 120] [--warm-up-minutes 10]
               [--rss-margin-kib 8192] [--verbose]
A round in which the server's script and the client's own automatic choice part (the server
logs "round unexpected" or "round error") is started over and counted apart.
Prints one line per minute: "minute M rounds R chat-lines C rss-kib K fds F", then
"soak-ok ..." (exit 0) or "soak-failed ..." (exit 1).
"""

import argparse
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402
import xinput  # noqa: E402

NTF_CHAT = 201210
# The round the server plays again and again (a draw the banker's clock plays by itself).
SOAK_ROUND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios", "soak-draw.txt")


def chat_record(number):
    text = ("第%d行: 这一句话只是为了让聊天窗口不停地增长 %06d" % (number, number)).encode("gbk")[:60]
    record = struct.pack("<iiii", 1000 + 2, session.ROOM, session.TABLE, 2) + b"m" * 8 + bytes(24)
    return record + text + bytes(80 - len(text))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--client", required=True)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--chat-per-round", type=int, default=120)
    parser.add_argument("--warm-up-minutes", type=float, default=10)
    parser.add_argument("--rss-margin-kib", type=int, default=8192)
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()

    log = session.EventLog(sys.stdout if options.verbose else None)
    # The program runs on its own X display, where the start button is pressed as a player does
    # (the space key on the table).
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()
    keys = xinput.XInput(display)
    run = session.ClientRun(options.client, log=log, round_name=SOAK_ROUND,
                            env={"QT_QPA_PLATFORM": "xcb", "DISPLAY": display})
    samples = []
    rounds = 0
    aborted = 0
    chat_lines = 0
    problems = []
    try:
        if not run.enter():
            print("soak-failed: the table was not entered")
            return 1
        start = time.monotonic()
        end = start + options.minutes * 60
        next_sample = start + 60
        sample = (0, 0, 0, run.rss_kib(), run.open_descriptors())
        print("minute %d rounds %d chat-lines %d rss-kib %d fds %d" % sample, flush=True)
        samples.append(sample)
        while time.monotonic() < end:
            if run.process.poll() is not None:
                problems.append("the program ended (code %d)" % run.process.returncode)
                break
            mark = log.size()
            # Space on the table: the result box's OK, then the start button.
            keys.click(400, 300)
            for _ in range(10):
                keys.key(xinput.XK_SPACE)
                if run.wait(r"^server round ready", 2, mark):
                    break
            for _ in range(options.chat_per_round):
                chat_lines += 1
                run.server.push(NTF_CHAT, chat_record(chat_lines))
                time.sleep(0.005)
            ended = run.wait(r"^server round (over|unexpected|error)", 90, mark)
            if ended is None:
                problems.append("round %d did not end" % (rounds + aborted + 1))
                break
            if "over" not in ended[2]:
                # The server's script and the client's own choice parted; the server starts
                # over with a fresh round once the client has settled.
                aborted += 1
                time.sleep(8)
                run.server.use_round(SOAK_ROUND)
            else:
                rounds += 1
            # The round result rises before it can be closed.
            time.sleep(2.0)
            now = time.monotonic()
            if now >= next_sample:
                minute = int(round((now - start) / 60))
                sample = (minute, rounds, chat_lines, run.rss_kib(), run.open_descriptors())
                samples.append(sample)
                print("minute %d rounds %d chat-lines %d rss-kib %d fds %d" % sample, flush=True)
                next_sample += 60
        if run.process.poll() is None:
            gone = run.vanish()
            if not run.wait_exit(20):
                problems.append("the program did not end after the lobby went")
            elif run.process.returncode != 0:
                problems.append("exit code %d" % run.process.returncode)
            elif (run.exited_at - gone) > 5:
                problems.append("the end took %.1f s" % (run.exited_at - gone))
    finally:
        run.close()
        keys.close()
        xvfb.kill()
        xvfb.wait()
    faults = run.faults()
    if faults:
        problems.append("sanitizer or watchdog lines: " + " | ".join(faults[:5]))
    warm = [s for s in samples if s[0] >= options.warm_up_minutes]
    if len(warm) >= 2:
        base, last = warm[0], warm[-1]
        if last[3] > base[3] + options.rss_margin_kib:
            problems.append("resident memory grew from %d to %d KiB" % (base[3], last[3]))
        if last[4] > base[4]:
            problems.append("open descriptors grew from %d to %d" % (base[4], last[4]))
        verdict = "rss-kib %d->%d fds %d->%d after minute %d" % (base[3], last[3], base[4], last[4], base[0])
    else:
        verdict = "too short to judge growth"
        if options.minutes >= options.warm_up_minutes + 1:
            problems.append(verdict)
    summary = "minutes %.0f rounds %d (%d started over) chat-lines %d %s" % (options.minutes, rounds, aborted,
                                                                          chat_lines, verdict)
    if problems:
        print("soak-failed %s: %s" % (summary, "; ".join(problems)))
        print(log.text(last=30))
        return 1
    print("soak-ok %s" % summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
