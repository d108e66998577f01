"""tarvo-sim on free loopback ports with a small fleet, driven by its control lines."""

from __future__ import annotations

import json
import os
import queue
import secrets
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path
from typing import Callable

import tarvo

REPOSITORY = Path(__file__).resolve().parents[3]
SIMULATOR = Path(os.environ.get("TARVO_SIM", REPOSITORY / "build/tools/sim/tarvo-sim"))
LIBRARY = os.environ.get("TARVO_LIBRARY") or str(REPOSITORY / "build/libtarvo.so.0")
DEADLINE = 20.0  # seconds anything the simulator was told may take
#: Seconds an abandoned call's thread may take to end: far below the calls' time-outs of 20.
THREAD_END_BOUND = 2.0


def eventually(condition: Callable[[], bool], bound: float = DEADLINE) -> bool:
    """Whether CONDITION holds within BOUND seconds."""
    deadline = time.monotonic() + bound
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def threads_end(name: str, bound: float = THREAD_END_BOUND) -> bool:
    """Whether every thread called NAME ends within BOUND seconds."""
    return eventually(lambda: all(thread.name != name for thread in threading.enumerate()),
                      bound)

FLEET = {
    "users": ["dispatch"],
    "groups": [{"gid": "north", "name": "North depot", "devices": ["BUS-101"]}],
    "devices": [{"devid": "BUS-101", "online": 1,
                 "track": [{"lat": 59.4375, "lng": 24.75}, {"lat": 59.5, "lng": 24.75}]},
                {"devid": "TRK-202", "online": 0}],
    "storedalarms": [{"alarmid": "A-1", "devid": "BUS-101", "alarmtype": 3, "y": 1}],
    "alarms": [{"alarmid": "A-2", "devid": "BUS-101", "alarmtype": 2, "y": 1,
                "alarminfo": {"text": "panic button"}}],
    "onlinechanges": [{"devid": "TRK-202", "status": 1}],
}


class Simulator:
    """A running tarvo-sim playing FLEET; user "dispatch" logs in with ``password``."""

    def __init__(self) -> None:
        if not SIMULATOR.is_file():
            raise unittest.SkipTest(f"{SIMULATOR} is not built")
        self._folder = tempfile.TemporaryDirectory(prefix="tarvo-py-")
        fleet = Path(self._folder.name, "fleet.json")
        fleet.write_text(json.dumps(FLEET))
        self._process = subprocess.Popen(
            [str(SIMULATOR), "--fleet", str(fleet)], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True, bufsize=1)
        self._answers: "queue.Queue[str]" = queue.Queue()
        self.frames: "queue.Queue[str]" = queue.Queue()  # the frames the gateway received
        threading.Thread(target=self._read, daemon=True).start()
        self.gateway_port = int(self._next_answer("gateway ").rsplit(":", 1)[1])
        self.web_port = int(self._next_answer("web ").rsplit(":", 1)[1])
        # Quotes and backslashes test that the binding writes JSON, not pasted text.
        self.password = 'p"w\\' + secrets.token_hex(8)
        self.control(f"fleet account dispatch {self.password}")

    def __enter__(self) -> "Simulator":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def control(self, line: str) -> str:
        """Runs one control line; returns its answer, failing on "error: ..."."""
        self._process.stdin.write(line + "\n")
        self._process.stdin.flush()
        answer = self._next_answer("ok", "error")
        if answer.startswith("error"):
            raise AssertionError(f"tarvo-sim: {line!r}: {answer}")
        return answer

    def control_all(self, lines: "list[str]") -> None:
        """Runs LINES written all at once (the answers are read meanwhile), failing on an error."""
        self._process.stdin.write("".join(line + "\n" for line in lines))
        self._process.stdin.flush()
        for line in lines:
            answer = self._next_answer("ok", "error")
            if answer.startswith("error"):
                raise AssertionError(f"tarvo-sim: {answer}")

    def close(self) -> None:
        if self._process.poll() is None:
            self._process.stdin.write("quit\n")
            self._process.stdin.close()
            try:
                self._process.wait(DEADLINE)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process.stdout.close()
        self._folder.cleanup()

    def _read(self) -> None:
        for line in self._process.stdout:
            line = line.rstrip("\n")
            (self.frames if line.startswith("frame ") else self._answers).put(line)

    def _next_answer(self, *starts: str) -> str:
        while True:
            line = self._answers.get(timeout=DEADLINE)
            if line.startswith(starts):
                return line


class SessionTestCase(unittest.TestCase):
    """A running simulator and an initialised client for each test, both closed after it."""

    def setUp(self) -> None:
        self.sim = Simulator()
        self.addCleanup(self.sim.close)
        self.client = tarvo.Client(LIBRARY)
        self.addCleanup(self.client.close)
        self.client.init()

    def login(self, timeout: float = 10.0) -> dict:
        return self.client.login("127.0.0.1", self.sim.gateway_port, "dispatch",
                                 self.sim.password, timeout=timeout)
