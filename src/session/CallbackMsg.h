// One message of the callback queue.
#pragma once

#include <cstdint>
#include <memory>

#include "tarvo/TarvoLib.h"

struct SCallBackMsg {
    TARVO_CALLBACK pfnCallback = nullptr;
    uintptr_t nUserData = 0;
    int32_t nKind = 0;
    std::unique_ptr<uint8_t[]> pData;  // private copy, null when the message carries no data
    int32_t nLength = 0;
};

// Kinds of the calls the application receives.
enum ECallbackKind : int32_t {
    CB_DISCONNECTED = 1,    // connection broken, or 21 failed connection attempts
    CB_CONNECTED = 2,       // connected to the gateway
    CB_LOGIN_FAILED = 3,    // login refused or timed out, web-key step failed
    CB_LOGIN_OK = 4,
    CB_ALARM = 5,           // alarm records
    CB_ALARM_NOTICE = 6,
    CB_ALARM_CLASS0 = 7,    // pushed alarm records of class 0
    CB_RESULT = 10,         // a handler's result delivery
    CB_DEV_ONLINE = 11,
    CB_OPERATOR_NOTICE = 12,
    CB_THREAD_START = 100,  // the callback thread has started
    CB_THREAD_END = 101,    // the callback thread is ending
};
