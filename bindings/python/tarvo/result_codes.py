"""The library's result codes, under the names of its C header."""

from __future__ import annotations

import enum


class ResultCode(enum.IntEnum):
    """Result codes of every command. Other values are error codes the platform sent."""

    RC_OK = 0
    RC_NO_MEMORY = 1
    RC_LOGIN_REJECTED = 2
    RC_FAILED = 3
    RC_BAD_COMMAND = 26
    RC_NO_RESULT = 200
    RC_BAD_HANDLE = 201
    RC_BUFFER_SMALL = 202
    RC_NOT_INIT = 203
    RC_NOT_CONNECTED = 204
    RC_CONNECTING = 205
    RC_TIMEOUT = 206
    RC_PARSE_ERROR = 207
    RC_REQUEST_FAILED = 208
    RC_BAD_RESPONSE = 209
    RC_IN_CALLBACK = 210


def code_name(code: int) -> str:
    """The header's name of CODE, or "errorcode N" for a code the platform sent."""
    try:
        return ResultCode(code).name
    except ValueError:
        return f"errorcode {code}"
