// A TarvoLib application in C++: logs in through IDAConn, receives alarms with its own
// IAlarmNotify, subscribes to the alarms of one device group, and logs out.
//
//   tarvo-alarms HOST PORT USER PASSWORD [GROUP [ALARMS]]
//
// Prints each notice and alarm as it arrives and ends after ALARMS alarms (default 1), or after
// 60 seconds without one. Exit status 0 when every step succeeded, 1 when one failed, 2 for bad
// arguments.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <tarvo/TarvoInterfaces.h>

namespace {

// Called on the library's callback thread, one call at a time; the texts and records are
// valid during the call only, so whatever is kept is copied.
class AlarmPrinter : public IDAConnNotify, public IAlarmNotify {
public:
    void TARVO_CALL OnConnected() override { Print("connected"); }
    void TARVO_CALL OnDisconnected() override { Print("disconnected"); }
    void TARVO_CALL OnLoginOK() override { Print("login ok"); }
    void TARVO_CALL OnLoginFailed(const char *pszAnswer) override {
        Print("login failed " + Line(pszAnswer));
    }
    void TARVO_CALL OnAlarm(const SAlarmRecord &record) override {
        // gps, alarm and alarminfo are JSON texts: parse them to read their content.
        Print(std::string("alarm ") + record.alarmid + " device " + record.devid + " type " +
              std::to_string(record.alarmtype) + " at " + record.time + " gps " +
              Line(record.gps));
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_nAlarms;
        m_changed.notify_all();
    }
    void TARVO_CALL OnAlarmDeal(const SAlarmDealRecord &record) override {
        std::string ids;
        for (uint32_t i = 0; i < record.aidl.nCount; ++i)
            ids += std::string(i ? "," : "") + record.aidl.ppszItems[i];
        Print(std::string("deal ") + ids + " by " + record.user + " type " +
              std::to_string(record.dealtype));
    }

    // False when `count` alarms have not arrived within `seconds` of the last one.
    bool WaitForAlarms(int count, int seconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        int seen = m_nAlarms;
        while (m_nAlarms < count) {
            if (!m_changed.wait_for(lock, std::chrono::seconds(seconds),
                                    [&] { return m_nAlarms != seen; }))
                return false;
            seen = m_nAlarms;
        }
        return true;
    }

    static void Print(const std::string &line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    // A JSON text without its final newline.
    static std::string Line(const char *pszText) {
        std::string text(pszText);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nAlarms = 0;
};

bool Step(const char *name, int32_t result) {
    AlarmPrinter::Print(std::string(name) + " " + std::to_string(result));
    return result == RC_OK;
}

}  // namespace

int main(int argc, char **argv) {
    char *end = nullptr;
    const long port = argc >= 5 ? std::strtol(argv[2], &end, 10) : -1;
    const int alarms = argc >= 7 ? std::atoi(argv[6]) : 1;
    if (argc < 5 || argc > 7 || *end || port < 0 || port > 65535 || alarms < 0) {
        std::fprintf(stderr, "usage: tarvo-alarms HOST PORT USER PASSWORD [GROUP [ALARMS]]\n");
        return 2;
    }
    const char *group = argc >= 6 ? argv[5] : "1";

    IDAConn *conn = GetIDAConn();
    IAlarm *alarm = GetIAlarm();
    AlarmPrinter printer;  // outlives the session: it is set until after "uninit"
    conn->SetNotify(&printer);
    alarm->SetNotify(&printer);

    if (!Step("init", conn->init())) return 1;
    char answer[TARVO_LOGIN_ANSWER_SIZE] = "";
    // Waits for the login: at most 3 units of 1.1 seconds.
    bool ok = Step("loginserver", conn->loginserver(argv[1], int32_t(port), 0, argv[3], argv[4],
                                                    3, answer, sizeof answer));
    const STextList groups = {&group, 1};
    const SIntList allTypes = {nullptr, 0};
    if (ok) {
        // Pushed alarms reach OnAlarm from now on; the subscription says which ones.
        ok = Step("startrecvalm", alarm->startrecvalm(nullptr, 0, "", "", 0)) &&
             Step("addgroupalmsub", alarm->addgroupalmsub(groups, allTypes, nullptr));
        if (ok && !printer.WaitForAlarms(alarms, 60)) {
            AlarmPrinter::Print("no alarm for 60 seconds");
            ok = false;
        }
        Step("delgroupalmsub", alarm->delgroupalmsub(groups, allTypes, nullptr));
        Step("stoprecvalm", alarm->stoprecvalm(nullptr, 0, "", ""));
    }
    if (!Step("logoutserver", conn->logoutserver())) ok = false;
    if (!Step("uninit", conn->uninit())) ok = false;
    conn->SetNotify(nullptr);
    alarm->SetNotify(nullptr);
    return ok ? 0 : 1;
}
