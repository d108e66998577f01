#include "web/HttpRequestText.h"

#include <cstring>

#include "support/HostText.h"

SHttpRequestText BuildHttpRequest(const SHttpUrl &url, const SWebRequestOption &option) {
    SHttpRequestText request;
    size_t bodyBytes = 0;
    bool bodyWithHead = false;
    if (option.pszBody) {
        size_t textLen = strlen(option.pszBody);
        bodyWithHead = textLen > option.nBodyLen;
        bodyBytes = bodyWithHead ? textLen : option.nBodyLen;
    }

    std::string &head = request.strHead;
    head += option.bPost ? "POST " : "GET ";
    head += url.strPath;
    head += " HTTP/1.1\r\n";
    head += "Host: " + HostPortText(url.strHost, url.nPort) + "\r\n";
    head += "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)\r\n";
    if (!option.bPost && option.bFormType)
        head += "Content-Type: application/x-www-form-urlencoded\r\n";
    head += "Accept: text/html,application/xhtml+xml,*/*\r\n";
    head += "Connection: close\r\n";
    head += "Cache-Control: max-age=0\r\n";
    if (option.pszHeader) head += option.pszHeader;
    if (option.bPost || bodyBytes > 0)
        head += "Content-Length: " + std::to_string(bodyBytes) + "\r\n";
    head += "\r\n";

    if (bodyWithHead) {
        head.append(option.pszBody, bodyBytes);
    } else if (bodyBytes > 0) {
        request.pBody = option.pszBody;
        request.nBodyLen = bodyBytes;
    }
    return request;
}
