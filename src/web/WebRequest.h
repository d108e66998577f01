// One HTTP/1.1 exchange on a new connection.
#pragma once

#include <string>

#include "web/WebRequestOption.h"

enum EWebOutcome {
    WEB_ANSWERED,   // some response arrived (possibly partial, after a receive error or time-out)
    WEB_FAILED,     // no connection, a send or receive failure, nothing received, or stopped
    WEB_TOO_LARGE,  // the answer passed, or its Content-Length announced more than, the limit
    WEB_LATE,       // the deadline passed before the whole answer was in
    WEB_TLS_REFUSED,  // TLS refused the server ("https://"): its certificate, or no TLS at all
};

// Sends one GET or POST to an "http://" or "https://" URL and reads until the server closes,
// the answer passes its limit or the deadline passes; reading stops at once in the last two
// cases. The response holds every byte received when the outcome is WEB_ANSWERED, TLS's reason
// when it is WEB_TLS_REFUSED (also in the ERROR log); it is emptied when receiving begins.
EWebOutcome RunWebRequest(const char *pszUrl, std::string &strResponse,
                          const SWebRequestOption &option);

// True when RunWebRequest answered.
bool WebRequest(const char *pszUrl, std::string &strResponse, const SWebRequestOption &option);
