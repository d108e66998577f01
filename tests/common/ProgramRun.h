// Runs one of the project's programs as a user runs it: arguments, standard input from a
// text, standard output and error caught, and its exit status.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct SProgramRun {
    int status = -1;
    std::string out, err;
};

inline std::string ShellQuoted(const std::string &arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string ReadWholeFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// `environment` goes before the program, as "NAME=VALUE ..." words of the shell.
inline SProgramRun RunProgram(const std::string &program, const std::vector<std::string> &args,
                              const std::string &input = "", const std::string &environment = "") {
    char folder[] = "/tmp/tarvo-program-test-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    std::ofstream(dir + "/in", std::ios::binary) << input;
    std::string command = environment + " " + ShellQuoted(program);
    for (const std::string &arg : args) command += " " + ShellQuoted(arg);
    command += " <" + dir + "/in >" + dir + "/out 2>" + dir + "/err";
    SProgramRun run;
    const int raw = system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadWholeFile(dir + "/out");
    run.err = ReadWholeFile(dir + "/err");
    for (const char *name : {"/in", "/out", "/err"}) unlink((dir + name).c_str());
    rmdir(folder);
    return run;
}

inline bool Has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}
