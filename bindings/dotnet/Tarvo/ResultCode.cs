namespace Tarvo
{
    /// <summary>
    /// The result codes of every command, under the names of the C header. A command may also
    /// return an "errorcode" that the platform sent, which has no name here.
    /// </summary>
    public enum ResultCode
    {
        RC_OK = 0,
        RC_NO_MEMORY = 1,
        RC_LOGIN_REJECTED = 2,
        RC_FAILED = 3,
        RC_BAD_COMMAND = 26,
        RC_NO_RESULT = 200,
        RC_BAD_HANDLE = 201,
        RC_BUFFER_SMALL = 202,
        RC_NOT_INIT = 203,
        RC_NOT_CONNECTED = 204,
        RC_CONNECTING = 205,
        RC_TIMEOUT = 206,
        RC_PARSE_ERROR = 207,
        RC_REQUEST_FAILED = 208,
        RC_BAD_RESPONSE = 209,
        RC_IN_CALLBACK = 210,
    }
}
