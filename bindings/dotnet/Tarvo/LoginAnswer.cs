using System.Collections.Generic;
using static Tarvo.JsonMembers;

namespace Tarvo
{
    /// <summary>The gateway's answer to an accepted login.</summary>
    public sealed class LoginAnswer
    {
        internal LoginAnswer(string text)
        {
            Text = text ?? "";
            IReadOnlyDictionary<string, object> members = JsonMembers.Object(TarvoJson.ParseOrNull(Text));
            ClientId = Integer(members, "clientid");
            KeepAliveSeconds = (int)Integer(members, "keeplive");
        }

        public long ClientId { get; }
        /// <summary>The keep-alive interval the gateway announced ("keeplive").</summary>
        public int KeepAliveSeconds { get; }
        /// <summary>The whole answer as JSON text.</summary>
        public string Text { get; }

        public override string ToString() => Text;
    }
}
