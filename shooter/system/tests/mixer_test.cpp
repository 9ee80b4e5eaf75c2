// The software mixer on its own: channel taking, the pan and gain laws, and
// golden frames for pitches, feedback, clipping, glides, sample ends, loops,
// stop, the stream queue and the effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "shooter/system/mixer.h"
#include "shooter/system/tests/mix_samples.h"

namespace ks2 {
namespace {

using testing::Constant;
using testing::kLeft;
using testing::kRight;
using testing::Sample;

struct Frames {
  std::vector<int16_t> samples;
  int16_t L(size_t f) const { return samples[2 * f]; }
  int16_t R(size_t f) const { return samples[2 * f + 1]; }
};

Frames Mix(SoftMixer& m, int frames) {
  Frames out;
  out.samples.assign(static_cast<size_t>(frames) * 2, 0x5555);
  m.Mix(out.samples.data(), frames);
  return out;
}

TEST(PanTable, FollowsTheTangentLawWithTheRearHalfInverted) {
  const auto& pan = mix_PanTable();
  const struct {
    int d, right, left;
  } rows[] = {{0, 64, 63},   {16, 51, 76},  {32, 37, 90},  {64, 0, 127},  {96, -37, 90},
              {128, -63, 64}, {160, 90, -37}, {192, 127, 0}, {224, 90, 37}, {255, 64, 63}};
  for (const auto& row : rows) {
    EXPECT_EQ(pan[static_cast<size_t>(row.d)].right, row.right) << row.d;
    EXPECT_EQ(pan[static_cast<size_t>(row.d)].left, row.left) << row.d;
  }
  for (const PanFactors& f : pan) EXPECT_EQ(std::abs(f.right) + std::abs(f.left), 127);
}

TEST(MixerGains, AppliedGainKeepsFiveSignificantBits) {
  EXPECT_EQ(mix_AppliedGain(77), 76);
  EXPECT_EQ(mix_AppliedGain(29), 29);
  EXPECT_EQ(mix_AppliedGain(-65), -68);
  EXPECT_EQ(mix_AppliedGain(126), 124);
  EXPECT_EQ(mix_AppliedGain(-31), -31);
}

TEST(MixerGains, StartGainsStepsAndTheUpdatePolarityChoice) {
  SoftMixer m;
  const Sample s = Constant(100, 128);
  const Sample quiet(std::vector<uint8_t>(100, 128), 0x08000000, 1);  // 11025 Hz, one shift down
  const struct {
    const Sample* sample;
    int32_t direction, volume;
    uint32_t pitch;
    int32_t left, right, step;
  } rows[] = {
      {&s, kLeft, 255, 0, 126, 0, 0x400},       {&s, kRight, 255, 0x20000, 0, 126, 0x800},
      {&s, 0, 255, 0x8000, 62, 63, 0x200},       {&s, 128, 255, 0x10000, 63, -63, 0x400},
      {&quiet, kLeft, 255, 0x10000, 63, 0, 0x200}, {&s, kLeft, 100, 0x10000, 49, 0, 0x400},
  };
  for (const auto& row : rows) {
    m.Reset();
    ASSERT_NE(m.PlaySampleOnChannel(0, row.sample->get(), row.direction, row.volume, row.pitch), 0u);
    const MixChannel r = m.PendingStart(0);
    EXPECT_EQ(r.leftGain, row.left) << row.direction;
    EXPECT_EQ(r.rightGain, row.right) << row.direction;
    EXPECT_EQ(r.step, row.step) << row.direction;
    EXPECT_EQ(r.targetStep, row.step);
  }

  // Updates of one voice, each from the gains the one before left: the
  // sign whose flipped sides cost less is taken, +g on a tie.
  const struct {
    const char* what;
    int32_t direction, volume, left, right;
  } updates[] = {
      // Straight ahead (62, 63) turned to behind: +g (63, -63) would flip
      // the right side by 126, -g (-63, 63) the left by 125.
      {"ahead to behind takes -g", 128, -1, -63, 63},
      // From (-63, 63): +g (126, 0) would flip the left side by 189, -g
      // (-126, 0) flips nothing (zero counts as positive).
      {"behind to the left takes -g", kLeft, -1, -126, 0},
      // From (-126, 0): +g (63, -63) would flip both sides, by 189 and 63.
      {"the left to behind takes -g", 128, -1, -63, 63},
      // From (-63, 63) to straight ahead at volume 100, (24, 24): +g flips
      // the left side by 87, -g the right by 87.
      {"a tie keeps +g", 0, 100, 24, 24},
  };
  m.Reset();
  const uint32_t id = m.PlaySampleOnChannel(0, s.get(), 0, 255, 0);
  Mix(m, 1);
  for (const auto& u : updates) {
    SCOPED_TRACE(u.what);
    EXPECT_EQ(m.UpdateVoice(id, u.direction, u.volume, -1), id);
    EXPECT_EQ(m.Live(0).leftGain, u.left);
    EXPECT_EQ(m.Live(0).rightGain, u.right);
    EXPECT_EQ(m.Live(0).changed, 1);
    EXPECT_EQ(m.Live(0).step, 0x400);  // pitch kept
  }
  EXPECT_EQ(m.Live(0).volume, 100);
}

TEST(MixerChannels, TakingFollowsReservationsPendingStartsAndVolumes) {
  SoftMixer m;
  const Sample s = Constant(5000, 128);
  for (int c = 10; c < 16; ++c) m.ReserveChannel(c, 1);
  std::vector<uint32_t> ids;
  for (int k = 0; k < 17; ++k) ids.push_back(m.PlaySample(s.get(), 0, 200, 0));
  for (int k = 0; k < 17; ++k) EXPECT_EQ(ids[static_cast<size_t>(k)], k < 10 ? uint32_t(k + 1) : 0u) << k;

  m.StopAll();
  for (int c = 10; c < 16; ++c) m.ReserveChannel(c, 1);
  for (int c = 0; c < 10; ++c) m.PlaySample(s.get(), 0, 150, 0);
  Mix(m, 4);
  // With every free channel busy at volume 150, only a louder sound takes one.
  for (const int32_t volume : {100, 149, 150}) EXPECT_EQ(m.PlaySample(s.get(), 0, volume, 0), 0u) << volume;
  const uint32_t loud = m.PlaySample(s.get(), 0, 151, 0);
  EXPECT_NE(loud, 0u);
  EXPECT_EQ(m.PendingStart(0).playId, loud);
  EXPECT_TRUE(m.PendingStart(0).active);
  EXPECT_EQ(m.CountSampleUses(s.get()), 11);  // ten active and one pending

  // On a given channel only a pending start refuses: reserved and active
  // channels are overwritten.
  EXPECT_EQ(m.PlaySampleOnChannel(0, s.get(), 0, 10, 0), 0u);
  EXPECT_NE(m.PlaySampleOnChannel(12, s.get(), 0, 10, 0), 0u);
  Mix(m, 1);
  EXPECT_NE(m.PlaySampleOnChannel(0, s.get(), 0, 10, 0), 0u);
  EXPECT_EQ(m.PlaySampleOnChannel(16, s.get(), 0, 10, 0), 0u);
  EXPECT_EQ(m.PlaySample(nullptr, 0, 255, 0), 0u);
}

TEST(MixerGolden, PitchesFeedbackAndClipping) {
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 12; ++i) ramp.push_back(static_cast<uint8_t>(128 + 10 * i));
  const Sample s(ramp);
  // Left only: gain 126 acts as 124; a quarter of the last frame feeds in.
  const struct {
    uint32_t pitch;
    int16_t left[4];
  } rows[] = {{0x8000, {1240, 2790, 3177, 4514}},
              {0x10000, {2480, 4340, 6045, 7711}},
              {0x20000, {3720, 7130, 10462, 13775}}};
  for (const auto& row : rows) {
    SoftMixer m;
    m.PlaySample(s.get(), kLeft, 255, row.pitch);
    const Frames out = Mix(m, 4);
    for (size_t f = 0; f < 4; ++f) {
      EXPECT_EQ(out.L(f), row.left[f]) << row.pitch << " frame " << f;
      EXPECT_EQ(out.R(f), 0);
    }
  }

  SoftMixer m;
  const Sample high = Constant(100, 255), low = Constant(100, 0);
  for (int c = 0; c < 3; ++c) m.PlaySampleOnChannel(c, high.get(), kLeft, 255, 0);
  for (int c = 3; c < 6; ++c) m.PlaySampleOnChannel(c, low.get(), kRight, 255, 0);
  const Frames out = Mix(m, 2);
  EXPECT_EQ(out.L(0), 32767);
  EXPECT_EQ(out.R(0), -32767);
  EXPECT_EQ(out.L(1), 32767);
  EXPECT_EQ(out.R(1), -32767);
}

TEST(MixerGolden, PitchChangeGlidesAQuarterOfTheDifferencePerQuarter) {
  SoftMixer m;
  const Sample s = Constant(100000, 128);
  const uint32_t id = m.PlaySample(s.get(), 0, 255, 0);
  Mix(m, 16);
  const int32_t before = m.Live(0).position;
  m.UpdateVoice(id, -1, -1, 0x20000);
  EXPECT_EQ(m.Live(0).step, 0x400);
  EXPECT_EQ(m.Live(0).targetStep, 0x800);
  Mix(m, 16);  // quarters of 5, 5, 5 and 1 frames
  EXPECT_EQ(m.Live(0).step, 0x800);
  EXPECT_EQ(m.Live(0).position - before, 5 * 0x400 + 5 * 0x500 + 5 * 0x600 + 1 * 0x700);
  Mix(m, 16);
  EXPECT_EQ(m.Live(0).step, 0x800);

  // A difference under four steps rounds down to no glide at all.
  m.UpdateVoice(id, -1, -1, 0x20040);
  EXPECT_EQ(m.Live(0).targetStep, 0x801);
  Mix(m, 16);
  EXPECT_EQ(m.Live(0).step, 0x800);
}

TEST(MixerGolden, SampleEndSwitchesToTheNextRecordInTheSameFrame) {
  SoftMixer m;
  const Sample s(std::vector<uint8_t>{128, 160, 192, 224});
  const uint32_t id = m.PlaySample(s.get(), kLeft, 255, 0);
  const Frames out = Mix(m, 3);
  EXPECT_EQ(out.L(0), 64 * 124);
  EXPECT_EQ(out.L(1), 64 * 124 / 4 + 96 * 124);
  EXPECT_EQ(out.L(2), (64 * 124 / 4 + 96 * 124) / 4);  // silence from the third frame
  const MixChannel live = m.Live(0);
  EXPECT_FALSE(live.active);
  EXPECT_EQ(live.length, 1024u);
  EXPECT_EQ(live.leftGain, 0);
  EXPECT_EQ(m.IsVoicePlaying(id), 0);
  EXPECT_EQ(m.CountSampleUses(s.get()), 0);
}

TEST(MixerGolden, LoopStartsAtARandomOffsetOnceThenFromItsBeginning) {
  SoftMixer m;
  const Sample loop = Constant(1000, 140);
  const uint32_t id = m.SetChannelLoop(loop.get(), 0, 255, 0, 0);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(m.Live(0).position, -1);  // the silence ends at the next frame
  Mix(m, 1);
  // 0xd1cface0 -> 0x4f36b36f: 0x2b000 is 172 samples in.
  EXPECT_EQ(m.GeneratorState(), 0x4f36b36fu);
  EXPECT_EQ(m.Live(0).position, (-999 + 172) * 1024);
  EXPECT_EQ(m.Live(0).playId, id);
  EXPECT_FALSE(m.Next(0).randomStart);
  EXPECT_TRUE(m.IsVoicePlaying(id));
  Mix(m, 827);  // the first pass ends; the repetition starts at the beginning
  EXPECT_EQ(m.Live(0).position, -999 * 1024);
  EXPECT_EQ(m.GeneratorState(), 0x4f36b36fu);

  // A loop shorter than its random start starts at its beginning.
  SoftMixer shortLoop;
  const Sample tiny = Constant(100, 140);
  shortLoop.SetChannelLoop(tiny.get(), 0, 255, 0, 3);
  Mix(shortLoop, 1);
  EXPECT_EQ(shortLoop.GeneratorState(), 0x4f36b36fu);
  EXPECT_EQ(shortLoop.Live(3).position, -99 * 1024);
  Mix(shortLoop, 1000);  // ten repetitions, all inside the sample
}

TEST(MixerGolden, StoppedVoiceKeepsItsIdThroughTheSilenceThatReplacesIt) {
  SoftMixer m;
  const Sample s = Constant(5000, 200);
  const uint32_t id = m.PlaySample(s.get(), kLeft, 255, 0);
  Mix(m, 10);
  m.StopVoice(id);
  EXPECT_TRUE(m.IsVoicePlaying(id));
  const Frames out = Mix(m, 1000);
  EXPECT_EQ(out.L(20), 0);  // the sound is gone at once
  EXPECT_TRUE(m.IsVoicePlaying(id));
  Mix(m, 30);
  EXPECT_FALSE(m.IsVoicePlaying(id));
  EXPECT_EQ(m.UpdateVoice(id, 0, 0, -1), 0u);
}

TEST(MixerGolden, UnplayableSamplesAreRefusedAndShortOnesStayInsideTheirData) {
  SoftMixer m;
  const Sample none(std::vector<uint8_t>{}), one(std::vector<uint8_t>{200}), two(std::vector<uint8_t>{200, 60});
  EXPECT_EQ(m.PlaySample(none.get(), 0, 255, 0), 0u);
  EXPECT_EQ(m.PlaySample(one.get(), 0, 255, 0), 0u);
  EXPECT_EQ(m.SetChannelLoop(one.get(), 0, 255, 0, 1), 0u);
  EXPECT_EQ(m.PlaySampleOnChannel(2, none.get(), 0, 255, 0), 0u);
  // Longer than the start position can count (only the header is read).
  MixSample huge{};
  std::memcpy(huge.marker, "SAMP", 4);
  huge.count = kMixMaxSamples + 1;
  huge.baseStep = 0x10000000;
  EXPECT_EQ(m.PlaySample(&huge, 0, 255, 0), 0u);

  EXPECT_NE(m.PlaySample(two.get(), kLeft, 255, 0x40000), 0u);
  EXPECT_NE(m.SetChannelLoop(two.get(), kLeft, 255, 0x40000, 5), 0u);
  // Two samples: only the second is ever read, and the loop repeats it.
  const Frames out = Mix(m, 64);
  EXPECT_EQ(out.L(0), -68 * 124);
  EXPECT_EQ(out.L(1), -68 * 124 + (-68 * 124) / 4);
}

TEST(MixerStream, QueueKeepsThreeSlotsFreeAndTakesItsGainsFromTheShifts) {
  SoftMixer m;
  std::vector<uint8_t> pairs(64, 128);
  for (int k = 0; k < 13; ++k) ASSERT_EQ(m.QueueStreamBuffer(pairs.data(), 64, 0, 0), 1) << k;
  EXPECT_EQ(m.QueueStreamBuffer(pairs.data(), 64, 0, 0), 1);
  EXPECT_EQ(m.StreamQueueCount(), 14);
  EXPECT_EQ(m.QueueStreamBuffer(pairs.data(), 64, 0, 0), 0);
  m.StreamReset();
  EXPECT_EQ(m.StreamQueueCount(), 0);
  EXPECT_EQ(m.Stream().step, 0x1000);
  EXPECT_EQ(m.Stream().targetStep, 0x1000);
  EXPECT_EQ(m.QueueStreamBuffer(pairs.data(), 1, 0, 0), 0);  // under one pair
  EXPECT_EQ(m.QueueStreamBuffer(nullptr, 64, 0, 0), 0);

  // The silence in front plays 256 frames at four bytes a frame; then the
  // buffer's pairs, left at 127 >> 1 and right at 127.
  const std::vector<uint8_t> data = {138, 108, 148, 98, 158, 88, 168, 78};
  ASSERT_EQ(m.QueueStreamBuffer(data.data(), 8, 1, 0), 1);
  const Frames out = Mix(m, 258);
  EXPECT_EQ(out.L(254), 0);
  EXPECT_EQ(out.L(255), 10 * 63);
  EXPECT_EQ(out.R(255), -20 * 127);
  EXPECT_EQ(out.L(256), 10 * 63 / 4 + 20 * 63);
  EXPECT_EQ(out.R(256), -20 * 127 / 4 - 30 * 127);
  EXPECT_EQ(m.StreamQueueCount(), 0);

  // The volume reaches the queued slots.
  SoftMixer q;
  q.QueueStreamBuffer(data.data(), 8, 1, 0);
  q.SetStreamVolume(100);
  const Frames quiet = Mix(q, 256);
  EXPECT_EQ(quiet.L(255), 10 * 25);
  EXPECT_EQ(quiet.R(255), -20 * 50);
}

TEST(MixerEffects, SmoothingAddsTheRunningSumOfTheLast32Frames) {
  SoftMixer m;
  m.SetEffect(3, 1);
  const Sample s = Constant(1000, 138);
  m.PlaySample(s.get(), kLeft, 255, 0);
  const Frames out = Mix(m, 2);
  EXPECT_EQ(out.L(0), 1240 + (1240 >> 8));
  EXPECT_EQ(out.R(0), 1240 >> 8);
  // Second frame: 1244 / 4 + 1240 left and 4 / 4 right join the sum of 1240.
  EXPECT_EQ(out.L(1), 1551 + (2792 >> 8));
  EXPECT_EQ(out.R(1), 1 + (2792 >> 8));
}

TEST(MixerEffects, CrossEchoLinesReturnAClickAfterTheirLengths) {
  const struct {
    int effect, level, line1, line2;
  } rows[] = {{1, 0, 4096, 3585}, {2, 3, 2048, 1793}};
  for (const auto& row : rows) {
    std::vector<uint8_t> click(9000, 128);
    click[2] = 228;  // read by the first frame
    const Sample s(click);
    const int shift = 5 - row.level;
    // A click on the left comes back on the right after line 1's length...
    SoftMixer m;
    m.SetEffect(row.effect, row.level);
    m.PlaySample(s.get(), kLeft, 255, 0);
    Frames out = Mix(m, row.line1 + 1);
    EXPECT_EQ(out.L(0), 12400);
    EXPECT_EQ(out.R(static_cast<size_t>(row.line1) - 1), 0) << row.effect;
    EXPECT_EQ(out.R(static_cast<size_t>(row.line1)), 12400 >> shift) << row.effect;
    // ...and one on the right on the left after line 2's.
    SoftMixer r;
    r.SetEffect(row.effect, row.level);
    r.PlaySample(s.get(), kRight, 255, 0);
    out = Mix(r, row.line2 + 1);
    EXPECT_EQ(out.L(static_cast<size_t>(row.line2) - 1), 0) << row.effect;
    EXPECT_EQ(out.L(static_cast<size_t>(row.line2)), 12400 >> shift) << row.effect;
  }
}

TEST(MixerEffects, StopAllDropsTheEffectAndTheReservations) {
  SoftMixer m;
  m.SetEffect(3, 1);
  m.ReserveChannel(10, 1);
  m.SetEffect(7, 1);  // ignored
  EXPECT_EQ(m.Effect(), 3);
  m.StopAll();
  EXPECT_EQ(m.Effect(), 0);
  EXPECT_FALSE(m.Live(10).reserved);
  const Sample s = Constant(100, 200);
  m.PlaySample(s.get(), kLeft, 255, 0);
  const Frames out = Mix(m, 1);
  EXPECT_EQ(out.L(0), 72 * 124);
  EXPECT_EQ(out.R(0), 0);
}

}  // namespace
}  // namespace ks2
