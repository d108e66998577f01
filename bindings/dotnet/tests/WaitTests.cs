// Waits: cancelling ends a blocking call at once, and the task forms end to end.
using System;
using System.Collections.Concurrent;
using System.Linq;
using System.Diagnostics;
using System.Threading;
using System.Threading.Tasks;
using Tarvo;

sealed class WaitTests : IDisposable
{
    static readonly TimeSpan CancelBound = TimeSpan.FromSeconds(0.5);
    // A cancelled login waits out its time in the library after the cancel, and the runtime
    // waits for it at exit, so it is short here; a cancelled command closes its handle, which
    // ends the library's wait at once.
    const int StallSeconds = 5;
    const int CommandStallSeconds = 20;
    static readonly TimeSpan ThreadEndBound = TimeSpan.FromSeconds(2);

    readonly Simulator sim = new Simulator();
    readonly TarvoClient client = new TarvoClient(Simulator.Library);

    public WaitTests() => client.Init();

    public void Dispose()
    {
        client.Dispose();
        sim.Dispose();
    }

    LoginAnswer LogIn(CancellationToken cancellation = default(CancellationToken)) =>
        client.Login("127.0.0.1", sim.GatewayPort, "dispatch", sim.Password, timeout: TimeSpan.FromSeconds(StallSeconds), cancellation: cancellation);

    string GpsOfBus(CancellationToken cancellation = default(CancellationToken)) =>
        client.Command("getlastgps", new { didl = new[] { "BUS-101" }, timeout = CommandStallSeconds }, cancellation);

    [Test]
    public void ACancelledCommandClosesItsHandleAndItsThreadEnds()
    {
        LogIn();
        sim.Control("plan ap qlgps none");
        var lines = new ConcurrentQueue<string>();
        TarvoClient.SetDebugSink(lines.Enqueue, Simulator.Library);
        try
        {
            using (var source = new CancellationTokenSource())
            {
                string before = sim.Control("frames");
                Task<string> waiting = client.CommandAsync("getlastgps", new { didl = new[] { "BUS-101" }, timeout = CommandStallSeconds }, source.Token);
                Check.True(Check.Eventually(() => sim.Control("frames") != before), "the request reached the gateway");
                source.Cancel();
                Check.Throws<AggregateException>(() => waiting.Wait(Simulator.Deadline), "a cancelled task");
            }
            // The cancel closed the handle, and the call's thread, its wait ended, closed it again as it left.
            Check.True(Check.Eventually(() => lines.Count(line => line.Contains("\"key\":\"closehandle\"")) >= 2, ThreadEndBound),
                       "the call's thread ended");
        }
        finally { TarvoClient.SetDebugSink(null, Simulator.Library); }
    }

    [Test]
    public void CancellingEndsABlockingCallAtOnceAndTheSessionGoesOn()
    {
        var cases = new[]
        {
            new { Name = "Command", Stall = "plan ap qlgps none", Call = (Action<CancellationToken>)(token => GpsOfBus(token)), Resume = "plan ap qlgps now" },
            new { Name = "Login", Stall = "logins off", Call = (Action<CancellationToken>)(token => LogIn(token)), Resume = "logins on" },
        };
        foreach (var test in cases)
        {
            if (test.Name == "Command") LogIn();
            sim.Control(test.Stall);
            var sinceCancel = new Stopwatch();
            using (var source = new CancellationTokenSource())
            using (new Timer(state => { sinceCancel.Start(); source.Cancel(); }, null, 300, Timeout.Infinite))
            {
                Check.Throws<OperationCanceledException>(() => test.Call(source.Token), test.Name);
                Check.True(sinceCancel.Elapsed < CancelBound, $"{test.Name} ended {sinceCancel.Elapsed} after the cancel");
            }
            sim.Control(test.Resume);
            if (test.Name == "Command") Check.True(GpsOfBus().Contains("BUS-101"), "a later command works");
            else Check.True(LogIn().ClientId > 0, "a later login works");
            client.Logout();
        }
    }

    [Test]
    public void TheTaskFormsEndToEnd()
    {
        Task<LoginAnswer> login = client.LoginAsync("127.0.0.1", sim.GatewayPort, "dispatch", sim.Password);
        Check.True(login.Wait(Simulator.Deadline) && login.Result.ClientId > 0, "LoginAsync");
        Task<string> answer = client.CommandAsync("getlastgps", new { didl = new[] { "BUS-101" } });
        Check.True(answer.Wait(Simulator.Deadline) && answer.Result.Contains("BUS-101"), "CommandAsync");
        Check.True(!answer.Result.EndsWith("\n"), "the answer text ends with its JSON");

        sim.Control("plan ap qlgps error 5");
        var failed = Check.Throws<AggregateException>(() => client.CommandAsync("getlastgps", new { didl = new[] { "BUS-101" } }).Wait(Simulator.Deadline), "a refusal");
        Check.Equal(5, ((TarvoException)failed.InnerException).Code, "the platform's code");

        sim.Control("plan ap qlgps none");
        using (var source = new CancellationTokenSource())
        {
            Task<string> waiting = client.CommandAsync("getlastgps", new { didl = new[] { "BUS-101" }, timeout = StallSeconds }, source.Token);
            source.Cancel();
            Check.Throws<AggregateException>(() => waiting.Wait(Simulator.Deadline), "a cancelled task");
            Check.True(waiting.IsCanceled, "the task is cancelled");
        }
        Check.Throws<ArgumentException>(() => client.CommandAsync("uninit"), "the checks run at once");
    }
}
