using System.Collections.Generic;
using System.Threading;

namespace Tarvo
{
    /// <summary>
    /// Methods for the everyday commands, with their members named and typed as the platform
    /// names them; each runs <see cref="TarvoClient.Command"/> and returns its answer text.
    /// </summary>
    public sealed partial class TarvoClient
    {
        /// <summary>Receives pushed alarms; with STORED the ones stored while nobody was logged in first.</summary>
        public string StartAlarms(bool stored = true, CancellationToken cancellation = default(CancellationToken)) =>
            Command(stored ? "startrecvalmandquery" : "startrecvalm", null, cancellation);

        public string StopAlarms(CancellationToken cancellation = default(CancellationToken)) =>
            Command("stoprecvalm", null, cancellation);

        /// <summary>Adds an alarm subscription by groups, devices and alarm types ("addalmsub").</summary>
        public string SubscribeAlarms(IEnumerable<string> groups = null, IEnumerable<string> devices = null,
                                      IEnumerable<int> alarmTypes = null, CancellationToken cancellation = default(CancellationToken)) =>
            Command("addalmsub", new { gidl = groups ?? new string[0], didl = devices ?? new string[0], alarmtypel = alarmTypes ?? new int[0] }, cancellation);

        public string UnsubscribeAlarms(IEnumerable<string> groups = null, IEnumerable<string> devices = null,
                                        IEnumerable<int> alarmTypes = null, CancellationToken cancellation = default(CancellationToken)) =>
            Command("delalmsub", new { gidl = groups ?? new string[0], didl = devices ?? new string[0], alarmtypel = alarmTypes ?? new int[0] }, cancellation);

        /// <summary>The subscribed groups and devices ("queryalmsub").</summary>
        public string AlarmSubscriptions(CancellationToken cancellation = default(CancellationToken)) =>
            Command("queryalmsub", null, cancellation);

        /// <summary>Marks alarms as dealt with ("dealalarm"); the deal notice comes as <see cref="AlarmDealt"/>.</summary>
        public string DealAlarms(IEnumerable<string> alarmIds, int dealType, string description = "",
                                 CancellationToken cancellation = default(CancellationToken)) =>
            Command("dealalarm", new { alarmidl = alarmIds, dealtype = dealType, alarmdes = description }, cancellation);

        /// <summary>The last position of each device ("getlastgps").</summary>
        public string LastGps(IEnumerable<string> devices, CancellationToken cancellation = default(CancellationToken)) =>
            Command("getlastgps", new { didl = devices }, cancellation);

        /// <summary>Streams the positions of groups and devices as <see cref="GpsReceived"/> ("dyngpssub").</summary>
        public string FollowGps(IEnumerable<string> groups = null, IEnumerable<string> devices = null,
                                CancellationToken cancellation = default(CancellationToken)) =>
            Command("dyngpssub", new { gidl = groups ?? new string[0], didl = devices ?? new string[0] }, cancellation);

        public string StopGps(CancellationToken cancellation = default(CancellationToken)) =>
            Command("dyngpsunsub", null, cancellation);

        /// <summary>Streams devices going online and offline as <see cref="DeviceOnlineChanged"/> ("recvdevonline").</summary>
        public string FollowOnline() => Command("recvdevonline");

        public string StopOnline() => Command("stopdevonline");

        /// <summary>The online status of each device now ("getdevonline").</summary>
        public string DevicesOnline(IEnumerable<string> devices, CancellationToken cancellation = default(CancellationToken)) =>
            Command("getdevonline", new { didl = devices }, cancellation);

        /// <summary>The days of MONTH ("2024-05") with recordings of DEVICE ("getcalendar").</summary>
        public string StorageCalendar(string device, string month, int fileType = 0, CancellationToken cancellation = default(CancellationToken)) =>
            Command("getcalendar", new { devid = device, querytime = month, filetype = fileType }, cancellation);

        /// <summary>The days with video from START to END ("query_recmonth").</summary>
        public string RecordMonth(string terminal, System.DateTime start, System.DateTime end,
                                  CancellationToken cancellation = default(CancellationToken)) =>
            Command("query_recmonth", new { terid = terminal, starttime = start, endtime = end }, cancellation);

        /// <summary>The groups and devices of the organisation ("getdevsitetree"), from the login's web service.</summary>
        public string DeviceTree(CancellationToken cancellation = default(CancellationToken)) =>
            Command("getdevsitetree", null, cancellation);
    }
}
