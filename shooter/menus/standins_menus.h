// Entry points of the menus and front end that the shell calls.
// Stand-in: the menus replace this file with their own modules.
#pragma once

#include <cstdint>
#include <span>

#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"

namespace ks2 {

struct StateRecord;

// Stand-in: the lobby page pane's cookie; 0 (no cookie) until it lands.
int pagelet_GetCookieValue(const char* name, char* out, int size);
// Stand-in: the lobby page screen's pane-shown flag, its close request
// (1 back) and the page pane's key entry points.
extern int32_t lobby_PaneShown;
extern int32_t lobby_CloseRequest;
void pagelet_OnKeyDown(int32_t virtualKey);
void pagelet_OnKeyUp(int32_t virtualKey);
void pagelet_OnChar(int32_t character);

}  // namespace ks2
