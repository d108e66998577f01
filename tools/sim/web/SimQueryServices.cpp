/*
 * Answers the queries about recordings and alarms from JSON values set beforehand. Most services
 * are registered through SState::Serve: it brings a GET or a POST into the common form SAsked,
 * checks the key, locks the state and lets a small function build the result. Recordings are kept
 * per terminal as an object of named lists, and most queries pick one such list and filter it by
 * time. The strategy query alone skips both the parsing and the key.
 */
#include "SimQueryServices.h"

#include <map>
#include <mutex>

#include "SimJson.h"
#include "SimJsonAnswer.h"

namespace {

const char kVideoFiles[] = "/video/filelist/";
const int kAlarmFileType = 2;

// The services that list one of a terminal's recordings within the asked range.
struct SListService {
    const char *pszMethod;
    const char *pszPath;
    // The member of the terminal's records that holds the list, as Listed looks it up.
    const char *pszList;
};
const SListService kListServices[] = {
    {"GET", "/video/dates/", "video"},
    {"POST", "/blackbox/dates/param", "blackbox"},
    {"GET", "/blackbox/detail/", "detail"},
    {"POST", "/case/detail/param", "cases"},
    {"POST", "/blackbox/event", "events"},
};

// What a query asks: from the query of a GET, or from the JSON body of a POST.
struct SAsked {
    Json::Value values;  // members by name, texts for the query parameters
    std::string strTerminal;
};

SAsked FromQuery(const SSimWebRequest &request, const char *prefix) {
    SAsked asked;
    // Without parameters the value stays null, which Text reads like an object without members.
    for (const auto &param : request.params) asked.values[param.first] = param.second;
    // The rest of the path is the terminal: "/video/dates/T1" with the prefix "/video/dates/"
    // gives "T1". The path must begin with the prefix, since its length alone is cut off.
    asked.strTerminal = request.strPath.substr(std::string(prefix).size());
    return asked;
}

SAsked FromBody(const SSimWebRequest &request) {
    SAsked asked;
    std::string body = request.strBody;
    // The library sends its body's terminating zero too.
    while (!body.empty() && body.back() == '\0') body.pop_back();
    // A body that is no JSON object counts as an empty one, so the lookups by name below stay
    // valid; such a request passes the key check only with a key in its URL.
    if (!SimParseJson(body, asked.values) || !asked.values.isObject())
        asked.values = Json::Value(Json::objectValue);
    if (asked.values["terid"].isString()) asked.strTerminal = asked.values["terid"].asString();
    // Parameters of the URL win over body members of the same name. The terminal has been taken by
    // now, so a "terid" in the URL does not change it.
    for (const auto &param : request.params) asked.values[param.first] = param.second;
    return asked;
}

// A missing member and one that is not a text both read as "", so callers need no check of their
// own.
std::string Text(const Json::Value &values, const char *name) {
    const Json::Value &value = values[name];
    return value.isString() ? value.asString() : std::string();
}

// The entry's date or time text.
std::string WhenOf(const Json::Value &entry) {
    if (entry.isString()) return entry.asString();
    // The order matters for an entry with several of these members: the first that is a text
    // counts.
    for (const char *name : {"date", "starttime", "time"})
        if (entry.isObject() && entry[name].isString()) return entry[name].asString();
    return std::string();
}

// Compares as text, so the times must be written in a form that sorts, such as "10:30:15". Each
// bound is cut to the entry's length: an entry "10:30" lies within "10:30:15" to "11:00:00",
// because the start is cut to "10:30" and compares equal. An empty bound sets no limit, and an
// entry without any time always fits.
bool InRange(const Json::Value &entry, const Json::Value &asked) {
    const std::string when = WhenOf(entry);
    const std::string start = Text(asked, "starttime"), end = Text(asked, "endtime");
    return when.compare(start.substr(0, when.size())) >= 0 &&
           (end.empty() || when.compare(end.substr(0, when.size())) <= 0);
}

// "1,2,3" as numbers.
std::vector<int> Channels(const std::string &text) {
    std::vector<int> channels;
    size_t begin = 0;
    // Empty parts are skipped, so "1,,3" gives 1 and 3, and an empty text gives no channel. After
    // the last part, begin is one past the size, which ends the loop.
    while (begin <= text.size()) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos) end = text.size();
        if (end > begin) channels.push_back(atoi(text.substr(begin, end - begin).c_str()));
        begin = end + 1;
    }
    return channels;
}

}  // namespace

struct CSimQueryServices::SState {
    explicit SState(const CSimKeyService &keyService) : keys(keyService) {}

    CSimKeyService keys;  // shares the key service's state
    std::mutex mutex;
    std::map<std::string, Json::Value> records;  // by terminal
    Json::Value strategy{Json::objectValue};
    Json::Value reasons{Json::arrayValue};
    std::vector<Json::Value> untreated;

    // The terminal's list `name` within the asked range; the caller holds the mutex.
    Json::Value Listed(const std::string &terid, const char *name, const Json::Value &asked) {
        Json::Value listed(Json::arrayValue);
        auto found = records.find(terid);
        // An unknown terminal or a missing list gives an empty array rather than an error.
        if (found == records.end() || !found->second[name].isArray()) return listed;
        for (const Json::Value &entry : found->second[name])
            if (InRange(entry, asked)) listed.append(entry);
        return listed;
    }

    // One entry {"terid", "state"} per terminal asked about.
    Json::Value Existence(const Json::Value &asked, bool bVideo) {
        Json::Value data(Json::arrayValue);
        const Json::Value &terminals = asked["ter_array"];
        // A query without a terminal array gets an empty list; members of it that are no texts are
        // left out below.
        if (!terminals.isArray()) return data;
        for (const Json::Value &terminal : terminals) {
            if (!terminal.isString()) continue;
            const Json::Value list =
                Listed(terminal.asString(), bVideo ? "video" : "blackbox", asked);
            int state = list.empty() ? 0 : 1;
            if (bVideo)
                for (const Json::Value &entry : list)
                    if (entry["filetype"].isInt() && entry["filetype"].asInt() == kAlarmFileType)
                        state = 2;
            Json::Value entry(Json::objectValue);
            entry["terid"] = terminal;
            entry["state"] = state;
            data.append(entry);
        }
        return data;
    }

    // Keeps the files in the time range whose channel is asked for and whose type fits. With chn
    // "1,3" and filetype "2", a file of channel 3 and type 2 stays and one of channel 3 and type 1
    // goes. A query that names no channel gets no file.
    Json::Value Files(const SAsked &asked) {
        Json::Value files(Json::arrayValue);
        const std::vector<int> channels = Channels(Text(asked.values, "chn"));
        // A missing file type becomes 0, which lets every type through.
        const int fileType = atoi(Text(asked.values, "filetype").c_str());
        for (const Json::Value &file : Listed(asked.strTerminal, "files", asked.values)) {
            // A file without a numeric channel counts as channel 0, so it is found only when 0 is
            // asked for.
            const int chn = file["chn"].isInt() ? file["chn"].asInt() : 0;
            const int type = file["filetype"].isInt() ? file["filetype"].asInt() : 0;
            bool bChannel = false;
            for (int channel : channels) bChannel = bChannel || channel == chn;
            if (bChannel && (fileType == 0 || fileType == type)) files.append(file);
        }
        return files;
    }

    Json::Value Untreated(const Json::Value &asked) {
        Json::Value records(Json::arrayValue);
        const Json::Value &devices = asked["idlist"];
        for (const Json::Value &alarm : untreated) {
            // No "idlist", or an empty one, asks for the alarms of every device.
            bool bWanted = !devices.isArray() || devices.empty();
            if (devices.isArray())
                for (const Json::Value &device : devices)
                    bWanted = bWanted || device == alarm["devid"];
            if (!bWanted) continue;
            // The record travels as a text whose quotes are escaped once more.
            std::string text = SimCompactJson(alarm);
            // {"devid":"d1"} becomes {\"devid\":\"d1\"} as the content of "s". Writing the answer
            // as JSON escapes that text again, so a reader still finds the backslashes after
            // parsing the answer once.
            std::string escaped;
            for (char c : text) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
            Json::Value record(Json::objectValue);
            record["s"] = escaped;
            records.append(record);
        }
        return records;
    }

    // Registers a service that checks the key before it answers from the state. A GET names
    // its terminal in the path, after `path`; a POST in its body.
    template <class Answer>
    static void Serve(const std::shared_ptr<SState> &self, CSimWebServer &server,
                      const char *method, const char *path, Answer answer) {
        const bool bPost = std::string(method) == "POST";
        // The path is kept as a bare pointer and read at each request, so callers must pass a
        // string that outlives the server's handlers, such as a literal.
        server.SetService(method, path, [self, bPost, path, answer](const SSimWebRequest &request) {
            const SAsked asked = bPost ? FromBody(request) : FromQuery(request, path);
            // Checked before the state is locked, as Issued takes the key service's own mutex.
            if (!self->keys.Issued(Text(asked.values, "key")))
                return SimJsonAnswer(SimServiceError(SIM_QUERY_BAD_KEY, "invalid key"));
            // Held while the answer is built, so the answer functions read the state directly and
            // must not lock it again.
            std::lock_guard<std::mutex> guard(self->mutex);
            return SimJsonAnswer(answer(*self, asked));
        });
    }
};

CSimQueryServices::CSimQueryServices(CSimWebServer &server, CSimKeyService &keys)
    : m_pState(std::make_shared<SState>(keys)) {
    const std::shared_ptr<SState> &state = m_pState;
    for (const SListService &service : kListServices) {
        // Copied out of the table row, so the function holds the list's name itself rather than a
        // reference to the loop variable.
        const char *list = service.pszList;
        SState::Serve(state, server, service.pszMethod, service.pszPath,
                      [list](SState &s, const SAsked &a) {
                          return SimServiceResult("data", s.Listed(a.strTerminal, list, a.values));
                      });
    }
    // Registers both existence queries; the flag picks the path here and the list in Existence.
    for (const bool bVideo : {false, true})
        SState::Serve(state, server, "POST",
                      bVideo ? "/video/exist/param" : "/blackbox/exist/param",
                      [bVideo](SState &s, const SAsked &a) {
                          return SimServiceResult("data", s.Existence(a.values, bVideo));
                      });
    SState::Serve(state, server, "GET", kVideoFiles,
                  [](SState &s, const SAsked &a) { return SimServiceResult("data", s.Files(a)); });
    // The reasons are the same for every terminal, so whatever follows the path is ignored.
    SState::Serve(state, server, "GET", "/Plugin/zalarmconfig/",
                  [](SState &s, const SAsked &) { return SimServiceResult("data", s.reasons); });
    SState::Serve(state, server, "POST", "/alarm/query/untreated", [](SState &s, const SAsked &a) {
        // This answer carries its records under "d", where the other services use "data".
        return SimServiceResult("d", s.Untreated(a.values));
    });
    // The strategy query carries the application's own members only: no key to check.
    std::shared_ptr<SState> self = m_pState;
    server.SetService("POST", "/API/ZAlarmCenter/Default.ashx", [self](const SSimWebRequest &) {
        std::lock_guard<std::mutex> guard(self->mutex);
        return SimJsonAnswer(SimServiceResult("data", self->strategy));
    });
}

// Replaces all lists of the terminal at once. The records are an object whose arrays are found by
// name: "video", "blackbox", "detail", "cases", "events" and "files".
void CSimQueryServices::SetRecords(const std::string &terid, const Json::Value &records) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->records[terid] = records;
}

void CSimQueryServices::SetStrategy(const Json::Value &strategy) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->strategy = strategy;
}

void CSimQueryServices::SetDealReasons(const Json::Value &reasons) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->reasons = reasons;
}

void CSimQueryServices::SetUntreatedAlarms(const std::vector<Json::Value> &alarms) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    // The order is kept: Untreated goes through the alarms as given here.
    m_pState->untreated = alarms;
}
