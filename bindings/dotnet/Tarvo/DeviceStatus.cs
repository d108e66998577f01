using System;
using System.Collections.Generic;
using static Tarvo.JsonMembers;

namespace Tarvo
{
    /// <summary>A device's online status, as a device-online notice tells it.</summary>
    public sealed class DeviceStatus
    {
        internal DeviceStatus(string deviceId, int status)
        {
            DeviceId = deviceId;
            Status = status;
        }

        public string DeviceId { get; }
        /// <summary>The platform's status value: 1 online, 0 offline.</summary>
        public int Status { get; }

        /// <summary>The pairs of a notice {"terid": [ids], "status": [values]}.</summary>
        internal static IReadOnlyList<DeviceStatus> ListOf(object notice)
        {
            var members = JsonMembers.Object(notice);
            var ids = JsonMembers.Array(Member(members, "terid"));
            var values = JsonMembers.Array(Member(members, "status"));
            var list = new List<DeviceStatus>();
            for (int i = 0; i < Math.Min(ids.Count, values.Count); i++)
                list.Add(new DeviceStatus(ids[i] as string ?? "", values[i] is long value ? (int)value : 0));
            return list;
        }

        public override string ToString() => $"{DeviceId} {(Status != 0 ? "online" : "offline")}";
    }
}
