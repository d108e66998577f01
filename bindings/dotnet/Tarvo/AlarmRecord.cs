using System.Collections.Generic;
using static Tarvo.JsonMembers;

namespace Tarvo
{
    /// <summary>One alarm record as the platform sent it: pushed live, or stored while nobody was logged in.</summary>
    public sealed class AlarmRecord : DeviceRecord
    {
        internal AlarmRecord(IReadOnlyDictionary<string, object> members) : base(members)
        {
            AlarmId = Text(members, "alarmid");
            AlarmType = (int)Integer(members, "alarmtype");
            Time = Text(members, "time");
            IsStored = Flag(members, "hisalm");
        }

        public string AlarmId { get; }
        public int AlarmType { get; }
        public string Time { get; }
        /// <summary>True for an alarm stored at the platform while nobody was logged in.</summary>
        public bool IsStored { get; }
        /// <summary>"alarminfo" as parsed JSON (a dictionary, list, text, number or null).</summary>
        public object AlarmInfo => Member(Members, "alarminfo");
        /// <summary>"alarm" as parsed JSON.</summary>
        public object Alarm => Member(Members, "alarm");

        public override string ToString() => $"alarm {AlarmId} of {DeviceId}, type {AlarmType}, {Time}";
    }
}
