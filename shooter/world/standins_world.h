// Entry points of the world simulation that the shell's start-up calls.
// Stand-in: the world simulation replaces this file with its own modules.
#pragma once

#include <cstdint>

namespace ks2 {

struct TexttoolTable;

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
};

void anim_Reset();
void draw_InitWeaponGrip();
void draw_InitFlagGrip();
int itemdef_Load(const char* fileName, uint32_t key);
void itemdef_LoadNames(const TexttoolTable* table);
int32_t itemdef_Count();
ItemDef* itemdef_Table();
void weapons_Init();
ItemRoutine FindAiFunction(const char* name);
ItemRoutine FindMoveFunction(const char* name);

}  // namespace ks2
