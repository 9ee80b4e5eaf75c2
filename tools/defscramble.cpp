// defscramble: scrambles a definition file with the program's key, or
// unscrambles one, as the shooter reads "items.def" and "loop.def".
//   defscramble [--unscramble] [--key HEX] IN OUT
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/system/sysmgr.h"
#include "tools/lib/text_writers.h"

int main(int argc, char** argv) {
  bool unscramble = false;
  uint32_t key = ks2::kDefinitionFileKey;  // the program's own, set at start-up
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--unscramble") == 0) {
      unscramble = true;
    } else if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      const unsigned long long value = std::strtoull(text, &end, 16);
      // Key 0 is how the program reads a plain file, so it cannot scramble one.
      if (end == text || *end || errno == ERANGE || value == 0 || value > 0xFFFFFFFFull) {
        std::fprintf(stderr, "defscramble: the key is a hexadecimal number from 1 to FFFFFFFF\n");
        return 2;
      }
      key = static_cast<uint32_t>(value);
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2) {
    std::fprintf(stderr, "usage: defscramble [--unscramble] [--key HEX] IN OUT\n");
    return 2;
  }
  auto in = plat::ReadWholeFile(paths[0]);
  if (!in) {
    std::fprintf(stderr, "defscramble: cannot read %s: %s\n", paths[0], plat::LastErrorText().c_str());
    return 1;
  }
  std::vector<uint8_t> out;
  if (unscramble) {
    if (!demo::UnscrambleDef(*in, key, &out)) {
      std::fprintf(stderr, "defscramble: %s is too short for a scrambled file\n", paths[0]);
      return 1;
    }
  } else {
    out = demo::ScrambleDef(*in, key);
  }
  if (!plat::WriteFileAtomic(paths[1], out)) {
    std::fprintf(stderr, "defscramble: cannot write %s: %s\n", paths[1], plat::LastErrorText().c_str());
    return 1;
  }
  return 0;
}
