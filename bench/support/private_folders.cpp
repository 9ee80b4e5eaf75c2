// Linked into every benchmark program (bench/CMakeLists.txt), so no
// benchmark has to remember it: before anything else of the program runs,
// its settings and its temporary files (the demo data sets, pictures,
// archives) move into a folder of its own, removed with all it holds, read-
// only install media included, when the program ends. A run of the
// benchmarks never changes the user's settings (the wargame's data sets
// record where they were installed from) and leaves nothing in the system's
// temporary folder.
#include <cstdio>
#include <cstdlib>

#include "tools/lib/scratch_folder.h"

namespace {

struct PrivateFolders {
  demo::ScratchFolder folder{"hfks-bench-"};
  PrivateFolders() {
    if (folder.Path().empty()) {
      std::fputs("benchmark: cannot make a temporary folder of its own; nothing was run\n", stderr);
      std::_Exit(1);
    }
  }
};

// Made before the other static objects of the program and so removed after
// them (a benchmark's data set lives in a function's static object).
__attribute__((init_priority(101))) const PrivateFolders gFolders;

}  // namespace
