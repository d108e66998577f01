/* TarvoLib: the client library of the monitoring platform.
 *
 * Everything is driven through TARVO_JsonCommand: a JSON text {"key": name, "param": {...}}
 * in, a result code out, and for some commands a result text in the caller's buffer. Results
 * that arrive later reach the application's callback on a library thread, or are polled by
 * handle with "getresult". Usable from C and C++. */
#ifndef TARVO_TARVOLIB_H
#define TARVO_TARVOLIB_H

#include <stdint.h>

/* The version of this header. The library's CMake project reads its version from these three
 * lines; TARVO_GetVersion tells which library was loaded at run time. The major version changes
 * whenever the ABI does (it is the number in the SONAME). */
#define TARVO_VERSION_MAJOR 0
#define TARVO_VERSION_MINOR 1
#define TARVO_VERSION_PATCH 0
#define TARVO_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define TARVO_VERSION_TEXT(major, minor, patch) TARVO_VERSION_TEXT_(major, minor, patch)
#define TARVO_VERSION_STRING \
    TARVO_VERSION_TEXT(TARVO_VERSION_MAJOR, TARVO_VERSION_MINOR, TARVO_VERSION_PATCH)

#if defined(_WIN32) && !defined(_WIN64)
#define TARVO_CALL __stdcall
#else
#define TARVO_CALL
#endif

#if defined(_WIN32)
#if defined(TARVO_BUILDING_LIBRARY)
#define TARVO_API /* the export list (.def) names what the DLL exports, undecorated */
#else
#define TARVO_API __declspec(dllimport)
#endif
#else
#define TARVO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of every command. Other values returned by "getresult" or a blocking request
 * are the "errorcode" of the answer that the platform sent, passed through unchanged. */
enum TARVO_RESULT_CODE {
    RC_OK = 0,               /* success; a non-blocking request is queued, its handle stored */
    RC_NO_MEMORY = 1,        /* a handler or a gateway frame could not be allocated */
    RC_LOGIN_REJECTED = 2,   /* a blocking login was refused with "errorcode" 2 */
    RC_FAILED = 3,           /* general failure */
    RC_BAD_COMMAND = 26,     /* not an object, no text "key", unknown command, missing member */
    RC_NO_RESULT = 200,      /* the handler has no answer yet */
    RC_BAD_HANDLE = 201,     /* the handle is 0 or names no live handler; a wait on a handle
                              * that "closehandle" closed meanwhile */
    RC_BUFFER_SMALL = 202,   /* the result text and its zero do not fit in the output buffer */
    RC_NOT_INIT = 203,       /* "init" has not been run; a wait that "uninit" ended */
    RC_NOT_CONNECTED = 204,  /* the gateway session is idle; a wait for the gateway that
                              * "logoutserver" ended */
    RC_CONNECTING = 205,     /* the gateway session is started but has no connection */
    RC_TIMEOUT = 206,        /* a wait ended without an answer */
    RC_PARSE_ERROR = 207,    /* a JSON text could not be parsed */
    RC_REQUEST_FAILED = 208, /* a web request failed */
    RC_BAD_RESPONSE = 209,   /* a web response has no blank line ending its header */
    RC_IN_CALLBACK = 210     /* the call would wait for the library's callback thread, on
                              * which it was made */
};

/* The application's callback: called on the library's callback thread with the user data
 * given with it, the kind of the data, and the data itself (valid during the call only). On
 * that thread "init", "uninit", "loginserver" and "logoutserver" return RC_IN_CALLBACK. */
typedef void(TARVO_CALL *TARVO_CALLBACK)(uintptr_t userData, int32_t kind, const void *data,
                                         int32_t length);

/* Runs one JSON command. pulRet: handle out (and in, for blocking gateway requests); pOutBuf,
 * nOutBufSize: the result text with its terminating zero; pnExtra: integer out. Each pointer
 * may be null. Safe to call from any thread, also while other calls run. */
TARVO_API int32_t TARVO_CALL TARVO_JsonCommand(const char *pszCommand, uint32_t *pulRet,
                                               char *pOutBuf, uint32_t nOutBufSize,
                                               int32_t *pnExtra);

/* Receives every debug line ("\nTarvo - ...\n", at most 1024 characters). One sink per process;
 * null removes it. After the call returns, the previous sink is no longer called. Like the
 * callback, the sink is TARVO_CALL (__stdcall on 32-bit Windows). Without a sink, Windows
 * sends the lines to the debugger output (OutputDebugStringA) when something listens there. */
typedef void(TARVO_CALL *TARVO_DEBUG_SINK)(void *context, const char *line);
TARVO_API void TARVO_CALL TARVO_SetDebugSink(TARVO_DEBUG_SINK sink, void *context);

/* The version of the loaded library, "MAJOR.MINOR.PATCH" (static text, never null). An
 * application built against this header can compare its major number with
 * TARVO_VERSION_MAJOR. */
TARVO_API const char *TARVO_CALL TARVO_GetVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* TARVO_TARVOLIB_H */
