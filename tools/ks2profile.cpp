// ks2profile: the shooter's player profiles.
//   ks2profile dump ks2plyrs.sav   prints the header and every field of
//                                  every profile in the file
#include <cstdio>
#include <string>

#include "platform/core/paths.h"
#include "tools/lib/ks2_profile_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: ks2profile dump ks2plyrs.sav\n");
  return 2;
}

int Dump(const std::string& path) {
  const auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    std::fprintf(stderr, "ks2profile: cannot read %s\n", path.c_str());
    return 1;
  }
  const auto text = demo::DumpKs2Profiles(*bytes);
  if (!text) {
    std::fprintf(stderr, "ks2profile: %s: %zu bytes, shorter than the 8-byte header\n", path.c_str(), bytes->size());
    return 1;
  }
  std::fputs(text->c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "dump") return Usage();
  return Dump(argv[2]);
}
