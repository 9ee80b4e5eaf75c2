// The shooter's demo data set.
#pragma once
#include <string>

namespace demo {
// Writes the installation under `root`: root/Program (the program folder with
// its archives and loose files). False with a message on failure.
bool WriteKs2DataSet(const std::string& root);
}  // namespace demo
