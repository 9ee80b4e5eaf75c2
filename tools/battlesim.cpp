// battlesim: runs, records and verifies seeded headless battles of the
// wargame from scenario files (docs/battlesim.md).
#include <cstdio>
#include <string>

#include "wargame/harness/battle_harness.h"

int main(int argc, char** argv) {
  std::string out, err;
  const int rc = hf4::harness::BattlesimMain(argc - 1, argv + 1, out, err);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return rc;
}
