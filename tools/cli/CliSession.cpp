#include "cli/CliSession.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "cli/CommandBuilder.h"
#include "cli/DeviceTree.h"
#include "cli/JsonLines.h"
#include "cli/JsonView.h"
#include "cli/ResultCodes.h"
#include "cli/Secrets.h"

namespace {

// How often a polled command asks for its result.
const int32_t kResultPollMs = 5;
// Room for the session state's object, which is a few hundred bytes.
const size_t kStateRoom = 16 * 1024;
// The debug line of a frame from the gateway that fails its check.
const char kFrameFaultLine[] = "packet check failed";

// The callback kinds that carry the platform's events, as --count counts them.
bool IsEvent(int32_t kind) { return (kind >= 5 && kind <= 7) || kind == 11 || kind == 12; }

// The session that callbacks may reach: user data that names any other object is ignored.
std::atomic<CCliSession *> g_pLiveSession{nullptr};

// The handle named in a command's "param", as "getresult" and "closehandle" read it.
uint32_t HandleOf(const Json::Value &command) {
    // Each level is checked first, since a command may be any JSON value. A missing, negative or
    // non-numeric handle gives 0, which Run never stores in its map.
    if (!command.isObject() || !command["param"].isObject()) return 0;
    const Json::Value &handle = command["param"]["handle"];
    return handle.isUInt64() ? uint32_t(handle.asUInt64()) : 0;
}

}  // namespace

CCliSession::CCliSession(const SLibraryEntry &entry, CPrinter &printer, CLOCK_FN clock,
                         uint32_t bufferSize, ECliOutput output, StopWait waitForStop)
    : m_entry(entry),
      m_pPrinter(&printer),
      m_pfnClock(clock),
      m_vecOutBuf(bufferSize),
      m_eOutput(output),
      m_waitForStop(std::move(waitForStop)) {
    g_pLiveSession.store(this);
}

CCliSession::~CCliSession() {
    if (m_bDebugShown || m_bDebugWatched) m_entry.pfnSetDebugSink(nullptr, nullptr);
    g_pLiveSession.store(nullptr);
}

void CCliSession::ShowDebugChannel() {
    m_entry.pfnSetDebugSink(&CCliSession::OnDebugLine, this);
    m_bDebugShown = true;
}

void CCliSession::WatchDebugChannel(bool bWatch) {
    if (!m_bDebugShown) m_entry.pfnSetDebugSink(bWatch ? &CCliSession::OnDebugLine : nullptr,
                                                 bWatch ? this : nullptr);
    m_bDebugWatched = bWatch;
}

Json::Value CCliSession::SessionState() {
    std::vector<char> buffer(kStateRoom, '\0');
    Json::Value state;
    const std::string command = CompactJson(MakeCommand("getsessionstate"));
    if (m_entry.pfnJsonCommand(command.c_str(), nullptr, buffer.data(), uint32_t(buffer.size()),
                               nullptr) != RC_OK ||
        !ParseJsonText(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())), state))
        return Json::Value();
    return state;
}

int32_t CCliSession::AskQuietly(const Json::Value &command, Json::Value &result) {
    const SPreparedCommand prepared =
        PrepareCommand(CompactJson(command), CallbackAddress(), UserData());
    uint32_t handle = 0;
    int32_t code = m_entry.pfnJsonCommand(prepared.strText.c_str(), &handle, nullptr, 0, nullptr);
    int32_t extra = 0;
    result = Json::Value();
    if (code != RC_OK || !handle) return code;
    if (!PollResult(handle, code, extra)) return RC_TIMEOUT;
    if (!ParseJsonText(std::string(m_vecOutBuf.data(),
                                   strnlen(m_vecOutBuf.data(), m_vecOutBuf.size())),
                       result))
        result = Json::Value();
    return code;
}

uintptr_t CCliSession::CallbackAddress() const {
    return reinterpret_cast<uintptr_t>(&CCliSession::OnCallback);
}

int32_t CCliSession::Run(const std::string &text) {
    const SPreparedCommand prepared = PrepareCommand(text, CallbackAddress(), UserData());
    if (prepared.strKey == "loginserver") {
        std::lock_guard<std::mutex> guard(m_loginMutex);
        m_loginNotices = SLoginNotices();
    }

    std::vector<char> payload(prepared.strPayload.begin(), prepared.strPayload.end());
    std::vector<char> &buffer = prepared.bHasPayload ? payload : m_vecOutBuf;
    if (!prepared.bHasPayload) std::fill(buffer.begin(), buffer.end(), '\0');
    uint32_t handle = 0;
    int32_t extra = 0;
    int32_t code = m_entry.pfnJsonCommand(prepared.strText.c_str(), &handle, buffer.data(),
                                          uint32_t(buffer.size()), &extra);
    std::string output;
    if (prepared.bPolled) {
        if (code == RC_OK && handle) {
            if (!PollResult(handle, code, extra)) {
                m_pPrinter->Err("tarvo-cli: stopped while " + prepared.strKey +
                                " waited for its answer\n");
                return code;
            }
            output.assign(m_vecOutBuf.data(), strnlen(m_vecOutBuf.data(), m_vecOutBuf.size()));
        }
        handle = 0;  // closed: the command's result is all there is
    } else {
        // "sendmsg" answers in the bytes it sent: bytes left as they were are no answer.
        const bool answered = !prepared.bHasPayload ||
                              !std::equal(buffer.begin(), buffer.end(), prepared.strPayload.begin());
        output.assign(buffer.data(), answered ? strnlen(buffer.data(), buffer.size()) : 0);
    }

    if (prepared.strKey == "loginserver") m_bSessionRunning = true;
    if ((prepared.strKey == "logoutserver" || prepared.strKey == "uninit") && code == RC_OK)
        m_bSessionRunning = false;
    const std::string origin = ResultOrigin(prepared.strKey, prepared.jCommand);
    if (handle) m_mapHandleKeys[handle] = prepared.strKey;
    if (prepared.strKey == "closehandle" && code == RC_OK)
        m_mapHandleKeys.erase(HandleOf(prepared.jCommand));

    if (m_eOutput == OUTPUT_JSON) {
        m_pPrinter->Out(ResultLine(prepared, origin, code, handle, extra, output));
    } else if (m_eOutput == OUTPUT_HUMAN || code != RC_OK) {
        std::string block = "> " + prepared.strEcho + "\n";
        block += "result " + DescribeResult(code) + "\n";
        block += "handle " + std::to_string(handle) + ", extra " + std::to_string(extra) + "\n";
        if (!output.empty()) block += "output:\n" + IndentBlock(FormatOutput(origin, output), "  ");
        m_pPrinter->Out(block);
    }
    return code;
}

bool CCliSession::PollResult(uint32_t handle, int32_t &code, int32_t &extra) {
    Json::Value param(Json::objectValue);
    param["handle"] = handle;
    const std::string poll = CompactJson(MakeCommand("getresult", param));
    bool stopped = false;
    for (;;) {
        m_vecOutBuf[0] = '\0';
        extra = 0;
        code = m_entry.pfnJsonCommand(poll.c_str(), nullptr, m_vecOutBuf.data(),
                                      uint32_t(m_vecOutBuf.size()), &extra);
        if (code != RC_NO_RESULT) break;
        if ((stopped = m_waitForStop(kResultPollMs))) break;
    }
    m_entry.pfnJsonCommand(CompactJson(MakeCommand("closehandle", param)).c_str(), nullptr,
                           nullptr, 0, nullptr);
    m_bInterrupted = m_bInterrupted || stopped;
    return !stopped;
}

std::string CCliSession::ResultLine(const SPreparedCommand &prepared, const std::string &origin,
                                    int32_t code, uint32_t handle, int32_t extra,
                                    const std::string &output) const {
    Json::Value value;
    if (!output.empty() && ParseJsonText(output, value))
        MaskResultSecrets(origin, value);
    else if (!output.empty())
        value = output;
    return ResultJsonLine(m_pfnClock(), ShownCommand(prepared), code, handle, extra, value);
}

SLoginNotices CCliSession::LoginNotices() const {
    std::lock_guard<std::mutex> guard(m_loginMutex);
    return m_loginNotices;
}

void CCliSession::NoteLogin(int32_t kind, const void *data, int32_t length) {
    if (kind < 1 || kind > 4) return;
    std::string answer;
    if (data && length > 0) {
        const char *text = static_cast<const char *>(data);
        answer.assign(text, strnlen(text, size_t(length)));
        Json::Value value;
        if (ParseJsonText(answer, value)) {
            MaskResultSecrets(std::string(), value);
            answer = CompactJson(value);
        }
    }
    std::lock_guard<std::mutex> guard(m_loginMutex);
    if (kind == 1) {
        m_loginNotices.bBrokenBeforeAnswer =
            m_loginNotices.bBrokenBeforeAnswer ||
            (m_loginNotices.bConnected && !m_loginNotices.bAnswered);
        return;
    }
    m_loginNotices.bConnected = true;  // a login answer needs a connection as well
    if (kind == 2) return;
    m_loginNotices.bAnswered = true;
    m_loginNotices.bAccepted = kind == 4;
    m_loginNotices.strAnswer = answer;
}

std::string CCliSession::ResultOrigin(const std::string &key, const Json::Value &command) const {
    // A handle this session did not record has an unknown origin, given as an empty name.
    if (key != "getresult") return key;
    auto found = m_mapHandleKeys.find(HandleOf(command));
    return found == m_mapHandleKeys.end() ? std::string() : found->second;
}

std::string CCliSession::FormatOutput(const std::string &origin, const std::string &text) const {
    Json::Value value;
    if (!ParseJsonText(text, value)) return text;
    // Masking comes before both layouts, so neither can print what it hides. A tree of unexpected
    // shape comes back empty and falls through to indented JSON.
    MaskResultSecrets(origin, value);
    if (origin == "getdevsitetree") {
        const std::string tree = FormatDeviceTree(value);
        if (!tree.empty()) return tree;
    }
    return IndentedJson(value);
}

void TARVO_CALL CCliSession::OnCallback(uintptr_t userData, int32_t kind, const void *data,
                                        int32_t length) {
    CCliSession *session = g_pLiveSession.load();
    if (!session || session->UserData() != userData) return;
    try {
        session->NoteLogin(kind, data, length);
        if (IsEvent(kind)) ++session->m_nEvents;
        if (session->m_eOutput == OUTPUT_JSON)
            session->m_pPrinter->Out(CallbackJsonLine(session->m_pfnClock(), kind, data, length));
        else if (session->m_eOutput == OUTPUT_HUMAN)
            session->m_pPrinter->Out(FormatCallback(session->m_pfnClock(), kind, data, length));
    } catch (...) {  // nothing may unwind into the library's thread
    }
}

void TARVO_CALL CCliSession::OnDebugLine(void *context, const char *line) {
    CCliSession *session = static_cast<CCliSession *>(context);
    try {
        if (session->m_bDebugWatched && strstr(line, kFrameFaultLine)) {
            std::lock_guard<std::mutex> guard(session->m_loginMutex);
            ++session->m_loginNotices.nFrameFaults;
        }
        if (session->m_bDebugShown) session->m_pPrinter->Err(FormatDebugLine(line));
    } catch (...) {
    }
}
