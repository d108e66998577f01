"""What the library's callback delivers: its kinds and the events made of them."""

from __future__ import annotations

import ctypes
import enum
import json
from dataclasses import dataclass
from typing import Any, Optional, Union

from ._native import TEXT_ENCODING


class EventKind(enum.IntEnum):
    """The kinds of the library's callback."""

    DISCONNECTED = 1        #: the connection broke, or 21 attempts failed in a row
    CONNECTED = 2           #: connected to the gateway, before the login answer
    LOGIN_FAILED = 3        #: login refused or timed out; data: the answer
    LOGIN_OK = 4            #: login accepted; data: the login answer
    ALARMS = 5              #: alarm records (stored ones carry "hisalm": true); data: a list
    ALARM_DEALT = 6         #: an alarm was dealt with; data: {"user", "aidl", "dealtype", ...}
    RECORDS = 7             #: pushed records of class 0, GPS positions among them; data: a list
    RESULT = 10             #: a request's result; data: {"key": command, "response": answer}
    DEVICE_ONLINE = 11      #: device-online change; data: {"terid": [ids], "status": [values]}
    OPERATOR_NOTICE = 12    #: an operator notice
    THREAD_STARTED = 100    #: the callback thread started (first call after the login)
    THREAD_ENDING = 101     #: the callback thread is ending (last call before logout returns)


@dataclass(frozen=True)
class Event:
    """One callback of the library: its kind and its data, parsed from JSON (None if none)."""

    kind: Union[EventKind, int]
    data: Any = None


def kind_of(value: int) -> Union[EventKind, int]:
    """The EventKind of VALUE, or VALUE itself for a kind this binding does not know."""
    try:
        return EventKind(value)
    except ValueError:
        return value


def parse_data(data: Optional[int], length: int) -> Any:
    """The callback's data (LENGTH bytes at DATA, counting its zero) parsed as JSON.

    Data that is not JSON is returned as text.
    """
    if not data or length <= 0:
        return None
    return parse_text(ctypes.string_at(data, length).rstrip(b"\0").decode(TEXT_ENCODING, "replace"))


def parse_text(text: str) -> Any:
    """TEXT parsed as JSON; None for no text, and the text itself when it is not JSON."""
    if not text.strip():
        return None
    try:
        return json.loads(text)
    except ValueError:
        return text
