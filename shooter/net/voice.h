// Voice chat: the program's layer over the voice library. Players of a lobby
// game talk to one chosen recipient at a time; this keeps the switch, the
// server and client start, the per-slot tables, the recipient and the last
// talker, the user's voice commands and the library's callbacks, which the
// library queues and von_UpdateNames delivers on the window thread.
#pragma once

#include <cstdint>

#include "platform/voxline/voxline.h"

namespace ks2 {

struct DCB;
struct MsgVoiceServer;

inline constexpr int kVoiceSlots = 1024;

struct VoiceState {
  int32_t running = 0;
  int32_t sending = 0;     // push-to-talk
  int32_t voxSending = 0;  // voice activation armed
  int32_t recipient = 0;
  int32_t lastTalker = 0;
  char lastTalkerName[16] = {};
  char shownName[16] = {};
  int32_t gain = 127;
  int32_t level = 0;  // the input level of the last recorded frame
  uint16_t port = 0;  // the voice port: the setting, then the one the library bound
  plat::VoiceServerRecord server;
  int32_t serverPort = 0;
  int32_t serverKnown = 0;  // message 83 arrived with an address
  uint8_t hasVoice[kVoiceSlots] = {};
  uint8_t canReach[kVoiceSlots] = {};
  uint8_t notMuted[kVoiceSlots] = {};
  char names[kVoiceSlots][16] = {};
};
extern VoiceState von_State;

// What the layer reaches outside: the library and the program's sound output
// (the ring path's platform device). Tests put fakes in place.
struct VoiceServices {
  plat::VoiceLibrary& (*library)();
  const plat::AudioDevice* (*soundDevice)();
  void (*masterVolume)(int32_t volume);  // lowered while a voice is heard
};
extern VoiceServices von_Services;
void von_ResetServices();

// The switch is the setting "von_enabled"; every operation does nothing
// while it is 0.
void von_SetEnabled(int32_t flag);
void von_ServerInit(int32_t a, int32_t b);
void von_Shutdown();
void von_AddPlayer(int32_t slot, uint32_t ip, int32_t voiceId);
void von_RemovePlayer(int32_t slot, int32_t b);
// Starts the voice client (lobby games, before hosting or joining). The
// voice id for the join record: the client's port, 0 when it did not start.
int32_t von_ClientInit();
void von_Register(int32_t slot, int32_t id);
void von_MutePlayer(int32_t slot, int32_t mute);
void von_SetPlayerHasVoice(int32_t slot, int32_t flag);
void von_SelectPlayer(int32_t slot);
int32_t von_PlayerHasVoice(int32_t slot);
int32_t von_CanReach(int32_t slot);
int32_t von_IsMuted(int32_t slot);
int32_t von_IsSelected(int32_t slot);
void von_StartSend();
void von_StopSend();
void von_VoxSend();
void von_VoxStop();
int32_t von_GetSelectedPlayer();
int32_t von_GetGain();
void von_SetGain(int32_t gain);
// Once per client step: the library's queued callbacks, then the names.
void von_UpdateNames();
DCB* von_FindPlayer(int32_t slot);

// The client session's entries: message 83 and the lobby keep-alive.
void von_SetServer(int32_t handle, int32_t port);
void von_KeepAlive();
// What the server sends as message 83.
MsgVoiceServer von_ServerMessage();

// The user's commands.
void von_Break();
void von_MuteLastTalker();
void von_UnmuteSelected();
void von_ShowLastTalker();
void von_SelectLastTalker();
void von_CycleSelected(int32_t step);
void von_SelectPlayerDcb(DCB* person);

// The library's callbacks (delivered on the window thread).
void von_OnMessage(int32_t type, intptr_t value, int32_t count);
void von_OnVu(int32_t level);

}  // namespace ks2
