// The binding against tarvo-sim: a whole session, requests by handle, events and failures.
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Tarvo;

sealed class ClientTests : IDisposable
{
    readonly Simulator sim = new Simulator();
    readonly TarvoClient client = new TarvoClient(Simulator.Library);
    readonly BlockingCollection<EventArgs> events = new BlockingCollection<EventArgs>();

    public ClientTests()
    {
        client.AlarmsReceived += (sender, e) => events.Add(e);
        client.AlarmDealt += (sender, e) => events.Add(e);
        client.GpsReceived += (sender, e) => events.Add(e);
        client.DeviceOnlineChanged += (sender, e) => events.Add(e);
        client.CallbackReceived += (sender, e) => events.Add(e);
        client.Init();
    }

    public void Dispose()
    {
        client.Dispose();
        sim.Dispose();
    }

    LoginAnswer LogIn() => client.Login("127.0.0.1", sim.GatewayPort, "dispatch", sim.Password);

    T WaitFor<T>(Func<T, bool> matches) where T : EventArgs
    {
        DateTime end = DateTime.UtcNow + Simulator.Deadline;
        while (events.TryTake(out EventArgs next, end - DateTime.UtcNow > TimeSpan.Zero ? end - DateTime.UtcNow : TimeSpan.Zero))
        {
            if (next is T wanted && matches(wanted)) return wanted;
        }
        throw new TimeoutException($"no {typeof(T).Name} came");
    }

    static async Task<string> AnswerOf(TarvoRequest request) => await request;

    static Dictionary<string, object> Parsed(string answer) => (Dictionary<string, object>)TarvoJson.Parse(answer);

    static List<object> DevicesOf(string answer) =>
        ((List<object>)Parsed(answer)["d"]).Select(record => ((Dictionary<string, object>)record)["devid"]).ToList();

    [Test]
    public void AWholeSession()
    {
        Check.True(LogIn().ClientId > 0, "the login answer carries the client id");
        Check.True(client.IsConnected, "connected after the login");

        client.Command("startrecvalmandquery");
        AlarmRecord stored = WaitFor<AlarmsEventArgs>(e => e.Alarms.Any(alarm => alarm.AlarmId == "A-1")).Alarms[0];
        Check.True(stored.IsStored, "a stored alarm is marked");
        sim.Control("fleet alarm");
        AlarmRecord pushed = WaitFor<AlarmsEventArgs>(e => e.Alarms.Any(alarm => alarm.AlarmId == "A-2")).Alarms[0];
        Check.Equal("BUS-101", pushed.DeviceId, "the alarm's device");
        Check.Equal("{\"text\":\"panic button\"}", TarvoJson.Write(pushed.AlarmInfo), "the alarm's info");

        client.Command("addalmsub", new { gidl = new[] { "north" } });
        Check.Equal("north", ((List<object>)Parsed(client.Command("queryalmsub"))["gidl"]).Single(), "the subscribed group");
        client.Command("dealalarm", new Dictionary<string, object>
        {
            ["alarmidl"] = new[] { "A-2" }, ["dealtype"] = 1, ["alarmdes"] = "driver called",
        });
        Check.Equal("A-2", WaitFor<AlarmDealEventArgs>(e => true).Deal.AlarmIds.Single(), "the dealt alarm");

        Check.Equal("BUS-101", DevicesOf(client.Command("getlastgps", new { didl = new[] { "BUS-101" } })).Single(), "a blocking query");
        TarvoRequest request = client.Request("getlastgps", new { didl = new[] { "BUS-101" } });
        Check.True(request.Handle != 0, "a request has a handle");
        Task<string> awaited = AnswerOf(request);
        Check.True(awaited.Wait(Simulator.Deadline), "the request's answer came");
        Check.Equal("BUS-101", DevicesOf(awaited.Result).Single(), "the request's answer");
        var released = Check.Throws<TarvoException>(() => client.Command("getresult", new { handle = request.Handle }), "handle after the answer");
        Check.Equal((int)ResultCode.RC_BAD_HANDLE, released.Code, "the handle was released");

        client.Command("recvdevonline");  // answered with every device's status first
        WaitFor<DeviceOnlineEventArgs>(e => true);
        sim.Control("fleet online");
        DeviceStatus online = WaitFor<DeviceOnlineEventArgs>(e => e.Devices.Count == 1).Devices[0];
        Check.Equal("TRK-202 online", online.ToString(), "the online change");
        client.Command("dyngpssub", new { gidl = new[] { "north" } });
        sim.Control("fleet gps");
        Check.Equal("BUS-101", WaitFor<GpsEventArgs>(e => true).Records[0].DeviceId, "the GPS record's device");

        client.Logout();
        WaitFor<CallbackEventArgs>(e => e.Kind == CallbackKind.ThreadEnding);
        Check.True(!client.IsConnected, "not connected after the logout");
        client.Dispose();
        var after = Check.Throws<TarvoException>(() => client.Command("startrecvalm"), "a command after Dispose");
        Check.Equal("RC_NOT_INIT", after.CodeName, "the library is stopped");
    }

    [Test]
    public void ARefusedLoginThrowsItsCodeWithoutThePassword()
    {
        var refused = Check.Throws<LoginRefusedException>(
            () => client.Login("127.0.0.1", sim.GatewayPort, "dispatch", "wrong-secret"), "a wrong password");
        Check.True(!client.IsConnected, "a refused login leaves no session");
        Check.Equal((int)ResultCode.RC_LOGIN_REJECTED, refused.Code, "the code");
        Check.Equal("RC_LOGIN_REJECTED", refused.CodeName, "the code's name");
        Check.True(!(refused.ToString() + client).Contains("wrong-secret"), "the password does not show");
        Check.True(LogIn().ClientId > 0, "the next login succeeds");
    }

    [Test]
    public void ThePlatformsErrorsAndTimeOutsReachTheCaller()
    {
        LogIn();
        sim.Control("plan ap qlgps error 5");
        var blocking = Check.Throws<TarvoException>(() => client.Command("getlastgps", new { didl = new[] { "BUS-101" } }), "a blocking query");
        Check.Equal("errorcode 5", blocking.CodeName, "the platform's code");
        var byHandle = Check.Throws<AggregateException>(
            () => client.Request("getlastgps", new { didl = new[] { "BUS-101" } }).Answer.Wait(Simulator.Deadline), "a request");
        Check.Equal(5, ((TarvoException)byHandle.InnerException).Code, "the request's code");

        sim.Control("plan ap qlgps none");
        TarvoRequest unanswered = client.Request("getlastgps", new { didl = new[] { "BUS-101" }, timeout = 1 });
        var timedOut = Check.Throws<AggregateException>(() => unanswered.Answer.Wait(Simulator.Deadline), "an unanswered request");
        Check.Equal((int)ResultCode.RC_TIMEOUT, ((TarvoException)timedOut.InnerException).Code, "the time-out");
    }

    [Test]
    public void LogoutCancelsTheRequestsStillWaiting()
    {
        LogIn();
        sim.Control("plan ap qlgps none");
        TarvoRequest request = client.Request("getlastgps", new { didl = new[] { "BUS-101" } });
        client.Logout();
        Check.True(request.Answer.IsCanceled, "the request was cancelled");
        var released = Check.Throws<TarvoException>(() => client.Command("getresult", new { handle = request.Handle }), "its handle");
        Check.Equal((int)ResultCode.RC_BAD_HANDLE, released.Code, "the handle was released");
    }

    [Test]
    public void CallbacksSurviveGarbageCollection()
    {
        const int pushes = 200;
        var arrived = new CountdownEvent(pushes);
        client.GpsReceived += (sender, e) => { if (!arrived.IsSet) arrived.Signal(); };
        LogIn();
        client.Command("dyngpssub", new { didl = new[] { "BUS-101" } });
        for (int number = 0; number < pushes; number++)
        {
            sim.Control($"gps BUS-101 {{\"lat\": 59.{number}, \"lng\": 24.75}}");
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        Check.True(arrived.Wait(Simulator.Deadline), "every position arrived");
    }

    [Test]
    public void HandlersMayFailButNotStopTheSession()
    {
        var refusals = new BlockingCollection<Exception>();
        var failures = new BlockingCollection<Exception>();
        client.HandlerFailed += (sender, e) => failures.Add(e.Exception);
        client.ConnectionChanged += (sender, e) =>
        {
            if (e.Notice != CallbackKind.LoginAccepted) return;
            try { client.Logout(); }
            catch (InvalidOperationException error) { refusals.Add(error); }
            throw new ApplicationException("a handler's own fault");
        };
        LogIn();
        Check.True(refusals.TryTake(out _, Simulator.Deadline), "Logout in a handler is refused (it would deadlock)");
        Check.True(failures.TryTake(out Exception failure, Simulator.Deadline) && failure is ApplicationException, "the fault was reported");
        Check.True(client.IsConnected, "the session goes on");
    }

    [Test]
    public void WaitingForAnAnswerInAHandlerFailsAtOnce()
    {
        LogIn();
        sim.Control("plan ap qlgps none");
        TarvoRequest request = client.Request("getlastgps", new { didl = new[] { "BUS-101" } });
        var refusals = new BlockingCollection<Exception>();
        client.AlarmsReceived += (sender, e) =>
        {
            if (refusals.Count > 0) return;
            try { _ = request.Answer.Result; }
            catch (Exception error) { refusals.Add(error); }
        };
        client.Command("startrecvalmandquery");
        Check.True(refusals.TryTake(out Exception refusal, TimeSpan.FromTicks(Simulator.Deadline.Ticks / 2)), "the wait failed at once");
        Check.True(refusal is InCallbackException && refusal.Message.Contains("delivers"), "the refusal says why: " + refusal);
        Check.True(!request.Answer.IsCompleted, "outside a handler the answer is still awaited");
    }

    [Test]
    public void IsConnectedFollowsTheReloginsThatRaiseNoEvent()
    {
        LogIn();
        Check.True(client.IsConnected, "logged in");
        sim.Control("logins off");
        sim.Control("close");
        Check.True(Check.Eventually(() => Convert.ToInt64(client.SessionState()["connectsmade"]) == 2), "connected again");
        Check.True(!client.IsConnected, "connected again, the relogin unanswered");
        sim.Control("logins on");
        sim.Control("close");
        Check.True(Check.Eventually(() => client.IsConnected), "an accepted relogin");
        client.Logout();
        Check.True(!client.IsConnected, "logged out");
    }

    [Test]
    public void DebugLinesReachTheSinkWithThePasswordMasked()
    {
        var lines = new ConcurrentQueue<string>();
        TarvoClient.SetDebugSink(lines.Enqueue, Simulator.Library);
        try { LogIn(); }
        finally { TarvoClient.SetDebugSink(null, Simulator.Library); }
        string text = string.Concat(lines);
        Check.True(text.Contains("\"password\":\"***\""), "the password is masked");
        Check.True(!text.Contains(sim.Password.Substring(4)), "the password does not show");
    }
}
