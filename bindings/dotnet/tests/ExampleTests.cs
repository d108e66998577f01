// The console example, run as a user runs it, against tarvo-sim.
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;

sealed class ExampleTests
{
    [Test]
    public void TheExampleFollowsAlarms()
    {
        string example = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "FollowAlarms.exe");
        using (var sim = new Simulator())
        {
            var start = new ProcessStartInfo("mono", $"\"{example}\" 127.0.0.1 {sim.GatewayPort} dispatch")
            {
                UseShellExecute = false, RedirectStandardInput = true, RedirectStandardOutput = true,
            };
            start.EnvironmentVariables["TARVO_PASSWORD"] = sim.Password;
            var output = new BlockingCollection<string>();
            using (Process process = Process.Start(start))
            {
                process.OutputDataReceived += (sender, e) => { if (e.Data != null) output.Add(e.Data); };
                process.BeginOutputReadLine();
                WaitForLines(output, "logged in as client", "following alarms", "stored alarm A-1 of BUS-101");
                sim.Control("fleet alarm");
                WaitForLines(output, "alarm alarm A-2 of BUS-101, type 2, ");
                process.StandardInput.Close();  // like pressing Enter
                Check.True(process.WaitForExit((int)Simulator.Deadline.TotalMilliseconds), "the example ended");
                Check.Equal(0, process.ExitCode, "the example's exit status");
            }
        }
    }

    /// <summary>Waits until lines starting with each of STARTS came, in any order.</summary>
    static void WaitForLines(BlockingCollection<string> output, params string[] starts)
    {
        var missing = new List<string>(starts);
        DateTime end = DateTime.UtcNow + Simulator.Deadline;
        while (missing.Count > 0 && output.TryTake(out string line, (int)Math.Max(0, (end - DateTime.UtcNow).TotalMilliseconds)))
            missing.RemoveAll(start => line.StartsWith(start));
        if (missing.Count > 0) throw new TimeoutException($"the example showed no line '{missing[0]}...'");
    }
}
