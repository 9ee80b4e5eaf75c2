/*
 * Relays voice datagrams between players and, on the client side, turns microphone frames into
 * packets and received packets into samples for playback. One background thread reads both sockets
 * and runs the timers, while the audio devices call in on threads of their own. All of them share
 * the state of one Voxline object under a single mutex. A frame travels from Captured through
 * FrameLocked to the server, is checked and readdressed in ServerDatagramLocked, and reaches Pull
 * by way of ClientDatagramLocked and the playback queue. Sending needs a running client, a
 * registered server and a registered id, which may be supplied in any order.
 */
#include "platform/voxline/voxline.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/socket.h"
#include "platform/video/backend.h"
#include "platform/voxline/voice_codec.h"
#include "platform/voxline/voice_wire.h"

namespace plat {

namespace {

using namespace voice;

constexpr uint32_t kHelloIntervalMs = 1000;
constexpr uint32_t kPlayerSilenceMs = 15000;  // a client not heard this long cannot be reached
constexpr uint32_t kRefusalRepeatMs = 1000;   // one refusal notice a second at most
constexpr int kVoxHangFrames = 10;            // VOX keeps sending 200 ms after the level falls
constexpr size_t kPlaybackLimit = kRate;      // at most one second waits to be played
constexpr size_t kMeterSamples = static_cast<size_t>(kRate) * 5;
constexpr uint32_t kPollMs = 2;

// The count wraps after about 49.7 days, so times may only be compared by unsigned subtraction.
// With a stamp of 0xFFFFFFFB and a present time of 5, the difference is still 10.
uint32_t NowMs() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// One slot of the server's table. `used` means the player has an address to send to, while `seen`
// means he has been heard from lately; a voice is forwarded only to a player with both.
struct ServerPlayer {
  bool used = false;
  SocketAddress address;
  bool seen = false;
  uint32_t lastSeen = 0;
  // This usually mirrors the talker's `talkingTo`, but the two can disagree: when a silent talker
  // is replaced, his own `talkingTo` still names this player. Code that ends a transmission
  // therefore checks each side by itself.
  int hearing = -1;  // the slot whose voice this player now receives
  // Time of the last frame forwarded to this player, by which a talker who stopped without an End
  // loses his hold.
  uint32_t hearingAt = 0;
  int talkingTo = -1;
  bool broken = false;  // frames are dropped until the next transmission starts
  std::bitset<kSlots> muted;  // senders this player does not want to hear
  uint8_t refusal = 0;
  int refusalTo = -1;
  uint32_t refusalAt = 0;
};

// One callback waiting for Poll. When `done` is set the other fields are ignored; `list` carries
// the slot numbers of types 11 and 12.
struct Queued {
  int32_t type = 0;
  intptr_t value = 0;
  int32_t count = 0;
  std::vector<int32_t> list;
  void (*done)() = nullptr;
};

// Methods whose names end in Locked expect mutex_ to be held by the caller. The mutex is not
// recursive, so they must not call the public methods, which take it themselves.
class Voxline final : public VoiceLibrary {
 public:
  explicit Voxline(VoxlineOptions options) : opt_(std::move(options)) {
    if (!opt_.openOutput) {
      opt_.openOutput = [](const AudioFormat& format, AudioPull pull) -> std::unique_ptr<AudioDevice> {
        // The headless back end has one output, the program's own.
        if (ActiveBackendKind() == BackendKind::Headless)
          return std::make_unique<NullAudioDevice>(format, std::move(pull));
        return OpenAudioDevice(format, std::move(pull));
      };
    }
    if (!opt_.openInput) {
      opt_.openInput = [](const AudioFormat& format, AudioPush push, int device) {
        return OpenAudioInput(format, std::move(push), device);
      };
    }
    // Allocated once and kept for the object's whole life, so the server code dereferences it
    // without a check, even when no server is open.
    players_ = std::make_unique<std::array<ServerPlayer, kSlots>>();
  }
  ~Voxline() override { Shutdown(); }

  // --- Server.

  void SetSkyrookPort(int32_t a, int32_t b) override {
    std::lock_guard lock(mutex_);
    skyrook_ = {a, b};
  }

  int ServerInit2(VoiceServerRecord* record, uint16_t* port) override {
    std::unique_lock lock(mutex_);
    serverSocket_.Close();
    for (ServerPlayer& p : *players_) p = ServerPlayer{};
    const uint16_t wanted = port != nullptr ? *port : 0;
    // The port setting is a wish: when it is taken (the host's own voice
    // client may hold it) any free port serves, and message 83 tells it.
    if (!serverSocket_.Open({opt_.bindIp, wanted}) && (wanted == 0 || !serverSocket_.Open({opt_.bindIp, 0})))
      return 0;
    const SocketAddress bound = serverSocket_.LocalAddress();
    if (port != nullptr) *port = bound.port;
    if (record != nullptr) {
      uint32_t address = opt_.bindIp;
      // A socket bound to every address has no single address to announce, so the first local IPv4
      // address is given, or loopback when there is none.
      if (address == 0) {
        const std::vector<uint32_t> mine = LocalIpv4Addresses();
        address = mine.empty() ? kLoopbackIp : mine.front();
      }
      record->address = static_cast<int32_t>(address);
    }
    StartThreadLocked();
    return 1;
  }

  void AddPlayer(int32_t slot, uint32_t ip, int32_t voiceId) override {
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard lock(mutex_);
    // Clears what the other slots remember of the previous holder, including their mutes, so a
    // newcomer does not inherit them.
    DropPlayerLocked(slot);
    ServerPlayer& p = (*players_)[static_cast<size_t>(slot)];
    // Only the low 16 bits count as the port, so an id of 65536 + 5000 gives port 5000.
    const uint16_t voicePort = static_cast<uint16_t>(voiceId);
    // A player whose client did not start has no voice port: nothing can
    // come from him, and nothing is sent to him.
    p.used = voicePort != 0 && ip != 0;
    p.address = {ip, voicePort};
  }

  void RemovePlayer(int32_t slot, int32_t) override {
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard lock(mutex_);
    DropPlayerLocked(slot);
  }

  // --- Client.

  int ClientInit2(int32_t, int32_t, int32_t, uint16_t* port, const AudioDevice* output) override {
    if (output == nullptr) return 0;
    {
      std::lock_guard lock(mutex_);
      // A second call while the client runs opens nothing and resets nothing; it only reports the
      // port already in use.
      if (clientRunning_) {
        if (port != nullptr) *port = clientSocket_.LocalAddress().port;
        return 1;
      }
    }
    // Both devices are opened before the lock is taken, since OpenInput and EnsureOutput lock
    // mutex_ themselves.
    std::unique_ptr<AudioInput> input = OpenInput();
    if (!input || !EnsureOutput()) return 0;
    std::unique_lock lock(mutex_);
    const uint16_t wanted = port != nullptr ? *port : uint16_t{0};
    if (!clientSocket_.Open({opt_.bindIp, wanted}) && (wanted == 0 || !clientSocket_.Open({opt_.bindIp, 0}))) {
      lock.unlock();
      return 0;
    }
    if (port != nullptr) *port = clientSocket_.LocalAddress().port;
    clientRunning_ = true;
    ResetClientLocked();
    // An input may already be open from the options page. It is swapped out here and destroyed
    // after the unlock, because its thread may be waiting for the same mutex in Captured.
    std::unique_ptr<AudioInput> old = std::exchange(input_, std::move(input));
    StartThreadLocked();
    AudioInput* start = input_.get();
    lock.unlock();
    old.reset();
    // The raw pointer outlives the lock because the calls that replace or release the input come
    // from this same program thread.
    start->Start();
    return 1;
  }

  void SetAudioGain(int32_t gain) override {
    std::lock_guard lock(mutex_);
    gain_ = std::clamp(gain, 0, 255);
  }
  // This switch alone sends nothing: FrameLocked also requires the arming done by
  // VoxPlayerSendAudio.
  void EnableVoxRecording(int32_t on) override {
    std::lock_guard lock(mutex_);
    voxOn_ = on != 0;
  }
  void SetVoxThreshold(int32_t level) override {
    std::lock_guard lock(mutex_);
    voxThreshold_ = std::clamp(level, 0, 255);
  }
  void RegisterServer(int32_t address, int32_t port) override {
    std::lock_guard lock(mutex_);
    server_ = {static_cast<uint32_t>(address), static_cast<uint16_t>(port & 0xffff)};
    // Server and id can be registered in either order. The first of the two calls finds the client
    // not ready and sends nothing, and the second one gets the datagram out.
    SendHelloLocked();
  }
  void RegisterClient(int32_t id) override {
    std::lock_guard lock(mutex_);
    id_ = id >= 0 && id < kSlots ? id : -1;
    SendHelloLocked();
  }
  void RegisterMessageCallback(VoiceMessageCallback callback) override {
    std::lock_guard lock(mutex_);
    messageCallback_ = callback;
  }
  void RegisterVuCallback(VoiceVuCallback callback) override {
    std::lock_guard lock(mutex_);
    vuCallback_ = callback;
  }

  void MutePlayers(const int32_t* slots, int32_t count) override { SendList(Kind::Mute, slots, count); }
  void UnMutePlayers(const int32_t* slots, int32_t count) override { SendList(Kind::Unmute, slots, count); }

  void PlayerSendAudio(const int32_t* recipients, int32_t count) override { BeginSend(recipients, count, false); }
  void VoxPlayerSendAudio(const int32_t* recipients, int32_t count) override { BeginSend(recipients, count, true); }

  void StopAudio() override {
    std::lock_guard lock(mutex_);
    ptt_ = false;
    // Push-to-talk and VOX share one stream, so releasing the key must not end it while VOX is
    // still sending. VoxStopAudio makes the opposite check.
    if (!voxSending_) EndStreamLocked();
  }
  void VoxStopAudio() override {
    std::lock_guard lock(mutex_);
    voxArmed_ = false;
    voxSending_ = false;
    if (!ptt_) EndStreamLocked();
  }

  void Break() override {
    std::lock_guard lock(mutex_);
    if (!ClientReadyLocked()) return;
    // `peer` names the listener who interrupts, not the talker; the server finds the talker in its
    // own `hearing` entry for this slot.
    SendToServerLocked({.kind = Kind::Break, .peer = static_cast<uint16_t>(id_)});
  }

  void KeepAlive() override {
    std::lock_guard lock(mutex_);
    SendHelloLocked();
  }

  // --- The options page.

  int HasAudioDevice(const AudioDevice* output) override {
    if (output == nullptr) return 0;
    {
      std::lock_guard lock(mutex_);
      if (input_) return 1;
    }
    // Opening an input is the test itself: the temporary is destroyed at once and never started.
    return OpenInput() ? 1 : 0;
  }

  // Sets meterState_ to 1, after which FrameLocked fills the buffer and moves to 2, and Pull plays
  // it and returns to 0. A missing input stops the test with a message and 0, while a missing
  // output is only reported and recording still begins.
  int StartMeteredRecording(void (*done)()) override {
    const bool haveOutput = EnsureOutput();
    AudioInput* start = EnsureInput();
    std::lock_guard lock(mutex_);
    if (start == nullptr) {
      QueueLocked({.type = 9, .value = kVoiceNoRecordingDevice});
      return 0;
    }
    if (!haveOutput) QueueLocked({.type = 10});
    meterState_ = 1;
    meterBuffer_.clear();
    meterPosition_ = 0;
    meterDone_ = done;
    return 1;
  }

  int PlaybackInit(const AudioDevice* output) override {
    if (output == nullptr) return 0;
    return EnsureOutput() ? 1 : 0;
  }

  void PlaybackShutdown() override {
    // Declared outside the locked block so that the devices are destroyed after the mutex is
    // released; their threads need it to finish a callback.
    std::unique_ptr<AudioDevice> output;
    std::unique_ptr<AudioInput> input;
    {
      std::lock_guard lock(mutex_);
      meterState_ = 0;
      meterBuffer_.clear();
      // A running client still needs both devices, so then only the metered recording is dropped,
      // without its `done` being called.
      if (!clientRunning_) {
        output = std::move(output_);
        input = std::move(input_);
      }
    }
  }

  void SelectMic(int32_t index) override {
    std::unique_ptr<AudioInput> old;
    {
      std::lock_guard lock(mutex_);
      mic_ = index;
      // With no input open the choice is merely remembered, and OpenInput reads it the next time.
      if (!input_) return;
      old = std::move(input_);
    }
    // The old device is let go before the new one is opened, so choosing the same device again
    // does not open it twice at once.
    old.reset();
    EnsureInput();
  }

  void SetPlaybackVolume(int32_t volume) override {
    std::lock_guard lock(mutex_);
    volume_ = std::clamp(volume, 0, 100);
  }
  void EnableFullDuplex(int32_t on) override {
    std::lock_guard lock(mutex_);
    fullDuplex_ = on != 0;
  }

  // Everything is taken out of the object under the lock but joined and destroyed outside it,
  // since the network thread and the device threads need the mutex to finish. Calling it again is
  // harmless, as the members are then empty, and a later ServerInit2 or ClientInit2 can start
  // afresh.
  void Shutdown() override {
    std::unique_ptr<AudioInput> input;
    std::unique_ptr<AudioDevice> output;
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      serverSocket_.Close();
      for (ServerPlayer& p : *players_) p = ServerPlayer{};
      clientSocket_.Close();
      clientRunning_ = false;
      ResetClientLocked();
      meterState_ = 0;
      input = std::move(input_);
      output = std::move(output_);
      stop_ = true;
      thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
    input.reset();
    output.reset();
  }

  // Takes the waiting messages in one swap and calls back with the lock released, so a callback
  // may call the library again. What it causes to be queued is delivered by the next Poll.
  void Poll() override {
    std::vector<Queued> queued;
    int level = -1;
    VoiceMessageCallback message = nullptr;
    VoiceVuCallback vu = nullptr;
    {
      std::lock_guard lock(mutex_);
      queued.swap(queue_);
      // Only the newest level is kept between polls: if three frames were recorded since the last
      // one, the callback runs once, with the third level.
      level = std::exchange(pendingLevel_, -1);
      message = messageCallback_;
      vu = vuCallback_;
    }
    for (Queued& q : queued) {
      if (q.done != nullptr) {
        q.done();
        continue;
      }
      if (message == nullptr) continue;
      // The pointer refers to the local queue entry, which is why the list is valid only during
      // the call.
      const intptr_t value = q.type == 11 || q.type == 12 ? reinterpret_cast<intptr_t>(q.list.data()) : q.value;
      message(q.type, value, q.count);
    }
    if (level >= 0 && vu != nullptr) vu(level);
  }

 private:
  // --- Shared.

  void StartThreadLocked() {
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
  }

  // Holds the mutex through a whole round and gives it up only in wait_for, so nothing called from
  // here may take the lock or block.
  void Run() {
    std::vector<uint8_t> buffer(kMaxDatagram + 1);
    std::unique_lock lock(mutex_);
    while (!stop_) {
      for (UdpSocket* socket : {&serverSocket_, &clientSocket_}) {
        // The cap keeps a flood on one socket from starving the other socket and the timers; what
        // is left is read in the next round.
        for (int i = 0; i < 256 && socket->IsOpen(); ++i) {
          size_t size = 0;
          SocketAddress from;
          const IoResult r = socket->ReceiveFrom(buffer, size, from);
          if (r == IoResult::WouldBlock) break;
          if (r != IoResult::Done) continue;  // too long: dropped whole
          const std::span<const uint8_t> bytes(buffer.data(), size);
          if (socket == &serverSocket_) ServerDatagramLocked(from, bytes);
          else ClientDatagramLocked(from, bytes);
        }
      }
      // The time is read under the lock and after the datagrams. A stamp newer than `now` would
      // make the unsigned difference huge and every timeout would fire.
      TimersLocked(NowMs());
      wake_.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return stop_; });
    }
  }

  void QueueLocked(Queued q) {
    // A storm of messages cannot grow the queue without bound while the
    // program is not polling.
    if (queue_.size() < 1024) queue_.push_back(std::move(q));
  }

  void TimersLocked(uint32_t now) {
    if (serverSocket_.IsOpen()) {
      for (ServerPlayer& p : *players_)
        if (p.used && p.seen && now - p.lastSeen > kPlayerSilenceMs) p.seen = false;
    }
    if (!clientRunning_) return;
    if (talker_ >= 0 && now - talkerAt_ > opt_.receiveTimeoutMs) {
      // `count` tells the two uses of type 14 apart: 0 is a talker who fell silent, with his slot
      // in `value`, and 1 is the server. Type 3 follows, just as after a proper End.
      QueueLocked({.type = 14, .value = talker_, .count = 0});
      QueueLocked({.type = 3, .value = talker_});
      talker_ = -1;
    }
    if (ClientReadyLocked()) {
      if (now - lastHello_ >= kHelloIntervalMs) SendHelloLocked();
      // serverGone_ makes the loss a single message; any valid datagram from the server clears it
      // and arms the report again.
      if (!serverGone_ && now - lastFromServer_ > opt_.serverTimeoutMs) {
        serverGone_ = true;
        QueueLocked({.type = 14, .value = 0, .count = 1});
      }
    }
  }

  // --- Server side.

  void DropPlayerLocked(int slot) {
    // No End is sent to a player who was hearing this slot; his client closes the voice by its own
    // receive timeout.
    for (int i = 0; i < kSlots; ++i) {
      ServerPlayer& other = (*players_)[static_cast<size_t>(i)];
      if (other.hearing == slot) other.hearing = -1;
      if (other.talkingTo == slot) other.talkingTo = -1;
      other.muted.reset(static_cast<size_t>(slot));
    }
    (*players_)[static_cast<size_t>(slot)] = ServerPlayer{};
  }

  int SlotOfLocked(SocketAddress from) const {
    for (int i = 0; i < kSlots; ++i) {
      const ServerPlayer& p = (*players_)[static_cast<size_t>(i)];
      if (p.used && p.address == from) return i;
    }
    return -1;
  }

  void ServerSendLocked(int slot, const Packet& p) {
    const ServerPlayer& to = (*players_)[static_cast<size_t>(slot)];
    if (!to.used) return;
    serverSocket_.SendTo(to.address, Write(p));
  }

  // Tells the talker why his frame was not delivered. Frames come every 20 ms, so without the
  // limit a held key would bring some fifty notices a second; a different code or recipient passes
  // at once.
  void RefuseLocked(int slot, int recipient, uint8_t code, uint32_t now) {
    ServerPlayer& me = (*players_)[static_cast<size_t>(slot)];
    if (me.refusal == code && me.refusalTo == recipient && now - me.refusalAt < kRefusalRepeatMs) return;
    me.refusal = code, me.refusalTo = recipient, me.refusalAt = now;
    ServerSendLocked(slot, {.kind = Kind::Notice, .peer = static_cast<uint16_t>(recipient), .code = code});
    // Busy is told to both sides: the talker gets 5 and the player he tried to reach gets 17. Both
    // fall under the same limit.
    if (code == 5)
      ServerSendLocked(recipient, {.kind = Kind::Notice, .peer = static_cast<uint16_t>(slot), .code = 17});
  }

  // Answers a Hello with who can hear this player. Someone who has muted him counts as out of
  // reach, just like someone not heard from. With five others and one out of reach, code 11 goes
  // out with one slot instead of 12 with four; a tie uses 12.
  void SendReachLocked(int slot) {
    std::vector<uint16_t> reach, out;
    const ServerPlayer& me = (*players_)[static_cast<size_t>(slot)];
    (void)me;
    for (int i = 0; i < kSlots; ++i) {
      const ServerPlayer& p = (*players_)[static_cast<size_t>(i)];
      if (i == slot || !p.used) continue;
      (p.seen && !p.muted.test(static_cast<size_t>(slot)) ? reach : out).push_back(static_cast<uint16_t>(i));
    }
    Packet p{.kind = Kind::Reach};
    // The shorter list says the same: 11 names the players out of reach,
    // 12 those in reach.
    if (out.size() < reach.size()) p.code = 11, p.slots = std::move(out);
    else p.code = 12, p.slots = std::move(reach);
    ServerSendLocked(slot, p);
  }

  void ServerDatagramLocked(SocketAddress from, std::span<const uint8_t> bytes) {
    const int slot = SlotOfLocked(from);
    if (slot < 0) return;  // only a registered player's own address is heard
    std::optional<Packet> parsed = Parse(bytes);
    if (!parsed) return;
    Packet& p = *parsed;
    const uint32_t now = NowMs();
    ServerPlayer& me = (*players_)[static_cast<size_t>(slot)];
    switch (p.kind) {
      case Kind::Hello:
        if (p.peer != slot) return;
        me.seen = true, me.lastSeen = now;
        SendReachLocked(slot);
        return;
      case Kind::Voice: {
        me.seen = true, me.lastSeen = now;
        // Bit 0 marks the first frame of a transmission. After a Break, frames already under way
        // lack it and are dropped, so the interrupted voice does not come back by itself.
        if (p.code & 1) me.broken = false;
        const int r = p.peer;
        if (me.broken || r == slot) return;
        ServerPlayer& to = (*players_)[static_cast<size_t>(r)];
        if (!to.used || !to.seen) return RefuseLocked(slot, r, 6, now);
        if (to.muted.test(static_cast<size_t>(slot))) return RefuseLocked(slot, r, 8, now);
        // The first talker holds the listener until he ends or sends nothing for the receive
        // timeout. At the default of 1000 ms, a rival's frame is refused 999 ms after the last one
        // forwarded and accepted at 1000.
        if (to.hearing >= 0 && to.hearing != slot && now - to.hearingAt < opt_.receiveTimeoutMs)
          return RefuseLocked(slot, r, 5, now);
        // A talker has one listener at a time, so the former one gets his End before the new one
        // is recorded.
        if (me.talkingTo >= 0 && me.talkingTo != r) EndForwardLocked(slot, me.talkingTo);
        to.hearing = slot, to.hearingAt = now;
        me.talkingTo = r;
        // The field changes meaning on the way: the client put the recipient there, and the
        // listener must find the sender.
        p.peer = static_cast<uint16_t>(slot);
        if (serverSocket_.SendTo(to.address, Write(p)) == IoResult::Failed) RefuseLocked(slot, r, 13, now);
        return;
      }
      case Kind::End:
        EndForwardLocked(slot, p.peer);
        return;
      case Kind::Break: {
        const int talker = me.hearing;
        if (talker < 0) return;
        ServerPlayer& t = (*players_)[static_cast<size_t>(talker)];
        ServerSendLocked(talker, {.kind = Kind::Break, .peer = static_cast<uint16_t>(slot)});
        t.broken = true;
        t.talkingTo = -1;
        me.hearing = -1;
        ServerSendLocked(slot, {.kind = Kind::End, .peer = static_cast<uint16_t>(talker)});
        return;
      }
      case Kind::Mute:
      case Kind::Unmute:
        for (uint16_t s : p.slots) me.muted.set(s, p.kind == Kind::Mute);
        return;
      default:
        return;  // server-to-client kinds from a client mean nothing
    }
  }

  void EndForwardLocked(int slot, int recipient) {
    ServerPlayer& to = (*players_)[static_cast<size_t>(recipient)];
    // A late End from a talker who has already been replaced must not cut off the one now heard.
    if (to.hearing == slot) {
      to.hearing = -1;
      ServerSendLocked(recipient, {.kind = Kind::End, .peer = static_cast<uint16_t>(slot)});
    }
    ServerPlayer& me = (*players_)[static_cast<size_t>(slot)];
    if (me.talkingTo == recipient) me.talkingTo = -1;
  }

  // --- Client side.

  std::unique_ptr<AudioInput> OpenInput() {
    int mic;
    {
      std::lock_guard lock(mutex_);
      mic = mic_;
    }
    // Menu numbers become device numbers: 1 or less gives -1, the system's default, 2 gives 0 and
    // 3 gives 1.
    return opt_.openInput({kRate, 1}, [this](std::span<const int16_t> s) { Captured(s); }, mic <= 1 ? -1 : mic - 2);
  }

  // The device ends are opened and started outside the lock: their threads
  // take the lock inside the device's own (pull, push), so starting under it
  // would invert that order.
  bool EnsureOutput() {
    {
      std::lock_guard lock(mutex_);
      if (output_) return true;
    }
    std::unique_ptr<AudioDevice> fresh = opt_.openOutput({kRate, 1}, [this](std::span<int16_t> s) { Pull(s); });
    if (!fresh) return false;
    AudioDevice* start = nullptr;
    {
      std::lock_guard lock(mutex_);
      // The lock was free while the device was opening, so output_ is tested again. If it was
      // filled meanwhile, the fresh device is dropped unstarted.
      if (!output_) output_ = std::move(fresh), start = output_.get();
    }
    fresh.reset();
    if (start != nullptr) start->Start();
    return true;
  }

  // The input, opened and started when there is none; null without a device.
  AudioInput* EnsureInput() {
    {
      std::lock_guard lock(mutex_);
      if (input_) return input_.get();
    }
    std::unique_ptr<AudioInput> fresh = OpenInput();
    if (!fresh) return nullptr;
    AudioInput* start = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!input_) input_ = std::move(fresh), start = input_.get();
      else start = input_.get();
    }
    fresh.reset();
    start->Start();
    return start;
  }

  // Clears what belongs to one session. The server address, id, gain, microphone and VOX settings
  // stay, so they may be registered before the client starts.
  void ResetClientLocked() {
    ptt_ = voxArmed_ = voxSending_ = streamOpen_ = false;
    voxHang_ = 0;
    talker_ = -1;
    playback_.clear();
    capture_.clear();
    serverGone_ = false;
    // Both clocks start at the present; otherwise the server could be reported gone before it had
    // a chance to answer.
    lastFromServer_ = lastHello_ = NowMs();
    decoder_.Reset();
  }

  bool ClientReadyLocked() const { return clientRunning_ && id_ >= 0 && server_.port != 0 && server_.ip != 0; }

  void SendToServerLocked(const Packet& p) {
    if (!ClientReadyLocked()) return;
    clientSocket_.SendTo(server_, Write(p));
  }

  void SendHelloLocked() {
    if (!ClientReadyLocked()) return;
    lastHello_ = NowMs();
    SendToServerLocked({.kind = Kind::Hello, .peer = static_cast<uint16_t>(id_)});
  }

  void SendList(Kind kind, const int32_t* slots, int32_t count) {
    std::lock_guard lock(mutex_);
    Packet p{.kind = kind};
    // Slots out of range are skipped, and at most kSlots entries are read whatever `count` says.
    // The client keeps no copy of the list; the mutes live on the server.
    for (int32_t i = 0; slots != nullptr && i < count && i < kSlots; ++i)
      if (slots[i] >= 0 && slots[i] < kSlots) p.slots.push_back(static_cast<uint16_t>(slots[i]));
    SendToServerLocked(p);
  }

  // Only the first recipient is used. Nothing is sent from here: the flags set below let
  // FrameLocked send from the next recorded frame on.
  void BeginSend(const int32_t* recipients, int32_t count, bool vox) {
    std::lock_guard lock(mutex_);
    if (!clientRunning_ || recipients == nullptr || count < 1) return;
    const int r = recipients[0];
    if (r < 0 || r >= kSlots) return;
    if (meterState_ != 0) return QueueLocked({.type = 9, .value = kVoiceRecordingInProgress});
    if (!input_) return QueueLocked({.type = 9, .value = kVoiceNoRecordingDevice});
    // Must come before recipient_ changes, because EndStreamLocked addresses its End to
    // recipient_.
    if (streamOpen_ && r != recipient_) EndStreamLocked();
    recipient_ = r;
    if (vox) voxArmed_ = true;
    else ptt_ = true;
  }

  void EndStreamLocked() {
    if (streamOpen_) SendToServerLocked({.kind = Kind::End, .peer = static_cast<uint16_t>(recipient_)});
    streamOpen_ = false;
  }

  // The input's thread: 20 ms frames are leveled, metered and sent.
  void Captured(std::span<const int16_t> samples) {
    std::lock_guard lock(mutex_);
    // The device may deliver blocks of any length. Of one and a half frames, one is handled now
    // and the half waits for the next block.
    capture_.insert(capture_.end(), samples.begin(), samples.end());
    while (capture_.size() >= static_cast<size_t>(kFrameSamples)) {
      std::array<int16_t, kFrameSamples> frame;
      std::copy_n(capture_.begin(), kFrameSamples, frame.begin());
      capture_.erase(capture_.begin(), capture_.begin() + kFrameSamples);
      FrameLocked(frame);
    }
  }

  void FrameLocked(std::span<int16_t> frame) {
    int peak = 0;
    for (int16_t& v : frame) {
      // With gain 254 a sample of 1000 becomes 2000, and 20000 would become 40000 but is held at
      // 32767. The level below is taken after this, so gain also shifts the point at which VOX
      // opens.
      const int scaled = std::clamp(v * gain_ / 127, -32768, 32767);
      v = static_cast<int16_t>(scaled);
      peak = std::max(peak, std::abs(scaled));
    }
    // Scales the peak to 0..255: a peak of 16384 gives 127.
    const int level = std::min(255, peak * 255 / 32767);
    pendingLevel_ = level;
    if (meterState_ == 1) {
      meterBuffer_.insert(meterBuffer_.end(), frame.begin(), frame.end());
      if (meterBuffer_.size() >= kMeterSamples) meterState_ = 2, meterPosition_ = 0;
      return;
    }
    if (!ClientReadyLocked()) return;
    bool vox = false;
    if (voxArmed_ && voxOn_) {
      // The loud frame uses up one of the ten itself, so nine quieter frames still follow it. Each
      // further loud frame starts the count again, which bridges the short gaps between words.
      if (level >= voxThreshold_) voxHang_ = kVoxHangFrames;
      vox = voxHang_ > 0;
      if (voxHang_ > 0) --voxHang_;
    }
    voxSending_ = vox;
    const bool halfDuplexBusy = !fullDuplex_ && talker_ >= 0;
    if ((!ptt_ && !vox) || halfDuplexBusy) {
      // When half duplex holds back a push-to-talk stream, the stream stays open and goes on later
      // without a new start mark. A stream kept alive by VOX alone is ended.
      if (streamOpen_ && !ptt_) EndStreamLocked();
      return;
    }
    std::vector<uint8_t> coded = encoder_.Code(frame);
    if (coded.empty()) return QueueLocked({.type = 9, .value = kVoiceRecordingError});
    SendToServerLocked({.kind = Kind::Voice,
                        .peer = static_cast<uint16_t>(recipient_),
                        .sequence = sequence_++,
                        .code = static_cast<uint8_t>(streamOpen_ ? 0 : 1),
                        .payload = std::move(coded)});
    // Set only after the packet is built, so that the first frame carries code 1, which the server
    // waits for after a Break.
    streamOpen_ = true;
  }

  void ClientDatagramLocked(SocketAddress from, std::span<const uint8_t> bytes) {
    if (!ClientReadyLocked() || !(from == server_)) return;  // only the server is heard
    std::optional<Packet> parsed = Parse(bytes);
    if (!parsed) return;
    const Packet& p = *parsed;
    const uint32_t now = NowMs();
    lastFromServer_ = now;
    serverGone_ = false;
    switch (p.kind) {
      case Kind::Voice: {
        std::array<int16_t, kFrameSamples> pcm;
        if (talker_ != p.peer) {
          if (talker_ >= 0) QueueLocked({.type = 3, .value = talker_});
          talker_ = p.peer;
          // Opus decoding depends on the frames before, so one talker's state must not carry over
          // into the next one's voice.
          decoder_.Reset();
          QueueLocked({.type = 1, .value = talker_});
          if (!output_) QueueLocked({.type = 10});
        }
        // Stamped before decoding, so a frame that cannot be decoded still counts as a sign of
        // life from the talker.
        talkerAt_ = now;
        if (!decoder_.Decode(p.payload, pcm)) return;
        // Above the limit the oldest samples go first, which bounds the delay at one second. An
        // End does not clear the queue, so the last words are still played out.
        playback_.insert(playback_.end(), pcm.begin(), pcm.end());
        while (playback_.size() > kPlaybackLimit) playback_.pop_front();
        return;
      }
      case Kind::End:
        if (talker_ == p.peer) {
          QueueLocked({.type = 3, .value = talker_});
          talker_ = -1;
        }
        return;
      case Kind::Break:
        ptt_ = voxArmed_ = voxSending_ = false;
        // No End is sent, because the server has already closed the forwarding. With both flags
        // cleared as well, the program must ask to send again.
        streamOpen_ = false;
        QueueLocked({.type = 7, .value = p.peer});
        return;
      case Kind::Notice:
        if (p.code == 5 || p.code == 6 || p.code == 8 || p.code == 13 || p.code == 17)
          QueueLocked({.type = p.code, .value = p.peer});
        return;
      case Kind::Reach: {
        // The type is the packet's own code, 11 or 12; `value` stays 0 here because Poll puts the
        // list's address in its place.
        Queued q{.type = p.code, .count = static_cast<int32_t>(p.slots.size())};
        q.list.assign(p.slots.begin(), p.slots.end());
        QueueLocked(std::move(q));
        return;
      }
      default:
        return;
    }
  }

  // The voice output's thread.
  void Pull(std::span<int16_t> out) {
    std::lock_guard lock(mutex_);
    for (int16_t& v : out) {
      int sample = 0;
      // A metered recording being played back takes precedence, and received voice waits in
      // playback_ meanwhile. When neither has a sample, silence is written, so `out` is always
      // filled completely.
      if (meterState_ == 2) {
        if (meterPosition_ < meterBuffer_.size()) {
          sample = meterBuffer_[meterPosition_++];
        } else {
          meterState_ = 0;
          meterBuffer_.clear();
          // Queued rather than called, because this is the audio thread and it holds the mutex.
          if (meterDone_ != nullptr) QueueLocked({.done = meterDone_});
        }
      } else if (!playback_.empty()) {
        sample = playback_.front();
        playback_.pop_front();
      }
      // At volume 50 a sample of 10000 becomes 5000; multiplying first keeps the precision, and
      // the product fits easily in an int.
      v = static_cast<int16_t>(sample * volume_ / 100);
    }
  }

  VoxlineOptions opt_;
  // Guards the members below as well as the sockets, the coder and the decoder. Hold it neither
  // while creating, starting or destroying a device nor while joining the thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stop_ = false;
  std::vector<Queued> queue_;
  int pendingLevel_ = -1;
  VoiceMessageCallback messageCallback_ = nullptr;
  VoiceVuCallback vuCallback_ = nullptr;

  std::pair<int32_t, int32_t> skyrook_{};
  UdpSocket serverSocket_;
  std::unique_ptr<std::array<ServerPlayer, kSlots>> players_;

  bool clientRunning_ = false;
  UdpSocket clientSocket_;
  SocketAddress server_;
  int id_ = -1;
  uint32_t lastFromServer_ = 0, lastHello_ = 0;
  bool serverGone_ = false;
  std::unique_ptr<AudioInput> input_;
  std::unique_ptr<AudioDevice> output_;
  Encoder encoder_;
  Decoder decoder_;
  std::vector<int16_t> capture_;
  int gain_ = 127, voxThreshold_ = 0, volume_ = 100, mic_ = 1;
  bool voxOn_ = false, fullDuplex_ = true;
  bool ptt_ = false, voxArmed_ = false, voxSending_ = false, streamOpen_ = false;
  int voxHang_ = 0;
  // Shared by push-to-talk and VOX, so starting one with another recipient redirects the other
  // too.
  int recipient_ = 0;
  uint16_t sequence_ = 0;
  int talker_ = -1;
  uint32_t talkerAt_ = 0;
  std::deque<int16_t> playback_;
  int meterState_ = 0;  // 1 recording, 2 playing back
  std::vector<int16_t> meterBuffer_;
  size_t meterPosition_ = 0;
  void (*meterDone_)() = nullptr;
};

}  // namespace

std::unique_ptr<VoiceLibrary> MakeVoxline(VoxlineOptions options) {
  return std::make_unique<Voxline>(std::move(options));
}

// Created at the first call, which the language makes safe across threads. Its destruction at
// program exit runs Shutdown and so joins the network thread.
VoiceLibrary& DefaultVoxline() {
  static std::unique_ptr<VoiceLibrary> library = MakeVoxline();
  return *library;
}

}  // namespace plat
