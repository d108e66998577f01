// Logs in to the platform, follows its alarms (the stored ones first) and prints them until
// Enter is pressed or standard input ends.
//   mono FollowAlarms.exe HOST PORT USER [--balance]
// The password comes from TARVO_PASSWORD, else it is asked for without echo.
using System;
using System.Text;
using Tarvo;

static class FollowAlarms
{
    static int Main(string[] args)
    {
        if (args.Length < 3 || !int.TryParse(args[1], out int port))
        {
            Console.Error.WriteLine("usage: FollowAlarms.exe HOST PORT USER [--balance]");
            return 2;
        }
        bool balance = Array.IndexOf(args, "--balance") >= 0;
        string password = Environment.GetEnvironmentVariable("TARVO_PASSWORD") ?? AskPassword();
        try
        {
            using (var client = new TarvoClient())
            {
                client.ConnectionChanged += (sender, e) => Console.WriteLine($"connection: {e.Notice}");
                client.AlarmsReceived += (sender, e) =>
                {
                    foreach (AlarmRecord alarm in e.Alarms)
                        Console.WriteLine($"{(alarm.IsStored ? "stored" : "alarm")} {alarm} {TarvoJson.Write(alarm.AlarmInfo)}");
                };
                client.AlarmDealt += (sender, e) => Console.WriteLine($"dealt: {e.Deal}");
                client.Init();
                LoginAnswer answer = client.Login(args[0], port, args[2], password, balance);
                Console.WriteLine($"logged in as client {answer.ClientId}");
                client.Command("startrecvalmandquery");
                Console.WriteLine("following alarms; press Enter to stop");
                Console.In.ReadLine();
            }
            return 0;
        }
        catch (TarvoException error)
        {
            Console.Error.WriteLine($"FollowAlarms: {error.Message}");
            return 1;
        }
        catch (TarvoLibraryException error)
        {
            Console.Error.WriteLine($"FollowAlarms: {error.Message}");
            return 1;
        }
    }

    static string AskPassword()
    {
        Console.Error.Write("password: ");
        var password = new StringBuilder();
        for (ConsoleKeyInfo key = Console.ReadKey(true); key.Key != ConsoleKey.Enter; key = Console.ReadKey(true))
        {
            if (key.Key == ConsoleKey.Backspace) { if (password.Length > 0) password.Length--; }
            else password.Append(key.KeyChar);
        }
        Console.Error.WriteLine();
        return password.ToString();
    }
}
