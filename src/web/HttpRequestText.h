// The bytes of one request: request line, header and body.
#pragma once

#include <cstddef>
#include <string>

#include "web/HttpUrl.h"
#include "web/WebRequestOption.h"

struct SHttpRequestText {
    std::string strHead;            // request line and header, and the body when it rides along
    const char *pBody = nullptr;    // body bytes sent on their own after the head
    size_t nBodyLen = 0;
};

// A body text longer than nBodyLen rides with the header whole; otherwise exactly nBodyLen
// bytes of it follow on their own. Content-Length always counts the body bytes that follow, so
// the server never reads body bytes as a request of their own.
SHttpRequestText BuildHttpRequest(const SHttpUrl &url, const SWebRequestOption &option);
