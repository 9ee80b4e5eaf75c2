// musasm: the shooter's music scripts.
//   musasm build SRC.txt OUT.BIN   assembles a source (tools/lib/musasm.h)
//   musasm dump FILE.BIN           lists the scripts and their code
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/musasm.h"

// Each command reads its whole input into memory, has the library convert it and then puts out the
// result. Exit codes: 0 for success, 1 when reading, converting or writing fails, 2 for wrong
// arguments.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "build" && argc == 4) {
    const auto source = plat::ReadWholeFile(argv[2]);
    if (!source) {
      std::fprintf(stderr, "musasm: cannot read %s\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> out;
    std::string error;
    if (!demo::AssembleMusic(std::string(source->begin(), source->end()), &out, &error)) {
      std::fprintf(stderr, "musasm: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // Comes after the assembling has succeeded, so an error in the source leaves an existing
    // output file untouched.
    if (!plat::WriteFileAtomic(argv[3], out)) {
      std::fprintf(stderr, "musasm: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (command == "dump" && argc == 3) {
    const auto file = plat::ReadWholeFile(argv[2]);
    if (!file) {
      std::fprintf(stderr, "musasm: cannot read %s\n", argv[2]);
      return 1;
    }
    std::string listing, error;
    if (!demo::DisassembleMusic(*file, &listing, &error)) {
      std::fprintf(stderr, "musasm: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // fputs and not printf, because a percent sign in the listing would be taken as a format.
    std::fputs(listing.c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: musasm build SRC.txt OUT.BIN\n       musasm dump FILE.BIN\n");
  return 2;
}
