// Every lock of the library, ranked: a thread that holds a lock takes only locks of a higher
// rank (the same lock again is fine, locks are re-entrant). Debug and sanitizer builds check
// each Enter against the locks the thread holds and stop with both names on a breach.
// Application code: the callback and the notify objects run with no lock held (checked too;
// a notify object's call holds its slot's turn, so a replacement waits for it); the debug
// sink runs on the thread that logs, under that thread's locks and the sink's own.
#pragma once

#include <cstdint>

// From the outermost to the innermost.
enum class ELockRank : uint8_t {
    Library,             // "init"/"uninit" and the session's start and stop under them
    SessionLife,         // CTarvo: serialises Start and Stop
    SweepLife,           // CHandlerRegistry: serialises StartSweep and StopSweep
    DelayTasks,          // CDelayTasks: a task runs under it and may send a registration
    RegistrationStep,    // CRegistrations: one registration step at a time
    TimeoutPass,         // CHandlerRegistry: one time-out pass at a time
    Delivery,            // CHandlerRegistry: answers and time-outs, one at a time
    LiveHandlers,        // CHandlerRegistry: the live list
    RetiredHandlers,     // CHandlerRegistry: the retired list
    SweepWake,           // CHandlerRegistry: the sweep thread's wait
    LoginHandler,        // CLoginHandler: the login answer it keeps
    WebQueryThread,      // CWebQueryThread: its query thread
    TreeQueryThread,     // CQueryDevSite: its query thread
    HandlerResult,       // CIfHandler: the result and the wait for it
    SendBuffer,          // CGatewayLink: its buffers and the send turn
    LinkTransport,       // CGatewayLink: one call at a time into its TLS channel
    CallbackQueue,       // CCallbackQueue: the messages and the callback thread's wait
    NotifySlot,          // CNotifySlot: the object and its call in progress
    SessionOptions,      // CSessionOptions: what "loginserver" set
    SavedRegistrations,  // CRegistrations: the stored registrations and marks
    SessionCounters,     // CSessionCounters: the last outcomes
    SerialNumbers,       // the process's SN counter
    FileLog,             // the log files
    DebugSink,           // the debug sink, held while it runs
    // After the sink: a sink that runs under any of the above may still read the login.
    LoginState,          // CLoginState: what the session learnt and the wait for the login
};

inline const char *LockRankName(ELockRank rank) {
    switch (rank) {
    case ELockRank::Library: return "library";
    case ELockRank::SessionLife: return "session life";
    case ELockRank::SweepLife: return "sweep life";
    case ELockRank::DelayTasks: return "delayed tasks";
    case ELockRank::RegistrationStep: return "registration step";
    case ELockRank::TimeoutPass: return "time-out pass";
    case ELockRank::Delivery: return "delivery";
    case ELockRank::LiveHandlers: return "live handlers";
    case ELockRank::RetiredHandlers: return "retired handlers";
    case ELockRank::SweepWake: return "sweep wake";
    case ELockRank::LoginHandler: return "login handler";
    case ELockRank::WebQueryThread: return "web query thread";
    case ELockRank::TreeQueryThread: return "tree query thread";
    case ELockRank::HandlerResult: return "handler result";
    case ELockRank::SendBuffer: return "send buffer";
    case ELockRank::LinkTransport: return "link transport";
    case ELockRank::CallbackQueue: return "callback queue";
    case ELockRank::NotifySlot: return "notify slot";
    case ELockRank::SessionOptions: return "session options";
    case ELockRank::LoginState: return "login state";
    case ELockRank::SavedRegistrations: return "saved registrations";
    case ELockRank::SessionCounters: return "session counters";
    case ELockRank::SerialNumbers: return "serial numbers";
    case ELockRank::FileLog: return "file log";
    case ELockRank::DebugSink: return "debug sink";
    }
    return "?";
}
