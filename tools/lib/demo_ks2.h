// The shooter's demo data set.
#pragma once
#include <string>

namespace demo {
// Writes the installation under `root`: root/Program (the program folder with
// its archives and loose files). False with a message on failure.
bool WriteKs2DataSet(const std::string& root);
// The same files, written once per process into a folder of its own (removed
// when the process ends) and copied under `root` at each call: for tests
// that each need a fresh installation, which is far quicker to copy than to
// make.
bool CopyKs2DataSet(const std::string& root);
}  // namespace demo
