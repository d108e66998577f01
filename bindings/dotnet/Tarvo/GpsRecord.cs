using System.Collections.Generic;

namespace Tarvo
{
    /// <summary>One pushed record of class 0: a device's GPS position among them.</summary>
    public sealed class GpsRecord : DeviceRecord
    {
        internal GpsRecord(IReadOnlyDictionary<string, object> members) : base(members) { }

        public override string ToString() => $"device {DeviceId} at {TarvoJson.Write(Gps)}";
    }
}
