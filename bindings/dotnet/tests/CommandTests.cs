// The check of every command's members against the table of commands, and values JSON writes as texts.
using System;
using Tarvo;

sealed class CommandTests : IDisposable
{
    readonly Simulator sim = new Simulator();
    readonly TarvoClient client = new TarvoClient(Simulator.Library);

    public CommandTests()
    {
        client.Init();
        client.Login("127.0.0.1", sim.GatewayPort, "dispatch", sim.Password);
    }

    public void Dispose()
    {
        client.Dispose();
        sim.Dispose();
    }

    [Test]
    public void MistakesAreRefusedWithWhatTheCommandTakes()
    {
        var cases = new[]
        {
            new { Key = "getlastgps", Members = (object)new { didl = "BUS-101" }, Says = "'didl' is an array of texts, not String" },
            new { Key = "dealalarm", Members = (object)new { alarmid = new[] { "A-2" }, dealtype = 1 }, Says = "no member 'alarmid' (its members: alarmdes, alarmidl, alarmtype," },
            new { Key = "getcalendar", Members = (object)new { devid = "BUS-101", filetype = "1" }, Says = "'filetype' is a JSON integer" },
            new { Key = "query_recmonth", Members = (object)new { terid = 1001 }, Says = "'terid' is a JSON text, not Int32" },
        };
        foreach (var test in cases)
        {
            var refused = Check.Throws<BadCommandException>(() => client.Command(test.Key, test.Members), test.Key);
            Check.True(refused.Message.Contains(test.Says), $"{test.Key}: '{refused.Message}' says {test.Says}");
            Check.Throws<BadCommandException>(() => client.Request(test.Key, test.Members), test.Key + " by handle");
        }
        string answer = client.Command("getlastgps", new { didl = new[] { "BUS-101" } }, uncheckedMembers: new { newmember = 1 });
        Check.True(answer.Contains("BUS-101"), "members the platform added go unchecked");
    }

    [Test]
    public void TypedCommandsReachThePlatform()
    {
        Check.True(client.LastGps(new[] { "BUS-101" }).Contains("BUS-101"), "LastGps");
        client.SubscribeAlarms(groups: new[] { "north" });
        Check.True(client.AlarmSubscriptions().Contains("north"), "the subscribed group");
        client.StartAlarms();
        client.DealAlarms(new[] { "A-1" }, 1, "driver called");
        Check.True(client.StorageCalendar("BUS-101", "2024-05").Contains("2024-05"), "StorageCalendar");
    }

    [Test]
    public void GuidsAndTimesAreWrittenAsTexts()
    {
        var id = new Guid("0f8fad5b-d9cb-469f-a165-70867728950e");
        var time = new DateTime(2024, 5, 1, 8, 30, 0);
        Check.Equal("{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"starttime\":\"2024-05-01 08:30:00\"}",
                    TarvoJson.Write(new { id, starttime = time }), "a Guid and a DateTime");
        Check.Equal("\"2024-05-01 08:30:00\"", TarvoJson.Write(new DateTimeOffset(time, TimeSpan.FromHours(3))), "a DateTimeOffset");
        Check.Throws<ArgumentException>(() => TarvoJson.Write(new object()), "an object with nothing to write");
        string answer = client.Command("getcalendar", new { devid = "BUS-101", querytime = time });
        Check.True(answer.Contains("\"querytime\":\"2024-05-01 08:30:00\""), "a time reaches the gateway as text: " + answer);
    }
}
