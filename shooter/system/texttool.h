// Texttool string tables (".bin"): localized texts looked up by section and
// key. A lookup through the Get*String routines never fails: an empty text
// stands in for anything missing.
//
// File layout (little-endian 32-bit fields): {-, section index offset, -,
// entry count N}, N 16-byte entries whose first field is the offset of the
// entry's text in the text area at 16 + 16N. The section index holds the
// section count S, S pairs {offset of the section's key-name list counted
// from index + 4, key count K}, then the S section names. Entries are
// numbered across sections in index order, and every entry is one key's.
// Every offset, count and terminator is checked at load: the index lies
// after the texts, each text ends before it, and the keys number the
// entries exactly. A table that does not hold together is not loaded (with
// the file layer's error boxes on, a box names it).
#pragma once

#include <cstdint>

namespace ks2 {

struct TexttoolEntry {
  const char* text;
};

struct TexttoolSection {
  const char* name;
  const char* keys;    // K names one after another
  uint32_t keyCount;
  uint32_t firstEntry;  // entries of the sections before this one
};

// One block of the main pool: this record, the entries, the sections and
// the file's bytes they point into.
struct TexttoolTable {
  uint32_t entryCount;
  uint32_t sectionCount;
  TexttoolEntry* entries;
  TexttoolSection* sections;
};

TexttoolTable* texttool_Load(const char* name);
// Owner numbers below the first serial are written into the table's block.
TexttoolTable* texttool_LoadOwned(const char* name, uint32_t owner);
const TexttoolEntry* texttool_GetEntry(const TexttoolTable* table, uint32_t index);
// The first section of that name is searched; names compare without regard to case.
const TexttoolEntry* texttool_FindString(const TexttoolTable* table, const char* section, const char* key);

// The tables the shell keeps: error, game and weapon tables from start-up,
// the current mission's from the menus and the network code.
extern TexttoolTable* texttool_ErrorTable;
extern TexttoolTable* texttool_GameTable;
extern TexttoolTable* texttool_WeaponTable;
extern TexttoolTable* texttool_MissionTable;
// Debug: every lookup shows "&" so untranslated texts stand out.
extern int texttool_ShowKeys;

const char* texttool_GetGameString(const char* section, const char* key);
const char* texttool_GetWeaponString(const char* section, const char* key);
const char* texttool_GetMissionString(const char* section, const char* key);

}  // namespace ks2
