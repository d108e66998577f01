/* TarvoLib.dll as a Windows application uses it: loaded by name from the program's folder,
 * every export found with GetProcAddress and called through the header's types (TARVO_CALL
 * is __stdcall on 32-bit Windows, so a wrong convention or pointer width shows here), then a
 * whole session with a callback against a running tarvo-sim.
 *
 *   dll_session PORT USER PASSWORD EXPORTS_FILE
 *
 * Prints "receiving alarms" once subscribed, then waits for the alarm "dll-1" that the caller
 * has the simulator push. Exit status 0 when every step succeeded, 1 when one failed. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tarvo/TarvoLib.h"

typedef int32_t(TARVO_CALL *JsonCommandFn)(const char *, uint32_t *, char *, uint32_t, int32_t *);
typedef void(TARVO_CALL *SetDebugSinkFn)(TARVO_DEBUG_SINK, void *);
typedef const char *(TARVO_CALL *GetVersionFn)(void);
typedef void *(TARVO_CALL *GetInterfaceFn)(void);

enum { kLoginAccepted = 4, kAlarmRecords = 5, kWaitMs = 30000 };

/* What the callback saw; its events are set from the library's callback thread. */
struct Session {
    HANDLE hLoggedIn;
    HANDLE hAlarm;
};

static struct Session *the_session;
static volatile LONG wrong_user_data;
static int failures;

static void check(int ok, const char *what) {
    printf("%s %s\n", ok ? "ok" : "FAILED", what);
    fflush(stdout);
    if (!ok) ++failures;
}

static void TARVO_CALL on_callback(uintptr_t user_data, int32_t kind, const void *data,
                                   int32_t length) {
    struct Session *session = (struct Session *)user_data;
    if (session != the_session) {
        InterlockedIncrement(&wrong_user_data);
        return;
    }
    if (kind == kLoginAccepted) SetEvent(session->hLoggedIn);
    if (kind == kAlarmRecords && data && length > 0 &&
        strstr((const char *)data, "\"alarmid\":\"dll-1\""))
        SetEvent(session->hAlarm);
}

static void TARVO_CALL count_lines(void *context, const char *line) {
    if (line && *line) ++*(int *)context;
}

static int32_t command(JsonCommandFn json_command, const char *text) {
    return json_command(text, NULL, NULL, 0, NULL);
}

/* Every name of the export list is in the DLL. */
static void check_exports(HMODULE module, const char *exports_file) {
    char line[256];
    FILE *in = fopen(exports_file, "r");
    check(in != NULL, "the export list opens");
    if (!in) return;
    while (fgets(line, sizeof line, in)) {
        char message[300];
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0' || line[0] == '#') continue;
        snprintf(message, sizeof message, "export %s", line);
        check(GetProcAddress(module, line) != NULL, message);
    }
    fclose(in);
}

static void check_interfaces(HMODULE module) {
    const char *names[] = {"GetIDAConn", "GetIAlarm", "GetIHandler"};
    size_t i;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        GetInterfaceFn get = (GetInterfaceFn)(void (*)(void))GetProcAddress(module, names[i]);
        void *first = get ? get() : NULL;
        char message[100];
        snprintf(message, sizeof message, "%s gives the same object twice", names[i]);
        check(first != NULL && get() == first, message);
    }
}

static void run_session(JsonCommandFn json_command, const char *port, const char *user,
                        const char *password) {
    struct Session session;
    char login[1024];
    session.hLoggedIn = CreateEventA(NULL, TRUE, FALSE, NULL);
    session.hAlarm = CreateEventA(NULL, TRUE, FALSE, NULL);
    the_session = &session;
    /* The user and password come from the test itself: plain words, no JSON escaping. */
    snprintf(login, sizeof login,
             "{\"key\":\"loginserver\",\"param\":{\"svrip\":\"127.0.0.1\",\"svrport\":%s,"
             "\"username\":\"%s\",\"password\":\"%s\",\"callback\":%llu,\"userdata\":%llu}}",
             port, user, password, (unsigned long long)(uintptr_t)on_callback,
             (unsigned long long)(uintptr_t)&session);

    check(command(json_command, "{\"key\":\"init\"}") == RC_OK, "init");
    check(command(json_command, login) == RC_OK, "loginserver");
    check(WaitForSingleObject(session.hLoggedIn, kWaitMs) == WAIT_OBJECT_0,
          "the callback tells the login was accepted");
    check(command(json_command, "{\"key\":\"startrecvalm\"}") == RC_OK, "startrecvalm");
    printf("receiving alarms\n");
    fflush(stdout);
    check(WaitForSingleObject(session.hAlarm, kWaitMs) == WAIT_OBJECT_0,
          "the callback delivers the pushed alarm");
    check(command(json_command, "{\"key\":\"logoutserver\"}") == RC_OK, "logoutserver");
    check(command(json_command, "{\"key\":\"uninit\"}") == RC_OK, "uninit");
    check(wrong_user_data == 0, "every callback got the application's user data");
    CloseHandle(session.hLoggedIn);
    CloseHandle(session.hAlarm);
}

int main(int argc, char **argv) {
    HMODULE module;
    JsonCommandFn json_command;
    SetDebugSinkFn set_sink;
    GetVersionFn get_version;
    int lines = 0;

    if (argc != 5) {
        fprintf(stderr, "usage: dll_session PORT USER PASSWORD EXPORTS_FILE\n");
        return 1;
    }
    module = LoadLibraryA("TarvoLib.dll");
    check(module != NULL, "TarvoLib.dll loads by name");
    if (!module) return 1;
    check_exports(module, argv[4]);

    json_command = (JsonCommandFn)(void (*)(void))GetProcAddress(module, "TARVO_JsonCommand");
    set_sink = (SetDebugSinkFn)(void (*)(void))GetProcAddress(module, "TARVO_SetDebugSink");
    get_version = (GetVersionFn)(void (*)(void))GetProcAddress(module, "TARVO_GetVersion");
    if (!json_command || !set_sink || !get_version) return 1;

    check(strcmp(get_version(), TARVO_VERSION_STRING) == 0, "the version is the header's");
    set_sink(count_lines, &lines);
    check(command(json_command, "{\"key\":\"nosuch\"}") == RC_BAD_COMMAND,
          "an unknown command is refused");
    set_sink(NULL, NULL);
    check(lines > 0, "the debug sink receives the library's lines");
    check_interfaces(module);

    run_session(json_command, argv[1], argv[2], argv[3]);
    check(FreeLibrary(module) != 0, "TarvoLib.dll unloads");
    return failures ? 1 : 0;
}
