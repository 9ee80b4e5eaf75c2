// model3di: writes and prints the shooter's "3DI" model files.
//   model3di build DESC.txt OUT.3di
//   model3di dump FILE.3di
// The description's lines are listed in docs/ks2-formats.md; the dump
// prints every field the reader takes from the file.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/render/model3di.h"
#include "tools/lib/model3di_writer.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "build" && argc == 4) || (mode == "dump" && argc == 3))) {
    std::fprintf(stderr, "usage: model3di build DESC.txt OUT.3di | model3di dump FILE.3di\n");
    return 2;
  }
  auto source = plat::ReadWholeFile(argv[2]);
  if (!source) {
    std::fprintf(stderr, "model3di: cannot read %s: %s\n", argv[2], plat::LastErrorText().c_str());
    return 1;
  }
  ks2::ModelFile model;
  std::string error;
  if (mode == "dump") {
    if (!ks2::model_Read3di(*source, &model, &error)) {
      std::fprintf(stderr, "model3di: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(demo::Dump3di(model).c_str(), stdout);
    return 0;
  }
  if (!demo::ParseModelDescription(std::string(source->begin(), source->end()), &model, &error)) {
    std::fprintf(stderr, "model3di: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  if (!plat::WriteFileAtomic(argv[3], demo::Write3di(model))) {
    std::fprintf(stderr, "model3di: cannot write %s: %s\n", argv[3], plat::LastErrorText().c_str());
    return 1;
  }
  return 0;
}
