// The WAVE reader and the sfx tool: sox's files and our own read back as
// written; a bank packed from sox's files lists, extracts and plays back as
// sox describes the originals; damaged files are refused with exit code 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/system/tests/image_tools.h"
#include "tools/lib/hf4_sfx_writer.h"
#include "tools/lib/wave_reader.h"
#include "tools/lib/wave_writer.h"

namespace {

using ks2::testing::Quote;
using ks2::testing::ReadBytes;
using ks2::testing::WriteBytes;

// Checks the WAVE reader against the WAVE writer in memory, then drives the sfx tool as a separate
// process. For the tool, sox makes the input files, the tool packs them into a bank, lists it and
// extracts each entry, and sox measures the results against the inputs. Packing the extracted
// files again must give the same bank, which closes the circle. Exit codes tell bad input, 1, from
// a wrong command line, 2.
const std::string kSfx = std::string(HFKS_BINARY_DIR) + "/tools/sfx";

// Runs the tool for its exit code alone, discarding its output. The value from system() is a wait
// status and must be decoded first; a tool ended by a signal gives -1, which matches none of the
// expected codes.
int Sfx(const std::string &args) {
  const int status =
      std::system((kSfx + " " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Error output is merged in because sox prints its stat figures there. A command that yields no
// result becomes "<failed>", which the callers compare against.
std::string Output(const std::string &command) {
  return plat::testing::RunCommand(command + " 2>&1").value_or("<failed>");
}

// A number that follows `label` in sox's output.
double SoxNumber(const std::string &out, const std::string &label) {
  std::smatch m;
  // The label goes into the pattern as it is, so its spaces must match sox's spelling. "Sample
  // Rate    : 11025" gives 11025; a missing label gives -1, which none of the checked figures
  // equals.
  if (!std::regex_search(out, m, std::regex(label + "\\s*:\\s*(-?[0-9.]+)")))
    return -1;
  return std::stod(m[1]);
}

TEST(WaveReader, ReadsWhatTheWriterWritesAndRefusesDamagedFiles) {
  const std::vector<uint8_t> odd{
      1, 2, 3}; // one 8-bit mono frame short of even: padded
  std::string why;
  auto wave = demo::ParseWaveFile(demo::WaveFile(1, 11025, 8, odd), &why);
  ASSERT_TRUE(wave) << why;
  // Three bytes in, three bytes out: the pad byte after an odd chunk must not be returned as
  // sound.
  EXPECT_EQ(wave->data, odd);
  EXPECT_EQ(wave->format.samplesPerSec, 11025u);
  EXPECT_EQ(wave->format.bitsPerSample, 8);
  EXPECT_EQ(wave->format.channels, 1);

  const std::vector<int16_t> samples{-32768, 32767, 5, -5};
  const std::vector<uint8_t> good = demo::WaveFile16(2, 22050, samples);
  wave = demo::ParseWaveFile(good, &why);
  ASSERT_TRUE(wave) << why;
  EXPECT_EQ(wave->data.size(), 8u);
  // Two channels of two bytes make a 4-byte frame, so the four samples are two frames in 8 bytes.
  EXPECT_EQ(wave->format.blockAlign, 4);

  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
  };
  // Overwrites bytes of a copy, leaving the good file for the next case. The patch must lie inside
  // the file, since the copy does not grow it.
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = good;
    std::copy(with.begin(), with.end(),
              b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  // The offsets follow the plain 44-byte WAVE header: format chunk name at 12, its size at 16,
  // sample type at 20, block size at 32 and data size at 40. Each case damages one of these or
  // cuts the file short; naming the first chunk "data", for instance, puts the data ahead of the
  // format.
  const std::vector<Case> bad{
      {"empty", {}},
      {"not RIFF", patched(0, {'R', 'I', 'F', 'X'})},
      {"data runs past the end", patched(40, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"format chunk too short", patched(16, {4, 0, 0, 0})},
      {"float samples", patched(20, {3, 0})},
      {"block size not the format's", patched(32, {3, 0})},
      {"truncated inside the data",
       std::vector<uint8_t>(good.begin(), good.end() - 2)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"data before format", patched(12, {'d', 'a', 't', 'a'})},
  };
  for (const Case &c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(demo::ParseWaveFile(c.bytes, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(SfxTool, PacksListsAndExtractsAsSoxSeesTheFiles) {
  if (!plat::testing::HaveCommand("sox"))
    GTEST_SKIP() << "sox is not installed";
  plat::testing::TempFolder tmp;
  struct Input {
    const char *options; // sox's output options
    int rate, channels, bits;
    double hz;
  };
  const Input inputs[] = {
      {"-r 11025 -c 1 -b 8 -e unsigned", 11025, 1, 8, 440},
      {"-r 22050 -c 2 -b 16 -e signed", 22050, 2, 16, 1000},
      {"-r 22050 -c 1 -b 16 -e signed", 22050, 1, 16, 1500}};
  std::string files;
  for (size_t i = 0; i < std::size(inputs); ++i) {
    const std::string in = tmp / ("in" + std::to_string(i) + ".wav");
    // With -n sox reads no input and synth makes the tone, half a second at half volume.
    ASSERT_NE(Output("sox -n " + std::string(inputs[i].options) + " " +
                     Quote(in) + " synth 0.5 sine " +
                     std::to_string(inputs[i].hz) + " vol 0.5"),
              "<failed>");
    // Each name brings its own leading space, so the list can be joined straight to the bank's
    // name below.
    files += " " + Quote(in);
  }
  const std::string bank = tmp / "Test.sfx";
  ASSERT_EQ(Sfx("pack " + Quote(bank) + files), 0);

  const std::string list = Output(kSfx + " list " + Quote(bank));
  EXPECT_NE(list.find("3 entries"), std::string::npos) << list;
  // Half a second at 11025 Hz is 5512 whole frames of one byte, and 5512 / 11025 s prints as 500.0
  // ms. The stereo entry has 11025 frames of 4 bytes, hence 44100.
  EXPECT_TRUE(std::regex_search(
      list,
      std::regex("0  tag 1  8-bit mono +11025 Hz +5512 bytes +500\\.0 ms")))
      << list;
  EXPECT_TRUE(std::regex_search(
      list, std::regex("1  tag 1 16-bit stereo +22050 Hz +44100 bytes")))
      << list;

  for (size_t i = 0; i < std::size(inputs); ++i) {
    SCOPED_TRACE(i);
    const std::string out = tmp / ("out" + std::to_string(i) + ".wav");
    ASSERT_EQ(Sfx("extract " + Quote(bank) + " " + std::to_string(i) + " " +
                  Quote(out)),
              0);
    const std::string info = Output("sox --i " + Quote(out));
    EXPECT_EQ(SoxNumber(info, "Channels"), inputs[i].channels) << info;
    EXPECT_EQ(SoxNumber(info, "Sample Rate"), inputs[i].rate) << info;
    EXPECT_NE(info.find(std::to_string(inputs[i].bits) + "-bit"),
              std::string::npos)
        << info;
    // The integer division rounds 11025 / 2 down to 5512, the frame count sox wrote.
    EXPECT_NE(info.find(std::to_string(inputs[i].rate / 2) + " samples"),
              std::string::npos)
        << info;
    // The samples are sox's own, unchanged: sox measures the same.
    EXPECT_EQ(Output("sox " + Quote(out) + " -n stat"),
              Output("sox " + Quote(tmp / ("in" + std::to_string(i) + ".wav")) +
                     " -n stat"));
    if (inputs[i].channels == 1) {
      const double hz = SoxNumber(Output("sox " + Quote(out) + " -n stat"),
                                  "Rough   frequency");
      // Sox's frequency is an estimate, so 1% is allowed: 4.4 Hz either way for the 440 Hz tone.
      EXPECT_NEAR(hz, inputs[i].hz, inputs[i].hz * 0.01);
    }
  }
  // Packed again from the extracted files, the bank is the same bytes.
  const std::string again = tmp / "Again.sfx";
  // The inputs now have other file names, so equal banks also show that names do not reach the
  // bank. The order must stay 0, 1, 2, as it numbers the entries.
  ASSERT_EQ(Sfx("pack " + Quote(again) + " " + Quote(tmp / "out0.wav") + " " +
                Quote(tmp / "out1.wav") + " " + Quote(tmp / "out2.wav")),
            0);
  EXPECT_EQ(ReadBytes(again), ReadBytes(bank));

  // Refused: an entry number outside the bank, a bank whose entry lies past
  // the end, a WAVE the game cannot mix, a file that is no WAVE.
  EXPECT_EQ(Sfx("extract " + Quote(bank) + " 3 " + Quote(tmp / "x.wav")), 1);
  std::vector<uint8_t> damaged = ReadBytes(bank);
  // Skips the 16-byte bank header and entry 0's 28 bytes; byte 7 of the entry is the high byte of
  // its offset.
  damaged[16 + 28 + 7] = 0x7F; // entry 1's data offset, far past the end
  WriteBytes(tmp / "Damaged.sfx", damaged);
  EXPECT_EQ(Sfx("list " + Quote(tmp / "Damaged.sfx")), 1);
  ASSERT_NE(Output("sox -n -r 96000 -c 1 -b 16 " + Quote(tmp / "fast.wav") +
                   " synth 0.1 sine 300"),
            "<failed>");
  EXPECT_EQ(
      Sfx("pack " + Quote(tmp / "No.sfx") + " " + Quote(tmp / "fast.wav")), 1);
  EXPECT_EQ(Sfx("pack " + Quote(tmp / "No.sfx") + " " + Quote(bank)), 1);
  // A missing argument is a usage error, told apart from a damaged file by code 2.
  EXPECT_EQ(Sfx("list"), 2);
}

TEST(SfxTool, ListsTheDemoBanks) {
  plat::testing::TempFolder tmp;
  ASSERT_TRUE(demo::WriteHf4SoundBanks(tmp.path()));
  const std::string list = Output(kSfx + " list " + Quote(tmp / "Sound.sfx"));
  EXPECT_NE(list.find("99 entries"), std::string::npos) << list;
  // An entry the tool cannot play would still be counted in the 99, so its remark is looked for
  // separately.
  EXPECT_EQ(list.find("not playable"), std::string::npos) << list;
}

} // namespace
