"""The package's build. When the native library lies in the package folder (build_wheel.py puts
it there), the wheel carries it and is tagged for this platform, or for the one that
$TARVO_WHEEL_PLATFORM names (win_amd64, win32: a TarvoLib.dll built here); otherwise it is pure
Python and finds the library on the system."""

import os
from pathlib import Path

from setuptools import setup
from setuptools.dist import Distribution

PACKAGE = Path(__file__).resolve().parent / "tarvo"
NATIVE = [path.name for path in PACKAGE.iterdir() if path.name.startswith(("libtarvo.so", "TarvoLib.dll"))]
commands = {}

if NATIVE:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        """Any Python 3 (the library is reached through ctypes), this platform only."""

        def finalize_options(self) -> None:
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return ("py3", "none", os.environ.get("TARVO_WHEEL_PLATFORM") or super().get_tag()[2])

    class NativeDistribution(Distribution):
        def has_ext_modules(self) -> bool:
            return True

    commands["bdist_wheel"] = PlatformWheel

setup(cmdclass=commands, package_data={"tarvo": ["py.typed", "commands.json", *NATIVE]},
      distclass=NativeDistribution if NATIVE else Distribution)
