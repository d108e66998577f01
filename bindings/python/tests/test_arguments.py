"""Bad arguments raise in the binding, before anything reaches the library."""

from __future__ import annotations

import json
import pathlib
import socket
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
            (TypeError, lambda: client.login("127.0.0.1", 7000, "user", "pw", tls=1)),
            (TypeError, lambda: client.login("127.0.0.1", 7000, "user", "pw", web_tls="on")),
            (ValueError, lambda: client.login("127.0.0.1", 7000, "user", "pw", tls_ca_file="")),
            (ValueError, lambda: client.login("127.0.0.1", 7000, "user", "pw", tls_name="")),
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

    def test_the_tls_arguments_reach_loginserver_only_when_given(self) -> None:
        self.client.init()
        with socket.socket() as unused:  # a port that nothing answers on
            unused.bind(("127.0.0.1", 0))
            port = unused.getsockname()[1]
            for arguments, members in [
                    ({}, {}),
                    ({"tls": True, "web_tls": True, "tls_ca_file": pathlib.Path("/ca/ours.pem"),
                      "tls_name": "gw.example"},
                     {"tls": 1, "webtls": 1, "tlscafile": "/ca/ours.pem",
                      "tlsname": "gw.example"})]:
                with self.subTest(arguments=arguments):
                    self.lines.clear()
                    with self.assertRaises(tarvo.TarvoError):
                        self.client.login("127.0.0.1", port, "user", "pw", timeout=0.5,
                                          **arguments)
                    sent = [json.loads(line.split("JsonCommand:", 1)[1]) for line in self.lines
                            if "JsonCommand:{\"key\":\"loginserver\"" in line]
                    self.assertEqual(len(sent), 1, self.lines)
                    param = sent[0]["param"]
                    self.assertEqual({name: param[name] for name in param if "tls" in name},
                                     members)

    def test_text_that_looks_like_json_stays_a_text(self) -> None:
        self.client.init()
        tricky = '"}, "key": "uninit", "x": {"'
        with self.assertRaises(tarvo.TarvoError) as refused:
            self.client.command(tricky)
        self.assertEqual(refused.exception.code, ResultCode.RC_BAD_COMMAND)
        self.assertIn('"key":"\\"}, \\"key\\": \\"uninit\\"', "".join(self.lines))


if __name__ == "__main__":
    unittest.main()
