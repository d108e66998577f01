// The command reference in docs/commands.md against the library's command table: a section
// for every command and for nothing else, each with its table of members, results and
// callbacks, so that the page cannot fall behind the library; and the members it lists
// against the table by which the bindings check every command they send.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "commands/CommandTable.h"
#include "support/Json.h"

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

// The member names of a section's table: the first cell of each row, when it is a name.
std::set<std::string> ListedMembers(const std::string &section) {
    std::set<std::string> members;
    std::istringstream lines(section);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        const size_t end = line.find('`', 3);
        if (end != std::string::npos) members.insert(line.substr(3, end - 3));
    }
    return members;
}

std::string Joined(const std::set<std::string> &names) {
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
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

TEST(CommandDocs, EachSectionListsTheMembersThatTheBindingsCheck) {
    std::ifstream file(TARVO_COMMAND_MEMBERS);
    ASSERT_TRUE(file.good()) << TARVO_COMMAND_MEMBERS;
    std::stringstream text;
    text << file.rdbuf();
    Json::Value table;
    ASSERT_TRUE(ParseJson(text.str(), table));
    const Json::Value &commands = table["commands"];
    ASSERT_TRUE(commands.isObject());
    for (const auto &section : Sections(TARVO_COMMAND_DOCS)) {
        SCOPED_TRACE(section.first);
        ASSERT_TRUE(commands.isMember(section.first));
        const std::vector<std::string> names =
            commands[section.first]["members"].getMemberNames();
        const std::set<std::string> checked(names.begin(), names.end());
        const std::set<std::string> listed = ListedMembers(section.second);
        std::set<std::string> onlyChecked, onlyListed;
        for (const std::string &name : checked)
            if (!listed.count(name)) onlyChecked.insert(name);
        for (const std::string &name : listed)
            if (!checked.count(name)) onlyListed.insert(name);
        EXPECT_TRUE(onlyChecked.empty()) << "not on the page: " << Joined(onlyChecked);
        EXPECT_TRUE(onlyListed.empty()) << "not in the bindings' table: " << Joined(onlyListed);
    }
}
