/*
 * Stands between the game and the voice library, deciding when the library may be called and
 * keeping the per-slot tables that callers read. von_ClientInit clears those tables and starts the
 * client; von_Register then ties it to a server, so the server's address must already have come
 * from von_ServerInit or von_SetServer. von_UpdateNames polls the library, which is when queued
 * events reach von_OnMessage and von_OnVu, and then compares the stored names with the players in
 * the world. State is shared through von_State, and the library and sound output are reached
 * through von_Services. Calls that need a started client test Running, while others test only the
 * setting.
 */
#include "shooter/net/voice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shooter/menus/settings.h"
#include "shooter/net/messages.h"
#include "shooter/render/chat.h"
#include "shooter/render/render_modules.h"
#include "shooter/system/sound.h"
#include "shooter/world/world.h"

namespace ks2 {

VoiceState von_State;

namespace {

constexpr int kOrganicCount = 256;
constexpr int kCycleMoves = 256;

// Follows the result of the last von_ServerInit. von_Register reads it to decide whether the local
// player must be added to the server by hand.
bool g_hosting = false;  // this program runs the voice server

bool Enabled() { return settings_Values.von_enabled != 0; }
bool Running() { return Enabled() && von_State.running != 0; }
bool InRange(int32_t slot) { return slot >= 0 && slot < kVoiceSlots; }
plat::VoiceLibrary& Lib() { return von_Services.library(); }

// A system line of `before`, the name (at most 16 characters) and `after`.
void Line(const char* before, const char* name, const char* after = "") {
  std::string text = before;
  // strnlen caps the read at 16 bytes, so a name that fills its field without a closing zero does
  // not run on into the next field.
  text.append(name, strnlen(name, 16));
  text += after;
  hud_AddSystemLine(text.c_str(), -1);
}

// Keeps at most 15 characters and writes the closing zero itself, so the result can be used as an
// ordinary string.
void CopyName(char (&to)[16], const char* from) {
  const size_t n = strnlen(from, sizeof to - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}

// Organics by player slot, the first in use for each, built once a step.
void MapPlayers(DCB* (&bySlot)[kOrganicCount]) {
  std::fill(std::begin(bySlot), std::end(bySlot), nullptr);
  DCB* organics = world_Table(kOrganics);
  // Walking backwards lets the lowest index win: if records 5 and 9 both hold slot 3, 9 is stored
  // first and 5 replaces it. That agrees with von_FindPlayer, which returns the first match going
  // forwards.
  for (int i = kOrganicCount - 1; i >= 0; --i)
    if (organics[i].itemIndex != 0) bySlot[organics[i].playerSlot] = &organics[i];
}

// The recipient is now `person`: the command map's voice tab follows, and
// the system list says so.
void AnnounceSelection(DCB* person) {
  if (cmap_VoiceTabOpen()) cmap_Select(person);
  CopyName(von_State.shownName, person->name);
  Line("Selecting: ", von_State.shownName);
}

// The flag is both the value for the listed slots and, inverted, the value for the rest. With
// slots 3 and 7, a flag of 0 leaves everyone reachable but those two, and a flag of 1 leaves only
// those two reachable. A null list gives every slot the inverted value.
void SetReach(const int32_t* slots, int32_t count, uint8_t listed) {
  std::fill(std::begin(von_State.canReach), std::end(von_State.canReach), static_cast<uint8_t>(!listed));
  if (slots == nullptr) return;
  for (int32_t i = 0; i < count; ++i)
    if (InRange(slots[i])) von_State.canReach[slots[i]] = listed;
}

plat::VoiceLibrary& PlatformLibrary() { return plat::DefaultVoxline(); }

}  // namespace

// Each use calls the function pointer afresh, so replaced services take effect from the next call.
VoiceServices von_Services = {PlatformLibrary, snd_PlatformDevice, snd_SetMasterVolume};

void von_ResetServices() { von_Services = {PlatformLibrary, snd_PlatformDevice, snd_SetMasterVolume}; }

// Changes the setting alone and leaves a started client as it is. von_Shutdown does nothing while
// the setting is 0, so it has to be called before the switch is cleared.
void von_SetEnabled(int32_t flag) { settings_Values.von_enabled = flag != 0; }

void von_ServerInit(int32_t a, int32_t b) {
  if (!Enabled()) return;
  uint16_t port = static_cast<uint16_t>(settings_Values.mp_vonport);
  Lib().SetSkyrookPort(a, b);
  // The port goes in as the setting and is read back after the call. A failed start turns it into
  // 0, which then also marks the server as unknown, even if one was known before.
  if (Lib().ServerInit2(&von_State.server, &port) != 1) port = 0;
  g_hosting = port != 0;
  von_State.serverPort = port;
  von_State.serverKnown = port != 0;
}

// The slot tables and the server's address stay as they were; the tables are cleared by the next
// von_ClientInit that starts from a stopped client.
void von_Shutdown() {
  if (!Enabled()) return;
  Lib().Shutdown();
  g_hosting = false;
  von_State.running = 0;
  von_State.sending = von_State.voxSending = 0;
}

void von_AddPlayer(int32_t slot, uint32_t ip, int32_t voiceId) {
  if (!Enabled() || !InRange(slot)) return;
  Lib().AddPlayer(slot, ip, voiceId);
}

void von_RemovePlayer(int32_t slot, int32_t b) {
  if (!Enabled() || !InRange(slot)) return;
  Lib().RemovePlayer(slot, b);
}

int32_t von_ClientInit() {
  if (!Enabled()) return 0;
  VoiceState& v = von_State;
  // A repeated call returns the port at once, before the clearing below, so mutes and names of a
  // running client survive it.
  if (v.running) return v.port;
  // Zero here means muted: von_IsMuted answers 1 for each slot until von_MutePlayer lifts the
  // mute. Reach likewise stays 0 until the library reports a list.
  std::fill(std::begin(v.notMuted), std::end(v.notMuted), uint8_t{0});
  std::fill(std::begin(v.canReach), std::end(v.canReach), uint8_t{0});
  std::fill(std::begin(v.hasVoice), std::end(v.hasVoice), uint8_t{0});
  std::memset(v.names, 0, sizeof v.names);
  v.port = static_cast<uint16_t>(settings_Values.mp_vonport);
  v.recipient = 0;
  v.lastTalker = 0;
  v.lastTalkerName[0] = 0;
  v.running = 0;
  const plat::AudioDevice* output = von_Services.soundDevice();
  // Without a sound device the client is not started and the port ends as 0. Gain and voice
  // activation are handed over only after a successful start.
  if (output != nullptr && Lib().ClientInit2(0, 0, 0, &v.port, output) == 1) {
    v.running = 1;
    Lib().SetAudioGain(v.gain);
    Lib().EnableVoxRecording(game_Options.voiceActivation);
    Lib().SetVoxThreshold(game_Options.activationLevel);
  }
  v.sending = v.voxSending = 0;
  if (!v.running) v.port = 0;
  return v.port;
}

// Returns silently while the server is unknown, so a client that learns the address later must
// call this again after von_SetServer.
void von_Register(int32_t, int32_t id) {
  if (!Running()) return;
  if (!von_State.serverKnown) return;
  // The host's own player joins no session: his client is registered with
  // the server here, at the address it sends from to the server's.
  if (g_hosting) Lib().AddPlayer(id, static_cast<uint32_t>(von_State.server.address), von_State.port);
  Lib().RegisterServer(von_State.server.address, von_State.serverPort & 0xffff);
  Lib().RegisterClient(id);
  Lib().RegisterMessageCallback(von_OnMessage);
  Lib().RegisterVuCallback(von_OnVu);
}

void von_MutePlayer(int32_t slot, int32_t mute) {
  if (!Running() || !InRange(slot)) return;
  if (mute) {
    Lib().MutePlayers(&slot, 1);
    von_State.notMuted[slot] = 0;
  } else {
    Lib().UnMutePlayers(&slot, 1);
    von_State.notMuted[slot] = 1;
  }
}

// Needs only the setting, not a started client, but a flag set before von_ClientInit starts the
// client is lost when the tables are cleared.
void von_SetPlayerHasVoice(int32_t slot, int32_t flag) {
  if (!Enabled() || !InRange(slot)) return;
  von_State.hasVoice[slot] = flag != 0;
}

void von_SelectPlayer(int32_t slot) {
  if (!Enabled() || !InRange(slot)) return;
  // Voice activation was armed for the old recipient, so it is stopped before the change. It is
  // not armed again here; that takes another von_VoxSend.
  von_VoxStop();
  von_State.recipient = slot;
}

int32_t von_PlayerHasVoice(int32_t slot) { return Enabled() && InRange(slot) ? von_State.hasVoice[slot] : 0; }
int32_t von_CanReach(int32_t slot) { return Enabled() && InRange(slot) ? von_State.canReach[slot] : 0; }
// The table holds the opposite sense, hence the negation. An invalid slot, or voice switched off,
// answers 0, which reads as not muted.
int32_t von_IsMuted(int32_t slot) { return Enabled() && InRange(slot) ? !von_State.notMuted[slot] : 0; }
int32_t von_IsSelected(int32_t slot) { return Enabled() && von_State.recipient == slot; }

void von_StartSend() {
  // The flag makes repeated calls harmless: a key held over many frames starts one transmission
  // and prints one line.
  if (!Running() || von_State.sending) return;
  Lib().PlayerSendAudio(&von_State.recipient, 1);
  hud_AddSystemLine("Beginning Transmission", -1);
  von_State.sending = 1;
}

void von_StopSend() {
  if (!Running() || !von_State.sending) return;
  Lib().StopAudio();
  von_State.sending = 0;
}

void von_VoxSend() {
  if (!Running() || von_State.voxSending) return;
  Lib().VoxPlayerSendAudio(&von_State.recipient, 1);
  von_State.voxSending = 1;
}

void von_VoxStop() {
  if (!Running() || !von_State.voxSending) return;
  Lib().VoxStopAudio();
  von_State.voxSending = 0;
}

int32_t von_GetSelectedPlayer() { return Enabled() ? von_State.recipient : 0; }
int32_t von_GetGain() { return von_State.gain; }

// Only stores the value, clamped so that 300 becomes 255; the library receives it when
// von_ClientInit next starts the client.
void von_SetGain(int32_t gain) {
  if (!Enabled()) return;
  von_State.gain = std::clamp(gain, 0, 255);
}

// Works whether or not voice is enabled. A record with item index 0 is free and is skipped, since
// its slot number may be left over.
DCB* von_FindPlayer(int32_t slot) {
  if (!InRange(slot)) return nullptr;
  DCB* organics = world_Table(kOrganics);
  for (int i = 0; i < kOrganicCount; ++i)
    if (organics[i].itemIndex != 0 && organics[i].playerSlot == slot) return &organics[i];
  return nullptr;
}

void von_UpdateNames() {
  if (!Enabled()) return;
  // Only the setting is tested above, so the library is polled even when no client has started.
  Lib().Poll();
  DCB* bySlot[kOrganicCount];
  MapPlayers(bySlot);
  for (int slot = 0; slot < kVoiceSlots; ++slot) {
    char(&stored)[16] = von_State.names[slot];
    // The map covers slots 0 to 255 while the voice tables have 1024, so the test keeps the higher
    // slots from reading past it; their names stay empty.
    const DCB* person = slot < kOrganicCount ? bySlot[slot] : nullptr;
    if (person == nullptr) {
      stored[0] = 0;
      continue;
    }
    // A slot with no stored name takes the new one and keeps its mute flag; only a direct change
    // from one name to another clears it.
    if (stored[0] == 0) {
      CopyName(stored, person->name);
    } else if (std::strncmp(stored, person->name, sizeof stored) != 0) {
      // Another player in the slot: whoever was unmuted there is not him.
      von_State.notMuted[slot] = 0;
      CopyName(stored, person->name);
    }
  }
}

void von_SetServer(int32_t handle, int32_t port) {
  von_State.server.address = handle;
  // The message carries the port as a signed 16-bit number, so 40000 arrives as -25536; the mask
  // turns it back into 40000.
  von_State.serverPort = port & 0xffff;
  von_State.serverKnown = handle != 0 && (port & 0xffff) != 0;
}

void von_KeepAlive() {
  if (!Running()) return;
  Lib().KeepAlive();
}

// With voice switched off the message goes out as constructed, without an address or port filled
// in from the state.
MsgVoiceServer von_ServerMessage() {
  MsgVoiceServer m;
  if (!Enabled()) return m;
  m.handle = von_State.server.address;
  m.port = static_cast<int16_t>(von_State.serverPort);
  return m;
}

void von_Break() {
  if (!Running()) return;
  if (von_State.lastTalkerName[0] != 0) Line("Breaking ", von_State.lastTalkerName, ".");
  Lib().Break();
}

void von_MuteLastTalker() {
  if (!Running()) return;
  if (von_State.lastTalkerName[0] != 0) Line("Muting ", von_State.lastTalkerName, ".");
  von_MutePlayer(von_State.lastTalker, 1);
}

void von_UnmuteSelected() {
  if (!Running()) return;
  von_MutePlayer(von_State.recipient, 0);
  const DCB* person = von_FindPlayer(von_State.recipient);
  // The recipient may have no record in the world at the moment; the name last stored for the slot
  // is used then, and it can be empty.
  CopyName(von_State.shownName, person != nullptr ? person->name : von_State.names[von_State.recipient]);
  Line("Unmuting ", von_State.shownName, ".");
}

void von_ShowLastTalker() {
  if (!Enabled()) return;
  if (von_State.lastTalkerName[0] != 0) Line("Last talker: ", von_State.lastTalkerName);
}

void von_SelectLastTalker() {
  if (!Enabled()) return;
  DCB* person = von_FindPlayer(von_State.lastTalker);
  // A talker who is no longer in the world cannot be selected, and the previous recipient stays.
  if (person == nullptr) return;
  von_SelectPlayer(von_State.lastTalker);
  AnnounceSelection(person);
}

void von_CycleSelected(int32_t step) {
  if (!Enabled() || step == 0) return;
  DCB* organics = world_Table(kOrganics);
  const DCB* current = von_FindPlayer(von_State.recipient);
  int at = current != nullptr ? static_cast<int>(current - organics) : 0;
  // The remainder keeps the sign of the step and bounds the move to 255 either way, so the sums
  // below cannot overflow.
  const int move = static_cast<int>(step % kOrganicCount);
  // The 256th move comes back to the start: no other voiced player.
  for (int i = 1; i < kCycleMoves; ++i) {
    // The second remainder brings negative results back into the table: from record 2 with a move
    // of -5, the sum is -3, then 253.
    at = ((at + move) % kOrganicCount + kOrganicCount) % kOrganicCount;
    DCB& d = organics[at];
    // Free records, non-players and players without voice are passed over. If nobody qualifies,
    // the loop runs out and the recipient is unchanged.
    if (d.itemIndex == 0 || !(d.flags & kDcbPlayer) || !von_State.hasVoice[d.playerSlot]) continue;
    von_State.recipient = d.playerSlot;
    AnnounceSelection(&d);
    return;
  }
}

void von_SelectPlayerDcb(DCB* person) {
  if (!Enabled() || person == nullptr) return;
  von_SelectPlayer(person->playerSlot);
  AnnounceSelection(person);
}

// What the value means depends on the type: a player slot for 1 and 17, an error code for 9, and a
// pointer to a list of slots for 11 and 12. That is why it is as wide as a pointer.
void von_OnMessage(int32_t type, intptr_t value, int32_t count) {
  VoiceState& v = von_State;
  switch (type) {
    // The comparison with the narrowed value catches wide numbers: 0x100000005 would shrink to 5
    // and pass the range test alone. The volume lowered here is raised again by type 3.
    case 1: {
      // The value later indexes the 1024-slot tables: anything else is noise.
      if (!InRange(static_cast<int32_t>(value)) || value != static_cast<int32_t>(value)) return;
      v.lastTalker = static_cast<int32_t>(value);
      const DCB* person = von_FindPlayer(v.lastTalker);
      CopyName(v.lastTalkerName, person != nullptr ? person->name : "!Unknown");
      Line("VON: Receiving voice from ", v.lastTalkerName);
      von_Services.masterVolume(236);
      return;
    }
    case 3: von_Services.masterVolume(255); return;
    case 5: hud_AddSystemLine("VON: Client is busy", -1); return;
    case 6: hud_AddSystemLine("VON: Host Unavailable", -1); return;
    case 7: hud_AddSystemLine("VON: Break received", -1); return;
    case 8:
      hud_AddSystemLine("VON: Cannot send, receiver is muted", -1);
      // Stays cleared until a later list of type 11 or 12 rewrites the whole table.
      if (InRange(v.recipient)) v.canReach[v.recipient] = 0;
      return;
    case 9:
      hud_AddSystemLine(value == plat::kVoiceRecordingInProgress ? "VON: Error - recording in progress"
                        : value == plat::kVoiceNoRecordingDevice ? "VON: Error - no recording device"
                                                                 : "VON: Error - general recording error",
                        -1);
      return;
    case 10: hud_AddSystemLine("VON: Playback error", -1); return;
    // The list is copied into the reach table during the call and the pointer is not kept.
    case 11: SetReach(reinterpret_cast<const int32_t*>(value), count, 0); return;
    case 12: SetReach(reinterpret_cast<const int32_t*>(value), count, 1); return;
    case 13: hud_AddSystemLine("VON: Error contacting player", -1); return;
    case 14: hud_AddSystemLine(count != 0 ? "VON: Received final timeout" : "VON: Received timeout", -1); return;
    case 17: {
      if (value < 0 || !InRange(static_cast<int32_t>(value))) return;
      const DCB* person = von_FindPlayer(static_cast<int32_t>(value));
      if (person == nullptr) return;
      Line("VON: ", person->name, " is trying to talk to you.");
      return;
    }
    default: return;
  }
}

void von_OnVu(int32_t level) { von_State.level = level; }

}  // namespace ks2
