"""tarvo-dash as a program against tarvo-sim's fleet, without a browser: its JSON endpoints,
its event stream, dealing with an alarm, a dropped connection, bad requests and where it
listens."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from dashkit import SLOW_BUILD_FACTOR, Dashboard, EventStream, Session, Simulator, wait_for


class SessionTest(unittest.TestCase):
    """One simulator and one dashboard for the tests of a class."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session()
        cls.dash = cls.session.dashboard
        cls.sim = cls.session.simulator

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()


class DashReadTest(SessionTest):
    """What the dashboard shows of a fleet that does not move, and what it refuses."""

    def test_endpoints_show_the_fleet(self):
        fleet = self.session.fleet()
        tree = self.dash.get_json("/api/tree")
        self.assertEqual([(g["gid"], g["name"]) for g in tree["groups"]],
                         [(g["gid"], g["name"]) for g in fleet["groups"]])
        by_id = {d["devid"]: d for d in tree["devices"]}
        for group in fleet["groups"]:
            for devid in group["devices"]:
                self.assertEqual(by_id[devid]["gid"], group["gid"])
        for device in fleet["devices"]:
            self.assertEqual(by_id[device["devid"]]["name"], device["name"])

        positions = {d["devid"]: d for d in self.dash.get_json("/api/positions")["devices"]}
        for device in [d for d in fleet["devices"] if "track" in d]:
            last = positions[device["devid"]]["trail"][-1]
            self.assertEqual((last["lat"], last["lng"]), (device["track"][0]["lat"], device["track"][0]["lng"]))
        wait_for(lambda: all(d["online"] is not None for d in self.dash.get_json("/api/positions")["devices"]),
                 "every device's online state")
        online = {d["devid"]: d["online"] for d in self.dash.get_json("/api/positions")["devices"]}
        self.assertEqual(online["TRK-202"], False)
        self.assertEqual(online["BUS-101"], True)

        stored = {a["alarmid"]: a for a in self.dash.get_json("/api/alarms")["alarms"]}
        self.assertTrue({"A-1001", "A-1002"} <= set(stored))
        self.assertEqual(stored["A-1001"]["text"], "door opened between stops")
        self.assertEqual(stored["A-1001"]["name"], "city bus 102")
        self.assertTrue(stored["A-1001"]["stored"])

        reasons = [(r["id"], r["text"]) for r in self.dash.get_json("/api/dealreasons")["reasons"]]
        self.assertEqual(reasons, [(r["id"], r["text"]) for r in fleet["web"]["dealreasons"]])

        state = self.dash.get_json("/api/state")
        self.assertEqual(set(state), {"connection", "tree", "positions", "alarms", "dealreasons", "strategy"})
        self.assertNotIn(self.session.password, json.dumps(state))

    def test_bad_requests_get_clear_errors(self):
        own = "http://127.0.0.1:%d" % self.dash.port
        json_type = {"Content-Type": "application/json"}
        good = json.dumps({"alarmid": "A-1001"})
        cases = [
            # (what, method, path, body, headers, status, error text in the answer)
            ("unknown path", "GET", "/nothing/here", None, {}, 404, "no such page"),
            ("unknown api", "GET", "/api/unknown", None, {}, 404, "no such page"),
            ("deal read with GET", "GET", "/api/deal", None, {}, 405, "use POST"),
            ("state written", "POST", "/api/state", "{}", json_type, 405, "use GET"),
            ("deal deleted", "DELETE", "/api/deal", None, {}, 405, "use POST"),
            ("not JSON", "POST", "/api/deal", "{alarmid: A-1001", json_type, 400, "not JSON"),
            ("JSON and more", "POST", "/api/deal", good + "x", json_type, 400, "not JSON"),
            ("not an object", "POST", "/api/deal", "[\"A-1001\"]", json_type, 400, "alarmid"),
            ("no alarm id", "POST", "/api/deal", "{}", json_type, 400, "alarmid"),
            ("alarm id a number", "POST", "/api/deal", '{"alarmid": 1001}', json_type, 400, "alarmid"),
            ("deal type a text", "POST", "/api/deal", '{"alarmid": "A-1001", "dealtype": "1"}',
             json_type, 400, "dealtype"),
            ("note too long", "POST", "/api/deal", json.dumps({"alarmid": "A-1001", "note": "x" * 501}),
             json_type, 400, "note"),
            ("unknown alarm", "POST", "/api/deal", '{"alarmid": "A-9999"}', json_type, 404, "no alarm"),
            ("form post", "POST", "/api/deal", "alarmid=A-1001",
             {"Content-Type": "application/x-www-form-urlencoded"}, 415, "application/json"),
            ("other site's page", "POST", "/api/deal", good,
             dict(json_type, Origin="http://evil.example"), 403, "own page"),
            ("rebound host name", "GET", "/api/alarms", None, {"Host": "evil.example:%d" % self.dash.port},
             403, "own address"),
            ("rebound host deal", "POST", "/api/deal", good,
             dict(json_type, Host="evil.example", Origin=own), 403, "own address"),
            ("body too large", "POST", "/api/deal", json.dumps({"alarmid": "x" * 20000}), json_type, 413,
             "too large"),
            ("nested past a deal", "POST", "/api/deal", "[" * 15000, json_type, 400, "not JSON"),
            ("unknown deal type", "POST", "/api/deal", '{"alarmid": "A-1001", "dealtype": -7}', json_type,
             400, "deal reasons"),
            ("not UTF-8", "POST", "/api/deal", b'{"alarmid": "A-1001", "note": "\xff\xfe"}', json_type, 400,
             "UTF-8"),
            ("overlong UTF-8", "POST", "/api/deal", b'{"alarmid": "A-1001", "note": "\xc0\xaf"}', json_type,
             400, "UTF-8"),
            ("a type that only starts like JSON", "POST", "/api/deal", good,
             {"Content-Type": "application/jsonx"}, 415, "application/json"),
            ("other site's stream", "GET", "/events", None, {"Origin": "http://evil.example"}, 403, "own page"),
            ("other site's fetch", "GET", "/api/alarms", None, {"Sec-Fetch-Site": "cross-site"}, 403,
             "own page"),
            ("same site, other port", "GET", "/events", None, {"Sec-Fetch-Site": "same-site"}, 403,
             "own page"),
            ("other site's script", "GET", "/dash.js", None,
             {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "no-cors", "Sec-Fetch-Dest": "script"},
             403, "own page"),
            ("other site's frame", "GET", "/", None,
             {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate", "Sec-Fetch-Dest": "iframe"},
             403, "own page"),
            ("other site's deal", "POST", "/api/deal", good, dict(json_type, **{"Sec-Fetch-Site": "cross-site"}),
             403, "own page"),
        ]
        for what, method, path, body, headers, status, text in cases:
            with self.subTest(what):
                got, answer_headers, answer = self.dash.request(method, path, body, headers)
                self.assertEqual(got, status, answer)
                self.assertTrue(answer_headers.get("Content-Type", "").startswith("application/json"))
                self.assertIn(text, json.loads(answer)["error"])
        self.assertFalse([f for f in self.sim.frames("dealalarm") if "A-1001" in f],
                         "a refused deal reached the platform")
        for path in ("/", "/dash.js", "/dash.css"):
            status, headers, _ = self.dash.request("GET", path, headers={"Host": "localhost:%d" % self.dash.port})
            self.assertEqual(status, 200, path)
            self.assertIn("script-src 'self'", headers["Content-Security-Policy"])
        # The page's own requests, and a link from elsewhere that opens the page.
        for path, headers in [("/api/state", {"Sec-Fetch-Site": "same-origin", "Origin": own}),
                              ("/", {"Sec-Fetch-Site": "none", "Sec-Fetch-Mode": "navigate"}),
                              ("/", {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate",
                                     "Sec-Fetch-Dest": "document"})]:
            with self.subTest(path=path, headers=headers):
                self.assertEqual(self.dash.request("GET", path, headers=headers)[0], 200)

    def test_listens_on_loopback_only(self):
        with open("/proc/net/tcp") as table:
            rows = [line.split() for line in table.readlines()[1:]]
        listening = [row[1] for row in rows if row[3] == "0A" and int(row[1].split(":")[1], 16) == self.dash.port]
        self.assertEqual(listening, ["0100007F:%04X" % self.dash.port])
        # And from another address of this machine, if it has one, nothing answers.
        try:
            probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            probe.connect(("192.0.2.1", 9))  # no packet leaves: this only picks the outgoing address
            address = probe.getsockname()[0]
            probe.close()
        except OSError:
            address = None
        if address and not address.startswith("127."):
            with self.assertRaises(OSError):
                socket.create_connection((address, self.dash.port), timeout=5).close()


def status_kib(pid, name):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (name, pid))


def resident_kib(pid):
    return status_kib(pid, "VmRSS")


def peak_kib(pid):
    """The most memory resident at once, since the start or the last reset of the peak."""
    return status_kib(pid, "VmHWM")


def status_line(sock):
    """The status code of the answer on a socket, None when it closed without one."""
    answer = b""
    while b"\r\n" not in answer:
        try:
            part = sock.recv(4096)
        except (ConnectionResetError, socket.timeout):
            return None
        if not part:
            return None
        answer += part
    return int(answer.split(b" ")[1])


class DashLimitsTest(SessionTest):
    """Bodies, streams and slow clients stay within bounds, and leave room for the page."""

    MEBIBYTE = 1024 * 1024

    def head(self, method, path, extra):
        return ("%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n%s\r\n"
                % (method, path, self.dash.port, extra)).encode()

    def push_body(self, head, chunked, mebibytes, filler=b"["):
        """Sends a request whose body would be that large (of `filler` over and over), until the
        dashboard stops it; the status it answered and the bytes it took in."""
        sock = socket.create_connection(("127.0.0.1", self.dash.port), timeout=20)
        data = filler * (self.MEBIBYTE // len(filler))
        block = (b"%x\r\n" % len(data) + data + b"\r\n") if chunked else data
        sent = 0
        try:
            sock.sendall(head)
            for _ in range(mebibytes):
                sock.sendall(block)
                sent += self.MEBIBYTE
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            pass  # it closed the connection, as it should
        status = status_line(sock)
        sock.close()
        return status, sent

    def test_bodies_over_the_bound_are_refused_with_memory_flat(self):
        pid = self.dash.process.pid
        before = resident_kib(pid)
        size = 256  # MiB offered by each request
        cases = [
            # (what, method, path, chunked, status)
            ("chunked deal", "POST", "/api/deal", True, 411),
            ("chunked post to a page", "POST", "/api/state", True, 411),
            ("chunked body of a GET", "GET", "/", True, 411),
            ("chunked, unknown path", "POST", "/nothing/here", True, 411),
            ("deal, a length too large", "POST", "/api/deal", False, 413),
            ("unknown path, a length too large", "PUT", "/nothing/here", False, 413),
        ]
        for what, method, path, chunked, expected in cases:
            with self.subTest(what):
                extra = ("Transfer-Encoding: chunked\r\n" if chunked
                         else "Content-Length: %d\r\n" % (size * self.MEBIBYTE))
                status, sent = self.push_body(self.head(method, path, extra), chunked, size)
                self.assertEqual(status, expected)
                self.assertLess(sent, size * self.MEBIBYTE, "the whole body was taken in")
        grown = resident_kib(pid) - before
        print("memory after %d bodies of %d MiB: %+d KiB" % (len(cases), size, grown), file=sys.stderr)
        self.assertLess(grown, 32 * 1024)
        self.assertEqual(self.dash.request("GET", "/api/connection")[0], 200)

    def test_heads_over_the_bound_are_refused_with_memory_flat(self):
        pid = self.dash.process.pid
        size = 64  # MiB offered by each request, in lines that never end
        host = b"Host: 127.0.0.1:%d\r\n" % self.dash.port
        cases = [
            # (what, what comes before the endless line, the line's bytes, status)
            ("request line", b"GET /", b"a", 414),
            ("header line", b"GET / HTTP/1.1\r\n" + host + b"X-Long: ", b"a", 431),
            ("header lines", b"GET / HTTP/1.1\r\n" + host, b"X-A: 1\r\n", 431),
        ]
        for what, start, line, expected in cases:
            with self.subTest(what):
                with open("/proc/%d/clear_refs" % pid, "w") as refs:
                    refs.write("5")  # the peak of resident memory starts again from now
                before = peak_kib(pid)
                status, sent = self.push_body(start, False, size, line)
                self.assertEqual(status, expected)
                self.assertLess(sent, size * self.MEBIBYTE, "the whole line was taken in")
                grown = peak_kib(pid) - before
                print("%s of %d MiB: peak memory %+d KiB" % (what, size, grown), file=sys.stderr)
                self.assertLess(grown, 16 * 1024)
        # A head of 12 KiB (in lines the web library takes: up to 8 KiB) is served.
        headers = {"X-Padding-%d" % n: "x" * 4000 for n in range(3)}
        for path in ("/api/connection", "/?" + "q" * 4000):
            status, _, text = self.dash.request("GET", path, headers=headers)
            self.assertEqual(status, 200, text)
        self.assertEqual(self.dash.request("GET", "/")[0], 200)

    def test_a_body_within_the_bound_is_read_whole(self):
        # Just under the bound, sent in pieces: read whole and judged (its note is too long).
        body = json.dumps({"alarmid": "A-1001", "note": "x" * 501}).ljust(16 * 1024 - 1).encode()
        sock = socket.create_connection(("127.0.0.1", self.dash.port), timeout=20)
        try:
            sock.sendall(self.head("POST", "/api/deal", "Content-Length: %d\r\n" % len(body)))
            for at in range(0, len(body), 4096):
                sock.sendall(body[at:at + 4096])
            answer = b""
            while True:
                part = sock.recv(65536)
                if not part:
                    break
                answer += part
        finally:
            sock.close()
        self.assertTrue(answer.startswith(b"HTTP/1.1 400 "), answer[:80])
        self.assertIn(b"note", answer)

    def test_streams_and_idle_requests_leave_room_for_a_get(self):
        streams, idle = [], []
        try:
            for _ in range(200):
                sock = socket.create_connection(("127.0.0.1", self.dash.port), timeout=10)
                sock.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.dash.port)
                streams.append(sock)
            statuses = [status_line(sock) for sock in streams]
            self.assertNotIn(None, statuses, "a stream client got no answer")
            opened = statuses.count(200)
            self.assertGreater(opened, 0)
            self.assertEqual(set(statuses) - {200, 429, 503}, set())
            for _ in range(60):
                sock = socket.create_connection(("127.0.0.1", self.dash.port), timeout=10)
                sock.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAccept: " % self.dash.port)
                idle.append(sock)
            start = time.monotonic()
            status, _, _ = self.dash.request("GET", "/api/connection")
            took = time.monotonic() - start
            print("%d of 200 streams open, the others refused; a GET beside them and 60 idle requests: "
                  "%.1f ms" % (opened, took * 1000), file=sys.stderr)
            self.assertEqual(status, 200)
            self.assertLess(took, 0.1 * SLOW_BUILD_FACTOR)
        finally:
            for sock in streams + idle:
                sock.close()


class DashStartTest(unittest.TestCase):
    """Where the password may come from, checked before anything is started."""

    def start(self, args, env):
        return subprocess.run([os.environ["TARVO_DASH"], "--server", "127.0.0.1:1", "--user", "u"] + args,
                              env=env, capture_output=True, text=True, timeout=30)

    def test_password_sources_that_are_refused(self):
        env = {k: v for k, v in os.environ.items() if k != "TARVO_PASSWORD"}
        with tempfile.TemporaryDirectory() as folder:
            shared = os.path.join(folder, "shared")
            with open(shared, "w") as file:
                file.write("SHAREDSECRET\n")
            os.chmod(shared, 0o644)
            cases = [([], "no password: set TARVO_PASSWORD or give --password-file"),
                     (["--password-file", shared], "password file %s: others may read it (chmod 600 it)" % shared)]
            for args, message in cases:
                with self.subTest(args=args):
                    result = self.start(args, env)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(message, result.stderr)
                    self.assertNotIn("SHAREDSECRET", result.stdout + result.stderr)


class DashRefusedLoginTest(unittest.TestCase):
    """A dashboard whose login the platform refuses says why, and takes no deals."""

    def test_no_deal_without_a_login(self):
        cases = [
            # (what, the simulator's lines, the password given, the detail shown, refusals)
            ("a wrong password, refused with the web key", [], "wrong-password", "by the web key service", 0),
            ("the gateway refuses the login", ["refuse 17"], "right-password", "errorcode 17", 1),
        ]
        for what, lines, password, detail, refusals in cases:
            with self.subTest(what):
                simulator = Simulator()
                try:
                    simulator.run("fleet account dispatch right-password")
                    for line in lines:
                        simulator.run(line)
                    dash = Dashboard(simulator, password)
                    try:
                        refused, _ = wait_for(lambda: (lambda c: c if c["state"] == "login refused" else None)(
                            dash.get_json("/api/connection")), "the header says the login was refused")
                        self.assertEqual((refused["detail"], refused["loggedin"], refused["refusals"]),
                                         (detail, False, refusals))
                        self.assertTrue(dash.get_json("/api/positions")["stale"])
                        status, _, text = dash.deal("A-1001", "")
                        self.assertEqual(status, 503, text)
                        self.assertIn("not logged in", json.loads(text)["error"])
                        self.assertEqual(simulator.frames("dealalarm"), [])
                        self.assertNotIn("right-password", json.dumps(dash.get_json("/api/state")))
                    finally:
                        dash.stop()
                finally:
                    simulator.stop()


class DashTilesTest(unittest.TestCase):
    """The map's tile server: named on the command line, let into the page's policy alone."""

    def test_tile_urls(self):
        env = {k: v for k, v in os.environ.items() if k != "TARVO_PASSWORD"}
        for url, message in [("ftp://tiles.example/{z}/{x}/{y}", "http:// or https://"),
                             ("http://127.0.0.1:1/{x}/{y}", "no {z}"),
                             ("http://127.0.0.1:1/{z}/{x}/{y}; script-src *", "may not hold")]:
            with self.subTest(url):
                result = subprocess.run([os.environ["TARVO_DASH"], "--server", "127.0.0.1:1", "--user", "u",
                                         "--tiles", url], env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
        session = Session(dash_args=["--tiles", "http://127.0.0.1:9/{z}/{x}/{y}.png"])
        try:
            self.assertEqual(session.dashboard.get_json("/api/map"), {"tiles": "http://127.0.0.1:9/{z}/{x}/{y}.png"})
            _, headers, _ = session.dashboard.request("GET", "/")
            self.assertIn("img-src 'self' data: http://127.0.0.1:9;", headers["Content-Security-Policy"])
        finally:
            session.stop()


class DashLiveTest(SessionTest):
    """The fleet moves: alarms, positions, online changes, a deal and a dropped connection."""

    def test_stream_alarm_deal_and_reconnect(self):
        stream = EventStream(self.dash.port)
        try:
            self.assertEqual(stream.answer.getheader("Content-Type"), "text/event-stream")
            pushed = time.monotonic()
            self.sim.run("fleet alarm")
            alarm, arrival = stream.wait("alarm", lambda a: not a["stored"])
            print("pushed alarm on the event stream after %.3f s" % (arrival - pushed), file=sys.stderr)
            self.assertEqual(alarm["devid"], "BUS-101")
            self.assertEqual(alarm["text"], "panic button pressed")
            self.assertFalse(alarm["dealt"])

            self.sim.run("fleet gps")
            second = self.session.fleet()["devices"][0]["track"][1]
            stream.wait("position", lambda p: p["devid"] == "BUS-101" and p["point"]["lat"] == second["lat"]
                        and p["point"]["lng"] == second["lng"])
            self.sim.run("fleet online")
            stream.wait("online", lambda o: o["devid"] == "TRK-202" and o["online"])

            status, _, text = self.dash.deal(alarm["alarmid"], "driver called, false alarm")
            self.assertEqual(status, 200, text)
            self.assertEqual(json.loads(text)["result"], 0)
            frame = self.sim.wait_line(r'"operation":"dealalarm".*"%s"' % alarm["alarmid"])
            self.assertIn('"alarmdes":"driver called, false alarm"', frame)
            stream.wait("deal", lambda d: d["aidl"] == [alarm["alarmid"]])
            dealt = {a["alarmid"]: a for a in self.dash.get_json("/api/alarms")["alarms"]}
            self.assertTrue(dealt[alarm["alarmid"]]["dealt"])
            status, _, text = self.dash.deal(alarm["alarmid"], "again")
            self.assertEqual(status, 409, text)
            self.assertIn("dealt with already", json.loads(text)["error"])
            self.assertEqual(len([f for f in self.sim.frames("dealalarm") if alarm["alarmid"] in f]), 1)

            # The relogin that follows is accepted without a notice: the session's state tells.
            asked = len(self.sim.frames("qlgps"))
            dropped = time.monotonic()
            self.sim.run("close")
            down, _ = stream.wait("connection", lambda c: c["state"] == "reconnecting")
            self.assertFalse(down["loggedin"])
            back, arrival = stream.wait("connection", lambda c: c["state"] == "logged in")
            print("logged in again %.3f s after the drop" % (arrival - dropped), file=sys.stderr)
            self.assertEqual((back["reconnects"], back["relogins"], back["loggedin"]), (1, 1, True))
            # The last positions asked for again, as after every login.
            wait_for(lambda: len(self.sim.frames("qlgps")) > asked, "the last positions asked for")
            self.sim.run("fleet alarm")  # the library registered again by itself
            stream.wait("alarm", lambda a: a["alarmid"] == "A-1004")
        finally:
            stream.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
