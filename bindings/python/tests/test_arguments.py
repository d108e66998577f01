"""Bad arguments raise in the binding, before anything reaches the library."""

from __future__ import annotations

import unittest
from typing import Callable, List

import tarvo
from tarvo import ResultCode

from simulator import LIBRARY


class ArgumentTest(unittest.TestCase):
    def setUp(self) -> None:
        self.lines: List[str] = []
        tarvo.set_debug_sink(self.lines.append, LIBRARY)
        self.addCleanup(tarvo.set_debug_sink, None, LIBRARY)
        self.client = tarvo.Client(LIBRARY)
        self.addCleanup(self.client.close)

    def test_bad_arguments_raise_without_reaching_the_library(self) -> None:
        client = self.client
        cases: List[tuple[type, Callable[[], object]]] = [
            (TypeError, lambda: client.command(7)),
            (ValueError, lambda: client.command("")),
            (ValueError, lambda: client.command("uninit")),
            (ValueError, lambda: client.request("loginserver")),
            (TypeError, lambda: client.command("getlastgps", didl={"BUS-101"})),
            (TypeError, lambda: client.request("getlastgps", didl={"BUS-101"})),
            (ValueError, lambda: client.request("getlastgps", block=1)),
            (ValueError, lambda: client.request("getlastgps", callback=1234)),
            (ValueError, lambda: client.login("127.0.0.1", 0, "user", "pw")),
            (ValueError, lambda: client.login("127.0.0.1", 65536, "user", "pw")),
            (ValueError, lambda: client.login("127.0.0.1", "7000", "user", "pw")),
            (ValueError, lambda: client.login("127.0.0.1", True, "user", "pw")),
            (ValueError, lambda: client.login("", 7000, "user", "pw")),
            (TypeError, lambda: client.login("127.0.0.1", 7000, "user", None)),
            (ValueError, lambda: client.login("127.0.0.1", 7000, "user", "pw", timeout=0)),
            (ValueError, lambda: tarvo.Client(LIBRARY, event_buffer=-1)),
        ]
        for number, (error, call) in enumerate(cases):
            with self.subTest(case=number, error=error.__name__):
                self.assertRaises(error, call)
        self.assertEqual(self.lines, [], "no command reached the library")

    def test_the_library_s_refusals_raise_with_their_code_and_name(self) -> None:
        with self.assertRaises(tarvo.TarvoError) as not_init:
            self.client.command("getlastgps", didl=["BUS-101"])
        self.assertEqual((not_init.exception.code, not_init.exception.name),
                         (ResultCode.RC_NOT_INIT, "RC_NOT_INIT"))
        self.client.init()
        with self.assertRaises(tarvo.TarvoError) as unknown:
            self.client.command("nosuchcommand")
        self.assertEqual(unknown.exception.name, "RC_BAD_COMMAND")
        with self.assertRaises(tarvo.TarvoError) as idle:
            self.client.request("getlastgps", didl=["BUS-101"])
        self.assertEqual(idle.exception.code, ResultCode.RC_NOT_CONNECTED)

    def test_text_that_looks_like_json_stays_a_text(self) -> None:
        self.client.init()
        tricky = '"}, "key": "uninit", "x": {"'
        with self.assertRaises(tarvo.TarvoError) as refused:
            self.client.command(tricky)
        self.assertEqual(refused.exception.code, ResultCode.RC_BAD_COMMAND)
        self.assertIn('"key":"\\"}, \\"key\\": \\"uninit\\"', "".join(self.lines))


if __name__ == "__main__":
    unittest.main()
