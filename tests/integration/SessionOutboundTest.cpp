#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/SessionSimFixture.h"
#include "support/Serial.h"

namespace {
using SessionOutboundTest = SessionSimFixture;
}

TEST_F(SessionOutboundTest, HundredByteTextTravelsAs125ByteFrame) {
    Connect();
    std::string text = "{\"module\":\"cmanm\",\"operation\":\"keeplive\",\"pad\":\"";
    // The text so far has 48 bytes and the closing quote and brace take 2, so 50 bytes of padding
    // bring it to 100.
    text += std::string(100 - text.size() - 2, 'p') + "\"}";
    ASSERT_EQ(text.size(), 100u);
    // The next packet takes the following number, which makes the frame's sn a predictable 42.
    SetLastSN(41);
    ASSERT_EQ(m_session.SendJsonPacket(SVRTYPE_CG, 0, text), RC_OK);
    ASSERT_TRUE(m_gateway.WaitForFrames(1));
    const SimFrame frame = m_gateway.Frames()[0];
    // 24 bytes of header, 100 of text and the closing zero that SendJsonPacket adds.
    EXPECT_EQ(frame.raw.size(), 125u);
    EXPECT_EQ(frame.len, 125u);
    // The check is the bitwise complement of the length: 125 is 0x7D, and ~0x7D is 0xFFFFFF82.
    EXPECT_EQ(frame.check, 0xFFFFFF82u);
    EXPECT_EQ(frame.raw[124], '\0');
    EXPECT_EQ(frame.ver, 16u);
    EXPECT_EQ(frame.sn, 42u);
    EXPECT_EQ(frame.sid, 0u);
    EXPECT_EQ(frame.id, 0x63670000u);
    EXPECT_EQ(frame.Text(), text);
}

TEST_F(SessionOutboundTest, ExtensionFormCarriesAtMost32Bytes) {
    Connect();
    const std::string ext(40, 'e');
    ASSERT_EQ(m_session.SendPacket(7, SVRTYPE_OS, 3, "{}", 3, ext.c_str(), uint32_t(ext.size())),
              RC_OK);
    ASSERT_EQ(m_session.SendPacket(8, SVRTYPE_AS, 0, "{}", 3, "ab", 2), RC_OK);
    ASSERT_TRUE(m_gateway.WaitForFrames(2));
    const std::vector<SimFrame> frames = m_gateway.Frames();
    // The plain version is 0x10; bit 0x10000 on top of it marks a frame with an extension.
    EXPECT_EQ(frames[0].ver, 0x00010010u);
    // The 40 bytes given are cut to 32, and the payload counts 3 because "{}" is sent with its
    // zero: 59 in all.
    EXPECT_EQ(frames[0].len, 24u + 32u + 3u);
    EXPECT_EQ(frames[0].id, 0x6F730003u);
    EXPECT_EQ(frames[0].ext, std::string(32, 'e'));
    // A shorter extension is filled with zeros to the full 32 bytes, so the payload starts at a
    // fixed place.
    EXPECT_EQ(frames[1].ext, std::string("ab") + std::string(30, '\0'));
    EXPECT_EQ(frames[1].payload, std::string("{}", 3));
}

TEST_F(SessionOutboundTest, DebugLineHidesTheKeyAndReadsNoFurtherThanThePayload) {
    Connect();
    const std::string login =
        "{\"module\":\"cmanm\",\"operation\":\"clientlogin\",\"parameter\":{\"key\":\"s3cret\","
        "\"user\":\"u\"}}\n";
    ASSERT_EQ(m_session.SendJsonPacket(SVRTYPE_CG, 0, login), RC_OK);
    // The length passed is 3, so "XYZ" would show up in the log if the line were built by reading
    // up to the zero.
    const char unterminated[] = {'a', 'b', 'c', 'X', 'Y', 'Z', '\0'};
    ASSERT_EQ(m_session.SendPacket(9, SVRTYPE_AS, 0, unterminated, 3), RC_OK);
    ASSERT_TRUE(m_gateway.WaitForFrames(2));

    const std::vector<std::string> lines = m_capture.Matching("SendPacket sn=");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("s3cret"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"key\":\"***\""), std::string::npos) << lines[0];
    // The line prints the whole id: 1667694592 is 0x63670000, the server type in the upper half
    // and 0 in the lower.
    EXPECT_NE(lines[0].find(" SVRID=1667694592,Time:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(",Data:abc\n"), std::string::npos) << lines[1];
    EXPECT_EQ(m_gateway.Frames()[1].payload, "abc");
    // The secret still reaches the gateway, which needs it.
    EXPECT_NE(m_gateway.Frames()[0].Text().find("s3cret"), std::string::npos);
}

// Whatever a frame's text is (a request, or an application's own message), no secret of it
// shows in its line, at any depth and in any letter case; the rest reads as sent.
TEST_F(SessionOutboundTest, DebugLineHidesSecretsAtAnyDepth) {
    Connect();
    const struct {
        const char *sent, *shown;
    } cases[] = {
        {R"({"parameter":{"Password":"s3cret","user":"u"}})",
         R"({"parameter":{"Password":"***","user":"u"}})"},
        {R"({"parameter":{"x":[{"KEY":"s3cret"}]},"operation":"o"})",
         R"({"operation":"o","parameter":{"x":[{"KEY":"***"}]}})"},
        {R"({"pass\u0077ord":"s3cret"})", R"({"password":"***"})"},
        {R"([{"userpassword":"s3cret"}])", R"([{"userpassword":"***"}])"},
        {R"({"operation":"keeplive"})", R"({"operation":"keeplive"})"},
    };
    for (const auto &row : cases) {
        m_capture.Clear();
        ASSERT_EQ(m_session.SendJsonPacket(SVRTYPE_AS, 0, row.sent), RC_OK);
        const std::vector<std::string> lines = m_capture.Matching("SendPacket sn=");
        ASSERT_EQ(lines.size(), 1u) << row.sent;
        EXPECT_NE(lines[0].find(std::string(",Data:") + row.shown + "\n"), std::string::npos)
            << lines[0];
        EXPECT_EQ(lines[0].find("s3cret"), std::string::npos) << lines[0];
    }
}

TEST_F(SessionOutboundTest, PeerThatStopsReadingGetsEveryFrameOnceItReadsAgain) {
    Connect();
    m_gateway.SetReading(false);
    // Far more than the socket buffers of both ends hold.
    const int count = 2000;
    // 2000 texts of a little over 16 KB make about 32 MB.
    const std::string pad(16 * 1024, 'q');
    for (int i = 0; i < count; ++i) {
        const std::string text = "{\"i\":" + std::to_string(i) + ",\"pad\":\"" + pad + "\"}";
        // RC_OK is expected although nobody reads, so the session has to hold what the socket does
        // not take, and the call must not wait for the peer.
        ASSERT_EQ(m_session.SendPacket(uint32_t(i + 1), SVRTYPE_AS, 0, text.c_str(),
                                       uint32_t(text.size() + 1)),
                  RC_OK);
    }
    EXPECT_TRUE(m_gateway.Frames().empty());
    m_gateway.SetReading(true);
    ASSERT_TRUE(m_gateway.WaitForFrames(size_t(count), 60000));
    const std::vector<SimFrame> frames = m_gateway.Frames();
    ASSERT_EQ(frames.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(frames[size_t(i)].sn, uint32_t(i + 1));
        // The compared start is the five characters of {"i": plus the digits plus the comma, hence
        // 6 + digits.
        ASSERT_EQ(frames[size_t(i)].Text().compare(0, 6 + std::to_string(i).size(),
                                                   "{\"i\":" + std::to_string(i) + ","),
                  0);
    }
    EXPECT_EQ(m_recorder.Count(CB_DISCONNECTED), 0u);
    EXPECT_EQ(m_gateway.Connections(), 1u);
}

TEST_F(SessionOutboundTest, NothingIsQueuedOnceTheConnectionIsGone) {
    Connect();
    // CloseConnections would leave the gateway listening, and a quick reconnection could let the
    // send succeed.
    m_gateway.Stop();  // closed, and no new connection is taken
    ASSERT_TRUE(m_recorder.WaitFor(CB_DISCONNECTED));
    EXPECT_EQ(m_session.SendJsonPacket(SVRTYPE_CG, 0, "{}"), RC_CONNECTING);
}
