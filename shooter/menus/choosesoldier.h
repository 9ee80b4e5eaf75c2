// The "ChooseSoldier" screen: the player creates, names, deletes and selects
// one of the five profiles, chooses its face and flag and sees its
// statistics. The main menu sends the player here on the first start.
#pragma once

#include <cstdint>

namespace ks2 {

struct MenuButton;
struct StateRecord;

extern StateRecord ChooseSoldierState;

// Its menu's handlers (table of menu handlers).
int32_t cs_GetName(MenuButton* button, int32_t event);
int32_t cs_EditName(MenuButton* button, int32_t event);
int32_t cs_DeleteSoldier(MenuButton* button, int32_t event);
int32_t cs_PrevFace(MenuButton* button, int32_t event);
int32_t cs_NextFace(MenuButton* button, int32_t event);
int32_t cs_PrevFlag(MenuButton* button, int32_t event);
int32_t cs_NextFlag(MenuButton* button, int32_t event);
int32_t cs_MainMenu(MenuButton* button, int32_t event);
int32_t cs_ExitGame(MenuButton* button, int32_t event);
int32_t cs_Title(MenuButton* button, int32_t event);

}  // namespace ks2
