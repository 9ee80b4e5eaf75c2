// The music script machine: compiled scripts ("SCR0" files) that decide
// which segment of the stream file plays next and how loud, reacting to
// global variables the game sets (the menus set variable 1 to the cue of
// the screen shown).
//
// Script file, little-endian: {"SCR0", -, script count (at most 256), offset
// of the script offset table}. A script, offsets from its own start: 8 bytes
// not read, name[16], global area size, local area size, code offset, entry
// table offset, entry count, initial entry, constant table offset, constant
// count, three optional offsets (unused), the argument area's offset in the
// local area. Every offset is checked against the file when it loads; a file
// that does not hold together is refused whole.
//
// Values are signed 32-bit and wrap. Anything the machine cannot do safely
// (division by zero, INT_MIN / -1, a stack overflowing or popped empty, an
// offset outside its area, an entry, constant or native number beyond its
// table, an operand past the file's end, a copy from anything but an
// address, a switch inside a switch, or a slice that never reaches an empty
// stack) stops the script: the music plays out its segment, then silence.
#pragma once

#include <cstdint>

namespace ks2 {

inline constexpr int kMusValueStack = 256;
inline constexpr int kMusReturnStack = 272;
inline constexpr int kMusMaxScripts = 256;
inline constexpr int kMusSliceMinimum = 32;
// A slice that runs this many instructions without yielding stops the script.
inline constexpr int kMusSliceLimit = 1 << 16;
// The largest global or local area a script may ask for.
inline constexpr uint32_t kMusMaxArea = 1 << 16;
inline constexpr uint32_t kMusRandomStart = 0x0d1cface;

struct MusicScript {
  uint32_t at;  // offset of the script in the file
  char name[17];
  uint32_t globalSize, localSize;
  uint32_t code;         // file offsets
  uint32_t entryTable;
  uint32_t entryCount;
  uint32_t initialEntry;
  uint32_t constTable;
  uint32_t constCount;
  uint32_t argumentOffset;  // in the local area
};

struct MusicScriptFile {
  uint8_t* data;  // the whole file (pool block)
  uint32_t size;
  uint32_t scriptCount;
  MusicScript scripts[kMusMaxScripts];
};

struct MusicScriptContext {
  const MusicScript* script;
  uint8_t* block;  // "MU Block": the global area, then the local area
  uint8_t* globals;
  uint8_t* locals;
  uint32_t position;  // file offset of the next instruction
  uint32_t entry;
  int32_t running;
};

// Loads the file through the file layer; null when it does not exist, cannot
// be loaded or does not hold together. A file without the tag holds no
// scripts. The machine keeps it until `musvm_Free`.
MusicScriptFile* musvm_Load(const char* fileName);
void musvm_Free();
// Starts the script of that name (the first script when none matches).
void musvm_Start(const char* name);
void musvm_Stop();
void musvm_RunSlice();

// For tests and the player.
const MusicScriptContext& musvm_Context();
// Global variable `index`; false when the area does not hold it.
bool musvm_SetGlobal(uint32_t index, int32_t value);
bool musvm_GetGlobal(uint32_t index, int32_t* value);
int32_t musvm_LocalValue(uint32_t offset);
void musvm_SetRandomState(uint32_t state);
// The value stack as the last slice left it (it is emptied at the next).
int musvm_StackDepth();
int32_t musvm_StackValue(int i);  // 0: bottom

}  // namespace ks2
