"""Waits: Ctrl-C ends a blocking call at once, and a wait that cannot end fails at once."""

from __future__ import annotations

import os
import signal
import threading
import time
import unittest
from typing import Callable, List

import tarvo
from tarvo import EventKind

from simulator import DEADLINE, SessionTestCase, threads_end

INTERRUPT_BOUND = 0.5  # seconds from SIGINT to KeyboardInterrupt


class WaitTest(SessionTestCase):
    def gps_of_bus(self) -> str:
        return self.client.command("getlastgps", didl=["BUS-101"])["d"][0]["devid"]

    def test_ctrl_c_ends_a_blocking_call_at_once_and_the_session_goes_on(self) -> None:
        cases: List[tuple[str, str, Callable[[], object], str, Callable[[], object]]] = [
            ("command", "plan ap qlgps none",
             lambda: self.client.command("getlastgps", didl=["BUS-101"], timeout=20),
             "plan ap qlgps now", self.gps_of_bus),
            ("login", "logins off", lambda: self.login(timeout=20), "logins on",
             lambda: self.login()["clientid"]),
        ]
        for name, stall, call, resume, later in cases:
            with self.subTest(call=name):
                if name == "command":
                    self.login()
                self.sim.control(stall)
                sent: List[float] = []

                def interrupt() -> None:
                    sent.append(time.monotonic())
                    os.kill(os.getpid(), signal.SIGINT)

                threading.Timer(0.3, interrupt).start()
                with self.assertRaises(KeyboardInterrupt):
                    call()
                self.assertLess(time.monotonic() - sent[0], INTERRUPT_BOUND)
                # The command's handle closed or the login's logout: the library's wait ended.
                self.assertTrue(threads_end("tarvo-call"), "the abandoned call's thread ended")
                self.sim.control(resume)
                self.assertTrue(later(), "a later call works")
                self.client.logout()

    def test_waits_on_the_callback_thread_fail_at_once(self) -> None:
        self.login()
        self.sim.control("plan ap qlgps none")
        request = self.client.request("getlastgps", didl=["BUS-101"])
        refusals: List[BaseException] = []
        done = threading.Event()

        def wait_inside(event: tarvo.Event) -> None:
            if event.kind != EventKind.ALARMS or done.is_set():
                return
            for wait in (lambda: request.result(DEADLINE), lambda: next(self.client.events())):
                try:
                    wait()
                except tarvo.InCallbackError as error:
                    refusals.append(error)
            done.set()

        self.client.add_listener(wait_inside)
        started = time.monotonic()
        self.client.command("startrecvalmandquery")
        self.assertTrue(done.wait(DEADLINE))
        self.assertLess(time.monotonic() - started, DEADLINE / 2)
        self.assertEqual(len(refusals), 2, refusals)
        self.assertIn("delivers", str(refusals[0]))


if __name__ == "__main__":
    unittest.main()
