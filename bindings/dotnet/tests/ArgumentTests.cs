// Bad arguments throw in the binding, before anything reaches the library.
using System;
using System.Collections;
using System.Collections.Concurrent;
using Tarvo;

sealed class ArgumentTests : IDisposable
{
    readonly ConcurrentQueue<string> lines = new ConcurrentQueue<string>();
    readonly TarvoClient client = new TarvoClient(Simulator.Library);

    public ArgumentTests() => TarvoClient.SetDebugSink(lines.Enqueue, Simulator.Library);

    public void Dispose()
    {
        TarvoClient.SetDebugSink(null, Simulator.Library);
        client.Dispose();
    }

    [Test]
    public void BadArgumentsThrowWithoutReachingTheLibrary()
    {
        Check.Throws<ArgumentNullException>(() => client.Command(null), "a null key");
        Check.Throws<ArgumentException>(() => client.Command(""), "an empty key");
        Check.Throws<ArgumentException>(() => client.Command("uninit"), "a command the client runs itself");
        Check.Throws<ArgumentException>(() => client.Request("loginserver"), "a command the client runs itself");
        Check.Throws<ArgumentException>(() => client.Request("getlastgps", new { block = 1 }), "a request that blocks");
        Check.Throws<ArgumentException>(() => client.Request("getlastgps", new { callback = 1234 }), "a request with its own callback");
        Check.Throws<ArgumentException>(() => client.Command("getlastgps", new Hashtable { [1] = "x" }), "a member name that is no text");
        Check.Throws<ArgumentException>(() => client.Command("getlastgps", new { lat = double.NaN }), "NaN");
        Check.Throws<ArgumentException>(() => client.Command("getlastgps", "{\"didl\":[\"BUS-101\"]}"), "a JSON text as the members");
        Check.Throws<ArgumentException>(() => client.Request("getlastgps", new { lat = double.NaN }), "a request with NaN");
        Check.Throws<ArgumentOutOfRangeException>(() => client.Login("127.0.0.1", 0, "user", "pw"), "port 0");
        Check.Throws<ArgumentOutOfRangeException>(() => client.Login("127.0.0.1", 65536, "user", "pw"), "port 65536");
        Check.Throws<ArgumentException>(() => client.Login("", 7000, "user", "pw"), "an empty host");
        Check.Throws<ArgumentNullException>(() => client.Login("127.0.0.1", 7000, "user", null), "a null password");
        Check.Throws<ArgumentOutOfRangeException>(() => client.Login("127.0.0.1", 7000, "user", "pw", timeout: TimeSpan.Zero), "no time to wait");
        Check.Equal(0, lines.Count, "lines the library logged for the bad calls");
    }

    [Test]
    public void TheLibrarysRefusalsThrowWithTheirCodeAndName()
    {
        var notInit = Check.Throws<TarvoException>(() => client.Command("getlastgps", new { didl = new[] { "BUS-101" } }), "before Init");
        Check.Equal("RC_NOT_INIT", notInit.CodeName, "before Init");
        client.Init();
        var unknown = Check.Throws<TarvoException>(() => client.Command("nosuchcommand"), "an unknown command");
        Check.Equal((int)ResultCode.RC_BAD_COMMAND, unknown.Code, "an unknown command");
        var idle = Check.Throws<TarvoException>(() => client.Request("getlastgps", new { didl = new[] { "BUS-101" } }), "no session");
        Check.Equal("RC_NOT_CONNECTED", idle.CodeName, "no session");
    }

    [Test]
    public void TextThatLooksLikeJsonStaysAText()
    {
        client.Init();
        var refused = Check.Throws<TarvoException>(() => client.Command("\"}, \"key\": \"uninit\", \"x\": {\""), "a key with quotes");
        Check.Equal((int)ResultCode.RC_BAD_COMMAND, refused.Code, "the whole text is the key");
        Check.True(string.Concat(lines).Contains("\"key\":\"\\\"}, \\\"key\\\": \\\"uninit\\\""), "the key went in escaped");
    }
}
