// The console example, run as a user runs it, against tarvo-sim; the README's example, compiled.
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

    [Test]
    public void TheReadmesExampleCompiles()
    {
        string repository = Path.GetFullPath(Path.Combine(Path.GetDirectoryName(Environment.GetEnvironmentVariable("TARVO_HEADER")), "..", ".."));
        string readme = File.ReadAllText(Path.Combine(repository, "README.md"));
        int start = readme.IndexOf("```csharp\n", StringComparison.Ordinal) + "```csharp\n".Length;
        string[] parts = readme.Substring(start, readme.IndexOf("```", start, StringComparison.Ordinal) - start).Split(new[] { "\n\n" }, 2, StringSplitOptions.None);
        string folder = Path.Combine(Path.GetTempPath(), "tarvo-readme-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(folder);
        try
        {
            string source = Path.Combine(folder, "ReadmeExample.cs");
            // The block's statements in a method that has the names they use, then its methods.
            File.WriteAllText(source, "using System; using System.Threading; using System.Threading.Tasks; using Tarvo;\n" +
                                      "static class ReadmeExample {\n static void Main() {}\n" +
                                      " static void Run(string password, CancellationToken cancellation) {\n" + parts[0] + "\n }\n" +
                                      parts[1] + "\n}\n");
            string library = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "Tarvo.dll");
            var compile = new ProcessStartInfo("mcs", $"-nologo -r:\"{library}\" -out:\"{Path.Combine(folder, "ReadmeExample.exe")}\" \"{source}\"")
            {
                UseShellExecute = false, RedirectStandardOutput = true,
            };
            using (Process process = Process.Start(compile))
            {
                string output = process.StandardOutput.ReadToEnd();
                process.WaitForExit();
                Check.Equal(0, process.ExitCode, "mcs on the README's C# example: " + output);
            }
        }
        finally
        {
            Directory.Delete(folder, true);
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
