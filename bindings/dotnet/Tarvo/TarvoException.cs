using System;

namespace Tarvo
{
    /// <summary>A command returned a result code other than RC_OK.</summary>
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
    }

    /// <summary>The native library could not be loaded, or is not TarvoLib.</summary>
    public class TarvoLibraryException : Exception
    {
        public TarvoLibraryException(string message) : base(message) { }
    }
}
