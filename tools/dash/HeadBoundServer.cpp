/*
 * Puts a bounded read of the request's head in front of the web library's own handling of a
 * connection. A head that came whole goes to process_request, which reads it again from the same
 * stream. Any other outcome goes to Refuse, which writes a fixed JSON answer by hand, since the
 * library has parsed no request by then. Both ways end in closing the stream.
 */
#include "dash/HeadBoundServer.h"

#include <string>

#include "dash/HeadFirstStream.h"

namespace {

struct SHeadRefusal {
    CHeadFirstStream::EHead eHead;
    const char *pszStatus;  // the status line's code and reason
    const char *pszBody;    // a JSON error, as the dashboard's other errors
};

const SHeadRefusal kRefusals[] = {
    {CHeadFirstStream::HEAD_LINE_TOO_LONG, "414 URI Too Long",
     "{\"error\":\"the request line is too long\",\"status\":414}\n"},
    {CHeadFirstStream::HEAD_TOO_LARGE, "431 Request Header Fields Too Large",
     "{\"error\":\"the request's header is too large\",\"status\":431}\n"},
    {CHeadFirstStream::HEAD_TOO_SLOW, "408 Request Timeout",
     "{\"error\":\"the request took too long to come\",\"status\":408}\n"},
};

std::chrono::microseconds Wait(time_t seconds, time_t microseconds) {
    return std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds);
}

void Refuse(CHeadFirstStream &stream, CHeadFirstStream::EHead head) {
    // HEAD_CLOSED has no entry in the table, so a connection that ended or sent nothing gets no
    // answer.
    for (const SHeadRefusal &refusal : kRefusals) {
        if (refusal.eHead != head) continue;
        const std::string body = refusal.pszBody;
        const std::string answer = std::string("HTTP/1.1 ") + refusal.pszStatus +
                                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) +
                                   "\r\nConnection: close\r\nCache-Control: no-store\r\n"
                                   "X-Content-Type-Options: nosniff\r\n\r\n" + body;
        stream.write(answer.data(), answer.size());
    }
}

}  // namespace

bool CHeadBoundServer::process_and_close_socket(socket_t sock) {
    CHeadFirstStream stream(sock, Wait(read_timeout_sec_, read_timeout_usec_),
                            Wait(write_timeout_sec_, write_timeout_usec_));
    // The deadline covers the whole head and runs from here, so a client sending one byte at a
    // time cannot extend it.
    const CHeadFirstStream::EHead head =
        stream.ReadHead(m_nMaxHead, std::chrono::steady_clock::now() + m_headTime);
    bool bServed = false;
    if (head == CHeadFirstStream::HEAD_READ) {
        bool bClosed = false;
        // The true asks the library to close after this request, which keeps to one request per
        // connection.
        bServed = process_request(stream, true, bClosed, nullptr);
    } else {
        Refuse(stream, head);
    }
    // The stream has no destructor that closes the socket, so this call must be reached on both
    // paths.
    stream.Close();
    return bServed;
}
