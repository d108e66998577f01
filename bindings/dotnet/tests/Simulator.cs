// tarvo-sim on free loopback ports with a small fleet, driven by its control lines.
using System;
using System.Collections.Concurrent;
using System.Diagnostics;
using System.IO;
using System.Security.Cryptography;

sealed class Simulator : IDisposable
{
    public static readonly TimeSpan Deadline = TimeSpan.FromSeconds(20);
    public static readonly string Library = Environment.GetEnvironmentVariable("TARVO_LIBRARY");

    const string Fleet = @"{
      ""users"": [""dispatch""],
      ""groups"": [{""gid"": ""north"", ""name"": ""North depot"", ""devices"": [""BUS-101""]}],
      ""devices"": [{""devid"": ""BUS-101"", ""online"": 1,
                   ""track"": [{""lat"": 59.4375, ""lng"": 24.75}, {""lat"": 59.5, ""lng"": 24.75}]},
                  {""devid"": ""TRK-202"", ""online"": 0}],
      ""storedalarms"": [{""alarmid"": ""A-1"", ""devid"": ""BUS-101"", ""alarmtype"": 3, ""y"": 1}],
      ""alarms"": [{""alarmid"": ""A-2"", ""devid"": ""BUS-101"", ""alarmtype"": 2, ""y"": 1,
                  ""alarminfo"": {""text"": ""panic button""}}],
      ""onlinechanges"": [{""devid"": ""TRK-202"", ""status"": 1}]
    }";

    readonly Process process;
    readonly string folder;
    readonly BlockingCollection<string> answers = new BlockingCollection<string>();

    public Simulator()
    {
        string program = Environment.GetEnvironmentVariable("TARVO_SIM");
        if (string.IsNullOrEmpty(program) || !File.Exists(program))
            throw new InvalidOperationException("TARVO_SIM names no tarvo-sim");
        folder = Path.Combine(Path.GetTempPath(), "tarvo-cs-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(folder);
        string fleet = Path.Combine(folder, "fleet.json");
        File.WriteAllText(fleet, Fleet);
        // The fleet's path is made here of a temporary folder and a GUID: quoting it is enough.
        process = Process.Start(new ProcessStartInfo(program, $"--fleet \"{fleet}\"")
        {
            UseShellExecute = false, RedirectStandardInput = true, RedirectStandardOutput = true,
        });
        process.OutputDataReceived += (sender, e) =>
        {
            if (e.Data != null && !e.Data.StartsWith("frame ")) answers.Add(e.Data);
        };
        process.BeginOutputReadLine();
        GatewayPort = PortOf(NextAnswer("gateway "));
        WebPort = PortOf(NextAnswer("web "));
        // Quotes and backslashes test that the binding writes JSON, not pasted text.
        var random = new byte[8];
        using (var generator = RandomNumberGenerator.Create()) generator.GetBytes(random);
        Password = "p\"w\\" + BitConverter.ToString(random).Replace("-", "");
        Control("fleet account dispatch " + Password);
    }

    public int GatewayPort { get; }
    public int WebPort { get; }
    /// <summary>The password of the fleet's user "dispatch".</summary>
    public string Password { get; }

    /// <summary>Runs one control line; returns its answer, failing on "error: ...".</summary>
    public string Control(string line)
    {
        process.StandardInput.WriteLine(line);
        process.StandardInput.Flush();
        string answer = NextAnswer("ok", "error");
        if (answer.StartsWith("error")) throw new Exception($"tarvo-sim: {line}: {answer}");
        return answer;
    }

    public void Dispose()
    {
        if (!process.HasExited)
        {
            process.StandardInput.WriteLine("quit");
            process.StandardInput.Close();
            if (!process.WaitForExit((int)Deadline.TotalMilliseconds)) process.Kill();
        }
        process.Dispose();
        Directory.Delete(folder, true);
    }

    static int PortOf(string line) => int.Parse(line.Substring(line.LastIndexOf(':') + 1));

    string NextAnswer(params string[] starts)
    {
        for (;;)
        {
            if (!answers.TryTake(out string line, Deadline)) throw new TimeoutException("tarvo-sim did not answer");
            foreach (string start in starts)
                if (line.StartsWith(start)) return line;
        }
    }
}
