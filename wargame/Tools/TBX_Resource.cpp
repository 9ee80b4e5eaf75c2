/*
 * Serves texts by number from a resource file and keeps a private copy of each one handed out.
 * Loading sets up the library first, then three fixed texts and last the cache, and GetResString
 * needs all of this done. A request looks in the cache, then in the library, and adds what it
 * finds; a text that cannot be had ends the program with a message. One mutex covers that lookup
 * and insertion. The rest are a check on printf formats and small wrappers over the C string
 * routines.
 */
#include "wargame/Tools/TBX_Resource.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "wargame/shell/errors.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

std::unique_ptr<ResourceFile> g_library;
std::unique_ptr<StringCache> g_cache;
std::mutex g_cacheMutex;  // Find and Add of the cache
// Copied out at load time, so the message about a missing text does not itself depend on a lookup
// that may fail.
std::string g_fixedTexts[3];  // 30025, 30026 (caption), 30027 (text)

constexpr size_t kMaxTextLength = 511;  // what a 512-byte load buffer holds

// The text of `id` in the library, cut as the load buffer would; empty when
// missing.
std::string_view LoadText(uint32_t id, size_t limit) {
  // The result points into the library's own bytes and is not terminated at the cut, so callers
  // copy it before the library can go away.
  if (!g_library) return {};
  auto bytes = g_library->Find(kResString, id);
  if (!bytes) return {};
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Without a terminator find gives npos, and substr then keeps the whole resource.
  text = text.substr(0, text.find('\0'));
  return text.substr(0, limit);
}

// Falls back to built-in words while the fixed texts are empty, as they are before loading and
// after FreeStringCache.
[[noreturn]] void StringErrorAndShutdown() {
  const char* caption = g_fixedTexts[1].empty() ? "Hedgefire Error" : g_fixedTexts[1].c_str();
  const char* text = g_fixedTexts[2].empty() ? "String Error /rPlease reinstall." : g_fixedTexts[2].c_str();
  MarkRunFailed();
  ShowMessageBox(GetAppWindow(), text, caption, kMbIconHand);
  ShutdownProgram();
  std::exit(kFailureExitCode);  // reached only when a shutdown is already under way
}

}  // namespace

StringCache::StringCache() : slots_(kGrowth) {}

const char* StringCache::Find(uint32_t id) const {
  // Free slots carry id 0, so a search for 0 must not match one of them.
  for (const Slot& slot : slots_)
    if (slot.id == id && id != 0) return slot.text.get();
  return nullptr;
}

// Growing moves the slots but not the character arrays they own, so pointers given out earlier
// stay good. With 128 of 128 slots used the array grows to 256, and the new text lands in slot
// 128.
const char* StringCache::Add(uint32_t id, std::string_view text) {
  if (used_ == slots_.size()) slots_.resize(slots_.size() + kGrowth);
  for (Slot& slot : slots_) {
    if (slot.id != 0) continue;
    slot.text = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(slot.text.get(), text.data(), text.size());
    slot.text[text.size()] = '\0';
    slot.id = id;
    ++used_;
    return slot.text.get();
  }
  return nullptr;  // not reached: a free slot always exists after growing
}

void LoadResourceLibrary() { LoadResourceLibraryFrom(JoinProgramFolder(kResourceLibraryName)); }

void LoadResourceLibraryFrom(const std::string& path) {
  auto library = std::make_unique<ResourceFile>();
  if (!library->Load(path)) {
    char message[96];
    std::snprintf(message, sizeof message, "Unable to access HFResourceDLL Reason: %ld",
                  static_cast<long>(library->lastErrno()));
    ShowMessageBox(nullptr, message, "HF Error", kMbIconHand);
    std::exit(kFailureExitCode);
  }
  // Has to come before the loop below, because LoadText reads the global library.
  g_library = std::move(library);
  const uint32_t fixedIds[3] = {30025, 30026, 30027};
  for (int i = 0; i < 3; ++i) {
    g_fixedTexts[i] = std::string(LoadText(fixedIds[i], 63));
    if (g_fixedTexts[i].empty()) {
      MarkRunFailed();
      ShowMessageBox(nullptr, "String Error /rPlease reinstall.", "Hedgefire Error", kMbIconHand);
      ShutdownProgram();
      std::exit(kFailureExitCode);
    }
  }
  // Created last: until then GetResString finds no cache and takes the error path.
  g_cache = std::make_unique<StringCache>();
}

const ResourceFile* GetResourceInstance() { return g_library.get(); }
const StringCache* GetStringCache() { return g_cache.get(); }

const char* GetResString(uint32_t id) {
  {
    // The sound thread asks for its error texts while the window thread
    // fills the cache; the copies handed out stay where they are.
    std::lock_guard lock(g_cacheMutex);
    if (g_cache && g_cache->capacity() != 0) {
      if (const char* cached = g_cache->Find(id)) return cached;
      const std::string_view text = LoadText(id, kMaxTextLength);
      if (!text.empty()) return g_cache->Add(id, text);
    }
  }
  // Outside the block above, so the lock is already released: the message box may stay open for
  // long, and other threads must not wait on the mutex meanwhile.
  StringErrorAndShutdown();
}

// The caller owns the copy and may change it or keep it beyond FreeStringCache, unlike the pointer
// from GetResString.
std::unique_ptr<char[]> LoadStringCopy(uint32_t id) {
  const char* text = GetResString(id);
  const size_t length = std::strlen(text);
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), text, length + 1);
  return copy;
}

void FreeStringCache() {
  g_library.reset();
  g_cache.reset();
  for (std::string& text : g_fixedTexts) text.clear();
}

// With length "l" and conversions "d", "%-5ld of 10%%" passes: flag, width, "l" and "d" count once
// and "%%" is skipped. "%ld %ld" counts two and fails, and "%*ld" fails because "*" is not
// accepted as a width.
bool IsSingleArgumentFormat(std::string_view format, std::string_view length, std::string_view conversions) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  int count = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && isDigit(format[i])) ++i;
    if (i < format.size() && format[i] == '.')
      for (++i; i < format.size() && isDigit(format[i]);) ++i;
    // A "%" at the very end leaves `i` equal to the size, where substr is still allowed and gives
    // an empty text; the end check below then refuses it even when `length` is empty.
    if (format.substr(i, length.size()) != length) return false;
    i += length.size();
    if (i >= format.size() || conversions.find(format[i]) == std::string_view::npos) return false;
    ++count;
  }
  return count == 1;
}

char* StrCopy(char* dest, const char* src) { return std::strcpy(dest, src); }
char* StrCopyN(char* dest, const char* src, size_t n) { return std::strncpy(dest, src, n); }
// strcmp promises only a sign, so the result is narrowed to exactly -1, 0 or 1.
int StrCompare(const char* a, const char* b) {
  const int c = std::strcmp(a, b);
  return (c > 0) - (c < 0);
}
int StrCompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // tolower is defined only for unsigned char values and EOF, so bytes above 127 must be cast
    // first.
    const int ca = std::tolower(static_cast<unsigned char>(*a));
    const int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}
char* StrAppend(char* dest, const char* src) { return std::strcat(dest, src); }
int StrLength(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Writes terminators into `text` and remembers the rest in one static pointer, so only one text
// can be split at a time. "a,,b" split at "," gives "a", then "b" with the empty piece skipped,
// then null.
char* StrToken(char* text, const char* separators) {
  // The texts are single-byte, so a byte is a character.
  static char* next = nullptr;
  char* start = text ? text : next;
  if (!start) return nullptr;
  start += std::strspn(start, separators);
  if (*start == '\0') {
    next = nullptr;
    return nullptr;
  }
  char* end = start + std::strcspn(start, separators);
  if (*end) {
    *end = '\0';
    next = end + 1;
  } else {
    next = nullptr;
  }
  return start;
}

const char* StrFind(const char* text, const char* pattern) { return std::strstr(text, pattern); }
const char* StrFindAny(const char* text, const char* characters) { return std::strpbrk(text, characters); }
const char* StrFindLastChar(const char* text, char character) { return std::strrchr(text, character); }

int LoadImeEntries() { return 0; }
void EnableIme() {}
void DisableIme() {}
void RestoreIme() {}

}  // namespace hf4
