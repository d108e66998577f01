// Ends with its client undisposed, in the state its first argument names:
//   mono EndWithoutDispose.exe initialised|logged-in|receiving-alarms|dropped PORT PASSWORD
// A dropped client must be collected and free the session for the next: else exit status 3
// (unless a fourth argument "lenient" says that the runtime's conservative stack scan may find
// a stale pointer to it: under ASan the library's thread keeps larger frames).
using System;
using System.Runtime.CompilerServices;
using System.Threading;
using Tarvo;

static class EndWithoutDispose
{
    static int Main(string[] args)
    {
        string state = args[0];
        int port = int.Parse(args[1]);
        if (state != "dropped")
        {
            TarvoClient client = Open(state, port, args[2]);
            if (state == "receiving-alarms") client.Command("startrecvalmandquery");
            return 0;
        }
        // Made on a thread of its own, whose stack holds nothing once it ended (Mono scans
        // stacks conservatively).
        WeakReference dropped = null;
        var opener = new Thread(() => dropped = new WeakReference(Open(state, port, args[2])));
        opener.Start();
        opener.Join();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        if (dropped.IsAlive) return args.Length > 3 && args[3] == "lenient" ? 0 : 3;
        Open(state, port, args[2]);
        return 0;
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    static TarvoClient Open(string state, int port, string password)
    {
        var client = new TarvoClient();
        client.AlarmsReceived += (sender, e) => GC.KeepAlive(client);  // a cycle through the handler
        client.Init();
        if (state != "initialised") client.Login("127.0.0.1", port, "dispatch", password);
        return client;
    }
}
