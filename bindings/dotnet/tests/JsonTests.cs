// The JSON texts the binding writes and reads.
using System;
using System.Collections.Generic;
using Tarvo;

sealed class JsonTests
{
    [Test]
    public void ValuesAreWrittenEscaped()
    {
        Check.Equal("\"a\\\"b\\\\c\\n\\t\\u0001é\"", TarvoJson.Write("a\"b\\c\n\t\u0001é"), "a text");
        Check.Equal("{\"key\":\"getlastgps\",\"param\":{\"didl\":[\"BUS-101\"],\"block\":1}}",
                    TarvoJson.Write(new { key = "getlastgps", param = new { didl = new[] { "BUS-101" }, block = 1 } }),
                    "an anonymous object");
        Check.Equal("{\"n\":null,\"yes\":true,\"big\":18446744073709551615,\"real\":0.5}",
                    TarvoJson.Write(new Dictionary<string, object> { ["n"] = null, ["yes"] = true, ["big"] = ulong.MaxValue, ["real"] = 0.5 }),
                    "a dictionary");
        Check.Equal("5", TarvoJson.Write(CallbackKind.Alarms), "an enum");
    }

    [Test]
    public void TextsAreReadBack()
    {
        var parsed = (Dictionary<string, object>)TarvoJson.Parse(
            " {\"d\":[{\"devid\":\"BUS-101\",\"y\":0}],\"z\":-1,\"f\":2.5e1,\"s\":\"\\u00e9\\\"\",\"t\":true,\"n\":null} ");
        Check.Equal("BUS-101", ((Dictionary<string, object>)((List<object>)parsed["d"])[0])["devid"], "a nested text");
        Check.Equal(-1L, parsed["z"], "an integer");
        Check.Equal(25.0, parsed["f"], "a real");
        Check.Equal("é\"", parsed["s"], "escapes");
        Check.Equal(true, parsed["t"], "a boolean");
        Check.True(parsed["n"] == null, "null");
    }

    [Test]
    public void TextsThatAreNoJsonAreRefused()
    {
        foreach (string text in new[] { "", "{", "[1,", "{\"a\" 1}", "\"open", "tru", "1 2", "{\"a\":1,}", "\"\\x\"", "-" })
            Check.Throws<FormatException>(() => TarvoJson.Parse(text), $"'{text}'");
    }
}
