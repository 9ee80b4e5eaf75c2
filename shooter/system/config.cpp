// The one loaded config file, its label index and read position.
#include "shooter/system/config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shooter/system/file.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {

struct CfgLabel {
  char name[kCfgLabelMax + 1];  // lower-cased
  int32_t lineIndex;            // the line after the label
  char* line;
};

struct CfgFile {
  char* buffer = nullptr;   // system pool, "config file buffer"
  int32_t size = 0;
  char* currentLine = nullptr;
  char* lastLine = nullptr;
  int32_t lineCount = 0;
  int32_t lineIndex = 0;
  int32_t labelCount = 0;
  CfgLabel* labels = nullptr;  // system pool, "config labels"
};
CfgFile g_cfg;

bool IsLabelChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto x = static_cast<unsigned char>(Lower(*a)), y = static_cast<unsigned char>(Lower(*b));
    if (x != y || x == 0) return x - y;
  }
}

// The line after `line` (each line ends in "\n\0").
char* NextLine(char* line) { return line + std::strlen(line) + 1; }

void BuildLabels() {
  int32_t count = 0;
  char* line = g_cfg.buffer;
  for (int32_t i = 0; i < g_cfg.lineCount; ++i, line = NextLine(line))
    if (line[0] == '[' && IsLabelChar(line[1])) ++count;
  if (count == 0) return;
  void* block = mem_GetSysMem(sizeof(CfgLabel) * count, "config labels");
  if (!block) return;
  g_cfg.labels = static_cast<CfgLabel*>(block);
  line = g_cfg.buffer;
  int32_t n = 0;
  for (int32_t i = 0; i < g_cfg.lineCount; ++i, line = NextLine(line)) {
    if (!(line[0] == '[' && IsLabelChar(line[1]))) continue;
    CfgLabel& label = g_cfg.labels[n++];
    int length = 0;
    // Names longer than the field are cut.
    for (const char* p = line + 1; IsLabelChar(*p) && length < kCfgLabelMax; ++p)
      label.name[length++] = Lower(*p);
    label.name[length] = '\0';
    label.lineIndex = i + 1;
    label.line = NextLine(line);
  }
  g_cfg.labelCount = count;
  // Stable, so the first of two labels with one name is the one found.
  std::stable_sort(g_cfg.labels, g_cfg.labels + count,
                   [](const CfgLabel& a, const CfgLabel& b) { return std::strcmp(a.name, b.name) < 0; });
}

// Copies the current line (at most 255 characters, without its line feed)
// and moves to the next; false when no line is left.
bool ReadLine(char (&out)[kCfgLineMax + 1]) {
  if (g_cfg.lineIndex >= g_cfg.lineCount) return false;
  const char* line = g_cfg.currentLine;
  size_t length = 0;
  while (length < kCfgLineMax && line[length] && line[length] != '\n') ++length;
  std::memcpy(out, line, length);
  out[length] = '\0';
  g_cfg.lastLine = g_cfg.currentLine;
  g_cfg.currentLine = NextLine(g_cfg.currentLine);
  ++g_cfg.lineIndex;
  return true;
}

}  // namespace

int cfg_LoadFile(const char* name) {
  g_cfg.size = 0;
  if (!file_Exists(name)) return 0;
  const int32_t size = file_RawLoaderEx(name, nullptr);
  if (size < 0) return 0;
  // One byte more than the file: the text is always terminated.
  char* buffer = static_cast<char*>(mem_GetSysMem(static_cast<size_t>(size) + 1, "config file buffer"));
  if (!buffer) return 0;
  const int32_t got = file_RawLoaderEx(name, buffer, size);
  const int32_t length = std::clamp(got, 0, size);
  buffer[length] = '\0';
  g_cfg = CfgFile();
  g_cfg.buffer = buffer;
  g_cfg.size = length;
  g_cfg.currentLine = buffer;
  // CR LF becomes LF and a terminator; only lines so ended count. Tabs read as blanks.
  for (int32_t i = 0; i < length; ++i) {
    if (buffer[i] == '\t') buffer[i] = ' ';
    if (buffer[i] == '\r' && i + 1 < length && buffer[i + 1] == '\n') {
      buffer[i] = '\n';
      buffer[i + 1] = '\0';
      ++g_cfg.lineCount;
      ++i;
    }
  }
  BuildLabels();
  return 1;
}

void cfg_Free() {
  if (g_cfg.labels) mem_FreeSysMem(g_cfg.labels);
  if (g_cfg.buffer) mem_FreeSysMem(g_cfg.buffer);
  g_cfg = CfgFile();
}

int cfg_FindLabel(const char* label) {
  if (!label || !g_cfg.labels) return 0;
  const CfgLabel* first = g_cfg.labels;
  const CfgLabel* last = g_cfg.labels + g_cfg.labelCount;
  const CfgLabel* found = std::lower_bound(
      first, last, label, [](const CfgLabel& l, const char* k) { return CompareNoCase(l.name, k) < 0; });
  if (found == last || CompareNoCase(found->name, label) != 0) return 0;
  g_cfg.lineIndex = found->lineIndex;
  g_cfg.currentLine = found->line;
  return 1;
}

int cfg_ReadValue(const char* key, char* buffer, int size, int32_t* number) {
  if (number) *number = 0;
  if (!key || !g_cfg.buffer) return 0;
  char line[kCfgLineMax + 1];
  while (ReadLine(line)) {
    // "[" and then something not blank: the next label begins.
    if (line[0] == '[') {
      const char* p = line + 1;
      while (*p && IsBlank(*p)) ++p;
      if (*p) return 0;
    }
    // A key line: at least one character before "=" (or the line end).
    if (line[0] == '\0' || line[0] == '=' || line[0] == '\r') continue;
    char* equals = std::strchr(line, '=');
    char* keyEnd = equals ? equals : line + std::strlen(line);
    char* valueStart = equals ? equals + 1 : keyEnd;
    while (keyEnd > line && keyEnd[-1] == ' ') --keyEnd;
    *keyEnd = '\0';
    if (CompareNoCase(line, key) != 0) continue;
    char* valueEnd = valueStart;
    while (*valueEnd && *valueEnd != ';' && *valueEnd != '\r') ++valueEnd;
    *valueEnd = '\0';
    while (*valueStart == ' ') ++valueStart;
    if (buffer && size > 0) {
      size_t length = std::min(std::strlen(valueStart), static_cast<size_t>(size - 1));
      std::memcpy(buffer, valueStart, length);
      while (length > 0 && buffer[length - 1] == ' ') --length;
      buffer[length] = '\0';
    }
    if (number) *number = std::atoi(valueStart);
    return 1;
  }
  return 0;
}

}  // namespace ks2

