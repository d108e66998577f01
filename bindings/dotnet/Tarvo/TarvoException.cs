using System;

namespace Tarvo
{
    /// <summary>A command returned a result code other than RC_OK; <see cref="For"/> picks the kind.</summary>
    public class TarvoException : Exception
    {
        public TarvoException(int code, string command, string answer = null)
            : base($"{command} failed with {code} {NameOf(code)}" + (string.IsNullOrEmpty(answer) ? "" : ": " + answer))
        {
            Code = code;
            CodeName = NameOf(code);
            Command = command;
            Answer = answer;
        }

        /// <summary>The result code; compare it with <see cref="ResultCode"/>.</summary>
        public int Code { get; }

        /// <summary>The code's name in the C header ("RC_LOGIN_REJECTED"), or "errorcode N" for a code the platform sent.</summary>
        public string CodeName { get; }

        /// <summary>The key of the command that failed.</summary>
        public string Command { get; }

        /// <summary>The answer text that came with the code, if any.</summary>
        public string Answer { get; }

        /// <summary>The header's name of a code, or "errorcode N" for a code the platform sent.</summary>
        public static string NameOf(int code) =>
            Enum.IsDefined(typeof(ResultCode), code) ? ((ResultCode)code).ToString() : "errorcode " + code;

        /// <summary>The exception of the kind CODE falls in; a login's RC_FAILED is a refusal too.</summary>
        public static TarvoException For(int code, string command, string answer = null)
        {
            if (code == (int)ResultCode.RC_FAILED && command == "loginserver")
                return new LoginRefusedException(code, command, answer);
            switch ((ResultCode)code)
            {
                case ResultCode.RC_LOGIN_REJECTED:
                    return new LoginRefusedException(code, command, answer);
                case ResultCode.RC_NOT_INIT:
                case ResultCode.RC_NOT_CONNECTED:
                case ResultCode.RC_CONNECTING:
                    return new NotConnectedException(code, command, answer);
                case ResultCode.RC_TIMEOUT:
                    return new TarvoTimeoutException(code, command, answer);
                case ResultCode.RC_BAD_COMMAND:
                    return new BadCommandException(code, command, answer);
                default:
                    return new TarvoException(code, command, answer);
            }
        }
    }

    /// <summary>The gateway refused the login (RC_LOGIN_REJECTED: user name or password; RC_FAILED).</summary>
    public class LoginRefusedException : TarvoException
    {
        public LoginRefusedException(int code, string command, string answer = null) : base(code, command, answer) { }
    }

    /// <summary>The library is not started, or has no session with the gateway (yet).</summary>
    public class NotConnectedException : TarvoException
    {
        public NotConnectedException(int code, string command, string answer = null) : base(code, command, answer) { }
    }

    /// <summary>No answer came in time (RC_TIMEOUT).</summary>
    public class TarvoTimeoutException : TarvoException
    {
        public TarvoTimeoutException(int code, string command, string answer = null) : base(code, command, answer) { }
    }

    /// <summary>The library refused the command itself (RC_BAD_COMMAND), or the binding did: an unknown member, or one of the wrong JSON type.</summary>
    public class BadCommandException : TarvoException
    {
        public BadCommandException(int code, string command, string answer = null) : base(code, command, answer) { }
    }

    /// <summary>Another open client holds the process's one session with the library.</summary>
    public class SessionInUseException : InvalidOperationException
    {
        public SessionInUseException()
            : base("another TarvoClient holds the library's one session in this process: dispose it first") { }
    }

    /// <summary>A call that waits for the library's callback thread was made on that thread.</summary>
    public class InCallbackException : InvalidOperationException
    {
        public InCallbackException(string message) : base(message) { }
    }

    /// <summary>The native library could not be loaded, or is not TarvoLib.</summary>
    public class TarvoLibraryException : Exception
    {
        public TarvoLibraryException(string message) : base(message) { }
    }
}
