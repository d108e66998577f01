using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;

namespace Tarvo
{
    /// <summary>
    /// The library's commands with the members they read and their JSON types (commands.json,
    /// which the Python binding reads too, built into this assembly), and the check of a
    /// command's members against it.
    /// </summary>
    internal static class CommandTable
    {
        static readonly Dictionary<string, object> Types;
        static readonly Dictionary<string, object> Commands;

        static CommandTable()
        {
            using (Stream stream = Assembly.GetExecutingAssembly().GetManifestResourceStream("Tarvo.commands.json"))
            using (var reader = new StreamReader(stream))
            {
                var table = (Dictionary<string, object>)TarvoJson.Parse(reader.ReadToEnd());
                Types = (Dictionary<string, object>)table["types"];
                Commands = (Dictionary<string, object>)table["commands"];
            }
        }

        /// <summary>
        /// Throws <see cref="BadCommandException"/> for a member KEY does not read, or one of the
        /// wrong JSON type; a command the table does not hold is left to the library.
        /// </summary>
        public static void Check(string key, Dictionary<string, object> members)
        {
            if (!Commands.TryGetValue(key, out object found)) return;
            var entry = (Dictionary<string, object>)found;
            var known = (Dictionary<string, object>)entry["members"];
            bool open = entry.TryGetValue("open", out object flag) && flag is bool b && b;
            foreach (KeyValuePair<string, object> member in members)
            {
                if (!known.TryGetValue(member.Key, out object kind))
                {
                    if (open) continue;
                    string names = known.Count == 0 ? "none" : string.Join(", ", known.Keys.OrderBy(name => name, StringComparer.Ordinal));
                    throw Refusal(key, $"{key} has no member '{member.Key}' (its members: {names}); members the platform added go in uncheckedMembers");
                }
                if (!Matches((string)kind, member.Value))
                    throw Refusal(key, $"member '{member.Key}' is {Types[(string)kind]}, not {(member.Value == null ? "null" : member.Value.GetType().Name)}");
            }
        }

        static BadCommandException Refusal(string key, string why) =>
            new BadCommandException((int)ResultCode.RC_BAD_COMMAND, key, why);

        static bool Matches(string kind, object value)
        {
            switch (kind)
            {
                case "text": return TarvoJson.IsText(value);
                case "integer": return TarvoJson.IsInteger(value);
                case "ids": return IsArray(value) && ((IEnumerable)value).Cast<object>().All(TarvoJson.IsText);
                case "array": return IsArray(value);
                case "object": return value is IDictionary || (value != null && !(value is IEnumerable) && !(value is IConvertible));
                default: return true;
            }
        }

        static bool IsArray(object value) => value is IEnumerable && !(value is string) && !(value is IDictionary);
    }
}
