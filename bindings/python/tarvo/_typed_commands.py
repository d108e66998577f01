"""Methods for the everyday commands, with their members named and typed as the platform names
them; each runs the generic command() and returns its parsed answer."""

from __future__ import annotations

from typing import Any, Callable, Sequence


class TypedCommands:
    """Mixed into Client, whose command() runs the commands."""

    command: Callable[..., Any]  # Client.command

    # ---- alarms ----------------------------------------------------------------------------

    def start_alarms(self, *, stored: bool = True) -> Any:
        """Receives pushed alarms; with STORED the ones stored while nobody was logged in first
        ("startrecvalmandquery", else "startrecvalm")."""
        return self.command("startrecvalmandquery" if stored else "startrecvalm")

    def stop_alarms(self) -> Any:
        return self.command("stoprecvalm")

    def subscribe_alarms(self, *, groups: Sequence[str] = (), devices: Sequence[str] = (),
                         alarm_types: Sequence[int] = ()) -> Any:
        """Adds an alarm subscription by groups, devices and alarm types ("addalmsub")."""
        return self.command("addalmsub", gidl=list(groups), didl=list(devices),
                            alarmtypel=list(alarm_types))

    def unsubscribe_alarms(self, *, groups: Sequence[str] = (), devices: Sequence[str] = (),
                           alarm_types: Sequence[int] = ()) -> Any:
        return self.command("delalmsub", gidl=list(groups), didl=list(devices),
                            alarmtypel=list(alarm_types))

    def alarm_subscriptions(self) -> Any:
        """The subscribed groups and devices ("queryalmsub")."""
        return self.command("queryalmsub")

    def deal_alarms(self, alarm_ids: Sequence[str], deal_type: int, description: str = "") -> Any:
        """Marks alarms as dealt with ("dealalarm"); the deal notice comes as an event."""
        return self.command("dealalarm", alarmidl=list(alarm_ids), dealtype=deal_type,
                            alarmdes=description)

    # ---- devices ---------------------------------------------------------------------------

    def last_gps(self, devices: Sequence[str]) -> Any:
        """The last position of each device ("getlastgps")."""
        return self.command("getlastgps", didl=list(devices))

    def follow_gps(self, *, groups: Sequence[str] = (), devices: Sequence[str] = ()) -> Any:
        """Streams the positions of groups and devices as events ("dyngpssub")."""
        return self.command("dyngpssub", gidl=list(groups), didl=list(devices))

    def stop_gps(self) -> Any:
        return self.command("dyngpsunsub")

    def follow_online(self) -> Any:
        """Streams devices going online and offline as events ("recvdevonline")."""
        return self.command("recvdevonline")

    def stop_online(self) -> Any:
        return self.command("stopdevonline")

    def devices_online(self, devices: Sequence[str]) -> Any:
        """The online status of each device now ("getdevonline")."""
        return self.command("getdevonline", didl=list(devices))

    def storage_calendar(self, device: str, month: str, file_type: int = 0) -> Any:
        """The days of MONTH ("2024-05") with recordings of DEVICE ("getcalendar")."""
        return self.command("getcalendar", devid=device, querytime=month, filetype=file_type)

    # ---- web -------------------------------------------------------------------------------

    def record_month(self, terminal: str, start: str, end: str) -> Any:
        """The days with video from START to END ("2024-05-01 00:00:00"; "query_recmonth")."""
        return self.command("query_recmonth", terid=terminal, starttime=start, endtime=end)

    def untreated_alarms(self, start: str, end: str, devices: Sequence[str] = ()) -> Any:
        """The alarms nobody dealt with from START to END ("queryalm")."""
        return self.command("queryalm", starttime=start, endtime=end, idlist=list(devices))

    def device_tree(self, **web: Any) -> Any:
        """The groups and devices of the organisation ("getdevsitetree"; WEB: "svrip",
        "svrport", "user", "pass" of the web service, else the login's)."""
        return self.command("getdevsitetree", **web)
