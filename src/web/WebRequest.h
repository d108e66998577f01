// One HTTP/1.1 exchange on a new connection.
#pragma once

#include <string>

#include "web/WebRequestOption.h"

// Sends one GET or POST to an "http://" URL and reads until the server closes. True when some
// response arrived and the exchange was neither abandoned nor failed before receiving: the
// response then holds every byte received, possibly a partial answer after a receive error or
// time-out. The response is emptied when receiving begins.
bool WebRequest(const char *pszUrl, std::string &strResponse, const SWebRequestOption &option);
