// The session's own notices, as they reach the queue.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/Notices.h"

namespace {

// Records what is posted instead of queueing it; the default callback is settable.
class CRecordingSink : public INoticeSink {
public:
    struct SPost {
        TARVO_CALLBACK callback;
        uintptr_t userData;
        int32_t kind;
        std::string data;  // with its terminating zero, as posted
        bool bHasData;
    };

    void GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) override {
        callback = m_pfnDefault;
        userData = 42;
    }
    void PostCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
                      const void *data, int32_t length) override {
        m_posts.push_back({callback, userData, kind,
                           data ? std::string(static_cast<const char *>(data), size_t(length))
                                : std::string(),
                           data != nullptr});
    }

    TARVO_CALLBACK m_pfnDefault = nullptr;
    std::vector<SPost> m_posts;
};

void TARVO_CALL Application(uintptr_t, int32_t, const void *, int32_t) {}
void TARVO_CALL Other(uintptr_t, int32_t, const void *, int32_t) {}

}  // namespace

TEST(Notices, ToTheDefaultCallbackWithoutDataOrAsCompactJsonWithItsZero) {
    CRecordingSink sink;
    sink.m_pfnDefault = &Application;
    Json::Value value(Json::objectValue);
    value["errorcode"] = 1;
    PostNotice(sink, CB_CONNECTED);
    PostJsonNotice(sink, CB_LOGIN_FAILED, value);
    PostTextCallback(sink, &Other, 7, CB_ALARM, "[1]");
    ASSERT_EQ(sink.m_posts.size(), 3u);
    EXPECT_EQ(sink.m_posts[0].callback, &Application);
    EXPECT_EQ(sink.m_posts[0].userData, 42u);
    EXPECT_EQ(sink.m_posts[0].kind, CB_CONNECTED);
    EXPECT_FALSE(sink.m_posts[0].bHasData);
    EXPECT_EQ(sink.m_posts[1].kind, CB_LOGIN_FAILED);
    EXPECT_EQ(sink.m_posts[1].data, std::string("{\"errorcode\":1}\n", 17));
    EXPECT_EQ(sink.m_posts[2].callback, &Other);
    EXPECT_EQ(sink.m_posts[2].userData, 7u);
    EXPECT_EQ(sink.m_posts[2].data, std::string("[1]", 4));
}

// A JSON notice is not even written without a callback to take it; a plain one is queued,
// and the queue drops it.
TEST(Notices, AJsonNoticeWithoutACallbackIsNotPosted) {
    CRecordingSink sink;
    PostJsonNotice(sink, CB_LOGIN_OK, Json::Value(Json::objectValue));
    PostJsonCallback(sink, nullptr, 0, CB_DEV_ONLINE, Json::Value(Json::objectValue));
    EXPECT_TRUE(sink.m_posts.empty());
    PostNotice(sink, CB_DISCONNECTED);
    EXPECT_EQ(sink.m_posts.size(), 1u);
}
