// Radio dialogue: a mission's scripted radio exchanges. One dialogue file
// beside the mission ("dbf", magic "DLG0") holds named dialogues, each a run
// of spoken lines with a pause after each line and a subtitle key; the
// voices come from a sound trigger bank of the same stem (".pwf") and the
// subtitles from a string table (".bin"). Up to 16 dialogues run at once;
// the logic tick advances them, a host broadcasts every line it plays, and a
// client plays a received line at once.
//
// Dialogue file, little-endian: a 28-byte header {"DLG0", -, -, id
// definition count, their offset, dialogue count, offset of the first};
// id definitions of 32 bytes (kept, never read); then the dialogues one
// after the other, each a 52-byte header {-, name[24] at +4, line count at
// +28} and its 68-byte lines {-, voice name[24] at +4, subtitle key[24] at
// +28, u8 at +52, pause in tenths of a second (u8) at +53, three int32 at
// +56}. Counts and offsets are checked against the file, every text ends
// inside its field, and a file that fails is not loaded.
#pragma once

#include <cstdint>

#include "shooter/system/mixer.h"

namespace ks2 {

struct SndTrigBank;
struct TexttoolTable;

inline constexpr char kDlgMagic[4] = {'D', 'L', 'G', '0'};
inline constexpr int32_t kDlgHeaderSize = 28;
inline constexpr int32_t kDlgIdDefSize = 32;
inline constexpr int32_t kDlgDialogueHeaderSize = 52;
inline constexpr int32_t kDlgLineSize = 68;
inline constexpr int32_t kDlgNameField = 24;  // +4 to +28
inline constexpr int32_t kDlgKeyField = 24;   // +28 to +52
inline constexpr int kDlgPlayListSize = 16;
inline constexpr int kDlgMaxVoices = 256;
// A dialogue name as the network carries it: 8 bytes with its terminator.
inline constexpr int kDlgWireNameSize = 8;

// What a line is played with; the play hook fills direction, volume and
// pitch and may refuse.
struct DlgPlayRequest {
  const char* subtitle;
  MixSample* sample;
  uint8_t value52;  // the line's four values that nothing uses
  int32_t value56, value60, value64;
  int32_t direction;
  int32_t volume;
  uint32_t pitch;
};
using DlgPlayHook = int (*)(DlgPlayRequest* request);  // 0 refuses
using DlgSubtitleHook = void (*)(const char* text);

// The loaded dialogue: a list of nodes, each with one dialogue block (its
// header and lines as stored).
struct DlgNode {
  uint8_t* block;
  DlgNode* next;
};

struct DlgPlayEntry {
  uint8_t* block;
  int32_t nextLine;
  int32_t countdown;  // ticks
  int32_t counting;
};

struct DlgVoice {
  uint32_t playId;
  char name[kDlgNameField];
};

int dlg_LoadFile(const char* fileName);
void dlg_Free();
void dlg_SetRate(int32_t ticksPerSecond);
void dlg_SetPlayHook(DlgPlayHook hook);
void dlg_SetSubtitleHook(DlgSubtitleHook hook);
void dlg_PlayNumber(int32_t n);
int dlg_Start(const char* name);
int dlg_Stop(const char* name);
void dlg_Update(int frameDrawn);
// A line from the network: a name of at most 7 characters within its 8
// bytes and a line below the dialogue's count, else nothing happens.
void dlg_PlayLine(const char* name, int32_t line);
void dlg_ClearPlayList();
void dlg_PruneVoices();

// The program's hooks: the dialogue volume setting (0 refuses) and the HUD
// chat list.
int dlg_GamePlayHook(DlgPlayRequest* request);
void dlg_GameSubtitleHook(const char* text);

// What tests look at.
const DlgNode* dlg_Dialogues();
int dlg_PlayListCount();
const DlgPlayEntry* dlg_PlayList();
int dlg_VoiceCount();
const DlgVoice* dlg_Voices();
SndTrigBank* dlg_Bank();
const TexttoolTable* dlg_Subtitles();
// Forgets everything without freeing (tests whose pools were reset).
void dlg_ResetState();

}  // namespace ks2
