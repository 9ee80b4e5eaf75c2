// Definition files: lines of tokens (separated by blanks, tabs or commas,
// double quotes keep separators) handed line by line to a caller's routine;
// lines whose first token starts with "/" are comments. Scrambled files
// start with 4 bytes left as they are, then the text scrambled with the
// program's definition-file key (see def_Unscramble).
#pragma once

#include <cstdint>

namespace ks2 {

constexpr int kMaxTokens = 30;
constexpr int kTokenLineMax = 1000;   // characters of a line the tokenizer keeps
constexpr int kTextFileLineMax = 700;  // line buffer of def_ReadTextFile

// The tokens point into one static copy of the line inside the tokenizer:
// they stay valid only until the next tokenize call.
struct TokenList {
  int32_t count = 0;
  char* tokens[kMaxTokens] = {};
};

// Called for every line with at least one token that is not a comment, with
// its line number (from 1, empty and comment lines counted), and once more
// at the end with null tokens and the next line number. A non-zero result
// stops the reading and is returned.
using DefLineRoutine = int (*)(TokenList* tokens, int lineNumber);

TokenList* def_Tokenize(TokenList* result, const char* line);
// Through the file layer; lines end at CR LF. 1 when the file does not
// exist, 2 when its buffer cannot be had, else the last routine result.
int def_ReadFile(const char* name, DefLineRoutine routine, uint32_t key);
// A loose text file read line by line (at most 699 characters at a time);
// 1 when it cannot be opened.
int def_ReadTextFile(const char* name, DefLineRoutine routine);
// Reverses the block, then XORs each byte with the low byte of the
// generator state run from the key. Returns the final state.
uint32_t def_Unscramble(void* buffer, int32_t length, uint32_t key);

}  // namespace ks2
