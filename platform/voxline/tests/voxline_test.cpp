/*
 * Checks the voice stream layer by layer: the datagram format, the codec, the test audio input fed
 * from a file, and a server with two clients talking over loopback UDP. The conversation tests
 * build a Talk, wait for Reached so that each client knows the other can be reached, and then
 * drive everything through Until, which polls the clients and plays the second one's output. What
 * the clients report lands in the global g_heard, which the tests search for their results and
 * clear where an older entry could answer a later question.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "platform/core/socket.h"
#include "platform/voxline/voice_codec.h"
#include "platform/voxline/voice_wire.h"
#include "platform/voxline/voxline.h"

namespace voxline_checks {
namespace {

using namespace plat;
using voice::Kind;
using voice::Packet;

TEST(VoiceWire, PacketsSurviveTheRoundTrip) {
  // One case for each Kind, with values at the edges: 1023 is the highest slot, 65535 fills the
  // sequence field, and an empty slot list is still well-formed.
  const std::vector<Packet> cases = {
      {.kind = Kind::Hello, .peer = 7},
      {.kind = Kind::Voice, .peer = 1023, .sequence = 65535, .code = 1, .payload = {1, 2, 3}},
      {.kind = Kind::End, .peer = 2},
      {.kind = Kind::Break, .peer = 0},
      {.kind = Kind::Mute, .slots = {1, 2, 1023}},
      {.kind = Kind::Unmute, .slots = {}},
      {.kind = Kind::Notice, .peer = 9, .code = 17},
      {.kind = Kind::Reach, .code = 11, .slots = {3}},
  };
  for (const Packet& p : cases) {
    const std::vector<uint8_t> bytes = voice::Write(p);
    const std::optional<Packet> back = voice::Parse(bytes);
    ASSERT_TRUE(back) << static_cast<int>(p.kind);
    // Packet has no equality operator, so the packet is written again: a field that Parse lost or
    // misread would change the bytes.
    EXPECT_EQ(voice::Write(*back), bytes);
  }
}

TEST(VoiceWire, MalformedDatagramsParseToNothing) {
  const std::vector<uint8_t> voiceOk = voice::Write({.kind = Kind::Voice, .peer = 1, .payload = {9}});
  // Numbers go low byte first: 0x00, 0x04 is slot 1024, one past the last, and 0x91, 1 is a length
  // of 401, one over kMaxPayload.
  std::vector<std::vector<uint8_t>> bad = {
      {},
      {'V', 'X', 1},
      {'V', 'Y', 1, 1, 0, 0},                      // magic
      {'V', 'X', 2, 1, 0, 0},                      // version
      {'V', 'X', 1, 99, 0, 0},                     // kind
      {'V', 'X', 1, 1, 0x00, 0x04},                // slot 1024
      {'V', 'X', 1, 1, 0, 0, 0},                   // a byte left over
      {'V', 'X', 1, 2, 1, 0, 0, 0, 0, 0, 0},       // empty payload
      {'V', 'X', 1, 2, 1, 0, 0, 0, 0, 0x91, 1},    // payload of 401 bytes claimed
      {'V', 'X', 1, 5, 2, 0, 1, 0},                // list shorter than its count
      {'V', 'X', 1, 8, 13, 0, 0},                  // reach list of another type
  };
  // Byte 8 of a Voice datagram is its code: four header bytes, two of peer and two of sequence
  // come before it. The rest stays valid, so only the flag can be the reason for refusal.
  std::vector<uint8_t> flags = voiceOk;
  flags[8] = 2;  // unknown voice flag
  bad.push_back(flags);
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(voice::Parse(bad[i])) << i;
}

// The strongest frequency of `samples` between 100 and 2000 Hz, by a scan of
// single-bin transforms.
double MainFrequency(const std::vector<int16_t>& samples, int rate) {
  // Both start at 0 and only a greater strength replaces them, so pure silence returns 0 Hz and
  // fails a comparison with a real tone.
  double best = 0, bestHz = 0;
  for (double hz = 100; hz <= 2000; hz += 5) {
    double re = 0, im = 0;
    // Summing against both cosine and sine makes the strength independent of the tone's phase, so
    // the codec's delay does not disturb the result.
    for (size_t i = 0; i < samples.size(); ++i) {
      const double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
      re += samples[i] * std::cos(a);
      im += samples[i] * std::sin(a);
    }
    const double m = re * re + im * im;
    if (m > best) best = m, bestHz = hz;
  }
  return bestHz;
}

// One message a client's callback received. For types 11 and 12 the slots are in `list` and
// `value` is 0.
struct Heard {
  int type;
  intptr_t value;
  int count;
  std::vector<int32_t> list;
};
// Indexed by client slot, so entry 0 stays empty. It outlives each test, which is why Talk clears
// it.
std::vector<Heard> g_heard[3];

template <int N>
void OnMessage(int32_t type, intptr_t value, int32_t count) {
  // The callback is not told which client it serves, so N gives each client a function of its own.
  Heard h{type, value, count, {}};
  if (type == 11 || type == 12) {
    // For these two types `value` is the address of `count` slot numbers. They are copied here, so
    // that no entry depends on that memory after the callback returns.
    const auto* list = reinterpret_cast<const int32_t*>(value);
    h.list.assign(list, list + count);
    h.value = 0;
  }
  g_heard[N].push_back(h);
}

// A voice server and two clients (slots 1 and 2) on loopback, each client
// hearing a 440 Hz tone and playing into an output the test runs.
struct Talk {
  std::atomic<NullAudioDevice*> outputs[3] = {};
  std::unique_ptr<VoiceLibrary> server, a, b;
  VoiceServerRecord record;
  uint16_t serverPort = 0, portA = 0, portB = 0;
  NullAudioDevice programOutput{{22050, 2}, [](std::span<int16_t>) {}};

  VoxlineOptions Options(int n) {
    VoxlineOptions o;
    o.bindIp = kLoopbackIp;
    // The library owns the device; `outputs` keeps just a plain pointer to it, through which Until
    // can run client B's playback.
    o.openOutput = [this, n](const AudioFormat& f, AudioPull pull) -> std::unique_ptr<AudioDevice> {
      auto device = std::make_unique<NullAudioDevice>(f, std::move(pull));
      outputs[n].store(device.get());
      return device;
    };
    o.openInput = [](const AudioFormat& f, AudioPush push, int device) {
      return OpenAudioInput(f, std::move(push), device);
    };
    return o;
  }

  Talk() {
    // The test input has to be in place before the clients start, because ClientInit2 needs an
    // input device.
    UseTestAudioInput(std::make_shared<TestAudioSource>());
    for (auto& h : g_heard) h.clear();
    server = MakeVoxline(Options(0));
    a = MakeVoxline(Options(1));
    b = MakeVoxline(Options(2));
    // Setup failures are reported with EXPECT, as the ASSERT macros return from the function and
    // cannot be used in a constructor. The server's port and both client ports are filled in here
    // and needed by the calls below.
    EXPECT_EQ(server->ServerInit2(&record, &serverPort), 1);
    EXPECT_EQ(static_cast<uint32_t>(record.address), kLoopbackIp);
    EXPECT_EQ(a->ClientInit2(0, 0, 0, &portA, &programOutput), 1);
    EXPECT_EQ(b->ClientInit2(0, 0, 0, &portB, &programOutput), 1);
    server->AddPlayer(1, kLoopbackIp, portA);
    server->AddPlayer(2, kLoopbackIp, portB);
    // The callbacks go in before the clients register with the server, so the first reach lists
    // are not missed.
    a->RegisterMessageCallback(OnMessage<1>);
    b->RegisterMessageCallback(OnMessage<2>);
    a->RegisterServer(record.address, serverPort);
    b->RegisterServer(record.address, serverPort);
    a->RegisterClient(1);
    b->RegisterClient(2);
  }
  ~Talk() {
    // Shutdown comes before the members are destroyed: programOutput is declared last and
    // therefore goes first, ahead of the clients that were given it.
    a->Shutdown();
    b->Shutdown();
    server->Shutdown();
    UseTestAudioInput(nullptr);
  }

  // Polls both clients (and plays B's output) until `done` or 3 s pass.
  bool Until(const std::function<bool()>& done, std::vector<int16_t>* heardByB = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      a->Poll();
      b->Poll();
      // Inside this block `b` is the output device, not the client polled above. A block of 160 is
      // 10 ms at 16000 Hz, the length of the sleep below.
      if (NullAudioDevice* b = outputs[2].load()) {
        b->Run(160);
        std::vector<int16_t> got = b->TakeRecorded();
        if (heardByB) heardByB->insert(heardByB->end(), got.begin(), got.end());
      }
      // Tested after polling, so at least one round runs. A condition that is never true makes
      // this a plain 3 s of traffic, which the tests use to show that something does not arrive.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // A negative `value` matches any value of that type.
  static bool Has(int n, int type, intptr_t value = -1) {
    for (const Heard& h : g_heard[n])
      if (h.type == type && (value < 0 || h.value == value)) return true;
    return false;
  }
  // Whether the last reach list client n got says `slot` can be reached.
  static bool CanReach(int n, int slot) {
    // Searches from the newest entry back, and the first list found decides. Type 12 names the
    // reachable slots and type 11 the unreachable ones: after a type 11 list of {3}, slot 2 counts
    // as reachable. Without any list the answer is false.
    for (auto h = g_heard[n].rbegin(); h != g_heard[n].rend(); ++h) {
      if (h->type != 11 && h->type != 12) continue;
      const bool listed = std::find(h->list.begin(), h->list.end(), slot) != h->list.end();
      return h->type == 12 ? listed : !listed;
    }
    return false;
  }
  bool Reached() {
    // Both directions are needed, since each client gets its own list.
    return Until([] { return CanReach(1, 2) && CanReach(2, 1); });
  }
};

TEST(Voxline, ARecipientHearsTheSendersToneAndBreakStopsIt) {
  Talk t;
  ASSERT_TRUE(t.Reached());
  const int32_t two = 2, one = 1;
  t.a->PlayerSendAudio(&two, 1);
  std::vector<int16_t> heard;
  ASSERT_TRUE(t.Until([] { return Talk::Has(2, 1, 1); }));
  // Collects about one second of sound. The result is ignored because the size check below
  // decides, and it accepts half of that on a slow machine.
  t.Until([&] { return heard.size() > 16000; }, &heard);
  t.a->StopAudio();
  ASSERT_TRUE(t.Until([] { return Talk::Has(2, 3, 1); }));
  // Past the codec's start-up, the tone comes through at its own pitch.
  ASSERT_GT(heard.size(), 8000u);
  // The last 6400 samples are 0.4 s, or 176 whole cycles of 440 Hz.
  const std::vector<int16_t> steady(heard.end() - 6400, heard.end());
  EXPECT_NEAR(MainFrequency(steady, voice::kRate), 440.0, 10.0);

  // Muted: the sender is told, the recipient hears nothing.
  g_heard[2].clear();
  t.b->MutePlayers(&one, 1);
  // No message confirms the mute to the test, so this pause gives it time to reach the server
  // before the voice does.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  t.a->PlayerSendAudio(&two, 1);
  EXPECT_TRUE(t.Until([] { return Talk::Has(1, 8, 2); }));
  // Lets the muted transmission run for the full 3 s before concluding that B was told of no
  // talker.
  t.Until([] { return false; }, nullptr) ;
  EXPECT_FALSE(Talk::Has(2, 1));
  t.a->StopAudio();

  // Unmuted, then broken off by the listener: the talker gets type 7.
  t.b->UnMutePlayers(&one, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  t.a->PlayerSendAudio(&two, 1);
  // The type 1 entry must be new: the history was cleared before the muted part, which added none.
  ASSERT_TRUE(t.Until([] { return Talk::Has(2, 1, 1); }));
  t.b->Break();
  // The talker's message names the listener who broke in, and the listener's names the talker
  // whose transmission ended.
  EXPECT_TRUE(t.Until([] { return Talk::Has(1, 7, 2) && Talk::Has(2, 3, 1); }));
  t.a->StopAudio();
}

TEST(Voxline, DatagramsFromAnotherAddressOrMangledAreDropped) {
  Talk t;
  ASSERT_TRUE(t.Reached());
  UdpSocket stranger;
  ASSERT_TRUE(stranger.Open({kLoopbackIp, 0}));
  // A third player registered at the stranger's port sends mangled copies of
  // every kind; a fourth address sends good frames claiming to be slot 1.
  t.server->AddPlayer(3, kLoopbackIp, stranger.LocalAddress().port);
  // A fixed seed gives the same mangled datagrams on each run.
  std::mt19937 random(7);
  const std::vector<Packet> kinds = {
      {.kind = Kind::Hello, .peer = 3},
      {.kind = Kind::Voice, .peer = 2, .code = 1, .payload = {0xf8, 0xff, 0xfe}},
      {.kind = Kind::Mute, .slots = {1}},
      {.kind = Kind::Break, .peer = 3},
  };
  g_heard[2].clear();
  for (int i = 0; i < 400; ++i) {
    std::vector<uint8_t> bytes = voice::Write(kinds[static_cast<size_t>(i) % kinds.size()]);
    // The mask is 1 to 255, never 0, so the chosen byte really changes. The result may still be
    // well-formed: slot 3 in a Hello with mask 2 becomes slot 1, which only the sender's address
    // can expose.
    bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    // About one in four is also cut to a strictly shorter length, possibly 0.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    stranger.SendTo({kLoopbackIp, t.serverPort}, bytes);
  }
  UdpSocket other;
  ASSERT_TRUE(other.Open({kLoopbackIp, 0}));
  // Towards the server `peer` is the recipient, so this is aimed at B and has no sender field.
  // What marks it is its socket's address, which no AddPlayer call named.
  Packet forged{.kind = Kind::Voice, .peer = 2, .code = 1, .payload = {0xf8, 0xff, 0xfe}};
  for (int i = 0; i < 20; ++i) other.SendTo({kLoopbackIp, t.serverPort}, voice::Write(forged));
  t.Until([] { return false; });
  // Looks for slot 1 alone, because the registered stranger may still get a well-formed frame
  // through as slot 3.
  EXPECT_FALSE(Talk::Has(2, 1, 1)) << "a forged frame reached B as slot 1";
  // The server's state for A and B stands: A still reaches B and is heard.
  g_heard[1].clear();
  g_heard[2].clear();
  // With the history cleared, the reach list awaited below must be one that arrived after the bad
  // datagrams.
  t.a->KeepAlive();
  ASSERT_TRUE(t.Until([] {
    for (const Heard& h : g_heard[1])
      if (h.type == 12 || h.type == 11) return true;
    return false;
  }));
  const int32_t two = 2;
  t.a->PlayerSendAudio(&two, 1);
  EXPECT_TRUE(t.Until([] { return Talk::Has(2, 1, 1); }));
  t.a->StopAudio();
}

TEST(Voxline, WithoutDevicesTheClientDoesNotStart) {
  UseTestAudioInput(nullptr);
  VoxlineOptions o;
  // An input that cannot be opened comes back as null. The second ClientInit2 call passes a real
  // output, so there the missing input alone must stop it.
  o.openInput = [](const AudioFormat&, AudioPush, int) { return std::unique_ptr<AudioInput>(); };
  auto library = MakeVoxline(o);
  NullAudioDevice output({22050, 2}, [](std::span<int16_t>) {});
  uint16_t port = 0;
  EXPECT_NE(library->ClientInit2(0, 0, 0, &port, nullptr), 1);
  EXPECT_NE(library->ClientInit2(0, 0, 0, &port, &output), 1);
  EXPECT_EQ(library->HasAudioDevice(&output), 0);
}

TEST(Voxline, ATakenPortGivesWayToAFreeOne) {
  UseTestAudioInput(std::make_shared<TestAudioSource>());
  VoxlineOptions o;
  o.bindIp = kLoopbackIp;
  o.openOutput = [](const AudioFormat& f, AudioPull pull) -> std::unique_ptr<AudioDevice> {
    return std::make_unique<NullAudioDevice>(f, std::move(pull));
  };
  UdpSocket holder;
  ASSERT_TRUE(holder.Open({kLoopbackIp, 0}));
  const uint16_t taken = holder.LocalAddress().port;
  auto library = MakeVoxline(o);
  NullAudioDevice output({22050, 2}, [](std::span<int16_t>) {});
  // Both ports go in as the wanted number and come back as the one in use. `holder` stays open to
  // the end, so the wanted port remains busy for both calls.
  uint16_t clientPort = taken, serverPort = taken;
  VoiceServerRecord record;
  EXPECT_EQ(library->ClientInit2(0, 0, 0, &clientPort, &output), 1);
  EXPECT_EQ(library->ServerInit2(&record, &serverPort), 1);
  EXPECT_NE(clientPort, taken);
  EXPECT_NE(serverPort, taken);
  EXPECT_NE(clientPort, serverPort);
  library->Shutdown();
  UseTestAudioInput(nullptr);
}

// A 16-bit WAV of `channels` channels holding `samples`.
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, uint16_t channels = 1) {
  ByteWriter w;
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  // The size field counts all that follows it: 4 bytes of "WAVE", 24 of format chunk, 8 of data
  // header and the samples. Five samples give 36 + 10 = 46, in a file of 54 bytes.
  w.Bytes("RIFF", 4), w.u32(36 + bytes), w.Bytes("WAVEfmt ", 8), w.u32(16), w.u16(1), w.u16(channels);
  w.u32(16000), w.u32(16000u * 2 * channels), w.u16(static_cast<uint16_t>(2 * channels)), w.u16(16);
  w.Bytes("data", 4), w.u32(bytes);
  for (int16_t v : samples) w.i16(v);
  return w.bytes();
}

TEST(TestAudioInput, AFileSourcePlaysItsSamplesOverAndOver) {
  const std::vector<int16_t> samples = {1, -2, 300, -32768, 32767};
  std::vector<uint8_t> raw;
  for (int16_t v : samples) raw.push_back(static_cast<uint8_t>(v)), raw.push_back(static_cast<uint8_t>(v >> 8));
  std::vector<uint8_t> cut = WavBytes(samples);
  // The header still promises 10 bytes of samples, but only 7 remain.
  cut.resize(cut.size() - 3);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"mono.wav", WavBytes(samples), true},
      {"raw.pcm", raw, true},
      {"stereo.wav", WavBytes(samples, 2), false},
      {"cut.wav", cut, false},
      {"empty.pcm", {}, false},
  };
  for (const auto& c : cases) {
    const std::string path = ::testing::TempDir() + "voxline_source_" + c.name;
    ASSERT_TRUE(WriteFileAtomic(path, c.bytes));
    std::string why;
    const std::shared_ptr<TestAudioSource> source = TestAudioSourceFromFile(path, &why);
    // The file goes away before playback, so the source must already hold the samples.
    std::remove(path.c_str());
    ASSERT_EQ(source != nullptr, c.ok) << c.name << ": " << why;
    if (!source) continue;
    UseTestAudioInput(source);
    std::mutex mutex;
    std::vector<int16_t> got;
    auto input = OpenAudioInput({16000, 1}, [&](std::span<const int16_t> s) {
      // Guards against delivery from another thread. The checks after Stop read `got` without the
      // lock, so Stop must have ended the deliveries.
      std::lock_guard lock(mutex);
      got.insert(got.end(), s.begin(), s.end());
    });
    ASSERT_TRUE(input);
    input->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    input->Stop();
    UseTestAudioInput(nullptr);
    ASSERT_GE(got.size(), 12u) << c.name;
    // Twelve samples cover the five twice and two more, so the wrap-around is checked two times.
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(got[i], samples[i % samples.size()]) << c.name << " " << i;
  }
}

TEST(VoiceCodec, AFrameCodesAndDecodesToTheSameTone) {
  voice::Encoder encoder;
  voice::Decoder decoder;
  ASSERT_TRUE(encoder.ok() && decoder.ok());
  std::vector<int16_t> all;
  // The phase runs on across frames through f * kFrameSamples + i, and one encoder and decoder
  // serve all 20, as both carry state from frame to frame.
  for (int f = 0; f < 20; ++f) {
    std::vector<int16_t> frame(voice::kFrameSamples);
    for (int i = 0; i < voice::kFrameSamples; ++i)
      frame[static_cast<size_t>(i)] = static_cast<int16_t>(
          8000 * std::sin(2 * std::numbers::pi * 1000.0 * (f * voice::kFrameSamples + i) / voice::kRate));
    const std::vector<uint8_t> coded = encoder.Code(frame);
    ASSERT_FALSE(coded.empty());
    ASSERT_LE(coded.size(), voice::kMaxPayload);
    std::vector<int16_t> out(voice::kFrameSamples);
    ASSERT_TRUE(decoder.Decode(coded, out));
    all.insert(all.end(), out.begin(), out.end());
  }
  // Skips the first half of the 6400 samples, where the codec is still settling.
  EXPECT_NEAR(MainFrequency({all.end() - 3200, all.end()}, voice::kRate), 1000.0, 10.0);
  std::vector<int16_t> out(voice::kFrameSamples);
  EXPECT_FALSE(decoder.Decode({}, out));
}

}  // namespace
}  // namespace voxline_checks
