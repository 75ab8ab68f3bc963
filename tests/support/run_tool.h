#pragma once
// Runs a system tool from a test, without a shell.

#include <string>
#include <vector>

namespace kelvra::test {

// The program's exit status, or -1. Its standard output goes to `output` when given, its other
// streams nowhere.
int RunTool(std::vector<std::string> argv, std::string* output = nullptr);

}  // namespace kelvra::test
