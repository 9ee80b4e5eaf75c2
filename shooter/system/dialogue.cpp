/*
 * Loads one dialogue file into memory and plays its lines on the logic tick. dlg_LoadFile fills
 * g_state with the dialogue blocks, the voice bank and the subtitle table; dlg_Start queues a
 * dialogue, and each dlg_Update plays the lines that are due through PlayLine, hands them to the
 * server and waits out the pauses. Lines received by name enter through dlg_PlayLine and skip the
 * queue. The play list points into the loaded blocks, so it is emptied before they are freed. The
 * rate and the two hooks live outside g_state and survive a reload.
 */
#include "shooter/system/dialogue.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/bytes.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/server.h"
#include "shooter/render/chat.h"
#include "shooter/render/render_modules.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sndtrig.h"
#include "shooter/system/sound.h"
#include "shooter/system/texttool.h"

namespace ks2 {
namespace {

// Owns the id definitions, the nodes with their blocks, the bank and the subtitle table, all
// released by dlg_Free. The play list only borrows block pointers. The first playCount and
// voiceCount entries of the two arrays are in use.
struct DialogueState {
  uint8_t* idDefs = nullptr;
  DlgNode* first = nullptr;
  SndTrigBank bank{};
  TexttoolTable* subtitles = nullptr;
  std::array<DlgPlayEntry, kDlgPlayListSize> playList{};
  int playCount = 0;
  std::array<DlgVoice, kDlgMaxVoices> voices{};
  int voiceCount = 0;
};
DialogueState g_state;
// Ticks per second. While it is 0 every pause works out as 0 ticks, so lines follow each other on
// successive updates.
int32_t g_rate = 0;
DlgPlayHook g_playHook = nullptr;
DlgSubtitleHook g_subtitleHook = nullptr;

int32_t ReadI32(const uint8_t* at) {
  plat::ByteReader r(at, 4);
  return r.i32();
}
const char* DialogueName(const uint8_t* block) { return reinterpret_cast<const char*>(block + 4); }
int32_t LineCount(const uint8_t* block) { return ReadI32(block + 28); }
const uint8_t* LineAt(const uint8_t* block, int32_t line) {
  return block + kDlgDialogueHeaderSize + static_cast<size_t>(line) * kDlgLineSize;
}

// A short read counts as a failure, so no block is used half filled.
bool ReadExactly(void* buffer, int32_t n) { return file_Read(buffer, n) == n; }

// The file's dialogues into their blocks; false on damage or no memory.
bool ReadDialogues(int32_t fileSize) {
  uint8_t header[kDlgHeaderSize];
  if (!ReadExactly(header, kDlgHeaderSize) || std::memcmp(header, kDlgMagic, 4) != 0) return false;
  plat::ByteReader r(header + 12, kDlgHeaderSize - 12);
  const int32_t idCount = r.i32(), idOffset = r.i32(), dialogueCount = r.i32(), dialogueOffset = r.i32();
  if (!r.ok() || idCount < 0 || idOffset < 0 || dialogueCount < 0 || dialogueOffset < 0) return false;
  // The sums are made in 64 bits, so a huge count from the file cannot wrap round and pass the
  // check.
  if (int64_t{idOffset} + int64_t{idCount} * kDlgIdDefSize > fileSize) return false;
  if (int64_t{dialogueOffset} + int64_t{dialogueCount} * kDlgDialogueHeaderSize > fileSize) return false;

  const size_t idBytes = static_cast<size_t>(idCount) * kDlgIdDefSize;
  // A file without id definitions still asks for one byte, so a null pointer can only mean that
  // memory ran out.
  g_state.idDefs = static_cast<uint8_t*>(mem_GetMemEx(idBytes ? idBytes : 1, 4, 0, "DlgMgr IDDEFS"));
  if (!g_state.idDefs) return false;
  if (idBytes && (file_Seek(idOffset, 0) != idOffset || !ReadExactly(g_state.idDefs, static_cast<int32_t>(idBytes))))
    return false;

  int64_t position = dialogueOffset;
  // Points at the link to fill next, so nodes are appended and the list keeps the file's order.
  DlgNode** link = &g_state.first;
  for (int32_t d = 0; d < dialogueCount; ++d) {
    uint8_t top[kDlgDialogueHeaderSize];
    if (position + kDlgDialogueHeaderSize > fileSize) return false;
    if (file_Seek(static_cast<int32_t>(position), 0) != position || !ReadExactly(top, kDlgDialogueHeaderSize))
      return false;
    // The header is read first for its line count, which gives the block size: 3 lines make 52 + 3
    // * 68 = 256 bytes. The whole dialogue, header included, is then read again into its block.
    const int32_t lines = ReadI32(top + 28);
    const int64_t size = kDlgDialogueHeaderSize + int64_t{lines} * kDlgLineSize;
    if (lines < 0 || position + size > fileSize) return false;
    auto* node = static_cast<DlgNode*>(mem_GetMemEx(sizeof(DlgNode), 8, 0, "_DLGPTR"));
    if (!node) return false;
    *node = DlgNode{};
    *link = node;
    // The node is cleared and linked before its block is requested, so that dlg_Free finds it,
    // with a null block, when a later step fails.
    link = &node->next;
    node->block = static_cast<uint8_t*>(mem_GetMemEx(static_cast<size_t>(size), 4, 0, "MEMORY DIALOG"));
    if (!node->block) return false;
    if (file_Seek(static_cast<int32_t>(position), 0) != position ||
        !ReadExactly(node->block, static_cast<int32_t>(size)))
      return false;
    // Every text ends inside its field.
    node->block[4 + kDlgNameField - 1] = 0;
    for (int32_t l = 0; l < lines; ++l) {
      uint8_t* line = node->block + kDlgDialogueHeaderSize + static_cast<size_t>(l) * kDlgLineSize;
      line[4 + kDlgNameField - 1] = 0;
      line[28 + kDlgKeyField - 1] = 0;
    }
    position += size;
  }
  return true;
}

// The comparison is exact, and of two dialogues with one name the earlier in the file is found.
uint8_t* FindDialogue(const char* name) {
  for (DlgNode* n = g_state.first; n; n = n->next)
    if (std::strcmp(DialogueName(n->block), name) == 0) return n->block;
  return nullptr;
}

// The subtitle of a key ending in "_" and a number: that entry of the table.
const char* Subtitle(const char* key) {
  if (!g_state.subtitles) return nullptr;
  // The last underscore counts: "a_b_12" gives entry 12. A key without an underscore, or with
  // nothing after it, has no subtitle.
  const char* underscore = std::strrchr(key, '_');
  if (!underscore || !underscore[1]) return nullptr;
  const unsigned long index = std::strtoul(underscore + 1, nullptr, 10);
  const TexttoolEntry* entry = texttool_GetEntry(g_state.subtitles, static_cast<uint32_t>(index));
  return entry ? entry->text : nullptr;
}

// Shared by the tick and by received lines. The hook runs before anything is heard or shown, so
// its refusal drops both voice and subtitle; without a hook, direction, volume and pitch stay 0. A
// line with no sample still shows its subtitle.
void PlayLine(const uint8_t* block, int32_t line) {
  const uint8_t* l = LineAt(block, line);
  const char* voice = reinterpret_cast<const char*>(l + 4);
  DlgPlayRequest request{};
  request.sample = sndtrig_GetSample(voice, &g_state.bank);
  request.subtitle = Subtitle(reinterpret_cast<const char*>(l + 28));
  request.value52 = l[52];
  request.value56 = ReadI32(l + 56);
  request.value60 = ReadI32(l + 60);
  request.value64 = ReadI32(l + 64);
  if (g_playHook && !g_playHook(&request)) return;
  if (request.sample) {
    const uint32_t id = snd_PlaySample(request.sample, request.direction, request.volume, request.pitch);
    // With the table full the voice still plays but is not recorded, so dlg_PruneVoices will not
    // release its sample on its account.
    if (g_state.voiceCount < kDlgMaxVoices) {
      DlgVoice& v = g_state.voices[static_cast<size_t>(g_state.voiceCount++)];
      v.playId = id;
      std::snprintf(v.name, sizeof v.name, "%s", voice);
    }
  }
  if (request.subtitle && g_subtitleHook) g_subtitleHook(request.subtitle);
}

// Closes the gap by moving later entries down, which keeps their order. The index must be below
// playCount.
void RemoveEntry(int index) {
  for (int i = index; i + 1 < g_state.playCount; ++i)
    g_state.playList[static_cast<size_t>(i)] = g_state.playList[static_cast<size_t>(i + 1)];
  g_state.playList[static_cast<size_t>(--g_state.playCount)] = DlgPlayEntry{};
}

}  // namespace

int dlg_LoadFile(const char* fileName) {
  // The old dialogue goes first, so a failed load leaves nothing loaded rather than the previous
  // file.
  dlg_Free();
  if (!fileName || !fileName[0] || file_OpenEx(fileName) < 0) return 0;
  const int32_t size = file_Seek(0, 2);
  const bool ok = size >= kDlgHeaderSize && file_Seek(0, 0) == 0 && ReadDialogues(size);
  file_Close();
  if (!ok) {
    dlg_Free();
    return 0;
  }
  char stem[160];
  std::snprintf(stem, sizeof stem, "%s", fileName);
  // The stem ends at the first dot: "m01.dbf" leads to "m01.pwf" and "m01.bin". The outcome of
  // loading these two does not change the return value.
  if (char* dot = std::strchr(stem, '.')) *dot = '\0';
  char name[176];
  std::snprintf(name, sizeof name, "%s.pwf", stem);
  sndtrig_LoadBankNoOwner(name, &g_state.bank);
  std::snprintf(name, sizeof name, "%s.bin", stem);
  g_state.subtitles = texttool_Load(name);
  g_state.voiceCount = 0;
  return 1;
}

// Also cleans up after a load that failed half way, hence the null checks. It may be called with
// nothing loaded.
void dlg_Free() {
  dlg_ClearPlayList();
  g_state.voiceCount = 0;
  if (g_state.idDefs) mem_FreeMem(g_state.idDefs);
  for (DlgNode* n = g_state.first; n;) {
    // The link is read before the node that holds it is freed.
    DlgNode* next = n->next;
    if (n->block) mem_FreeMem(n->block);
    mem_FreeMem(n);
    n = next;
  }
  sndtrig_FreeBank(&g_state.bank);
  if (g_state.subtitles) mem_FreeMem(g_state.subtitles);
  g_state = DialogueState{};
}

void dlg_SetRate(int32_t ticksPerSecond) { g_rate = ticksPerSecond; }
void dlg_SetPlayHook(DlgPlayHook hook) { g_playHook = hook; }
void dlg_SetSubtitleHook(DlgSubtitleHook hook) { g_subtitleHook = hook; }

// Number 7 starts "dlg007"; 0 stands for no dialogue.
void dlg_PlayNumber(int32_t n) {
  if (n == 0) return;
  char name[16];
  std::snprintf(name, sizeof name, "dlg%03i", n);
  dlg_Start(name);
}

int dlg_Start(const char* name) {
  if (!name) return 0;
  uint8_t* block = FindDialogue(name);
  if (!block || g_state.playCount >= kDlgPlayListSize) return 0;
  g_state.playList[static_cast<size_t>(g_state.playCount++)] = DlgPlayEntry{block, 0, 0, 0};
  return 1;
}

// Removes the first entry of that name only; a second run of the same dialogue goes on, and a
// voice already started is not cut off.
int dlg_Stop(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < g_state.playCount; ++i)
    if (std::strcmp(DialogueName(g_state.playList[static_cast<size_t>(i)].block), name) == 0) {
      RemoveEntry(i);
      return 1;
    }
  return 0;
}

void dlg_Update(int frameDrawn) {
  for (int i = 0; i < g_state.playCount;) {
    DlgPlayEntry& e = g_state.playList[static_cast<size_t>(i)];
    // A pause starts to count only after an update with frameDrawn set, and that update itself
    // takes nothing off. The update that brings the countdown to 0 plays nothing either; the line
    // comes on the next one.
    if (e.countdown != 0) {
      if (e.counting)
        --e.countdown;
      else if (frameDrawn)
        e.counting = 1;
      ++i;
      continue;
    }
    const int32_t b = e.nextLine, lines = LineCount(e.block);
    if (b < lines) {
      PlayLine(e.block, b);
      server_PlayDialogueLine(DialogueName(e.block), b);
    }
    // The pause of the last line is not waited for: the entry leaves in the same update. A
    // dialogue without lines leaves here too, having played nothing.
    if (b < lines - 1) {
      e.nextLine = b + 1;
      // Tenths of a second into ticks: a pause of 15 at 60 ticks per second gives 15 * 60 / 10 =
      // 90. The byte is the pause after line b, the one just played.
      e.countdown = LineAt(e.block, b)[53] * g_rate / 10;
      e.counting = 0;
      ++i;
    } else {
      // The finished entry itself leaves, even when the same dialogue runs
      // twice; the next entry takes its place.
      RemoveEntry(i);
    }
  }
  dlg_PruneVoices();
}

// Plays at once, without touching the play list or calling the server, so a received line is not
// sent on from here.
void dlg_PlayLine(const char* name, int32_t line) {
  if (!name) return;
  const size_t n = strnlen(name, kDlgWireNameSize);
  if (n == kDlgWireNameSize) return;  // no terminator inside the field
  char bounded[kDlgWireNameSize];
  std::memcpy(bounded, name, n + 1);
  const uint8_t* block = FindDialogue(bounded);
  if (!block || line < 0 || line >= LineCount(block)) return;
  PlayLine(block, line);
}

void dlg_ClearPlayList() {
  g_state.playList = {};
  g_state.playCount = 0;
}

// Drops voices that have ended and releases their samples. Of two ended voices with one name, the
// first is removed without freeing, since the second still refers to the sample; the second then
// frees it.
void dlg_PruneVoices() {
  for (int i = 0; i < g_state.voiceCount;) {
    DlgVoice& v = g_state.voices[static_cast<size_t>(i)];
    if (snd_IsVoicePlaying(v.playId)) {
      ++i;
      continue;
    }
    bool shared = false;
    for (int j = 0; j < g_state.voiceCount; ++j)
      if (j != i && std::strcmp(g_state.voices[static_cast<size_t>(j)].name, v.name) == 0) shared = true;
    if (!shared) {
      SndTrigSound* sound = sndtrig_FindSound(v.name, &g_state.bank);
      if (sound && sound->sample) {
        mem_FreeMem(sound->sample);
        // Cleared together with the loaded mark, so the bank does not keep a pointer to freed
        // memory.
        sound->sample = nullptr;
        sound->loaded = 0;
      }
    }
    // The last voice fills the hole, so order is not kept, and i stays put to examine the voice
    // moved in.
    v = g_state.voices[static_cast<size_t>(--g_state.voiceCount)];
  }
}

// A setting of 256 gives volume 255 and 128 gives 127; a setting of 0 refuses, which in PlayLine
// silences the line and hides its subtitle as well.
int dlg_GamePlayHook(DlgPlayRequest* request) {
  const int32_t setting = game_Options.ambientLevel;
  if (setting == 0) return 0;
  request->direction = 0;
  request->volume = setting * 255 / 256;
  request->pitch = 0x10000;
  return 1;
}

void dlg_GameSubtitleHook(const char* text) {
  if (text && text[0]) hud_AddChatLine(text, -1);
}

const DlgNode* dlg_Dialogues() { return g_state.first; }
int dlg_PlayListCount() { return g_state.playCount; }
const DlgPlayEntry* dlg_PlayList() { return g_state.playList.data(); }
int dlg_VoiceCount() { return g_state.voiceCount; }
const DlgVoice* dlg_Voices() { return g_state.voices.data(); }
SndTrigBank* dlg_Bank() { return &g_state.bank; }
const TexttoolTable* dlg_Subtitles() { return g_state.subtitles; }
// Unlike dlg_Free, this also forgets the rate and both hooks, so they must be set again.
void dlg_ResetState() {
  g_state = DialogueState{};
  g_rate = 0;
  g_playHook = nullptr;
  g_subtitleHook = nullptr;
}

}  // namespace ks2
