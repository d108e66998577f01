// A client's life: the end of the program without Dispose (a dropped client among them: it is
// collected), the one session, Dispose.
using System;
using System.Collections.Concurrent;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Tarvo;

sealed class LifecycleTests : IDisposable
{
    static readonly string[] Endings = { "initialised", "logged-in", "receiving-alarms", "dropped" };
    const int Runs = 20;

    readonly Simulator sim = new Simulator();

    public void Dispose() => sim.Dispose();

    LoginAnswer LogIn(TarvoClient client) => client.Login("127.0.0.1", sim.GatewayPort, "dispatch", sim.Password);

    [Test]
    public void AProgramThatEndsWithoutDisposeExits0()
    {
        string program = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "EndWithoutDispose.exe");
        var failures = new ConcurrentQueue<string>();
        // Under ASan the collector's conservative scan of the library's thread may keep a dropped client.
        string strictness = Environment.GetEnvironmentVariable("ASAN_OPTIONS") == null ? "strict" : "lenient";
        Parallel.For(0, Runs, new ParallelOptions { MaxDegreeOfParallelism = 4 }, number =>
        {
            string state = Endings[number % Endings.Length];
            var start = new ProcessStartInfo("mono", $"\"{program}\" {state} {sim.GatewayPort} \"{sim.Password.Replace("\\", "\\\\").Replace("\"", "\\\"")}\" {strictness}")
            {
                UseShellExecute = false, RedirectStandardError = true,
            };
            using (Process process = Process.Start(start))
            {
                string errors = process.StandardError.ReadToEnd();
                if (!process.WaitForExit((int)Simulator.Deadline.TotalMilliseconds))
                {
                    process.Kill();
                    failures.Enqueue($"run {number} ({state}) did not end");
                }
                else if (process.ExitCode != 0)
                    failures.Enqueue($"run {number} ({state}) exited {process.ExitCode}: {errors}");
            }
        });
        Check.Equal("", string.Join("; ", failures), "the runs that failed");
    }

    [Test]
    public void ASecondClientIsRefusedWhileTheFirstIsOpen()
    {
        using (var first = new TarvoClient(Simulator.Library))
        using (var second = new TarvoClient(Simulator.Library))
        {
            first.Init();
            LogIn(first);
            var refused = Check.Throws<SessionInUseException>(() => second.Init(), "a second Init");
            Check.True(refused.Message.Contains("dispose it first"), "the refusal says what to do");
            second.Dispose();  // a refused client is disposed without touching the session
            Check.True(first.IsConnected, "the first client's session goes on");
            first.Command("getlastgps", new { didl = new[] { "BUS-101" } });
        }
        using (var third = new TarvoClient(Simulator.Library))
        {
            third.Init();
            Check.True(LogIn(third).ClientId > 0, "the session is free once disposed");
        }
    }

    [Test]
    public void DisposeRunsOnceFromAnyThread()
    {
        var client = new TarvoClient(Simulator.Library);
        var refusals = new BlockingCollection<Exception>();
        client.AlarmsReceived += (sender, e) =>
        {
            try { client.Dispose(); }
            catch (InCallbackException error) { refusals.Add(error); }
        };
        client.Init();
        LogIn(client);
        client.Command("startrecvalmandquery");
        Check.True(refusals.TryTake(out _, Simulator.Deadline), "Dispose in a handler is refused (it would wait for itself)");
        Thread[] disposers = Enumerable.Range(0, 8).Select(_ => new Thread(client.Dispose)).ToArray();
        foreach (Thread disposer in disposers) disposer.Start();
        foreach (Thread disposer in disposers) Check.True(disposer.Join(Simulator.Deadline), "a Dispose ended");
        client.Dispose();
        Check.True(client.ToString().StartsWith("TarvoClient(disposed"), "disposed");
        Check.Throws<NotConnectedException>(() => client.Command("startrecvalm"), "a command after Dispose");
    }
}
