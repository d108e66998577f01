// A few characters in the local code page, where the tests expect local text: UTF-8 on POSIX;
// under Wine with LANG=C.UTF-8 the ANSI code page is 1252. Text that the code page cannot
// hold turns into "?", as the system's converter does by default.
#pragma once

#ifdef _WIN32
#define LOCAL_E_ACUTE "\xE9"
#define LOCAL_U_UMLAUT "\xFC"
#define LOCAL_EURO "\x80"
#define LOCAL_BEIJING "??"
#else
#define LOCAL_E_ACUTE "\xC3\xA9"
#define LOCAL_U_UMLAUT "\xC3\xBC"
#define LOCAL_EURO "\xE2\x82\xAC"
#define LOCAL_BEIJING "\xE5\x8C\x97\xE4\xBA\xAC"
#endif
