#include "tools/lib/demo_hf4.h"

#include <cstdio>
#include <filesystem>

#include "tools/lib/demo_hf4_install.h"

namespace demo {

bool WriteHf4DataSet(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(root + "/Program", ec);
  if (ec) {
    std::fprintf(stderr, "demodata: cannot create %s: %s\n", root.c_str(), ec.message().c_str());
    return false;
  }
  if (!WriteHf4Installation(root)) return false;
  return SealHf4Media(root);
}

}  // namespace demo
