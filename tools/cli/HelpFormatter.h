// tarvo-cli's --help as CLI11 lays it out, with every text wrapped to the terminal's usual
// 80 columns: descriptions of options and subcommands in their own column, the program's
// description and footer as paragraphs.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

class CHelpFormatter : public CLI::Formatter {
public:
    CHelpFormatter();

    std::string make_option_desc(const CLI::Option *option) const override;
    std::string make_subcommand(const CLI::App *sub) const override;
    std::string make_description(const CLI::App *app) const override;
    std::string make_footer(const CLI::App *app) const override;
};

// The text with its lines broken at blanks so that none is longer than `width` (a word
// longer than that stays whole); the line breaks it had stay.
std::string WrapText(const std::string &text, size_t width);
