"""tarvo.aio against tarvo-sim: login, commands, requests and events awaited, and cancelled."""

from __future__ import annotations

import asyncio
import time
import unittest

import tarvo
import tarvo.aio
from tarvo import EventKind

from simulator import DEADLINE, LIBRARY, Simulator, threads_end

CANCEL_BOUND = 0.5  # seconds from the cancel to the end of the await


class AioTest(unittest.IsolatedAsyncioTestCase):
    def setUp(self) -> None:
        self.sim = Simulator()
        self.addCleanup(self.sim.close)

    async def test_a_session_end_to_end(self) -> None:
        async with tarvo.aio.Client(LIBRARY) as client:
            answer = await client.login("127.0.0.1", self.sim.gateway_port, "dispatch",
                                        self.sim.password)
            self.assertIn("clientid", answer)
            await client.command("startrecvalmandquery")
            stored = None
            async for event in client.events(timeout=DEADLINE):
                if event.kind == EventKind.ALARMS:
                    stored = event
                    break
            self.assertEqual(stored.data[0]["alarmid"], "A-1")
            last, by_handle = await asyncio.gather(
                client.command("getlastgps", didl=["BUS-101"]),
                client.request("getlastgps", didl=["BUS-101"]))
            self.assertEqual(last["d"][0]["devid"], by_handle["d"][0]["devid"])
            with self.assertRaises(tarvo.BadCommandError):
                await client.command("getlastgps", didl="BUS-101")
        self.assertTrue(client.sync.closed)

    async def test_cancelling_ends_an_await_at_once_and_the_session_goes_on(self) -> None:
        async with tarvo.aio.Client(LIBRARY) as client:
            await client.login("127.0.0.1", self.sim.gateway_port, "dispatch", self.sim.password)
            self.sim.control("plan ap qlgps none")
            async for _ in client.events(timeout=0):  # the login's notices
                pass
            for call in (client.command("getlastgps", didl=["BUS-101"], timeout=20),
                         client.request("getlastgps", didl=["BUS-101"]),
                         anext(client.events())):
                with self.subTest(call=call):
                    waiting = asyncio.ensure_future(call)
                    await asyncio.sleep(0.2)
                    cancelled = time.monotonic()
                    waiting.cancel()
                    with self.assertRaises(asyncio.CancelledError):
                        await waiting
                    self.assertLess(time.monotonic() - cancelled, CANCEL_BOUND)
                    # The cancelled command closed its handle: the library's wait ended.
                    self.assertTrue(threads_end("tarvo-aio"), "the call's thread ended")
            self.sim.control("plan ap qlgps now")
            self.assertEqual((await client.command("getlastgps", didl=["BUS-101"]))["d"][0]["devid"],
                             "BUS-101")


if __name__ == "__main__":
    unittest.main()
