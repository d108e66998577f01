// The structures that TarvoInterfaces.h shares with the application keep the layout of the
// platform's C data model: 64-bit pointers (x86-64, ARM64, Windows x64) or 32-bit ones (x86).
// An application built by another compiler, or a binding that declares the structures itself,
// relies on these offsets; a member moved, resized or packed differently shows here.
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "tarvo/TarvoInterfaces.h"

namespace {

struct SPlace {
    const char *member;
    size_t offset;
    size_t with64BitPointers;
    size_t with32BitPointers;
};

#define TARVO_PLACE(type, member, at64, at32) {#type "::" #member, offsetof(type, member), at64, at32}
#define TARVO_SIZE(type, size64, size32) {"sizeof " #type, sizeof(type), size64, size32}

const SPlace kPlaces[] = {
    TARVO_PLACE(STextList, ppszItems, 0, 0),
    TARVO_PLACE(STextList, nCount, 8, 4),
    TARVO_SIZE(STextList, 16, 8),
    TARVO_PLACE(SIntList, pnItems, 0, 0),
    TARVO_PLACE(SIntList, nCount, 8, 4),
    TARVO_SIZE(SIntList, 16, 8),
    TARVO_PLACE(SAlarmQuery, starttime, 0, 0),
    TARVO_PLACE(SAlarmQuery, endtime, 8, 4),
    TARVO_PLACE(SAlarmQuery, idlist, 16, 8),
    TARVO_PLACE(SAlarmQuery, grade, 32, 16),
    TARVO_PLACE(SAlarmQuery, deal, 36, 20),
    TARVO_PLACE(SAlarmQuery, atype, 40, 24),
    TARVO_PLACE(SAlarmQuery, curcount, 44, 28),
    TARVO_PLACE(SAlarmQuery, pageindex, 48, 32),
    TARVO_SIZE(SAlarmQuery, 56, 36),
    TARVO_PLACE(SAlarmRecord, devid, 0, 0),
    TARVO_PLACE(SAlarmRecord, alarmid, 8, 4),
    TARVO_PLACE(SAlarmRecord, alarmtype, 16, 8),
    TARVO_PLACE(SAlarmRecord, reserved, 24, 12),
    TARVO_PLACE(SAlarmRecord, cmdtype, 32, 16),
    TARVO_PLACE(SAlarmRecord, alarminfo, 40, 20),
    TARVO_PLACE(SAlarmRecord, protocol, 48, 24),
    TARVO_PLACE(SAlarmRecord, gps, 56, 28),
    TARVO_PLACE(SAlarmRecord, alarm, 64, 32),
    TARVO_PLACE(SAlarmRecord, time, 72, 36),
    TARVO_SIZE(SAlarmRecord, 80, 40),
    TARVO_PLACE(SAlarmDealRecord, user, 0, 0),
    TARVO_PLACE(SAlarmDealRecord, aidl, 8, 4),
    TARVO_PLACE(SAlarmDealRecord, dealtype, 24, 12),
    TARVO_PLACE(SAlarmDealRecord, time, 32, 16),
    TARVO_PLACE(SAlarmDealRecord, markinfo, 40, 20),
    TARVO_SIZE(SAlarmDealRecord, 48, 24),
    TARVO_PLACE(SAlarmRecordList, ppRecords, 0, 0),
    TARVO_PLACE(SAlarmRecordList, nCount, 8, 4),
    TARVO_SIZE(SAlarmRecordList, 16, 8),
};

}  // namespace

TEST(AbiLayout, SharedStructuresHaveTheDataModelsLayout) {
    ASSERT_TRUE(sizeof(void *) == 8 || sizeof(void *) == 4);
    // The callback's user data and the records' addresses travel as pointer-wide integers.
    EXPECT_EQ(sizeof(uintptr_t), sizeof(void *));
    for (const SPlace &place : kPlaces)
        EXPECT_EQ(place.offset,
                  sizeof(void *) == 8 ? place.with64BitPointers : place.with32BitPointers)
            << place.member;
}
