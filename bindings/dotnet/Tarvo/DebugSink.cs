using System;
using System.Runtime.InteropServices;

namespace Tarvo
{
    /// <summary>The library's debug channel, handed to one managed sink.</summary>
    internal static class DebugSink
    {
        // Only held, never read: the library calls it from its threads until it is replaced.
#pragma warning disable 414
        static NativeMethods.DebugSinkFunction current;
#pragma warning restore 414
        static readonly object Lock = new object();

        public static void Set(NativeLibrary native, Action<string> sink)
        {
            lock (Lock)
            {
                NativeMethods.DebugSinkFunction replacement = null;
                if (sink != null)
                    replacement = (context, line) =>
                    {
                        try { sink(Marshal.PtrToStringAnsi(line)); }
                        catch (Exception error) { System.Diagnostics.Trace.TraceError("the debug sink failed: {0}", error); }
                    };
                native.SetDebugSink(replacement, IntPtr.Zero);
                current = replacement;
            }
        }
    }
}
