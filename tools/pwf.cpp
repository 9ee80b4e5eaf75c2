// pwf: the shooter's sound trigger banks.
//   pwf build DESC.txt OUT.pwf   makes a bank from a text description
//   pwf list BANK.pwf            prints its tables as the program loads them
//   pwf decode IN.wav OUT.raw    writes what the program makes of a WAVE file
//                                as 16-bit signed little-endian samples, before
//                                any reduction to 8 bits (exit 1 with the
//                                reason when it is refused)
//
// Description lines (a line starting with "#" is a comment; options are key=value, numbers
// decimal or 0x hex; pitches 16.16):
//   sound NAME FILE                       (FILE relative to the description)
//   triggers COUNT
//   set NAME [pitch=] [spread=] [range=] [flags=]
//   layer [flags=6] [distance=0] [position=0] [cycle=0]
//   member SOUND [pitch=] [spread=] [scale=255] [cap=255]   (SOUND: a name or #index)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sndtrig.h"
#include "shooter/system/wave.h"
#include "tools/lib/pwf_writer.h"

namespace {

// Returns 2, the exit code for wrong arguments, so main can return the call itself; the commands
// return 1 when they fail.
int Usage() {
  std::fprintf(stderr,
               "usage: pwf build DESC.txt OUT.pwf\n"
               "       pwf list BANK.pwf\n"
               "       pwf decode IN.wav OUT.raw\n");
  return 2;
}

// The whole text must be a number: base 0 lets strtoll take "0x10" as 16, while "12x" and an empty
// text give false. `*out` is written even then, so callers must look at the result first.
bool Number(const std::string& text, int64_t* out) {
  char* end = nullptr;
  *out = std::strtoll(text.c_str(), &end, 0);
  return !text.empty() && end && *end == '\0';
}

// Reads the description line by line into a bank and writes the file only at the end, so an error
// on any line leaves an existing output as it was. The nesting comes from order alone: a layer
// belongs to the last set read and a member to that set's last layer.
int Build(const std::string& descPath, const std::string& outPath) {
  std::ifstream in(descPath);
  if (!in) {
    std::fprintf(stderr, "pwf: cannot read %s\n", descPath.c_str());
    return 1;
  }
  // Sound files are looked up from here, so a description works from any current folder. An
  // absolute FILE replaces this folder when the two are joined.
  const std::filesystem::path folder = std::filesystem::path(descPath).parent_path();
  demo::PwfBank bank;
  std::string line;
  int lineNo = 0;
  // Returns 1 so that a bad line can be left with `return fail(...)`. The line number is captured
  // by reference and is therefore that of the line being read.
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "pwf: %s:%d: %s\n", descPath.c_str(), lineNo, why.c_str());
    return 1;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // Only a "#" that comes first after blanks makes a comment; further on it is part of a word,
    // as in "member #2".
    if (const auto first = line.find_first_not_of(" \t"); first != std::string::npos && line[first] == '#') continue;
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, int64_t>> options;
    // A word with "=" is an option and any other an argument, so options may stand before, between
    // or after the arguments. "pitch=0x8000" is kept as "pitch" and 32768. Numbers are checked
    // here, before the kind of line is known.
    for (std::string w; words >> w;) {
      const auto eq = w.find('=');
      if (eq == std::string::npos) {
        args.push_back(w);
        continue;
      }
      int64_t v = 0;
      if (!Number(w.substr(eq + 1), &v)) return fail("not a number: " + w);
      options.emplace_back(w.substr(0, eq), v);
    }
    // Looks the key up among this line's options; if it is given twice, the first one counts. The
    // fallback is an int64_t because both returns of the lambda must have the same type.
    auto option = [&](const char* key, int64_t fallback) {
      for (const auto& [k, v] : options)
        if (k == key) return v;
      return fallback;
    };
    if (kind == "sound") {
      if (args.size() != 2) return fail("sound NAME FILE");
      const auto bytes = plat::ReadWholeFile((folder / args[1]).string());
      if (!bytes) return fail("cannot read " + args[1]);
      bank.sounds.push_back({args[0], *bytes});
    } else if (kind == "triggers") {
      int64_t n = 0;
      if (args.size() != 1 || !Number(args[0], &n) || n < 0 || n > 100000) return fail("triggers COUNT");
      bank.triggerCount = static_cast<uint32_t>(n);
    } else if (kind == "set") {
      if (args.size() != 1) return fail("set NAME [options]");
      demo::PwfSet set;
      set.name = args[0];
      // 0x10000 is 1.0 in 16.16, so a set without a pitch leaves it unchanged; 0x8000 would be a
      // half.
      set.basePitch = static_cast<int32_t>(option("pitch", 0x10000));
      set.pitchRange = static_cast<int32_t>(option("spread", 0));
      set.range = static_cast<int32_t>(option("range", 0));
      set.flags = static_cast<uint32_t>(option("flags", 0));
      bank.sets.push_back(set);
    } else if (kind == "layer") {
      // Guards the back() calls, which must not be made on an empty list. The member branch needs
      // the same check for the set and for its layers.
      if (bank.sets.empty()) return fail("a layer outside a set");
      demo::PwfLayer layer;
      layer.flags = static_cast<uint32_t>(option("flags", 6));
      layer.distanceRange = static_cast<int32_t>(option("distance", 0));
      layer.position = static_cast<uint16_t>(option("position", 0));
      layer.cycleStart = static_cast<uint16_t>(option("cycle", 0));
      bank.sets.back().layers.push_back(layer);
    } else if (kind == "member") {
      if (bank.sets.empty() || bank.sets.back().layers.empty()) return fail("a member outside a layer");
      if (args.size() != 1) return fail("member SOUND [options]");
      demo::PwfMember member;
      int64_t index = -1;
      // An index is counted from 0 and taken as given, without comparing it with the sounds read
      // so far, so it can point to one further down. A name has to be found among the sounds above
      // this line. The first character can be read directly because the stream extraction yields
      // no empty words.
      if (args[0][0] == '#') {
        if (!Number(args[0].substr(1), &index) || index < 0) return fail("bad sound index " + args[0]);
      } else {
        // The loop ends once an index is found, so the first of several sounds with the same name
        // is used.
        for (size_t i = 0; i < bank.sounds.size() && index < 0; ++i)
          if (bank.sounds[i].name == args[0]) index = static_cast<int64_t>(i);
        if (index < 0) return fail("no sound named " + args[0]);
      }
      member.sound = static_cast<uint32_t>(index);
      member.pitch = static_cast<int32_t>(option("pitch", 0x10000));
      member.pitchRange = static_cast<int32_t>(option("spread", 0));
      member.scale = static_cast<int32_t>(option("scale", 255));
      member.cap = static_cast<int32_t>(option("cap", 255));
      bank.sets.back().layers.back().members.push_back(member);
    } else {
      return fail("unknown line: " + kind);
    }
  }
  std::vector<uint8_t> bytes;
  std::string error;
  // Works on the bank as a whole, after the last line, so its errors are printed without a line
  // number.
  if (!demo::BuildPwf(bank, &bytes, &error)) {
    std::fprintf(stderr, "pwf: %s\n", error.c_str());
    return 1;
  }
  if (!plat::WriteFileAtomic(outPath, bytes)) {
    std::fprintf(stderr, "pwf: cannot write %s\n", outPath.c_str());
    return 1;
  }
  return 0;
}

// Prints what the program's own loader made of the bank, not the raw file, so the listing shows
// the tables as they stand in memory. The three counts come first, then the sounds by index, then
// each set with its layers and their members indented below it.
int List(const std::string& path) {
  ks2::file_Init();
  ks2::SndTrigBank bank{};
  if (!ks2::sndtrig_LoadBankNoOwner(path.c_str(), &bank)) {
    std::fprintf(stderr, "pwf: %s cannot be opened or is not a sound trigger bank\n", path.c_str());
    return 1;
  }
  std::printf("sounds %u, triggers %u, sets %u\n", bank.soundCount, bank.triggerCount, bank.setCount);
  for (uint32_t i = 0; i < bank.soundCount; ++i) {
    const ks2::SndTrigSound& s = bank.sounds[i];
    std::printf("sound %u %s offset %u size %u%s\n", i, s.name, s.dataOffset, s.size, s.loaded ? " preloaded" : "");
  }
  for (uint32_t i = 0; i < bank.setCount; ++i) {
    const ks2::SndTrigSet& set = bank.sets[i];
    std::printf("set %s pitch 0x%x spread 0x%x range %d flags 0x%x\n", set.name, unsigned(set.basePitch),
                unsigned(set.pitchRange), set.range, set.flags);
    for (int k = 0; k < set.layerCount; ++k) {
      const ks2::SndTrigLayer& layer = *set.layers[size_t(k)];
      std::printf("  layer flags 0x%x distance %d position %u\n", layer.flags, layer.distanceRange, layer.position);
      for (int m = 0; m < layer.memberCount; ++m) {
        const ks2::SndTrigMember& member = *layer.members[size_t(m)];
        // A member points into the bank's sound table, so subtracting the table's start gives the
        // index: the same number as in the "sound" lines above and as the "#index" form that
        // `build` takes.
        std::printf("    member %s #%td pitch 0x%x spread 0x%x scale %d cap %d\n", member.sound->name,
                    member.sound - bank.sounds, unsigned(member.pitch), unsigned(member.pitchRange), member.scale,
                    member.cap);
      }
    }
  }
  // Freed last, since the sets, layers and members printed above are reached through the bank.
  ks2::sndtrig_FreeBank(&bank);
  return 0;
}

// Runs the program's own WAVE decoder on the file and saves its samples without a header. When the
// decoder refuses the file, its reason is printed and no output is written.
int Decode(const std::string& inPath, const std::string& outPath) {
  const auto bytes = plat::ReadWholeFile(inPath);
  // The decoder takes its length as an int32_t, so a larger file is turned away before the cast
  // could change the size.
  if (!bytes || bytes->size() > INT32_MAX) {
    std::fprintf(stderr, "pwf: cannot read %s\n", inPath.c_str());
    return 1;
  }
  std::vector<int16_t> samples;
  std::string reason;
  if (!ks2::wav_DecodeTo16(bytes->data(), static_cast<int32_t>(bytes->size()), &samples, &reason)) {
    std::fprintf(stderr, "pwf: %s is refused: %s\n", inPath.c_str(), reason.c_str());
    return 1;
  }
  std::vector<uint8_t> raw;
  for (int16_t s : samples) {
    // The low byte goes first whatever the machine's own byte order: -2 is written as 0xFE 0xFF.
    raw.push_back(static_cast<uint8_t>(s & 0xff));
    raw.push_back(static_cast<uint8_t>((s >> 8) & 0xff));
  }
  if (!plat::WriteFileAtomic(outPath, raw)) {
    std::fprintf(stderr, "pwf: cannot write %s\n", outPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Both memory set-ups run before any command, in this order, and the second is tried only if the
// first returned 0. The first test lets through three or four arguments; each command then checks
// its exact count, and a mismatch ends in the usage text.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return Usage();
  const std::string command = argv[1];
  if (ks2::mem_Init() != 0 || ks2::mem_InitSysPool() != 0) {
    std::fprintf(stderr, "pwf: out of memory\n");
    return 1;
  }
  if (command == "build" && argc == 4) return Build(argv[2], argv[3]);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "decode" && argc == 4) return Decode(argv[2], argv[3]);
  return Usage();
}
