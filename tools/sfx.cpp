// sfx: looks into and makes the wargame's sound banks (".sfx").
//   sfx list BANK                 number, format, rate and length of each entry
//   sfx extract BANK N OUT.wav    entry N as a WAVE file, as the bank holds it
//   sfx pack BANK IN.wav...       a bank of the given files, numbered from 0
// A bank whose table or entries do not fit the file is refused (exit 1), as
// the game refuses it; pack takes only what the game can mix (PCM of 8 or 16
// bits, mono or stereo, 4000-48000 Hz).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/hf4_sfx_writer.h"
#include "tools/lib/wave_reader.h"
#include "tools/lib/wave_writer.h"
#include "wargame/shell/sound.h"

namespace {

// Reads in binary mode so that sample bytes arrive untranslated. What `out` held before is
// replaced, and an empty file counts as read, leaving the parsers to refuse it.
bool ReadWhole(const char *path, std::vector<uint8_t> *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  out->assign(std::istreambuf_iterator<char>(in),
              std::istreambuf_iterator<char>());
  return !in.bad();
}

// Returns 2 so that callers can pass it straight on as the exit code; work that fails on a
// well-formed command gives 1 instead.
int Usage() {
  std::fprintf(stderr, "usage: sfx list BANK\n       sfx extract BANK N "
                       "OUT.wav\n       sfx pack BANK IN.wav...\n");
  return 2;
}

// The bank's entries, or an error on standard error.
bool ReadBank(const char *path, std::vector<uint8_t> *file,
              std::vector<hf4::SoundBankEntry> *entries) {
  if (!ReadWhole(path, file)) {
    std::fprintf(stderr, "sfx: cannot read %s\n", path);
    return false;
  }
  std::string why;
  // The entries hold only offsets and lengths into `file`, so both must come from the same call
  // and `file` has to stay unchanged for as long as the entries are used.
  if (!hf4::ParseSoundBank(*file, entries, &why)) {
    std::fprintf(stderr, "sfx: %s is not a sound bank: %s\n", path,
                 why.c_str());
    return false;
  }
  return true;
}

int List(const char *path) {
  std::vector<uint8_t> file;
  std::vector<hf4::SoundBankEntry> entries;
  if (!ReadBank(path, &file, &entries))
    return 1;
  std::printf("%zu entries\n", entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const hf4::SoundBankEntry &e = entries[i];
    const plat::WaveFormat &f = e.format;
    const char *layout = f.channels == 1   ? "mono"
                         : f.channels == 2 ? "stereo"
                                           : "channels?";
    // Playing time is the length over the byte rate: 44100 bytes at 22050 bytes a second print as
    // 2000.0 ms. A zero byte rate prints 0.0 rather than dividing by it.
    const double ms =
        f.avgBytesPerSec ? 1000.0 * e.length / f.avgBytesPerSec : 0.0;
    std::printf("%4zu  tag %u %2u-bit %-6s %5u Hz %8u bytes %7.1f ms%s\n", i,
                f.formatTag, f.bitsPerSample, layout, f.samplesPerSec, e.length,
                ms, plat::IsMixableFormat(f) ? "" : "  (not playable)");
  }
  return 0;
}

// The bank is read before the number is looked at, so an unreadable bank exits with 1 even when
// the number is malformed too.
int Extract(const char *path, std::string_view number, const std::string &out) {
  std::vector<uint8_t> file;
  std::vector<hf4::SoundBankEntry> entries;
  if (!ReadBank(path, &file, &entries))
    return 1;
  size_t n = 0;
  // The whole argument must be a decimal number. "12x" stops before the end, while an empty text,
  // "-1" or a value too large for size_t sets `ec`; each of these shows the usage.
  const auto [end, ec] =
      std::from_chars(number.data(), number.data() + number.size(), n);
  if (ec != std::errc() || end != number.data() + number.size())
    return Usage();
  // Numbers count from 0, so a bank of three entries takes 0 to 2 and an empty bank takes none.
  if (n >= entries.size()) {
    std::fprintf(stderr, "sfx: %s has no entry %zu (%zu entries)\n", path, n,
                 entries.size());
    return 1;
  }
  const hf4::SoundBankEntry &e = entries[n];
  if (!plat::IsMixableFormat(e.format)) {
    std::fprintf(
        stderr,
        "sfx: entry %zu is not PCM of 8 or 16 bits in one or two channels\n",
        n);
    return 1;
  }
  // A view into `file`, not a copy. subspan checks no bounds itself, so this relies on ReadBank
  // having refused a bank whose entries do not fit.
  const std::span<const uint8_t> data =
      std::span<const uint8_t>(file).subspan(e.offset, e.length);
  const std::vector<uint8_t> wave = demo::WaveFile(
      e.format.channels, static_cast<int>(e.format.samplesPerSec),
      e.format.bitsPerSample, data);
  if (!plat::WriteFileAtomic(out, wave)) {
    std::fprintf(stderr, "sfx: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// Reads and checks every input before anything is written, so one bad file leaves no new bank
// behind. The order of the arguments becomes the numbering of the entries.
int Pack(const char *path, int count, char **inputs) {
  std::vector<demo::SfxEntry> entries;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> file;
    if (!ReadWhole(inputs[i], &file)) {
      std::fprintf(stderr, "sfx: cannot read %s\n", inputs[i]);
      return 1;
    }
    std::string why;
    auto wave = demo::ParseWaveFile(file, &why);
    if (!wave) {
      std::fprintf(stderr, "sfx: %s: %s\n", inputs[i], why.c_str());
      return 1;
    }
    if (!plat::IsMixableFormat(wave->format)) {
      std::fprintf(stderr,
                   "sfx: %s: the game plays only PCM of 8 or 16 bits, mono or "
                   "stereo, 4000-48000 Hz\n",
                   inputs[i]);
      return 1;
    }
    const plat::WaveFormat &f = wave->format;
    // The format is built anew from channels, rate and bits instead of being copied from the
    // input's header. The samples are moved, since `wave` is not needed afterwards.
    entries.push_back(
        {demo::PcmFormat(f.channels, static_cast<int>(f.samplesPerSec),
                         f.bitsPerSample),
         std::move(wave->data)});
  }
  // 16 bytes, 28 for each entry and the data: three entries of 1000 bytes make 16 + 84 + 3000 =
  // 3100. The sum is kept in 64 bits so that it cannot wrap before it is compared with the 32-bit
  // limit.
  uint64_t total = 16 + 28 * uint64_t(entries.size());
  for (const demo::SfxEntry &e : entries)
    total += e.data.size();
  if (total > UINT32_MAX) {
    std::fprintf(stderr, "sfx: the bank would be larger than 4 GiB\n");
    return 1;
  }
  if (!plat::WriteFileAtomic(path, demo::SoundBankFile(entries))) {
    std::fprintf(stderr, "sfx: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

} // namespace

// Each command is matched together with its argument count. For "sfx pack B a.wav b.wav" argc is
// 5, so Pack gets two inputs starting at argv[3].
int main(int argc, char **argv) {
  if (argc < 3)
    return Usage();
  const std::string_view command = argv[1];
  if (command == "list" && argc == 3)
    return List(argv[2]);
  if (command == "extract" && argc == 5)
    return Extract(argv[2], argv[3], argv[4]);
  if (command == "pack" && argc >= 4)
    return Pack(argv[2], argc - 3, argv + 3);
  return Usage();
}
