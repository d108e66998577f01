"""What the library tells about itself, and its debug channel."""

from __future__ import annotations

import logging
import os
from typing import Callable, Optional, Union

from ._native import DEBUG_SINK_TYPE, TEXT_ENCODING, load_library

LibraryPath = Union[str, "os.PathLike[str]", None]
_sink: Optional[DEBUG_SINK_TYPE] = None  # kept while the library may call it


def library_version(library: LibraryPath = None) -> Optional[str]:
    """The loaded library's version text ("0.1.0"), or None when it has no version function."""
    return load_library(library).version()


def set_debug_sink(sink: Optional[Callable[[str], None]], library: LibraryPath = None) -> None:
    """Hands every debug line of the library to SINK (any thread); None removes it.

    The lines never show passwords or keys: the library masks them.
    """
    global _sink
    native = load_library(library)
    if sink is None:
        native.set_debug_sink(DEBUG_SINK_TYPE(), None)
        _sink = None
        return

    def on_line(_context: Optional[int], line: bytes) -> None:
        try:
            sink(line.decode(TEXT_ENCODING, "replace"))
        except Exception:  # the library's thread must go on
            logging.getLogger("tarvo").exception("the debug sink raised")

    replacement = DEBUG_SINK_TYPE(on_line)
    native.set_debug_sink(replacement, None)
    _sink = replacement
