// "Skyrook": the lobby page screen. The lobby service's pages are drawn by
// the page pane library into a 615 x 1024 buffer, of which 448 rows from the
// scroll slider's position are copied into the menu frame at (4, 4); the
// mouse over the pane and the keys while it is shown reach the page. The
// page title drives the program: "UC=" runs the updater, "UK=" checks
// "ks2.cmd" and opens the "GOODCRC" or "BADCRC" page, "NK=" (with "CK=")
// joins a lobby game through the Pre Menu (docs/ks2-lobby.md).
//
// The library repaints from its own thread: the page buffer is rendered,
// copied and freed only under the menu system's mutex, and the copy skips
// a frame rather than wait for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {
class PageLibrary;
}

namespace ks2 {

struct MenuButton;
struct StateRecord;

inline constexpr int kLobbyPageWidth = 615, kLobbyPageRows = 1024, kLobbyPaneRows = 448;
// The furthest the slider may scroll: the last row copied stays in the buffer.
inline constexpr int kLobbyScrollMax = kLobbyPageRows - kLobbyPaneRows;
// The key the lobby codes its join values with; the demo lobby pages use it too.
inline constexpr char kLobbyJoinKey[] = "HqRmZbKdWnPfXcTjLgNeB";
inline constexpr int kLobbyJoinKeyLength = sizeof kLobbyJoinKey - 1;
inline constexpr int kLobbyJoinSize = 32;

extern StateRecord SkyrookState;
// The screen the lobby page screen goes back to (set by the screen that goes
// there; null: "MainMenu").
extern StateRecord* lobby_ReturnScreen;
// Read by MNU_UPDATE: the pane takes the keys while it is shown (Escape
// sets close request 1).
extern int32_t lobby_PaneShown;
// 0 none, 1 back, 2 quit, 3 join.
extern int32_t lobby_CloseRequest;
// The join values the title's "NK=" and "CK=" give the Pre Menu.
extern char lobby_JoinKey[kLobbyJoinSize];
extern char lobby_JoinAddress[kLobbyJoinSize];
extern char lobby_JoinPort[kLobbyJoinSize];

struct SkyrookScreen {
  uint32_t* pageBuffer;  // 615 x 1024, while the screen is shown
  int32_t pageOpened;    // the start page was opened in this run
  int32_t libraryReady;
};
extern SkyrookScreen lobby_Screen;

// The page library the screen uses (tests: a scripted one); null: the HTML
// page library, made on first use.
void lobby_UsePageLibrary(plat::PageLibrary* library);
// The screen as at the program's start.
void lobby_Reset();

// CRC-32/MPEG-2 of n >= 1 bytes.
uint32_t lobby_Crc32(const void* data, int n);
// Fills the join address, port and key from "NK=address:port" and "CK=key"
// of a title, each value decoded with the join key (zeroed first).
void lobby_DecodeJoin(const char* title);
// "lstartup.htm": "startup.htm" with its country placeholder filled from
// "CC.BIN", or the fixed error page. False when it cannot be written.
bool lobby_WriteStartPage();
// What the title callback does with a title (exposed for the checks).
void lobby_TitleCommand(const char* title);
// The lobby's mouse handler: events over the pane go to the page first.
void lobby_MouseEvent(int32_t event, uint64_t wParam);

// The page library's calls as the screen and the menus make them.
int pagelet_Init(void* window, int width, int height);
void pagelet_OpenURL(const char* url);
void pagelet_Render(uint32_t* buffer);
void pagelet_Invalidate();
void pagelet_GetTitle(char* out, int size);
int pagelet_GetMetaValue(const char* name, char* out, int size);
int pagelet_GetCookieValue(const char* name, char* out, int size);
void pagelet_OnKeyDown(int32_t virtualKey);
void pagelet_OnKeyUp(int32_t virtualKey);
void pagelet_OnChar(int32_t character);

// The button handlers of the menu "Skyrook".
int32_t sk_Back(MenuButton* button, int32_t event);
int32_t sk_ExitGame(MenuButton* button, int32_t event);
int32_t sk_ScrollUp(MenuButton* button, int32_t event);
int32_t sk_ScrollDn(MenuButton* button, int32_t event);
int32_t sk_Title(MenuButton* button, int32_t event);
int32_t sk_Pagelet(MenuButton* button, int32_t event);

}  // namespace ks2
