/*
 * Turns a typed control line into a call of a registered action and writes one answer for it. Add
 * stores a definition under the line's first word; for each line, Run builds a new CLI11 parser,
 * lets the definition add its arguments, has the parser fill them, and then calls the action the
 * definition returned. Definition and action share the argument values through shared pointers, so
 * the order define, parse, act must hold. Listing runs the same definitions without parsing, which
 * keeps the help text in step with what is accepted.
 */
#include "SimControl.h"

#include <cstdint>
#include <sstream>
#include <vector>

#include "SimJson.h"

namespace {

const char kSecretArgument[] = "PASSWORD";
// A line is named by at most this many characters of it.
const size_t kShownLineLength = 80;

// A word and its offset in the line; Run uses the offset to take the rest of the line with its
// blanks intact.
struct SWord {
    std::string strText;
    size_t nStart;
};

// Blanks in a row separate once, so "a  b" gives "a" at 0 and "b" at 3. A carriage return counts
// as a blank, which keeps it out of the last word of a line ending in CR LF.
std::vector<SWord> SplitWords(const std::string &line) {
    std::vector<SWord> words;
    size_t at = 0;
    for (;;) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string::npos) break;
        at = line.find_first_of(" \t\r", start);
        if (at == std::string::npos) at = line.size();
        words.push_back(SWord{line.substr(start, at - start), start});
    }
    return words;
}

std::string TrimmedEnd(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Run and Shown match words to these by index, so they must stay in the order the definition added
// them.
std::vector<const CLI::Option *> Positionals(const CLI::App &app) {
    return app.get_options([](const CLI::Option *option) { return option->get_positional(); });
}

// The line as it is shown in its answer: secrets masked, long lines cut.
std::string Shown(const std::vector<std::string> &words, size_t firstArgument,
                  const std::vector<const CLI::Option *> &positionals) {
    std::string shown;
    for (size_t i = 0; i < words.size(); ++i) {
        // For "fleet account bob pw" firstArgument is 2, so word 3 is argument 1, which is named
        // PASSWORD and comes out as ***.
        const bool secret = i >= firstArgument && i - firstArgument < positionals.size() &&
                            positionals[i - firstArgument]->get_name() == kSecretArgument;
        shown += (i ? " " : "") + (secret ? std::string("***") : words[i]);
    }
    // Cut after masking; a line of 100 characters keeps 77 of them plus the three dots.
    if (shown.size() > kShownLineLength) shown = shown.substr(0, kShownLineLength - 3) + "...";
    return shown;
}

std::string ParseErrorText(const CLI::ParseError &error) {
    // CLI11's own message for this error quotes the extra words, which may be part of a password.
    if (dynamic_cast<const CLI::ExtrasError *>(&error))
        return "too many arguments, or a word it does not know";
    return error.what();
}

// A one-line detail follows a colon; a detail with line breaks starts on its own line and gets a
// final newline if it lacks one.
void WriteAnswer(std::ostream &out, const std::string &shown, const SSimAnswer &answer) {
    out << (answer.bOk ? "ok" : "error") << " [" << shown << "]";
    if (answer.strDetail.empty()) {
        out << "\n";
    } else if (answer.strDetail.find('\n') == std::string::npos) {
        out << ": " << answer.strDetail << "\n";
    } else {
        out << "\n" << answer.strDetail;
        if (answer.strDetail.back() != '\n') out << "\n";
    }
}

// Optional arguments stand in brackets, and a last argument that takes the rest of the line gets
// dots: a JSON line "w" reads "w JSON...".
std::string Usage(const std::string &words, const CLI::App &app, bool bRestIsText) {
    std::string usage = words;
    const std::vector<const CLI::Option *> positionals = Positionals(app);
    for (size_t i = 0; i < positionals.size(); ++i) {
        const bool optional = !positionals[i]->get_required();
        usage += std::string(" ") + (optional ? "[" : "") + positionals[i]->get_name() +
                 (bRestIsText && i + 1 == positionals.size() ? "..." : "") + (optional ? "]" : "");
    }
    return usage;
}

void ListLine(std::ostream &out, const std::string &usage, const std::string &help) {
    out << "  " << usage;
    // Help texts line up: a usage of 12 characters gets 28 blanks, and one of 40 or more gets a
    // single blank.
    out << std::string(usage.size() < 40 ? 40 - usage.size() : 1, ' ') << help << "\n";
}

// With a filter, CLI11 searches the nested words defined, not those parsed, so this works before
// parse has run.
CLI::App *NestedWord(CLI::App &app, const std::string &word) {
    const std::vector<CLI::App *> nested =
        app.get_subcommands([&word](CLI::App *sub) { return sub->get_name() == word; });
    return nested.empty() ? nullptr : nested[0];
}

// The parser's first message, "* Line 1, Column 2\n  Missing '}'...", on one line.
std::string JsonErrorText(const std::string &errors) {
    std::istringstream in(errors);
    std::string where, what;
    std::getline(in, where);
    std::getline(in >> std::ws, what);
    const size_t column = where.find(", Column ");
    if (where.compare(0, 7, "* Line ") != 0 || column == std::string::npos) return "not JSON";
    return "not JSON at line " + where.substr(7, column - 7) + ", column " +
           TrimmedEnd(where.substr(column + 9)) + ": " + TrimmedEnd(what);
}

// A fresh parser for one line, so that nothing of an earlier line stays in its values.
std::unique_ptr<CLI::App> NewLineParser(const std::string &word, const std::string &help) {
    std::unique_ptr<CLI::App> app(new CLI::App(help, word));
    // Without a name this removes CLI11's built-in help option, leaving help to the "help" line.
    app->set_help_flag();
    app->allow_extras(false);
    return app;
}

}  // namespace

SSimAnswer SimOk(const std::string &detail) { return SSimAnswer{true, detail}; }

SSimAnswer SimError(const std::string &reason) { return SSimAnswer{false, reason}; }

// The help action captures this object's address, so a copied CSimControl would list the lines of
// the object it was copied from.
CSimControl::CSimControl() {
    Add("help", "list the control lines",
        [this](CLI::App &) { return [this] { return SimOk(Listing()); }; });
    Add("quit", "end the simulator", [](CLI::App &) { return [] { return SimOk(); }; });
}

void CSimControl::Add(const std::string &word, const std::string &help, SimControlDefinition define,
                      bool bRestIsText) {
    // Adding a word again replaces its earlier line.
    m_lines[word] = SLine{help, std::move(define), bRestIsText};
}

void CSimControl::AddJsonLine(const std::string &word, const std::string &help,
                              std::function<SSimAnswer(const Json::Value &json)> run) {
    Add(
        word, help,
        [run](CLI::App &line) {
            // Still null here: parsing fills it after the definition has returned, and the
            // action's share of the pointer keeps it alive until then.
            auto json = SimJsonArgument(line, "JSON", "");
            return [run, json] { return run(*json); };
        },
        true);
}

void CSimControl::AddCodeLine(const std::string &word, const std::string &help,
                              std::function<void(int32_t code)> run) {
    Add(word, help, [run](CLI::App &line) {
        auto code = SimNumberArgument(line, "CODE", INT32_MIN, INT32_MAX, "");
        return [run, code] {
            // The narrowing loses nothing, since the argument's range check has bounded the value
            // to 32 bits.
            run(int32_t(*code));
            return SimOk();
        };
    });
}

void CSimControl::AddChoiceLine(const std::string &word, const std::string &help,
                                const std::vector<std::string> &choices,
                                std::function<void(const std::string &choice)> run) {
    std::string name;
    // The choices double as the argument's name, so "on" and "off" show up in the usage as
    // "on|off".
    for (const std::string &choice : choices) name += (name.empty() ? "" : "|") + choice;
    Add(word, help, [run, name, choices](CLI::App &line) {
        auto choice = SimChoiceArgument(line, name, choices, "");
        return [run, choice] {
            run(*choice);
            return SimOk();
        };
    });
}

bool CSimControl::Run(const std::string &line, std::ostream &out) {
    const std::vector<SWord> split = SplitWords(line);
    if (split.empty() || split[0].strText[0] == '#') return true;
    std::vector<std::string> words;
    for (const SWord &word : split) words.push_back(word.strText);

    const auto found = m_lines.find(words[0]);
    if (found == m_lines.end()) {
        // Only its word: the rest of a mistyped line may hold a password.
        WriteAnswer(out, words[0] + (words.size() > 1 ? " ..." : ""),
                    SimError("unknown line \"" + words[0] + "\" (help lists them)"));
        return true;
    }
    const SLine &spec = found->second;
    std::unique_ptr<CLI::App> parser = NewLineParser(words[0], spec.strHelp);
    const SimControlAction action = spec.define(*parser);

    // Nested words ("fleet account") pick the parser that reads the arguments.
    CLI::App *reader = parser.get();
    size_t firstArgument = 1;
    // "fleet account bob pw" ends this loop with the "account" parser as reader and firstArgument
    // at 2.
    while (firstArgument < words.size()) {
        CLI::App *nested = NestedWord(*reader, words[firstArgument]);
        if (!nested) break;
        reader = nested;
        ++firstArgument;
    }
    const std::vector<const CLI::Option *> positionals = Positionals(*reader);
    // With one argument, the line w {"a": 1} splits into three words; the last two are replaced by
    // {"a": 1} as typed. If the last argument has no word at all, nothing is joined and the parser
    // reports it missing.
    if (spec.bRestIsText && !positionals.empty() &&
        words.size() > firstArgument + positionals.size() - 1) {
        const size_t restWord = firstArgument + positionals.size() - 1;
        words.resize(restWord + 1);
        words[restWord] = TrimmedEnd(line.substr(split[restWord].nStart));
    }
    // Built before parsing, so a rejected line is named with the same masking as an accepted one.
    const std::string shown = Shown(words, firstArgument, positionals);

    // CLI11 takes the words last first; "--" makes every argument a value, even "-x".
    std::vector<std::string> arguments(words.rbegin(), words.rend() - 1);
    // The first word is left out, being the parser's own name. For "fleet account bob pw" the list
    // becomes pw, bob, --, account: read from the back, the nested word comes before the marker
    // and the values after it.
    arguments.insert(arguments.end() - (firstArgument - 1), "--");
    SSimAnswer answer;
    try {
        // Throws when a check fails or an argument is missing, so the action runs on complete,
        // checked values.
        parser->parse(arguments);
        answer = action();
    } catch (const CLI::ParseError &error) {
        answer = SimError(ParseErrorText(error));
    } catch (const std::exception &error) {  // a line never ends the simulator
        answer = SimError(error.what());
    }
    WriteAnswer(out, shown, answer);
    return words[0] != "quit";
}

std::string CSimControl::Listing() const {
    std::ostringstream out;
    for (const auto &entry : m_lines) {
        std::unique_ptr<CLI::App> parser = NewLineParser(entry.first, entry.second.strHelp);
        // Run just to learn the arguments; the returned action is dropped. A definition must
        // therefore do no work of its own, or "help" would trigger it.
        entry.second.define(*parser);
        const std::vector<CLI::App *> nested = parser->get_subcommands({});
        // A word that demands a nested word is not listed by itself. "fleet" accepts none, so it
        // is listed alone and again with each nested word.
        if (nested.empty() || parser->get_require_subcommand_min() == 0)
            ListLine(out, Usage(entry.first, *parser, entry.second.bRestIsText),
                     entry.second.strHelp);
        for (const CLI::App *sub : nested)
            ListLine(out,
                     Usage(entry.first + " " + sub->get_name(), *sub, entry.second.bRestIsText),
                     sub->get_description());
    }
    return out.str();
}

std::shared_ptr<std::string> SimTextArgument(CLI::App &line, const std::string &name,
                                             const std::string &help) {
    // CLI11 keeps a reference to this string and writes to it while parsing, so it has to outlive
    // this function; the caller's share sees to that.
    auto value = std::make_shared<std::string>();
    line.add_option(name, *value, help)->required();
    return value;
}

std::shared_ptr<int64_t> SimNumberArgument(CLI::App &line, const std::string &name, int64_t min,
                                           int64_t max, const std::string &help) {
    auto value = std::make_shared<int64_t>(0);
    line.add_option(name, *value, help)->required()->check(CLI::Range(min, max));
    return value;
}

std::shared_ptr<Json::Value> SimJsonArgument(CLI::App &line, const std::string &name,
                                             const std::string &help) {
    auto value = std::make_shared<Json::Value>();
    // No variable is bound here: the validator itself parses the text into the value, so checking
    // and reading are one step. An empty string tells CLI11 that the text is accepted.
    line.add_option(name, help)
        ->required()
        ->check(CLI::Validator(
            [value](std::string &text) {
                std::string errors;
                if (SimParseJson(text, *value, &errors)) return std::string();
                return JsonErrorText(errors);
            },
            "JSON"));
    return value;
}

std::shared_ptr<std::string> SimChoiceArgument(CLI::App &line, const std::string &name,
                                               const std::vector<std::string> &choices,
                                               const std::string &help) {
    auto value = std::make_shared<std::string>();
    line.add_option(name, *value, help)->required()->check(CLI::IsMember(choices));
    return value;
}
