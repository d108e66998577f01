// The command reference in docs/commands.md against the library's command table: a section
// for every command and for nothing else, each with its table of members, results and
// callbacks, so that the page cannot fall behind the library.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "commands/CommandTable.h"

namespace {

// The sections of the page by command: the text below each "## `key`" heading.
std::map<std::string, std::string> Sections(const std::string &path) {
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::map<std::string, std::string> sections;
    std::string line, current;
    while (std::getline(file, line)) {
        if (line.rfind("## `", 0) == 0 && line.size() > 5 && line.back() == '`') {
            current = line.substr(4, line.size() - 5);
            EXPECT_EQ(sections.count(current), 0u) << "twice: " << current;
            sections[current];
        } else if (!current.empty()) {
            sections[current] += line + "\n";
        }
    }
    return sections;
}

}  // namespace

TEST(CommandDocs, EveryCommandOfTheTableHasItsSectionAndNoOtherIsThere) {
    const std::map<std::string, std::string> sections = Sections(TARVO_COMMAND_DOCS);
    std::set<std::string> commands;
    for (const SCommandEntry *entry = g_CommandTable; entry->pszName; ++entry)
        commands.insert(entry->pszName);
    for (const std::string &command : commands) {
        const auto section = sections.find(command);
        if (section == sections.end()) {
            ADD_FAILURE() << "docs/commands.md has no section for " << command;
            continue;
        }
        for (const char *part : {"| Member | Type | Default | Meaning |", "\nResults: ",
                                 "\nCallbacks: "})
            EXPECT_NE(section->second.find(part), std::string::npos) << command << ": " << part;
    }
    for (const auto &section : sections)
        EXPECT_EQ(commands.count(section.first), 1u)
            << "docs/commands.md names " << section.first << ", which the library does not know";
}
