"""The exceptions of the binding: failed commands by kind, and calls refused before the library."""

from __future__ import annotations

from typing import Any, Dict, Type

from .result_codes import ResultCode, code_name


class TarvoError(Exception):
    """A command returned a result code other than RC_OK.

    ``code`` is the result code, ``name`` its name (``"RC_LOGIN_REJECTED"``), ``command`` the
    command's key and ``answer`` the parsed answer that came with the code, if any.
    """

    def __init__(self, code: int, command: str, answer: Any = None) -> None:
        self.code = code
        self.name = code_name(code)
        self.command = command
        self.answer = answer
        detail = f": {answer}" if answer is not None else ""
        super().__init__(f"{command} failed with {code} {self.name}{detail}")


class LoginRefusedError(TarvoError):
    """The gateway refused the login (RC_LOGIN_REJECTED: user name or password; RC_FAILED)."""


class NotConnectedError(TarvoError):
    """The library is not started, or has no session with the gateway (yet)."""


class TarvoTimeoutError(TarvoError, TimeoutError):
    """No answer came in time (RC_TIMEOUT); also a TimeoutError."""


class BadCommandError(TarvoError, ValueError, TypeError):
    """The library refused the command itself (RC_BAD_COMMAND), or the binding did: an unknown
    member, or a member of the wrong JSON type. Also a ValueError and a TypeError, which the
    binding raised for such mistakes before it knew the members."""


class SessionInUseError(RuntimeError):
    """Another open Client holds the process's one session with the library."""


class InCallbackError(RuntimeError):
    """A call that waits for the library's callback thread was made on that thread."""


_BY_CODE: Dict[int, Type[TarvoError]] = {
    ResultCode.RC_LOGIN_REJECTED: LoginRefusedError,
    ResultCode.RC_NOT_INIT: NotConnectedError,
    ResultCode.RC_NOT_CONNECTED: NotConnectedError,
    ResultCode.RC_CONNECTING: NotConnectedError,
    ResultCode.RC_TIMEOUT: TarvoTimeoutError,
    ResultCode.RC_BAD_COMMAND: BadCommandError,
}


def error_for(code: int, command: str, answer: Any = None) -> TarvoError:
    """The exception of the kind CODE falls in: a login's RC_FAILED is a refusal too."""
    if command == "loginserver" and code == ResultCode.RC_FAILED:
        return LoginRefusedError(code, command, answer)
    return _BY_CODE.get(code, TarvoError)(code, command, answer)
