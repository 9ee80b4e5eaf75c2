// Replays files (or every file of the folders) given on the command line
// through one of the fuzz targets linked into this program, for builds
// without libFuzzer: replay NAME PATH...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/driver/no_desktop.h"

#define FUZZ_TARGET(name) extern "C" int FuzzTarget_##name(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef FUZZ_TARGET

namespace {

using Target = int (*)(const uint8_t*, size_t);

struct Entry {
  const char* name;
  Target run;
};

#define FUZZ_TARGET(name) {#name, FuzzTarget_##name},
constexpr Entry kTargets[] = {
#include "fuzz_targets.inc"
};
#undef FUZZ_TARGET

int Replay(Target target, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  fuzzdriver::LeaveTheDesktopAlone();
  Target target = nullptr;
  for (const Entry& e : kTargets)
    if (argc > 1 && std::strcmp(argv[1], e.name) == 0) target = e.run;
  if (!target) {
    std::fprintf(stderr, "usage: %s TARGET [FILE|FOLDER]...\ntargets:", argv[0]);
    for (const Entry& e : kTargets) std::fprintf(stderr, " %s", e.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) count += Replay(target, entry.path());
    } else if (std::filesystem::exists(arg, ec)) {
      count += Replay(target, arg);
    }
  }
  // An empty input is always part of the replay: every target must take it.
  target(nullptr, 0);
  std::printf("replayed %d inputs\n", count);
  return 0;
}
