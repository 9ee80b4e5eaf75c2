// Entry points of the ambient sound that the shell calls.
// Stand-in: ambient sound replaces this file with its own module.
#pragma once

#include <cstdint>

namespace ks2 {

int ambient_LoadDefinitions(const char* fileName);
int32_t ambient_FindSound(const char* name);
void sound_InitMission(const char* commonBank, const char* missionBank);
void sound_ShutdownMission();
void ambient_Update();
void ambient_StopAll();
void sound3d_TickQueue();
void dlg_Update(int frameDrawn);
void dlg_PlayNumber(int32_t number);
void sound_Play(int32_t id);
void sound3d_PlayNow(int32_t id, int32_t x, int32_t y, int32_t z);
void dlg_PlayLine(const char* dialogue, int32_t line);

}  // namespace ks2
