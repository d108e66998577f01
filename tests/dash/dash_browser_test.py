"""The dashboard's page in a real headless Chromium, driven by Selenium, against tarvo-sim's
fleet: the vehicles at their positions, a pushed alarm in the list and on its marker, a deal
from the page that reaches the simulator, a dropped connection; the picture greyed out while
the session is down; the header after a relogin, failed attempts and refused logins; the
event stream healing after a refusal and a restart; a foreign page that opens streams; the map with tiles, clusters and labels; the alarm workflow; screenshots.

CHROMIUM and CHROMEDRIVER name the programs (default: chromium and chromedriver on PATH);
TARVO_DASH_SCREENSHOT is where the screenshot goes, the others beside it."""
import http.server
import json
import os
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import Select

from dashkit import Session, make_fleet, wait_for
from tilefixture import TileServer


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("CHROMIUM") or shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1600,1000", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:  # Chromium's sandbox cannot run as root
        options.add_argument("--no-sandbox")
    driver = os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver")
    return webdriver.Chrome(service=Service(executable_path=driver), options=options)


SCREENSHOT = os.environ.get("TARVO_DASH_SCREENSHOT", "dash-screenshot.png")


def save_screenshot(browser, name):
    """A picture of the page, in the folder of TARVO_DASH_SCREENSHOT."""
    path = os.path.join(os.path.dirname(os.path.abspath(SCREENSHOT)), name)
    assert browser.save_screenshot(path)
    print("screenshot: " + path, file=sys.stderr)


class BrowserCase(unittest.TestCase):
    """A folder, a session and a Chromium of each test's own, all ended after it."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tarvo-dash-browser-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def start(self, session):
        self.session = session
        self.sim = session.simulator
        self.addCleanup(session.stop)
        self.browser = start_browser(os.path.join(self.folder, "profile"))
        self.addCleanup(self.browser.quit)


class DashBrowserTest(BrowserCase):
    def setUp(self):
        super().setUp()
        self.start(Session())

    def drawn(self):
        """What the map drew in its last frame: vehicles and clusters, in page coordinates."""
        return self.browser.execute_script("""
            const map = window.tarvoDash && window.tarvoDash.map;
            const box = document.getElementById('map').getBoundingClientRect();
            return (map ? map.drawn : []).map((item) => Object.assign({}, item,
                {x: box.x + item.x, y: box.y + item.y}));""")

    def markers(self):
        """devid -> (lat, lng, x, y on the screen, online, alarm) of each vehicle drawn."""
        return {item["devid"]: [item["lat"], item["lng"], item["x"], item["y"], item["online"], item["alarm"]]
                for item in self.drawn() if item["kind"] == "vehicle"}

    def alarms(self):
        """[(alarmid, dealt, text)] of the alarm list, top first, read at one moment."""
        return [tuple(row) for row in self.browser.execute_script("""
            return [...document.querySelectorAll('#alarms li.alarm')].map(
                (li) => [li.dataset.alarmid, li.dataset.dealt === '1', li.textContent]);""")]

    def alarm(self, alarmid):
        for row in self.alarms():
            if row[0] == alarmid:
                return row
        return None

    def tree_online(self, devid):
        """The online mark of a device in the tree ("1", "0" or ""), read at one moment."""
        return self.browser.execute_script(
            "const row = document.querySelector(`#tree .device[data-devid=\"${arguments[0]}\"]`);"
            "return row ? row.dataset.online : null;", devid)

    def connection_state(self):
        return self.browser.find_element(By.ID, "connection").get_attribute("data-state")

    def page_says(self, name):
        """The page's own word on its link ("live", "refused", "unreachable") or staleness."""
        return self.browser.execute_script("return document.body.dataset[arguments[0]];", name)

    def record(self, name):
        """From now on the page keeps every value that document.body.dataset[name] takes."""
        self.browser.execute_script("""
            const name = arguments[0];
            window.seen = window.seen || {};
            window.seen[name] = [document.body.dataset[name]];
            new MutationObserver(() => window.seen[name].push(document.body.dataset[name]))
              .observe(document.body, {attributes: true});""", name)

    def recorded(self, name):
        return self.browser.execute_script("return window.seen[arguments[0]];", name)

    def open_live(self):
        self.browser.get(self.session.dashboard.url)
        wait_for(lambda: self.page_says("link") == "live" and self.connection_state() == "logged in",
                 "the page live and logged in")

    def raw_streams(self, count):
        """Event streams held open by a script (no Origin, like the page's own); their statuses."""
        socks, statuses = [], []
        for _ in range(count):
            sock = socket.create_connection(("127.0.0.1", self.session.dashboard.port), timeout=10)
            sock.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.session.dashboard.port)
            statuses.append(int(sock.recv(64).split(b" ")[1]))
            socks.append(sock)
        return socks, statuses

    def test_stale_while_the_session_is_down_and_live_after(self):
        self.open_live()
        self.assertEqual(self.page_says("stale"), "0")
        # A login that is not answered: the session down for as long as it lasts.
        self.sim.run("logins off")
        self.sim.run("close")
        wait_for(lambda: self.page_says("stale") == "1" and self.connection_state() != "logged in",
                 "stale while the login goes unanswered")
        wait_for(lambda: all(d["stale"] == "1" for d in self.drawn() if d["kind"] == "vehicle"),
                 "every vehicle drawn stale")
        self.assertIn("not live", self.browser.find_element(By.CSS_SELECTOR, ".map-panel h2").text)
        save_screenshot(self.browser, "dash-reconnecting.png")
        # The relogin on the next connection is accepted, which no notice tells.
        self.sim.run("logins on")
        self.sim.run("close")
        wait_for(lambda: self.page_says("stale") == "0", "live again once logged in")

        self.record("stale")
        self.sim.run("close")
        seen, _ = wait_for(lambda: (lambda s: s if "1" in s and s[-1] == "0" else None)(self.recorded("stale")),
                           "stale while reconnecting, then live again")
        self.assertEqual(seen[0], "0")
        # Greyed while stale: a session refused for good leaves the picture grey.
        self.sim.run("fleet account dispatch another-password")
        self.sim.run("close")
        wait_for(lambda: self.connection_state() == "login refused", "the login refused")
        self.assertEqual(self.page_says("stale"), "1")
        wait_for(lambda: all(d["stale"] == "1" for d in self.drawn() if d["kind"] == "vehicle"),
                 "every vehicle drawn stale")

    def header(self):
        """The header's state, its text and its figures (the title), read at one moment."""
        return self.browser.execute_script("""
            const box = document.getElementById('connection');
            return [box.dataset.state, box.textContent, box.title];""")

    def header_becomes(self, state, what):
        return wait_for(lambda: (lambda h: h if h[0] == state else None)(self.header()), what)[0]

    def header_shows(self, text, what):
        return wait_for(lambda: (lambda h: h if text in h[1] else None)(self.header()), what)[0]

    def test_the_header_follows_the_session_state(self):
        self.open_live()
        # A drop, and a relogin accepted on the next connection, which posts no notice.
        self.record("stale")
        asked = len(self.sim.frames("qlgps"))
        self.sim.run("close")
        seen, _ = wait_for(lambda: (lambda s: s if "1" in s and s[-1] == "0" else None)(self.recorded("stale")),
                           "stale while reconnecting, then live again")
        state, text, figures = self.header_becomes("logged in", "logged in again after the relogin")
        self.assertIn("reconnected 1×", text)
        self.assertIn("connections lost: 1 · relogins accepted: 1", figures)
        # Caught up: the last positions asked for again after the relogin.
        wait_for(lambda: len(self.sim.frames("qlgps")) > asked, "the last positions asked for again")

        # The gateway gone from the balance server's table: the attempts fail, and say why.
        gateway = int(self.sim.wait_line(r"^gateway 127\.0\.0\.1:\d+$").split(":")[1])
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))  # bound, never listening: connections to it are refused
        self.addCleanup(closed.close)
        table = {name: {"ip": "127.0.0.1", "port": self.sim.web_port}
                 for name in ("search", "addrdata", "msg", "ads", "evidence", "wcms", "remoteset")}
        self.sim.run("balance " + json.dumps(dict(table, clientgate={"ip": "127.0.0.1",
                                                                     "port": closed.getsockname()[1]})))
        self.sim.run("close")
        state, text, _ = self.header_shows("last attempt", "the failed attempts in the header")
        self.assertEqual(state, "reconnecting")
        self.assertEqual(self.page_says("stale"), "1")
        status, _, answer = self.session.dashboard.deal("A-1001", "")
        self.assertEqual(status, 503, answer)
        self.sim.run("balance " + json.dumps(dict(table, clientgate={"ip": "127.0.0.1", "port": gateway})))
        state, text, _ = self.header_becomes("logged in", "logged in once the gateway is back")
        self.assertIn("reconnected 2×", text)
        self.assertNotIn("last attempt", text)
        wait_for(lambda: self.page_says("stale") == "0", "live again")

        # A relogin refused: the connection stands, the session is not logged in.
        self.sim.run("relogin 17")
        self.sim.run("close")
        state, text, _ = self.header_becomes("login refused", "the relogin refused")
        self.assertIn("relogin, errorcode 17", text)
        self.assertEqual(self.page_says("stale"), "1")
        # The next connection logs in fully, and that login is refused: the session gives up.
        self.sim.run("refuse 23")
        self.sim.run("close")
        state, text, figures = self.header_shows("errorcode 23", "the full login refused")
        self.assertEqual(state, "login refused")
        self.assertIn("logins refused: 2", figures)
        self.assertEqual(self.page_says("stale"), "1")
        wait_for(lambda: all(d["stale"] == "1" for d in self.drawn() if d["kind"] == "vehicle"),
                 "every vehicle drawn stale")
        self.assertNotIn(self.session.password, self.browser.page_source)

    def test_the_stream_heals_after_a_refusal_and_a_restart(self):
        # Every stream the dashboard allows is held by a script: the page is refused, says so,
        # and comes live by itself once there is room.
        socks, statuses = self.raw_streams(64)
        try:
            self.assertEqual(set(statuses), {200})
            self.browser.get(self.session.dashboard.url)
            wait_for(lambda: self.page_says("link") == "refused", "the page says its stream was refused")
            self.assertIn("refused", self.browser.find_element(By.ID, "connection").text)
        finally:
            for sock in socks:
                sock.close()
        wait_for(lambda: self.page_says("link") == "live", "the page live once there is room")
        self.sim.run("fleet alarm")
        wait_for(lambda: self.alarm("A-1003"), "a pushed alarm after the healing")

        # The program ends and starts again on its port: the page reads the new one's state.
        self.record("link")
        self.session.restart_dashboard()
        seen, _ = wait_for(lambda: (lambda s: s if "unreachable" in s and s[-1] == "live" else None)(
            self.recorded("link")), "unreachable, then live again")
        wait_for(lambda: self.connection_state() == "logged in", "logged in after the restart")
        self.sim.run("fleet alarm")
        wait_for(lambda: self.alarm("A-1004"), "a pushed alarm after the restart")

    def test_a_foreign_page_cannot_lock_the_page_out(self):
        dash = "http://127.0.0.1:%d" % self.session.dashboard.port
        page = ("<!doctype html><title>elsewhere</title><script>"
                "for (let i = 0; i < 30; i++) { fetch('%s/events', {mode: 'no-cors'}).catch(() => {});"
                " new EventSource('%s/events'); }</script>" % (dash, dash)).encode()

        class Foreign(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass
        foreign = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Foreign)
        threading.Thread(target=foreign.serve_forever, daemon=True).start()
        try:
            self.browser.get("http://127.0.0.1:%d/" % foreign.server_address[1])
            self.assertEqual(self.browser.title, "elsewhere")
            self.browser.switch_to.new_window("tab")
            self.open_live()
            # None of the foreign page's streams stands: all the room is still there.
            socks, statuses = self.raw_streams(63)
            for sock in socks:
                sock.close()
            self.assertEqual(set(statuses), {200})
            self.sim.run("fleet alarm")
            wait_for(lambda: self.alarm("A-1003"), "a pushed alarm with the foreign page open")
        finally:
            foreign.shutdown()
            foreign.server_close()

    def test_the_page_follows_the_fleet(self):
        fleet = self.session.fleet()
        self.browser.get(self.session.dashboard.url)
        self.assertEqual(self.browser.title, "TarvoLib control room")
        wait_for(lambda: self.connection_state() == "logged in", "the header says logged in")

        # The vehicles at their positions: the numbers, and north up, east to the right.
        tracked = {d["devid"]: d["track"][0] for d in fleet["devices"] if "track" in d}
        drawn, _ = wait_for(lambda: (lambda m: m if set(m) == set(tracked) else None)(self.markers()),
                            "a marker for every vehicle with a position")
        for devid, first in tracked.items():
            self.assertEqual(drawn[devid][:2], [first["lat"], first["lng"]], devid)
            self.assertEqual(drawn[devid][4], "1", devid + " is drawn online")
        for one in tracked:
            for other in tracked:
                if tracked[one]["lat"] > tracked[other]["lat"]:
                    self.assertLess(drawn[one][3], drawn[other][3], one + " is drawn north of " + other)
                if tracked[one]["lng"] > tracked[other]["lng"]:
                    self.assertGreater(drawn[one][2], drawn[other][2], one + " is drawn east of " + other)
        tree_text = self.browser.find_element(By.ID, "tree").text
        for group in fleet["groups"]:
            self.assertIn(group["name"], tree_text)
        self.assertIn("container truck 202", tree_text)
        self.assertEqual(self.tree_online("TRK-202"), "0")

        # Two steps of the tracks, so that the trails show.
        for _ in range(2):
            self.sim.run("fleet gps")
        wait_for(lambda: len([d for d in self.drawn() if d.get("trail", 0) > 1]) == len(tracked),
                 "a trail behind every moving vehicle")

        # A pushed alarm: in the list, newest first, and its vehicle's marker flashes.
        pushed = time.monotonic()
        self.sim.run("fleet alarm")
        wait_for(lambda: self.alarm("A-1003"), "alarm A-1003 in the list")
        print("pushed alarm shown in the page after %.3f s" % (time.monotonic() - pushed), file=sys.stderr)
        first = self.alarms()[0]
        self.assertEqual(first[0], "A-1003")
        self.assertIn("panic button pressed", first[2])
        self.assertIn("city bus 101", first[2])
        wait_for(lambda: self.markers()["BUS-101"][5] == "1", "BUS-101's marker shows the alarm")
        self.assertEqual(self.markers()["BUS-102"][5], "1", "BUS-102 has a stored alarm open")
        self.assertEqual(self.markers()["TRK-201"][5], "1")

        # Dealing with it from the page reaches the simulator.
        item = self.browser.find_element(By.CSS_SELECTOR, '#alarms li[data-alarmid="A-1003"]')
        item.find_element(By.CSS_SELECTOR, "input.note").send_keys("driver called, false alarm")
        item.find_element(By.CSS_SELECTOR, ".deal button").click()
        frame = self.sim.wait_line(r'"operation":"dealalarm".*"A-1003"')
        self.assertIn('"alarmdes":"driver called, false alarm"', frame)
        dealt, _ = wait_for(lambda: (lambda a: a if a[1] else None)(self.alarm("A-1003")), "A-1003 shown dealt")
        self.assertIn("driver called, false alarm", dealt[2])
        wait_for(lambda: self.markers()["BUS-101"][5] == "0", "BUS-101's marker stops flashing")

        # A dropped connection shows as reconnecting, then logged in again. The page's states
        # are recorded in the page, as the reconnection may take less than a poll.
        self.browser.execute_script("""
            window.seenStates = [];
            new MutationObserver(() => window.seenStates.push(
                document.getElementById('connection').dataset.state))
              .observe(document.getElementById('connection'), {attributes: true});""")
        dropped = time.monotonic()
        self.sim.run("close")

        def states():
            seen = self.browser.execute_script("return window.seenStates;")
            return seen if "reconnecting" in seen and seen[-1] == "logged in" else None
        seen, _ = wait_for(states, "reconnecting, then logged in")
        print("page states after the drop: %s, back after %.3f s" % (seen, time.monotonic() - dropped),
              file=sys.stderr)
        self.assertIn("reconnected 1", self.browser.find_element(By.ID, "connection").text)

        # After the reconnection the streams flow again; then the picture for the README.
        self.sim.run("fleet alarm")
        self.sim.run("fleet gps")
        wait_for(lambda: self.alarm("A-1004"), "alarm A-1004 after the reconnection")
        self.sim.run("fleet online")
        wait_for(lambda: self.tree_online("TRK-202") == "1", "TRK-202 online in the tree")
        errors = [entry for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        save_screenshot(self.browser, os.path.basename(SCREENSHOT))


class DashAlarmTest(BrowserCase):
    """The alarm workflow, with alarm types named by the platform's strategy and a vehicle
    whose name is long and hostile."""

    HOSTILE = "<img src=x onerror=\"window.hacked=1\"><script>window.hacked=2</script>" * 50

    def setUp(self):
        super().setUp()
        with open(os.environ["TARVO_FLEET"]) as file:
            fleet = json.load(file)
        fleet["web"]["strategy"]["alarmtypes"] = [{"type": 2, "name": "panic button"},
                                                  {"type": 3, "name": "door open"},
                                                  {"type": 11, "name": "overspeed"}]
        for device in fleet["devices"]:
            if device["devid"] == "BUS-102":
                device["name"] = self.HOSTILE
        path = os.path.join(self.folder, "fleet.json")
        with open(path, "w") as file:
            json.dump(fleet, file)
        self.start(Session(path))

    def shown(self):
        """alarmid -> text of each alarm shown in the list (the filters applied)."""
        return self.browser.execute_script("""
            const shown = {};
            for (const li of document.querySelectorAll('#alarms li.alarm'))
              if (!li.hidden) shown[li.dataset.alarmid] = li.textContent;
            return shown;""")

    def item(self, alarmid):
        return self.browser.find_element(By.CSS_SELECTOR, '#alarms li[data-alarmid="%s"]' % alarmid)

    def test_the_alarm_workflow(self):
        self.browser.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.session.dashboard.url.rstrip("/"), "permissions": ["notifications"]})
        self.browser.get(self.session.dashboard.url)
        wait_for(lambda: {"A-1001", "A-1002"} <= set(self.shown()), "the stored alarms listed")

        # Types by the platform's names, date and age, the platform's deal reasons.
        wait_for(lambda: "overspeed" in self.shown()["A-1002"], "the type by name")
        self.assertIn("door open", self.shown()["A-1001"])
        when = self.item("A-1002").find_element(By.CSS_SELECTOR, ".time").text
        self.assertRegex(when, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d+ (s|min) ago$")
        reasons = [option.text for option in self.item("A-1002").find_elements(By.CSS_SELECTOR, "select.reason option")]
        self.assertEqual(reasons, [r["text"] for r in self.session.fleet()["web"]["dealreasons"]])

        # A long name full of markup is text, clipped, and keeps the Deal button in its panel.
        self.assertIsNone(self.browser.execute_script("return window.hacked;"))
        layout = self.browser.execute_script("""
            const item = document.querySelector('#alarms li[data-alarmid="A-1001"]');
            const panel = document.querySelector('.alarm-panel').getBoundingClientRect();
            const button = item.querySelector('.deal button').getBoundingClientRect();
            const name = item.querySelector('.device');
            return [panel.right, button.right, button.width, name.scrollWidth > name.clientWidth,
                    document.querySelectorAll('#alarms img, #tree img, #alarms script').length];""")
        self.assertLessEqual(layout[1], layout[0])
        self.assertGreater(layout[2], 20)
        self.assertTrue(layout[3], "the long name is clipped")
        self.assertEqual(layout[4], 0)
        labels = self.browser.execute_script(
            "return window.tarvoDash.map.drawn.filter((i) => i.label).map((i) => i.label[2]);")
        self.assertTrue(labels and max(labels) < 400, labels)

        # Filters by type, text and group.
        Select(self.browser.find_element(By.ID, "filter-type")).select_by_visible_text("overspeed")
        wait_for(lambda: set(self.shown()) == {"A-1002"}, "only the overspeed alarm")
        Select(self.browser.find_element(By.ID, "filter-type")).select_by_index(0)
        self.browser.find_element(By.ID, "filter-text").send_keys("DOOR")
        wait_for(lambda: set(self.shown()) == {"A-1001"}, "only the alarm that says door")
        self.browser.find_element(By.ID, "filter-text").clear()
        self.browser.find_element(By.ID, "filter-text").send_keys(" ")  # an input event for the clearing
        Select(self.browser.find_element(By.ID, "filter-group")).select_by_visible_text("Harbour")
        wait_for(lambda: set(self.shown()) == {"A-1002"}, "only the harbour's alarm")
        Select(self.browser.find_element(By.ID, "filter-group")).select_by_index(0)
        wait_for(lambda: {"A-1001", "A-1002"} <= set(self.shown()), "every alarm again")

        # A click on an alarm locates its vehicle, centred and followed.
        self.item("A-1002").find_element(By.CSS_SELECTOR, ".text").click()
        box = self.browser.find_element(By.ID, "map").size

        def centred():
            state = self.browser.execute_script("""
                const map = window.tarvoDash.map;
                const truck = map.drawn.find((i) => i.devid === 'TRK-201');
                return [map.selected, map.follow, truck ? [truck.x, truck.y] : null];""")
            return state if state[0] == "TRK-201" and state[1] and state[2] else None
        state, _ = wait_for(centred, "TRK-201 selected, followed and drawn")
        self.assertAlmostEqual(state[2][0], box["width"] / 2, delta=4)
        self.assertAlmostEqual(state[2][1], box["height"] / 2, delta=4)

        # Bell and notifications, once turned on, for a new alarm.
        self.browser.find_element(By.ID, "sound").click()
        self.browser.find_element(By.ID, "notify").click()
        wait_for(lambda: self.browser.find_element(By.ID, "notify").get_attribute("data-on") == "1",
                 "notifications on")
        rung = self.browser.execute_script("return window.tarvoDash.alerts.rung;")
        self.sim.run("fleet alarm")
        wait_for(lambda: "A-1003" in self.shown(), "the pushed alarm")
        alerts = self.browser.execute_script(
            "const a = window.tarvoDash.alerts; return {rung: a.rung, notified: a.notified};")
        self.assertEqual((alerts["rung"] - rung, alerts["notified"]), (1, 1))

        # Dealt with for a reason of the platform's.
        item = self.item("A-1003")
        Select(item.find_element(By.CSS_SELECTOR, "select.reason")).select_by_visible_text("driver called")
        item.find_element(By.CSS_SELECTOR, "input.note").send_keys("spoke to the driver")
        item.find_element(By.CSS_SELECTOR, ".deal button").click()
        frame = self.sim.wait_line(r'"operation":"dealalarm".*"A-1003"')
        self.assertIn('"dealtype":2', frame)
        wait_for(lambda: "dealt with by dispatch (driver called): spoke to the driver" in self.shown()["A-1003"],
                 "A-1003 shown dealt, with its reason")
        save_screenshot(self.browser, "dash-alarms.png")


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class DashMapTest(BrowserCase):
    """A fleet of 200 vehicles close together on a map with tiles from a local tile server."""

    COUNT = 200

    def setUp(self):
        super().setUp()
        self.tiles = TileServer()
        self.addCleanup(self.tiles.stop)
        fleet = make_fleet(os.path.join(self.folder, "fleet.json"), self.COUNT)
        self.start(Session(fleet, dash_args=["--tiles", self.tiles.url]))

    def drawn(self):
        return self.browser.execute_script("return window.tarvoDash.map.drawn;")

    def counted(self, drawn):
        """The vehicles a frame accounts for: alone or in its clusters' counts."""
        return sum(item["count"] if item["kind"] == "cluster" else 1 for item in drawn)

    def zoom(self):
        return self.browser.execute_script("return window.tarvoDash.map.map.getZoom();")

    def click_at(self, x, y):
        """A click at a point of the map's canvas (its own coordinates)."""
        box = self.browser.find_element(By.ID, "map")
        size = box.size
        ActionChains(self.browser).move_to_element_with_offset(
            box, int(x - size["width"] / 2), int(y - size["height"] / 2)).click().perform()

    def test_tiles_clusters_labels_and_moving_about(self):
        self.browser.get(self.session.dashboard.url)
        drawn, _ = wait_for(lambda: (lambda d: d if d and self.counted(d) == self.COUNT else None)(self.drawn()),
                            "every vehicle drawn, alone or in a cluster")
        # Tiles from the tile server, under the policy that lets only its origin in.
        wait_for(lambda: self.browser.find_elements(By.CSS_SELECTOR, "#map img.leaflet-tile-loaded"),
                 "tiles shown")
        self.assertTrue(self.tiles.asked)
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, ".leaflet-control-scale-line").text,
                         r"^\d+ k?m$")
        clusters = [item for item in drawn if item["kind"] == "cluster"]
        self.assertTrue(clusters, "vehicles this close are clustered at the fleet's zoom")
        self.assertTrue(all(item["count"] >= 2 for item in clusters))

        # Labels never cover each other, nor a marker or cluster.
        def labels_apart(frame):
            labels = [item["label"] for item in frame if item.get("label")]
            marks = [[item["x"] - 6, item["y"] - 6, 12, 12] for item in frame]
            for i, label in enumerate(labels):
                for other in labels[i + 1:]:
                    self.assertFalse(overlap(label, other), (label, other))
                for mark in marks:
                    self.assertFalse(overlap(label, mark), (label, mark))
            return len(labels)
        labels_apart(drawn)

        # A click on a cluster zooms in until it parts.
        before = self.zoom()
        biggest = max(clusters, key=lambda item: item["count"])
        self.click_at(biggest["x"], biggest["y"])
        wait_for(lambda: self.zoom() > before, "zoomed in on the cluster")
        wait_for(lambda: self.counted(self.drawn()) < self.COUNT, "part of the fleet out of view")

        # Zoomed in to the end: every vehicle alone, labelled where there is room.
        self.browser.execute_script("window.tarvoDash.map.map.setZoom(18);")
        frame, _ = wait_for(lambda: (lambda d: d if d and all(i["kind"] == "vehicle" for i in d) else None)(
            self.drawn()), "no cluster at the closest zoom")
        self.assertGreater(labels_apart(frame), 0)

        # Dragging moves the picture with the mouse.
        box = self.browser.find_element(By.ID, "map")
        middle = (box.size["width"] / 2, box.size["height"] / 2)
        one = min(frame, key=lambda item: abs(item["x"] - middle[0]) + abs(item["y"] - middle[1]))
        ActionChains(self.browser).move_to_element(box).click_and_hold().move_by_offset(60, 40) \
            .move_by_offset(60, 40).release().perform()
        moved, _ = wait_for(lambda: next((i for i in self.drawn() if i.get("devid") == one["devid"]
                                          and abs(i["x"] - one["x"] - 120) < 3), None),
                            "the vehicle moved with the drag: %r" % one)
        self.assertAlmostEqual(moved["y"] - one["y"], 80, delta=3)

        # Moving vehicles update the picture in place: no element per vehicle is made.
        count_nodes = "return document.querySelectorAll('#map *:not(img.leaflet-tile)').length;"
        nodes = self.browser.execute_script(count_nodes)
        for _ in range(3):
            self.session.simulator.run("fleet gps")
        wait_for(lambda: any(i.get("trail", 0) >= 3 for i in self.drawn()), "the steps drawn")
        self.assertEqual(self.browser.execute_script(count_nodes), nodes)

        # Fit brings the whole fleet back into view.
        self.browser.find_element(By.CSS_SELECTOR, "button.fit-fleet").click()
        wait_for(lambda: self.counted(self.drawn()) == self.COUNT, "the whole fleet in view again")
        errors = [entry for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        save_screenshot(self.browser, "dash-map.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
