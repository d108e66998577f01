"""The dashboard's page in a real headless Chromium, driven by Selenium, against tarvo-sim's
fleet: the vehicles at their positions, a pushed alarm in the list and on its marker, a deal
from the page that reaches the simulator, a dropped connection, and a screenshot.

CHROMIUM and CHROMEDRIVER name the programs (default: chromium and chromedriver on PATH);
TARVO_DASH_SCREENSHOT is where the screenshot goes."""
import http.server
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

from dashkit import Session, wait_for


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


class DashBrowserTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.sim = self.session.simulator
        self.profile = tempfile.mkdtemp(prefix="tarvo-dash-chromium-")
        try:
            self.browser = start_browser(self.profile)
        except BaseException:
            self.session.stop()
            raise

    def tearDown(self):
        self.browser.quit()
        self.session.stop()
        shutil.rmtree(self.profile, ignore_errors=True)

    def markers(self):
        """devid -> (lat, lng, x, y on the screen, online, alarm) of each vehicle drawn."""
        return self.browser.execute_script("""
            const drawn = {};
            for (const g of document.querySelectorAll('#plot g.vehicle')) {
              const box = g.querySelector('circle.marker').getBoundingClientRect();
              drawn[g.dataset.devid] = [Number(g.dataset.lat), Number(g.dataset.lng),
                box.x + box.width / 2, box.y + box.height / 2, g.dataset.online, g.dataset.alarm];
            }
            return drawn;""")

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
        self.record("stale")
        self.sim.run("relogin 600")
        self.sim.run("close")
        seen, _ = wait_for(lambda: (lambda s: s if "1" in s and s[-1] == "0" else None)(self.recorded("stale")),
                           "stale while reconnecting, then live again")
        self.assertEqual(seen[0], "0")
        # Greyed while stale: a session refused for good leaves the picture grey.
        self.sim.run("fleet account dispatch another-password")
        self.sim.run("close")
        wait_for(lambda: self.connection_state() == "login refused", "the login refused")
        self.assertEqual(self.page_says("stale"), "1")
        fill = self.browser.execute_script(
            "return getComputedStyle(document.querySelector('#plot g.vehicle circle.marker')).fillOpacity;")
        self.assertEqual(fill, "0.5")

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
        wait_for(lambda: len(self.browser.find_elements(By.CSS_SELECTOR, "#plot polyline.trail")) == len(tracked),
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
        self.sim.run("relogin 600")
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
        path = os.environ.get("TARVO_DASH_SCREENSHOT", "dash-screenshot.png")
        self.assertTrue(self.browser.save_screenshot(path))
        print("screenshot: " + os.path.abspath(path), file=sys.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
