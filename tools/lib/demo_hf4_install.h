// The wargame's installation: the folder tree of the program folder and the
// read-only install medium, and the settings-store record of where it was
// installed from.
#pragma once

#include <string>

namespace demo {

// The folders the wargame requires under root/Program (its home folder) and
// root/Media (the install medium, made writable again if an earlier run
// sealed it), and "InstalledFrom" = root/Media in the settings store. The
// store is found as the wargame finds it (plat::ConfigFolder), so the
// program started afterwards in the same environment reads this record:
// demodata writes the user's own settings on purpose, while the tests and
// the benchmarks point HFKS_CONFIG_DIR at a folder of their own first.
bool WriteHf4Installation(const std::string& root);
// Makes root/Media read-only, so that it counts as a CD-ROM drive. The last
// step of the data set.
bool SealHf4Media(const std::string& root);

}  // namespace demo
