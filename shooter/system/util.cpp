// CRC, block copy and fill, extensions and text substitution.
#include "shooter/system/util.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ks2 {

namespace {
// Entry i is what eight shifts make of byte i placed at the top of the register. For i = 1, seven
// shifts bring the bit to the top and the eighth leaves 0x04C11DB7.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    table[i] = crc;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr size_t kSubstituteSize = 256;
char g_substituted[kSubstituteSize];
}  // namespace

uint32_t crc32_Block(const void* data, int n) {
  uint32_t crc = 0xFFFFFFFFu;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The register's top byte and the data byte together pick the entry, so a first byte of 0xFF
  // picks entry 0 and leaves 0xFFFFFF00.
  for (int i = 0; i < n; ++i) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ bytes[i]) & 0xFF];
  return crc;
}

void mmx_CopyBlock(const void* source, void* destination, int bytes) {
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  // Word by word in ascending order, as callers with overlapping blocks expect.
  for (int i = 0; i + 4 <= bytes; i += 4) {
    // Going through a local lets both addresses be unaligned, and reads the word whole before an
    // overlapping write.
    uint32_t word;
    std::memcpy(&word, from + i, 4);
    std::memcpy(to + i, &word, 4);
  }
}

void mmx_FillBlock(void* destination, uint32_t value, int bytes) {
  auto* to = static_cast<uint8_t*>(destination);
  for (int i = 0; i + 4 <= bytes; i += 4) std::memcpy(to + i, &value, 4);
}

void util_SetExtension(char* name, const char* extension) {
  char* dot = std::strchr(name, '.');
  if (dot) {
    // Keeps the dot, so both branches end in one for the strcat below: "map.old.bin" with "trn"
    // gives "map.trn".
    dot[1] = '\0';
  } else {
    std::strcat(name, ".");
  }
  std::strcat(name, extension);
}

const char* app_SubstituteText(const char* text, const char* a, const char* b, const char* c) {
  size_t length = 0;
  auto append = [&length](char ch) {
    // Characters past 255 are dropped, which leaves room for the terminator.
    if (length < kSubstituteSize - 1) g_substituted[length++] = ch;
  };
  for (const char* p = text ? text : ""; *p; ++p) {
    // Other uses of "$" are copied as they stand. Inserted values are not scanned again, so a "$B"
    // inside a stays literal.
    if (p[0] == '$' && (p[1] == 'A' || p[1] == 'B' || p[1] == 'C')) {
      const char* value = p[1] == 'A' ? a : p[1] == 'B' ? b : c;
      for (const char* v = value ? value : ""; *v; ++v) append(*v);
      ++p;
    } else {
      append(*p);
    }
  }
  g_substituted[length] = '\0';
  return g_substituted;
}

int util_SameText(const char* a, const char* b, size_t limit) {
  for (size_t i = 0; i < limit; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
    // Texts of different length differ here, at the shorter one's terminator.
    if (x != y) return 0;
    if (x == 0) return 1;
  }
  return 1;
}

std::string util_Format(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

}  // namespace ks2
