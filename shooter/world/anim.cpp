// The animation cache, the players and the PlayAnim maps.
#include "shooter/world/anim.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/bytes.h"
#include "shooter/system/bmimage.h"
#include "shooter/system/def.h"
#include "shooter/system/diag.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {

namespace {

// Loads animation files and name maps into fixed tables and plays their frames one step at a time.
// anim_FindFile hands out a cached file, anim_NewPlayer ties a player to it, dcb_SetAnimation
// picks a sequence through the person's PlayAnim map, and anim_Step advances the frame and
// publishes its movement. Players keep raw pointers into a file's data block and sequence list, so
// a file must not be cleared while a player uses it. The links between sequences are checked at
// load, which lets stepping follow them unchecked.
AnimFile g_files[kAnimFileMax];
int g_fileCount = 0;
Animator g_players[kAnimPlayerMax];
PlayAnimMap g_maps[kPlayAnimMapMax];
int g_mapCount = 0;
PlayAnimMap* g_loading = nullptr;  // the map playanim_Load fills

// Ignores case. The loop stops at the end of the shorter string, so the last comparison is true
// only if both ended together: "run" against "runs" compares 0 with 's' and fails.
bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The name cut at its first '.' (and to 15 characters).
void BaseName(char (&out)[16], const char* name) {
  // A null name gives an empty string. Names that agree in their first 15 characters count as the
  // same cache entry.
  size_t n = 0;
  for (; name && name[n] && name[n] != '.' && n < sizeof out - 1; ++n) out[n] = name[n];
  out[n] = 0;
}

void Row(AnimName* rows, int number, const char* name, int direction, float f1, float f2, int flags) {
  AnimName& r = rows[number];
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.number = number;
  r.direction = direction;
  r.factor1 = f1;
  r.factor2 = f2;
  r.flags = flags;
}

// The static rows start zeroed, so a number without a Row call keeps an empty name and MapLine
// passes over it. The numbers index PlayAnimMap::entries, so moving a row changes which entry its
// name fills.
AnimName* BuildNames() {
  static AnimName rows[kAnimNumbers] = {};
  char name[32];
  Row(rows, 0, "Null", 0, 1, 1, 0);
  static const char* const kHolds[] = {"1HW", "2HW", "SLW", "SCW", "BIN", "SWTCH", "KNIFE"};
  for (int i = 0; i < 7; ++i) {
    std::snprintf(name, sizeof name, "Standing_%s", kHolds[i]);
    Row(rows, 1 + i, name, 0, 1, 1, 0);
    std::snprintf(name, sizeof name, "Crouched_%s", kHolds[i]);
    Row(rows, 100 + i, name, 0, 0.5f, 1, 0);
    std::snprintf(name, sizeof name, "Prone_%s", kHolds[i]);
    Row(rows, 110 + i, name, 0, 0.08f, 1, 0);
  }
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "Standing_S_%s", kHolds[i]);
    Row(rows, 10 + i, name, 0, 1, 1, 2);
  }
  Row(rows, 14, "Standing_S_KNIFE", 0, 1, 1, 0);
  static const char* const kLadder[] = {"Ladder_Stand", "Ladder_Up", "Ladder_Down", "Ladder_Left", "Ladder_Right"};
  static constexpr int kLadderDir[] = {0, 0, 4, 1, 7};
  for (int i = 0; i < 5; ++i) Row(rows, 15 + i, kLadder[i], kLadderDir[i], 1, 1, 0);
  static const char* const kSuffix[] = {"", "_1HW", "_2HW", "_S_1HW", "_S_2HW"};
  // Eight directions per suffix: f = 3, d = 5 puts Walking5_S_1HW at 20 + 24 + 5 = 49 and
  // Running5_S_1HW at 89. The walking block ends at 59, right before the running one.
  for (int f = 0; f < 5; ++f)
    for (int d = 0; d < 8; ++d) {
      std::snprintf(name, sizeof name, "Walking%d%s", d, kSuffix[f]);
      Row(rows, 20 + 8 * f + d, name, d, 2, 2, 0);
      std::snprintf(name, sizeof name, "Running%d%s", d, kSuffix[f]);
      Row(rows, 60 + 8 * f + d, name, d, 4, 4, 0);
    }
  for (int d = 0; d < 8; ++d) {
    std::snprintf(name, sizeof name, "Crawling_CR%d", d);
    Row(rows, 120 + d, name, d, 0.2f, 1.2f, 0);
  }
  static const char* const kJumps[] = {"Jumping_1HW", "Jumping_2HW", "Jumping_S_1HW", "Jumping_S_2HW"};
  for (int i = 0; i < 4; ++i) Row(rows, 130 + i, kJumps[i], 0, 4, 4, 0);
  Row(rows, 140, "Floating", 0, 0.2f, 2, 0);
  Row(rows, 141, "Swimming", 0, 0.2f, 2, 0);
  Row(rows, 150, "Parachute", 0, 1, 1, 0);
  static constexpr char kSides[] = {'F', 'L', 'B', 'R'};
  for (int p = 1; p <= 15; ++p)
    for (int s = 0; s < 4; ++s) {
      std::snprintf(name, sizeof name, "Death_B_P%02dD%c", p, kSides[s]);
      Row(rows, 170 + 4 * (p - 1) + s, name, 0, 1, 1, 0);
    }
  for (int s = 0; s < 4; ++s) {
    std::snprintf(name, sizeof name, "Death_G_D%c", kSides[s]);
    Row(rows, 230 + s, name, 0, 1, 1, 1);
  }
  Row(rows, 234, "Death_Water", 0, 1, 1, 0);
  Row(rows, 235, "Death_Fire", 0, 1, 1, 1);
  Row(rows, 236, "Death_Parachute", 0, 1, 1, 0);
  Row(rows, 237, "Death_Splat", 0, 1, 1, 0);
  return rows;
}

// A float factor as 16.16, truncated.
int32_t Fixed(float f) { return static_cast<int32_t>(f * 65536.0f); }

// Checks the counts and indexes of a file's data against its size and fills
// the sequence list; false for a malformed file.
bool ReadSequences(AnimFile* file) {
  plat::ByteReader r(file->data, static_cast<size_t>(file->dataSize));
  // The count comes from the file, so it is widened to 64 bits; a huge value then fails the size
  // test instead of wrapping in the multiplication.
  const int64_t count = file->sequenceCount;
  if (count < 1 || count * kAnimSequenceSize > file->dataSize) return false;
  file->sequences.resize(static_cast<size_t>(count));
  // Frames follow the sequence headers, one sequence after another. With two sequences in 500
  // bytes the frames start at 56 and the first may have at most 444 / 88 = 5; if it has 3, the
  // second starts at 320 and may have at most 2.
  int64_t offset = count * kAnimSequenceSize;
  for (AnimSequence& s : file->sequences) {
    s.frameCount = r.i32();
    r.Skip(4);
    s.next = r.i32();
    s.nextStart = r.i32();
    r.Skip(12);
    if (!r.ok() || s.frameCount < 1 || s.frameCount > (file->dataSize - offset) / kAnimFrameSize) return false;
    s.firstFrame = static_cast<int32_t>(offset);
    offset += int64_t{s.frameCount} * kAnimFrameSize;
  }
  // This needs a second pass, because `next` may name a sequence further down whose frame count is
  // known only after the first loop.
  for (const AnimSequence& s : file->sequences)
    if (s.next < 0 || s.next >= count || s.nextStart < 0 || s.nextStart >= file->sequences[s.next].frameCount)
      return false;
  return true;
}

// Drops the data pointer without freeing the block, so the owner must free it first.
void ClearEntry(AnimFile* entry) {
  entry->name[0] = 0;
  entry->data = nullptr;
  entry->dataSize = 0;
  entry->sequenceCount = 0;
  entry->sequences.clear();
}

const uint8_t* FrameAt(const AnimFile* file, const AnimSequence* s, int32_t frame) {
  return file->data + s->firstFrame + static_cast<ptrdiff_t>(frame) * kAnimFrameSize;
}

// Takes one map line: animation name, sequence number, then optionally a speed and the word
// override. It reaches the map through g_loading, as the callback gets only tokens and a line
// number. A token starting with '/' ends the useful part. A name given twice keeps the values of
// its last line.
int MapLine(TokenList* tokens, int line) {
  if (!tokens || !g_loading) return 0;
  const AnimName* names = anim_Names();
  const AnimName* row = nullptr;
  for (int i = 0; i < kAnimNumbers && !row; ++i)
    if (names[i].name[0] && SameWord(names[i].name, tokens->tokens[0])) row = &names[i];
  if (!row || tokens->count < 2 || tokens->tokens[1][0] == '/') {
    char text[64];
    std::snprintf(text, sizeof text, "PlayAnim.Def - Error on line %i", line);
    log_Error(text);
    return 0;
  }
  PlayAnimEntry& e = g_loading->entries[row->number];
  e.direction = row->direction;
  e.factor1 = Fixed(row->factor1);
  e.factor2 = Fixed(row->factor2);
  e.flags = row->flags;
  e.sequence = static_cast<int32_t>(std::strtol(tokens->tokens[1], nullptr, 10));
  e.speed = 0;
  e.override = 0;
  if (tokens->count > 2 && tokens->tokens[2][0] != '/') {
    // The range test precedes the cast because converting a double that does not fit int32_t is
    // undefined; such values and NaN give 0. "1.5" becomes 98304, which playanim_Load then divides
    // down to 3276.
    const double v = std::strtod(tokens->tokens[2], nullptr) * 65536.0;
    e.speed = v > -2147483648.0 && v < 2147483647.0 ? static_cast<int32_t>(v) : 0;
    if (tokens->count > 3 && tokens->tokens[3][0] != '/' && SameWord(tokens->tokens[3], "override")) e.override = 1;
  }
  return 0;
}

}  // namespace

const AnimName* anim_Names() {
  static const AnimName* rows = BuildNames();
  return rows;
}

AnimFrame anim_ReadFrame(const uint8_t* frame) {
  plat::ByteReader r(frame, kAnimFrameSize);
  AnimFrame f{};
  r.Seek(68);
  f.footHeight = r.i16();
  r.Seek(72);
  f.dx = r.i16();
  f.dy = r.i16();
  f.dz = r.i16();
  f.event = r.i8();
  r.Seek(84);
  f.value = r.i32();
  return f;
}

// Frees nothing, so loaded files need anim_FreeAll instead. The players are wiped along with the
// files because their pointers lead into the cleared entries.
void anim_Reset() {
  for (AnimFile& f : g_files) ClearEntry(&f);
  g_fileCount = 0;
  std::memset(g_players, 0, sizeof g_players);
  std::memset(g_maps, 0, sizeof g_maps);
  g_mapCount = 0;
}

void anim_FreeAll() {
  for (int i = 0; i < g_fileCount; ++i)
    if (g_files[i].data) mem_FreeMem(g_files[i].data);
  anim_Reset();
}

int anim_FileCount() { return g_fileCount; }

// Expects an entry that owns no data, since ClearEntry would lose the block. The file calls take
// no handle, so each way out after a successful open closes the file. On failure the entry is left
// empty.
int anim_LoadFile(AnimFile* entry, const char* name) {
  ClearEntry(entry);
  if (file_OpenEx(name) < 0) return 0;
  uint8_t header[kAnimHeaderSize];
  if (file_Read(header, kAnimHeaderSize) != kAnimHeaderSize) {
    file_Close();
    return 0;
  }
  plat::ByteReader r(header, sizeof header);
  const bool magic = header[0] == 'K' && header[1] == 'S' && header[2] == 'A';
  r.Seek(4);
  const int32_t version = r.i32();
  r.Seek(44);
  const int32_t size = r.i32();
  r.Seek(52);
  const int32_t count = r.i32();
  if (!magic || version != 1 || size <= 0) {
    file_Close();
    return 0;
  }
  auto* data = static_cast<uint8_t*>(mem_GetMemEx(static_cast<size_t>(size), 16, 0, bmimage_Tag(name)));
  if (!data) {
    file_Close();
    return 0;
  }
  const int32_t got = file_Read(data, size);
  file_Close();
  entry->data = data;
  entry->dataSize = size;
  entry->sequenceCount = count;
  if (got != size || !ReadSequences(entry)) {
    mem_FreeMem(data);
    ClearEntry(entry);
    return 0;
  }
  BaseName(entry->name, name);
  return 1;
}

AnimFile* anim_FindFile(const char* name) {
  char base[16];
  BaseName(base, name);
  for (int i = 0; i < g_fileCount; ++i)
    if (g_files[i].data && SameWord(g_files[i].name, base)) return &g_files[i];
  if (g_fileCount >= kAnimFileMax) {
    char text[64];
    std::snprintf(text, sizeof text, "Too many animation files, %s not loaded", base);
    log_Error(text);
    return nullptr;
  }
  char path[24];
  std::snprintf(path, sizeof path, "%s.ksa", base);
  // A file that does not load takes no entry.
  if (!anim_LoadFile(&g_files[g_fileCount], path)) return nullptr;
  return &g_files[g_fileCount++];
}

// Starts at frame 0 of sequence 0, which exists because ReadSequences refuses a file without
// sequences. Returns null when no player is free.
Animator* anim_NewPlayer(AnimFile* file) {
  if (!file || !file->data) return nullptr;
  for (Animator& p : g_players)
    if (!p.file) {
      p = Animator{};
      p.file = file;
      p.sequenceRef = &file->sequences[0];
      p.current = FrameAt(file, p.sequenceRef, 0);
      return &p;
    }
  return nullptr;
}

void anim_ClearPlayer(Animator* player) {
  if (player) *player = Animator{};
}

int anim_Step(DCB* dcb) {
  Animator* p = dcb ? dcb->animator : nullptr;
  if (!p || !p->file) return 0;
  const AnimSequence* s = p->sequenceRef;
  if (++p->frame < s->frameCount) {
    p->current = FrameAt(p->file, s, p->frame);
    const AnimFrame f = anim_ReadFrame(p->current);
    // Frame movement is in 1/4096 units; times 16 it is 16.16, so 2048 becomes 32768, half a unit.
    p->dx = f.dx * 16;
    p->dy = f.dy * 16;
    p->dz = f.dz * 16;
    p->value = f.value;
  } else {
    p->sequence = s->next;
    p->sequenceRef = &p->file->sequences[static_cast<size_t>(s->next)];
    p->frame = s->nextStart;
    p->current = FrameAt(p->file, p->sequenceRef, p->frame);
    // The step that changes sequence moves the person nowhere, even if the frame it lands on
    // carries movement; that frame's event is still returned.
    p->dx = p->dy = p->dz = 0;
    p->value = 0;
  }
  return anim_ReadFrame(p->current).event;
}

void dcb_SetAnimation(DCB* dcb, int32_t number, int32_t startFrame) {
  Animator* p = dcb ? dcb->animator : nullptr;
  const auto* map = dcb && dcb->itemDef ? static_cast<const PlayAnimMap*>(dcb->itemDef->playAnim) : nullptr;
  if (!p || !p->file || !map || number < 0 || number >= kAnimNumbers) return;
  // An animation the map file does not mention has a zeroed entry and so selects sequence 0.
  const int32_t sequence = map->entries[number].sequence;
  // A map naming a sequence or frame the file lacks leaves the animation as it is.
  if (sequence < 0 || sequence >= p->file->sequenceCount) return;
  const AnimSequence* s = &p->file->sequences[static_cast<size_t>(sequence)];
  if (startFrame < 0 || startFrame >= s->frameCount) return;
  p->sequence = sequence;
  p->sequenceRef = s;
  p->frame = startFrame;
  p->current = FrameAt(p->file, s, startFrame);
}

// Fills the next free map in place and counts it only after a good read, so a failed load leaves
// the slot for the next one. MapLine writes wherever g_loading points, so maps must be loaded one
// at a time.
PlayAnimMap* playanim_Load(const char* path, uint32_t key) {
  if (g_mapCount >= kPlayAnimMapMax) return nullptr;
  PlayAnimMap* map = &g_maps[g_mapCount];
  std::memset(map, 0, sizeof *map);
  g_loading = map;
  const int result = def_ReadFile(path, MapLine, key);
  g_loading = nullptr;
  if (result == 1 || result == 2) {
    char text[96];
    std::snprintf(text, sizeof text, result == 1 ? "Unable to load %s" : "Out of Memory loading %s", path);
    log_Error(text);
    std::memset(map, 0, sizeof *map);
    return nullptr;
  }
  // Done once per load: the speed is divided by 30 and the direction moves to the top three bits,
  // so 4 becomes 0x80000000, half a turn. The shift is unsigned because that result does not fit a
  // positive int32_t.
  for (PlayAnimEntry& e : map->entries) {
    e.speed /= 30;
    e.direction = static_cast<int32_t>(static_cast<uint32_t>(e.direction) << 29);
  }
  BaseName(map->name, path);
  ++g_mapCount;
  return map;
}

PlayAnimMap* playanim_Find(const char* name, uint32_t key) {
  char base[16];
  BaseName(base, name);
  for (int i = 0; i < g_mapCount; ++i)
    if (SameWord(g_maps[i].name, base)) return &g_maps[i];
  char path[24];
  std::snprintf(path, sizeof path, "%s.anm", base);
  return playanim_Load(path, key);
}

}  // namespace ks2
