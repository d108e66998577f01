// The raw server's scripts of answers that no well-behaved server gives, to show that the
// client's bounds hold whatever a server sends: a body without end, a Content-Length beyond any
// limit, answers of an exact size, a body that drips.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "web/RawHttpServer.h"

enum EHostileAnswer {
    HOSTILE_ENDLESS_CHUNKS,  // 64 KiB chunks for as long as the client reads
    HOSTILE_HUGE_LENGTH,     // a Content-Length of 8 GiB, then body bytes for as long as read
    HOSTILE_DRIP,            // a header, then a byte of body every few milliseconds, endlessly
    HOSTILE_PLAIN_SIZED,     // a JSON answer of exactly the bytes asked, header included, no
                             // Content-Length: it ends where the connection closes
    HOSTILE_LENGTH_SIZED,    // the same, with its Content-Length
    HOSTILE_CHUNKED_SIZED,   // the same, its body in two chunks
};

namespace hostile {

const uint32_t kDripMs = 5;

inline std::string Chunk(const std::string &data) {
    std::ostringstream size;
    size << std::hex << data.size() << "\r\n";
    return size.str() + data + "\r\n";
}

// {"errorcode":0,"data":"xx..."} with `padding` x, as the kind sends it.
inline std::string SizedWith(EHostileAnswer kind, size_t padding) {
    const std::string body = "{\"errorcode\":0,\"data\":\"" + std::string(padding, 'x') + "\"}";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (kind == HOSTILE_LENGTH_SIZED)
        return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (kind == HOSTILE_PLAIN_SIZED) return head + "\r\n" + body;
    const size_t half = body.size() / 2;
    return head + "Transfer-Encoding: chunked\r\n\r\n" + Chunk(body.substr(0, half)) +
           Chunk(body.substr(half)) + "0\r\n\r\n";
}

// The sized answer whose header and body together (chunk lines included) are `total` bytes.
inline std::string SizedAnswer(EHostileAnswer kind, size_t total) {
    size_t padding = total;
    for (int round = 0; round < 16; ++round) {
        const std::string answer = SizedWith(kind, padding);
        if (answer.size() == total) return answer;
        padding = padding + total - answer.size();
    }
    return std::string();
}

}  // namespace hostile

// The script of the answer; `nBytes`: the whole size of a sized one.
inline std::vector<SRawStep> HostileScript(EHostileAnswer answer, size_t nBytes = 0) {
    switch (answer) {
    case HOSTILE_ENDLESS_CHUNKS:
        return {SRawStep::ReadRequest(),
                SRawStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
                SRawStep::Repeat(hostile::Chunk(std::string(64 << 10, 'c')), 0)};
    case HOSTILE_HUGE_LENGTH:
        return {SRawStep::ReadRequest(),
                SRawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 8589934592\r\n\r\n"),
                SRawStep::Repeat(std::string(64 << 10, 'b'), 0)};
    case HOSTILE_DRIP:
        return {SRawStep::ReadRequest(),
                SRawStep::Send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"),
                SRawStep::Repeat("x", hostile::kDripMs)};
    default:
        return RawAnswer(hostile::SizedAnswer(answer, nBytes));
    }
}
