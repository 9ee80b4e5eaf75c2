#include "tools/lib/demo_ks2_shell.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {

const char* const kKs2EarlyErrorLines[5] = {
    "Kestrane 2 needs a processor with MMX; it will run, but slowly.",
    "Kestrane 2 could not start.",
    "There is not enough memory to start Kestrane 2.",
    "A data archive of Kestrane 2 (ks2.pff or terrains.pff) could not be opened. Please reinstall.",
    "The error texts of Kestrane 2 (ks2error.bin) could not be loaded.",
};

bool WriteKs2ShellFiles(const std::string& programFolder) {
  {
    // Read with the standard text functions, line by line; CR LF as the
    // installation's text files have.
    std::ofstream out(programFolder + "/earlyerr.txt", std::ios::binary);
    for (const char* line : kKs2EarlyErrorLines) out << line << "\r\n";
    if (!out) {
      std::fprintf(stderr, "demodata: cannot write %s/earlyerr.txt\n", programFolder.c_str());
      return false;
    }
  }
  // An empty string table: header (index at 16, no entries), then an index
  // of no sections.
  const std::vector<uint8_t> emptyTable = {0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<PffFile> mainFiles = {
      {"ks2error.bin", emptyTable}, {"ks2game.bin", emptyTable}, {"ks2wpn.bin", emptyTable}};
  const struct {
    const char* name;
    std::span<const PffFile> files;
  } archives[] = {{"ks2.pff", mainFiles}, {"terrains.pff", {}}};
  for (const auto& archive : archives) {
    const std::string path = programFolder + "/" + archive.name;
    if (std::filesystem::exists(path)) continue;
    std::string error;
    if (!WritePff(path, archive.files, &error)) {
      std::fprintf(stderr, "demodata: %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace demo
