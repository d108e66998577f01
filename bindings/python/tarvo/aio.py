"""The binding for asyncio: the same client, its calls awaited.

>>> async with tarvo.aio.Client() as client:              # doctest: +SKIP
...     await client.login("127.0.0.1", 7000, "dispatch", password)
...     await client.command("startrecvalmandquery")
...     async for event in client.events(timeout=30):
...         print(event.kind.name, event.data)

Blocking calls run on threads of their own (daemon threads: an abandoned call does not hold up
the end of the program), so the event loop goes on meanwhile; cancelling
an awaited call ends the await at once (a cancelled login also logs out; a cancelled command
closes its handle, which ends the library's wait and the thread with it). Events are taken from the client's buffer on the loop, so
a cancelled ``async for`` loses none.
"""

from __future__ import annotations

import asyncio
import os
import threading
from typing import Any, AsyncIterator, Callable, Dict, Optional, TypeVar, Union

from . import client as _client
from .events import Event

T = TypeVar("T")
#: How long one wait for an event lasts on a thread before the loop looks again.
_EVENT_SLICE = 0.1


class Client:
    """A :class:`tarvo.Client` whose login, commands, requests and events are awaited."""

    def __init__(self, library: Union[str, "os.PathLike[str]", None] = None, *,
                 event_buffer: int = 10_000) -> None:
        self.sync = _client.Client(library, event_buffer=event_buffer)  #: the client underneath

    async def __aenter__(self) -> "Client":
        await self._run(self.sync.init)
        return self

    async def __aexit__(self, *exc_info: object) -> None:
        await self.close()

    @staticmethod
    async def _run(call: Callable[..., T], *arguments: Any, **members: Any) -> T:
        loop = asyncio.get_running_loop()
        outcome: "asyncio.Future[T]" = loop.create_future()

        def settle(result: Any, error: Optional[BaseException]) -> None:
            if outcome.done():  # cancelled meanwhile: the outcome is dropped
                return
            if error is None:
                outcome.set_result(result)
            else:
                outcome.set_exception(error)

        def work() -> None:
            try:
                result, error = call(*arguments, **members), None
            except BaseException as failure:  # handed to the awaiting task
                result, error = None, failure
            try:
                loop.call_soon_threadsafe(settle, result, error)
            except RuntimeError:  # the loop closed meanwhile
                pass

        threading.Thread(target=work, name="tarvo-aio", daemon=True).start()
        return await outcome

    async def init(self) -> None:
        await self._run(self.sync.init)

    async def login(self, host: str, port: int, username: str, password: str, *,
                    balance: bool = False, timeout: float = 10.0, tls: bool = False,
                    web_tls: bool = False,
                    tls_ca_file: Union[str, "os.PathLike[str]", None] = None,
                    tls_name: Optional[str] = None) -> Dict[str, Any]:
        """Client.login(), awaited; cancelling it logs out."""
        try:
            return await self._run(self.sync.login, host, port, username, password,
                                   balance=balance, timeout=timeout, tls=tls, web_tls=web_tls,
                                   tls_ca_file=tls_ca_file, tls_name=tls_name)
        except asyncio.CancelledError:
            await asyncio.shield(self._run(self.sync.logout))
            raise

    async def logout(self) -> None:
        await self._run(self.sync.logout)

    async def close(self) -> None:
        """Client.close(), awaited."""
        await self._run(self.sync.close)

    async def command(self, key: str, *, unchecked: Optional[Dict[str, Any]] = None,
                      **param: Any) -> Any:
        """Client.command(), awaited; cancelling it closes the request's handle, which ends
        the library's wait and its thread."""
        run, abandon = self.sync._blocking_command(key, param, unchecked)
        try:
            return await self._run(run)
        except asyncio.CancelledError:
            abandon()
            raise

    async def request(self, key: str, *, unchecked: Optional[Dict[str, Any]] = None,
                      **param: Any) -> Any:
        """Client.request() sent, its answer awaited; cancelling releases the handle."""
        request = self.sync.request(key, unchecked=unchecked, **param)
        return await asyncio.wrap_future(request)

    async def events(self, timeout: Optional[float] = None) -> AsyncIterator[Event]:
        """Buffered and new events; ends when none came for TIMEOUT seconds, or on close."""
        loop = asyncio.get_running_loop()
        deadline = None if timeout is None else loop.time() + timeout
        while True:
            event = self.sync.take_event()
            if event is not None:
                deadline = None if timeout is None else loop.time() + timeout
                yield event
                continue
            left = _EVENT_SLICE if deadline is None else min(_EVENT_SLICE, deadline - loop.time())
            if left <= 0 or self.sync.closed:
                return
            await self._run(self.sync.wait_for_event, left)

    @property
    def is_connected(self) -> bool:
        return self.sync.is_connected
