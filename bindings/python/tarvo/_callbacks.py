"""The process's one native callback, and the routes it hands each call to.

The library may call a callback given to it at any time until the process ends (messages stay
queued across a logout), so the one callback object lives as long as this module. Its user
data names a route: a client's session, or one request.
"""

from __future__ import annotations

import ctypes
import itertools
import logging
import threading
from typing import Any, Callable, Dict, Optional

from ._native import CALLBACK_TYPE
from .events import parse_data

#: A route gets the callback's kind and its data parsed from JSON.
Route = Callable[[int, Any], None]

_log = logging.getLogger("tarvo")
_routes: Dict[int, Route] = {}
_tokens = itertools.count(1)
_inside = threading.local()


def add_route(route: Route) -> int:
    """Registers ROUTE; returns the user data that reaches it."""
    token = next(_tokens)
    _routes[token] = route
    return token


def remove_route(token: int) -> None:
    """Forgets the route; calls for it are dropped from now on."""
    _routes.pop(token, None)


def inside_callback() -> bool:
    """True on the library's callback thread while it runs a route."""
    return getattr(_inside, "active", False)


def _on_callback(user_data: int, kind: int, data: Optional[int], length: int) -> None:
    route = _routes.get(user_data)
    if route is None:
        return
    _inside.active = True
    try:
        route(kind, parse_data(data, length))
    except Exception:  # an exception must not end in the library's thread
        _log.exception("a TarvoLib callback of kind %d raised", kind)
    finally:
        _inside.active = False


NATIVE_CALLBACK = CALLBACK_TYPE(_on_callback)
#: The callback's address as the library's "callback" member takes it.
CALLBACK_ADDRESS: int = ctypes.cast(NATIVE_CALLBACK, ctypes.c_void_p).value or 0
