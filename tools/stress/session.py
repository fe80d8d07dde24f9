"""One run of the real client program between our test table server and our test lobby, in one
Python process: the server (tools/tableserver) listens on a thread of its own, the lobby
(tools/lobby) keeps answering the client on another, and the client is a child process whose
standard output and error are kept. Every event line of the server and the lobby is kept with
the moment it arrived, so that a run can wait for one and measure the time between two.

Written from the protocol's and the lobby's descriptions, never from the client's code.
"""

import os
import queue
import re
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "tableserver"))
sys.path.insert(0, os.path.join(ROOT, "tools", "lobby"))
sys.path.insert(0, os.path.join(ROOT, "tools", "peer"))
import lobby as lobby_tool  # noqa: E402
import tableserver  # noqa: E402

MY_USER, ROOM, TABLE, MY_CHAIR, GAME = 55, 2, 7, 1, 1

# What a sanitizer writes when it finds a fault; none may appear in a run.
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer")
# The line the program's last guard writes when its end took too long.
WATCHDOG_MARK = "did not end within"


class EventLog:
    """Lines with the monotonic time they arrived; waiters are woken by every new line."""

    def __init__(self, echo=None):
        self.lines = []
        self.cond = threading.Condition()
        self.echo = echo

    def add(self, line):
        with self.cond:
            self.lines.append((time.monotonic(), line))
            self.cond.notify_all()
        if self.echo:
            self.echo.write(line + "\n")
            self.echo.flush()

    def find(self, pattern, start=0):
        """The first (index, time, line) at or after start whose line matches, or None."""
        regex = re.compile(pattern)
        with self.cond:
            for index in range(start, len(self.lines)):
                moment, line = self.lines[index]
                if regex.search(line):
                    return index, moment, line
        return None

    def wait(self, pattern, timeout, start=0):
        end = time.monotonic() + timeout
        regex = re.compile(pattern)
        with self.cond:
            index = start
            while True:
                while index < len(self.lines):
                    moment, line = self.lines[index]
                    if regex.search(line):
                        return index, moment, line
                    index += 1
                remaining = end - time.monotonic()
                if remaining <= 0:
                    return None
                self.cond.wait(remaining)

    def count(self, pattern):
        regex = re.compile(pattern)
        with self.cond:
            return sum(1 for _, line in self.lines if regex.search(line))

    def size(self):
        with self.cond:
            return len(self.lines)

    def text(self, last=None):
        with self.cond:
            lines = self.lines if last is None else self.lines[-last:]
            return "\n".join(line for _, line in lines)


class LogWriter:
    """A file-like end for the lobby tool's output lines."""

    def __init__(self, log, prefix):
        self.log = log
        self.prefix = prefix
        self.pending = ""

    def write(self, text):
        self.pending += text
        while "\n" in self.pending:
            line, self.pending = self.pending.split("\n", 1)
            self.log.add(self.prefix + line)

    def flush(self):
        pass


class Server(tableserver.TableServer):
    """The test table server with its event lines kept in the run's log."""

    def __init__(self, log, scenario="ok", round_name=None):
        self.log = log
        options = types.SimpleNamespace(port=0, scenario=scenario, key=None, round=round_name, user=MY_USER,
                                        room=ROOM, table=TABLE, chair=MY_CHAIR, game=GAME)
        super().__init__(options)

    def emit(self, line):
        # The table server's own check of the greeting runs here as well.
        if line.startswith("greeting "):
            got = line.split(" ", 1)[1]
            self.log.add("server " + line)
            self.log.add("server " + ("greeting-ok" if got == tableserver.GREETING.hex() else "greeting-error " + got))
            return
        self.log.add("server " + line)

    def start_round(self):
        """Starts the scenario round as this client's ready request would (under the offscreen
        platform its start button cannot be pressed from outside the program)."""
        ready = struct.pack("<iiii", MY_USER, ROOM, TABLE, MY_CHAIR) + bytes(16)
        self.round.on_request(0, tableserver.REQ_PLAYER_READY, 0, ready)

    def command_line(self, line):
        """Runs one server command (as typed on its standard input); its answer."""
        try:
            return self.command(line)
        except (ValueError, IndexError, OSError) as error:
            return "error %s" % error


class LobbyThread:
    """The test lobby, serviced on its own thread: steps are handed over and run in order."""

    def __init__(self, log, client_fd_number, sock):
        self.log = log
        args = types.SimpleNamespace(notice_id=0, room_flags=0, room_name="测试房间", area_name="测试区",
                                     advert_host="", notice_host="", notice_interval=0)
        handover = {"user": MY_USER, "table": TABLE, "chair": MY_CHAIR, "looker": 0}
        self.lobby = lobby_tool.Lobby(sock, lobby_tool.DEFAULT_KEY, client_fd_number, handover,
                                      LogWriter(log, "lobby "))
        self.lobby.args = args
        self.steps = queue.Queue()
        self.vanished_at = None
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        while self.running:
            try:
                words, done = self.steps.get(timeout=0.02)
            except queue.Empty:
                if not self.lobby.closed:
                    self.lobby.service(0.02)
                continue
            result = self.lobby.run_step(words)
            if words[0] == "vanish":
                self.vanished_at = time.monotonic()
            done.put(result)

    def step(self, *words, timeout=60):
        done = queue.Queue()
        self.steps.put(([str(word) for word in words], done))
        return done.get(timeout=timeout)

    def stop(self):
        self.running = False
        self.thread.join(2)


class ClientRun:
    """The client program started by the lobby against the server."""

    def __init__(self, client, log=None, echo=None, scenario="ok", round_name=None, env=None, server=None):
        self.log = log or EventLog(echo)
        self.server = server or Server(self.log, scenario, round_name)
        self.output = tempfile.TemporaryFile()
        lobby_end, client_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        fd = client_end.fileno()
        handover = "%d|127.0.0.1|%d|%d|0|%d|%d|%d|0|0|demo|%d" % (GAME, ROOM, fd, MY_USER, TABLE, MY_CHAIR,
                                                                 self.server.port)
        environment = dict(os.environ)
        environment.setdefault("QT_QPA_PLATFORM", "offscreen")
        environment.setdefault("SDL_AUDIODRIVER", "dummy")
        if env:
            environment.update(env)
        self.started_at = time.monotonic()
        self.process = subprocess.Popen([client, handover], pass_fds=(fd,), stdout=self.output,
                                        stderr=subprocess.STDOUT, env=environment)
        client_end.close()
        self.exited_at = None
        self.lobby = LobbyThread(self.log, fd, lobby_end)
        self.lobby.lobby.client = None  # the exit is watched here, not by the lobby
        threading.Thread(target=self.watch_exit, daemon=True).start()

    def watch_exit(self):
        self.process.wait()
        self.exited_at = time.monotonic()
        self.log.add("client exited code=%d" % self.process.returncode)

    # -- steps --------------------------------------------------------------------------------
    def server_command(self, line):
        return self.server.command_line(line)

    def wait(self, pattern, timeout, start=0):
        return self.log.wait(pattern, timeout, start)

    def enter(self, timeout=60):
        """Waits for the client's window, hands over the table data and waits for the entry."""
        if not self.wait(r"^lobby recv send 0x9105", timeout):
            return False
        mark = self.log.size()
        self.lobby.step("table")
        return self.wait(r"^server layout-ok 200110", timeout, mark) is not None

    def vanish(self):
        """The lobby goes; the moment it went."""
        self.lobby.step("vanish")
        return self.lobby.vanished_at

    def wait_exit(self, timeout):
        end = time.monotonic() + timeout
        while self.exited_at is None and time.monotonic() < end:
            time.sleep(0.005)
        return self.exited_at is not None

    def end_problems(self, since, exit_seconds, end_bound_ms, late):
        """Waits for the end and says what was wrong with it: none within exit_seconds (the
        text late), an exit code other than 0, or more than end_bound_ms after since."""
        if not self.wait_exit(exit_seconds):
            return [late]
        problems = []
        took = (self.exited_at - since) * 1000
        if self.process.returncode != 0:
            problems.append("exit code %d" % self.process.returncode)
        if took > end_bound_ms:
            problems.append("the end took %d ms (bound %d ms)" % (took, end_bound_ms))
        return problems

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self):
        self.kill()
        self.lobby.stop()
        self.server.running = False
        try:
            self.server.listener.close()
        except OSError:
            pass

    def client_output(self):
        self.output.flush()
        self.output.seek(0)
        return self.output.read().decode("utf-8", "replace")

    def faults(self):
        """The sanitizer reports and watchdog lines in the client's output."""
        found = []
        for line in self.client_output().splitlines():
            if any(mark in line for mark in SANITIZER_MARKS) or WATCHDOG_MARK in line:
                found.append(line)
        return found

    def rss_kib(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return -1

    def open_descriptors(self):
        try:
            return len(os.listdir("/proc/%d/fd" % self.process.pid))
        except OSError:
            return -1
