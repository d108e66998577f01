using System;
using System.Collections.Generic;

namespace Tarvo
{
    /// <summary>Any callback of the library: its kind and its data as JSON text (null when none).</summary>
    public sealed class CallbackEventArgs : EventArgs
    {
        internal CallbackEventArgs(int kind, string data) { Kind = (CallbackKind)kind; Data = data; }
        public CallbackKind Kind { get; }
        public string Data { get; }
    }

    /// <summary>A connection notice: Disconnected, Connected, LoginFailed or LoginAccepted, with the login answer.</summary>
    public sealed class ConnectionEventArgs : EventArgs
    {
        internal ConnectionEventArgs(CallbackKind notice, string answer) { Notice = notice; Answer = answer; }
        public CallbackKind Notice { get; }
        /// <summary>The login answer (or refusal) as JSON text for LoginAccepted and LoginFailed; else null.</summary>
        public string Answer { get; }
    }

    public sealed class AlarmsEventArgs : EventArgs
    {
        internal AlarmsEventArgs(IReadOnlyList<AlarmRecord> alarms) { Alarms = alarms; }
        public IReadOnlyList<AlarmRecord> Alarms { get; }
    }

    public sealed class AlarmDealEventArgs : EventArgs
    {
        internal AlarmDealEventArgs(AlarmDeal deal) { Deal = deal; }
        public AlarmDeal Deal { get; }
    }

    public sealed class GpsEventArgs : EventArgs
    {
        internal GpsEventArgs(IReadOnlyList<GpsRecord> records) { Records = records; }
        public IReadOnlyList<GpsRecord> Records { get; }
    }

    public sealed class DeviceOnlineEventArgs : EventArgs
    {
        internal DeviceOnlineEventArgs(IReadOnlyList<DeviceStatus> devices) { Devices = devices; }
        public IReadOnlyList<DeviceStatus> Devices { get; }
    }
}
