using System.Collections.Generic;
using static Tarvo.JsonMembers;

namespace Tarvo
{
    /// <summary>One pushed record of class 0: a device's GPS position among them.</summary>
    public sealed class GpsRecord
    {
        internal GpsRecord(IReadOnlyDictionary<string, object> members)
        {
            Members = members;
            DeviceId = Text(members, "devid");
        }

        public string DeviceId { get; }
        /// <summary>"gps" as parsed JSON (for a position: "lat", "lng", "speed", "dir").</summary>
        public object Gps => Member(Members, "gps");
        /// <summary>Every member of the record.</summary>
        public IReadOnlyDictionary<string, object> Members { get; }

        public override string ToString() => $"device {DeviceId} at {TarvoJson.Write(Gps)}";
    }
}
