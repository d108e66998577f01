"""A client's life: the end of the program without close(), the one session, collection, close()."""

from __future__ import annotations

import gc
import os
import subprocess
import sys
import threading
import unittest
import weakref
from concurrent.futures import ThreadPoolExecutor
from typing import List

import tarvo
from tarvo import EventKind

from simulator import DEADLINE, LIBRARY, Simulator

# Ends with the client open, in the state its argument names.
PROGRAM = """
import sys, tarvo
state, port, password = sys.argv[1:]
client = tarvo.Client(event_buffer=1 if state == "buffer-full" else 10_000)
client.init()
if state != "initialised":
    client.login("127.0.0.1", int(port), "dispatch", password)
if state in ("receiving alarms", "buffer-full"):
    client.command("startrecvalmandquery")
if state == "dropped":
    client.add_listener(lambda event: client)  # a cycle: only the collector frees it
    del client
"""
ENDINGS = ["initialised", "logged in", "receiving alarms", "buffer-full", "dropped"]
RUNS = 20


class LifecycleTest(unittest.TestCase):
    def setUp(self) -> None:
        self.sim = Simulator()
        self.addCleanup(self.sim.close)

    def login(self, client: tarvo.Client) -> dict:
        return client.login("127.0.0.1", self.sim.gateway_port, "dispatch", self.sim.password)

    def test_a_program_that_ends_without_close_exits_0(self) -> None:
        environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))

        def run(number: int) -> subprocess.CompletedProcess:
            return subprocess.run(
                [sys.executable, "-c", PROGRAM, ENDINGS[number % len(ENDINGS)],
                 str(self.sim.gateway_port), self.sim.password],
                env=environment, capture_output=True, text=True, timeout=DEADLINE)

        with ThreadPoolExecutor(4) as runner:
            for number, ended in enumerate(runner.map(run, range(RUNS))):
                with self.subTest(run=number, state=ENDINGS[number % len(ENDINGS)]):
                    self.assertEqual(ended.returncode, 0, ended.stderr)

    def test_a_second_client_is_refused_while_the_first_is_open(self) -> None:
        first, second = tarvo.Client(LIBRARY), tarvo.Client(LIBRARY)
        self.addCleanup(first.close)
        self.addCleanup(second.close)
        first.init()
        self.login(first)
        with self.assertRaises(tarvo.SessionInUseError) as refused:
            second.init()
        self.assertIn("close it first", str(refused.exception))
        second.close()  # a refused client closes without touching the session
        self.assertTrue(first.is_connected)
        self.assertEqual(first.command("getlastgps", didl=["BUS-101"])["d"][0]["devid"],
                         "BUS-101")
        first.close()
        third = tarvo.Client(LIBRARY)
        self.addCleanup(third.close)
        third.init()
        self.assertIn("clientid", self.login(third), "the session is free once closed")

    def test_a_dropped_client_is_collected_and_ends_its_session(self) -> None:
        client = tarvo.Client(LIBRARY)
        client.init()
        self.login(client)
        client.add_listener(lambda event: client)  # the listener holds the client
        client.request("getlastgps", didl=["BUS-101"])
        dropped = weakref.ref(client)
        del client
        gc.collect()
        self.assertIsNone(dropped(), "nothing the library holds keeps the client")
        after = tarvo.Client(LIBRARY)
        self.addCleanup(after.close)
        after.init()
        self.assertIn("clientid", self.login(after))

    def test_close_runs_once_from_any_thread(self) -> None:
        client = tarvo.Client(LIBRARY)
        self.addCleanup(client.close)
        client.init()
        self.login(client)
        refusals: List[BaseException] = []
        ended = threading.Event()

        def close_inside(event: tarvo.Event) -> None:
            if event.kind == EventKind.ALARMS and not ended.is_set():
                try:
                    client.close()
                except tarvo.InCallbackError as error:
                    refusals.append(error)
                ended.set()

        client.add_listener(close_inside)
        client.command("startrecvalmandquery")
        self.assertTrue(ended.wait(DEADLINE))
        self.assertEqual(len(refusals), 1, "close() on the callback thread would wait for itself")
        closers = [threading.Thread(target=client.close) for _ in range(8)]
        for closer in closers:
            closer.start()
        for closer in closers:
            closer.join(DEADLINE)
        client.close()
        self.assertEqual(repr(client).split()[1], "closed")
        with self.assertRaises(tarvo.NotConnectedError):
            client.command("startrecvalm")


if __name__ == "__main__":
    unittest.main()
