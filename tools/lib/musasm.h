// Assembler and disassembler of the shooter's music scripts ("SCR0" files),
// used by the musasm tool, the demo data set and the tests.
//
// Source: "script NAME [globals=N] [locals=N] [args=N]" opens a script and
// "end" closes it; inside, "entry LABEL" adds an entry point (in order),
// "initial N" picks the starting entry (0 by default), "const V V ..." adds
// a constant of int32 words, "LABEL:" marks a place, and every other line is
// one instruction: a mnemonic and its operands (numbers decimal or 0x hex,
// jump and call targets labels or numbers). "#" starts a comment.
//   nop pushb push gload lload gaddr laddr caddr gstore lstore gcopy lcopy ctx
//   clear add sub mul div mod land lor and or xor neg cpl shl shr not eq ne ge
//   le gt lt ginc gdec linc ldec jump jz jnz native call args ret yield
//   goentry play restart, "run N" (opcode 0x40 + N), "byte N" (a raw byte)
//   "switch A | B | - | C": one entry per case, each an instruction of the
//   same length as the others, "-" an empty case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace demo {

bool AssembleMusic(const std::string& source, std::vector<uint8_t>* out, std::string* error);
// A listing of the file's scripts and their code; false with `error` when
// the file is not an "SCR0" file that holds together.
bool DisassembleMusic(std::span<const uint8_t> file, std::string* listing, std::string* error);

}  // namespace demo
