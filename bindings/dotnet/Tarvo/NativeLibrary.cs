using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace Tarvo
{
    /// <summary>
    /// One loaded copy of the library: the file given, else $TARVO_LIBRARY, else the one the
    /// NuGet package carries (beside this assembly, or in runtimes/RID/native/ beside it), else
    /// libtarvo.so.0 (TarvoLib.dll on Windows) where the system's loader finds it.
    /// </summary>
    internal sealed class NativeLibrary
    {
        public const string LibraryVariable = "TARVO_LIBRARY";
        public static readonly bool IsWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;
        public static readonly string DefaultName = IsWindows ? "TarvoLib.dll" : "libtarvo.so.0";
        /// <summary>Local text: the ANSI code page on Windows, UTF-8 elsewhere.</summary>
        public static readonly Encoding TextEncoding = IsWindows ? Encoding.Default : new UTF8Encoding(false);

        static readonly Dictionary<string, NativeLibrary> Loaded = new Dictionary<string, NativeLibrary>();

        readonly IntPtr module;
        public readonly string Path;
        public readonly NativeMethods.JsonCommandFunction JsonCommand;
        public readonly NativeMethods.SetDebugSinkFunction SetDebugSink;

        NativeLibrary(string path)
        {
            Path = path;
            module = SystemLoader.Open(path);
            if (module == IntPtr.Zero)
                throw new TarvoLibraryException(
                    $"cannot load the TarvoLib library '{path}' ({SystemLoader.LastError()}); pass its path, or set {LibraryVariable}");
            JsonCommand = Required<NativeMethods.JsonCommandFunction>("TARVO_JsonCommand");
            SetDebugSink = Required<NativeMethods.SetDebugSinkFunction>("TARVO_SetDebugSink");
        }

        public static NativeLibrary Load(string path)
        {
            string name = path ?? Environment.GetEnvironmentVariable(LibraryVariable);
            if (string.IsNullOrEmpty(name)) name = CarriedLibrary() ?? DefaultName;
            lock (Loaded)
            {
                if (!Loaded.TryGetValue(name, out NativeLibrary library))
                    Loaded[name] = library = new NativeLibrary(name);
                return library;
            }
        }

        /// <summary>Runs COMMAND, written as JSON, with an output BUFFER (or none); returns the result code.</summary>
        public int Run(object command, byte[] buffer = null)
        {
            uint handle = 0;
            return Run(command, buffer, ref handle);
        }

        /// <summary>Runs COMMAND; HANDLE receives the handle of a command that makes one.</summary>
        public int Run(object command, byte[] buffer, ref uint handle)
        {
            byte[] text = TextEncoding.GetBytes(TarvoJson.Write(command) + "\0");
            return JsonCommand(text, ref handle, buffer, buffer == null ? 0u : (uint)buffer.Length, IntPtr.Zero);
        }

        /// <summary>The library of the NuGet package for this system, if it lies where a build puts it.</summary>
        static string CarriedLibrary()
        {
            string folder = System.IO.Path.GetDirectoryName(typeof(NativeLibrary).Assembly.Location) ?? "";
            string rid = IsWindows ? (IntPtr.Size == 8 ? "win-x64" : "win-x86") : "linux-x64";
            string file = IsWindows ? "TarvoLib.dll" : "libtarvo.so";
            foreach (string candidate in new[]
            {
                System.IO.Path.Combine(folder, file),
                System.IO.Path.Combine(folder, "runtimes", rid, "native", file),
            })
            {
                if (System.IO.File.Exists(candidate)) return candidate;
            }
            return null;
        }

        /// <summary>The version text, or null when this build of the library has no version function.</summary>
        public string Version()
        {
            IntPtr address = SystemLoader.Find(module, "TARVO_GetVersion");
            if (address == IntPtr.Zero) return null;
            var getVersion = Marshal.GetDelegateForFunctionPointer<NativeMethods.GetVersionFunction>(address);
            IntPtr text = getVersion();
            return text == IntPtr.Zero ? null : Marshal.PtrToStringAnsi(text);
        }

        T Required<T>(string name) where T : class
        {
            IntPtr address = SystemLoader.Find(module, name);
            if (address == IntPtr.Zero)
                throw new TarvoLibraryException($"'{Path}' is no TarvoLib library: it lacks {name}");
            return Marshal.GetDelegateForFunctionPointer<T>(address);
        }

        /// <summary>The system's own loader: LoadLibrary on Windows, dlopen elsewhere.</summary>
        static class SystemLoader
        {
            const int RtldNow = 2;

            public static IntPtr Open(string path) => IsWindows ? LoadLibrary(path) : DlOpen(path, RtldNow);

            public static IntPtr Find(IntPtr module, string name) =>
                IsWindows ? GetProcAddress(module, name) : DlSym(module, name);

            public static string LastError()
            {
                if (IsWindows) return "error " + Marshal.GetLastWin32Error();
                IntPtr text = DlError();
                return text == IntPtr.Zero ? "unknown error" : Marshal.PtrToStringAnsi(text);
            }

            [DllImport("kernel32", SetLastError = true, CharSet = CharSet.Unicode)]
            static extern IntPtr LoadLibrary(string path);

            [DllImport("kernel32", CharSet = CharSet.Ansi, BestFitMapping = false)]
            static extern IntPtr GetProcAddress(IntPtr module, string name);

            [DllImport("libdl.so.2", EntryPoint = "dlopen")]
            static extern IntPtr DlOpen(string path, int flags);

            [DllImport("libdl.so.2", EntryPoint = "dlsym")]
            static extern IntPtr DlSym(IntPtr module, string name);

            [DllImport("libdl.so.2", EntryPoint = "dlerror")]
            static extern IntPtr DlError();
        }
    }
}
