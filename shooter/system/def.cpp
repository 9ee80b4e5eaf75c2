// Tokenizer and definition-file reading.
#include "shooter/system/def.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/paths.h"
#include "shooter/system/file.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {
char g_line[kTokenLineMax + 1];

struct PoolBlock {
  void operator()(void* p) const { mem_FreeMem(p); }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The shared tail of both readers: skips empty and comment lines.
bool WantsRoutine(const TokenList& tokens) { return tokens.count > 0 && tokens.tokens[0][0] != '/'; }
}  // namespace

TokenList* def_Tokenize(TokenList* result, const char* line) {
  TokenList tokens;
  if (line && *line) {
    size_t length = 0;
    while (length < kTokenLineMax && line[length]) ++length;
    std::memcpy(g_line, line, length);
    g_line[length] = '\0';
    bool newToken = true, inQuotes = false;
    // The terminating zero is examined too, so a line ending in a separator
    // or a closing quote gives one more, empty token.
    for (size_t i = 0; i <= length && tokens.count < kMaxTokens; ++i) {
      char& c = g_line[i];
      if (!inQuotes && (c == ' ' || c == ',' || c == '\t')) {
        c = '\0';
        newToken = true;
      } else if (c == '"') {
        inQuotes = !inQuotes;
        c = '\0';
        newToken = true;
      } else if (newToken) {
        tokens.tokens[tokens.count++] = &c;
        newToken = false;
      }
    }
  }
  *result = tokens;
  return result;
}

uint32_t def_Unscramble(void* buffer, int32_t length, uint32_t key) {
  if (!buffer || length <= 0) return key;
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::reverse(bytes, bytes + length);
  uint32_t state = key;
  for (int32_t i = 0; i < length; ++i) {
    state = math_NextState(state);
    bytes[i] ^= static_cast<uint8_t>(state);
  }
  return state;
}

int def_ReadFile(const char* name, DefLineRoutine routine, uint32_t key) {
  if (!file_Exists(name)) return 1;
  const int32_t size = file_FileSizeEx(name);
  if (size < 0 || file_OpenEx(name) < 0) return 1;
  // One byte more than the file, so the last line can be terminated in place.
  std::unique_ptr<char, PoolBlock> buffer(
      static_cast<char*>(mem_GetMem(static_cast<size_t>(size) + 1, 16, 0)));
  if (!buffer) {
    file_Close();
    return 2;
  }
  const int32_t got = std::max(file_Read(buffer.get(), size), 0);
  file_Close();
  char* text = buffer.get();
  int32_t length = got;
  if (key != 0) {
    // Four bytes ahead of the scrambled text; a shorter file holds no text.
    text += std::min(got, 4);
    length = std::max(got - 4, 0);
    def_Unscramble(text, length, key);
  }
  text[length] = '\0';

  int lineNumber = 1;
  int result = 0;
  char* const end = text + length;
  for (char* line = text; line < end;) {
    char* next = end;
    for (char* p = line; p + 1 < end; ++p) {
      if (p[0] == '\r' && p[1] == '\n') {
        *p = '\0';
        next = p + 2;
        break;
      }
    }
    TokenList tokens;
    def_Tokenize(&tokens, line);
    if (WantsRoutine(tokens)) result = routine(&tokens, lineNumber);
    ++lineNumber;
    if (result != 0) return result;
    line = next;
  }
  return routine(nullptr, lineNumber);
}

int def_ReadTextFile(const char* name, DefLineRoutine routine) {
  if (!name) return 1;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(plat::NativePath(name).c_str(), "r"));
  if (!file) return 1;
  char line[kTextFileLineMax];
  int lineNumber = 1;
  while (std::fgets(line, sizeof line, file.get())) {
    size_t length = std::strlen(line);
    // The line feed goes; so does the carriage return of a file written with CR LF.
    if (length && line[length - 1] == '\n') line[--length] = '\0';
    if (length && line[length - 1] == '\r') line[--length] = '\0';
    TokenList tokens;
    def_Tokenize(&tokens, line);
    if (WantsRoutine(tokens)) {
      const int result = routine(&tokens, lineNumber);
      if (result != 0) return result;
    }
    ++lineNumber;
  }
  return routine(nullptr, lineNumber);
}

}  // namespace ks2
