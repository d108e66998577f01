// The registrations the session keeps, on their own.
#include <gtest/gtest.h>

#include "session/Registrations.h"
#include "tarvo/TarvoLib.h"

namespace {

// Switches each registration on as its command does.
void SwitchOn(CRegistrations &registrations, ERedoMark registration) {
    switch (registration) {
    case REDO_RECV_ALARM: registrations.SetRecvAlarm(true); break;
    case REDO_DEV_ONLINE: registrations.SetDevOnline(true, nullptr, 0); break;
    case REDO_GPS: registrations.SetGpsSubActive(true); break;
    case REDO_PUSH: registrations.SetPushActive(true); break;
    }
}

const ERedoMark kRegistrations[] = {REDO_RECV_ALARM, REDO_DEV_ONLINE, REDO_GPS, REDO_PUSH};

}  // namespace

// An active registration is replayed unless a command queued it since the login message; a
// step that failed or ended the registration does not count as queued.
TEST(Registrations, ReplayLeavesOutWhatACommandQueuedSinceTheLogin) {
    for (ERedoMark registration : kRegistrations) {
        SCOPED_TRACE(registration);
        CRegistrations registrations;
        EXPECT_FALSE(registrations.NeedsReplay(registration));
        SwitchOn(registrations, registration);
        EXPECT_TRUE(registrations.NeedsReplay(registration));
        const struct {
            bool bRegister;
            int32_t result;
            bool bReplayed;
        } steps[] = {{true, RC_OK, false}, {true, RC_FAILED, true}, {false, RC_OK, true}};
        for (const auto &step : steps) {
            bool bRan = false;
            EXPECT_EQ(registrations.RunStep(registration, step.bRegister, [&] {
                bRan = true;
                return step.result;
            }),
                      step.result);
            EXPECT_TRUE(bRan);
            EXPECT_EQ(registrations.NeedsReplay(registration), step.bReplayed);
        }
        registrations.RunStep(registration, true, [] { return RC_OK; });
        {
            CAutoLock guard(&registrations.StepLock());
            registrations.ForgetQueued();
        }
        EXPECT_TRUE(registrations.NeedsReplay(registration));
        registrations.Reset();
        EXPECT_FALSE(registrations.NeedsReplay(registration));
    }
}

TEST(Registrations, MarksAreTakenOnceAndResetClearsEverything) {
    CRegistrations registrations;
    for (ERedoMark mark : kRegistrations) {
        EXPECT_FALSE(registrations.ReadRedoMark(mark));
        registrations.SetRedoMark(mark);
        registrations.SetRedoMark(mark);  // asking twice is asking once
        EXPECT_TRUE(registrations.ReadRedoMark(mark));
        EXPECT_TRUE(registrations.TakeRedoMark(mark));
        EXPECT_FALSE(registrations.TakeRedoMark(mark));
        registrations.SetRedoMark(mark);
    }
    Json::Value message;
    message["module"] = "alarmpub";
    registrations.SetGpsSub(message);
    registrations.SetDevOnline(true, nullptr, 0);
    registrations.Reset();
    for (ERedoMark mark : kRegistrations) EXPECT_FALSE(registrations.ReadRedoMark(mark));
    EXPECT_TRUE(registrations.GetGpsSub().isNull());
    TARVO_CALLBACK callback;
    uintptr_t userData;
    EXPECT_FALSE(registrations.GetDevOnlineCallback(callback, userData));
    EXPECT_FALSE(registrations.IsDevOnline());
}
