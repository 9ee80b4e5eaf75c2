// hf4res SOURCES OUT: builds the wargame's resource files into the folder OUT:
// the resource library "HFResourceDLL" from the text sources in SOURCES, and
// the program's own resources "HF4.rsrc".
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/core/paths.h"
#include "tools/lib/hf4_resources.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hf4res SOURCES OUT\n");
    return 2;
  }
  const std::string out = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  demo::ResourceWriter library;
  std::string error;
  if (!demo::CompileResourceLibrary(argv[1], &library, &error)) {
    std::fprintf(stderr, "hf4res: %s\n", error.c_str());
    return 1;
  }
  if (!plat::WriteFileAtomic(out + "/HFResourceDLL", library.Bytes()) ||
      !plat::WriteFileAtomic(out + "/HF4.rsrc", demo::ProgramResources().Bytes())) {
    std::fprintf(stderr, "hf4res: cannot write into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
