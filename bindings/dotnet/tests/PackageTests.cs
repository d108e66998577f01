// The NuGet package: its layout, and its assembly used by a program compiled against it.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.IO.Compression;
using System.Linq;

sealed class PackageTests : IDisposable
{
    // Logs in with what the package holds: no TARVO_LIBRARY, the library found beside the assembly.
    const string Program = @"
using System;
using Tarvo;
static class UsesThePackage
{
    static int Main(string[] args)
    {
        using (var client = new TarvoClient())
        {
            client.Init();
            client.Login(""127.0.0.1"", int.Parse(args[0]), ""dispatch"", Environment.GetEnvironmentVariable(""TARVO_PASSWORD""));
            Console.WriteLine(client.LibraryPath);
            return client.Command(""getlastgps"", new { didl = new[] { ""BUS-101"" } }).Contains(""BUS-101"") ? 0 : 1;
        }
    }
}";

    readonly string folder = Path.Combine(Path.GetTempPath(), "tarvo-nupkg-" + Guid.NewGuid().ToString("N"));

    public void Dispose()
    {
        if (Directory.Exists(folder)) Directory.Delete(folder, true);
    }

    static string PackagePath() =>
        Directory.GetFiles(Path.GetDirectoryName(Environment.GetEnvironmentVariable("TARVO_NUPKG")), "Tarvo.*.nupkg").Single();

    static void Run(string program, string arguments, Action<ProcessStartInfo> prepare = null)
    {
        var start = new ProcessStartInfo(program, arguments) { UseShellExecute = false, RedirectStandardOutput = true, RedirectStandardError = true };
        prepare?.Invoke(start);
        using (Process process = Process.Start(start))
        {
            string output = process.StandardOutput.ReadToEnd() + process.StandardError.ReadToEnd();
            Check.True(process.WaitForExit((int)Simulator.Deadline.TotalMilliseconds), $"{program} ended");
            Check.Equal(0, process.ExitCode, $"{program} {arguments}: {output}");
            Console.WriteLine(output.Trim());
        }
    }

    [Test]
    public void ThePackageHoldsTheAssemblyAndTheNativeLibrary()
    {
        using (ZipArchive package = ZipFile.OpenRead(PackagePath()))
        {
            var entries = new HashSet<string>(package.Entries.Select(entry => entry.FullName));
            foreach (string wanted in new[] { "Tarvo.nuspec", "[Content_Types].xml", "_rels/.rels", "lib/net45/Tarvo.dll",
                                              "lib/net45/Tarvo.xml", "runtimes/linux-x64/native/libtarvo.so" })
                Check.True(entries.Contains(wanted), $"the package holds {wanted}");
            using (var nuspec = new StreamReader(package.GetEntry("Tarvo.nuspec").Open()))
                Check.True(nuspec.ReadToEnd().Contains("<id>Tarvo</id>"), "the nuspec names the package");
        }
    }

    [Test]
    public void AProgramCompiledAgainstThePackageRunsASession()
    {
        ZipFile.ExtractToDirectory(PackagePath(), Path.Combine(folder, "package"));
        string output = Path.Combine(folder, "bin");
        Directory.CreateDirectory(output);
        File.Copy(Path.Combine(folder, "package", "lib", "net45", "Tarvo.dll"), Path.Combine(output, "Tarvo.dll"));
        string native = Path.Combine(output, "runtimes", "linux-x64", "native");
        Directory.CreateDirectory(native);
        File.Copy(Path.Combine(folder, "package", "runtimes", "linux-x64", "native", "libtarvo.so"), Path.Combine(native, "libtarvo.so"));
        string source = Path.Combine(folder, "UsesThePackage.cs");
        File.WriteAllText(source, Program);
        string program = Path.Combine(output, "UsesThePackage.exe");
        Run("mcs", $"-nologo -r:\"{Path.Combine(output, "Tarvo.dll")}\" -out:\"{program}\" \"{source}\"");
        using (var sim = new Simulator())
        {
            Run("mono", $"\"{program}\" {sim.GatewayPort}", start =>
            {
                start.EnvironmentVariables.Remove("TARVO_LIBRARY");
                start.EnvironmentVariables["TARVO_PASSWORD"] = sim.Password;
            });
        }
    }
}
