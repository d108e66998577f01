"""The library's commands with the members they read and their JSON types (commands.json, which
the .NET binding reads too), and the check of a command's members against it."""

from __future__ import annotations

import json
from pathlib import Path
from typing import Any, Callable, Dict, Mapping

from .errors import BadCommandError
from .result_codes import ResultCode

_TABLE = json.loads(Path(__file__).with_name("commands.json").read_text(encoding="utf-8"))
#: What each type name means, as the error texts say it.
TYPE_TEXTS: Dict[str, str] = _TABLE["types"]
#: Command name -> {"members": {name: type}, "open": whether other members go out unread}.
COMMANDS: Dict[str, Dict[str, Any]] = _TABLE["commands"]


def _is_sequence(value: Any) -> bool:
    return isinstance(value, (list, tuple))


_MATCHES: Dict[str, Callable[[Any], bool]] = {
    "text": lambda value: isinstance(value, str),
    "integer": lambda value: isinstance(value, int),
    "ids": lambda value: _is_sequence(value) and all(isinstance(item, str) for item in value),
    "array": _is_sequence,
    "object": lambda value: isinstance(value, Mapping),
    "any": lambda value: True,
}


def check_members(key: str, param: Mapping[str, Any]) -> None:
    """Raises BadCommandError for a member KEY does not read, or one of the wrong JSON type.

    A command the table does not hold is left to the library.
    """
    entry = COMMANDS.get(key)
    if entry is None:
        return
    members: Dict[str, str] = entry["members"]
    for name, value in param.items():
        kind = members.get(name)
        if kind is None:
            if entry.get("open"):
                continue
            known = ", ".join(sorted(members)) or "none"
            raise BadCommandError(ResultCode.RC_BAD_COMMAND, key,
                                  f"{key} has no member {name!r} (its members: {known}); "
                                  "members the platform added go in unchecked=")
        if not _MATCHES[kind](value):
            raise BadCommandError(ResultCode.RC_BAD_COMMAND, key,
                                  f"member {name!r} is {TYPE_TEXTS[kind]}, not "
                                  f"{type(value).__name__} {value!r}")
