"""Waits that Ctrl-C ends at once, and the refusal of waits on the library's callback thread."""

from __future__ import annotations

import threading
from typing import Any, Callable, List, TypeVar

from . import _callbacks
from .errors import InCallbackError

T = TypeVar("T")
#: How long the main thread waits at a time: KeyboardInterrupt comes between two slices.
WAIT_SLICE = 0.05


def call_interruptibly(call: Callable[[], T], on_interrupt: Callable[[], None]) -> T:
    """Runs CALL, a call that blocks in the library, and returns what it returns.

    A signal's handler runs only between calls into native code, so on the main thread CALL
    runs on a worker while the main thread waits in slices: Ctrl-C ends the wait at once,
    ON_INTERRUPT runs, and the worker ends the call and its clean-up by itself; its outcome is
    dropped. Other threads (which never get KeyboardInterrupt) run CALL themselves.
    """
    if threading.current_thread() is not threading.main_thread():
        return call()
    done = threading.Event()
    outcome: List[Any] = []

    def work() -> None:
        try:
            outcome.append((True, call()))
        except BaseException as error:  # handed to the waiting thread
            outcome.append((False, error))
        finally:
            done.set()

    threading.Thread(target=work, name="tarvo-call", daemon=True).start()
    try:
        while not done.wait(WAIT_SLICE):
            pass
    except BaseException:
        on_interrupt()
        raise
    succeeded, value = outcome[0]
    if not succeeded:
        raise value
    return value


def refuse_on_callback_thread(what: str, why: str) -> None:
    """Raises InCallbackError when called on the library's callback thread."""
    if _callbacks.inside_callback():
        raise InCallbackError(f"{what} cannot run on the library's callback thread: {why}")
