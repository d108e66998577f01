"""The session with the platform: login, commands, requests and events."""

from __future__ import annotations

import collections
import ctypes
import json
import logging
import math
import os
import threading
from typing import Any, Callable, Deque, Dict, Iterator, Optional, Tuple, Union

from . import _callbacks
from ._native import TEXT_ENCODING, load_library
from .errors import TarvoError
from .events import Event, EventKind, kind_of, parse_text
from .request import Request
from .result_codes import ResultCode

Listener = Callable[[Event], None]

# The binding runs these itself: through command() they would leave the client in the dark.
_LIFECYCLE_COMMANDS = {"init": "Client.init()", "uninit": "Client.close()",
                       "loginserver": "Client.login()", "logoutserver": "Client.logout()"}
_FIRST_BUFFER = 64 * 1024
_LARGEST_BUFFER = 64 * 1024 * 1024
_LOGIN_WAIT_UNIT = 1.1  # seconds in one unit of the login's "timeout"
_log = logging.getLogger("tarvo")


def _check_key(key: object) -> str:
    if not isinstance(key, str):
        raise TypeError(f"a command's key is a str, not {type(key).__name__}")
    if not key:
        raise ValueError("a command's key is empty")
    if key in _LIFECYCLE_COMMANDS:
        raise ValueError(f"{key!r} is run by {_LIFECYCLE_COMMANDS[key]}")
    return key


def _refuse_inside_callback(what: str) -> None:
    if _callbacks.inside_callback():
        raise RuntimeError(f"{what} cannot run on the library's callback thread: it waits for "
                           "that thread to end")


class Client:
    """One application's session with the platform through TarvoLib.

    The library holds one gateway session per process, so one Client is logged in at a time.
    As a context manager it runs "init" on entry and logout and "uninit" on exit::

        with tarvo.Client() as client:
            client.login("127.0.0.1", 7000, "dispatch", password)
            client.command("startrecvalmandquery")
            for event in client.events(timeout=30):
                print(event.kind.name, event.data)

    Events (connection notices, alarm records, deal notices, GPS and device-online data) reach
    the listeners on the library's callback thread, and wait in a buffer of EVENT_BUFFER events
    (the oldest are dropped when it is full; 0 keeps none) for :meth:`events`. Listeners and
    done callbacks of requests must not call :meth:`logout` or :meth:`close`.

    LIBRARY is the library file to load; without it $TARVO_LIBRARY, else the system's
    libtarvo.so.0 (TarvoLib.dll on Windows).
    """

    def __init__(self, library: Union[str, "os.PathLike[str]", None] = None, *,
                 event_buffer: int = 10_000) -> None:
        if event_buffer < 0:
            raise ValueError("event_buffer is a count of events, 0 or more")
        self._native = load_library(library)
        self._lock = threading.Lock()
        self._event_ready = threading.Condition(self._lock)
        self._events: Deque[Event] = collections.deque(maxlen=event_buffer)
        self._listeners: Tuple[Listener, ...] = ()
        self._pending: Dict[int, Request] = {}
        self._login_answer: Optional[Event] = None
        self._initialized = False
        self._closed = False
        self.dropped_events = 0  #: events pushed out of the full buffer
        self._route = _callbacks.add_route(self._on_session_callback)

    def __enter__(self) -> "Client":
        self.init()
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self._closed else "open" if self._initialized else "new"
        return f"<tarvo.Client {state} library={self._native.path!r}>"

    # ---- lifecycle -----------------------------------------------------------------------

    def init(self) -> None:
        """Starts the library ("init")."""
        if self._closed:
            raise RuntimeError("this Client is closed")
        self._require(self._run({"key": "init"})[0], "init")
        self._initialized = True

    def login(self, host: str, port: int, username: str, password: str, *,
              balance: bool = False, timeout: float = 10.0) -> Dict[str, Any]:
        """Logs in and waits for the answer; returns the login answer ("clientid", ...).

        HOST and PORT name the gateway, or the balance server that tells where it is when
        BALANCE is true. Raises TarvoError: RC_LOGIN_REJECTED for a wrong user name or
        password, RC_TIMEOUT when no answer came within TIMEOUT seconds.
        """
        if not isinstance(host, str) or not host:
            raise ValueError("host is a non-empty str")
        if isinstance(port, bool) or not isinstance(port, int) or not 0 < port < 65536:
            raise ValueError(f"port is an int from 1 to 65535, not {port!r}")
        if not isinstance(username, str) or not isinstance(password, str):
            raise TypeError("username and password are str")
        if not timeout > 0:
            raise ValueError("timeout is a number of seconds above 0")
        _refuse_inside_callback("login")
        with self._lock:
            self._login_answer = None
        command = {"key": "loginserver", "param": {
            "svrip": host, "svrport": port, "username": username, "password": password,
            "conntype": 1 if balance else 0, "block": 1,
            "timeout": math.ceil(timeout / _LOGIN_WAIT_UNIT),
            "callback": _callbacks.CALLBACK_ADDRESS, "userdata": self._route}}
        code, text = self._run(command, size=_FIRST_BUFFER)
        self._require(code, "loginserver", text)
        # The answer comes as a notice right behind the call's return.
        with self._event_ready:
            self._event_ready.wait_for(lambda: self._login_answer is not None, timeout)
            answer = self._login_answer
        return answer.data if answer and isinstance(answer.data, dict) else {}

    def logout(self) -> None:
        """Ends the session ("logoutserver"); requests still waiting are cancelled."""
        _refuse_inside_callback("logout")
        if not self._initialized:
            return
        self._require(self._run({"key": "logoutserver"})[0], "logoutserver")
        with self._lock:
            waiting = list(self._pending.values())
        for request in waiting:
            request.cancel()

    def close(self) -> None:
        """Logs out and stops the library ("uninit"); ends every events() iteration."""
        _refuse_inside_callback("close")
        if self._closed:
            return
        try:
            if self._initialized:
                self.logout()
                self._require(self._run({"key": "uninit"})[0], "uninit")
        finally:
            _callbacks.remove_route(self._route)
            with self._event_ready:
                self._closed = True
                self._initialized = False
                self._event_ready.notify_all()

    @property
    def is_connected(self) -> bool:
        """True while a connection to the gateway stands ("isconnect")."""
        return self._run({"key": "isconnect"})[0] == ResultCode.RC_OK

    # ---- commands --------------------------------------------------------------------------

    def command(self, key: str, **param: Any) -> Any:
        """Runs command KEY with PARAM as its "param", waits, returns the parsed answer.

        Requests to the gateway wait for their answer ("block": 1 unless given; "timeout" in
        seconds). Raises TarvoError for any result code but RC_OK.
        """
        _check_key(key)
        param.setdefault("block", 1)
        handle = ctypes.c_uint32(0)
        try:
            code, text = self._run({"key": key, "param": param}, handle, _FIRST_BUFFER)
            if code == ResultCode.RC_BUFFER_SMALL and handle.value:
                code, text = self._read_result(handle.value)
        finally:
            if handle.value:
                self._close_handle(handle.value)
        self._require(code, key, text)
        return parse_text(text)

    def request(self, key: str, **param: Any) -> Request:
        """Sends command KEY without waiting; returns its Request, a future of the answer.

        Raises TarvoError at once when the command could not be sent.
        """
        _check_key(key)
        if param.get("block"):
            raise ValueError("request() does not block; use command() to wait")
        if "callback" in param or "userdata" in param:
            raise ValueError("request() routes the answer itself: no callback or userdata")
        request = Request(key, self._release)
        token = _callbacks.add_route(lambda kind, data: self._answered(token, request, kind))
        with self._lock:
            self._pending[token] = request
        param.update(callback=_callbacks.CALLBACK_ADDRESS, userdata=token)
        try:
            code, _ = self._run({"key": key, "param": param}, request.handle_box)
        except BaseException:  # a PARAM that is no JSON
            self._forget(token)
            raise
        if code != ResultCode.RC_OK:
            self._forget(token)
            if request.handle:  # a request that was not sent may still hold a handler
                self._close_handle(request.handle)
            raise TarvoError(code, key)
        return request

    # ---- events ----------------------------------------------------------------------------

    def add_listener(self, listener: Listener) -> None:
        """Calls LISTENER with every event, on the library's callback thread."""
        with self._lock:
            self._listeners += (listener,)

    def remove_listener(self, listener: Listener) -> None:
        with self._lock:
            self._listeners = tuple(item for item in self._listeners if item != listener)

    def events(self, timeout: Optional[float] = None) -> Iterator[Event]:
        """Yields buffered and new events; ends when none came for TIMEOUT seconds, or on close."""
        while True:
            with self._event_ready:
                if not self._event_ready.wait_for(lambda: self._events or self._closed, timeout):
                    return
                if not self._events:
                    return
                event = self._events.popleft()
            yield event

    # ---- inside ----------------------------------------------------------------------------

    def _run(self, command: Dict[str, Any], handle: Optional[ctypes.c_uint32] = None,
             size: int = 0) -> Tuple[int, str]:
        text = json.dumps(command, ensure_ascii=False, separators=(",", ":")).encode(TEXT_ENCODING)
        buffer = ctypes.create_string_buffer(size) if size else None
        code = self._native.json_command(text, ctypes.byref(handle) if handle is not None else None,
                                         buffer, size, None)
        answer = buffer.value.decode(TEXT_ENCODING, "replace") if buffer else ""
        return code, answer

    def _read_result(self, handle: int) -> Tuple[int, str]:
        size = _FIRST_BUFFER
        while True:
            code, text = self._run({"key": "getresult", "param": {"handle": handle}}, size=size)
            if code != ResultCode.RC_BUFFER_SMALL or size >= _LARGEST_BUFFER:
                return code, text
            size *= 4

    def _close_handle(self, handle: int) -> None:
        self._run({"key": "closehandle", "param": {"handle": handle}})

    @staticmethod
    def _require(code: int, key: str, text: str = "") -> None:
        if code != ResultCode.RC_OK:
            raise TarvoError(code, key, parse_text(text))

    def _answered(self, token: int, request: Request, kind: int) -> None:
        if kind != EventKind.RESULT or not self._forget(token):
            return
        code, text = self._read_result(request.handle)
        self._close_handle(request.handle)
        error = TarvoError(code, request.command, parse_text(text)) if code else None
        request.settle(parse_text(text), error)

    def _release(self, request: Request) -> None:
        with self._lock:
            tokens = [token for token, item in self._pending.items() if item is request]
        for token in tokens:
            if self._forget(token):
                self._close_handle(request.handle)

    def _forget(self, token: int) -> bool:
        """Drops a request's route; False when it was dropped already."""
        _callbacks.remove_route(token)
        with self._lock:
            return self._pending.pop(token, None) is not None

    def _on_session_callback(self, kind: int, data: Any) -> None:
        event = Event(kind_of(kind), data)
        with self._event_ready:
            if kind == EventKind.LOGIN_OK:
                self._login_answer = event
            if self._events.maxlen:
                if len(self._events) == self._events.maxlen:
                    self.dropped_events += 1
                self._events.append(event)
            listeners = self._listeners
            self._event_ready.notify_all()
        for listener in listeners:
            try:
                listener(event)
            except Exception:  # one listener's fault must not starve the others
                _log.exception("a listener of %s raised", event.kind)
