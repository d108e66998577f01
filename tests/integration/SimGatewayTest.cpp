// The simulator's gateway seen by plain clients: frames split anywhere or sent back to back
// are each taken and answered once, on the connection they came on.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "gateway/SimFrame.h"
#include "gateway/SimServices.h"
#include "gateway/SimSocket.h"
#include "support/Json.h"

namespace {

const uint32_t kAlarmServer = 0x61730000;

// The devid goes into the text as it is, so it must hold no quote or backslash. The closing
// newline belongs to the text: the decoder test compares it too.
std::string LastGps(const std::string &devid) {
    return "{\"module\":\"ap\",\"operation\":\"qlgps\",\"parameter\":{\"didl\":[\"" + devid +
           "\"]}}\n";
}

// A plain connection that writes bytes as it is told and reads whole frames.
class CPlainConnection {
public:
    explicit CPlainConnection(uint16_t port) : m_fd(sim::ConnectLoopback(port)) {}
    ~CPlainConnection() { sim::CloseFd(m_fd); }
    bool Send(const std::string &bytes) { return sim::SendAll(m_fd, bytes.data(), bytes.size()); }
    // The frames that arrive until `count` came or nothing more came for `quietMs`.
    std::vector<SimFrame> Receive(size_t count, int quietMs) {
        std::vector<SimFrame> frames;
        char buffer[4096];
        // With quietMs above 0 the loop goes on after `count` frames, so a surplus answer is
        // caught and spoils the caller's comparison; with 0 it stops at `count`.
        while (frames.size() < count || quietMs > 0) {
            // A missing frame gets up to 5000 ms for each wait, a surplus one quietMs. When a wait
            // runs out, the frames taken so far are returned and the caller sees the shortage.
            if (!(sim::WaitReadable(m_fd, -1, frames.size() < count ? 5000 : quietMs) & 1)) break;
            const long got = sim::RecvSome(m_fd, buffer, sizeof buffer);
            // One read may bring part of a frame or several frames; m_decoder is a member so that
            // an unfinished frame is kept for the next read.
            if (got <= 0 || !m_decoder.Feed(buffer, size_t(got), frames)) break;
        }
        return frames;
    }

private:
    int m_fd;
    CSimFrameDecoder m_decoder;
};

class SimGatewayTest : public ::testing::Test {
protected:
    // The services and both positions are in place before Start, so no client can connect ahead of
    // them.
    SimGatewayTest() {
        m_services.Attach();
        Json::Value gps(Json::objectValue);
        gps["lat"] = 1.5;
        m_services.Gps().AddPosition("d1", gps);
        m_services.Gps().AddPosition("d2", gps);
        EXPECT_TRUE(m_gateway.Start());
    }
    // The device of each answer's only position record, by the answer's SN.
    typedef std::vector<std::pair<uint32_t, std::string>> SAnswers;
    static SAnswers Answers(const std::vector<SimFrame> &frames) {
        SAnswers answers;
        for (const SimFrame &frame : frames) {
            Json::Value message;
            EXPECT_TRUE(ParseJson(frame.Text(), message)) << frame.Text();
            // An answer without the record yields an empty devid, as jsoncpp reads a missing
            // member as null, and so shows up as a mismatch in the caller's comparison.
            answers.emplace_back(frame.sn, message["response"]["d"][0]["devid"].asString());
        }
        return answers;
    }

    // Declared before m_services, whose constructor takes it: members are built in this order and
    // destroyed in the reverse one.
    CSimGateway m_gateway;
    CSimServices m_services{m_gateway};
};

}  // namespace

TEST(SimFrameDecoderTest, FramesFedByteByByteComeOutWholeAndInOrder) {
    const std::string stream = SimEncodeFrame(1, kAlarmServer, LastGps("d1")) +
                               SimEncodeFrame(2, kAlarmServer, LastGps("d2")) +
                               SimEncodeFrame(3, kAlarmServer, "{}");
    CSimFrameDecoder decoder;
    std::vector<SimFrame> frames;
    // A part of a frame is no error: Feed must return true after each single byte.
    for (char byte : stream) ASSERT_TRUE(decoder.Feed(&byte, 1, frames));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].sn, 1u);
    EXPECT_EQ(frames[0].Text(), LastGps("d1"));
    EXPECT_EQ(frames[1].Text(), LastGps("d2"));
    // The payload carries a closing NUL, so "{}" makes 3 bytes here.
    EXPECT_EQ(frames[2].payload, std::string("{}", 3));
    EXPECT_EQ(frames[0].raw + frames[1].raw + frames[2].raw, stream);
}

TEST_F(SimGatewayTest, SplitAndBackToBackFramesAreEachAnsweredOnce) {
    CPlainConnection client(m_gateway.Port());
    const std::string split = SimEncodeFrame(7, kAlarmServer, LastGps("d1"));
    ASSERT_TRUE(client.Send(split.substr(0, 10)));
    // The pause gives the gateway time to read the first 10 bytes by themselves; without it the
    // pieces could arrive joined.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(client.Send(split.substr(10, 30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The first two pieces took 10 + 30 bytes, so the rest starts at 40; two whole frames follow
    // it in the same send.
    ASSERT_TRUE(client.Send(split.substr(40) + SimEncodeFrame(8, kAlarmServer, LastGps("d2")) +
                            SimEncodeFrame(9, kAlarmServer, LastGps("d1"))));
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {7, "d1"}, {8, "d2"}, {9, "d1"}};
    EXPECT_EQ(Answers(client.Receive(3, 200)), expected);
    EXPECT_EQ(m_gateway.FrameCount(), 3u);
}

TEST_F(SimGatewayTest, EachConnectionGetsTheAnswersToItsOwnRequests) {
    CPlainConnection first(m_gateway.Port());
    ASSERT_TRUE(m_gateway.WaitForOpenConnections(1));
    CPlainConnection second(m_gateway.Port());
    ASSERT_TRUE(m_gateway.WaitForOpenConnections(2));
    // Both connections are open at the gateway before the first frame goes out, so a misdirected
    // answer would have somewhere to go.
    ASSERT_TRUE(first.Send(SimEncodeFrame(1, kAlarmServer, LastGps("d1"))));
    ASSERT_TRUE(second.Send(SimEncodeFrame(2, kAlarmServer, LastGps("d2"))));
    ASSERT_TRUE(first.Send(SimEncodeFrame(3, kAlarmServer, LastGps("d2"))));
    const std::vector<std::pair<uint32_t, std::string>> toFirst = {{1, "d1"}, {3, "d2"}};
    const std::vector<std::pair<uint32_t, std::string>> toSecond = {{2, "d2"}};
    // An answer meant for the other connection would add an entry here if it came within the 200
    // ms of quiet.
    EXPECT_EQ(Answers(first.Receive(2, 200)), toFirst);
    EXPECT_EQ(Answers(second.Receive(1, 200)), toSecond);
}
