using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;

namespace Tarvo
{
    /// <summary>
    /// The JSON texts of commands and answers. Parsing gives <see cref="Dictionary{TKey,TValue}"/>
    /// of string to object for objects, <see cref="List{T}"/> of object for arrays, string,
    /// long (or double for fractions and exponents), bool and null. Writing takes those, any
    /// <see cref="IDictionary"/>, any <see cref="IEnumerable"/>, numbers, enums (as numbers),
    /// <see cref="Guid"/> as its text, <see cref="DateTime"/> and <see cref="DateTimeOffset"/> as
    /// the platform's time text ("2024-05-01 08:30:00", as given: no conversion of zone) and other
    /// objects by their public properties (anonymous objects among them); an object without
    /// public properties is refused rather than written as {}.
    /// </summary>
    public static class TarvoJson
    {
        /// <summary>How the platform writes times.</summary>
        public const string TimeFormat = "yyyy-MM-dd HH:mm:ss";

        /// <summary>The compact JSON text of a value; every text is escaped.</summary>
        public static string Write(object value)
        {
            var text = new StringBuilder();
            WriteValue(text, value, 0);
            return text.ToString();
        }

        /// <summary>Parses one JSON value; throws <see cref="FormatException"/> when it is none.</summary>
        public static object Parse(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            var reader = new Reader(text);
            object value = reader.ReadValue(0);
            reader.SkipSpace();
            if (!reader.AtEnd) throw reader.Fault("text after the value");
            return value;
        }

        /// <summary>The parsed value, or null for no text or a text that is not JSON.</summary>
        internal static object ParseOrNull(string text)
        {
            if (text == null) return null;
            try { return Parse(text); }
            catch (FormatException) { return null; }
        }

        const int DeepestNesting = 256;

        static void WriteValue(StringBuilder text, object value, int depth)
        {
            if (depth > DeepestNesting) throw new ArgumentException("the value nests too deeply");
            if (value == null) text.Append("null");
            else if (value is string s) WriteString(text, s);
            else if (value is char c) WriteString(text, c.ToString());
            else if (value is Guid g) WriteString(text, g.ToString("D"));
            else if (value is DateTime t) WriteString(text, t.ToString(TimeFormat, CultureInfo.InvariantCulture));
            else if (value is DateTimeOffset o) WriteString(text, o.DateTime.ToString(TimeFormat, CultureInfo.InvariantCulture));
            else if (value is bool b) text.Append(b ? "true" : "false");
            else if (value is Enum e) text.Append(Convert.ToInt64(e, CultureInfo.InvariantCulture));
            else if (value is float f) WriteReal(text, f);
            else if (value is double d) WriteReal(text, d);
            else if (value is decimal m) text.Append(m.ToString(CultureInfo.InvariantCulture));
            else if (value is IConvertible n && IsInteger(n)) text.Append(Convert.ToString(n, CultureInfo.InvariantCulture));
            else if (value is IDictionary map) WriteObject(text, map, depth);
            else if (value is IEnumerable items) WriteArray(text, items, depth);
            else WriteProperties(text, value, depth);
        }

        /// <summary>True for what is written as a JSON text.</summary>
        internal static bool IsText(object value) =>
            value is string || value is char || value is Guid || value is DateTime || value is DateTimeOffset;

        /// <summary>True for what the library reads as an integer: integers, enums and booleans.</summary>
        internal static bool IsInteger(object value) =>
            value is bool || value is Enum || (value is IConvertible n && IsInteger(n));

        static bool IsInteger(IConvertible n)
        {
            switch (n.GetTypeCode())
            {
                case TypeCode.SByte: case TypeCode.Byte: case TypeCode.Int16: case TypeCode.UInt16:
                case TypeCode.Int32: case TypeCode.UInt32: case TypeCode.Int64: case TypeCode.UInt64:
                    return true;
                default: return false;
            }
        }

        static void WriteReal(StringBuilder text, double d)
        {
            if (double.IsNaN(d) || double.IsInfinity(d))
                throw new ArgumentException("JSON has no NaN or infinity");
            text.Append(d.ToString("R", CultureInfo.InvariantCulture));
        }

        static void WriteObject(StringBuilder text, IDictionary map, int depth)
        {
            text.Append('{');
            bool first = true;
            foreach (DictionaryEntry entry in map)
            {
                if (!(entry.Key is string name)) throw new ArgumentException("JSON member names are strings");
                WriteMember(text, name, entry.Value, depth, ref first);
            }
            text.Append('}');
        }

        static void WriteProperties(StringBuilder text, object value, int depth)
        {
            text.Append('{');
            bool first = true;
            foreach (KeyValuePair<string, object> member in PropertiesOf(value))
                WriteMember(text, member.Key, member.Value, depth, ref first);
            if (first) throw new ArgumentException($"a {value.GetType().Name} has no public properties to write as JSON");
            text.Append('}');
        }

        /// <summary>The members of a dictionary with string keys, or an object's public properties.</summary>
        internal static Dictionary<string, object> MembersOf(object value)
        {
            var members = new Dictionary<string, object>();
            if (value is IDictionary map)
            {
                foreach (DictionaryEntry entry in map)
                {
                    if (!(entry.Key is string name)) throw new ArgumentException("JSON member names are strings");
                    members[name] = entry.Value;
                }
            }
            else if (value is string || value is IEnumerable || value is IConvertible)
            {
                throw new ArgumentException($"the members are a dictionary or an object's properties, not {value.GetType().Name}");
            }
            else if (value != null)
            {
                foreach (KeyValuePair<string, object> member in PropertiesOf(value))
                    members[member.Key] = member.Value;
            }
            return members;
        }

        static IEnumerable<KeyValuePair<string, object>> PropertiesOf(object value)
        {
            foreach (PropertyInfo property in value.GetType().GetProperties(BindingFlags.Public | BindingFlags.Instance))
            {
                if (property.GetIndexParameters().Length == 0)
                    yield return new KeyValuePair<string, object>(property.Name, property.GetValue(value));
            }
        }

        static void WriteMember(StringBuilder text, string name, object value, int depth, ref bool first)
        {
            if (!first) text.Append(',');
            first = false;
            WriteString(text, name);
            text.Append(':');
            WriteValue(text, value, depth + 1);
        }

        static void WriteArray(StringBuilder text, IEnumerable items, int depth)
        {
            text.Append('[');
            bool first = true;
            foreach (object item in items)
            {
                if (!first) text.Append(',');
                first = false;
                WriteValue(text, item, depth + 1);
            }
            text.Append(']');
        }

        static void WriteString(StringBuilder text, string s)
        {
            text.Append('"');
            foreach (char c in s)
            {
                switch (c)
                {
                    case '"': text.Append("\\\""); break;
                    case '\\': text.Append("\\\\"); break;
                    case '\n': text.Append("\\n"); break;
                    case '\r': text.Append("\\r"); break;
                    case '\t': text.Append("\\t"); break;
                    default:
                        if (c < 0x20) text.Append("\\u").Append(((int)c).ToString("x4"));
                        else text.Append(c);
                        break;
                }
            }
            text.Append('"');
        }

        sealed class Reader
        {
            readonly string text;
            int at;

            public Reader(string text) { this.text = text; }

            public bool AtEnd => at >= text.Length;

            public FormatException Fault(string what) =>
                new FormatException($"not JSON: {what} at offset {at}");

            public void SkipSpace()
            {
                while (!AtEnd && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) at++;
            }

            public object ReadValue(int depth)
            {
                if (depth > DeepestNesting) throw Fault("too deep a nesting");
                SkipSpace();
                if (AtEnd) throw Fault("no value");
                switch (text[at])
                {
                    case '{': return ReadObject(depth);
                    case '[': return ReadArray(depth);
                    case '"': return ReadString();
                    case 't': return ReadWord("true", true);
                    case 'f': return ReadWord("false", false);
                    case 'n': return ReadWord("null", null);
                    default: return ReadNumber();
                }
            }

            Dictionary<string, object> ReadObject(int depth)
            {
                var members = new Dictionary<string, object>();
                at++;
                SkipSpace();
                if (Take('}')) return members;
                do
                {
                    SkipSpace();
                    if (AtEnd || text[at] != '"') throw Fault("no member name");
                    string name = ReadString();
                    SkipSpace();
                    if (!Take(':')) throw Fault("no ':'");
                    members[name] = ReadValue(depth + 1);
                    SkipSpace();
                } while (Take(','));
                if (!Take('}')) throw Fault("no '}'");
                return members;
            }

            List<object> ReadArray(int depth)
            {
                var items = new List<object>();
                at++;
                SkipSpace();
                if (Take(']')) return items;
                do
                {
                    items.Add(ReadValue(depth + 1));
                    SkipSpace();
                } while (Take(','));
                if (!Take(']')) throw Fault("no ']'");
                return items;
            }

            string ReadString()
            {
                var s = new StringBuilder();
                at++;
                while (!AtEnd && text[at] != '"')
                {
                    char c = text[at++];
                    if (c != '\\') { s.Append(c); continue; }
                    if (AtEnd) break;
                    char escaped = text[at++];
                    switch (escaped)
                    {
                        case '"': case '\\': case '/': s.Append(escaped); break;
                        case 'b': s.Append('\b'); break;
                        case 'f': s.Append('\f'); break;
                        case 'n': s.Append('\n'); break;
                        case 'r': s.Append('\r'); break;
                        case 't': s.Append('\t'); break;
                        case 'u':
                            if (at + 4 > text.Length ||
                                !int.TryParse(text.Substring(at, 4), NumberStyles.AllowHexSpecifier,
                                              CultureInfo.InvariantCulture, out int unit))
                                throw Fault("a bad \\u escape");
                            s.Append((char)unit);
                            at += 4;
                            break;
                        default: throw Fault("a bad escape");
                    }
                }
                if (!Take('"')) throw Fault("an unended string");
                return s.ToString();
            }

            object ReadWord(string word, object value)
            {
                if (string.CompareOrdinal(text, at, word, 0, word.Length) != 0) throw Fault("an unknown word");
                at += word.Length;
                return value;
            }

            object ReadNumber()
            {
                int start = at;
                if (!AtEnd && text[at] == '-') at++;
                bool real = false;
                while (!AtEnd && "0123456789.eE+-".IndexOf(text[at]) >= 0)
                {
                    real |= text[at] == '.' || text[at] == 'e' || text[at] == 'E';
                    at++;
                }
                string number = text.Substring(start, at - start);
                if (!real && long.TryParse(number, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out long whole))
                    return whole;
                if (double.TryParse(number, NumberStyles.Float, CultureInfo.InvariantCulture, out double d))
                    return d;
                at = start;
                throw Fault("no value");
            }

            bool Take(char c)
            {
                if (AtEnd || text[at] != c) return false;
                at++;
                return true;
            }
        }
    }
}
