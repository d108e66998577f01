"""The session with the platform: login, commands, requests and events."""

from __future__ import annotations

import collections
import ctypes
import logging
import math
import os
import threading
import weakref
from typing import Any, Callable, Deque, Dict, Iterator, Optional, Tuple, Union

from . import _callbacks
from ._command_table import check_members
from ._native import load_library
from ._session import NativeSession
from ._typed_commands import TypedCommands
from ._waits import call_interruptibly, refuse_on_callback_thread
from .errors import error_for
from .events import Event, EventKind, kind_of, parse_text
from .request import Request
from .result_codes import ResultCode

Listener = Callable[[Event], None]

# The binding runs these itself: through command() they would leave the client in the dark.
_LIFECYCLE_COMMANDS = {"init": "Client.init()", "uninit": "Client.close()",
                       "loginserver": "Client.login()", "logoutserver": "Client.logout()"}
_FIRST_BUFFER = 64 * 1024
_STATE_BUFFER = 4 * 1024  # a session state's text, unless a refusal it quotes is long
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


def _checked_param(key: str, param: Dict[str, Any],
                   unchecked: Optional[Dict[str, Any]]) -> Dict[str, Any]:
    _check_key(key)
    check_members(key, param)
    return {**param, **(unchecked or {})}


def _tls_members(tls: bool, web_tls: bool, ca_file: Union[str, "os.PathLike[str]", None],
                 name: Optional[str]) -> Dict[str, Any]:
    """The "loginserver" members of login()'s TLS arguments: only those asked for, as
    absent members keep the session plain."""
    if not isinstance(tls, bool) or not isinstance(web_tls, bool):
        raise TypeError("tls and web_tls are bool")
    members: Dict[str, Any] = {}
    if tls:
        members["tls"] = 1
    if web_tls:
        members["webtls"] = 1
    if ca_file is not None:
        path = os.fspath(ca_file)
        if not isinstance(path, str) or not path:
            raise ValueError("tls_ca_file names a file")
        members["tlscafile"] = path
    if name is not None:
        if not isinstance(name, str) or not name:
            raise ValueError("tls_name is a non-empty str")
        members["tlsname"] = name
    return members


def _refuse_inside_callback(what: str) -> None:
    refuse_on_callback_thread(what, "it waits for that thread to end")


def _weakly(method: Callable[..., None]) -> Callable[..., None]:
    """Calls the bound METHOD while its object lives, without keeping it alive: what the
    library's routes hold must not keep a dropped client."""
    reference = weakref.WeakMethod(method)

    def call(*arguments: Any) -> None:
        bound = reference()
        if bound is not None:
            bound(*arguments)
    return call


class Client(TypedCommands):
    """One application's session with the platform through TarvoLib.

    The library holds one gateway session per process: one Client is open (between init()
    and close()) at a time, and init() of a second raises SessionInUseError. A client that is
    not closed is closed at interpreter exit, or when it is collected.
    As a context manager it runs "init" on entry and logout and "uninit" on exit::

        with tarvo.Client() as client:
            client.login("127.0.0.1", 7000, "dispatch", password)
            client.command("startrecvalmandquery")
            for event in client.events(timeout=30):
                print(event.kind.name, event.data)

    Events (connection notices, alarm records, deal notices, GPS and device-online data) reach
    the listeners on the library's callback thread, and wait in a buffer of EVENT_BUFFER events
    for :meth:`events`. Nothing is dropped: while the buffer is full the library's callback
    thread waits for room, so the library's own callback queue fills and it stops reading the
    gateway until events() takes some (listeners wait too). While login(), logout() and close()
    run, the buffer takes events beyond its size, as they wait for that thread; close()
    discards what is buffered. A client followed by listeners only passes EVENT_BUFFER 0. Listeners and done callbacks of requests must not call :meth:`logout` or
    :meth:`close`, nor wait for events or requests (InCallbackError).

    LIBRARY is the library file to load; without it $TARVO_LIBRARY, else the system's
    libtarvo.so.0 (TarvoLib.dll on Windows).
    """

    def __init__(self, library: Union[str, "os.PathLike[str]", None] = None, *,
                 event_buffer: int = 10_000) -> None:
        if event_buffer < 0:
            raise ValueError("event_buffer is a count of events, 0 or more")
        self._native = load_library(library)
        self._lock = threading.Lock()
        self._closing = threading.Lock()  # one close() at a time; the others wait for it
        self._event_ready = threading.Condition(self._lock)  # also: room in the buffer
        self._events: Deque[Event] = collections.deque()
        self._event_buffer = event_buffer
        self._stopping = False  # a logout waits for the callback thread: do not hold it
        self._told_full = False  # the full buffer was logged; again once it is half empty
        self._listeners: Tuple[Listener, ...] = ()
        self._pending: Dict[int, Request] = {}
        self._login_answer: Optional[Event] = None
        self._closed = False
        self._session = NativeSession(
            self._native, _callbacks.add_route(_weakly(self._on_session_callback)))
        self._finalizer = weakref.finalize(self, self._session.end)
        self._finalizer.atexit = False  # the session module closes the client itself then

    def __enter__(self) -> "Client":
        self.init()
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self._closed else "open" if self._session.started else "new"
        return f"<tarvo.Client {state} library={self._native.path!r}>"

    # ---- lifecycle -----------------------------------------------------------------------

    def init(self) -> None:
        """Starts the library ("init"); SessionInUseError while another Client is open."""
        if self._closed:
            raise RuntimeError("this Client is closed")
        if not self._session.started:
            self._require(self._session.start(self), "init")

    def login(self, host: str, port: int, username: str, password: str, *,
              balance: bool = False, timeout: float = 10.0, tls: bool = False,
              web_tls: bool = False,
              tls_ca_file: Union[str, "os.PathLike[str]", None] = None,
              tls_name: Optional[str] = None) -> Dict[str, Any]:
        """Logs in and waits for the answer; returns the login answer ("clientid", ...).

        HOST and PORT name the gateway, or the balance server that tells where it is when
        BALANCE is true. TLS runs the gateway session over TLS, WEB_TLS the balance server and
        the web services over HTTPS; both verify the servers' certificates against the CAs in
        TLS_CA_FILE (a PEM file; the system's trust store without it), HOST's against TLS_NAME
        when given. Raises LoginRefusedError (RC_LOGIN_REJECTED for a wrong user name or
        password), TarvoTimeoutError when no answer came within TIMEOUT seconds. Ctrl-C ends the
        wait at once and stops the attempt (a logout).
        """
        if not isinstance(host, str) or not host:
            raise ValueError("host is a non-empty str")
        if isinstance(port, bool) or not isinstance(port, int) or not 0 < port < 65536:
            raise ValueError(f"port is an int from 1 to 65535, not {port!r}")
        if not isinstance(username, str) or not isinstance(password, str):
            raise TypeError("username and password are str")
        if not timeout > 0:
            raise ValueError("timeout is a number of seconds above 0")
        secure = _tls_members(tls, web_tls, tls_ca_file, tls_name)
        _refuse_inside_callback("login")
        with self._lock:
            self._login_answer = None
        command = {"key": "loginserver", "param": {
            "svrip": host, "svrport": port, "username": username, "password": password,
            "conntype": 1 if balance else 0, "block": 1,
            "timeout": math.ceil(timeout / _LOGIN_WAIT_UNIT),
            "callback": _callbacks.CALLBACK_ADDRESS, "userdata": self._session.route, **secure}}
        self._hold_events(False)  # the answer comes through a buffer that may be full
        try:
            code, text = call_interruptibly(lambda: self._run(command, size=_FIRST_BUFFER),
                                            self.logout)
            self._require(code, "loginserver", text)
            # The answer comes as a notice right behind the call's return.
            with self._event_ready:
                self._event_ready.wait_for(lambda: self._login_answer is not None, timeout)
                answer = self._login_answer
        finally:
            self._hold_events(True)
        return answer.data if answer and isinstance(answer.data, dict) else {}

    def logout(self) -> None:
        """Ends the session ("logoutserver"); requests still waiting are cancelled."""
        _refuse_inside_callback("logout")
        if not self._session.started:
            return
        self._hold_events(False)
        try:
            self._require(self._run({"key": "logoutserver"})[0], "logoutserver")
        finally:
            self._hold_events(True)
        self._cancel_pending()

    def close(self) -> None:
        """Logs out and stops the library ("uninit"); ends every events() iteration.

        Runs once: from several threads at a time, the others wait for the first. Events still
        buffered are discarded. Not on the library's callback thread (InCallbackError).
        """
        _refuse_inside_callback("close")
        with self._closing:
            if self._closed:
                return
            self._hold_events(False)
            try:
                # Not through the finalizer: it does nothing once the interpreter is exiting.
                self._finalizer.detach()
                refusals = self._session.end()
            finally:
                self._cancel_pending()
                with self._event_ready:
                    self._closed = True
                    self._events.clear()
                    self._event_ready.notify_all()
            for code, key in refusals:
                self._require(code, key)

    @property
    def closed(self) -> bool:
        """True once close() ran."""
        return self._closed

    @property
    def is_connected(self) -> bool:
        """True while the connection to the gateway stands and its last login or relogin was
        accepted ("loggedin" of "getsessionstate"): false while connecting, after a refused
        login or relogin, and once a relogin is accepted (which posts no notice) true again.
        """
        return self.session_state().get("loggedin") is True

    def session_state(self) -> Dict[str, Any]:
        """What the session is doing and has been through ("getsessionstate"), as a dict."""
        code, text = self._run_growing({"key": "getsessionstate"}, _STATE_BUFFER)
        self._require(code, "getsessionstate", text)
        state = parse_text(text)
        return state if isinstance(state, dict) else {}

    # ---- commands --------------------------------------------------------------------------

    def command(self, key: str, *, unchecked: Optional[Dict[str, Any]] = None,
                **param: Any) -> Any:
        """Runs command KEY with PARAM as its "param", waits, returns the parsed answer.

        PARAM's members are checked against the command's (BadCommandError for a member it
        does not read or one of the wrong JSON type); UNCHECKED adds members as they are.

        Requests to the gateway wait for their answer ("block": 1 unless given; "timeout" in
        seconds). Raises TarvoError for any result code but RC_OK. Ctrl-C ends the wait at once
        and closes the request's handle, which ends the library's wait too.
        """
        run, abandon = self._blocking_command(key, param, unchecked)
        return call_interruptibly(run, abandon)

    def request(self, key: str, *, unchecked: Optional[Dict[str, Any]] = None,
                **param: Any) -> Request:
        """Sends command KEY without waiting; returns its Request, a future of the answer.

        PARAM and UNCHECKED are as for command(). Raises TarvoError at once when the command
        could not be sent.
        """
        param = _checked_param(key, param, unchecked)
        if param.get("block"):
            raise ValueError("request() does not block; use command() to wait")
        if "callback" in param or "userdata" in param:
            raise ValueError("request() routes the answer itself: no callback or userdata")
        request = Request(key, _weakly(self._release))
        answered = _weakly(self._answered)
        token = _callbacks.add_route(lambda kind, _data: answered(token, request, kind))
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
            raise error_for(code, key)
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
        """Yields buffered and new events; ends when none came for TIMEOUT seconds, or on close.

        Each event taken makes room for the library's callback thread, which waits while the
        buffer is full. Not on that thread (InCallbackError): it delivers the events.
        """
        while self.wait_for_event(timeout):
            event = self.take_event()
            if event is None:
                return
            yield event

    def wait_for_event(self, timeout: Optional[float] = None) -> bool:
        """Waits until an event is buffered (True) or TIMEOUT seconds passed or the client
        closed (False); takes none."""
        refuse_on_callback_thread("waiting for events", "that thread delivers the events")
        with self._event_ready:
            self._event_ready.wait_for(lambda: self._events or self._closed, timeout)
            return bool(self._events)

    def take_event(self) -> Optional[Event]:
        """The oldest buffered event, making room for the callback thread; None when none."""
        with self._event_ready:
            if not self._events:
                return None
            event = self._events.popleft()
            self._event_ready.notify_all()
            return event

    # ---- inside ----------------------------------------------------------------------------

    def _run(self, command: Dict[str, Any], handle: Optional[ctypes.c_uint32] = None,
             size: int = 0) -> Tuple[int, str]:
        return self._native.run(command, handle, size)

    def _blocking_command(self, key: str, param: Dict[str, Any],
                          unchecked: Optional[Dict[str, Any]]
                          ) -> Tuple[Callable[[], Any], Callable[[], None]]:
        """Checks PARAM; the call that runs command KEY waiting and returns the parsed answer,
        and the one that abandons it from another thread: closing the handle that the library
        gave the call ends its wait at once, so its thread does not wait out the time-out."""
        param = _checked_param(key, param, unchecked)
        param.setdefault("block", 1)
        handle = ctypes.c_uint32(0)  # written by the library before the request leaves

        def run() -> Any:
            code, text = self._run_blocking(key, param, handle)
            self._require(code, key, text)
            return parse_text(text)

        def abandon() -> None:
            if handle.value:
                self._close_handle(handle.value)
        return run, abandon

    def _run_blocking(self, key: str, param: Dict[str, Any],
                      handle: ctypes.c_uint32) -> Tuple[int, str]:
        try:
            code, text = self._run({"key": key, "param": param}, handle, _FIRST_BUFFER)
            if code == ResultCode.RC_BUFFER_SMALL and handle.value:
                code, text = self._read_result(handle.value)
        finally:
            if handle.value:
                self._close_handle(handle.value)
        return code, text

    def _read_result(self, handle: int) -> Tuple[int, str]:
        return self._run_growing({"key": "getresult", "param": {"handle": handle}})

    def _run_growing(self, command: Dict[str, Any], size: int = _FIRST_BUFFER) -> Tuple[int, str]:
        """Runs COMMAND with a buffer grown until its result text fits."""
        while True:
            code, text = self._run(command, size=size)
            if code != ResultCode.RC_BUFFER_SMALL or size >= _LARGEST_BUFFER:
                return code, text
            size *= 4

    def _close_handle(self, handle: int) -> None:
        self._run({"key": "closehandle", "param": {"handle": handle}})

    @staticmethod
    def _require(code: int, key: str, text: str = "") -> None:
        if code != ResultCode.RC_OK:
            raise error_for(code, key, parse_text(text))

    def _hold_events(self, hold: bool) -> None:
        """While a login waits for its notice, or a logout or close for the callback thread, a
        full buffer must not hold that thread."""
        with self._event_ready:
            self._stopping = not hold
            self._event_ready.notify_all()

    def _cancel_pending(self) -> None:
        with self._lock:
            waiting = list(self._pending.values())
        for request in waiting:
            request.cancel()

    def _answered(self, token: int, request: Request, kind: int) -> None:
        if kind != EventKind.RESULT or not self._forget(token):
            return
        code, text = self._read_result(request.handle)
        self._close_handle(request.handle)
        error = error_for(code, request.command, parse_text(text)) if code else None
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
            if self._event_buffer:
                self._wait_for_room()
                if not self._closed:
                    self._events.append(event)
            listeners = self._listeners
            self._event_ready.notify_all()
        for listener in listeners:
            try:
                listener(event)
            except Exception:  # one listener's fault must not starve the others
                _log.exception("a listener of %s raised", event.kind)

    def _wait_for_room(self) -> None:
        """Holds the callback thread while the buffer is full; the caller holds the lock."""
        if len(self._events) * 2 < self._event_buffer:
            self._told_full = False
        if len(self._events) < self._event_buffer or self._stopping or self._closed:
            return
        if not self._told_full:
            self._told_full = True
            _log.warning("the events() buffer is full (%d events): the library waits until "
                         "events() takes some", self._event_buffer)
        self._event_ready.wait_for(lambda: len(self._events) < self._event_buffer
                                   or self._stopping or self._closed)
