/*
 * Fills a visibility job with a home folder, a map name and one test force for each of the two
 * sides, and has the harness generate the file; the demo entry point repeats this for each
 * operation map.
 */
#include "tools/lib/hf4_map_visibility.h"

#include <cstdio>

#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/harness/map_visibility.h"

namespace demo {

bool WriteMapVisibility(const std::string& home, const std::string& map,
                        const std::function<void(const char* line)>& progress, std::string& err) {
  hf4::harness::MapVisibilityJob job;
  job.home = home;
  job.map = map;
  for (int side = 0; side < 2; ++side) job.forces[static_cast<size_t>(side)] = BuildForceBlock(VisibilityTestForce(side));
  job.progress = progress;
  return hf4::harness::GenerateMapVisibility(job, err);
}

bool WriteHf4VisibilityFiles(const std::string& root) {
  for (const DemoOperationMap& m : DemoOperationMaps()) {
    std::string err;
    // No progress callback is given here, and the first map that fails ends the run.
    if (!WriteMapVisibility(root + "/Program", m.map.name, {}, err)) {
      std::fprintf(stderr, "demodata: %s\n", err.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace demo
