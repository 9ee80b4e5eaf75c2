// Two processes talk over the voice library on loopback (tools/ks2voicepeer):
// a talker hosting the voice server with a 440 Hz test tone, and a listener
// writing what it plays to a WAV file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/socket.h"

namespace voice_peer_checks {
namespace {

const std::string kVoicePeer = std::string(HFKS_BINARY_DIR) + "/tools/ks2voicepeer";

// Slurp reads the file in one go through the stream buffer. A file that can't be opened gives an
// empty string, so a missing output shows up in the caller's checks and not here.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binding port 0 makes the system pick a free port. Only the number leaves the function, because
// the peers open their own sockets on it.
uint16_t UnusedPort() {
  plat::UdpSocket s;
  EXPECT_TRUE(s.Open({plat::kLoopbackIp, 0}));
  return s.LocalAddress().port;
}

// The samples of a 16-bit mono WAV file as the peer writes it.
std::vector<int16_t> WavSamples(const std::string& bytes) {
  std::vector<int16_t> out;
  // Input shorter than the 44 header bytes, or without the RIFF mark, gives no samples.
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return out;
  // Samples are little-endian: bytes 0x34 0x12 become 0x1234. The uint8_t casts stop a low byte of
  // 0x80 or more from sign-extending over the high byte. A lone trailing byte is dropped.
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return out;
}

// Correlates the samples, taken at 16000 per second, with a cosine and a sine at each 5 Hz step
// from 100 to 2000, and returns the step with the most power. Using both waves makes the phase of
// the tone irrelevant. Empty or silent input returns 0.
double Strongest(const std::vector<int16_t>& samples) {
  double best = 0, bestHz = 0;
  for (double hz = 100; hz <= 2000; hz += 5) {
    double re = 0, im = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / 16000;
      re += samples[i] * std::cos(a), im += samples[i] * std::sin(a);
    }
    if (re * re + im * im > best) best = re * re + im * im, bestHz = hz;
  }
  return bestHz;
}

struct PeerRun {
  std::string talk, listen;
  std::vector<int16_t> heard;
};

PeerRun Talk(const std::string& mode) {
  const std::string base = ::testing::TempDir() + "ks2voicepeer_" + std::to_string(std::random_device{}());
  const std::string talkOut = base + "_talk.txt", listenOut = base + "_listen.txt", wav = base + ".wav";
  const std::string server = std::to_string(UnusedPort()), listener = std::to_string(UnusedPort());
  plat::ChildProcess talker, listening;
  std::vector<std::string> listenArgs = {"listen", server, listener, "4000", wav};
  if (!mode.empty()) listenArgs.push_back(mode);
  // Both processes are started before either is waited for, since they have to run at the same
  // time.
  EXPECT_TRUE(listening.Start(kVoicePeer, listenArgs, listenOut));
  const std::vector<std::string> talkArgs = {"talk", server, listener, "1500"};
  EXPECT_TRUE(talker.Start(kVoicePeer, talkArgs, talkOut));
  EXPECT_EQ(talker.Wait(), 0);
  EXPECT_EQ(listening.Wait(), 0);
  // The outputs are read only after both peers have exited, and before the files are removed.
  PeerRun r{Slurp(talkOut), Slurp(listenOut), WavSamples(Slurp(wav))};
  std::remove(talkOut.c_str()), std::remove(listenOut.c_str()), std::remove(wav.c_str());
  return r;
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(VoicePeersSession, TheListenerPlaysTheTalkersTone) {
  const PeerRun r = Talk("");
  ASSERT_TRUE(Has(r.listen, "message 1 1 0")) << r.listen << r.talk;
  EXPECT_TRUE(Has(r.listen, "message 3 1 0")) << r.listen;
  // The loudest stretch of the recording is the tone, at its own pitch.
  size_t loud = 0;
  // Leaves the index of the last sample whose magnitude is above 2000, or 0 if there is none.
  for (size_t i = 0; i < r.heard.size(); ++i)
    if (std::abs(r.heard[i]) > 2000) loud = i;
  // Also guards the iterators below: with loud above 8000, loud - 6400 stays inside the recording.
  ASSERT_GT(loud, 8000u) << r.heard.size();
  const std::vector<int16_t> tail(r.heard.begin() + static_cast<long>(loud) - 6400,
                                  r.heard.begin() + static_cast<long>(loud));
  // 440 lies on the search grid (100 + 68 * 5), so the tolerance of 10 allows two steps either
  // way.
  EXPECT_NEAR(Strongest(tail), 440.0, 10.0);
}

TEST(VoicePeersSession, AMutingListenerHearsNothingAndTheTalkerIsTold) {
  const PeerRun r = Talk("mute");
  // The space after the 1 keeps this from matching messages 10 to 19.
  EXPECT_FALSE(Has(r.listen, "message 1 ")) << r.listen;
  EXPECT_TRUE(Has(r.talk, "message 8 2 0")) << r.talk;
  for (int16_t s : r.heard) ASSERT_EQ(s, 0);
}

TEST(VoicePeersSession, BreakEndsTheTransmissionAtTheTalker) {
  const PeerRun r = Talk("break");
  EXPECT_TRUE(Has(r.listen, "message 1 1 0")) << r.listen;
  // The listener is the one started with "break", yet message 7 is looked for in the talker's
  // output.
  EXPECT_TRUE(Has(r.talk, "message 7 2 0")) << r.talk;
  EXPECT_TRUE(Has(r.listen, "message 3 1 0")) << r.listen;
}

}  // namespace
}  // namespace voice_peer_checks
