// Small routines several parts of the shooter share: the CRC that identifies
// terrain maps between machines, word-wise block copy and fill, file name
// extensions and the $A/$B/$C substitution of string-table texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ks2 {

// CRC-32/MPEG-2: polynomial 0x04C11DB7, most significant bit first, initial
// value 0xFFFFFFFF, no final XOR. n = 0 gives 0xFFFFFFFF without reading.
uint32_t crc32_Block(const void* data, int n);

// Copies floor(bytes / 4) 32-bit words in ascending order; the remaining
// bytes are left alone.
void mmx_CopyBlock(const void* source, void* destination, int bytes);
// Writes the 32-bit value floor(bytes / 4) times.
void mmx_FillBlock(void* destination, uint32_t value, int bytes);

// 1 when the two texts are equal without regard to case (ASCII letters),
// looking at most at `limit` characters.
int util_SameText(const char* a, const char* b, size_t limit = SIZE_MAX);

// In place: everything after the first "." becomes the extension (given
// without a dot); a name without a dot gets "." and the extension. The
// buffer must hold the result.
void util_SetExtension(char* name, const char* extension);

// The template with $A, $B and $C replaced by a, b and c (a null argument
// drops its placeholder). Returns one static buffer, valid until the next
// call; the result is cut at 255 characters.
const char* app_SubstituteText(const char* text, const char* a, const char* b, const char* c);

// printf into a string of at most 255 characters (the longer rest is cut).
std::string util_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ks2
