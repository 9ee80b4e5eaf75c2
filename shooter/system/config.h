// Config files: labelled sections "[LABEL]" of "key=value" lines (the menu
// resource file, script files). One file is loaded at a time. Lines end at
// CR LF; text after the last CR LF is not read.
#pragma once

#include <cstdint>

namespace ks2 {

constexpr int kCfgLabelMax = 63;   // characters of a label name kept
constexpr int kCfgLineMax = 255;   // characters of a line read at a time

// 1, or 0 when the file is missing or memory is short. Call cfg_Free first
// when another file is loaded.
int cfg_LoadFile(const char* name);
void cfg_Free();
// Non-zero when the label exists (case-insensitive); reading then goes on
// from the line after it.
int cfg_FindLabel(const char* label);
// The next line of `key` (case-insensitive, leading blanks significant)
// before the next label: 1 with the value (cut at ";", trimmed) copied to
// `buffer` (at most size - 1 characters) and converted into `number`, else
// 0. Repeated calls give the key's successive lines.
int cfg_ReadValue(const char* key, char* buffer, int size, int32_t* number);

}  // namespace ks2
