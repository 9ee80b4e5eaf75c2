// Entry points of multiplayer that the shell's start-up and shutdown call.
// Stand-in: multiplayer replaces this file with its own modules.
#pragma once

namespace ks2 {

void SortMessageTable();
void server_Init();
void com_InitClient();
void server_LoadTeamNames();
void server_WriteBanList();

}  // namespace ks2
