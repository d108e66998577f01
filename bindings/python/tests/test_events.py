"""events() loses nothing: a full buffer holds the library back instead of dropping events."""

from __future__ import annotations

import threading
import time
import unittest

import tarvo
from tarvo import EventKind

from simulator import DEADLINE, LIBRARY, Simulator

ALARMS = 20_000
CONSUMER_SECONDS = 0.0005  # what the slow consumer spends on each event


def alarm_lines(count: int) -> "list[str]":
    return [f'alarm {{"alarmid":"F-{number}","devid":"BUS-101","alarmtype":2,"y":1}}'
            for number in range(count)]


class EventBufferTest(unittest.TestCase):
    def setUp(self) -> None:
        self.sim = Simulator()
        self.addCleanup(self.sim.close)

    def test_a_slow_consumer_gets_every_alarm_in_order(self) -> None:
        with tarvo.Client(LIBRARY, event_buffer=100) as client:
            client.login("127.0.0.1", self.sim.gateway_port, "dispatch", self.sim.password)
            client.command("startrecvalm")
            lines = alarm_lines(ALARMS)
            pusher = threading.Thread(target=self.sim.control_all, args=(lines,), daemon=True)
            with self.assertLogs("tarvo", "WARNING") as told:
                pusher.start()
                received = []
                for event in client.events(timeout=DEADLINE):
                    if event.kind == EventKind.ALARMS:
                        received += [record["alarmid"] for record in event.data]
                        time.sleep(CONSUMER_SECONDS)
                        if len(received) >= ALARMS:
                            break
            pusher.join(DEADLINE)
            self.assertEqual(received, [f"F-{number}" for number in range(ALARMS)])
            self.assertIn("buffer is full (100 events)", told.output[0])

    def test_logout_and_close_release_a_callback_thread_held_by_a_full_buffer(self) -> None:
        client = tarvo.Client(LIBRARY, event_buffer=1)
        self.addCleanup(client.close)
        client.init()
        client.login("127.0.0.1", self.sim.gateway_port, "dispatch", self.sim.password)
        with self.assertLogs("tarvo", "WARNING"):
            client.command("startrecvalmandquery")  # the stored alarm waits behind a full buffer
            self.sim.control_all(alarm_lines(50))
        client.logout()  # waits for the held callback thread, which goes on
        self.assertGreater(len(list(client.events(timeout=0))), 1)
        client.close()
        self.assertEqual(list(client.events()), [], "close() discards the buffer")


if __name__ == "__main__":
    unittest.main()
