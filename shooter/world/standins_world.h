// Entry points of the world simulation that the shell's start-up calls.
// Stand-in: the world simulation replaces this file with its own modules.
#pragma once

#include <cstdint>

namespace ks2 {

struct TexttoolTable;
struct Model;

using ItemRoutine = void (*)();

// The fields of an item definition that the start-up binding touches.
struct ItemDef {
  int32_t id;
  char aiFunction[8];
  ItemRoutine aiHandler;
  char moveFunction[8];
  ItemRoutine moveHandler;
  char ambientNames[4][12];
  int32_t ambientDefs[4];
  uint32_t attribBits;  // 0x4 aidata, 0x800 train, 0x1000 S&D, 0x4000 four teams
  int32_t type;         // 1..8; 3 person, 6 object, 8 effect
  int32_t hitPoints;
  char graphicName[32];
  char huskName[32];
  char animFileName[32];
  char animDefName[32];
  Model* model;
  Model* huskModel;
  void* animFile;
  void* playAnim;
  int32_t effectLife;
};

void anim_Reset();
void draw_InitWeaponGrip();
void draw_InitFlagGrip();
int itemdef_Load(const char* fileName, uint32_t key);
void itemdef_LoadNames(const TexttoolTable* table);
int32_t itemdef_Count();
ItemDef* itemdef_Table();
// Stand-in: puts a table in place of the one "items.def" will fill (tests).
void itemdef_SetTable(ItemDef* table, int32_t count);
void weapons_Init();
ItemRoutine FindAiFunction(const char* name);
ItemRoutine FindMoveFunction(const char* name);

}  // namespace ks2
