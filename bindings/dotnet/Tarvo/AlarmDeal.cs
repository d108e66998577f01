using System.Collections.Generic;
using System.Linq;
using static Tarvo.JsonMembers;

namespace Tarvo
{
    /// <summary>The notice that alarms were dealt with.</summary>
    public sealed class AlarmDeal
    {
        internal AlarmDeal(IReadOnlyDictionary<string, object> members)
        {
            User = Text(members, "user");
            AlarmIds = JsonMembers.Array(Member(members, "aidl")).Select(id => id as string ?? "").ToList();
            DealType = (int)Integer(members, "dealtype");
            Time = Text(members, "time");
            MarkInfo = Text(members, "markinfo");
        }

        public string User { get; }
        public IReadOnlyList<string> AlarmIds { get; }
        public int DealType { get; }
        public string Time { get; }
        public string MarkInfo { get; }

        public override string ToString() => $"{string.Join(",", AlarmIds)} dealt by {User}: {MarkInfo}";
    }
}
