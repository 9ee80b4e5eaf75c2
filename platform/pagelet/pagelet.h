// The lobby screen's HTML page pane: lays out and draws local HTML pages
// (text, links, simple tables, colours) into a 32-bit pixel buffer, follows
// links between local pages, and reports the page title, its meta values and
// the cookies it sets with <meta http-equiv="Set-Cookie">.
//
// Remote addresses are never opened: a link to one shows a local "not
// available" page. The repaint callback comes from the library's own worker
// thread; every other callback comes on the thread that made the call
// (OpenURL, the mouse entries), after the library has let go of its page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

inline constexpr int kPageWidth = 615;
inline constexpr int kPageHeight = 1024;

// Callback kinds.
enum PageCallbackKind : int32_t {
  kPageTitleChanged = 0,
  kPageCursorKind = 1,   // argument[0]: 0 the hand, 1 the text beam
  kPageCursorReset = 2,
  kPageSize = 5,         // argument[0] the width, argument[1] the height
  kPageRepaint = 6,
  kPageCallbackKinds = 7,
};
using PageCallback = void (*)(const int32_t* argument);

// The calls the lobby screen makes. Texts are the Western code page.
class PageLibrary {
 public:
  virtual ~PageLibrary() = default;
  virtual int Init(void* window, int width, int height) = 0;
  virtual void SetCallback(int32_t kind, PageCallback callback) = 0;
  virtual void OpenURL(const char* url) = 0;
  // Draws the current page into width x height pixels of 0x00RRGGBB.
  virtual void Render(uint32_t* buffer) = 0;
  virtual void Invalidate() = 0;
  // Each writes a NUL-terminated text of at most size - 1 bytes; the value
  // ones answer 0 when the page has no such entry.
  virtual void GetTitle(char* out, int size) = 0;
  virtual int GetMetaValue(const char* name, char* out, int size) = 0;
  virtual int GetCookieValue(const char* name, char* out, int size) = 0;
  virtual void OnKeyDown(int32_t key) = 0;
  virtual void OnKeyUp(int32_t key) = 0;
  virtual void OnChar(int32_t character) = 0;
  virtual void OnMouseMove(int x, int y) = 0;
  virtual void OnLMouseDown(int x, int y) = 0;
  virtual void OnLMouseUp(int x, int y) = 0;
  virtual void OnRMouseDown(int x, int y) = 0;
  virtual void OnRMouseUp(int x, int y) = 0;
};

struct PageOptions {
  // The face every text is drawn with when set (tests: kFixedFontFace);
  // otherwise the page's own faces, falling back to a sans-serif face.
  std::string forcedFace;
};

// The HTML page library; pages are files under the current folder.
std::unique_ptr<PageLibrary> MakeHtmlPageLibrary(const PageOptions& options = {});

}  // namespace plat
