// The gateway commands against the simulator: a logged-in session (through "init" and
// "loginserver") with the simulator's services answering the requests.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "common/CommandTestKit.h"
#include "common/LoginSimFixture.h"
#include "gateway/SimServices.h"
#include "session/Packet.h"

class CommandSimFixture : public LoginSimFixture {
protected:
    void SetUp() override {
        LoginSimFixture::SetUp();
        m_services.Attach();
    }

    // {"key": key, "param": param} with the given out-arguments.
    static int32_t Cmd(const std::string &key, const Json::Value &param,
                       uint32_t *pulRet = nullptr, char *pOutBuf = nullptr,
                       uint32_t nOutBufSize = 0) {
        Json::Value command(Json::objectValue);
        command["key"] = key;
        command["param"] = param;
        const std::string text = WriteCompactJson(command);
        return TARVO_JsonCommand(text.c_str(), pulRet, pOutBuf, nOutBufSize, nullptr);
    }

    // "param" with the recorder as the answer's callback.
    Json::Value WithCallback(Json::Value param) {
        param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&SessionRecorder::Callback));
        param["userdata"] = Json::UInt64(m_recorder.UserData());
        return param;
    }

    // Waits until the gateway got `count` frames of the operation; the messages, in order.
    std::vector<Json::Value> WaitForMessages(const std::string &operation, size_t count = 1) {
        Eventually([&] { return FramesOf(operation).size() >= count; });
        std::vector<Json::Value> messages;
        for (const SimFrame &frame : FramesOf(operation)) messages.push_back(MessageOf(frame));
        return messages;
    }

    static Json::Value MessageOf(const SimFrame &frame) {
        Json::Value message;
        ParseJson(frame.Text(), message);
        return message;
    }

    // The operations the gateway received, in order, from frame `first` on.
    std::vector<std::string> Operations(size_t first = 0) {
        std::vector<std::string> operations;
        const std::vector<SimFrame> frames = m_gateway.Frames();
        for (size_t i = first; i < frames.size(); ++i)
            operations.push_back(MessageOf(frames[i])["operation"].asString());
        return operations;
    }

    // The parsed texts of the result deliveries (kind 10) whose key is `key`.
    std::vector<Json::Value> Deliveries(const std::string &key) {
        std::vector<Json::Value> found;
        for (const SessionRecorder::Call &call : m_recorder.Calls()) {
            Json::Value message;
            if (call.kind == CB_RESULT && ParseJson(call.data.c_str(), message) &&
                message["key"] == key)
                found.push_back(message);
        }
        return found;
    }

    // The parsed texts of every call of `kind`, in order.
    std::vector<Json::Value> DataOf(int32_t kind) {
        std::vector<Json::Value> found;
        for (const SessionRecorder::Call &call : m_recorder.Calls()) {
            Json::Value value;
            if (call.kind == kind && ParseJson(call.data.c_str(), value)) found.push_back(value);
        }
        return found;
    }

    CSimServices m_services{m_gateway};
};
