// Inbound gateway messages, routed as the connect thread routes them, with one live handler of
// each class waiting for its SN and the session's real callback thread delivering. Every call
// the application gets carries a zero-terminated JSON text of its stated length, on the
// callback thread.
#include <fuzzer/FuzzedDataProvider.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "FuzzSetup.h"
#include "api/LibraryObjects.h"
#include "handlers/BalanceAndKeyQueries.h"
#include "handlers/CreateHandler.h"
#include "handlers/DevOnlineHandler.h"
#include "handlers/LoginHandler.h"
#include "handlers/OffLineAlmHandler.h"
#include "handlers/QueryAlarmHistory.h"
#include "handlers/QueryDevSite.h"
#include "handlers/QueryGpsHandler.h"
#include "handlers/StreamHandlers.h"
#include "handlers/WebQueries.h"
#include "handlers/WebQueryMerges.h"
#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/JsonScan.h"

namespace {

// A kind that nothing of the library posts: once it arrives, all posted before it has.
const int32_t kFlushKind = 9999;

std::mutex g_lock;
std::condition_variable g_flushed;
bool g_bFlushed = false;
std::thread::id g_fuzzThread;

void TARVO_CALL Application(uintptr_t, int32_t kind, const void *data, int32_t length) {
    FUZZ_CHECK(std::this_thread::get_id() != g_fuzzThread);
    if (kind == kFlushKind) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_bFlushed = true;
        g_flushed.notify_all();
        return;
    }
    if (!data) {
        FUZZ_CHECK(length == 0);
        return;
    }
    FUZZ_CHECK(length > 0);
    const char *text = static_cast<const char *>(data);
    FUZZ_CHECK(text[length - 1] == '\0' && strlen(text) == size_t(length - 1));
    Json::Value value;
    FUZZ_CHECK(ParseJson(text, value));
}

void Flush() {
    std::unique_lock<std::mutex> lock(g_lock);
    g_bFlushed = false;
    lock.unlock();
    GetTarvo().PostCallback(&Application, 0, kFlushKind, nullptr, 0);
    lock.lock();
    g_flushed.wait(lock, [] { return g_bFlushed; });
}

template <class T>
T *AddWaiting(uint32_t sn) {
    CBusyGuard hold;
    T *pHandler = CreateHandler<T>(GetHandlerRegistry(), sn, hold);
    Json::Value command;
    ParseJson("{\"key\":\"fuzz\",\"param\":{}}", command);
    pHandler->ParseCommand(command);
    return pHandler;
}

// The blocked caller's SN; no handler waits for the one before it.
const uint32_t kBlockedSN = 18;

// SNs 1 to 16, one class each, and the blocked caller's, whose answers are queued for it. The
// device tree's and the web queries' handlers are made with SN 0 and answered by their own
// threads, which never start here; given an SN, they take the fuzzed message as the answer a
// web server would give them (the alarm history decodes its records).
CIfHandler *AddOneOfEach() {
    AddWaiting<CIfHandler>(1);
    AddWaiting<CAlmRecvMsg>(2);
    AddWaiting<CDevOnlineHandler>(3);
    AddWaiting<CLoginHandler>(4);
    AddWaiting<COffLineAlmHandler>(5);
    AddWaiting<CQueryGpsHandler>(6);
    AddWaiting<CRecvDevOLHandler>(7);
    AddWaiting<CRecvGpsHandler>(8);
    AddWaiting<CRecvPushHandler>(9);
    AddWaiting<CQueryDevSite>(10);
    AddWaiting<CWebQueryHandler<CQueryAlarmHistory>>(11);
    AddWaiting<CWebQueryHandler<CBlanceInfor>>(12);
    AddWaiting<CWebQueryHandler<CGetLoginKey>>(13);
    AddWaiting<CWebQueryHandler<CBBRecordMonth>>(14);
    AddWaiting<CWebQueryHandler<CBBRecordExist>>(15);
    AddWaiting<CWebQueryHandler<CRecordFileList>>(16);
    CIfHandler *pBlocked = AddWaiting<CQueryGpsHandler>(kBlockedSN);
    GetHandlerRegistry().QueueAnswersForCaller(*pBlocked);
    return pBlocked;
}

// Where the scan before parsing is sure, the parser reads the same, or nothing.
void CheckScanAgreesWithParser(const std::vector<uint8_t> &payload) {
    static const char *const kNames[] = {"module", "operation"};
    const char *text = reinterpret_cast<const char *>(payload.data());
    std::string_view scanned[2];
    if (!ScanTopLevelTexts(text, text + payload.size(), kNames, scanned, 2)) return;
    Json::Value message;
    if (!ParseJson(text, text + payload.size(), message, nullptr)) return;
    std::string module, operation;
    ReadText(message, "module", module);
    ReadText(message, "operation", operation);
    FUZZ_CHECK(scanned[0] == module && scanned[1] == operation);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_fuzzThread = std::this_thread::get_id();
    // A session that never connects: its callback thread runs, its connect thread waits.
    GetTarvo().SetConnectEnabled(false);
    SSessionOptions options;
    options.m_pfnCallback = &Application;
    GetTarvo().SetOptions(options);
    GetTarvo().Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    SPacket packet;
    ClearPacket(packet);
    packet.sn = input.ConsumeIntegralInRange<uint32_t>(0, kBlockedSN);  // 0: a push
    packet.id = input.ConsumeIntegral<uint32_t>();
    const std::vector<uint8_t> payload = input.ConsumeRemainingBytes<uint8_t>();
    packet.len = uint32_t(PACKET_HEADER_SIZE + payload.size());
    packet.nPayloadLen = uint32_t(payload.size());
    packet.pPayload = payload.data();

    CheckScanAgreesWithParser(payload);
    CIfHandler *pBlocked = AddOneOfEach();
    GetTarvo().Inbound().Route(packet, payload.data(), uint32_t(payload.size()));
    // The same answer again finds its handler answered.
    GetTarvo().Inbound().Route(packet, payload.data(), uint32_t(payload.size()));
    GetHandlerRegistry().DeliverQueuedAnswers(*pBlocked, true);
    // Everything it posted reaches the application before the handlers go.
    Flush();
    // Deletes the live handlers: these, and those that the messages made (a login answered
    // with 600 sends a new login).
    GetHandlerRegistry().StopSweep();
    GetTarvo().SetAlarmHold(false);
    Flush();
    return 0;
}
