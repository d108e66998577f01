#include "cli/HelpFormatter.h"

#include <sstream>

namespace {

const size_t kHelpWidth = 80;
const size_t kNameColumn = 30;

}  // namespace

std::string WrapText(const std::string &text, size_t width) {
    std::string wrapped;
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (!first) wrapped += '\n';
        first = false;
        if (!line.empty() && line[0] == ' ') {  // laid out already, as a table's row
            wrapped += line;
            continue;
        }
        std::istringstream words(line);
        std::string word;
        size_t used = 0;
        while (words >> word) {
            if (used && used + 1 + word.size() > width) {
                wrapped += '\n';
                used = 0;
            } else if (used) {
                wrapped += ' ';
                ++used;
            }
            wrapped += word;
            used += word.size();
        }
    }
    return wrapped;
}

// Must be the same column that make_subcommand passes on, or options and subcommands no longer
// line up.
CHelpFormatter::CHelpFormatter() { column_width(kNameColumn); }

std::string CHelpFormatter::make_option_desc(const CLI::Option *option) const {
    return WrapText(CLI::Formatter::make_option_desc(option), kHelpWidth - kNameColumn);
}

std::string CHelpFormatter::make_subcommand(const CLI::App *sub) const {
    std::stringstream out;
    CLI::detail::format_help(out, sub->get_display_name(),
                             WrapText(sub->get_description(), kHelpWidth - kNameColumn),
                             kNameColumn);
    return out.str();
}

std::string CHelpFormatter::make_description(const CLI::App *app) const {
    const std::string description = app->get_description();
    return description.empty() ? std::string() : WrapText(description, kHelpWidth) + "\n";
}

std::string CHelpFormatter::make_footer(const CLI::App *app) const {
    const std::string footer = app->get_footer();
    return footer.empty() ? std::string() : WrapText(footer, kHelpWidth) + "\n";
}
