/*
 * Turns a script file into a linked list of drawing, sound and pause commands. SCRIPT_PARSESCRIPT
 * reads the entries through the shared config reader, FillNode cuts each into tokens and fills a
 * temporary node, and SCRIPT_ADDSCRIPTNODE appends a heap copy. The credits table must be loaded
 * before the entries are read, because texts are looked up during parsing and stored in the nodes.
 * A parse replaces whatever config file and credits table were loaded before it. The finished list
 * owns its nodes and texts and is released with SCRIPT_FREESCRIPT.
 */
#include "shooter/menus/script.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "shooter/system/config.h"
#include "shooter/system/mem.h"
#include "shooter/system/texttool.h"

namespace ks2 {

TexttoolTable* script_CreditsTable = nullptr;

namespace {

// Words are compared whole, so {PRINTTEXT} does not catch {PRINTTEXTTTY}, and the order of rows
// does not matter.
constexpr struct {
  const char* word;
  int32_t code;
} kCommandWords[] = {
    {"{PRINTTEXT}", kScriptPrintText},       {"{PRINTTEXTTTY}", kScriptPrintTextTty},
    {"{PAUSE}", kScriptPause},               {"{DISPLAYANIM}", kScriptDisplayAnim},
    {"{DISPLAYPIC}", kScriptDisplayPic},     {"{REMOVEOBJECT}", kScriptRemoveObject},
    {"{DRAWLINE}", kScriptDrawLine},         {"{REMOVELINE}", kScriptRemoveLine},
    {"{PLAYSOUND}", kScriptPlaySound},       {"{DRAWANIMLINE}", kScriptDrawAnimLine},
    {"{DRAWRECTANGLE}", kScriptDrawRectangle}, {"{DISPLAYPIC2}", kScriptDisplayPic2},
    {"{CENTERMAP}", kScriptCenterMap},       {"{SETZOOMLEVEL}", kScriptSetZoomLevel},
    {"{MIS_PRINTTEXT}", kScriptMisPrintText}, {"{CVLOADSCRIPT}", kScriptCvLoadScript},
    {"{END}", kScriptEnd},
};

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

// The entry cut at runs of commas and blanks.
std::vector<std::string_view> Tokens(std::string_view value) {
  // The views point into the caller's buffer and last only as long as it does. Runs of separators
  // count as one, so "a,,b" gives two tokens and a field cannot be skipped by doubling the comma.
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsSeparator(value[i])) ++i;
    const size_t start = i;
    while (i < value.size() && !IsSeparator(value[i])) ++i;
    // Separators at the end of the entry leave an empty stretch, which is not a token.
    if (i > start) tokens.push_back(value.substr(start, i - start));
  }
  return tokens;
}

// The decimal value of the token's leading digits (a sign allowed), 0 when
// there are none; held to the int32 range.
int32_t Number(std::string_view token) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
  int64_t v = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    v = v * 10 + (token[i] - '0');
    // Holding the value one above INT32_MAX keeps long digit strings from overflowing, yet lets
    // "-2147483648" come out exactly; "2147483648" is cut to 2147483647 below.
    if (v > INT32_MAX) v = INT32_MAX + int64_t{1};
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// A token has no terminator of its own, so the precision bounds the read; 63 characters and the
// terminator fill the field.
void Name(char (&field)[64], std::string_view token) {
  std::snprintf(field, sizeof field, "%.*s", static_cast<int>(std::min<size_t>(token.size(), kScriptNameMax)),
                token.data());
}

// The tokens after the command word; a missing one reads as empty.
struct Args {
  // Only a reference: the vector must outlive this object. Index 0 is the first token after the
  // command word.
  const std::vector<std::string_view>& tokens;
  std::string_view operator[](size_t n) const { return n < tokens.size() ? tokens[n] : std::string_view{}; }
  int32_t Int(size_t n) const { return Number((*this)[n]); }
};

// The PRINTTEXT text: the key's entry in "credits.bin", or the key itself.
std::string CreditText(std::string_view key) {
  // The lookup needs a terminated string, which a view into the entry is not.
  const std::string k(key);
  if (script_CreditsTable)
    if (const TexttoolEntry* e = texttool_FindString(script_CreditsTable, "Credits", k.c_str()); e && e->text)
      return e->text;
  return k;
}

// Fills the node from the entry; false when the entry makes no node.
bool FillNode(const char* value, ScriptNode& n, std::string* text, bool* hasText) {
  const std::vector<std::string_view> tokens = Tokens(value);
  if (tokens.empty()) return false;
  const std::string word(tokens[0]);
  n.command = SCRIPT_PARSECOMMANDTOKEN(word.c_str());
  const std::vector<std::string_view> rest(tokens.begin() + 1, tokens.end());
  const Args a{rest};
  *hasText = false;
  // The flag tells an empty text from none: {PLAYSOUND} without a name still gets an empty string,
  // while {PAUSE} gets a null text.
  const auto setText = [&](std::string t) {
    *text = std::move(t);
    *hasText = true;
  };
  switch (n.command) {
    case kScriptPrintText:
    case kScriptPrintTextTty:
      n.id = a.Int(0), n.arg1 = a.Int(1), n.arg2 = a.Int(2);
      Name(n.fontName, a[3]);
      Name(n.colourName, a[4]);
      n.value[1] = a.Int(5), n.value[2] = a.Int(6);
      // The text is a single token, so a blank or comma ends it. Only {PRINTTEXT} looks it up; the
      // other command keeps the token as written.
      setText(n.command == kScriptPrintText ? CreditText(a[7]) : std::string(a[7]));
      return true;
    case kScriptPause: n.value[0] = a.Int(0); return true;
    case kScriptDisplayAnim:
      n.id = a.Int(0), n.arg1 = a.Int(1), n.arg2 = a.Int(2);
      // The values are not in token order: the sixth token after the command word goes to value[0]
      // and the seventh to value[5].
      n.value[1] = a.Int(3), n.value[2] = a.Int(4), n.value[0] = a.Int(5), n.value[5] = a.Int(6);
      setText(std::string(a[7]));
      return true;
    case kScriptDisplayPic:
      n.id = a.Int(0), n.arg1 = a.Int(1), n.arg2 = a.Int(2);
      n.value[1] = a.Int(3), n.value[2] = a.Int(4);
      setText(std::string(a[5]));
      return true;
    case kScriptRemoveObject: n.id = a.Int(0); return true;
    case kScriptDrawLine:
    case kScriptDrawRectangle:
      n.id = a.Int(0), n.arg1 = a.Int(1), n.arg2 = a.Int(2);
      Name(n.colourName, a[3]);
      // Tokens 4 to 7 fill value[1] to value[4]; value[0] stays 0.
      for (int k = 1; k <= 4; ++k) n.value[k] = a.Int(3 + k);
      return true;
    case kScriptPlaySound:
      n.value[1] = a.Int(1);
      setText(std::string(a[0]));
      return true;
    case kScriptDrawAnimLine:
      n.id = a.Int(0), n.arg1 = a.Int(1), n.arg2 = a.Int(2), n.value[0] = a.Int(3);
      Name(n.colourName, a[4]);
      // One token later than in {DRAWLINE}, because token 3 has already gone to value[0].
      for (int k = 1; k <= 4; ++k) n.value[k] = a.Int(4 + k);
      return true;
    case kScriptDisplayPic2:
      n.id = a.Int(0), n.arg1 = a.Int(1), n.arg2 = a.Int(2);
      for (int k = 0; k <= 5; ++k) n.value[k] = a.Int(3 + k);
      return true;
    case kScriptCenterMap:
      n.arg1 = a.Int(0);
      for (int k = 0; k <= 2; ++k) n.value[k] = a.Int(1 + k);
      return true;
    case kScriptSetZoomLevel: n.arg1 = a.Int(0), n.value[1] = a.Int(1); return true;
    case kScriptMisPrintText: {
      // The rest of the value after the command word and the one character
      // that ended it, up to the first '|'.
      const char* start = std::strstr(value, word.c_str()) + word.size();
      // Taken from the raw entry, so commas and blanks in the text survive. At the end of the
      // string there is no separator to step over, and moving on would pass the terminator.
      if (*start) ++start;
      const char* bar = std::strchr(start, '|');
      setText(bar ? std::string(start, bar) : std::string(start));
      return true;
    }
    case kScriptCvLoadScript:
      n.arg1 = a.Int(0);
      Name(n.colourName, a[1]);
      return true;
    case kScriptEnd: return true;
    default: return false;  // unknown words and {REMOVELINE}
  }
}

}  // namespace

// FillNode's switch has no case for -1, so an entry with an unknown word is dropped.
int32_t SCRIPT_PARSECOMMANDTOKEN(const char* word) {
  if (!word) return -1;
  for (const auto& row : kCommandWords)
    if (std::strcmp(row.word, word) == 0) return row.code;
  return -1;
}

void SCRIPT_ADDSCRIPTNODE(const ScriptNode* node, ScriptNode** list, const char* text) {
  if (!node || !list) return;
  ScriptNode* copy = nullptr;
  if (!VMM_GETMEM(&copy, sizeof(ScriptNode), "ScriptNode")) return;
  *copy = *node;
  // The copy must not share the caller's pointers, since the list frees its own text and follows
  // its own links.
  copy->text = nullptr;
  copy->next = nullptr;
  if (text) {
    const size_t length = std::strlen(text);
    if (!VMM_GETMEM(&copy->text, length + 1, "SNodeText")) {
      // A node whose text cannot be stored is given up whole, leaving the list unchanged.
      VMM_FREEMEM(&copy);
      return;
    }
    std::memcpy(copy->text, text, length + 1);
  }
  // Walking the links themselves makes an empty list no special case: the new node then goes
  // straight into *list.
  ScriptNode** tail = list;
  while (*tail) tail = &(*tail)->next;
  *tail = copy;
}

void SCRIPT_FREESCRIPT(ScriptNode* node) {
  // Node by node rather than recursively: a long script must not run the
  // stack out.
  while (node) {
    // Read first, because the node's memory is gone after the free.
    ScriptNode* next = node->next;
    if (node->text) VMM_FREEMEM(&node->text);
    VMM_FREEMEM(&node);
    node = next;
  }
}

void script_FreeTable() {
  if (script_CreditsTable) VMM_FREEMEM(&script_CreditsTable);
}

ScriptNode* SCRIPT_PARSESCRIPT(const char* fileName, ScriptNode** list) {
  ScriptNode* local = nullptr;
  // With no list given, the returned pointer is the only hold on the nodes, and the caller has to
  // free them.
  if (!list) list = &local;
  // *list must be null or a valid list on entry, as it is freed even if the file then fails to
  // load.
  SCRIPT_FREESCRIPT(*list);
  *list = nullptr;
  script_FreeTable();
  script_CreditsTable = texttool_Load("credits.bin");
  cfg_Free();
  if (!fileName || !cfg_LoadFile(fileName)) return nullptr;
  if (!cfg_FindLabel("MISSIONSCRIPT")) {
    cfg_Free();
    return nullptr;
  }
  char value[kCfgLineMax + 1];
  int32_t number = 0;
  while (cfg_ReadValue("SCRIPT", value, sizeof value, &number)) {
    ScriptNode node{};
    std::string text;
    bool hasText = false;
    if (!FillNode(value, node, &text, &hasText)) continue;
    // {END} adds no node itself, and the entries after it are not read.
    if (node.command == kScriptEnd) break;
    // The text lives only for this pass of the loop, which is enough because the call copies it.
    SCRIPT_ADDSCRIPTNODE(&node, list, hasText ? text.c_str() : nullptr);
  }
  cfg_Free();
  return *list;
}

}  // namespace ks2
