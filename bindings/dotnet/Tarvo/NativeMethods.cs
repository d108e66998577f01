using System;
using System.Runtime.InteropServices;

namespace Tarvo
{
    /// <summary>
    /// The library's entry points, declared once. TARVO_CALL is stdcall on 32-bit Windows and the
    /// C convention elsewhere, which is what <see cref="CallingConvention.Winapi"/> means.
    /// </summary>
    internal static class NativeMethods
    {
        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int JsonCommandFunction(byte[] command, ref uint handle, byte[] outBuf,
                                                  uint outBufSize, IntPtr extra);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate void SetDebugSinkFunction(DebugSinkFunction sink, IntPtr context);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate IntPtr GetVersionFunction();

        /// <summary>void callback(uintptr_t userData, int32_t kind, const void *data, int32_t length)</summary>
        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate void CallbackFunction(UIntPtr userData, int kind, IntPtr data, int length);

        /// <summary>void sink(void *context, const char *line), TARVO_CALL like the callback.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate void DebugSinkFunction(IntPtr context, IntPtr line);
    }
}
