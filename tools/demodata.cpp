// demodata OUT: writes the demo data set, the wargame's to OUT/hf4 and the
// shooter's to OUT/ks2, each laid out as its program expects to find it.
// Every capability adds the files it reads through the writers in tools/lib.
#include <cstdio>
#include <string>

#include "tools/lib/demo_hf4.h"
#include "platform/core/paths.h"
#include "tools/lib/demo_ks2.h"
#include "tools/lib/hf4_demo_saves.h"
#include "tools/lib/hf4_map_visibility.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demodata OUT\n");
    return 2;
  }
  const std::string out = argv[1];
  if (!demo::WriteHf4DataSet(out + "/hf4")) return 1;
  // Each map ships the visibility file the current code computes for it.
  if (!demo::WriteHf4VisibilityFiles(out + "/hf4")) return 1;
  // Games saved by the game's own code, which reads its texts from the
  // resource library built beside this tool.
  if (!demo::WriteHf4DemoSaves(out + "/hf4", plat::ProgramFolder() + "/../wargame/resources/HFResourceDLL")) return 1;
  if (!demo::WriteKs2DataSet(out + "/ks2")) return 1;
  return 0;
}
