// The handler for fatal signals: shows the exception box (the address and the
// program's version) as far as that is safe, then ends the process.
#pragma once

#include <cstdint>
#include <string>

namespace hf4 {

void InstallCrashHandler();
// Takes the box's texts from the resource library, so the handler itself
// needs nothing but formatting (called once the library is loaded).
void PrepareCrashBox();
// The text of the exception box for a fault at `address`.
std::string CrashBoxText(uintptr_t address);

}  // namespace hf4
