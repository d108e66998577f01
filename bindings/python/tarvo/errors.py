"""The exception a failed command raises."""

from __future__ import annotations

from typing import Any

from .result_codes import code_name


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
