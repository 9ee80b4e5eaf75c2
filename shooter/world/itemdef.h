// Item definitions: every object of the world is an instance of an item
// type read once at start-up from the scrambled definition file
// "items.def". A DCB names its type by index into this table; index 0
// doubles as "not found" and marks a free slot.
#pragma once

#include <cstdint>

#include "shooter/world/handlers.h"

namespace ks2 {

struct TexttoolTable;
struct Model;

struct ItemDef {
  char name[32];  // the "begin" name, replaced by the display name when one exists
  int32_t id;     // the file's id minus 100000
  uint32_t attribBits;  // 0x4 aidata, 0x800 train, 0x1000 S&D, 0x4000 four teams (below)
  int32_t type;         // 1 vehicle, 2 decoration, 3 person, 4 marker, 5 building, 6 object, 8 effect
  char graphicName[16];
  char huskName[16];
  char animFileName[16];
  char animDefName[16];
  Model* model;  // null until the type is made ready for a mission
  Model* huskModel;
  void* animFile;
  void* playAnim;
  char aiFunction[8];  // class codes; empty means "Null"
  AiHandler aiHandler;
  char moveFunction[8];
  MoveHandler moveHandler;
  int32_t hitPoints[3];  // starting hit points, armour against rounds, blast resistance
  int32_t effectLife;    // effects: life in steps, set when made ready
  int32_t phraseSet;
  int32_t faceSet;
  int32_t acceleration;  // x 1024
  int32_t turnRate;      // ((degrees x 65536) / 360) >> 6
  int32_t axleDistance;  // 16.16
  char ambientNames[4][12];
  int32_t ambientDefs[4];
  int32_t ambientValues[4];
  int32_t soundSet;
};

// The attribute words of "attrib:" lines.
inline constexpr uint32_t kAttribGood = 0x1, kAttribEvil = 0x2, kAttribAiData = 0x4, kAttribFo = 0x8,
                          kAttribMoveCb = 0x10, kAttribPowerUp = 0x20, kAttribFlesh = 0x40, kAttribNoAk = 0x80,
                          kAttribNoTool = 0x100, kAttribSnap = 0x200, kAttribPFoil = 0x400, kAttribTrain = 0x800,
                          kAttribSearchDestroy = 0x1000, kAttribNoCTool = 0x2000, kAttribFourTeam = 0x4000;

// Reads the file in two passes (count, then fill) through the definition
// reader with the key. 1, or 0 when the table cannot be had ("Item Defs -
// Out of Memory!" in the error log). An unknown key ends the reading there;
// the definitions read so far stay.
int itemdef_Load(const char* fileName, uint32_t key);
// Display names from section "Item Names" ("STR_ITM%04i" of the id).
void itemdef_LoadNames(const TexttoolTable* table);
// Forgets the models and animations a mission made ready.
void itemdef_ClearLoaded();
void itemdef_Free();
int32_t itemdef_Count();
ItemDef* itemdef_Table();
// Index of the first definition with that id; 0 when none has it.
int32_t itemdef_FindById(int32_t id);
// Puts a table of the caller's in place of the loaded one (tests).
void itemdef_SetTable(ItemDef* table, int32_t count);

}  // namespace ks2
