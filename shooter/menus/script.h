// Front-end script files: the animated text pages (the credits) as a list of
// commands read from the SCRIPT entries of a config file's [MISSIONSCRIPT]
// label: print a text, pause, show a picture or an animation, draw a line,
// play a sound. The parser turns the file into a linked list of nodes that a
// screen walks one after another, stopping at pauses.
//
// An entry is cut into tokens at commas and blanks; the first is the command
// word (braces included, case-sensitive). The tokens after it fill the
// node's fields in the command's own order; an entry with fewer tokens than
// its command reads the missing ones as 0 or empty.
#pragma once

#include <cstdint>

namespace ks2 {

struct TexttoolTable;

inline constexpr int32_t kScriptPrintText = 0, kScriptPrintTextTty = 1, kScriptPause = 2, kScriptDisplayAnim = 3,
                         kScriptDisplayPic = 4, kScriptRemoveObject = 5, kScriptDrawLine = 6,
                         kScriptRemoveLine = 7, kScriptPlaySound = 8, kScriptDrawAnimLine = 9,
                         kScriptDrawRectangle = 10, kScriptDisplayPic2 = 11, kScriptCenterMap = 12,
                         kScriptSetZoomLevel = 13, kScriptMisPrintText = 20, kScriptCvLoadScript = 25,
                         kScriptEnd = 100;

inline constexpr int kScriptNameMax = 63;

struct ScriptNode {
  int32_t command;
  int32_t id;  // the script object the command creates or changes
  int32_t arg1, arg2;
  int32_t spare;  // always 0
  char fontName[64];
  char colourName[64];
  int32_t value[6];
  char* text;  // owned; null for none
  ScriptNode* next;
};

// "credits.bin": the texts PRINTTEXT looks up in section "Credits"; loaded by
// the parser, kept until the next parse or script_FreeTable.
extern TexttoolTable* script_CreditsTable;

// The first node (also stored in *list; an old list there is freed first),
// null when the file cannot be read or has no [MISSIONSCRIPT] label.
ScriptNode* SCRIPT_PARSESCRIPT(const char* fileName, ScriptNode** list);
// The code of a command word, -1 when unknown.
int32_t SCRIPT_PARSECOMMANDTOKEN(const char* word);
// A copy of the node (with a copy of `text` when not null) appended at the
// end of *list; nothing when memory is short.
void SCRIPT_ADDSCRIPTNODE(const ScriptNode* node, ScriptNode** list, const char* text);
// Frees the node, its text and every node after it.
void SCRIPT_FREESCRIPT(ScriptNode* node);
void script_FreeTable();

}  // namespace ks2
