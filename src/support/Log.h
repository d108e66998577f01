// The two log channels: debug-channel lines and the level files.
#pragma once

#include <sstream>
#include <string>

#include "tarvo/TarvoLib.h"

const int LOG_ERROR = 1;
const int LOG_WARN = 2;
const int LOG_INFO = 3;
const int LOG_DEBUG = 4;

// Longest debug-channel line, both newlines and the prefix included.
const size_t DEBUG_LINE_MAX = 1024;

typedef TARVO_DEBUG_SINK DebugSinkFn;

// One process-wide sink for debug lines; null removes it. When this returns, the previous
// sink is no longer called.
void SetDebugSink(DebugSinkFn sink, void *context);

// True when a debug line would reach anyone: lines are not even composed otherwise.
bool DebugChannelOpen();

// Sends "\nTarvo - " + message + "\n", cut to DEBUG_LINE_MAX characters.
void DebugLogText(const std::string &message);

// One debug line from a message and the values that follow it, streamed in order.
template <class... Parts>
void DebugLog(const Parts &...parts) {
    if (!DebugChannelOpen()) return;
    std::ostringstream os;
    (os << ... << parts);
    DebugLogText(os.str());
}

// Appends "[y-m-d h:m:s] " and the text to the level's file; a null text does nothing.
void WriteLog(int level, const char *text);
// The folder of the level files, created on first use; computed once per process.
std::string GetLogFolder();
// One event on both channels: its debug line, then its file line (the text and a newline).
void LogBoth(int level, const std::string &text);
