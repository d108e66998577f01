"""Finding and loading the native library, and declaring its entry points once."""

from __future__ import annotations

import ctypes
import json
import os
import sys
import threading
from typing import Any, Dict, Optional, Tuple, Union

#: Environment variable naming the library file to load when no path is given.
LIBRARY_VARIABLE = "TARVO_LIBRARY"
#: The file name the system's loader finds when neither a path nor the variable is given.
DEFAULT_LIBRARY = "TarvoLib.dll" if sys.platform == "win32" else "libtarvo.so.0"
#: Text encoding of commands and answers: the library reads local text (the ANSI code page on
#: Windows, UTF-8 elsewhere).
TEXT_ENCODING = "mbcs" if sys.platform == "win32" else "utf-8"

# The library's calls and its callback are __stdcall on 32-bit Windows only.
_STDCALL = sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4
_FUNCTION_TYPE = ctypes.WINFUNCTYPE if _STDCALL else ctypes.CFUNCTYPE  # type: ignore[attr-defined]
_LOADER = ctypes.WinDLL if _STDCALL else ctypes.CDLL  # type: ignore[attr-defined]

#: void callback(uintptr_t userData, int32_t kind, const void *data, int32_t length)
CALLBACK_TYPE = _FUNCTION_TYPE(None, ctypes.c_size_t, ctypes.c_int32, ctypes.c_void_p,
                               ctypes.c_int32)
#: void sink(void *context, const char *line), TARVO_CALL like the callback.
DEBUG_SINK_TYPE = _FUNCTION_TYPE(None, ctypes.c_void_p, ctypes.c_char_p)


class LibraryError(OSError):
    """The native library could not be loaded, or lacks an entry point."""


class NativeLibrary:
    """The loaded library with its entry points declared."""

    def __init__(self, path: str) -> None:
        self.path = path
        try:
            self._dll = _LOADER(path)
        except OSError as error:
            raise LibraryError(
                f"cannot load the TarvoLib library {path!r} ({error}); pass its path, or set "
                f"{LIBRARY_VARIABLE}") from error
        try:
            self.json_command = self._dll.TARVO_JsonCommand
            self.set_debug_sink = self._dll.TARVO_SetDebugSink
        except AttributeError as error:
            raise LibraryError(f"{path!r} is no TarvoLib library: {error}") from error
        self.json_command.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint32),
                                      ctypes.c_char_p, ctypes.c_uint32,
                                      ctypes.POINTER(ctypes.c_int32)]
        self.json_command.restype = ctypes.c_int32
        self.set_debug_sink.argtypes = [DEBUG_SINK_TYPE, ctypes.c_void_p]
        self.set_debug_sink.restype = None

    def run(self, command: Dict[str, Any], handle: Optional[ctypes.c_uint32] = None,
            size: int = 0) -> Tuple[int, str]:
        """Runs COMMAND, written as JSON; returns the result code and the output text.

        HANDLE receives the handle of a command that makes one; SIZE is the output buffer's.
        """
        text = json.dumps(command, ensure_ascii=False, separators=(",", ":")).encode(TEXT_ENCODING)
        buffer = ctypes.create_string_buffer(size) if size else None
        code = self.json_command(text, ctypes.byref(handle) if handle is not None else None,
                                 buffer, size, None)
        answer = buffer.value.decode(TEXT_ENCODING, "replace") if buffer else ""
        return code, answer

    def version(self) -> Optional[str]:
        """The library's version text, or None when this build has no version function."""
        try:
            get_version = self._dll.TARVO_GetVersion
        except AttributeError:
            return None
        get_version.argtypes = []
        get_version.restype = ctypes.c_char_p
        text = get_version()
        return text.decode("ascii", "replace") if text else None


_loaded: Dict[str, NativeLibrary] = {}
_loading = threading.Lock()


#: The library a wheel carries, beside this file.
CARRIED_LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), DEFAULT_LIBRARY)


def load_library(path: Union[str, "os.PathLike[str]", None] = None) -> NativeLibrary:
    """Loads the library once per file: PATH, else $TARVO_LIBRARY, else the one the package
    carries, else the default name where the system's loader finds it."""
    name = os.fspath(path) if path is not None else (
        os.environ.get(LIBRARY_VARIABLE)
        or (CARRIED_LIBRARY if os.path.isfile(CARRIED_LIBRARY) else DEFAULT_LIBRARY))
    with _loading:
        library = _loaded.get(name)
        if library is None:
            library = _loaded[name] = NativeLibrary(name)
        return library
