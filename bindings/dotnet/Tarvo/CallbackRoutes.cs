using System;
using System.Collections.Concurrent;
using System.Runtime.InteropServices;
using System.Threading;

namespace Tarvo
{
    /// <summary>
    /// The process's one native callback and the routes it hands each call to. The library may
    /// call a callback given to it at any time until the process ends (messages stay queued
    /// across a logout), so the delegate lives in a static field, which the collector never
    /// frees; its user data names a route: a client's session, or one request.
    /// </summary>
    internal static class CallbackRoutes
    {
        static readonly NativeMethods.CallbackFunction Callback = OnCallback;
        public static readonly IntPtr Address = Marshal.GetFunctionPointerForDelegate(Callback);

        static readonly ConcurrentDictionary<ulong, Action<int, string>> Routes =
            new ConcurrentDictionary<ulong, Action<int, string>>();
        static long lastToken;
        [ThreadStatic] static bool inside;

        /// <summary>True on the library's callback thread while it runs a route.</summary>
        public static bool Inside => inside;

        /// <summary>Registers a route for (kind, data as text); returns the user data that reaches it.</summary>
        public static ulong Add(Action<int, string> route)
        {
            ulong token = (ulong)Interlocked.Increment(ref lastToken);
            Routes[token] = route;
            return token;
        }

        /// <summary>Forgets a route; false when it was forgotten already.</summary>
        public static bool Remove(ulong token) => Routes.TryRemove(token, out _);

        static void OnCallback(UIntPtr userData, int kind, IntPtr data, int length)
        {
            // The runtime waits at exit for the foreground threads, which this thread of the
            // library's would be once it runs managed code: the process would never end.
            if (!Thread.CurrentThread.IsBackground) Thread.CurrentThread.IsBackground = true;
            if (!Routes.TryGetValue(userData.ToUInt64(), out Action<int, string> route)) return;
            inside = true;
            try
            {
                route(kind, TextOf(data, length));
            }
            catch (Exception error)  // an exception must not reach the library's thread
            {
                System.Diagnostics.Trace.TraceError("a TarvoLib callback of kind {0} failed: {1}", kind, error);
            }
            finally
            {
                inside = false;
            }
        }

        /// <summary>LENGTH bytes at DATA, counting their terminating zero, as text; null when none.</summary>
        static string TextOf(IntPtr data, int length)
        {
            if (data == IntPtr.Zero || length <= 0) return null;
            var bytes = new byte[length];
            Marshal.Copy(data, bytes, 0, length);
            int end = Array.IndexOf(bytes, (byte)0);
            return NativeLibrary.TextEncoding.GetString(bytes, 0, end < 0 ? length : end);
        }
    }
}
