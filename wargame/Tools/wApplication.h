// The application layer: where the program runs from, one instance only, the
// install-location check and the resource library.
#pragma once

#include <string>

namespace hf4 {

enum : unsigned {
  kAppSingleInstance = 2,
  kAppCheckInstallFolder = 4,
};

// 1 when the application may run, 0 to stop.
int StartApplication(unsigned flags);
// The home folder (the program's folder), computed once; empty when the
// program's path cannot be had.
const std::string& GetHomeFolder();
// 0 when the program may run from its folder; 1 when not (the install message
// is then set).
int CheckInstallFolder();
const char* GetInstallMessage();
void EndApplication();

}  // namespace hf4
