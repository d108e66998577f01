"""The dashboard's page in a real headless Chromium, driven by Selenium, against tarvo-sim's
fleet: the vehicles at their positions, a pushed alarm in the list and on its marker, a deal
from the page that reaches the simulator, a dropped connection, and a screenshot.

CHROMIUM and CHROMEDRIVER name the programs (default: chromium and chromedriver on PATH);
TARVO_DASH_SCREENSHOT is where the screenshot goes."""
import os
import shutil
import sys
import tempfile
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
