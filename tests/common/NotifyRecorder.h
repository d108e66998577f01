// An application's notify objects that record what the library calls them with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/TarvoInterfaces.h"

// What one call brought, copied during the call.
struct SNotifyCall {
    explicit SNotifyCall(const char *pszWhat) : what(pszWhat) {}
    std::string what;  // "connected", "disconnected", "loginok", "loginfailed", "alarm", "deal"
    std::string text;  // the login answer
    std::vector<std::string> texts;  // a record's texts, in field order
    std::vector<int32_t> numbers;    // a record's numbers, in field order
    std::thread::id thread;
};

class NotifyRecorder : public IDAConnNotify, public IAlarmNotify {
public:
    // Runs before a call is recorded, on the calling thread; may throw.
    std::function<void(const SNotifyCall &)> m_fnBefore;

    void TARVO_CALL OnConnected() override { Record(SNotifyCall("connected")); }
    void TARVO_CALL OnDisconnected() override { Record(SNotifyCall("disconnected")); }
    void TARVO_CALL OnLoginOK() override { Record(SNotifyCall("loginok")); }
    void TARVO_CALL OnLoginFailed(const char *pszAnswer) override {
        SNotifyCall call("loginfailed");
        call.text = pszAnswer;
        Record(call);
    }
    void TARVO_CALL OnAlarm(const SAlarmRecord &r) override {
        SNotifyCall call("alarm");
        call.texts = {r.devid, r.alarmid, r.reserved, r.alarminfo, r.gps, r.alarm, r.time};
        call.numbers = {r.alarmtype, r.cmdtype, r.protocol};
        Record(call);
    }
    void TARVO_CALL OnAlarmDeal(const SAlarmDealRecord &r) override {
        SNotifyCall call("deal");
        call.texts = {r.user, r.time, r.markinfo};
        for (uint32_t i = 0; i < r.aidl.nCount; ++i) call.texts.push_back(r.aidl.ppszItems[i]);
        call.numbers = {r.dealtype};
        Record(call);
    }

    std::vector<SNotifyCall> Calls() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    std::vector<std::string> Whats() {
        std::vector<std::string> whats;
        for (const SNotifyCall &call : Calls()) whats.push_back(call.what);
        return whats;
    }
    // The calls of one kind, in order.
    std::vector<SNotifyCall> Of(const std::string &what) {
        std::vector<SNotifyCall> found;
        for (const SNotifyCall &call : Calls())
            if (call.what == what) found.push_back(call);
        return found;
    }
    bool WaitFor(const std::string &what, size_t count = 1, int seconds = 30) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
            size_t n = 0;
            for (const SNotifyCall &call : m_calls) n += call.what == what;
            return n >= count;
        });
    }

private:
    void Record(SNotifyCall call) {
        call.thread = std::this_thread::get_id();
        if (m_fnBefore) m_fnBefore(call);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(call);
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SNotifyCall> m_calls;
};
