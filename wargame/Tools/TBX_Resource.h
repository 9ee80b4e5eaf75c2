// The resource library and the string cache: every user-visible text of the
// wargame is fetched by id through GetResString, loaded once and kept until
// shutdown, so the returned pointer stays valid for the rest of the run.
// Also the thin text helpers and the input-method switch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wargame/Tools/resource_file.h"

namespace hf4 {

// Texts by id, each kept in a heap copy of its exact length; the slot array
// grows in steps of 128 and never moves a text.
class StringCache {
 public:
  static constexpr size_t kGrowth = 128;
  StringCache();
  // The cached text of `id`, or null when it is not cached yet.
  const char* Find(uint32_t id) const;
  // Caches `text` under `id` (taking a free slot, growing when full) and
  // returns the stable copy.
  const char* Add(uint32_t id, std::string_view text);
  size_t capacity() const { return slots_.size(); }
  size_t used() const { return used_; }

 private:
  struct Slot {
    uint32_t id = 0;  // 0: free
    std::unique_ptr<char[]> text;
  };
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// The file name the library is loaded by, beside the program.
inline constexpr const char* kResourceLibraryName = "HFResourceDLL";

// Loads HFResourceDLL from the program's folder, reads the three fixed texts
// and creates the cache; a missing library or text ends the process.
void LoadResourceLibrary();
// The same from a given path (tests, tools).
void LoadResourceLibraryFrom(const std::string& path);
// The loaded library (null before loading and after FreeStringCache).
const ResourceFile* GetResourceInstance();
// The text of `id`; never returns without one (failures end the program).
// A text is at most 511 characters.
const char* GetResString(uint32_t id);
// A new heap copy of the text of `id`.
std::unique_ptr<char[]> LoadStringCopy(uint32_t id);
// Unloads the library and frees every cached text.
void FreeStringCache();
// The cache itself (null when none).
const StringCache* GetStringCache();

// Whether a library text may be handed to printf with one argument: its one
// conversion has the `length` modifier and one of `conversions` (flags,
// width and precision allowed, "%%" aside). A damaged or edited library may
// hold any text; one that fails here is never used as a format.
bool IsSingleArgumentFormat(std::string_view format, std::string_view length, std::string_view conversions);

// Thin text helpers, with the results of the C routines they stand for.
char* StrCopy(char* dest, const char* src);
char* StrCopyN(char* dest, const char* src, size_t n);  // no terminator added at n
int StrCompare(const char* a, const char* b);
int StrCompareNoCase(const char* a, const char* b);
char* StrAppend(char* dest, const char* src);
int StrLength(const char* text);
// Splits a text at any of `separators`; pass null to continue the last text.
char* StrToken(char* text, const char* separators);
const char* StrFind(const char* text, const char* pattern);
const char* StrFindAny(const char* text, const char* characters);
const char* StrFindLastChar(const char* text, char character);

// The input-method switch. This program's texts are single-byte, so the
// input method is never available and none of these has an effect.
int LoadImeEntries();
void EnableIme();
void DisableIme();
void RestoreIme();

}  // namespace hf4
