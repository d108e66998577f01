"""A request whose answer comes later, named by its handle."""

from __future__ import annotations

import concurrent.futures
import ctypes
from typing import Any, Callable, Optional

from ._waits import refuse_on_callback_thread


class Request(concurrent.futures.Future):
    """The future answer of one command, named by the library's handle.

    ``result(timeout)`` returns the parsed answer or raises :class:`tarvo.TarvoError` (with
    ``RC_TIMEOUT`` when the platform did not answer within the command's "timeout").
    Callbacks added with ``add_done_callback`` run on the library's callback thread, which also
    delivers the answer: waiting there for one that has not come raises InCallbackError at
    once. Cancelling releases the handle; a logout cancels the requests still waiting.
    """

    def __init__(self, command: str, release: Callable[["Request"], None]) -> None:
        super().__init__()
        self.command = command
        self.handle_box = ctypes.c_uint32(0)  # written by the library before the request leaves
        self._release = release

    @property
    def handle(self) -> int:
        """The library's handle of this request (0 until it was sent)."""
        return self.handle_box.value

    def result(self, timeout: Optional[float] = None) -> Any:
        self._refuse_wait_on_callback_thread()
        return super().result(timeout)

    def exception(self, timeout: Optional[float] = None) -> Optional[BaseException]:
        self._refuse_wait_on_callback_thread()
        return super().exception(timeout)

    def _refuse_wait_on_callback_thread(self) -> None:
        if not self.done():
            refuse_on_callback_thread(f"waiting for the answer of {self.command}",
                                      "that thread delivers it")

    def cancel(self) -> bool:
        if not super().cancel():
            return False
        self._release(self)
        return True

    def settle(self, answer: Any, error: Optional[BaseException]) -> None:
        """Completes the future, unless it was cancelled meanwhile."""
        try:
            if error is None:
                self.set_result(answer)
            else:
                self.set_exception(error)
        except concurrent.futures.InvalidStateError:
            pass

    def __repr__(self) -> str:
        state = "cancelled" if self.cancelled() else "done" if self.done() else "waiting"
        return f"<Request {self.command} handle={self.handle} {state}>"
