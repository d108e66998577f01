// The names of the library's commands, as "key" takes them, for completion at the prompt.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string> &CommandKeys();
