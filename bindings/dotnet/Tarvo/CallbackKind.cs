namespace Tarvo
{
    /// <summary>The kinds of the library's callback.</summary>
    public enum CallbackKind
    {
        Disconnected = 1,      // the connection broke, or 21 attempts failed in a row
        Connected = 2,         // connected to the gateway, before the login answer
        LoginFailed = 3,       // login refused or timed out; data: the answer
        LoginAccepted = 4,     // login accepted; data: the login answer
        Alarms = 5,            // alarm records
        AlarmDealt = 6,        // alarms were dealt with
        Records = 7,           // pushed records of class 0, GPS positions among them
        Result = 10,           // a request's result: {"key": command, "response": answer}
        DeviceOnline = 11,     // device-online change: {"terid": [ids], "status": [values]}
        OperatorNotice = 12,   // an operator notice
        ThreadStarted = 100,   // the callback thread started
        ThreadEnding = 101,    // the callback thread is ending
    }
}
