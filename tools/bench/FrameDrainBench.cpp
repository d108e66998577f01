// Cutting a stream of small frames out of the receive buffer, read by read, against a plain
// copy of the same bytes in the same chunks.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "session/FrameDrain.h"
#include "session/Tarvo.h"

namespace {

// Builds one stream of small frames in memory and times how fast it passes through a CNetBuffer,
// appended in READ_BLOCK_SIZE chunks with DrainFrames run after each. CountFrame receives the
// payloads and adds up their lengths through the context pointer. A plain memcpy of the same
// chunks is timed before the benchmark loop, and its time per pass is what the drain time is
// divided by. One buffer serves all passes, so bytes left over from one pass would run into the
// next.
const size_t kFrames = 20000;

std::string SmallFrameStream() {
    std::string stream;
    for (size_t i = 0; i < kFrames; ++i) {
        const std::string text =
            "{\"module\":\"alarmpub\",\"operation\":\"pubevent\",\"parameter\":{\"z\":1,\"i\":" +
            std::to_string(i) + "}}\n";
        // The length covers the header, the text and the zero byte appended after it. For i = 0
        // the text is 71 bytes, so len is PACKET_HEADER_SIZE + 72.
        const uint32_t len = uint32_t(PACKET_HEADER_SIZE + text.size() + 1);
        // Each word goes out low byte first whatever the host's byte order, so sequence number 258
        // becomes 02 01 00 00. The last word is the bitwise complement of the length.
        for (uint32_t word : {PACKET_VERSION, len, uint32_t(i + 1), 0u, 0u, ~len})
            for (int b = 0; b < 4; ++b) stream += char(uint8_t(word >> (8 * b)));
        stream += text;
        stream += '\0';
    }
    return stream;
}

void CountFrame(void *context, const SPacket &, const uint8_t *payload, uint32_t length) {
    benchmark::DoNotOptimize(payload);
    *static_cast<size_t *>(context) += length;
}

// One pass as the receive step makes it: a read's worth appended, then the loop.
size_t DrainStream(const std::string &stream, CNetBuffer &buffer) {
    std::atomic<bool> stop{false};
    size_t routed = 0;
    for (size_t at = 0; at < stream.size(); at += READ_BLOCK_SIZE) {
        const size_t chunk = std::min<size_t>(READ_BLOCK_SIZE, stream.size() - at);
        buffer.Append(stream.data() + at, uint32_t(chunk));
        // A chunk can end in the middle of a frame, whose remaining bytes then come with the next
        // append.
        DrainFrames(buffer, stop, &CountFrame, &routed);
    }
    return routed;
}

void CopyStream(const std::string &stream, std::vector<char> &target) {
    for (size_t at = 0; at < stream.size(); at += READ_BLOCK_SIZE) {
        const size_t chunk = std::min<size_t>(READ_BLOCK_SIZE, stream.size() - at);
        memcpy(target.data(), stream.data() + at, chunk);
        // Makes the compiler assume the copied bytes are read; otherwise it could drop copies that
        // the next chunk overwrites.
        benchmark::ClobberMemory();
    }
}

template <class Pass>
double NanosecondsPerPass(Pass pass, int passes) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i) pass();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
               .count() /
           passes;
}

void BM_DrainSmallFrames(benchmark::State &state) {
    const std::string stream = SmallFrameStream();
    CNetBuffer buffer;
    std::vector<char> target(READ_BLOCK_SIZE);
    // Outside the timed loop; the same bytes in the same chunks.
    const double copyNs = NanosecondsPerPass([&] { CopyStream(stream, target); }, 200);
    size_t routed = 0;
    double drainNs = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        routed = DrainStream(stream, buffer);
        drainNs +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        ++passes;
    }

    state.SetBytesProcessed(int64_t(stream.size()) * state.iterations());
    state.SetItemsProcessed(int64_t(kFrames) * state.iterations());
    state.counters["payload_bytes"] = double(routed);
    // Bytes per nanosecond equal gigabytes per second: 2,000,000 bytes in 100,000 ns gives 20.
    state.counters["memcpy_GBps"] = double(stream.size()) / copyNs;
    state.counters["x_memcpy"] = (drainNs / double(passes)) / copyNs;
}
BENCHMARK(BM_DrainSmallFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
