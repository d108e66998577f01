"""Typed commands, and the check of every command's members against the table of commands."""

from __future__ import annotations

import re
import unittest

import tarvo
from tarvo._command_table import COMMANDS

from simulator import REPOSITORY, SessionTestCase


class CommandTableTest(unittest.TestCase):
    def test_the_table_holds_every_command_of_the_library(self) -> None:
        table = (REPOSITORY / "src/commands/CommandTable.cpp").read_text()
        self.assertEqual(set(COMMANDS), set(re.findall(r'\{"(\w+)",', table)))


class CheckedCommandTest(SessionTestCase):
    def test_mistakes_are_refused_with_what_the_command_takes(self) -> None:
        self.login()
        cases = [  # command, members, what the error says
            ("getlastgps", {"didl": "BUS-101"}, "'didl' is an array of texts, not str"),
            ("dealalarm", {"alarmid": ["A-2"], "dealtype": 1},
             "no member 'alarmid' (its members: alarmdes, alarmidl, alarmtype,"),
            ("getcalendar", {"devid": "BUS-101", "filetype": "1"}, "'filetype' is a JSON integer"),
            ("query_recmonth", {"terid": 1001}, "'terid' is a JSON text, not int"),
        ]
        for key, members, says in cases:
            with self.subTest(command=key):
                for send in (self.client.command, self.client.request):
                    with self.assertRaises(tarvo.BadCommandError) as refused:
                        send(key, **members)
                    self.assertIn(says, str(refused.exception))
                    self.assertIsInstance(refused.exception, ValueError)

    def test_typed_commands_and_the_unchecked_members_reach_the_platform(self) -> None:
        self.login()
        self.assertEqual(self.client.last_gps(["BUS-101"])["d"][0]["devid"], "BUS-101")
        self.client.subscribe_alarms(groups=["north"])
        self.assertEqual(self.client.alarm_subscriptions()["gidl"], ["north"])
        self.client.start_alarms()
        self.client.deal_alarms(["A-1"], 1, "driver called")
        answer = self.client.command("getlastgps", didl=["BUS-101"], unchecked={"newmember": 1})
        self.assertEqual(answer["d"][0]["devid"], "BUS-101")
        self.assertIn('"newmember":1', "".join(self.sim.frames.queue))


if __name__ == "__main__":
    unittest.main()
