using System.Collections.Generic;
using static Tarvo.JsonMembers;

namespace Tarvo
{
    /// <summary>A record the platform sent about one device, with every member it had.</summary>
    public abstract class DeviceRecord
    {
        internal DeviceRecord(IReadOnlyDictionary<string, object> members)
        {
            Members = members;
            DeviceId = Text(members, "devid");
        }

        public string DeviceId { get; }
        /// <summary>Every member of the record, parsed.</summary>
        public IReadOnlyDictionary<string, object> Members { get; }
        /// <summary>"gps" as parsed JSON (for a position: "lat", "lng", "speed", "dir").</summary>
        public object Gps => Member(Members, "gps");
    }
}
