// Reading "items.def" and the item type table.
#include "shooter/world/itemdef.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shooter/system/def.h"
#include "shooter/system/diag.h"
#include "shooter/system/mem.h"
#include "shooter/system/texttool.h"

namespace ks2 {

namespace {

// Builds the table of item types from a definition file and hands it out by index. Loading runs
// the file twice through def_ReadFile: CountLine counts the "begin" lines to size one zeroed
// block, then FillLine writes each key's value into the definition at g_index and moves on at each
// "end". itemdef_LoadNames lays display names over a table that is already in place. The functions
// share the table pointer, its count and the flag telling whether the block goes back to the
// memory pool.
ItemDef* g_table = nullptr;
int32_t g_count = 0;
bool g_fromPool = false;  // the loaded table is a block of the memory pool
int32_t g_index = 0;      // the definition the second pass fills

// Case is ignored. The loop stops at the end of the shorter word, and the last comparison holds
// only if both end there, so "end" does not match "ending".
bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

template <size_t N>
void CopyCut(char (&field)[N], const char* text, size_t limit) {
  // The precision never passes N - 1, so the text is cut rather than overrun and the terminator
  // always fits.
  std::snprintf(field, N, "%.*s", static_cast<int>(limit < N ? limit : N - 1), text);
}

// A decimal value held to +-2^40: far past every 32-bit result, and room
// for the offsets and scales the keys apply before they clamp to 32 bits.
int64_t Integer(const char* text) {
  constexpr long long kLimit = 1LL << 40;
  return std::clamp(std::strtoll(text, nullptr, 10), -kLimit, kLimit);
}

int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A decimal value times `scale`, truncated (and held within 32 bits).
int32_t Scaled(const char* text, double scale) {
  const double v = std::strtod(text, nullptr) * scale;
  // Written as negations so that a NaN, which strtod accepts as text, fails here and never reaches
  // the cast.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int CountLine(TokenList* tokens, int) {
  if (tokens && SameWord(tokens->tokens[0], "begin")) ++g_count;
  return 0;
}

uint32_t AttributeBit(const char* word) {
  static constexpr struct {
    const char* word;
    uint32_t bit;
  } kWords[] = {{"good", kAttribGood},       {"evil", kAttribEvil},       {"aidata", kAttribAiData},
                {"fo", kAttribFo},           {"movecb", kAttribMoveCb},   {"powerup", kAttribPowerUp},
                {"flesh", kAttribFlesh},     {"NoAK", kAttribNoAk},       {"NoTool", kAttribNoTool},
                {"Snap", kAttribSnap},       {"PFoil", kAttribPFoil},     {"Train", kAttribTrain},
                {"S&D", kAttribSearchDestroy}, {"NoCTool", kAttribNoCTool}, {"4Team", kAttribFourTeam}};
  for (const auto& w : kWords)
    if (SameWord(word, w.word)) return w.bit;
  return 0;
}

int32_t TypeOf(const char* word, int32_t unchanged) {
  static constexpr struct {
    const char* word;
    int32_t type;
  } kTypes[] = {{"person", 3}, {"vehicle", 1}, {"building", 5}, {"decoration", 2},
                {"marker", 4}, {"object", 6},  {"effect", 8}};
  for (const auto& t : kTypes)
    if (SameWord(word, t.word)) return t.type;
  return unchanged;
}

int FillLine(TokenList* tokens, int) {
  if (!tokens) return 0;
  const int n = tokens->count;
  const char* key = tokens->tokens[0];
  const char* value = n >= 2 ? tokens->tokens[1] : nullptr;
  bool known = true;
  // Keys met once more "end" lines than definitions have passed the table
  // are read and dropped: nothing is written outside it.
  ItemDef* d = g_index >= 0 && g_index < g_count ? &g_table[g_index] : nullptr;
  ItemDef scratch{};
  if (!d) d = &scratch;
  if (SameWord(key, "end")) {
    // Only "end" advances the index. It stops at g_count, from where later keys land in the
    // scratch definition.
    if (g_index < g_count) ++g_index;
  } else if (SameWord(key, "begin")) {
    if (value) CopyCut(d->name, value, 30);
  } else if (SameWord(key, "id")) {
    // An id of 100005 in the file is stored as 5, the form that itemdef_FindById and the name keys
    // use.
    if (value) d->id = Clamp32(Integer(value) - 100000);
  } else if (SameWord(key, "graphic")) {
    if (value) CopyCut(d->graphicName, value, 15);
  } else if (SameWord(key, "husk")) {
    if (value) CopyCut(d->huskName, value, 15);
  } else if (SameWord(key, "chr_file")) {
    if (value) CopyCut(d->animFileName, value, 15);
  } else if (SameWord(key, "anim_def")) {
    if (value) CopyCut(d->animDefName, value, 15);
  } else if (SameWord(key, "ai_function")) {
    if (value) CopyCut(d->aiFunction, value, 7);
  } else if (SameWord(key, "move_function")) {
    if (value) CopyCut(d->moveFunction, value, 7);
  } else if (SameWord(key, "acceleration")) {
    // The product stays within 2^50, so it cannot overflow before the clamp.
    if (value) d->acceleration = Clamp32(Integer(value) * 1024);
  } else if (SameWord(key, "turn_rate")) {
    // 90 degrees scale to 16384, and the shift leaves 256.
    if (value) d->turnRate = Scaled(value, 65536.0 / 360.0) >> 6;
  } else if (SameWord(key, "axle_dist")) {
    if (value) d->axleDistance = Scaled(value, 65536.0);
  } else if (SameWord(key, "phrase_set")) {
    if (value) d->phraseSet = Clamp32(Integer(value));
  } else if (SameWord(key, "face_set")) {
    if (value) d->faceSet = Clamp32(Integer(value));
  } else if (SameWord(key, "interrupt_sound_id")) {
    if (value) d->soundSet = Clamp32(Integer(value));
  } else if (SameWord(key, "hp")) {
    // Takes up to three numbers; those missing from the line keep their earlier value.
    for (int k = 0; k < 3 && k + 1 < n; ++k) d->hitPoints[k] = Clamp32(Integer(tokens->tokens[k + 1]));
  } else if (SameWord(key, "type")) {
    if (value) d->type = TypeOf(value, d->type);
  } else if (SameWord(key, "attrib:")) {
    for (int k = 1; k < n; ++k) d->attribBits |= AttributeBit(tokens->tokens[k]);
  } else if (SameWord(key, "ambient")) {
    // Each line takes the first slot with an empty name, so a fifth named line finds none and is
    // dropped.
    for (int slot = 0; value && slot < 4; ++slot) {
      if (d->ambientNames[slot][0]) continue;
      CopyCut(d->ambientNames[slot], value, sizeof d->ambientNames[slot] - 1);
      if (n >= 3) d->ambientValues[slot] = Clamp32(Integer(tokens->tokens[2]));
      break;
    }
  } else {
    known = false;
  }
  return known ? 0 : 1;
}

}  // namespace

int itemdef_Load(const char* fileName, uint32_t key) {
  // The old table goes first, so a load that fails leaves no table rather than a stale one.
  itemdef_Free();
  g_count = 0;
  def_ReadFile(fileName, CountLine, key);
  // A file without a "begin" line counts as success, with a null table and a count of 0.
  if (g_count == 0) return 1;
  void* block = mem_GetMemEx(sizeof(ItemDef) * static_cast<size_t>(g_count), 16, 0, "Item Defs");
  if (!block) {
    log_Error("Item Defs - Out of Memory!");
    g_count = 0;
    return 0;
  }
  // Keys absent from the file must read as zero, and the search for a free ambient slot relies on
  // empty names.
  std::memset(block, 0, sizeof(ItemDef) * static_cast<size_t>(g_count));
  g_table = static_cast<ItemDef*>(block);
  g_fromPool = true;
  g_index = 0;
  def_ReadFile(fileName, FillLine, key);
  return 1;
}

void itemdef_LoadNames(const TexttoolTable* table) {
  if (!table) return;
  for (int32_t i = 0; i < g_count; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "STR_ITM%04i", g_table[i].id);
    const TexttoolEntry* entry = texttool_FindString(table, "Item Names", key);
    // Without an entry the "begin" name stays. Id 5 looks up "STR_ITM0005".
    if (entry && entry->text) CopyCut(g_table[i].name, entry->text, 31);
  }
}

void itemdef_ClearLoaded() {
  // The PlayAnim map goes with the animation files at the end of a mission,
  // so its reference is dropped with theirs.
  for (int32_t i = 0; i < g_count; ++i) {
    // The pointers are only dropped, not freed; the definitions themselves stay loaded.
    g_table[i].model = g_table[i].huskModel = nullptr;
    g_table[i].animFile = g_table[i].playAnim = nullptr;
  }
}

void itemdef_Free() {
  // A table given through itemdef_SetTable is forgotten but not freed, as it still belongs to the
  // caller.
  if (g_table && g_fromPool) mem_FreeMem(g_table);
  g_table = nullptr;
  g_count = 0;
  g_fromPool = false;
}

int32_t itemdef_Count() { return g_count; }
ItemDef* itemdef_Table() { return g_table; }

int32_t itemdef_FindById(int32_t id) {
  for (int32_t i = 0; i < g_count; ++i)
    if (g_table[i].id == id) return i;
  return 0;
}

void itemdef_SetTable(ItemDef* table, int32_t count) {
  // This must come before the new pointer is stored: it releases the loaded block and clears
  // g_fromPool, which keeps the caller's table from being handed to mem_FreeMem later.
  itemdef_Free();
  g_table = table;
  g_count = table ? count : 0;
}

}  // namespace ks2
