"""Runs tarvo-sim with a fleet and tarvo-dash logged in to it, for the dashboard's tests.

The programs come from the environment: TARVO_SIM, TARVO_DASH and TARVO_FLEET (paths); a
test may give a fleet of its own (make_fleet writes one in the simulator's format).
Every wait polls with a deadline; nothing is timed by sleeping.
"""
import http.client
import json
import math
import os
import queue
import random
import re
import secrets
import socket
import subprocess
import threading
import time

DEADLINE = 20.0  # seconds any one thing may take to show
# How much slower than the plain build the programs under test run (sanitizer builds).
SLOW_BUILD_FACTOR = float(os.environ.get("TARVO_SLOW_BUILD_FACTOR", "1"))


def wait_for(probe, what, deadline=DEADLINE):
    """Polls probe() until it returns something true; returns that and the seconds it took."""
    start = time.monotonic()
    while True:
        value = probe()
        if value:
            return value, time.monotonic() - start
        if time.monotonic() - start > deadline:
            raise AssertionError("not seen within %.0f s: %s" % (deadline, what))
        time.sleep(0.02)


def make_fleet(path, count, spread=0.05, steps=4, seed=7):
    """Writes a fleet of `count` vehicles around one point, in groups of 100, each with a track
    of `steps` positions, in the simulator's fleet format."""
    rng = random.Random(seed)
    devices, groups = [], []
    for index in range(count):
        devid = "V-%05d" % index
        lat, lng = 59.43 + rng.uniform(-spread, spread), 24.75 + rng.uniform(-2 * spread, 2 * spread)
        heading = rng.uniform(0, 2 * math.pi)
        track = [{"lat": round(lat + 0.0008 * step * math.cos(heading), 6),
                  "lng": round(lng + 0.0016 * step * math.sin(heading), 6), "speed": 30, "dir": 0}
                 for step in range(steps)]
        devices.append({"devid": devid, "name": "vehicle %d" % index, "online": 1, "track": track})
        if index % 100 == 0:
            groups.append({"gid": "g%d" % (index // 100), "name": "group %d" % (index // 100), "devices": []})
        groups[-1]["devices"].append(devid)
    with open(os.environ["TARVO_FLEET"]) as file:
        web = dict(json.load(file)["web"], records={})
    with open(path, "w") as file:
        json.dump({"users": ["dispatch"], "groups": groups, "devices": devices, "storedalarms": [],
                   "alarms": [], "onlinechanges": [], "web": web}, file)
    return path


class Program:
    """A program whose output lines are kept as they come."""

    def __init__(self, args, env=None):
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env, text=True, bufsize=1)
        self.lines = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def output(self):
        with self._lock:
            return list(self.lines)

    def wait_line(self, pattern, after=0):
        """The first line from index `after` on that matches the regular expression."""
        regex = re.compile(pattern)

        def probe():
            if self.process.poll() is not None and not self._reader.is_alive():
                raise AssertionError("%s ended; it wrote:\n%s" % (self.process.args[0],
                                                                   "\n".join(self.output())))
            for line in self.output()[after:]:
                if regex.search(line):
                    return line
            return None
        return wait_for(probe, "/%s/ from %s" % (pattern, self.process.args[0]))[0]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(timeout=5)
        for pipe in (self.process.stdin, self.process.stdout):
            pipe.close()


class Simulator(Program):
    def __init__(self, fleet=None):
        super().__init__([os.environ["TARVO_SIM"], "--fleet", fleet or os.environ["TARVO_FLEET"]])
        self.web_port = int(self.wait_line(r"^web 127\.0\.0\.1:\d+$").split(":")[1])

    def run(self, line):
        """Runs a control line and returns the answer line it gave."""
        mark = len(self.output())
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.wait_line(r"^(ok|error)", mark)

    def frames(self, operation):
        return [line for line in self.output()
                if line.startswith("frame ") and '"operation":"%s"' % operation in line]


class Dashboard(Program):
    def __init__(self, simulator, password, port=0, args=()):
        env = dict(os.environ, TARVO_PASSWORD=password)
        super().__init__([os.environ["TARVO_DASH"], "--server",
                          "127.0.0.1:%d" % simulator.web_port, "--balance", "--user", "dispatch",
                          "--port", str(port)] + list(args), env=env)
        address = self.wait_line(r"the page is at http://127\.0\.0\.1:\d+/")
        self.port = int(re.search(r":(\d+)/", address).group(1))
        self.url = "http://127.0.0.1:%d/" % self.port

    def request(self, method, path, body=None, headers=None):
        """(status, headers, body text) of one request."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            answer = connection.getresponse()
            return answer.status, dict(answer.getheaders()), answer.read().decode()
        finally:
            connection.close()

    def get_json(self, path):
        status, _, text = self.request("GET", path)
        assert status == 200, "%s: %d %s" % (path, status, text)
        return json.loads(text)

    def deal(self, alarmid, note):
        return self.request("POST", "/api/deal", json.dumps({"alarmid": alarmid, "note": note}),
                            {"Content-Type": "application/json"})


class EventStream:
    """The dashboard's /events, read on a thread into (name, data) pairs."""

    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        self.connection.request("GET", "/events")
        self.socket = self.connection.sock
        self.answer = self.connection.getresponse()
        self.events = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        name = None
        try:
            for raw in self.answer:
                line = raw.decode().rstrip("\n")
                if line.startswith("event: "):
                    name = line[len("event: "):]
                elif line.startswith("data: "):
                    self.events.put((name, json.loads(line[len("data: "):]), time.monotonic()))
        except Exception:  # the stream was closed under the reader
            pass

    def wait(self, name, match=lambda data: True):
        """The first event of that name whose data matches, and the time.monotonic() it came."""
        start = time.monotonic()
        while True:
            while not self.events.empty():
                self.seen.append(self.events.get())
            for index, (seen_name, data, arrival) in enumerate(self.seen):
                if seen_name == name and match(data):
                    del self.seen[:index + 1]
                    return data, arrival
            if time.monotonic() - start > DEADLINE:
                raise AssertionError("no %s event within %.0f s; seen %r"
                                     % (name, DEADLINE, [seen[:2] for seen in self.seen]))
            try:
                self.seen.append(self.events.get(timeout=0.1))
            except queue.Empty:
                pass

    def close(self):
        self.socket.shutdown(socket.SHUT_RDWR)  # ends the reader, which holds the stream
        self.connection.close()


class Session:
    """The simulator with its fleet, its user's fresh password, and the dashboard logged in."""

    def __init__(self, fleet=None, dash_args=(), deadline=DEADLINE):
        self.password = secrets.token_hex(12)
        self.fleet_path = fleet or os.environ["TARVO_FLEET"]
        self.simulator = Simulator(self.fleet_path)
        try:
            self.simulator.run("fleet account dispatch " + self.password)
            self.dashboard = Dashboard(self.simulator, self.password, args=dash_args)
            wait_for(self.ready, "the dashboard logged in, with the tree and every position", deadline)
        except BaseException:
            self.simulator.stop()
            raise

    def ready(self):
        state = self.dashboard.get_json("/api/state")
        if not hasattr(self, "tracked"):
            self.tracked = {d["devid"] for d in self.fleet()["devices"] if "track" in d}
        tracked = self.tracked
        placed = {d["devid"] for d in state["positions"]["devices"] if d["trail"]}
        return (state["connection"]["state"] == "logged in" and state["tree"]["groups"]
                and placed == tracked)

    def fleet(self):
        with open(self.fleet_path) as file:
            return json.load(file)

    def restart_dashboard(self):
        """A new dashboard on the same port, as after a restart of the program."""
        port = self.dashboard.port
        self.dashboard.stop()
        self.dashboard = Dashboard(self.simulator, self.password, port)
        wait_for(self.ready, "the new dashboard logged in, with the tree and every position")

    def stop(self):
        self.dashboard.stop()
        self.simulator.stop()
