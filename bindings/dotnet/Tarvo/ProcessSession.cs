using System;
using System.Threading;

namespace Tarvo
{
    /// <summary>
    /// The library's one gateway session per process, held by one open client at a time: a
    /// second client's Init is refused while another holds it, as sharing it would let one
    /// client's Dispose end the other's session. The holder is disposed when the process ends
    /// (ProcessExit, DomainUnload), and its session ended when it is collected undisposed.
    /// </summary>
    internal sealed class ProcessSession
    {
        static readonly object Lock = new object();
        static ProcessSession holder;
        static WeakReference<TarvoClient> holderClient;

        readonly NativeLibrary native;
        int ended;

        static ProcessSession()
        {
            AppDomain.CurrentDomain.ProcessExit += (sender, e) => CloseAtExit();
            AppDomain.CurrentDomain.DomainUnload += (sender, e) => CloseAtExit();
        }

        public ProcessSession(NativeLibrary native, ulong route)
        {
            this.native = native;
            Route = route;
        }

        /// <summary>The user data that reaches the client's route.</summary>
        public ulong Route { get; }

        /// <summary>True from a successful <see cref="Start"/> to <see cref="End"/>.</summary>
        public bool Started { get; private set; }

        /// <summary>Claims the process's session for CLIENT and runs "init"; returns its result code.</summary>
        public int Start(TarvoClient client)
        {
            lock (Lock)
            {
                if (holder != null && holder != this)
                    throw new SessionInUseException();
                holder = this;
                holderClient = new WeakReference<TarvoClient>(client);
            }
            int code = native.Run(new { key = "init" });
            if (code == (int)ResultCode.RC_OK) Started = true;
            else Release();
            return code;
        }

        /// <summary>Logs out and stops the library if this session started it, once; the first refusal, or null.</summary>
        public TarvoException End()
        {
            if (Interlocked.Exchange(ref ended, 1) != 0) return null;
            TarvoException refusal = null;
            try
            {
                CallbackRoutes.Remove(Route);
                if (Started)
                {
                    foreach (string key in new[] { "logoutserver", "uninit" })
                    {
                        int code = native.Run(new { key });
                        if (code != (int)ResultCode.RC_OK && refusal == null) refusal = TarvoException.For(code, key);
                    }
                }
            }
            finally
            {
                Started = false;
                Release();
            }
            return refusal;
        }

        void Release()
        {
            lock (Lock)
            {
                if (holder != this) return;
                holder = null;
                holderClient = null;
            }
        }

        static void CloseAtExit()
        {
            ProcessSession session;
            TarvoClient client = null;
            lock (Lock)
            {
                session = holder;
                holderClient?.TryGetTarget(out client);
            }
            if (client != null) client.Dispose();
            else session?.End();
        }
    }
}
