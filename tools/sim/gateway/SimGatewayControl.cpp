/*
 * Registers the control lines that steer the gateway by hand. Where a line takes arguments, its
 * setup lambda declares them on the CLI line and returns a second lambda, which reads the values
 * when it is called and passes them to the gateway. Lines that send something report whether the
 * gateway could send it, while lines that only change a setting answer OK.
 */
#include "SimGatewayControl.h"

#include <vector>

namespace {

SSimAnswer Sent(bool bSent) { return bSent ? SimOk() : SimError("no open connection"); }

}  // namespace

void AddGatewayControlLines(CSimControl &control, CSimGateway &gateway) {
    // The lambdas below copy this pointer, so the gateway must outlive the control that keeps
    // them.
    CSimGateway *sim = &gateway;
    control.AddJsonLine("push", "push a message with SN 0",
                        [sim](const Json::Value &message) { return Sent(sim->Push(message)); });
    control.Add(
        "badcheck", "send a frame of this text whose check word is wrong",
        [sim](CLI::App &line) {
            auto text = SimTextArgument(line, "TEXT", "the frame's payload");
            return [sim, text] { return Sent(sim->SendRaw(SimBadCheckFrame(*text))); };
        },
        true);
    control.Add(
        "oversize", "send a header announcing LEN bytes, nothing behind it", [sim](CLI::App &line) {
            // The upper bound is what makes the narrowing to uint32_t below lossless.
            auto length = SimNumberArgument(line, "LEN", 0, UINT32_MAX, "bytes announced");
            return
                [sim, length] { return Sent(sim->SendRaw(SimOversizedHeader(uint32_t(*length)))); };
        });
    control.Add("headeronly", "send a 24-byte frame without payload", [sim](CLI::App &) {
        return [sim] { return Sent(sim->SendRaw(SimHeaderOnlyFrame())); };
    });
    control.Add("garbage", "send N bytes of noise (at most 1048576)", [sim](CLI::App &line) {
        auto size = SimNumberArgument(line, "N", 0, kSimMaxGarbage, "bytes");
        return [sim, size] { return Sent(sim->SendRaw(SimGarbage(size_t(*size)))); };
    });
    control.Add(
        "split", "cut later writes at these offsets, like 10,40 (none: no cuts)",
        [sim](CLI::App &line) {
            // The parser fills the vector after this lambda has returned, so it lives on the heap
            // and is shared with the action. The option is not required: left out, the vector
            // stays empty and later writes go out uncut.
            auto offsets = std::make_shared<std::vector<int64_t>>();
            line.add_option("OFFSETS", *offsets, "byte offsets")
                ->delimiter(',')
                ->check(CLI::Range(int64_t(1), kSimMaxSplitOffset));
            return [sim, offsets] {
                // The range check above applies to each offset, so their number has to be checked
                // here. With 10,40 a write of 100 bytes leaves as pieces of 10, 30 and 60 bytes.
                if (offsets->size() > kSimMaxSplits)
                    return SimError("at most " + std::to_string(kSimMaxSplits) + " offsets");
                sim->SetWriteSplits(std::vector<size_t>(offsets->begin(), offsets->end()));
                return SimOk();
            };
        });
    control.AddChoiceLine("reading", "read the library's frames, or let them back up",
                          {"on", "off"},
                          [sim](const std::string &mode) { sim->SetReading(mode == "on"); });
    control.Add("close", "close every connection", [sim](CLI::App &) {
        return [sim] {
            // This blocks until the connections are gone, so OK means that they are closed.
            sim->CloseConnections();
            return SimOk();
        };
    });
    control.Add(
        "reply", "answer such requests with this \"response\"",
        [sim](CLI::App &line) {
            auto module = SimTextArgument(line, "MODULE", "");
            auto operation = SimTextArgument(line, "OPERATION", "");
            auto response = SimJsonArgument(line, "JSON", "the response");
            return [sim, module, operation, response] {
                sim->SetReply(*module, *operation, *response);
                return SimOk();
            };
        },
        true);
    control.Add("frames", "the number of frames received", [sim](CLI::App &) {
        // Counts frames that were not kept as well, so the number stays right with recording off.
        return [sim] { return SimOk(std::to_string(sim->FrameCount())); };
    });
}
