/*
 * Checks the von_ voice functions by running them against a library that writes down its calls,
 * then comparing those calls with the system message lines, the volume changes and the voice
 * state. The fixture puts that library behind von_Services and resets the global state around each
 * test, because the voice, world and message tables are shared by the whole program. Most tests
 * first go through client start, server address and registration, in that order, and then feed
 * messages in by hand through von_OnMessage. Two tests swap in the real library instead: one
 * without a recording device, one with packets arriving from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/socket.h"
#include "platform/voxline/voice_wire.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/settings.h"
#include "shooter/net/messages.h"
#include "shooter/net/voice.h"
#include "shooter/render/chat.h"
#include "shooter/world/world.h"

namespace voice_checks {
namespace {

using namespace ks2;

// Records every call it gets; the client starts when `clientResult` is 1.
class RecordingLibrary final : public plat::NullVoiceLibrary {
 public:
  // Each entry is the call's name followed by the arguments it notes, separated by spaces. Tests
  // compare whole lists, so an extra call or a changed order fails them too.
  std::vector<std::string> calls;
  int clientResult = 1;
  void Note(std::string call) { calls.push_back(std::move(call)); }

  void SetSkyrookPort(int32_t a, int32_t b) override { Note("SetSkyrookPort " + std::to_string(a) + " " + std::to_string(b)); }
  int ServerInit2(plat::VoiceServerRecord* record, uint16_t* port) override {
    Note("ServerInit2 " + std::to_string(*port));
    record->address = 0x7f000001;
    *port = 4000;
    return 1;
  }
  void Shutdown() override { Note("Shutdown"); }
  void AddPlayer(int32_t slot, uint32_t ip, int32_t id) override {
    Note("AddPlayer " + std::to_string(slot) + " " + std::to_string(ip) + " " + std::to_string(id));
  }
  void RemovePlayer(int32_t slot, int32_t) override { Note("RemovePlayer " + std::to_string(slot)); }
  // Sets the port even when clientResult is 0, so a caller has to go by the return value to report
  // a failed start as 0.
  int ClientInit2(int32_t, int32_t, int32_t, uint16_t* port, const plat::AudioDevice*) override {
    Note("ClientInit2");
    *port = 5555;
    return clientResult;
  }
  void SetAudioGain(int32_t g) override { Note("SetAudioGain " + std::to_string(g)); }
  void EnableVoxRecording(int32_t on) override { Note("EnableVoxRecording " + std::to_string(on)); }
  void SetVoxThreshold(int32_t l) override { Note("SetVoxThreshold " + std::to_string(l)); }
  void RegisterServer(int32_t a, int32_t p) override { Note("RegisterServer " + std::to_string(a) + " " + std::to_string(p)); }
  void RegisterClient(int32_t id) override { Note("RegisterClient " + std::to_string(id)); }
  void RegisterMessageCallback(plat::VoiceMessageCallback) override { Note("RegisterMessageCallback"); }
  void RegisterVuCallback(plat::VoiceVuCallback) override { Note("RegisterVuCallback"); }
  // Notes only the first slot, so the list passed in must hold at least one. The same goes for the
  // other calls that take a slot list.
  void MutePlayers(const int32_t* s, int32_t) override { Note("MutePlayers " + std::to_string(*s)); }
  void UnMutePlayers(const int32_t* s, int32_t) override { Note("UnMutePlayers " + std::to_string(*s)); }
  void PlayerSendAudio(const int32_t* r, int32_t) override { Note("PlayerSendAudio " + std::to_string(*r)); }
  void StopAudio() override { Note("StopAudio"); }
  void VoxPlayerSendAudio(const int32_t* r, int32_t) override { Note("VoxPlayerSendAudio " + std::to_string(*r)); }
  void VoxStopAudio() override { Note("VoxStopAudio"); }
  void Break() override { Note("Break"); }
  void KeepAlive() override { Note("KeepAlive"); }
  void Poll() override {
    Note("Poll");
    if (pollAction) pollAction();
  }
  std::function<void()> pollAction;
};

// Points at the current test's library without owning it. The service lambdas capture nothing, so
// they reach the library and the volume list through these globals.
RecordingLibrary* g_library = nullptr;
std::vector<int> g_volumes;
const plat::NullAudioDevice g_output({22050, 2}, [](std::span<int16_t>) {});

class Voice : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = std::make_unique<RecordingLibrary>();
    g_library = library_.get();
    g_volumes.clear();
    von_Services = {[]() -> plat::VoiceLibrary& { return *g_library; }, [] { return static_cast<const plat::AudioDevice*>(&g_output); },
                    [](int32_t v) { g_volumes.push_back(v); }};
    // A fresh state, so that no talker, selection or mute carries over from an earlier test.
    von_State = VoiceState{};
    settings_Values.von_enabled = 1;
    settings_Values.mp_vonport = 0;
    world_Reset();
    hud_ClearMessageLists();
  }
  // The services go back first, since the library they reach through g_library is destroyed
  // together with the fixture.
  void TearDown() override {
    von_ResetServices();
    von_State = VoiceState{};
    world_Reset();
    hud_ClearMessageLists();
  }
  // A player's person in organic `index` with `slot` and `name`.
  static DCB& Player(int index, int slot, const char* name, bool voice = true) {
    // A non-zero itemIndex marks the row as in use; tests set it back to 0 to make the player
    // leave.
    DCB& d = world_Table(kOrganics)[index];
    d.itemIndex = 1;
    d.flags = kDcbPlayer;
    d.playerSlot = static_cast<uint8_t>(slot);
    std::strncpy(d.name, name, sizeof d.name - 1);
    // The count only grows, so players can be placed in any order and with gaps: rows 10, 20 and
    // 30 give a count of 31.
    if (world_Tables.count[kOrganics] < index + 1) world_Tables.count[kOrganics] = index + 1;
    von_State.hasVoice[slot] = voice;
    return d;
  }
  // Entry 0 of the history is the newest line. An empty list gives an empty string.
  static std::string LastLine() { return hud_SystemList.historyCount ? hud_SystemList.history[0].text : ""; }
  // Brings the client to the registered state. The server address must be set before von_Register,
  // which does nothing without it. The calls made on the way are cleared, so a test lists only its
  // own.
  void Start() {
    ASSERT_EQ(von_ClientInit(), 5555);
    von_SetServer(0x7f000001, 4000);
    von_Register(1, 1);
    library_->calls.clear();
  }
  std::unique_ptr<RecordingLibrary> library_;
};

TEST_F(Voice, DisabledNoOperationCallsTheLibrary) {
  settings_Values.von_enabled = 0;
  Player(0, 2, "Bravo");
  EXPECT_EQ(von_ClientInit(), 0);
  von_ServerInit(1, 2);
  von_AddPlayer(2, 1, 2);
  von_RemovePlayer(2, 0);
  von_SetServer(0x7f000001, 4000);
  von_Register(1, 1);
  von_MutePlayer(2, 1);
  von_SelectPlayer(2);
  von_StartSend(), von_StopSend(), von_VoxSend(), von_VoxStop();
  von_UpdateNames();
  von_KeepAlive();
  von_Break(), von_MuteLastTalker(), von_UnmuteSelected(), von_ShowLastTalker(), von_SelectLastTalker();
  von_CycleSelected(1);
  von_Shutdown();
  // The streamed front() is evaluated only when the check fails, so it is not reached on an empty
  // list.
  EXPECT_TRUE(library_->calls.empty()) << library_->calls.front();
  EXPECT_EQ(von_ServerMessage().port, 0);
}

TEST_F(Voice, ClientStartAppliesTheSettingsAndRegistrationNeedsTheServer) {
  von_State.gain = 90;
  game_Options.voiceActivation = 1;
  game_Options.activationLevel = 40;
  EXPECT_EQ(von_ClientInit(), 5555);
  EXPECT_EQ(library_->calls, (std::vector<std::string>{"ClientInit2", "SetAudioGain 90", "EnableVoxRecording 1",
                                                        "SetVoxThreshold 40"}));
  library_->calls.clear();
  von_Register(3, 3);  // message 83 not yet here
  EXPECT_TRUE(library_->calls.empty());
  // 0x10000 + 4000 is 69536; only the low 16 bits count as the port, so RegisterServer gets 4000.
  von_SetServer(0x7f000001, 0x10000 + 4000);
  von_Register(3, 3);
  EXPECT_EQ(library_->calls, (std::vector<std::string>{"RegisterServer 2130706433 4000", "RegisterClient 3",
                                                        "RegisterMessageCallback", "RegisterVuCallback"}));
}

TEST_F(Voice, WithoutAudioTheClientStaysStoppedWithVoiceIdZero) {
  library_->clientResult = 0;
  EXPECT_EQ(von_ClientInit(), 0);
  EXPECT_EQ(von_State.running, 0);
  // Drops the failed start's own calls, so the check below covers only sending and muting on a
  // stopped client.
  library_->calls.clear();
  von_StartSend();
  von_MutePlayer(1, 1);
  EXPECT_TRUE(library_->calls.empty());
  // Without a sound output the library is not even asked.
  von_Services.soundDevice = [] { return static_cast<const plat::AudioDevice*>(nullptr); };
  EXPECT_EQ(von_ClientInit(), 0);
  EXPECT_TRUE(library_->calls.empty());
}

// Headless, with the program's output but no recording device: the real
// library leaves the client stopped and the join record's voice id is 0.
TEST_F(Voice, HeadlessWithoutARecordingDeviceVoiceIsNotAvailable) {
  plat::UseTestAudioInput(nullptr);
  // Replaces the recording library for this test; TearDown restores the services.
  von_Services.library = []() -> plat::VoiceLibrary& { return plat::DefaultVoxline(); };
  EXPECT_EQ(von_ClientInit(), 0);
  EXPECT_EQ(von_State.running, 0);
  uint8_t record[32];
  // The record starts uninitialised, so the builder has to write bytes 20 and 21 itself even when
  // the id is 0.
  pre_BuildJoinInfo(record, von_ClientInit());
  EXPECT_EQ(record[20], 0);
  EXPECT_EQ(record[21], 0);
  von_StartSend();
  von_UpdateNames();
  von_Shutdown();
  EXPECT_EQ(hud_SystemList.historyCount, 0);
}

TEST_F(Voice, ServerStartAndPlayersReachTheLibrary) {
  settings_Values.mp_vonport = 3999;
  von_ServerInit(7, 8);
  von_AddPlayer(2, 0x7f000001, 5555);
  // Slot 1024 is one past the last valid slot, 1023, so this call must leave no entry in the list
  // below.
  von_AddPlayer(1024, 1, 1);
  von_RemovePlayer(2, 0);
  EXPECT_EQ(library_->calls, (std::vector<std::string>{"SetSkyrookPort 7 8", "ServerInit2 3999",
                                                        "AddPlayer 2 2130706433 5555", "RemovePlayer 2"}));
  // The message carries what ServerInit2 wrote back, port 4000, and not the 3999 from the
  // settings.
  const MsgVoiceServer m = von_ServerMessage();
  EXPECT_EQ(m.handle, 0x7f000001);
  EXPECT_EQ(m.port, 4000);
  // The host's own client registers with his server at its own port.
  ASSERT_EQ(von_ClientInit(), 5555);
  library_->calls.clear();
  von_Register(0, 0);
  ASSERT_FALSE(library_->calls.empty());
  // The server must know the host as a player before his client registers, so AddPlayer comes
  // first, with the port that von_ClientInit returned.
  EXPECT_EQ(library_->calls.front(), "AddPlayer 0 2130706433 5555");
}

TEST_F(Voice, ReachListsSetTheTableAndIgnoreSlotsPastIt) {
  // The message value carries a pointer to the list and the count its length. The bad entries 1024
  // and -1 are skipped without ending the walk, so the 5 after them still counts.
  const int32_t unreachable[] = {3, 1024, -1, 5};
  von_OnMessage(11, reinterpret_cast<intptr_t>(unreachable), 4);
  EXPECT_EQ(von_CanReach(0), 1);
  EXPECT_EQ(von_CanReach(3), 0);
  EXPECT_EQ(von_CanReach(5), 0);
  EXPECT_EQ(von_CanReach(1023), 1);
  const int32_t reachable[] = {4, 4096};
  // Each list replaces the whole table. Message 11 clears the slots it names and sets the rest,
  // message 12 does the reverse, so slot 0 goes from reachable to unreachable here although
  // neither list names it.
  von_OnMessage(12, reinterpret_cast<intptr_t>(reachable), 2);
  EXPECT_EQ(von_CanReach(4), 1);
  EXPECT_EQ(von_CanReach(3), 0);
  EXPECT_EQ(von_CanReach(0), 0);
}

TEST_F(Voice, MessagesShowTheirTextsAndMoveTheVolume) {
  Start();
  Player(4, 2, "Bravo");
  von_OnMessage(1, 2, 0);
  EXPECT_EQ(LastLine(), "VON: Receiving voice from Bravo");
  EXPECT_STREQ(von_State.lastTalkerName, "Bravo");
  // Nobody sits in slot 9, but it is a valid slot, so it still becomes the last talker and only
  // the name falls back.
  von_OnMessage(1, 9, 0);
  EXPECT_EQ(LastLine(), "VON: Receiving voice from !Unknown");
  EXPECT_EQ(von_State.lastTalker, 9);
  von_OnMessage(3, 0, 0);
  // Each of the two starts of speech sets the volume to 236, and message 3 brings it back to 255.
  EXPECT_EQ(g_volumes, (std::vector<int>{236, 236, 255}));
  const struct {
    int type;
    intptr_t value;
    int count;
    const char* text;
  } cases[] = {
      {5, 0, 0, "VON: Client is busy"},
      {6, 0, 0, "VON: Host Unavailable"},
      {7, 0, 0, "VON: Break received"},
      {8, 0, 0, "VON: Cannot send, receiver is muted"},
      {9, 10000, 0, "VON: Error - recording in progress"},
      {9, 10001, 0, "VON: Error - no recording device"},
      {9, 3, 0, "VON: Error - general recording error"},
      {10, 0, 0, "VON: Playback error"},
      {13, 0, 0, "VON: Error contacting player"},
      {14, 0, 1, "VON: Received final timeout"},
      {14, 0, 0, "VON: Received timeout"},
      {17, 2, 0, "VON: Bravo is trying to talk to you."},
  };
  // Message 9 chooses its text by the value, with a general text for anything but 10000 and 10001.
  // Message 14 chooses by the count.
  for (const auto& c : cases) {
    von_OnMessage(c.type, c.value, c.count);
    EXPECT_EQ(LastLine(), c.text) << c.type << " " << c.value;
  }
  // An empty slot, a negative slot and an unknown message type must each add no line.
  const int lines = hud_SystemList.historyCount;
  von_OnMessage(17, 7, 0);   // nobody in slot 7
  von_OnMessage(17, -1, 0);
  von_OnMessage(99, 0, 0);
  EXPECT_EQ(hud_SystemList.historyCount, lines);
}

TEST_F(Voice, ATalkerOutsideTheTablesIsIgnored) {
  Start();
  Player(4, 2, "Bravo");
  von_OnMessage(1, 2, 0);
  // 1 << 40 has zeros in its low 32 bits, so narrowing it before the range check would turn it
  // into the valid slot 0.
  for (intptr_t bad : {intptr_t{1024}, intptr_t{-1}, intptr_t{1} << 40}) von_OnMessage(1, bad, 0);
  EXPECT_EQ(von_State.lastTalker, 2);
  von_MuteLastTalker();
  EXPECT_EQ(library_->calls.back(), "MutePlayers 2");
  EXPECT_EQ(LastLine(), "Muting Bravo.");
}

TEST_F(Voice, ANewNameInASlotLosesItsUnmutedState) {
  Start();
  DCB& d = Player(4, 2, "Bravo");
  von_UpdateNames();
  // The first von_UpdateNames has to come before this, because a name seen for the first time
  // resets the slot to muted and would undo the unmute.
  von_MutePlayer(2, 0);
  EXPECT_EQ(von_IsMuted(2), 0);
  von_UpdateNames();
  EXPECT_EQ(von_IsMuted(2), 0);
  std::strcpy(d.name, "Charlie");
  von_UpdateNames();
  EXPECT_EQ(von_IsMuted(2), 1);
  EXPECT_STREQ(von_State.names[2], "Charlie");
  // Once the row is no longer in use, the next update empties the slot's stored name.
  d.itemIndex = 0;
  von_UpdateNames();
  EXPECT_STREQ(von_State.names[2], "");
}

TEST_F(Voice, CyclingFindsTheNextVoicedPlayerOrLeavesTheRecipient) {
  Start();
  Player(10, 1, "Alpha");
  Player(20, 2, "Bravo", false);
  Player(30, 3, "Charlie");
  // Bravo in slot 2 has no voice, so one step forward from 1 lands on 3, and one step back returns
  // to 1.
  von_SelectPlayer(1);
  von_CycleSelected(1);
  EXPECT_EQ(von_GetSelectedPlayer(), 3);
  EXPECT_EQ(LastLine(), "Selecting: Charlie");
  von_CycleSelected(-1);
  EXPECT_EQ(von_GetSelectedPlayer(), 1);
  von_CycleSelected(1000);  // wraps at both ends
  EXPECT_EQ(von_State.hasVoice[von_GetSelectedPlayer()], 1);
  // Alone with voice: 256 moves and the recipient stays.
  world_Table(kOrganics)[30].itemIndex = 0;
  // Slot 3 still has its hasVoice entry, so cycling must also check that the player is present.
  von_SelectPlayer(1);
  // Cleared so that a count of 0 below proves no "Selecting" line was added.
  hud_ClearMessageLists();
  von_CycleSelected(1);
  EXPECT_EQ(von_GetSelectedPlayer(), 1);
  EXPECT_EQ(hud_SystemList.historyCount, 0);
}

TEST_F(Voice, SendingAndCommandsTalkToTheLibrary) {
  Start();
  Player(4, 2, "Bravo");
  von_SelectPlayer(2);
  von_StartSend();
  // A second start while already sending must not reach the library; the list below holds a single
  // PlayerSendAudio.
  von_StartSend();
  EXPECT_EQ(LastLine(), "Beginning Transmission");
  von_StopSend();
  von_VoxSend();
  von_SelectPlayer(2);  // selecting silences voice activation
  // No one has talked yet, but the break still goes to the library. The second one, after message
  // 1, can also name the talker on screen.
  von_Break();
  von_OnMessage(1, 2, 0);
  von_Break();
  EXPECT_EQ(LastLine(), "Breaking Bravo.");
  von_KeepAlive();
  von_UnmuteSelected();
  EXPECT_EQ(LastLine(), "Unmuting Bravo.");
  EXPECT_EQ(library_->calls,
            (std::vector<std::string>{"PlayerSendAudio 2", "StopAudio", "VoxPlayerSendAudio 2", "VoxStopAudio", "Break",
                                      "Break", "KeepAlive", "UnMutePlayers 2"}));
  // Gain is capped at 255.
  von_SetGain(300);
  EXPECT_EQ(von_GetGain(), 255);
}

// A real voice client hears a storm of reach lists and notices from its
// server on the library's receive thread while this thread runs client
// steps: the callbacks reach the tables and the system list on this thread
// only (the ThreadSanitizer build checks it).
TEST_F(Voice, AStormOfCallbacksLandsOnTheStepThread) {
  // Gives the real client a recording source, without which it would not start.
  plat::UseTestAudioInput(std::make_shared<plat::TestAudioSource>());
  plat::VoxlineOptions options;
  options.bindIp = plat::kLoopbackIp;
  options.openOutput = [](const plat::AudioFormat& f, plat::AudioPull pull) -> std::unique_ptr<plat::AudioDevice> {
    return std::make_unique<plat::NullAudioDevice>(f, std::move(pull));
  };
  // Static, because the lambda below captures nothing and still has to reach the library.
  static std::unique_ptr<plat::VoiceLibrary> real;
  real = plat::MakeVoxline(options);
  von_Services.library = []() -> plat::VoiceLibrary& { return *real; };
  Player(4, 2, "Bravo");
  // A plain socket stands in for the voice server, so the test can write whatever packets it likes
  // to the client's port.
  plat::UdpSocket server;
  ASSERT_TRUE(server.Open({plat::kLoopbackIp, 0}));
  const int32_t port = von_ClientInit();
  ASSERT_NE(port, 0);
  von_SetServer(static_cast<int32_t>(plat::kLoopbackIp), server.LocalAddress().port);
  von_Register(1, 1);
  std::atomic<bool> stop{false};
  std::thread storm([&] {
    for (int i = 0; i < 3000 && !stop; ++i) {
      plat::voice::Packet p;
      // Cycles through three packets: a reach list with one slot, a notice that slot 2 wants to
      // talk, and a muted notice. With i = 4, for example, Bravo is the one trying to talk.
      if (i % 3 == 0) p = {.kind = plat::voice::Kind::Reach, .code = 12, .slots = {static_cast<uint16_t>(i % 1024)}};
      else if (i % 3 == 1) p = {.kind = plat::voice::Kind::Notice, .peer = 2, .code = 17};
      else p = {.kind = plat::voice::Kind::Notice, .peer = 0, .code = 8};
      server.SendTo({plat::kLoopbackIp, static_cast<uint16_t>(port)}, plat::voice::Write(p));
      if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int step = 0; step < 300; ++step) {
    von_UpdateNames();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Ends the storm early if the 300 steps finish first. The join must come before the socket and
  // the flag go out of scope, as the thread holds both by reference.
  stop = true;
  storm.join();
  // Leaves time for packets still on their way to be received; the step after it then delivers
  // what they queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  von_UpdateNames();
  von_Shutdown();
  // Destroyed only after von_Shutdown, which still needs the library. No von_ call may follow
  // here, since the service lambda would dereference a null pointer.
  real.reset();
  plat::UseTestAudioInput(nullptr);
  EXPECT_GT(hud_SystemList.historyCount, 0);
  bool heard = false;
  // Searches the whole history, because the newest line may just as well come from the muted
  // notice.
  for (int i = 0; i < hud_SystemList.historyCount; ++i)
    heard |= std::strcmp(hud_SystemList.history[i].text, "VON: Bravo is trying to talk to you.") == 0;
  EXPECT_TRUE(heard);
}

}  // namespace
}  // namespace voice_checks
