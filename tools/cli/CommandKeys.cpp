/*
 * Supplies one fixed list of command names, built on the first call and shared by all callers.
 */
#include "cli/CommandKeys.h"

// The reference stays valid until the program exits, so callers need not copy the list. The names
// are not in alphabetical order and mix upper and lower case, so a search must neither assume
// sorting nor fold case.
const std::vector<std::string> &CommandKeys() {
    static const std::vector<std::string> keys = {
        "init",           "uninit",          "isconnect",        "loginserver",
        "logoutserver",   "sendmsg",         "addalmsub",        "delalmsub",
        "dealalarm",      "queryalmsub",     "startrecvalm",     "startrecvalmandquery",
        "stoprecvalm",    "stoppushalm",     "startpushalm",     "queryalm",
        "queryofflinealm", "historyalmquery", "getalmdealreason", "GetClientStrategy",
        "dyngpssub",      "dyngpsunsub",     "closehandle",      "getresult",
        "getcalendar",    "getlastgps",      "getdevsitetree",   "recvdevonline",
        "stopdevonline",  "getdevonline",    "getbalanceinfo",   "getloginkey",
        "query_bbrecexist", "query_bbrecmonth", "query_bbexist",  "query_recexist",
        "query_bbmonth",  "query_recmonth",  "query_recfile",    "query_bbdetail",
        "query_bbcasedetail", "query_bbeventtime"};
    return keys;
}
