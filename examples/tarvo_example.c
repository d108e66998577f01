/* A minimal TarvoLib application: init, log in, one command, the callback, log out, uninit.
 *
 *   tarvo-example HOST PORT [USER [PASSWORD]]
 *
 * Exit status 0 when every step succeeded, 1 when one failed, 2 for bad arguments. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tarvo/TarvoLib.h>

/* One line of output: a step or callback, its number and its text without the newline. */
static void print_line(const char *what, int32_t number, const char *text, size_t size) {
    while (size > 0 && text[size - 1] == '\n') --size;
    printf("%s %d%s%.*s\n", what, (int)number, size ? " " : "", (int)size, size ? text : "");
    fflush(stdout);
}

/* Called on a library thread with connection notices (kinds 1 to 4), request results (10),
 * alarms, GPS and device-online data. The data is valid during the call only. */
static void TARVO_CALL on_callback(uintptr_t user_data, int32_t kind, const void *data,
                                   int32_t length) {
    const char *text = (const char *)data;
    size_t size = 0;
    (void)user_data;
    if (text && length > 0) {
        const char *zero = memchr(text, '\0', (size_t)length);
        size = zero ? (size_t)(zero - text) : (size_t)length;
    }
    print_line("callback", kind, text, size);
}

/* Appends raw text; 0 when it did not fit. */
static int append(char *out, size_t room, const char *raw) {
    size_t used = strlen(out), size = strlen(raw);
    if (used + size >= room) return 0;
    memcpy(out + used, raw, size + 1);
    return 1;
}

/* Appends a JSON string: quotes, backslashes and control characters escaped, so that a user
 * name or password cannot change the command it is put into. */
static int append_json_text(char *out, size_t room, const char *text) {
    char escaped[8];
    if (!append(out, room, "\"")) return 0;
    for (; *text; ++text) {
        unsigned char c = (unsigned char)*text;
        if (c == '"' || c == '\\')
            snprintf(escaped, sizeof escaped, "\\%c", c);
        else if (c < 0x20)
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
        else
            snprintf(escaped, sizeof escaped, "%c", c);
        if (!append(out, room, escaped)) return 0;
    }
    return append(out, room, "\"");
}

/* Runs one command; prints its name, its result code and the answer it wrote, if any. */
static int32_t run(const char *name, const char *command, char *out, uint32_t out_size) {
    int32_t rc = TARVO_JsonCommand(command, NULL, out, out_size, NULL);
    print_line(name, rc, out, out ? strlen(out) : 0);
    return rc;
}

int main(int argc, char **argv) {
    char login[2048] = "{\"key\":\"loginserver\",\"param\":{\"svrip\":";
    char tail[128];
    char answer[4000] = "";
    char *end = NULL;
    long port = argc >= 3 ? strtol(argv[2], &end, 10) : -1;
    int32_t rc;

    if (argc < 3 || argc > 5 || *end || port < 0 || port > 65535) {
        fprintf(stderr, "usage: tarvo-example HOST PORT [USER [PASSWORD]]\n");
        return 2;
    }
    /* Wait for the login ("block"), at most 3 units of 1.1 seconds. The callback is passed as
     * an unsigned integer of pointer width. */
    snprintf(tail, sizeof tail, ",\"svrport\":%ld,\"block\":1,\"timeout\":3,\"callback\":%llu}}",
             port, (unsigned long long)(uintptr_t)on_callback);
    if (!append_json_text(login, sizeof login, argv[1]) ||
        !append(login, sizeof login, ",\"username\":") ||
        !append_json_text(login, sizeof login, argc > 3 ? argv[3] : "") ||
        !append(login, sizeof login, ",\"password\":") ||
        !append_json_text(login, sizeof login, argc > 4 ? argv[4] : "") ||
        !append(login, sizeof login, tail)) {
        fprintf(stderr, "tarvo-example: arguments too long\n");
        return 2;
    }

    if (run("init", "{\"key\":\"init\"}", NULL, 0) != RC_OK) return 1;
    rc = run("loginserver", login, answer, sizeof answer);
    if (rc == RC_OK) rc = run("isconnect", "{\"key\":\"isconnect\"}", NULL, 0);
    if (run("logoutserver", "{\"key\":\"logoutserver\"}", NULL, 0) != RC_OK) rc = RC_FAILED;
    if (run("uninit", "{\"key\":\"uninit\"}", NULL, 0) != RC_OK) rc = RC_FAILED;
    return rc == RC_OK ? 0 : 1;
}
