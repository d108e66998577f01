"""The library's one gateway session per process, held by one open Client at a time.

A second Client's init() is refused while another holds the session: sharing it would let one
client's close() end the other's session. The holder is closed at interpreter exit, before
finalisation (the library's threads must not enter an interpreter that is shutting down), and
when it is collected without close().
"""

from __future__ import annotations

import atexit
import threading
import weakref
from typing import Any, Callable, List, Optional, Tuple

from . import _callbacks
from ._native import NativeLibrary
from .errors import SessionInUseError

_lock = threading.Lock()
#: The holder's session and its client (weakly: a dropped client is collectable).
_holder: Optional[Tuple["NativeSession", Callable[[], Any]]] = None


class NativeSession:
    """What a client holds of the library: its route, and whether it started the library."""

    def __init__(self, native: NativeLibrary, route: int) -> None:
        self.native = native
        self.route = route
        self.started = False

    def start(self, client: object) -> int:
        """Claims the process's session for CLIENT and runs "init"; returns its result code."""
        global _holder
        with _lock:
            if _holder is not None and _holder[0] is not self:
                raise SessionInUseError(
                    "another tarvo.Client holds the library's one session in this process: "
                    "close it first")
            _holder = (self, weakref.ref(client))
        code, _ = self.native.run({"key": "init"})
        if code:
            self._release()
        else:
            self.started = True
        return code

    def end(self) -> List[Tuple[int, str]]:
        """Logs out and stops the library if this session started it, once; the refusals.

        On the library's callback thread (a client collected there) the stop runs on a thread
        of its own, as it waits for the callback thread.
        """
        if _callbacks.inside_callback():
            threading.Thread(target=self._stop, name="tarvo-close").start()
            return []
        return self._stop()

    def _stop(self) -> List[Tuple[int, str]]:
        refusals: List[Tuple[int, str]] = []
        try:
            _callbacks.remove_route(self.route)
            if self.started:
                for key in ("logoutserver", "uninit"):
                    code, _ = self.native.run({"key": key})
                    if code:
                        refusals.append((code, key))
        finally:
            self.started = False
            self._release()
        return refusals

    def _release(self) -> None:
        global _holder
        with _lock:
            if _holder is not None and _holder[0] is self:
                _holder = None


def _close_at_exit() -> None:
    with _lock:
        holder = _holder
    if holder is None:
        return
    session, client_ref = holder
    client = client_ref()
    if client is not None:
        client.close()
    else:
        session.end()


atexit.register(_close_at_exit)
