/*
 * Reads the menu resource file into typed lists and turns the names between them into pointers, so
 * that a button ends up holding its anchor, font, picture, text and handler. The file is loaded
 * twice: the first pass counts the entries of each section, the second fills arrays allocated to
 * those counts. The arrays hold their records by value and other records point into them, so a
 * list has to be sorted before pointers to it are taken. Start-up also loads the text tables and
 * connects cursor and mouse to the engine; shutdown disconnects the mouse before it frees the
 * lists.
 */
#include "shooter/menus/menures.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "shooter/menus/menuengine.h"
#include "shooter/menus/menusnd.h"
#include "shooter/system/config.h"
#include "shooter/system/diag.h"
#include "shooter/system/display.h"
#include "shooter/system/input.h"
#include "shooter/system/mem.h"
#include "shooter/system/texttool.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"

namespace ks2 {

MenuLists mnu_Lists;
TexttoolTable* mnu_MenuTable = nullptr;
TexttoolTable* mnu_MissionTable = nullptr;
TexttoolTable* mnu_BriefingTable = nullptr;
MenuSound* mnu_SoundTransition = nullptr;
MenuSound* mnu_SoundSelect = nullptr;
MenuSound* mnu_SoundRoll = nullptr;
BMImage mnu_TeamIcons[4];

namespace {

constexpr int kValueSize = 256;  // a value of up to 255 characters
constexpr int kMissingTextSize = 256;
constexpr long long kNumberLimit = 1 << 24;

int32_t g_initialised = 0;
char* g_missingText = nullptr;  // "{VMS}BadTTString"
std::mutex g_mutex;

// Returns 0 for equal names, else the difference at the first unlike lower-case character, which
// gives sorting and searching the same order: "ab" against "ABC" ends at 0 - 'c', below zero.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x - y;
  }
}

// The tokens of one value: runs of ',' and ' ' separate.
class Tokens {
 public:
  explicit Tokens(const char* value) {
    const char* p = value;
    // Runs of separators collapse, so a field cannot be left blank: "a,,b" gives two tokens and
    // would shift the later fields. Unused places need a word such as NULL or 0. Tokens past the
    // 32nd are dropped.
    while (*p && count_ < kMax) {
      while (*p == ',' || *p == ' ') ++p;
      if (!*p) break;
      const char* start = p;
      while (*p && *p != ',' && *p != ' ') ++p;
      tokens_[count_++].assign(start, p);
    }
  }
  // A token missing at the end of the line reads as `absent`.
  const char* Text(int i, const char* absent = "NULL") const { return i < count_ ? tokens_[i].c_str() : absent; }
  void Name(int i, char (&out)[32]) const {
    std::snprintf(out, sizeof out, "%.*s", kMenuNameMax, Text(i, ""));
  }
  int32_t Int(int i) const {
    if (i >= count_) return 0;
    errno = 0;
    char* end = nullptr;
    // Digits up to the first other character count: "12px" reads as 12, a word as 0. Too large a
    // number comes back from strtoll as the limit of long long and is then clamped to 16777216.
    const long long v = std::strtoll(tokens_[i].c_str(), &end, 10);
    if (end == tokens_[i].c_str()) return 0;
    // Positions and sizes are added together: numbers stay within 2^24.
    return static_cast<int32_t>(std::clamp<long long>(v, -kNumberLimit, kNumberLimit));
  }
  int32_t Flags(int i) const {
    if (i >= count_) return 0;
    char token[64];
    std::snprintf(token, sizeof token, "%s", tokens_[i].c_str());
    return MNU_PARSEFLAGS(token);
  }

 private:
  static constexpr int kMax = 32;
  std::string tokens_[kMax];
  int count_ = 0;
};

bool IsNull(const char* token) { return CompareNoCase(token, "NULL") == 0; }

// The number of entries of a section's key (0 for a missing section).
int32_t CountEntries(const char* label, const char* key) {
  if (!cfg_FindLabel(label)) return 0;
  char value[kValueSize];
  int32_t number = 0;
  int32_t n = 0;
  while (cfg_ReadValue(key, value, sizeof value, &number)) ++n;
  return n;
}

int32_t g_counts[7];
enum { kSounds, kArgbs, kFonts, kImages, kMenus, kAps, kButtons };

// Allocates a list for the counted entries and selects its section: false
// when the list exists already, there is nothing to read or no memory.
template <class T>
bool StartList(T** list, int32_t* count, int which, const char* label, const char* tag) {
  if (*list) return false;
  *count = 0;
  if (g_counts[which] <= 0) return false;
  if (!VMM_GETMEM(list, sizeof(T) * static_cast<size_t>(g_counts[which]), tag)) return false;
  return cfg_FindLabel(label) != 0;
}

template <class T>
void SortByName(T* list, int32_t count) {
  if (!list) return;
  // Moves the records themselves, so pointers into the list taken earlier would then lead to other
  // entries. Entries with equal names end up in no fixed order.
  std::sort(list, list + count, [](const T& a, const T& b) { return CompareNoCase(a.name, b.name) < 0; });
}

template <class T>
T* BinaryFind(T* list, int32_t count, const char* name) {
  // Needs the list sorted by CompareNoCase; a null list finds nothing. With duplicate names,
  // whichever the halving meets first is returned.
  if (!list || !name) return nullptr;
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareNoCase(name, list[mid].name);
    if (c == 0) return &list[mid];
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return nullptr;
}

template <class T>
T* LinearFind(T* list, int32_t count, const char* name) {
  if (!list || !name) return nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (CompareNoCase(list[i].name, name) == 0) return &list[i];
  return nullptr;
}

void FreeTable(TexttoolTable** table) {
  if (*table) VMM_FREEMEM(table);
}

}  // namespace

// A sets bit 0 and Z bit 25, in either case, and other characters are skipped: "CG" gives 0x4 |
// 0x40 = 0x44, the values of kFlagC and kFlagG.
int32_t MNU_PARSEFLAGS(const char* token) {
  int32_t flags = 0;
  if (!token) return 0;
  for (int i = 0; token[i] && i < 63; ++i) {
    const int c = std::toupper(static_cast<unsigned char>(token[i]));
    if (c >= 'A' && c <= 'Z') flags |= int32_t{1} << (c - 'A');
  }
  return flags;
}

char* MNU_STRDUP(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = nullptr;
  if (!VMM_GETMEM(&copy, n + 1, "{VMS}String")) return nullptr;
  std::memcpy(copy, text, n + 1);
  return copy;
}

const char* MNU_GETSTRING(TexttoolTable* table, const char* section, const char* key) {
  const TexttoolEntry* entry = texttool_FindString(table, section, key);
  if (entry && entry->text) return entry->text;
  if (!g_missingText && !VMM_GETMEM(&g_missingText, kMissingTextSize, "{VMS}BadTTString")) return "";
  // Keys come from the resource file: the text is cut to the buffer.
  std::snprintf(g_missingText, kMissingTextSize, "??%s??", key ? key : "");
  return g_missingText;
}

void MNU_SETBUTTONTEXT(MenuButton* button, const char* text) {
  if (!button) return;
  // The old text is freed first, so `text` must not point into the button's own string.
  VMM_FREEMEM(&button->text);
  button->hotKey = 0;
  button->hotKeyPos = 0;
  if (!text) return;
  const char* amp = std::strchr(text, '&');
  if (!amp || amp[1] == '\0') {
    button->text = MNU_STRDUP(text);
    return;
  }
  // Only the first ampersand is taken out: "E&xit" becomes "Exit" with hotKeyPos 1 and hotKey 'X'.
  // One at the very end marks no letter and was left in the text above.
  std::string copy(text, amp);
  copy.append(amp + 1);
  button->hotKeyPos = static_cast<int32_t>(amp - text);
  button->hotKey = std::toupper(static_cast<unsigned char>(amp[1]));
  button->text = MNU_STRDUP(copy.c_str());
}

// --- Loaders ------------------------------------------------------------

void MNU_COUNTMENUITEMS() {
  g_counts[kSounds] = CountEntries("SOUNDS", "SOUND");
  g_counts[kArgbs] = CountEntries("ARGBS", "ARGB");
  g_counts[kFonts] = CountEntries("FONTS", "FONT");
  g_counts[kImages] = CountEntries("IMAGES", "IMAGE");
  g_counts[kMenus] = CountEntries("MENUS", "MENU");
  g_counts[kAps] = CountEntries("APS", "AP");
  g_counts[kButtons] = CountEntries("BUTTONS", "BUTTON");
  char line[160];
  std::snprintf(line, sizeof line, "[%d SNDS] [%d ARGBS] [%d FNTS] [%d IMGS] [%d MNUS] [%d APS] [%d BTNS]",
                g_counts[kSounds], g_counts[kArgbs], g_counts[kFonts], g_counts[kImages], g_counts[kMenus],
                g_counts[kAps], g_counts[kButtons]);
  dbgscr_Print(line, 7);
}

void MNU_LOADSOUNDS() {
  MenuLists& l = mnu_Lists;
  if (!StartList(&l.sounds, &l.soundCount, kSounds, "SOUNDS", "{VMS}SoundList")) return;
  char value[kValueSize];
  int32_t number = 0;
  // The count from the first pass is the size of the array, so it also has to end the loop; the
  // other loaders are bounded the same way.
  while (l.soundCount < g_counts[kSounds] && cfg_ReadValue("SOUND", value, sizeof value, &number)) {
    const Tokens t(value);
    MenuSound& s = l.sounds[l.soundCount++];
    t.Name(0, s.name);
    std::snprintf(s.fileName, sizeof s.fileName, "%s", t.Text(1, ""));
    s.flags = t.Flags(2);
    s.volume = t.Int(3);
    VSND_LOADSOUND(&s.sound, s.fileName);
  }
}

void MNU_LOADARGBS() {
  MenuLists& l = mnu_Lists;
  if (!StartList(&l.argbs, &l.argbCount, kArgbs, "ARGBS", "{VMS}ARGBList")) return;
  char value[kValueSize];
  int32_t number = 0;
  while (l.argbCount < g_counts[kArgbs] && cfg_ReadValue("ARGB", value, sizeof value, &number)) {
    const Tokens t(value);
    MenuARGB& c = l.argbs[l.argbCount++];
    t.Name(0, c.name);
    auto byte = [&](int i) { return static_cast<uint32_t>(t.Int(i)) & 0xFF; };
    // The four numbers go from the highest byte to the lowest: 255 200 0 0 gives 0xFFC80000. Only
    // the low eight bits of each count, so 256 becomes 0.
    c.colour = byte(1) << 24 | byte(2) << 16 | byte(3) << 8 | byte(4);
  }
}

void MNU_LOADFONTS() {
  MenuLists& l = mnu_Lists;
  if (!StartList(&l.fonts, &l.fontCount, kFonts, "FONTS", "{VMS}FontList")) return;
  char value[kValueSize];
  int32_t number = 0;
  while (l.fontCount < g_counts[kFonts] && cfg_ReadValue("FONT", value, sizeof value, &number)) {
    const Tokens t(value);
    MenuFont& f = l.fonts[l.fontCount++];
    t.Name(0, f.name);
    std::snprintf(f.fileName, sizeof f.fileName, "%s", t.Text(1, ""));
    // Colours are resolved here, so the ARGB list must be loaded first. Tokens 3 and 5 of the line
    // are not read.
    f.colour1 = MNU_FINDARGB(t.Text(2, ""));
    f.colour2 = MNU_FINDARGB(t.Text(4, ""));
    f.colour3 = MNU_FINDARGB(t.Text(6, ""));
    f.vfont = f.fileName[0] ? VFONT_LOADFONT(f.fileName) : nullptr;
  }
}

int mnu_LoadImage(MenuImage* image) {
  if (!image) return 0;
  // The extension is matched in upper case, which MNU_LOADIMAGES ensures for the names it stores;
  // other kinds of file return 0 without loading.
  const char* file = image->fileName;
  if (std::strstr(file, ".PCX"))
    return (image->flags & kMenuImagePcx32) ? VBLIT_LOADPCX32(file, file, &image->image)
                                            : VBLIT_LOADPCX(file, file, &image->image);
  if (std::strstr(file, ".TGA")) return VBLIT_LOADTGA(file, file, &image->image);
  if (std::strstr(file, ".JPG")) return VBLIT_LOADJPG(file, file, &image->image);
  return 0;
}

void MNU_LOADIMAGES() {
  MenuLists& l = mnu_Lists;
  if (!StartList(&l.images, &l.imageCount, kImages, "IMAGES", "{VMS}ImageList")) return;
  char value[kValueSize];
  int32_t number = 0;
  while (l.imageCount < g_counts[kImages] && cfg_ReadValue("IMAGE", value, sizeof value, &number)) {
    const Tokens t(value);
    MenuImage& m = l.images[l.imageCount++];
    t.Name(0, m.name);
    std::snprintf(m.fileName, sizeof m.fileName, "%s", t.Text(1, ""));
    for (char* c = m.fileName; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    m.flags = t.Flags(2);
    m.frames = t.Int(3);
    m.preload = t.Int(4);
    if (m.preload) mnu_LoadImage(&m);  // a failure leaves the picture empty
  }
}

void MNU_LOADMENUS() {
  MenuLists& l = mnu_Lists;
  if (!StartList(&l.menus, &l.menuCount, kMenus, "MENUS", "{VMS}MenuList")) return;
  char value[kValueSize];
  int32_t number = 0;
  while (l.menuCount < g_counts[kMenus] && cfg_ReadValue("MENU", value, sizeof value, &number)) {
    const Tokens t(value);
    MenuRecord& m = l.menus[l.menuCount++];
    t.Name(0, m.name);
    m.flags = t.Flags(1);
    m.background = IsNull(t.Text(2)) ? nullptr : MNU_FINDIMAGES(t.Text(2));
    for (int i = 0; i < 5; ++i) m.value[i] = t.Int(3 + i);
  }
}

void MNU_LOADAPS() {
  MenuLists& l = mnu_Lists;
  if (!StartList(&l.aps, &l.apCount, kAps, "APS", "{VMS}APList")) return;
  char value[kValueSize];
  int32_t number = 0;
  while (l.apCount < g_counts[kAps] && cfg_ReadValue("AP", value, sizeof value, &number)) {
    const Tokens t(value);
    MenuAP& a = l.aps[l.apCount++];
    t.Name(0, a.name);
    a.x = a.currentX = t.Int(1);
    a.y = a.currentY = t.Int(2);
  }
}

void MNU_LOADBUTTONS() {
  MenuLists& l = mnu_Lists;
  if (!StartList(&l.buttons, &l.buttonCount, kButtons, "BUTTONS", "{VMS}ButtonList")) return;
  char value[kValueSize];
  int32_t number = 0;
  int32_t read = 0;
  while (read < g_counts[kButtons] && cfg_ReadValue("BUTTON", value, sizeof value, &number)) {
    // Lines read and buttons kept are counted apart: a refused line leaves its slot to the next
    // one, so the list has no gaps, while `read` still ends the loop at the counted lines.
    ++read;
    const Tokens t(value);
    MenuButton& b = l.buttons[l.buttonCount];
    std::memset(&b, 0, sizeof b);
    t.Name(0, b.name);
    t.Name(1, b.menuName);
    b.anchor = MNU_FINDAP(t.Text(2, ""));
    b.kind = t.Int(3);
    b.flags = t.Flags(4);
    b.handler = MNU_FUNCLOOKUP(t.Text(6));
    // Buttons are placed from their anchor and custom-drawn ones by their
    // handler: without either the button cannot work.
    if (!b.anchor || ((b.flags & kFlagG) && !b.handler)) {
      char line[200];
      std::snprintf(line, sizeof line, "ks2.mnu: button %s refused: %s", b.name,
                    !b.anchor ? "unknown anchor" : "custom draw without a handler");
      log_Error(line);
      std::memset(&b, 0, sizeof b);
      continue;
    }
    if (!IsNull(t.Text(5))) MNU_SETBUTTONTEXT(&b, MNU_GETSTRING(mnu_MenuTable, "Menu", t.Text(5)));
    b.x = t.Int(7);
    b.y = t.Int(8);
    b.font = MNU_FINDFONT(t.Text(9, ""));
    b.image = IsNull(t.Text(10)) ? nullptr : MNU_FINDIMAGES(t.Text(10));
    b.value1 = t.Int(11);
    b.value2 = t.Int(12);
    b.value3 = t.Int(13);
    b.state = t.Int(14);
    b.key1 = t.Int(15);
    b.key2 = t.Int(16);
    b.order = t.Int(17);
    b.value4 = t.Int(18);
    b.value5 = t.Int(19);
    // The size comes from the picture, else from the text's box, else from value 1 and value 2. A
    // picture on a button of a kind not tested below leaves the size at zero.
    if (b.image) {
      if (b.kind == kButtonPush) {
        b.width = b.image->image.width;
        // A push button is a quarter of its picture high: a picture of 120 pixels gives 30.
        b.height = b.image->image.height / 4;
      } else if (b.kind == kButtonHSlider || b.kind == kButtonVSlider) {
        b.width = b.image->image.width;
        b.height = b.image->image.height;
      }
    } else if (b.text) {
      // Value 4 and value 5 are the right and bottom edges, measured from the anchor like x and y:
      // x = 10 and value 4 = 110 give a width of 100.
      b.width = b.value4 - b.x;
      b.height = b.value5 - b.y;
      // One side below 1 discards both, and the font then measures the text; without a font the
      // button stays 0 by 0.
      if (b.width < 1 || b.height < 1) {
        b.width = b.height = 0;
        if (b.font) VFONT_GETMETRIX(b.font->vfont, b.text, &b.width, &b.height);
      }
    } else {
      b.width = b.value1;
      b.height = b.value2;
    }
    // A slider's length along its axis is value 3, whatever was worked out above; its other side
    // keeps the size found there.
    if (b.kind == kButtonVSlider) b.height = b.value3;
    if (b.kind == kButtonHSlider) b.width = b.value3;
    ++l.buttonCount;
  }
}

void MNU_SORTMENUBUTTONS(MenuRecord* menu) {
  if (!menu || !menu->buttons) return;
  MenuButton** a = menu->buttons;
  const int32_t n = menu->fillCount;
  // An exchange sort, highest order first: 1, 3, 2 becomes 3, 1, 2 and then 3, 2, 1. Only the
  // filled slots are touched.
  for (int32_t i = 0; i + 1 < n; ++i)
    for (int32_t j = i; j < n; ++j)
      if (a[i]->order < a[j]->order) std::swap(a[i], a[j]);
}

// Builds each menu's array of button pointers in three steps: count, allocate, fill. The menus
// must be sorted, since MNU_FINDMENUS halves the list, and the buttons must be in their final
// places, since the arrays hold their addresses. A button naming an unknown menu stays in the
// button list but belongs to no menu.
int MNU_PROCESSBUTTONS() {
  MenuLists& l = mnu_Lists;
  for (int32_t m = 0; m < l.menuCount; ++m) {
    VMM_FREEMEM(&l.menus[m].buttons);
    l.menus[m].buttonCount = l.menus[m].fillCount = 0;
  }
  for (int32_t b = 0; b < l.buttonCount; ++b)
    if (MenuRecord* menu = MNU_FINDMENUS(l.buttons[b].menuName)) ++menu->buttonCount;
  for (int32_t m = 0; m < l.menuCount; ++m) {
    MenuRecord& menu = l.menus[m];
    if (menu.buttonCount == 0) continue;
    if (!VMM_GETMEM(&menu.buttons, sizeof(MenuButton*) * static_cast<size_t>(menu.buttonCount),
                    "{VMS}MenuButtonList"))
      return 0;
  }
  for (int32_t b = 0; b < l.buttonCount; ++b) {
    MenuRecord* menu = MNU_FINDMENUS(l.buttons[b].menuName);
    if (menu && menu->buttons && menu->fillCount < menu->buttonCount)
      menu->buttons[menu->fillCount++] = &l.buttons[b];
  }
  for (int32_t m = 0; m < l.menuCount; ++m) MNU_SORTMENUBUTTONS(&l.menus[m]);
  return 1;
}

void MNU_LOADFILE() {
  if (!cfg_LoadFile("ks2.mnu")) {
    sys_FatalError("Unable to load .MNU file!");
    return;
  }
  // The first load serves only to count: the lists need their full size before the second, because
  // they are not grown while they fill.
  MNU_COUNTMENUITEMS();
  cfg_Free();
  if (!cfg_LoadFile("ks2.mnu")) {
    sys_FatalError("Unable to load .MNU file!");
    return;
  }
  MenuLists& l = mnu_Lists;
  // The order matters from here on: fonts look up ARGBs, menus look up pictures, and buttons look
  // up anchors, fonts and pictures.
  MNU_LOADSOUNDS();
  MNU_LOADARGBS();
  MNU_LOADFONTS();
  MNU_LOADIMAGES();
  // Must come before MNU_LOADMENUS: MNU_FINDIMAGES searches by halves, and sorting later would
  // move the pictures from under the pointers held by menus and buttons.
  SortByName(l.images, l.imageCount);
  MNU_LOADMENUS();
  dbgscr_Print("Sorting Menus", 7);
  SortByName(l.menus, l.menuCount);
  MNU_LOADAPS();
  MNU_LOADBUTTONS();
  SortByName(l.buttons, l.buttonCount);
  MNU_PROCESSBUTTONS();
  cfg_Free();
}

// --- Lookups ------------------------------------------------------------

MenuSound* MNU_FINDSOUND(const char* name) { return LinearFind(mnu_Lists.sounds, mnu_Lists.soundCount, name); }
MenuARGB* MNU_FINDARGB(const char* name) { return LinearFind(mnu_Lists.argbs, mnu_Lists.argbCount, name); }
MenuFont* MNU_FINDFONT(const char* name) { return LinearFind(mnu_Lists.fonts, mnu_Lists.fontCount, name); }
MenuImage* MNU_FINDIMAGES(const char* name) { return BinaryFind(mnu_Lists.images, mnu_Lists.imageCount, name); }
MenuRecord* MNU_FINDMENUS(const char* name) { return BinaryFind(mnu_Lists.menus, mnu_Lists.menuCount, name); }
MenuAP* MNU_FINDAP(const char* name) { return LinearFind(mnu_Lists.aps, mnu_Lists.apCount, name); }
MenuButton* MNU_FINDBUTTONS(const char* name) {
  return BinaryFind(mnu_Lists.buttons, mnu_Lists.buttonCount, name);
}

// --- Freeing ------------------------------------------------------------

void MNU_FREESOUNDS() {
  MenuLists& l = mnu_Lists;
  for (int32_t i = 0; l.sounds && i < l.soundCount; ++i) VSND_NUKESOUND(&l.sounds[i].sound);
  VMM_FREEMEM(&l.sounds);
  l.soundCount = 0;
}
void MNU_FREEARGBS() {
  VMM_FREEMEM(&mnu_Lists.argbs);
  mnu_Lists.argbCount = 0;
}
void MNU_FREEFONTS() {
  MenuLists& l = mnu_Lists;
  for (int32_t i = 0; l.fonts && i < l.fontCount; ++i) VFONT_FREEFONT(l.fonts[i].vfont);
  VMM_FREEMEM(&l.fonts);
  l.fontCount = 0;
}
void MNU_FREEIMAGELIST() {
  MenuLists& l = mnu_Lists;
  for (int32_t i = 0; l.images && i < l.imageCount; ++i) VBLIT_FREEIMAGE(&l.images[i].image);
  VMM_FREEMEM(&l.images);
  l.imageCount = 0;
}
void MNU_FREEMENUS() {
  MenuLists& l = mnu_Lists;
  // Only the pointer arrays go here; the buttons they point to belong to the button list and are
  // freed by MNU_FREEBUTTONS.
  for (int32_t i = 0; l.menus && i < l.menuCount; ++i) VMM_FREEMEM(&l.menus[i].buttons);
  VMM_FREEMEM(&l.menus);
  l.menuCount = 0;
}
void MNU_FREEAPS() {
  VMM_FREEMEM(&mnu_Lists.aps);
  mnu_Lists.apCount = 0;
}
void MNU_FREEBUTTONS() {
  MenuLists& l = mnu_Lists;
  for (int32_t i = 0; l.buttons && i < l.buttonCount; ++i) VMM_FREEMEM(&l.buttons[i].text);
  VMM_FREEMEM(&l.buttons);
  l.buttonCount = 0;
}
void MNU_FREELISTS() {
  MNU_FREESOUNDS();
  MNU_FREEARGBS();
  MNU_FREEFONTS();
  MNU_FREEIMAGELIST();
  MNU_FREEMENUS();
  MNU_FREEAPS();
  MNU_FREEBUTTONS();
  VMM_FREEMEM(&g_missingText);
}

// Drops the pixels but keeps the records, so pointers to them held by menus and buttons stay good
// for MNU_RELOADIMAGES. The result is the number of list entries, loaded or not.
int32_t MNU_FREEIMAGES() {
  MenuLists& l = mnu_Lists;
  for (int32_t i = 0; l.images && i < l.imageCount; ++i) VBLIT_FREEIMAGE(&l.images[i].image);
  return l.imageCount;
}

void MNU_RELOADIMAGES() {
  MenuLists& l = mnu_Lists;
  for (int32_t i = 0; l.images && i < l.imageCount; ++i)
    if (l.images[i].preload && !l.images[i].image.image) mnu_LoadImage(&l.images[i]);
  MenuRecord* menu = mnu_Engine.current;
  if (menu && menu->background) {
    // The loop above passes over pictures without the preload mark, so a current background of
    // that sort is loaded here before it is put back on the full screen.
    if (!menu->background->image.image) mnu_LoadImage(menu->background);
    VBLIT_FULLSCREENBLITIMAGE(&menu->background->image);
  }
}

// --- Start-up and shutdown ----------------------------------------------

int MNU_INITIALIZE() {
  VMM_RESETCOUNTERS();
  dbgscr_Clear();
  dbgscr_SetWindow(0, 10, 79, 24);
  dbgscr_ClearWindow();
  char line[96];
  const std::time_t now = std::time(nullptr);
  char when[32] = "";
  std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y\n", std::localtime(&now));
  std::snprintf(line, sizeof line, "Menu Version %d.%d %s", 0, 2, when);
  dbgscr_Print(line, 7);
  dbgscr_Print("Loading Texttool file", 7);
  if (!mnu_MenuTable) mnu_MenuTable = texttool_Load("ks2.bin");
  if (!mnu_MissionTable) mnu_MissionTable = texttool_Load("ks2mis.bin");
  if (!mnu_BriefingTable) mnu_BriefingTable = texttool_Load("ks2brief.bin");
  dbgscr_Print("Loading .MNU file", 7);
  // A second call ends here with 0: it has reset the counters and the debug window and loaded any
  // table that was missing, but leaves lists, cursor and mouse handler as they are.
  if (g_initialised) return 0;
  menusnd_ClearCache();
  MNU_LOADFILE();
  mnu_SoundTransition = MNU_FINDSOUND("mnu_tran");
  mnu_SoundSelect = MNU_FINDSOUND("btn_slct");
  mnu_SoundRoll = MNU_FINDSOUND("btn_roll");
  VBLIT_INITTARGET(disp_GetFrameBuffer());
  g_initialised = 1;
  // This picture must be marked for preloading in the resource file: the check wants its pixels
  // already there.
  MenuImage* cursor = MNU_FINDIMAGES("ImageCurTarg");
  if (!cursor || !cursor->image.image) {
    sys_FatalError("Unable to locate mouse image!");
  } else {
    MNU_SETCURSOR(cursor, 12, 12);
    MNU_INITMOUSEBUFFER();
  }
  // Set only after the lists are loaded, since mouse events reach the menu code from here on.
  mouse_SetHandler(MNU_MOUSEEVENT);
  stage_ClearHooks();
  static constexpr const char* kIcons[4] = {"red_icon.pcx", "blu_icon.pcx", "grn_icon.pcx", "yel_icon.pcx"};
  for (int i = 0; i < 4; ++i) VBLIT_LOADPCX(kIcons[i], kIcons[i], &mnu_TeamIcons[i]);
  return 1;
}

int MNU_SHUTDOWN() {
  // The handler is removed first, so that mouse events are no longer passed to buttons about to be
  // freed.
  mouse_SetHandler(nullptr);
  VBLIT_RESETTARGET();
  // These two tables go even when start-up did not finish; the briefing table stays loaded until
  // mnu_ForgetAll.
  FreeTable(&mnu_MenuTable);
  FreeTable(&mnu_MissionTable);
  if (!g_initialised) return 0;
  g_initialised = 0;
  MNU_FREELISTS();
  // The engine may still point at a menu and a button of the freed lists, so it has to forget them
  // before it is used again.
  mnu_ResetEngine();
  stage_ClearHooks();
  mnu_SoundTransition = mnu_SoundSelect = mnu_SoundRoll = nullptr;
  menusnd_Shutdown();
  for (BMImage& icon : mnu_TeamIcons) VBLIT_FREEIMAGE(&icon);
  return 1;
}

// The loaders and free functions above do not take this lock themselves. A std::mutex is not
// recursive: a thread that holds it must not lock again, and each successful mnu_TryLock needs an
// mnu_Unlock from the same thread.
void mnu_Lock() { g_mutex.lock(); }
void mnu_Unlock() { g_mutex.unlock(); }
bool mnu_TryLock() { return g_mutex.try_lock(); }

void mnu_ForgetAll() {
  MNU_SHUTDOWN();
  FreeTable(&mnu_BriefingTable);
  menumusic_Stop();
}

}  // namespace ks2
