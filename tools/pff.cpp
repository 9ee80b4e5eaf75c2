// pff: lists, extracts and packs the shooter's PFF archives.
//   pff list ARCHIVE                     one line per entry: name, size, flags
//   pff extract ARCHIVE NAME OUTFILE     the entry's bytes, unscrambled
//   pff pack ARCHIVE [--scramble] FILE...  entries named after the files
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "tools/lib/pff_writer.h"

namespace {

// Returns the exit code for wrong arguments, 2, so main can return the call itself; failures of
// the work give 1.
int Usage() {
  std::fprintf(stderr,
               "usage: pff list ARCHIVE\n"
               "       pff extract ARCHIVE NAME OUTFILE\n"
               "       pff pack ARCHIVE [--scramble] FILE...\n");
  return 2;
}

// Reports a failed open itself, so callers just return on null. An archive that did open is theirs
// to close with pff_Close.
ks2::PffArchive* OpenArchive(const char* path) {
  ks2::PffArchive* archive = ks2::pff_Open(path);
  if (!archive) std::fprintf(stderr, "pff: %s is missing or not a sound PFF archive\n", path);
  return archive;
}

int List(const char* path) {
  ks2::PffArchive* archive = OpenArchive(path);
  if (!archive) return 1;
  for (uint32_t i = 0; i < archive->entryCount; ++i) {
    const ks2::PffEntry& e = archive->entries[i];
    std::printf("%-16s %10u %u\n", e.name, e.size, e.flags);
  }
  ks2::pff_Close(archive);
  return 0;
}

// `result` stays 1 until the output is written, so the failing branches need only print their
// message and still reach the pff_Close at the end.
int Extract(const char* path, const char* name, const char* out) {
  ks2::PffArchive* archive = OpenArchive(path);
  if (!archive) return 1;
  int result = 1;
  // Without a buffer the call gives the entry's size, or a negative number when there is no such
  // entry. The second call fills a buffer of that size and must report the same number.
  const int32_t size = ks2::pff_RawLoad(name, nullptr, archive);
  if (size < 0) {
    std::fprintf(stderr, "pff: no entry %s in %s\n", name, path);
  } else {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (ks2::pff_RawLoad(name, bytes.data(), archive) != size) {
      std::fprintf(stderr, "pff: cannot read %s\n", name);
    } else if (!plat::WriteFileAtomic(out, bytes)) {
      std::fprintf(stderr, "pff: cannot write %s: %s\n", out, plat::LastErrorText().c_str());
    } else {
      result = 0;
    }
  }
  ks2::pff_Close(archive);
  return result;
}

// Reads the files whole, in the order given, before anything is written, so one unreadable file
// ends the run without touching the archive.
int Pack(const char* path, int count, char** args) {
  bool scramble = false;
  std::vector<demo::PffFile> files;
  for (int i = 0; i < count; ++i) {
    // The option may stand anywhere among the files.
    if (std::strcmp(args[i], "--scramble") == 0) {
      scramble = true;
      continue;
    }
    auto bytes = plat::ReadWholeFile(args[i]);
    if (!bytes) {
      std::fprintf(stderr, "pff: cannot read %s: %s\n", args[i], plat::LastErrorText().c_str());
      return 1;
    }
    std::string name = args[i];
    // Both kinds of slash end a folder, so "data\maps/a.txt" is stored as "a.txt".
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    files.push_back({name, std::move(*bytes), false});
  }
  // Done after the loop so that the option also covers files named before it.
  for (demo::PffFile& f : files) f.scramble = scramble;
  std::string error;
  if (!demo::WritePff(path, files, &error)) {
    std::fprintf(stderr, "pff: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// The argument check comes first because each command needs argv[2], and the pool must exist
// before an archive is opened.
int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  // The archive reader keeps its records in the program's system pool.
  if (ks2::mem_InitSysPool() != 0) {
    std::fprintf(stderr, "pff: out of memory\n");
    return 1;
  }
  const std::string command = argv[1];
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
  if (command == "pack" && argc >= 3) return Pack(argv[2], argc - 3, argv + 3);
  return Usage();
}
