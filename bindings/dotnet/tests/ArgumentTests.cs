// Bad arguments throw in the binding, before anything reaches the library.
using System;
using System.Collections;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Linq;
using System.Net;
using System.Net.Sockets;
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
        Check.Throws<ArgumentException>(() => client.Login("127.0.0.1", 7000, "user", "pw", tls: new LoginTls { CaFile = "" }), "an empty CA file");
        Check.Throws<ArgumentException>(() => client.Login("127.0.0.1", 7000, "user", "pw", tls: new LoginTls { ServerName = "" }), "an empty server name");
        Check.Equal(0, lines.Count, "lines the library logged for the bad calls");
    }

    [Test]
    public void TheTlsSettingsReachLoginserverOnlyWhenGiven()
    {
        client.Init();
        // A port that nothing answers on: bound, never listening.
        var unused = new Socket(AddressFamily.InterNetwork, SocketType.Stream, ProtocolType.Tcp);
        unused.Bind(new IPEndPoint(IPAddress.Loopback, 0));
        int port = ((IPEndPoint)unused.LocalEndPoint).Port;
        try
        {
            var cases = new[]
            {
                new { Tls = (LoginTls)null, Members = "" },
                new { Tls = new LoginTls { Gateway = true, Web = true, CaFile = "/ca/ours.pem", ServerName = "gw.example" },
                      Members = "\"tls\":1,\"tlscafile\":\"/ca/ours.pem\",\"tlsname\":\"gw.example\",\"webtls\":1" },
            };
            foreach (var test in cases)
            {
                while (lines.TryDequeue(out _)) { }
                Check.Throws<TarvoException>(() => client.Login("127.0.0.1", port, "user", "pw", timeout: TimeSpan.FromSeconds(0.5), tls: test.Tls), "nothing answers");
                string sent = string.Concat(lines);
                int at = sent.IndexOf("JsonCommand:{\"key\":\"loginserver\"", StringComparison.Ordinal);
                Check.True(at >= 0, "the login was logged");
                string login = sent.Substring(at, sent.IndexOf('\n', at) - at);
                var members = (Dictionary<string, object>)((Dictionary<string, object>)TarvoJson.Parse(login.Substring("JsonCommand:".Length)))["param"];
                string tls = string.Join(",", members.Keys.Where(name => name.Contains("tls")).OrderBy(name => name, StringComparer.Ordinal)
                                                          .Select(name => TarvoJson.Write(name) + ":" + TarvoJson.Write(members[name])));
                Check.Equal(test.Members, tls, "the TLS members of loginserver");
            }
        }
        finally { unused.Dispose(); }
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
