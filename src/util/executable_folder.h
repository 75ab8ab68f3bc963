#pragma once

#include <string>

namespace kelvra {

// The folder that holds the running program's executable; empty when the system cannot say.
std::string ExecutableFolder();

}  // namespace kelvra
