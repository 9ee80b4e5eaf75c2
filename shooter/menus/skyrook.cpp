/*
 * Runs the lobby page screen as a state: entering makes the page buffer and opens the start page,
 * each tick looks for a reason to leave, and leaving frees the buffer and gives the mouse back to
 * the menus. The page library draws into the buffer through its callbacks, and the menu's pane
 * button copies the visible rows to the frame. Buttons and page titles do not switch screens
 * themselves; they set lobby_CloseRequest, which the next tick turns into the next state. The
 * slider button holds the scroll state: value2 is the first visible row and value1 the furthest it
 * may go.
 */
#include "shooter/menus/skyrook.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pagelet/pagelet.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/settings.h"
#include "shooter/net/lobby.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/diag.h"
#include "shooter/system/input.h"
#include "shooter/system/mem.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/util.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"

namespace ks2 {

StateRecord* lobby_ReturnScreen = nullptr;
int32_t lobby_PaneShown = 0;
int32_t lobby_CloseRequest = 0;
char lobby_JoinKey[kLobbyJoinSize] = {};
char lobby_JoinAddress[kLobbyJoinSize] = {};
char lobby_JoinPort[kLobbyJoinSize] = {};
SkyrookScreen lobby_Screen = {};

namespace {

constexpr int32_t kPaneX = 4, kPaneY = 4;
// Four bytes per pixel: 615 * 1024 * 4 = 2519040 bytes.
constexpr size_t kPageBytes = size_t{kLobbyPageWidth} * kLobbyPageRows * 4;
constexpr const char* kFatalStartPage =
    "<HTML>\n<BODY>\n<H1>Fatal Error</H1>\nCannot locate or parse STARTUP.HTM\n</BODY>\n</HTML>\n";

plat::PageLibrary* g_library = nullptr;

// The HTML library is built only when no other one has been set by the first call. Being static,
// it is made once, and the same object comes back after a reset to null.
plat::PageLibrary& Pages() {
  if (!g_library) {
    static std::unique_ptr<plat::PageLibrary> html = plat::MakeHtmlPageLibrary();
    g_library = html.get();
  }
  return *g_library;
}

// Looked up by name at each use and may be null, so callers check it before touching the scroll
// values.
MenuButton* Slider() { return MNU_FINDBUTTONS("but_sk_vsl"); }

void SetCursor(const char* name, int32_t hotX, int32_t hotY) { MNU_SETCURSOR(MNU_FINDIMAGES(name), hotX, hotY); }

// The whole of a loose file of the program folder.
bool ReadLooseFile(const char* name, std::vector<uint8_t>& out) {
  // A missing file and a read error both give false. An empty file gives true with `out` empty, so
  // callers that need content must check the size too.
  out.clear();
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The characters after `tag` up to '&' or the end, decoded with the join key
// into `out` (zeroed first); at most the key's length of them.
void DecodeValue(const char* title, const char* tag, char* out) {
  // Each character is coded as its distance from the key character at the same place, counted from
  // '0'. The key starts with 'H', so a first character 'H' gives '0' and 'K' gives '3'; ten above
  // the key gives ':'. The key has 21 characters and `out` 32, so the zeroing always leaves a
  // terminator. A missing tag gives an empty text.
  std::memset(out, 0, kLobbyJoinSize);
  const char* from = std::strstr(title, tag);
  if (!from) return;
  from += std::strlen(tag);
  for (int i = 0; i < kLobbyJoinKeyLength && from[i] && from[i] != '&'; ++i)
    out[i] = static_cast<char>(from[i] - kLobbyJoinKey[i] + '0');
}

// --- The page library's callbacks.

void OnRepaint(const int32_t*) {
  // The buffer exists only between entering and leaving, so it is tested under the mutex that also
  // guards its release.
  mnu_Lock();
  if (lobby_Screen.pageBuffer) pagelet_Render(lobby_Screen.pageBuffer);
  mnu_Unlock();
}

void OnPageSize(const int32_t* size) {
  MenuButton* slider = Slider();
  if (!slider || !size) return;
  // The buffer holds 1024 rows: a taller page scrolls only as far as they go.
  int32_t maximum = size[1] - kLobbyPaneRows;
  if (maximum < 0) maximum = 0;
  if (maximum > kLobbyScrollMax) maximum = kLobbyScrollMax;
  slider->value1 = maximum;
  // A page that became shorter pulls the scroll position back into the new range.
  if (slider->value2 > maximum) slider->value2 = maximum;
}

// Kinds other than 0 and 1 leave the cursor as it is.
void OnCursorKind(const int32_t* kind) {
  if (!kind) return;
  if (*kind == 0) SetCursor("ImageCurHand", 8, 0);
  if (*kind == 1) SetCursor("ImageCurBeam", 11, 5);
}

void OnCursorReset(const int32_t*) { SetCursor("ImageCurArow", 0, 0); }

void OnTitle(const int32_t*) {
  char title[1024];
  pagelet_GetTitle(title, sizeof title);
  lobby_TitleCommand(title);
}

void SetCallbacks(bool on) {
  plat::PageLibrary& p = Pages();
  p.SetCallback(plat::kPageRepaint, on ? OnRepaint : nullptr);
  p.SetCallback(plat::kPageTitleChanged, on ? OnTitle : nullptr);
  p.SetCallback(plat::kPageSize, on ? OnPageSize : nullptr);
  p.SetCallback(plat::kPageCursorKind, on ? OnCursorKind : nullptr);
  p.SetCallback(plat::kPageCursorReset, on ? OnCursorReset : nullptr);
}

// --- The screen.

void SkyrookEnter() {
  // Only starts the fade; the tick stops the music once it is silent. A volume of 255 passes 17.
  if (menumusic_IsPlaying() && settings_Values.music_volume != 0) music_SetFadeOut(settings_Values.music_volume / 15);
  MenuRecord* menu = MNU_FINDMENUS("Skyrook");
  if (!menu) {
    sys_FatalError("Unable to find menu Skyrook in ks2.mnu");
    return;
  }
  MNU_SETMENU(menu);
  mouse_SetHandler(lobby_MouseEvent);
  MNU_PLAYSOUND(MNU_FINDSOUND("mnu_tran"), 0);
  SetCursor("ImageCurArow", 0, 0);
  void* buffer = mem_GetMemEx(kPageBytes, 16, 0, "pagelet");
  mnu_Lock();
  lobby_Screen.pageBuffer = static_cast<uint32_t*>(buffer);
  // All bytes 0xff make the pane white until the page is first rendered.
  if (lobby_Screen.pageBuffer) std::memset(lobby_Screen.pageBuffer, 0xff, kPageBytes);
  mnu_Unlock();
  if (MenuButton* slider = Slider()) slider->value2 = 0;
  if (!lobby_Screen.libraryReady) {
    pagelet_Init(sys_MainWindow(), kLobbyPageWidth, kLobbyPageRows);
    lobby_Screen.libraryReady = 1;
  }
  // The callbacks go in before the page is opened, so that its size, title and first repaint are
  // not missed.
  SetCallbacks(true);
  // A join asked for before this entry has been acted on (or refused, or
  // lost): coming back to the page must not start it again. Only a start
  // page whose title joins at once, while it opens below, asks afresh.
  lobby_CloseRequest = 0;
  // On a return to an open page the buffer is a new, white one, so the page is invalidated and
  // rendered into it at once.
  if (lobby_Screen.pageOpened) {
    mnu_Lock();
    pagelet_Invalidate();
    if (lobby_Screen.pageBuffer) pagelet_Render(lobby_Screen.pageBuffer);
    mnu_Unlock();
  } else {
    lobby_Screen.pageOpened = 1;
    if (lobby_WriteStartPage()) {
      pagelet_OpenURL("file://lstartup.htm");
      std::remove("lstartup.htm");
    }
  }
  lobby_PaneShown = 1;
}

int32_t SkyrookTick() {
  if (menumusic_IsPlaying() && music_IsSilent()) menumusic_Stop();
  // The menu's own leaving stage and a program quit take precedence over a close request; both end
  // without a next screen.
  if (MNU_UPDATE() == kStageLeft || SysMgr.quit) {
    MNU_FREELISTS();
    state_SetNext(nullptr);
    return 1;
  }
  switch (lobby_CloseRequest) {
    case 1:
      // Going back forgets the open page, so the next visit writes and opens the start page again.
      // A join keeps it, and coming back shows the same page.
      lobby_Screen.pageOpened = 0;
      state_SetNext(lobby_ReturnScreen ? lobby_ReturnScreen : &MainMenuState);
      return 1;
    case 2: state_SetNext(nullptr); return 1;
    case 3:
      // The join is handed to the Pre Menu once; the request is spent.
      lobby_CloseRequest = 0;
      state_SetNext(&PreMenuState);
      return 1;
    default: return state_GetNext() != nullptr;
  }
}

void SkyrookLeave() {
  // The tick has already used the return screen. Clearing it means each screen that leads here
  // must set it again, or the way back is the main menu.
  lobby_ReturnScreen = nullptr;
  lobby_PaneShown = 0;
  mouse_SetHandler(MNU_MOUSEEVENT);
  SetCursor("ImageCurTarg", 12, 12);
  // The callbacks are taken out before the buffer goes, and the pointer is cleared under the same
  // lock as the release, so a repaint or copy finds either a whole buffer or null.
  SetCallbacks(false);
  mnu_Lock();
  if (lobby_Screen.pageBuffer) mem_FreeMem(lobby_Screen.pageBuffer);
  lobby_Screen.pageBuffer = nullptr;
  mnu_Unlock();
  if (!menumusic_IsPlaying() && settings_Values.music_volume >= 1) menumusic_Start();
}

}  // namespace

StateRecord SkyrookState{"Skyrook", SkyrookEnter, SkyrookTick, menu_DrawFrame, SkyrookLeave};

// Keeps only the pointer, so the caller's library must outlive its use here. A library already
// initialised is not initialised again until lobby_Reset clears libraryReady.
void lobby_UsePageLibrary(plat::PageLibrary* library) { g_library = library; }

// Overwrites the buffer pointer without freeing it, so the screen must have been left first.
void lobby_Reset() {
  lobby_Screen = SkyrookScreen{};
  lobby_ReturnScreen = nullptr;
  lobby_PaneShown = 0;
  lobby_CloseRequest = 0;
}

uint32_t lobby_Crc32(const void* data, int n) { return crc32_Block(data, n); }

void lobby_DecodeJoin(const char* title) {
  char value[kLobbyJoinSize];
  DecodeValue(title ? title : "", "NK=", value);
  std::memset(lobby_JoinAddress, 0, sizeof lobby_JoinAddress);
  std::memset(lobby_JoinPort, 0, sizeof lobby_JoinPort);
  // The value is split after decoding, since the colon is coded like the other characters. Without
  // a colon the whole value is the address and the port stays empty.
  const char* colon = std::strchr(value, ':');
  const size_t addressLength = colon ? static_cast<size_t>(colon - value) : std::strlen(value);
  std::memcpy(lobby_JoinAddress, value, addressLength);
  if (colon) std::strcpy(lobby_JoinPort, colon + 1);  // both within the key's length
  DecodeValue(title ? title : "", "CK=", lobby_JoinKey);
}

bool lobby_WriteStartPage() {
  std::vector<uint8_t> record;
  // The first two characters are the country and the last two the placeholder to look for: by
  // default the first "qq" in the page becomes "us". Four bytes of "CC.BIN" replace both pairs,
  // and a page without the placeholder stays unchanged.
  char country[5] = "usqq";
  if (ReadLooseFile("CC.BIN", record) && record.size() >= 4) std::memcpy(country, record.data(), 4);
  std::vector<uint8_t> page;
  std::string text;
  if (ReadLooseFile("startup.htm", page)) {
    text.assign(page.begin(), page.end());
    const size_t at = text.find(std::string(country + 2, 2));
    if (at != std::string::npos) text.replace(at, 2, country, 2);
  } else {
    text = kFatalStartPage;
  }
  FILE* f = std::fopen("lstartup.htm", "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closing comes first in the test, so the file is closed even after a short write, and a failure
  // while flushing counts as well.
  return std::fclose(f) == 0 && ok;
}

void lobby_TitleCommand(const char* title) {
  SetCursor("ImageCurArow", 0, 0);
  if (MenuButton* slider = Slider()) slider->value2 = 0;
  if (!title) return;
  // The tags are tried in this order and only the first one found acts.
  if (std::strstr(title, "UC=")) {
    mm_RunUpdater();
  } else if (const char* uk = std::strstr(title, "UK=")) {
    // Reads hexadecimal digits up to the first other character. The wide type keeps a value of
    // more than 32 bits from matching by being cut.
    const unsigned long long expected = std::strtoull(uk + 3, nullptr, 16);
    char good[1024] = {}, bad[1024] = {};
    pagelet_GetMetaValue("GOODCRC", good, sizeof good);
    pagelet_GetMetaValue("BADCRC", bad, sizeof bad);
    std::vector<uint8_t> file;
    // An empty file has no checksum: it counts as a wrong one.
    const bool match = ReadLooseFile("ks2.cmd", file) && !file.empty() &&
                       lobby_Crc32(file.data(), static_cast<int>(file.size())) == expected;
    const char* url = match ? good : bad;
    if (url[0]) pagelet_OpenURL(url);
  } else if (std::strstr(title, "NK=")) {
    game_Setup.networkGame = 1;
    game_Setup.localPlayer = 1;
    game_Setup.isHost = 0;
    game_Setup.connectionType = kLobbyServiceConnection;
    lobby_DecodeJoin(title);
    // Set last, so the join values are complete when the tick hands over to the Pre Menu.
    lobby_CloseRequest = 3;
  }
}

void lobby_MouseEvent(int32_t event, uint64_t wParam) {
  const int32_t x = mouse_State.x, y = mouse_State.y;
  if (x >= 5 && x <= 618 && y >= 5 && y <= 451) {
    const MenuButton* slider = Slider();
    // Frame to page coordinates: the pointer at (104, 54) with the slider at 100 is page point
    // (100, 150).
    const int px = x - kPaneX, py = y - kPaneY + (slider ? slider->value2 : 0);
    plat::PageLibrary& p = Pages();
    switch (event) {
      case kMouseMove: p.OnMouseMove(px, py); break;
      case kMouseLeftDown: p.OnLMouseDown(px, py); break;
      case kMouseLeftUp: p.OnLMouseUp(px, py); break;
      case kMouseRightDown: p.OnRMouseDown(px, py); break;
      case kMouseRightUp: p.OnRMouseUp(px, py); break;
      default: break;
    }
  }
  // The menu gets every event too, also those over the pane, so its buttons keep working.
  MNU_MOUSEEVENT(event, wParam);
}

// These calls fetch the library through Pages() each time, so a library set later takes effect
// from the next call.
int pagelet_Init(void* window, int width, int height) { return Pages().Init(window, width, height); }
void pagelet_OpenURL(const char* url) { Pages().OpenURL(url); }
void pagelet_Render(uint32_t* buffer) { Pages().Render(buffer); }
void pagelet_Invalidate() { Pages().Invalidate(); }
void pagelet_GetTitle(char* out, int size) { Pages().GetTitle(out, size); }
int pagelet_GetMetaValue(const char* name, char* out, int size) { return Pages().GetMetaValue(name, out, size); }
int pagelet_GetCookieValue(const char* name, char* out, int size) {
  return Pages().GetCookieValue(name, out, size);
}
void pagelet_OnKeyDown(int32_t key) { Pages().OnKeyDown(key); }
void pagelet_OnKeyUp(int32_t key) { Pages().OnKeyUp(key); }
void pagelet_OnChar(int32_t character) { Pages().OnChar(character); }

int32_t sk_Back(MenuButton*, int32_t e) {
  if (e == 4) lobby_CloseRequest = 1;
  return 0;
}
int32_t sk_ExitGame(MenuButton*, int32_t e) {
  if (e == 4) lobby_CloseRequest = 2;
  return 0;
}
int32_t sk_ScrollUp(MenuButton*, int32_t e) {
  MenuButton* slider = Slider();
  // Steps of 10 rows that stop at the ends: from 7 up goes to 0.
  if (e == 4 && slider) slider->value2 = slider->value2 > 10 ? slider->value2 - 10 : 0;
  return 0;
}
int32_t sk_ScrollDn(MenuButton*, int32_t e) {
  MenuButton* slider = Slider();
  if (e == 4 && slider) slider->value2 = slider->value2 + 10 < slider->value1 ? slider->value2 + 10 : slider->value1;
  return 0;
}

int32_t sk_Title(MenuButton* b, int32_t e) {
  if (e != 7 && e != 12) return 0;
  if (b->text && b->font && b->font->vfont && b->font->colour1)
    VFONT_BLITTEXTJITTER(b->font->vfont, b->text, b->x, b->y, b->font->colour1->colour, 87, 1, 2);
  dirty_AddRect(0, 29, 310, 59);
  return 0;
}

int32_t sk_Pagelet(MenuButton*, int32_t e) {
  if (e != 7 && e != 12) return 0;
  // The library may be rendering: this frame goes without the page rather
  // than wait for it.
  if (!mnu_TryLock()) return 0;
  uint32_t* target = static_cast<uint32_t*>(vblit_Target.image);
  if (lobby_Screen.pageBuffer && target) {
    const MenuButton* slider = Slider();
    int32_t top = slider ? slider->value2 : 0;
    if (top < 0) top = 0;
    // With the top at 576 the last row copied is 576 + 447 = 1023, the buffer's last.
    if (top > kLobbyScrollMax) top = kLobbyScrollMax;
    for (int row = 0; row < kLobbyPaneRows; ++row)
      std::memcpy(target + (kPaneY + row) * kVBlitWidth + kPaneX,
                  lobby_Screen.pageBuffer + (top + row) * kLobbyPageWidth, kLobbyPageWidth * 4);
  }
  mnu_Unlock();
  dirty_AddRect(kPaneX, kPaneY, kPaneX + kLobbyPageWidth, kPaneY + kLobbyPaneRows);
  return 0;
}

}  // namespace ks2
