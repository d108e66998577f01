"""The wheel that carries the library, installed offline into a fresh virtual environment."""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from simulator import DEADLINE, Simulator

# A whole session with what the wheel installed: no path, no TARVO_LIBRARY, no PYTHONPATH.
SESSION = """
import sys, tarvo
port, password = sys.argv[1:]
with tarvo.Client() as client:
    client.login("127.0.0.1", int(port), "dispatch", password)
    assert client.last_gps(["BUS-101"])["d"][0]["devid"] == "BUS-101"
    print(tarvo.Client.__module__, client._native.path)
"""


class WheelTest(unittest.TestCase):
    def test_the_wheel_installs_offline_and_runs_a_session(self) -> None:
        folder = os.environ.get("TARVO_WHEELS")
        wheels = sorted(Path(folder).glob("tarvo-*.whl")) if folder else []
        if not wheels:
            self.skipTest("no wheel was built")
        with tempfile.TemporaryDirectory() as place, Simulator() as sim:
            environment = Path(place, "venv")
            subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(environment)],
                           check=True)
            python = environment / "bin" / "python"
            subprocess.run([sys.executable, "-m", "pip", "--python", str(python), "install",
                            "--quiet", "--no-index", "--no-deps", str(wheels[-1])],
                           check=True, capture_output=True)
            clean = {name: value for name, value in os.environ.items()
                     if name not in ("TARVO_LIBRARY", "PYTHONPATH")}
            ran = subprocess.run([str(python), "-c", SESSION, str(sim.gateway_port), sim.password],
                                 env=clean, cwd=place, capture_output=True, text=True,
                                 timeout=DEADLINE)
            self.assertEqual(ran.returncode, 0, ran.stderr)
            self.assertIn(str(environment), ran.stdout, "the library the wheel carries")


if __name__ == "__main__":
    unittest.main()
