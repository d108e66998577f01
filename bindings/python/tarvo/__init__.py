"""Python binding of TarvoLib, the monitoring platform's client library (ctypes, no build step).

>>> with tarvo.Client() as client:                       # doctest: +SKIP
...     client.login("127.0.0.1", 7000, "dispatch", password)
...     print(client.command("getlastgps", didl=["BUS-101"]))
"""

from ._native import DEFAULT_LIBRARY, LIBRARY_VARIABLE, LibraryError
from .client import Client
from .errors import (BadCommandError, InCallbackError, LoginRefusedError, NotConnectedError,
                     SessionInUseError, TarvoError, TarvoTimeoutError)
from .events import Event, EventKind
from .library import library_version, set_debug_sink
from .request import Request
from .result_codes import ResultCode, code_name

__all__ = ["BadCommandError", "Client", "DEFAULT_LIBRARY", "Event", "EventKind", "InCallbackError",
           "LIBRARY_VARIABLE", "LibraryError", "LoginRefusedError", "NotConnectedError",
           "Request", "ResultCode", "SessionInUseError", "TarvoError", "TarvoTimeoutError",
           "code_name", "library_version", "set_debug_sink"]
