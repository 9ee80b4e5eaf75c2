// The wargame's demo data set.
#pragma once
#include <string>

namespace demo {
// Writes the installation under `root`: root/Program (the home folder) and
// root/Media (the read-only install medium). False with a message on failure.
bool WriteHf4DataSet(const std::string& root);
}  // namespace demo
