// Loading the library, its version, and the result codes against the C header.
using System;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;
using Tarvo;

sealed class LibraryTests
{
    [Test]
    public void AMissingLibraryIsNamedInTheError()
    {
        string missing = Path.Combine(Path.GetTempPath(), "no-such-dir", "libtarvo.so.0");
        var failed = Check.Throws<TarvoLibraryException>(() => new TarvoClient(missing), "a missing file");
        Check.True(failed.Message.Contains(missing) && failed.Message.Contains("TARVO_LIBRARY"), "the error names the file and the variable");
    }

    [Test]
    public void ALibraryWithoutTheEntryPointsIsRefused()
    {
        var refused = Check.Throws<TarvoLibraryException>(() => new TarvoClient("libc.so.6"), "the C library");
        Check.True(refused.Message.Contains("no TarvoLib library"), "the error says why");
    }

    [Test]
    public void TheVersionIsATextOrAbsent()
    {
        string version = TarvoClient.LibraryVersion(Simulator.Library);
        // Builds before the version function have none.
        Check.True(version == null || Regex.IsMatch(version, @"^\d+\.\d+\.\d+"), $"'{version}' is a version");
    }

    [Test]
    public void TheResultCodesAreTheHeaders()
    {
        string header = File.ReadAllText(Environment.GetEnvironmentVariable("TARVO_HEADER"));
        string inHeader = string.Join(",", Regex.Matches(header, @"^\s*(RC_\w+) = (\d+)", RegexOptions.Multiline)
            .Cast<Match>().Select(match => match.Groups[1].Value + "=" + match.Groups[2].Value));
        string inBinding = string.Join(",", Enum.GetValues(typeof(ResultCode)).Cast<ResultCode>()
            .Select(code => code + "=" + (int)code));
        Check.Equal(inHeader, inBinding, "the result codes");
        Check.Equal("errorcode 600", TarvoException.NameOf(600), "a code the platform sent");
    }
}
