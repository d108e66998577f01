using System;
using System.Collections.Generic;
using System.Linq;

namespace Tarvo
{
    /// <summary>Members of a parsed JSON object by their type: another type counts as absent.</summary>
    internal static class JsonMembers
    {
        static readonly IReadOnlyDictionary<string, object> NoMembers = new Dictionary<string, object>();

        public static IReadOnlyDictionary<string, object> Object(object value) =>
            value as Dictionary<string, object> ?? NoMembers;

        public static object Member(IReadOnlyDictionary<string, object> members, string name) =>
            members.TryGetValue(name, out object value) ? value : null;

        public static string Text(IReadOnlyDictionary<string, object> members, string name) =>
            Member(members, name) as string ?? "";

        public static long Integer(IReadOnlyDictionary<string, object> members, string name)
        {
            object value = Member(members, name);
            if (value is long n) return n;
            return value is bool b && b ? 1 : 0;
        }

        public static bool Flag(IReadOnlyDictionary<string, object> members, string name) =>
            Member(members, name) is bool b ? b : Integer(members, name) != 0;

        public static IReadOnlyList<object> Array(object value) =>
            value as List<object> ?? new List<object>();

        /// <summary>Each object element of an array, made into a record; other elements are skipped.</summary>
        public static IReadOnlyList<T> Records<T>(object value, Func<IReadOnlyDictionary<string, object>, T> make) =>
            Array(value).OfType<Dictionary<string, object>>().Select(members => make(members)).ToList();
    }
}
