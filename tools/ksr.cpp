// ksr: the shooter's demo files.
//   ksr dump FILE.ksr   prints the header and every command block as the
//                       program reads them, and whether the program would
//                       play the file
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "platform/core/paths.h"
#include "shooter/render/demo.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: ksr dump FILE.ksr\n");
  return 2;
}

// A name field as text: up to its terminator, or the whole field.
std::string FieldText(const char* field, size_t size) {
  // The search is bounded by the field size because a name that fills its field has no terminator,
  // and building a string from the bare pointer would run on into the next field.
  const void* end = std::memchr(field, 0, size);
  return std::string(field, end ? static_cast<size_t>(static_cast<const char*>(end) - field) : size);
}

// Fails only when the file cannot be read or is shorter than its header. A refused header, unknown
// commands and leftover bytes are reported as part of the dump, and the exit code stays 0.
int Dump(const std::string& path) {
  const auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    std::fprintf(stderr, "ksr: cannot read %s\n", path.c_str());
    return 1;
  }
  const std::span<const uint8_t> all(*bytes);
  ks2::DemoHeader h{};
  if (!ks2::demo_DecodeHeader(all, &h)) {
    std::fprintf(stderr, "ksr: %s: %zu bytes, shorter than the %zu-byte header\n", path.c_str(), all.size(),
                 ks2::kDemoHeaderSize);
    return 1;
  }
  std::printf("handle \"%s\"\n", FieldText(h.handle, sizeof h.handle).c_str());
  std::printf("appearance %d\naltModel %d\n", h.appearance, h.altModel);
  std::printf("mission \"%s\"\n", FieldText(h.missionFile, sizeof h.missionFile).c_str());
  std::printf("loadout %d %d %d %d %d\n", h.loadout[0], h.loadout[1], h.loadout[2], h.loadout[3], h.loadout[4]);
  std::printf("profile %d\ngpsicon %d\n", h.profileValue, h.gpsIcon);
  // Null means the header is accepted, otherwise this is the reason for refusing it. The blocks
  // are listed either way.
  const char* problem = ks2::demo_CheckHeader(h);
  std::printf("header %s%s\n", problem ? "refused: " : "ok", problem ? problem : "");
  size_t at = ks2::kDemoHeaderSize;
  int count = 0;
  // Takes whole blocks only. With two and a half blocks after the header it runs twice, and at is
  // left at the start of the half, which the trailing line then measures.
  for (; at + ks2::kDemoBlockSize <= all.size(); at += ks2::kDemoBlockSize, ++count) {
    ks2::DemoBlock b{};
    ks2::demo_DecodeBlock(all.subspan(at, ks2::kDemoBlockSize), &b);
    // Ids run from 0 to kDemoCommandIds - 1. A block outside that range is still printed and
    // counted, only marked.
    const bool inTable = b.command >= 0 && b.command < ks2::kDemoCommandIds;
    std::printf("block %d id %d step %d values %d %d %d%s\n", count, b.command, b.step, b.p1, b.p2, b.p3,
                inTable ? "" : " (skipped: no such command)");
  }
  std::printf("blocks %d\n", count);
  if (at < all.size()) std::printf("trailing %zu bytes (not a whole block)\n", all.size() - at);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  return Usage();
}
