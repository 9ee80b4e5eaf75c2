// strtable: builds a Texttool string table (".bin") from a text source:
// "[Section name]" lines, then "KEY = text" lines; ";" starts a comment line.
//   strtable SOURCE OUT
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/text_writers.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: strtable SOURCE OUT\n");
    return 2;
  }
  auto source = plat::ReadWholeFile(argv[1]);
  if (!source) {
    std::fprintf(stderr, "strtable: cannot read %s: %s\n", argv[1], plat::LastErrorText().c_str());
    return 1;
  }
  std::vector<demo::StringSection> sections;
  std::string error;
  if (!demo::ParseStringSource(std::string(source->begin(), source->end()), &sections, &error)) {
    std::fprintf(stderr, "strtable: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!plat::WriteFileAtomic(argv[2], demo::BuildStringTable(sections))) {
    std::fprintf(stderr, "strtable: cannot write %s: %s\n", argv[2], plat::LastErrorText().c_str());
    return 1;
  }
  return 0;
}
