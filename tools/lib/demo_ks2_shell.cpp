#include "tools/lib/demo_ks2_shell.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/text_writers.h"

namespace demo {

const char* const kKs2EarlyErrorLines[5] = {
    "Kestrane 2 needs a processor with MMX; it will run, but slowly.",
    "Kestrane 2 could not start.",
    "There is not enough memory to start Kestrane 2.",
    "A data archive of Kestrane 2 (ks2.pff or terrains.pff) could not be opened. Please reinstall.",
    "The error texts of Kestrane 2 (ks2error.bin) could not be loaded.",
};

bool WriteKs2ShellFiles(const std::string& programFolder) {
  // Read with the standard text functions, line by line; CR LF as the
  // installation's text files have.
  const std::vector<std::string> lines(std::begin(kKs2EarlyErrorLines), std::end(kKs2EarlyErrorLines));
  const std::string path = programFolder + "/earlyerr.txt";
  if (!plat::WriteFileAtomic(path, DefText(lines))) {
    std::fprintf(stderr, "demodata: cannot write %s: %s\n", path.c_str(), plat::LastErrorText().c_str());
    return false;
  }
  return true;
}

}  // namespace demo
