// Sound files into the mixer's form: PCM conversion in place, stored
// samples, the chunk walk, MS-ADPCM decoding held against sox (files made by
// sox and by our own encoder, whole and cut inside a block), and damaged
// files, each in a buffer of exactly its size so a read past it is a
// sanitizer error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/ms_adpcm.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/wave.h"
#include "shooter/system/tests/files_fixture.h"
#include "tools/lib/wave_writer.h"

namespace ks2::testing {
namespace {

std::vector<int16_t> Tone(size_t frames, int channels, double hz, int rate, int amplitude) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double t = double(i) / rate;
      // A chirp on the second channel so the two differ.
      const double f = c == 0 ? hz : hz * (1 + t * 4);
      s.push_back(static_cast<int16_t>(amplitude * std::sin(2 * M_PI * f * t) + (i % 7) * 40 - 120));
    }
  return s;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  return plat::ReadWholeFile(path).value_or(std::vector<uint8_t>{});
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& raw) {
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

// What sox makes of a WAVE file: 16-bit signed samples.
std::vector<int16_t> SoxDecode(const std::string& wav, const std::string& raw) {
  EXPECT_TRUE(plat::testing::RunCommand("sox '" + wav + "' -t raw -e signed-integer -b 16 '" + raw + "' 2>/dev/null"))
      << wav;
  return AsSamples(ReadAll(raw));
}

// Converts a copy of `file` held in a block of exactly its size.
struct Converted {
  std::vector<uint8_t> bytes;  // the block after an in-place conversion
  const MixSample* sample = nullptr;
  bool inPlace = false;
};

class WaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysPool(), 0);
    file_Init();
    previous_ = plat::CurrentFolder();
  }
  void TearDown() override {
    plat::SetCurrentFolder(previous_);
    for (void* b : owned_) mem_FreeMem(b);
    file_Init();
    mem_ReleaseAll();
  }
  // The converted sample's header and data, or nullopt when refused.
  std::optional<std::vector<uint8_t>> Convert(std::vector<uint8_t> file) {
    blocks_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(file)));
    std::vector<uint8_t>& block = *blocks_.back();
    MixSample* s = snd_ConvertSample(block.data(), static_cast<int32_t>(block.size()));
    if (!s) return std::nullopt;
    if (static_cast<void*>(s) != block.data()) owned_.push_back(s);
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    return std::vector<uint8_t>(p, p + sizeof(MixSample) + s->count);
  }
  static const MixSample& Header(const std::vector<uint8_t>& converted) {
    return *reinterpret_cast<const MixSample*>(converted.data());
  }
  static std::vector<uint8_t> Data(const std::vector<uint8_t>& converted) {
    return {converted.begin() + sizeof(MixSample), converted.end()};
  }

  std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks_;
  std::vector<void*> owned_;
  plat::testing::TempFolder tmp_;
  std::string previous_;
};

TEST_F(WaveTest, PcmConvertsInPlaceNormalisedToThePeakWithTheRateAsBaseStep) {
  struct Case {
    const char* what;
    std::vector<int16_t> samples;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"peak 1000", {0, 1000, -1000, 500}, {128, 255, 1, 191}},
      {"silence", {0, 0, 0}, {128, 128, 128}},
      {"peak -32768", {-32768, 32767, 0}, {1, 255, 128}},
  };
  for (const Case& c : cases) {
    const auto out = Convert(demo::WaveFile16(1, 22050, c.samples));
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(std::memcmp(Header(*out).marker, "SAMP", 4), 0);
    EXPECT_EQ(Header(*out).count, c.samples.size()) << c.what;
    EXPECT_EQ(Header(*out).baseStep, 0x10000000u) << c.what;
    EXPECT_EQ(Header(*out).attenuation, 0);
    EXPECT_EQ(Header(*out).converted, 1);
    EXPECT_EQ(Data(*out), c.expected) << c.what;
  }
  const std::pair<int, uint32_t> steps[] = {{8000, 0x5000000}, {11025, 0x8000000}, {22050, 0x10000000},
                                            {44100, 0x20000000}};
  for (const auto& [rate, step] : steps) {
    const auto out = Convert(demo::WaveFile16(1, rate, std::vector<int16_t>{1, 2}));
    ASSERT_TRUE(out);
    EXPECT_EQ(Header(*out).baseStep, step) << rate;
  }
  const std::vector<uint8_t> bytes = {0, 17, 128, 200, 255};
  const auto out = Convert(demo::WaveFile(1, 11025, 8, bytes));
  ASSERT_TRUE(out);
  EXPECT_EQ(Header(*out).baseStep, 0x8000000u);
  EXPECT_EQ(Data(*out), bytes);
}

TEST_F(WaveTest, StoredSampleComesBackUnchangedAndLoadsAgainFromAFile) {
  auto first = Convert(demo::WaveFile16(1, 22050, std::vector<int16_t>{5, -9, 300}));
  ASSERT_TRUE(first);
  const auto again = Convert(*first);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);

  ASSERT_TRUE(plat::SetCurrentFolder(tmp_.path()));
  ASSERT_TRUE(plat::WriteFileAtomic("stored.raw", *first));
  MixSample* loaded = snd_LoadSample("stored.raw");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::memcmp(loaded, first->data(), first->size()), 0);
  mem_FreeMem(loaded);
  EXPECT_EQ(snd_LoadSample("missing.wav"), nullptr);
}

TEST_F(WaveTest, ChunkWalkFindsEitherCaseAndStaysInsideTheFile) {
  auto file = demo::WaveFile(1, 8000, 8, std::vector<uint8_t>{1, 2, 3, 4});
  const uint8_t* chunk = wav_FindChunk(file.data(), int32_t(file.size()), "DATA", 8);
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk - file.data(), 36);
  std::memcpy(file.data() + 36, "DATA", 4);
  EXPECT_EQ(wav_FindChunk(file.data(), int32_t(file.size()), "DATA", 8), file.data() + 36);
  EXPECT_EQ(wav_FindChunk(file.data(), int32_t(file.size()), "DATA", 1), nullptr);  // the limit
  EXPECT_EQ(wav_FindChunk(file.data(), int32_t(file.size()), "LIST", 8), nullptr);
  // A format chunk whose size leads past the end: the walk stops there.
  PutU32(file, 16, 0x7ffffff0);
  EXPECT_EQ(wav_FindChunk(file.data(), int32_t(file.size()), "DATA", 8), nullptr);
  // Not a RIFF WAVE file.
  file[0] = 'X';
  EXPECT_EQ(wav_FindChunk(file.data(), int32_t(file.size()), "fmt ", 8), nullptr);
}

// Damaged WAVE and stored-sample files: each is refused or clamped to the
// bytes the block holds.
TEST_F(WaveTest, DamagedFilesAreRefusedOrClampedToTheirBlock) {
  const auto pcm16 = demo::WaveFile16(1, 22050, std::vector<int16_t>{100, -200, 300, 50});
  auto beyond = pcm16;
  PutU32(beyond, 40, 1000000);  // data size beyond the file
  auto out = Convert(beyond);
  ASSERT_TRUE(out);
  EXPECT_EQ(Header(*out).count, 4u);
  EXPECT_EQ(Data(*out), (std::vector<uint8_t>{170, 43, 255, 149}));

  auto pcm8 = demo::WaveFile(1, 22050, 8, std::vector<uint8_t>{9, 8, 7});
  PutU32(pcm8, 40, 0xffffffff);
  out = Convert(pcm8);
  ASSERT_TRUE(out);
  EXPECT_EQ(Header(*out).count, 4u);  // three bytes and the pad byte

  EXPECT_FALSE(Convert(std::vector<uint8_t>(pcm16.begin(), pcm16.begin() + 43)));  // no whole header

  // Stored samples: a count beyond the block is cut to it; an empty one is refused.
  std::vector<uint8_t> stored(16 + 5, 77);
  std::memcpy(stored.data(), "SAMP", 4);
  PutU32(stored, 4, 1000);
  out = Convert(stored);
  ASSERT_TRUE(out);
  EXPECT_EQ(Header(*out).count, 5u);
  EXPECT_FALSE(Convert(std::vector<uint8_t>(stored.begin(), stored.begin() + 16)));
  EXPECT_FALSE(Convert(std::vector<uint8_t>{'S', 'A', 'M', 'P'}));

  // ADPCM: the format block and the blocks are checked.
  const auto good = demo::WaveFileMsAdpcm(1, 11025, 64, Tone(500, 1, 440, 11025, 8000));
  ASSERT_TRUE(Convert(good));
  const size_t dataAt = 20 + 50 + 12 + 8;  // format block, "fact", data header
  const Spoil spoils[] = {
      {"format chunk shorter than 50 bytes", [](auto& b) { PutU32(b, 16, 20); }},
      {"file shorter than the format block", [](auto& b) { b.resize(60); }},
      {"three channels", [](auto& b) { b[22] = 3; }},
      {"block alignment below the headers", [](auto& b) { b[32] = 6, b[33] = 0; }},
      {"samples per block beyond the block", [](auto& b) { b[38] = 200, b[39] = 0; }},
      {"six coefficients", [](auto& b) { b[40] = 6; }},
      {"predictor 7", [&](auto& b) { b[dataAt + 64] = 7; }},
      {"no data chunk", [&](auto& b) { std::memcpy(b.data() + dataAt - 8, "junk", 4); }},
      {"data chunk empty", [&](auto& b) { PutU32(b, dataAt - 4, 0); }},
      {"data cut inside the first block header", [&](auto& b) { b.resize(dataAt + 6); }},
  };
  for (const Spoil& s : spoils) {
    auto bad = good;
    s.apply(bad);
    EXPECT_FALSE(Convert(bad)) << s.what;
  }
  // A longer format chunk is read as its first 50 bytes.
  auto longer = good;
  PutU32(longer, 16, 50 + 8 + 4);  // swallows the "fact" chunk
  EXPECT_TRUE(Convert(longer));
}

// The 8-bit bytes the program makes of sox's 16-bit samples.
std::vector<uint8_t> Reduced(const std::vector<int16_t>& s) {
  std::vector<uint8_t> out;
  for (int16_t v : s) out.push_back(wav_To8Bit(v));
  return out;
}

// Cuts the data chunk of an ADPCM file after `keep` bytes of data, headers
// kept true to the cut file.
std::vector<uint8_t> CutData(std::vector<uint8_t> file, size_t keep) {
  size_t at = 12;
  while (std::memcmp(file.data() + at, "data", 4) != 0) at += 8 + GetU32(file, at + 4);
  file.resize(at + 8 + keep);
  PutU32(file, at + 4, uint32_t(keep));
  PutU32(file, 4, uint32_t(file.size() - 8));
  return file;
}

TEST_F(WaveTest, MsAdpcmDecodesToSoxsSamplesExactlyWholeAndCut) {
  if (!plat::testing::HaveCommand("sox")) GTEST_SKIP() << "sox is not installed";
  struct Case {
    int channels, rate;
    size_t frames;
  };
  const Case cases[] = {{1, 22050, 4000}, {2, 11025, 3001}, {1, 8000, 257}, {2, 44100, 9000}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string base = tmp_ / ("c" + std::to_string(n++));
    ASSERT_TRUE(plat::WriteFileAtomic(base + ".pcm.wav",
                                      demo::WaveFile16(c.channels, c.rate, Tone(c.frames, c.channels, 660, c.rate, 20000))));
    ASSERT_TRUE(plat::testing::RunCommand("sox '" + base + ".pcm.wav' -r " + std::to_string(c.rate) + " -c " +
                                          std::to_string(c.channels) + " -e ms-adpcm '" + base + ".wav'"));
    const auto info = plat::testing::RunCommand("soxi '" + base + ".wav'");
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("MS ADPCM"), std::string::npos) << *info;

    const auto file = ReadAll(base + ".wav");
    const uint32_t blockAlign = file[32] | file[33] << 8;
    const size_t dataSize = [&] {
      size_t at = 12;
      while (std::memcmp(file.data() + at, "data", 4) != 0) at += 8 + GetU32(file, at + 4);
      return size_t{GetU32(file, at + 4)};
    }();
    // Whole, then cut inside a block's codes and inside a block's header.
    const size_t keeps[] = {dataSize, blockAlign + blockAlign / 2 + 1, 2 * blockAlign + 3 * size_t(c.channels)};
    for (size_t keep : keeps) {
      const auto cut = CutData(file, keep);
      const std::string path = base + "_" + std::to_string(keep) + ".wav";
      ASSERT_TRUE(plat::WriteFileAtomic(path, cut));
      const auto sox = SoxDecode(path, base + ".raw");
      ASSERT_FALSE(sox.empty());
      std::vector<int16_t> ours;
      std::string reason;
      ASSERT_TRUE(wav_DecodeTo16(cut.data(), int32_t(cut.size()), &ours, &reason)) << reason;
      EXPECT_EQ(ours, sox) << c.channels << " channels at " << c.rate << ", " << keep << " bytes of data";
      const auto out = Convert(cut);
      ASSERT_TRUE(out);
      EXPECT_EQ(Header(*out).baseStep, wav_BaseStep(uint32_t(c.rate)));
      EXPECT_EQ(Data(*out), Reduced(sox));
    }
  }
}

TEST_F(WaveTest, OurEncodersFilesDecodeAlikeThroughSoxAndOurs) {
  if (!plat::testing::HaveCommand("sox")) GTEST_SKIP() << "sox is not installed";
  for (int channels : {1, 2}) {
    const auto input = Tone(2500, channels, 300, 22050, 12000);
    const auto file = demo::WaveFileMsAdpcm(channels, 22050, channels == 1 ? 256 : 512, input);
    const std::string path = tmp_ / ("ours" + std::to_string(channels) + ".wav");
    ASSERT_TRUE(plat::WriteFileAtomic(path, file));
    const auto sox = SoxDecode(path, tmp_ / "ours.raw");
    std::vector<int16_t> ours;
    std::string reason;
    ASSERT_TRUE(wav_DecodeTo16(file.data(), int32_t(file.size()), &ours, &reason)) << reason;
    EXPECT_EQ(ours, sox);
    // The encoder follows the signal: the padded last block aside, within a
    // small error of the input.
    ASSERT_GE(ours.size(), input.size());
    double error = 0, energy = 0;
    for (size_t i = 0; i < input.size(); ++i) {
      error += std::pow(double(ours[i]) - input[i], 2);
      energy += std::pow(double(input[i]), 2);
    }
    EXPECT_LT(error, energy / 100) << channels;
  }
}

}  // namespace
}  // namespace ks2::testing
