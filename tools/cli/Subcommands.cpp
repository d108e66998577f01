/*
 * Turns a table of jobs into command-line subcommands, and the parsed options back into JSON
 * commands. The constructor walks the table and binds each option to a field of a heap-allocated
 * record, which the parser fills in. Once parsing is done, Jobs() asks the parser which
 * subcommands were given and has each matching record build its start command and, for a job that
 * follows data, its stop command. The order is therefore construct, parse, Jobs(), with the object
 * alive throughout, since the parser writes into its records.
 */
#include "cli/Subcommands.h"

#include "cli/CommandBuilder.h"
#include "cli/JsonView.h"

namespace {

// The type decides two things: which field of a slot the parser fills (constructor) and what JSON
// is made of it (Param()). A new type needs a case in both switches.
enum EMemberType {
    MEMBER_INT,        // an integer
    MEMBER_TEXT,       // a text as given
    MEMBER_TEXT_LIST,  // a list of texts: the option repeated or comma-separated
    MEMBER_INT_LIST,   // a list of integers, likewise
    MEMBER_JSON,       // JSON when the value is JSON, else a text
    MEMBER_MONTH,      // "YYYY-MM": the month's first and last second, "starttime" and "endtime"
};

// The option's name and the JSON member's name are separate because commands name the same thing
// differently: "--device" becomes "didl" for gps, "devid" for calendar and "idlist" for untreated.
struct SMemberOption {
    const char *pszOption;
    const char *pszMember;
    EMemberType eType;
    const char *pszHelp;
};

// Rows in JobSpecs() fill these fields by position, so a field added or moved here must be added
// or moved in the rows too.
struct SJobSpec {
    const char *pszName;
    const char *pszHelp;
    const char *pszStartKey;
    const char *pszStopKey;  // null: a one-shot query
    bool bBlocking;          // waits for the answer ("block": 1), with --timeout
    std::vector<SMemberOption> vecMembers;
    // A flag that starts the job with another command instead.
    const char *pszAltFlag;
    // Read only when the alternative flag was given; the stop command stays the same for both ways
    // of starting.
    const char *pszAltStartKey;
    const char *pszAltHelp;
};

const SMemberOption kTypeOption = {"--type", "type", MEMBER_INT, "\"type\" of the registration"};
const SMemberOption kIdOption = {"--id", "id", MEMBER_TEXT, "\"id\" of the registration"};
const SMemberOption kPnumOption = {"--pnum", "pnum", MEMBER_TEXT, "\"pnum\" of the registration"};
const SMemberOption kLanTypeOption = {"--lantype", "lantype", MEMBER_INT,
                                      "\"lantype\" of the registration"};
const SMemberOption kDevicesOption = {"--device", "didl", MEMBER_TEXT_LIST,
                                      "device id (repeat it or separate ids by commas)"};

// Built on the first call and then kept unchanged for the whole run. The parsed records hold
// pointers to these rows and to their member options, so the list must not be copied to a
// temporary or altered later.
const std::vector<SJobSpec> &JobSpecs() {
    static const std::vector<SJobSpec> specs = {
        {"alarms",
         "follow alarms: register for alarm receiving and ask for the alarms stored while away "
         "(startrecvalmandquery); chain push for pushed alarms",
         "startrecvalmandquery",
         "stoprecvalm",
         true,
         {kTypeOption,
          kIdOption,
          kPnumOption,
          kLanTypeOption,
          {"--starttime", "starttime", MEMBER_TEXT, "stored alarms from this time"},
          {"--endtime", "endtime", MEMBER_TEXT, "stored alarms up to this time"},
          {"--latetime", "latetime", MEMBER_TEXT, "\"latetime\" of the stored-alarm query"},
          {"--grade", "grade", MEMBER_INT, "alarm grade of the stored-alarm query"},
          {"--dealtype", "dealtype", MEMBER_INT, "deal type of the stored alarms (default 1)"},
          {"--curcount", "curcount", MEMBER_INT, "stored alarms per page (default 1000)"},
          {"--pageindex", "pageindex", MEMBER_INT, "page of stored alarms (default 0)"}},
         "--no-offline",
         "startrecvalm",
         "only register for alarm receiving, without the stored alarms (startrecvalm)"},
        {"push",
         "follow pushed alarms (startpushalm)",
         "startpushalm",
         "stoppushalm",
         true,
         {kTypeOption, kIdOption, kPnumOption, kLanTypeOption},
         nullptr,
         nullptr,
         nullptr},
        {"gps",
         "follow GPS positions of groups or devices (dyngpssub)",
         "dyngpssub",
         "dyngpsunsub",
         true,
         {{"--group", "gidl", MEMBER_TEXT_LIST, "group id (repeat it or separate ids by commas)"},
          kDevicesOption,
          {"--area", "area", MEMBER_JSON, "the area to watch, as JSON"}},
         nullptr,
         nullptr,
         nullptr},
        {"online",
         "follow devices going online and offline (recvdevonline)",
         "recvdevonline",
         "stopdevonline",
         false,
         {},
         nullptr,
         nullptr,
         nullptr},
        {"lastgps",
         "ask for the last GPS position of devices (getlastgps)",
         "getlastgps",
         nullptr,
         true,
         {kDevicesOption, {"--group", "gid", MEMBER_TEXT, "group id"}},
         nullptr,
         nullptr,
         nullptr},
        {"calendar",
         "ask for the storage calendar of recorded files (getcalendar)",
         "getcalendar",
         nullptr,
         true,
         {{"--device", "devid", MEMBER_TEXT, "device id"},
          {"--filetype", "filetype", MEMBER_JSON, "kind of file"},
          {"--streamtype", "streamtype", MEMBER_JSON, "kind of stream"},
          {"--calendartype", "calendartype", MEMBER_JSON, "kind of calendar"},
          {"--querytime", "querytime", MEMBER_JSON, "the time asked about"}},
         nullptr,
         nullptr,
         nullptr},
        {"deal",
         "deal with alarms: mark them handled, with a deal type and a note (dealalarm)",
         "dealalarm",
         nullptr,
         true,
         {{"--alarm", "alarmidl", MEMBER_TEXT_LIST,
           "alarm id (repeat it or separate ids by commas)"},
          {"--alarmtype", "alarmtype", MEMBER_INT_LIST,
           "alarm type of each alarm, in the same order"},
          {"--dealtype", "dealtype", MEMBER_INT, "how it was dealt with (default 0)"},
          {"--note", "alarmdes", MEMBER_TEXT, "the dispatcher's note"},
          kDevicesOption},
         nullptr,
         nullptr,
         nullptr},
        {"devtree",
         "show the organisation tree: each group with its devices (getdevsitetree); the web "
         "server of the balance server's table and the login's user unless given",
         "getdevsitetree",
         nullptr,
         true,
         {{"--svrip", "svrip", MEMBER_TEXT, "web server address (with --svrport)"},
          {"--svrport", "svrport", MEMBER_INT, "web server port (with --svrip)"},
          {"--web-user", "user", MEMBER_TEXT,
           "web user instead of the login's (its password with --set pass=...)"},
          {"--platmode", "platmode", MEMBER_INT, "1: the terminal-information page as text"}},
         nullptr,
         nullptr,
         nullptr},
        {"devonline",
         "ask which devices are online (getdevonline)",
         "getdevonline",
         nullptr,
         true,
         {kDevicesOption},
         nullptr,
         nullptr,
         nullptr},
        {"recmonth",
         "ask on which days of a month a terminal recorded video (query_recmonth; the web "
         "services of the balance server's table, or --set svrip=HOST --set svrport=PORT)",
         "query_recmonth",
         nullptr,
         true,
         {{"--terid", "terid", MEMBER_TEXT, "terminal (device) id"},
          {"--month", "starttime", MEMBER_MONTH, "the month, YYYY-MM"}},
         nullptr,
         nullptr,
         nullptr},
        {"untreated",
         "ask for the alarms nobody has dealt with yet (queryalm)",
         "queryalm",
         nullptr,
         true,
         {{"--device", "idlist", MEMBER_TEXT_LIST,
           "device id (repeat it or separate ids by commas; none: every device)"},
          {"--atype", "atype", MEMBER_INT, "alarm type"}},
         nullptr,
         nullptr,
         nullptr},
        {"status",
         "show what the session is doing and has been through: connection, login, gateway, "
         "counts and last failures (getsessionstate)",
         "getsessionstate",
         nullptr,
         false,
         {},
         nullptr,
         nullptr,
         nullptr},
    };
    return specs;
}

// Lets a user type numbers, objects or plain words without saying which: whatever ParseWholeJson
// accepts keeps its JSON type, and the rest is sent as a text instead of being refused.
Json::Value JsonOrText(const std::string &text) {
    Json::Value value;
    if (ParseWholeJson(text, value)) return value;
    return Json::Value(text);
}

// "YYYY-MM" with a month from 01 to 12.
std::string CheckMonth(const std::string &text) {
    // The first character that is no digit must be the dash at index 4, and none may follow it.
    // "2024-02" passes; "2024-2" fails on its length and "2024-0x" on the last test.
    const bool bShape = text.size() == 7 && text[4] == '-' &&
                        text.find_first_not_of("0123456789", 0) == 4 &&
                        text.find_first_not_of("0123456789", 5) == std::string::npos;
    // std::stoi runs only on two checked digits, so it cannot throw. A bad shape gives month 0,
    // which the range test below refuses together with "2024-00" and "2024-13".
    const int month = bShape ? std::stoi(text.substr(5)) : 0;
    if (month < 1 || month > 12) return "expected a month as YYYY-MM, got \"" + text + "\"";
    // To the parser, an empty string means that the value is accepted; any other text is the error
    // it reports.
    return std::string();
}

// The last day of a month that CheckMonth took.
int DaysOfMonth(const std::string &month) {
    // The index number - 1 stays inside this array only for months 1 to 12, which is why the text
    // must have passed CheckMonth first.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = std::stoi(month.substr(0, 4)), number = std::stoi(month.substr(5));
    // 2024 divides by 4 and not by 100, so February gets 28 + 1 = 29 days; 1900 divides by 100 but
    // not by 400 and keeps 28; 2000 divides by 400 and gets 29.
    const bool bLeap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[number - 1] + (number == 2 && bLeap ? 1 : 0);
}

// "NAME=VALUE" with a name.
std::string CheckMemberSetting(const std::string &setting) {
    // Only the first "=" separates, so "a=b=c" sets "a" to "b=c". An empty name is refused, an
    // empty value is not.
    size_t equals = setting.find('=');
    if (equals == std::string::npos || equals == 0)
        return "expected NAME=VALUE, got \"" + setting + "\"";
    return std::string();
}

}  // namespace

// Holds what the parser found for one subcommand. The options are bound to these fields by
// reference, so a record must stay at its address from the constructor until parsing has ended.
struct CSubcommands::SParsed {
    // One option of the subcommand. Which of the value fields is filled depends on the member's
    // type; the others keep their defaults.
    struct SSlot {
        const SMemberOption *pMember;
        CLI::Option *pOption = nullptr;
        int32_t nValue = 0;
        std::string strValue;
        std::vector<std::string> vecValues;
        std::vector<int32_t> vecNumbers;
    };

    const SJobSpec *pSpec = nullptr;
    CLI::App *pApp = nullptr;
    std::vector<SSlot> vecSlots;
    int32_t nTimeout = 0;
    // Stays null for a job that does not wait for an answer, as such a job gets no --timeout
    // option; test it before use.
    CLI::Option *pTimeout = nullptr;
    std::vector<std::string> vecSettings;
    std::vector<std::string> vecAfter;
    bool bAlt = false;

    // Builds the command's "param" in layers, where a later one replaces an earlier one of the
    // same name: the job's own options, then "block" and "timeout", then the --set values. So
    // "--dealtype 1 --set dealtype=2" sends 2.
    Json::Value Param() const {
        Json::Value param(Json::objectValue);
        for (const SSlot &slot : vecSlots) {
            // An option that was not given leaves its member out altogether; sending the field's
            // default would look like a deliberate 0 or empty text.
            if (!slot.pOption->count()) continue;
            Json::Value &member = param[slot.pMember->pszMember];
            switch (slot.pMember->eType) {
                case MEMBER_INT:
                    member = slot.nValue;
                    break;
                case MEMBER_TEXT:
                    member = slot.strValue;
                    break;
                case MEMBER_JSON:
                    member = JsonOrText(slot.strValue);
                    break;
                case MEMBER_TEXT_LIST:
                    // The member is an array even for a single value: "--device 7" gives ["7"].
                    member = Json::Value(Json::arrayValue);
                    for (const std::string &value : slot.vecValues) member.append(value);
                    break;
                case MEMBER_INT_LIST:
                    member = Json::Value(Json::arrayValue);
                    for (int32_t value : slot.vecNumbers) member.append(value);
                    break;
                case MEMBER_MONTH:
                    // One option fills two members: "2024-02" gives "2024-02-01 00:00:00" here and
                    // "2024-02-29 23:59:59" as "endtime".
                    member = slot.strValue + "-01 00:00:00";
                    param["endtime"] = slot.strValue + "-" +
                                       std::to_string(DaysOfMonth(slot.strValue)) + " 23:59:59";
                    break;
            }
        }
        if (pSpec->bBlocking) param["block"] = 1;
        if (pTimeout && pTimeout->count()) param["timeout"] = nTimeout;
        // Comes last so that --set can override anything above, "block" and "timeout" included.
        // When a name is set twice, the later value stays.
        for (const std::string &setting : vecSettings) {
            // CheckMemberSetting has already made sure that there is an "=", so the position is
            // valid.
            size_t equals = setting.find('=');
            param[setting.substr(0, equals)] = JsonOrText(setting.substr(equals + 1));
        }
        return param;
    }

    // Meant for use after parsing. Without a stop command in the table, jStop stays null and
    // bFollows false, which marks a one-shot query.
    SJob Job() const {
        SJob job;
        job.strName = pSpec->pszName;
        const Json::Value param = Param();
        job.jStart = MakeCommand(bAlt ? pSpec->pszAltStartKey : pSpec->pszStartKey, param);
        job.vecAfter = vecAfter;
        if (pSpec->pszStopKey) {
            // The stop command repeats the members of the start command, --set values included, so
            // it names the same registration or devices.
            Json::Value stopParam = param;
            // Replaces a timeout given by the user: with "--timeout 60" the start still waits up
            // to 60 seconds, but the stop only 5.
            if (pSpec->bBlocking) stopParam["timeout"] = kStopWaitSeconds;
            job.jStop = MakeCommand(pSpec->pszStopKey, stopParam);
            job.bFollows = true;
        }
        return job;
    }
};

// Keeps a pointer to the parser for Jobs(), so the parser must outlive this object.
CSubcommands::CSubcommands(CLI::App &app,
                           const std::function<std::string(const std::string &)> &checkCommand)
    : m_pApp(&app) {
    for (const SJobSpec &spec : JobSpecs()) {
        std::unique_ptr<SParsed> parsed(new SParsed);
        parsed->pSpec = &spec;
        parsed->pApp = app.add_subcommand(spec.pszName, spec.pszHelp);
        // An option that the subcommand does not know is handed to the main parser, so general
        // options may also follow the subcommand's name.
        parsed->pApp->fallthrough();
        // Without this, a growing vector would move its slots and leave the options added earlier
        // bound to freed memory. The capacity must cover all the members added below.
        parsed->vecSlots.reserve(spec.vecMembers.size());
        for (const SMemberOption &member : spec.vecMembers) {
            parsed->vecSlots.emplace_back();
            SParsed::SSlot &slot = parsed->vecSlots.back();
            slot.pMember = &member;
            CLI::App &sub = *parsed->pApp;
            switch (member.eType) {
                case MEMBER_INT:
                    slot.pOption = sub.add_option(member.pszOption, slot.nValue, member.pszHelp);
                    break;
                // JSON is taken as raw text at this point and interpreted in Param(), so a value
                // that is not JSON is no mistake.
                case MEMBER_TEXT:
                case MEMBER_JSON:
                    slot.pOption = sub.add_option(member.pszOption, slot.strValue, member.pszHelp);
                    break;
                case MEMBER_TEXT_LIST:
                    // Each use of the option takes one argument, split at commas: "--device 5,6
                    // --device 7" gives 5, 6 and 7. Without that limit a list option would also
                    // swallow the JSON commands typed after it.
                    slot.pOption = sub.add_option(member.pszOption, slot.vecValues, member.pszHelp)
                                       ->delimiter(',')
                                       ->allow_extra_args(false);
                    break;
                case MEMBER_INT_LIST:
                    slot.pOption = sub.add_option(member.pszOption, slot.vecNumbers, member.pszHelp)
                                       ->delimiter(',')
                                       ->allow_extra_args(false);
                    break;
                case MEMBER_MONTH:
                    // The check runs during parsing, so a bad month ends there with a message and
                    // never reaches DaysOfMonth.
                    slot.pOption = sub.add_option(member.pszOption, slot.strValue, member.pszHelp)
                                       ->check(CheckMonth);
                    break;
            }
        }
        if (spec.bBlocking)
            parsed->pTimeout = parsed->pApp->add_option(
                "--timeout", parsed->nTimeout, "seconds to wait for the answer (\"timeout\")");
        if (spec.pszAltFlag) parsed->pApp->add_flag(spec.pszAltFlag, parsed->bAlt, spec.pszAltHelp);
        // Offered on every subcommand, for "param" members that have no option of their own. It
        // too takes one argument per use, leaving what follows to the positional commands.
        parsed->pApp
            ->add_option("--set", parsed->vecSettings,
                         "another \"param\" member: JSON when VALUE is JSON, else a text")
            ->type_name("NAME=VALUE")
            ->allow_extra_args(false)
            ->check(CheckMemberSetting);
        // Positional arguments: what is left after the options is checked as a JSON command one by
        // one and handed on in SJob::vecAfter.
        parsed->pApp->add_option("commands", parsed->vecAfter, "JSON commands to run after it")
            ->type_name("JSON")
            ->check(checkCommand);
        // Moves only the owning pointer; the record itself stays where the options expect it.
        m_vecParsed.push_back(std::move(parsed));
    }
}

// Defined here because destroying the records needs the full SParsed, which the header only
// declares.
CSubcommands::~CSubcommands() = default;

// The outer loop follows the parser's list of subcommands given, not the table, so "gps alarms"
// yields gps first. A subcommand that this class did not add matches no record and is passed over;
// with none given the list is empty.
std::vector<SJob> CSubcommands::Jobs() const {
    std::vector<SJob> jobs;
    for (const CLI::App *given : m_pApp->get_subcommands())
        for (const std::unique_ptr<SParsed> &parsed : m_vecParsed)
            if (parsed->pApp == given) jobs.push_back(parsed->Job());
    return jobs;
}
