"""Builds the wheel that carries the native library, offline:
    python3 build_wheel.py LIBRARY OUTPUT_FOLDER [PLATFORM]
copies the package and LIBRARY (libtarvo.so.0, without its debug symbols, or TarvoLib.dll) to
a staging folder beside OUTPUT_FOLDER and runs pip wheel there without network or build
isolation. PLATFORM is the wheel's platform tag when it is not this machine's: win_amd64 or
win32 for a TarvoLib.dll built here."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parent


def main(library: str, output: str, platform: str = "") -> None:
    out = Path(output).resolve()
    stage = out.parent / "wheel-stage"
    shutil.rmtree(stage, ignore_errors=True)
    shutil.copytree(SOURCE, stage, ignore=shutil.ignore_patterns("tests", "__pycache__", "build",
                                                                  "*.egg-info"))
    native = Path(library)
    carried = stage / "tarvo" / ("TarvoLib.dll" if native.suffix == ".dll" else "libtarvo.so.0")
    shutil.copyfile(native, carried)
    strip = shutil.which("strip")
    if strip and native.suffix != ".dll":  # the debug symbols stay in the build
        subprocess.run([strip, "--strip-debug", str(carried)], check=True)
    out.mkdir(parents=True, exist_ok=True)
    for old in out.glob("tarvo-*.whl"):
        old.unlink()
    environment = dict(os.environ)
    if platform:
        environment["TARVO_WHEEL_PLATFORM"] = platform  # read by setup.py
    subprocess.run([sys.executable, "-m", "pip", "wheel", "--quiet", "--no-build-isolation",
                    "--no-deps", "--no-index", "--wheel-dir", str(out), str(stage)],
                   check=True, cwd=stage, env=environment)


if __name__ == "__main__":
    main(*sys.argv[1:])
