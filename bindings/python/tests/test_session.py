"""The binding against tarvo-sim: a whole session, requests by handle, events and failures."""

from __future__ import annotations

import gc
import threading
import unittest
from typing import Callable, List

import tarvo
from tarvo import EventKind, ResultCode

from simulator import DEADLINE, LIBRARY, SessionTestCase, Simulator, eventually


def wait_for_event(client: tarvo.Client, matches: Callable[[tarvo.Event], bool]) -> tarvo.Event:
    for event in client.events(timeout=DEADLINE):
        if matches(event):
            return event
    raise AssertionError("the event did not come")


def alarm_ids(event: tarvo.Event) -> List[str]:
    return [record["alarmid"] for record in event.data] if event.kind == EventKind.ALARMS else []


class SessionTest(SessionTestCase):
    def test_a_whole_session(self) -> None:
        client = self.client
        answer = self.login()
        self.assertIn("clientid", answer)
        self.assertTrue(client.is_connected)

        client.command("startrecvalmandquery")
        stored = wait_for_event(client, lambda event: "A-1" in alarm_ids(event))
        self.assertTrue(stored.data[0]["hisalm"])
        self.sim.control("fleet alarm")
        pushed = wait_for_event(client, lambda event: "A-2" in alarm_ids(event))
        self.assertEqual(pushed.data[0]["alarminfo"], {"text": "panic button"})

        client.command("addalmsub", gidl=["north"])
        self.assertEqual(client.command("queryalmsub")["gidl"], ["north"])
        client.command("dealalarm", alarmidl=["A-2"], dealtype=1, alarmdes="driver called")
        dealt = wait_for_event(client, lambda event: event.kind == EventKind.ALARM_DEALT)
        self.assertEqual(dealt.data["aidl"], ["A-2"])

        last = client.command("getlastgps", didl=["BUS-101"])
        self.assertEqual([record["devid"] for record in last["d"]], ["BUS-101"])
        request = client.request("getlastgps", didl=["BUS-101"])
        self.assertNotEqual(request.handle, 0)
        self.assertEqual(request.result(DEADLINE)["d"][0]["devid"], "BUS-101")
        with self.assertRaises(tarvo.TarvoError) as closed:  # the handle was released
            client.command("getresult", handle=request.handle)
        self.assertEqual(closed.exception.code, ResultCode.RC_BAD_HANDLE)

        client.command("recvdevonline")  # answered with every device's status first
        wait_for_event(client, lambda event: event.kind == EventKind.DEVICE_ONLINE)
        self.sim.control("fleet online")
        wait_for_event(client, lambda event: event.kind == EventKind.DEVICE_ONLINE
                       and event.data["terid"] == ["TRK-202"])
        client.command("dyngpssub", gidl=["north"])
        self.sim.control("fleet gps")
        moved = wait_for_event(client, lambda event: event.kind == EventKind.RECORDS)
        self.assertEqual(moved.data[0]["devid"], "BUS-101")

        client.logout()
        wait_for_event(client, lambda event: event.kind == EventKind.THREAD_ENDING)
        self.assertFalse(client.is_connected)
        client.close()
        with self.assertRaises(tarvo.TarvoError) as after:
            client.command("startrecvalm")
        self.assertEqual((after.exception.code, after.exception.name),
                         (ResultCode.RC_NOT_INIT, "RC_NOT_INIT"))
        self.assertEqual(list(client.events()), [], "the iteration ends on a closed client")

    def test_is_connected_follows_the_relogins_that_post_no_notice(self) -> None:
        self.login()
        self.assertTrue(self.client.is_connected)
        self.sim.control_all(["logins off", "close"])
        self.assertTrue(eventually(lambda: self.client.session_state()["connectsmade"] == 2))
        self.assertFalse(self.client.is_connected, "connected again, the relogin unanswered")
        self.sim.control_all(["logins on", "close"])
        self.assertTrue(eventually(lambda: self.client.is_connected), "an accepted relogin")
        self.client.logout()
        self.assertFalse(self.client.is_connected)

    def test_a_refused_login_raises_its_code_without_the_password(self) -> None:
        with self.assertRaises(tarvo.LoginRefusedError) as refused:
            self.client.login("127.0.0.1", self.sim.gateway_port, "dispatch", "wrong-secret")
        self.assertFalse(self.client.is_connected, "a refused login leaves no session")
        error = refused.exception
        self.assertEqual((error.code, error.name, error.command),
                         (ResultCode.RC_LOGIN_REJECTED, "RC_LOGIN_REJECTED", "loginserver"))
        self.assertEqual(error.answer["errorcode"], 2)
        self.assertNotIn("wrong-secret", str(error) + repr(error) + repr(self.client))
        self.assertIn("clientid", self.login(), "the next login succeeds")

    def test_the_platform_s_errors_and_time_outs_reach_the_caller(self) -> None:
        self.login()
        self.sim.control("plan ap qlgps error 5")
        with self.assertRaises(tarvo.TarvoError) as blocking:
            self.client.command("getlastgps", didl=["BUS-101"])
        self.assertEqual((blocking.exception.code, blocking.exception.name), (5, "errorcode 5"))
        with self.assertRaises(tarvo.TarvoError) as by_handle:
            self.client.request("getlastgps", didl=["BUS-101"]).result(DEADLINE)
        self.assertEqual(by_handle.exception.code, 5)

        self.sim.control("plan ap qlgps none")
        unanswered = self.client.request("getlastgps", didl=["BUS-101"], timeout=1)
        with self.assertRaises(tarvo.TarvoError) as timed_out:
            unanswered.result(DEADLINE)
        self.assertEqual(timed_out.exception.code, ResultCode.RC_TIMEOUT)

    def test_logout_cancels_the_requests_still_waiting(self) -> None:
        self.login()
        self.sim.control("plan ap qlgps none")
        request = self.client.request("getlastgps", didl=["BUS-101"])
        self.client.logout()
        self.assertTrue(request.cancelled())
        with self.assertRaises(tarvo.TarvoError) as released:
            self.client.command("getresult", handle=request.handle)
        self.assertEqual(released.exception.code, ResultCode.RC_BAD_HANDLE)

    def test_callbacks_survive_garbage_collection(self) -> None:
        arrived = threading.Semaphore(0)
        self.client.add_listener(
            lambda event: arrived.release() if event.kind == EventKind.RECORDS else None)
        self.login()
        self.client.command("dyngpssub", didl=["BUS-101"])
        pushes = 200
        for number in range(pushes):
            self.sim.control(f'gps BUS-101 {{"lat": 59.{number}, "lng": 24.75}}')
            gc.collect()
        for _ in range(pushes):
            self.assertTrue(arrived.acquire(timeout=DEADLINE))

    def test_listeners_may_fail_but_not_stop_the_session(self) -> None:
        refusals: List[BaseException] = []

        def log_out_inside(event: tarvo.Event) -> None:
            if event.kind == EventKind.LOGIN_OK:
                try:
                    self.client.logout()
                except RuntimeError as error:
                    refusals.append(error)
                raise ValueError("a listener's own fault")

        self.client.add_listener(log_out_inside)
        with self.assertLogs("tarvo", "ERROR"):
            self.login()
            wait_for_event(self.client, lambda event: event.kind == EventKind.LOGIN_OK)
        self.assertEqual(len(refusals), 1, "logout on the callback thread would deadlock")
        self.client.remove_listener(log_out_inside)
        self.assertTrue(self.client.is_connected)


class DebugChannelTest(unittest.TestCase):
    def test_debug_lines_reach_the_sink_with_the_password_masked(self) -> None:
        lines: List[str] = []
        tarvo.set_debug_sink(lines.append, LIBRARY)
        self.addCleanup(tarvo.set_debug_sink, None, LIBRARY)
        with Simulator() as sim, tarvo.Client(LIBRARY) as client:
            client.login("127.0.0.1", sim.gateway_port, "dispatch", sim.password)
        tarvo.set_debug_sink(None, LIBRARY)
        text = "".join(lines)
        self.assertIn('"key":"loginserver"', text)
        self.assertIn('"password":"***"', text)
        self.assertNotIn(sim.password.split("\\")[-1], text)


if __name__ == "__main__":
    unittest.main()
