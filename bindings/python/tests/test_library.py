"""Loading the library, its version, and the result codes against the C header."""

from __future__ import annotations

import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import tarvo
from tarvo import ResultCode

from simulator import LIBRARY, REPOSITORY

HEADER = REPOSITORY / "include/tarvo/TarvoLib.h"


class LibraryTest(unittest.TestCase):
    def test_a_missing_library_is_named_in_the_error(self) -> None:
        missing = os.path.join(tempfile.gettempdir(), "no-such-dir", "libtarvo.so.0")
        for how in ("argument", "variable"):
            with self.subTest(how=how), mock.patch.dict(os.environ, {"TARVO_LIBRARY": missing}):
                with self.assertRaises(tarvo.LibraryError) as failed:
                    tarvo.Client(missing if how == "argument" else None)
                self.assertIn(missing, str(failed.exception))
                self.assertIn("TARVO_LIBRARY", str(failed.exception))

    def test_a_library_without_the_entry_points_is_refused(self) -> None:
        if sys.platform == "win32":
            self.skipTest("the C library's name differs")
        with self.assertRaises(tarvo.LibraryError) as refused:
            tarvo.Client("libc.so.6")
        self.assertIn("no TarvoLib library", str(refused.exception))

    def test_the_version_is_a_text_or_absent(self) -> None:
        version = tarvo.library_version(LIBRARY)
        if version is not None:  # builds before the version function have none
            self.assertRegex(version, r"^\d+\.\d+\.\d+")

    def test_the_result_codes_are_the_header_s(self) -> None:
        header = dict(re.findall(r"^\s*(RC_\w+) = (\d+)", HEADER.read_text(), re.MULTILINE))
        self.assertEqual({code.name: code.value for code in ResultCode},
                         {name: int(value) for name, value in header.items()})
        self.assertEqual(tarvo.code_name(600), "errorcode 600")

    def test_pip_installs_the_package(self) -> None:
        for backend in ("setuptools", "wheel"):  # what pip builds with, offline
            if importlib.util.find_spec(backend) is None:
                self.skipTest(f"{backend} is not installed")
        source = Path(tarvo.__file__).parents[1]
        with tempfile.TemporaryDirectory() as folder:
            # A copy, so that the build leaves nothing in the tree.
            copy = Path(folder, "source")
            shutil.copytree(source, copy, ignore=shutil.ignore_patterns("tests", "__pycache__"))
            target = Path(folder, "target")
            subprocess.run(
                [sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation",
                 "--no-deps", "--no-index", "--target", str(target), str(copy)],
                check=True, cwd=folder)
            installed = target / "tarvo"
            self.assertTrue((installed / "client.py").is_file())
            self.assertTrue((installed / "py.typed").is_file())

if __name__ == "__main__":
    unittest.main()
