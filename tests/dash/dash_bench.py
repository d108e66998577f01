"""The dashboard's page under a large fleet, in headless Chromium against tarvo-sim, as in the
browser test: for 2 000 and 10 000 vehicles, the first render (the page opened until the map
accounts for every vehicle) and, with the fleet moving at 1 and 4 steps per second, the gaps
between the page's frames and the time the map takes to draw one. Printed, not asserted.

  python3 tests/dash/dash_bench.py [--fleets 2000,10000] [--rates 1,4] [--seconds 6]

The programs come from the environment as for the browser test (TARVO_SIM, TARVO_DASH,
TARVO_FLEET for the web services' settings), by default from build/."""
import argparse
import os
import shutil
import sys
import tempfile
import threading
import time

from dash_browser_test import start_browser
from dashkit import Session, make_fleet, wait_for


def percentile(values, share):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def counted(browser):
    return browser.execute_script("""
        const map = window.tarvoDash && window.tarvoDash.map;
        if (!map) return 0;
        return map.drawn.reduce((sum, item) => sum + (item.kind === 'cluster' ? item.count : 1), 0);""")


def moving(session, browser, rate, seconds):
    """Steps the fleet `rate` times a second for `seconds`; the page's frame gaps and draw times."""
    browser.execute_script("""
        window.benchGaps = [];
        window.benchDraws = window.tarvoDash.map.frames.length;
        let last = performance.now();
        window.benchOn = true;
        const frame = (now) => {
          window.benchGaps.push(now - last);
          last = now;
          if (window.benchOn) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);""")
    stop = time.monotonic() + seconds
    steps = 0

    def step():
        nonlocal steps
        next_step = time.monotonic()
        while next_step < stop:
            session.simulator.run("fleet gps")
            steps += 1
            next_step += 1.0 / rate
            time.sleep(max(0.0, next_step - time.monotonic()))
    stepper = threading.Thread(target=step)
    stepper.start()
    stepper.join()
    time.sleep(0.5)  # the last step's positions reach the page
    gaps, draws = browser.execute_script("""
        window.benchOn = false;
        const frames = window.tarvoDash.map.frames.slice(window.benchDraws);
        return [window.benchGaps.slice(1), frames.map((f) => f.took)];""")
    return steps, gaps, draws


def bench(count, rates, seconds, folder):
    fleet = make_fleet(os.path.join(folder, "fleet-%d.json" % count), count, spread=0.25, steps=40)
    started = time.monotonic()
    session = Session(fleet, deadline=180)
    print("%6d vehicles: simulator and dashboard ready after %.1f s" % (count, time.monotonic() - started))
    browser = start_browser(os.path.join(folder, "profile-%d" % count))
    try:
        opened = time.monotonic()
        browser.get(session.dashboard.url)
        wait_for(lambda: counted(browser) == count, "every vehicle on the map", 120)
        print("%6d vehicles: first render %.0f ms after the page was asked for"
              % (count, (time.monotonic() - opened) * 1000))
        for rate in rates:
            steps, gaps, draws = moving(session, browser, rate, seconds)
            print("%6d vehicles, %d steps/s (%d steps): frame gap p50 %.1f ms, p95 %.1f ms, max %.1f ms;"
                  " map drawn %d times, p50 %.1f ms, p95 %.1f ms"
                  % (count, rate, steps, percentile(gaps, 0.5), percentile(gaps, 0.95), max(gaps or [0]),
                     len(draws), percentile(draws, 0.5), percentile(draws, 0.95)))
    finally:
        browser.quit()
        session.stop()


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.environ.setdefault("TARVO_SIM", os.path.join(root, "build/tools/sim/tarvo-sim"))
    os.environ.setdefault("TARVO_DASH", os.path.join(root, "build/tools/dash/tarvo-dash"))
    os.environ.setdefault("TARVO_FLEET", os.path.join(root, "tools/sim/fleet/demo-fleet.json"))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fleets", default="2000,10000")
    parser.add_argument("--rates", default="1,4")
    parser.add_argument("--seconds", type=float, default=6)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="tarvo-dash-bench-")
    try:
        for count in [int(n) for n in args.fleets.split(",")]:
            bench(count, [int(r) for r in args.rates.split(",")], args.seconds, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
