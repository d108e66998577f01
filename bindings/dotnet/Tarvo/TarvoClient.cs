using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;

namespace Tarvo
{
    /// <summary>
    /// One application's session with the platform through TarvoLib. The library holds one
    /// gateway session per process: one client is open (from Init to Dispose) at a time, and
    /// Init of a second throws <see cref="SessionInUseException"/>. A client that is not
    /// disposed is disposed when the process ends, and its session ended when it is collected.
    /// <code>
    /// using (var client = new TarvoClient())
    /// {
    ///     client.AlarmsReceived += (sender, e) => { foreach (var alarm in e.Alarms) Console.WriteLine(alarm); };
    ///     client.Init();
    ///     client.Login("127.0.0.1", 7000, "dispatch", password);
    ///     client.Command("startrecvalmandquery");
    ///     string last = client.Command("getlastgps", new { didl = new[] { "BUS-101" } });
    /// }
    /// </code>
    /// Every event is raised on the library's callback thread, one at a time, in order; a
    /// handler must not call <see cref="Logout"/> or <see cref="Dispose"/> (they wait for that
    /// thread: <see cref="InCallbackException"/>), and should hand long work to another thread. An exception a handler throws is
    /// given to <see cref="HandlerFailed"/> and does not stop the session.
    /// </summary>
    public sealed partial class TarvoClient : IDisposable
    {
        const int FirstBufferSize = 64 * 1024;
        const int StateBufferSize = 4 * 1024;  // a session state's text, unless a refusal it quotes is long
        const int LargestBufferSize = 64 * 1024 * 1024;
        const double LoginWaitUnitSeconds = 1.1;
        static readonly Dictionary<string, string> LifecycleCommands = new Dictionary<string, string>
        {
            ["init"] = "Init()", ["uninit"] = "Dispose()", ["loginserver"] = "Login()", ["logoutserver"] = "Logout()",
        };

        readonly NativeLibrary native;
        readonly ProcessSession session;
        readonly ConcurrentDictionary<ulong, TarvoRequest> pending = new ConcurrentDictionary<ulong, TarvoRequest>();
        readonly object loginLock = new object();
        readonly object disposeLock = new object();
        string loginAnswer;
        volatile bool disposed;

        /// <summary>Loads the library: LIBRARYPATH, else $TARVO_LIBRARY, else libtarvo.so.0 (TarvoLib.dll on Windows).</summary>
        public TarvoClient(string libraryPath = null)
        {
            native = NativeLibrary.Load(libraryPath);
            session = new ProcessSession(native, CallbackRoutes.Add(Weakly<int, string>(this, (client, kind, data) => client.OnSessionCallback(kind, data))));
        }

        /// <summary>A dropped client's session ends with it (no session: the library did not load).</summary>
        ~TarvoClient() => session?.End();

        /// <summary>Every callback, with its kind and its data as JSON text.</summary>
        public event EventHandler<CallbackEventArgs> CallbackReceived;
        /// <summary>Connection notices: Disconnected, Connected, LoginFailed, LoginAccepted.</summary>
        public event EventHandler<ConnectionEventArgs> ConnectionChanged;
        /// <summary>Alarm records: pushed ones, and stored ones (<see cref="AlarmRecord.IsStored"/>).</summary>
        public event EventHandler<AlarmsEventArgs> AlarmsReceived;
        /// <summary>Alarms were dealt with.</summary>
        public event EventHandler<AlarmDealEventArgs> AlarmDealt;
        /// <summary>Pushed records of class 0: GPS positions among them.</summary>
        public event EventHandler<GpsEventArgs> GpsReceived;
        /// <summary>Devices went online or offline (and the first status of each after "recvdevonline").</summary>
        public event EventHandler<DeviceOnlineEventArgs> DeviceOnlineChanged;
        /// <summary>An event handler threw; the exception is in the arguments.</summary>
        public event EventHandler<ThreadExceptionEventArgs> HandlerFailed;

        /// <summary>The library file this client loaded.</summary>
        public string LibraryPath => native.Path;

        /// <summary>The library's version text ("0.1.0"), or null when it has no version function.</summary>
        public static string LibraryVersion(string libraryPath = null) => NativeLibrary.Load(libraryPath).Version();

        /// <summary>Starts the library ("init"); <see cref="SessionInUseException"/> while another client is open.</summary>
        public void Init()
        {
            if (disposed) throw new ObjectDisposedException(nameof(TarvoClient));
            if (!session.Started) Require(session.Start(this), "init");
        }

        /// <summary>
        /// Logs in and waits for the answer. HOST and PORT name the gateway, or the balance server
        /// that tells where it is when BALANCE is true. Throws <see cref="LoginRefusedException"/>
        /// (RC_LOGIN_REJECTED for a wrong user name or password), <see cref="TarvoTimeoutException"/>
        /// when no answer came within TIMEOUT (10 seconds unless given). Cancelling CANCELLATION
        /// ends the wait at once with an <see cref="OperationCanceledException"/> and stops the
        /// attempt (a logout). TLS turns on TLS for the gateway session and HTTPS for the web
        /// side (<see cref="LoginTls"/>); without it both are plain.
        /// </summary>
        public LoginAnswer Login(string host, int port, string userName, string password,
                                 bool balance = false, TimeSpan? timeout = null,
                                 CancellationToken cancellation = default(CancellationToken),
                                 LoginTls tls = null)
        {
            TimeSpan wait = CheckLogin(host, port, userName, password, timeout, tls);
            return BlockingCall.Run(() => LogInWaiting(host, port, userName, password, balance, wait, tls), cancellation, Logout);
        }

        /// <summary>The task form of <see cref="Login"/>: the same checks at once, the same outcome later.</summary>
        public Task<LoginAnswer> LoginAsync(string host, int port, string userName, string password,
                                            bool balance = false, TimeSpan? timeout = null,
                                            CancellationToken cancellation = default(CancellationToken),
                                            LoginTls tls = null)
        {
            TimeSpan wait = CheckLogin(host, port, userName, password, timeout, tls);
            return BlockingCall.Start(() => LogInWaiting(host, port, userName, password, balance, wait, tls), cancellation, Logout);
        }

        static TimeSpan CheckLogin(string host, int port, string userName, string password, TimeSpan? timeout, LoginTls tls)
        {
            tls?.Check();
            if (string.IsNullOrEmpty(host)) throw new ArgumentException("the host is empty", nameof(host));
            if (port < 1 || port > 65535) throw new ArgumentOutOfRangeException(nameof(port), port, "a port is 1 to 65535");
            if (userName == null) throw new ArgumentNullException(nameof(userName));
            if (password == null) throw new ArgumentNullException(nameof(password));
            TimeSpan wait = timeout ?? TimeSpan.FromSeconds(10);
            if (wait <= TimeSpan.Zero) throw new ArgumentOutOfRangeException(nameof(timeout), "the timeout is above zero");
            CheckNotInCallback("Login");
            return wait;
        }

        LoginAnswer LogInWaiting(string host, int port, string userName, string password, bool balance, TimeSpan wait, LoginTls tls)
        {
            lock (loginLock) loginAnswer = null;
            var param = new Dictionary<string, object>
            {
                ["svrip"] = host, ["svrport"] = port, ["username"] = userName, ["password"] = password,
                ["conntype"] = balance ? 1 : 0, ["block"] = 1,
                ["timeout"] = (int)Math.Ceiling(wait.TotalSeconds / LoginWaitUnitSeconds),
                ["callback"] = (ulong)CallbackRoutes.Address, ["userdata"] = session.Route,
            };
            tls?.AddMembers(param);
            var command = new Dictionary<string, object> { ["key"] = "loginserver", ["param"] = param };
            byte[] buffer = new byte[FirstBufferSize];
            int code = Run(command, buffer);
            Require(code, "loginserver", TextOf(buffer));
            // The answer comes as a notice right behind the call's return.
            lock (loginLock)
            {
                if (loginAnswer == null) Monitor.Wait(loginLock, wait);
                return new LoginAnswer(loginAnswer);
            }
        }

        /// <summary>Ends the session ("logoutserver"); requests still waiting are cancelled.</summary>
        public void Logout()
        {
            CheckNotInCallback("Logout");
            if (!session.Started) return;
            Require(Run(new { key = "logoutserver" }), "logoutserver");
            CancelPending();
        }

        /// <summary>
        /// Logs out and stops the library ("uninit"). Runs once: called from several threads at a
        /// time, the others wait for the first. Not in an event handler (<see cref="InCallbackException"/>).
        /// </summary>
        public void Dispose()
        {
            CheckNotInCallback("Dispose");
            TarvoException refusal;
            lock (disposeLock)
            {
                if (disposed) return;
                try
                {
                    refusal = session.End();
                }
                finally
                {
                    CancelPending();
                    disposed = true;
                    GC.SuppressFinalize(this);
                }
            }
            if (refusal != null) throw refusal;
        }

        /// <summary>
        /// True while the connection to the gateway stands and its last login or relogin was
        /// accepted ("loggedin" of "getsessionstate"): false while connecting, after a refused
        /// login or relogin, and true again once a relogin is accepted (which raises no event).
        /// </summary>
        public bool IsConnected => JsonMembers.Flag(SessionState(), "loggedin");

        /// <summary>What the session is doing and has been through ("getsessionstate"): its members by name.</summary>
        public IReadOnlyDictionary<string, object> SessionState()
        {
            int code = RunGrowing(new { key = "getsessionstate" }, StateBufferSize, out string state);
            Require(code, "getsessionstate", state);
            return JsonMembers.Object(TarvoJson.ParseOrNull(state));
        }

        /// <summary>
        /// Runs command KEY with PARAM (a dictionary, or an object whose properties are the
        /// members) and waits: requests to the gateway wait for their answer ("block": 1 unless
        /// given; "timeout" in seconds). Returns the answer text (empty when there is none);
        /// throws <see cref="TarvoException"/> for any result code but RC_OK. PARAM's members are
        /// checked against the command's (<see cref="BadCommandException"/> for a member it does
        /// not read, or one of the wrong JSON type); UNCHECKEDMEMBERS adds members as they are.
        /// Cancelling CANCELLATION ends the wait at once (<see cref="OperationCanceledException"/>)
        /// and closes the request's handle, which ends the library's wait and its thread too.
        /// </summary>
        public string Command(string key, object param = null, CancellationToken cancellation = default(CancellationToken),
                              object uncheckedMembers = null)
        {
            Dictionary<string, object> members = BlockingMembers(key, param, uncheckedMembers);
            var handle = new HandleBox();
            return BlockingCall.Run(() => RunBlocking(key, members, handle), cancellation, () => Abandon(handle));
        }

        /// <summary>The task form of <see cref="Command"/>: the same checks at once, the same outcome later.</summary>
        public Task<string> CommandAsync(string key, object param = null, CancellationToken cancellation = default(CancellationToken),
                                         object uncheckedMembers = null)
        {
            Dictionary<string, object> members = BlockingMembers(key, param, uncheckedMembers);
            var handle = new HandleBox();
            return BlockingCall.Start(() => RunBlocking(key, members, handle), cancellation, () => Abandon(handle));
        }

        /// <summary>The handle of a blocking call, which the library writes before the request leaves, for another thread to read.</summary>
        sealed class HandleBox
        {
            public uint Value;
        }

        /// <summary>Closing the handle of a blocking call ends the library's wait at once: its thread does not wait out the time-out.</summary>
        void Abandon(HandleBox handle)
        {
            uint value = Volatile.Read(ref handle.Value);
            if (value != 0) CloseHandle(value);
        }

        static Dictionary<string, object> BlockingMembers(string key, object param, object uncheckedMembers)
        {
            Dictionary<string, object> members = CheckedMembers(key, param, uncheckedMembers);
            if (!members.ContainsKey("block")) members["block"] = 1;
            return members;
        }

        static Dictionary<string, object> CheckedMembers(string key, object param, object uncheckedMembers)
        {
            CheckKey(key);
            Dictionary<string, object> members = TarvoJson.MembersOf(param);
            TarvoJson.Write(members);  // what JSON cannot carry is an ArgumentException first
            CommandTable.Check(key, members);
            foreach (KeyValuePair<string, object> member in TarvoJson.MembersOf(uncheckedMembers)) members[member.Key] = member.Value;
            return members;
        }

        string RunBlocking(string key, Dictionary<string, object> members, HandleBox handle)
        {
            byte[] buffer = new byte[FirstBufferSize];
            int code;
            string answer;
            try
            {
                // The library writes the handle into the box itself (a pinned reference), where Abandon reads it.
                code = Run(new Dictionary<string, object> { ["key"] = key, ["param"] = members }, buffer, ref handle.Value);
                answer = TextOf(buffer);
                if (code == (int)ResultCode.RC_BUFFER_SMALL && handle.Value != 0) code = ReadResult(handle.Value, out answer);
            }
            finally
            {
                if (handle.Value != 0) CloseHandle(handle.Value);
            }
            Require(code, key, answer);
            return answer;
        }

        /// <summary>
        /// Sends command KEY with PARAM without waiting; the returned request's
        /// <see cref="TarvoRequest.Answer"/> completes when the answer comes. Throws
        /// <see cref="TarvoException"/> at once when the command could not be sent. PARAM and
        /// UNCHECKEDMEMBERS are as for <see cref="Command"/>.
        /// </summary>
        public TarvoRequest Request(string key, object param = null, object uncheckedMembers = null)
        {
            Dictionary<string, object> members = CheckedMembers(key, param, uncheckedMembers);
            if (members.ContainsKey("block"))
                throw new ArgumentException("Request() does not block: no \"block\"; use Command() to wait", nameof(param));
            if (members.ContainsKey("callback") || members.ContainsKey("userdata"))
                throw new ArgumentException("Request() routes the answer itself: no callback or userdata", nameof(param));
            var request = new TarvoRequest(key, Weakly<TarvoRequest>(this, (client, item) => client.Release(item)));
            ulong token = 0;
            Action<int, string> answered = Weakly<int, string>(this, (client, kind, data) => client.Answered(token, request, kind));
            token = CallbackRoutes.Add(answered);
            pending[token] = request;
            members["callback"] = (ulong)CallbackRoutes.Address;
            members["userdata"] = token;
            uint handle = 0;
            int code;
            try
            {
                code = Run(new Dictionary<string, object> { ["key"] = key, ["param"] = members }, null, ref handle);
            }
            catch  // a PARAM that is no JSON
            {
                Forget(token);
                throw;
            }
            request.MarkSent(handle);
            if (code != (int)ResultCode.RC_OK)
            {
                Forget(token);
                if (handle != 0) CloseHandle(handle);  // a request that was not sent may still hold a handler
                throw TarvoException.For(code, key);
            }
            return request;
        }

        /// <summary>Hands every debug line of the library to SINK (on any thread); null removes it.</summary>
        public static void SetDebugSink(Action<string> sink, string libraryPath = null) =>
            DebugSink.Set(NativeLibrary.Load(libraryPath), sink);

        /// <summary>Calls ACTION on CLIENT while it lives, without keeping it alive: what the library's routes hold must not keep a dropped client.</summary>
        static Action<T> Weakly<T>(TarvoClient client, Action<TarvoClient, T> action)
        {
            var reference = new WeakReference<TarvoClient>(client);
            return argument => { if (reference.TryGetTarget(out TarvoClient target)) action(target, argument); };
        }

        static Action<T1, T2> Weakly<T1, T2>(TarvoClient client, Action<TarvoClient, T1, T2> action)
        {
            var reference = new WeakReference<TarvoClient>(client);
            return (first, second) => { if (reference.TryGetTarget(out TarvoClient target)) action(target, first, second); };
        }

        void CancelPending()
        {
            foreach (TarvoRequest request in pending.Values.ToList()) request.Cancel();
        }

        void Answered(ulong token, TarvoRequest request, int kind)
        {
            if (kind != (int)CallbackKind.Result || !Forget(token)) return;
            request.WaitUntilSent();
            int code = ReadResult(request.Handle, out string answer);
            CloseHandle(request.Handle);
            request.Settle(code, answer);
        }

        void Release(TarvoRequest request)
        {
            foreach (KeyValuePair<ulong, TarvoRequest> entry in pending.Where(entry => entry.Value == request).ToList())
            {
                if (Forget(entry.Key)) CloseHandle(request.Handle);
            }
        }

        bool Forget(ulong token)
        {
            CallbackRoutes.Remove(token);
            return pending.TryRemove(token, out _);
        }

        int ReadResult(uint handle, out string answer) =>
            RunGrowing(new { key = "getresult", param = new { handle } }, FirstBufferSize, out answer);

        /// <summary>Runs COMMAND with a buffer grown from SIZE until its result text fits.</summary>
        int RunGrowing(object command, int size, out string text)
        {
            for (; ; size *= 4)
            {
                byte[] buffer = new byte[size];
                int code = Run(command, buffer);
                text = TextOf(buffer);
                if (code != (int)ResultCode.RC_BUFFER_SMALL || size >= LargestBufferSize) return code;
            }
        }

        void CloseHandle(uint handle) => Run(new { key = "closehandle", param = new { handle } });

        int Run(object command, byte[] buffer = null) => native.Run(command, buffer);

        int Run(object command, byte[] buffer, ref uint handle) => native.Run(command, buffer, ref handle);

        /// <summary>The output text, without the newline that ends the library's JSON texts.</summary>
        static string TextOf(byte[] buffer)
        {
            int end = Array.IndexOf(buffer, (byte)0);
            return NativeLibrary.TextEncoding.GetString(buffer, 0, end < 0 ? buffer.Length : end).TrimEnd('\n');
        }

        static void Require(int code, string key, string answer = null)
        {
            if (code != (int)ResultCode.RC_OK) throw TarvoException.For(code, key, answer);
        }

        static void CheckKey(string key)
        {
            if (key == null) throw new ArgumentNullException(nameof(key));
            if (key.Length == 0) throw new ArgumentException("a command's key is empty", nameof(key));
            if (LifecycleCommands.TryGetValue(key, out string method))
                throw new ArgumentException($"'{key}' is run by TarvoClient.{method}", nameof(key));
        }

        static void CheckNotInCallback(string method)
        {
            if (CallbackRoutes.Inside)
                throw new InCallbackException($"{method} cannot run in an event handler: it waits for the library's callback thread to end");
        }

        void OnSessionCallback(int kind, string data)
        {
            if (kind == (int)CallbackKind.LoginAccepted)
            {
                lock (loginLock)
                {
                    loginAnswer = data ?? "";
                    Monitor.PulseAll(loginLock);
                }
            }
            Raise(CallbackReceived, new CallbackEventArgs(kind, data));
            switch ((CallbackKind)kind)
            {
                case CallbackKind.Disconnected:
                case CallbackKind.Connected:
                case CallbackKind.LoginFailed:
                case CallbackKind.LoginAccepted:
                    Raise(ConnectionChanged, new ConnectionEventArgs((CallbackKind)kind, data));
                    break;
                case CallbackKind.Alarms:
                    Raise(AlarmsReceived, new AlarmsEventArgs(JsonMembers.Records(TarvoJson.ParseOrNull(data), members => new AlarmRecord(members))));
                    break;
                case CallbackKind.AlarmDealt:
                    Raise(AlarmDealt, new AlarmDealEventArgs(new AlarmDeal(JsonMembers.Object(TarvoJson.ParseOrNull(data)))));
                    break;
                case CallbackKind.Records:
                    Raise(GpsReceived, new GpsEventArgs(JsonMembers.Records(TarvoJson.ParseOrNull(data), members => new GpsRecord(members))));
                    break;
                case CallbackKind.DeviceOnline:
                    Raise(DeviceOnlineChanged, new DeviceOnlineEventArgs(DeviceStatus.ListOf(TarvoJson.ParseOrNull(data))));
                    break;
            }
        }

        void Raise<T>(EventHandler<T> handlers, T arguments)
        {
            if (handlers == null) return;
            foreach (EventHandler<T> handler in handlers.GetInvocationList())
            {
                try
                {
                    handler(this, arguments);
                }
                catch (Exception error)  // one handler's fault must not starve the others
                {
                    EventHandler<ThreadExceptionEventArgs> failed = HandlerFailed;
                    if (failed != null) failed(this, new ThreadExceptionEventArgs(error));
                    else System.Diagnostics.Trace.TraceError("a TarvoClient event handler failed: {0}", error);
                }
            }
        }

        public override string ToString() =>
            $"TarvoClient({(disposed ? "disposed" : session.Started ? "open" : "new")}, {native.Path})";
    }
}
