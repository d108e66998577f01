// Text commands that drive a simulator gateway (the executable's stdin and scripts).
#pragma once

#include <ostream>
#include <string>

#include "SimGateway.h"

// Runs one command line and writes its answer ("ok", a value, or "error: ..."). Lines:
//   push JSON                 push a message with SN 0
//   badcheck JSON             a frame whose check word is wrong
//   oversize LEN              a header announcing LEN bytes, nothing behind it
//   headeronly                a 24-byte frame without payload
//   garbage N                 N bytes of noise
//   split A,B,...             cut later writes at these offsets ("split" alone: no cuts)
//   reading on|off            read the library's frames, or let them back up
//   close                     close every connection
//   reply MODULE OPERATION JSON   answer such requests with this "response"
//   frames                    the number of frames received
// Empty lines and lines starting with # are skipped. False for "quit".
bool RunGatewayCommand(CSimGateway &gateway, const std::string &line, std::ostream &out);
