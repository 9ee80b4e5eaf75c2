// Options page 2: a key and/or a mouse button for each of the 58 player
// actions, ten rows at a time. A clicked row waits for the next key or mouse
// button; every key and mouse button stays on one row only.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "shooter/menus/menuframe.h"
#include "shooter/menus/options.h"
#include "shooter/system/input.h"
#include "shooter/system/vfont.h"
#include "shooter/system/window.h"

namespace ks2 {

namespace {

// The labels of the binding rows, keys of the menu strings. Rows 53 and 54
// feed "recording volume up" and "down" (keypad 3 and keypad 1).
constexpr const char* kActionLabels[kProfileBindings] = {
    "STRAFE_LEFT",         "STRAFE_RIGHT",           "MOVE_FORWARD",        "MOVE_BACK",
    "GO_PRONE",            "CROUCH",                 "STAND",               "JUMP",
    "FIRE_WEAPON",         "SCOPE",                  "WALK",                "CYCLE_WEAPONS",
    "BINOCULARS",          "KNIFE",                  "SIDEARM",             "PRIMARY_WPN_FN_1",
    "PRIMARY_WPN_FN_2",    "PRIMARY_WPN_FN_3",       "SECONDARY_WEAPON",    "AUXILIARY_GEAR",
    "DETONATOR",           "GRENADE",                "LASER_DESIGNATOR",    "ZOOM_IN",
    "ZOOM_OUT",            "TALK",                   "TEAM_TALK",           "NEXT_WAYPOINT",
    "AUDIO_COMMAND",       "VIDEO_RESOLUTION",       "DROP_ITEMS",          "CHANGE_MAGAZINE",
    "LOOK_UP",             "LOOK_DOWN",              "TURN_RIGHT",          "TURN_LEFT",
    "CYCLE_FORWARD_OBSERVER", "ORDERS",              "RECENT_MESSAGES",     "TEAM_TAGS",
    "GOALS",               "COMMANDERS_SCREEN",      "TURBO",               "NEXT_FLAG_(MP)",
    "TOGGLE_HOST_SCREEN",  "INCREASE_SCOPE_ZERO",    "DECREASE_SCOPE_ZERO", "TOGGLE_NIGHT_VISION",
    "PRINT_SCREEN",        "SELECT_LAST_TALKER",     "DISPLAY_LAST_TALKER", "VON_DISPLAY",
    "UNMUTE_SELECTED_PLAYER", "INCREASE_RECORD_VOLUME", "DECREASE_RECORD_VOLUME", "MUTE_CURRENT_TALKER",
    "BREAK_TALKER",        "SELECT_TARGETED",
};

// Keys without a printable character of their own, by virtual key code. The names are keys of the
// menu strings and are shown through Text, so they can be translated.
constexpr struct {
  int32_t key;
  const char* name;
} kSpecialKeys[] = {
    {3, "CANCEL"},      {8, "BACKSPACE"},   {9, "TAB"},          {12, "CLEAR"},      {13, "ENTER"},
    {16, "SHIFT"},      {17, "CTRL"},       {18, "ALT"},         {20, "CAPS_LOCK"},  {21, "HANGUL"},
    {23, "JUNJA"},      {24, "FINAL"},      {25, "KANJI"},       {28, "CONVERT"},    {29, "NONCONVERT"},
    {30, "ACCEPT"},     {31, "MODECHANGE"}, {32, "SPACE_BAR"},   {33, "PAGE_UP"},    {34, "PAGE_DOWN"},
    {35, "END"},        {36, "HOME"},       {37, "LEFT"},        {38, "UP"},         {39, "RIGHT"},
    {40, "DOWN"},       {41, "SELECT"},     {43, "EXECUTE"},     {44, "SNAPSHOT"},   {45, "INSERT"},
    {46, "DELETE"},     {47, "HELP"},       {93, "APPS"},        {96, "KEYPAD_0"},   {97, "KEYPAD_1"},
    {98, "KEYPAD_2"},   {99, "KEYPAD_3"},   {100, "KEYPAD_4"},   {101, "KEYPAD_5"},  {102, "KEYPAD_6"},
    {103, "KEYPAD_7"},  {104, "KEYPAD_8"},  {105, "KEYPAD_9"},   {106, "KEYPAD_*"},  {107, "KEYPAD_+"},
    {108, "SEPARATOR"}, {109, "KEYPAD_-"},  {110, "KEYPAD_."},   {111, "KEYPAD_/"},  {144, "NUM_LOCK"},
    {164, "LEFT_MENU"}, {165, "RIGHT_MENU"}, {229, "PROCESS"},   {246, "ATTN"},      {247, "CRSEL"},
    {248, "EXSEL"},     {249, "EREOF"},     {250, "PLAY"},       {251, "ZOOM"},      {252, "NONAME"},
    {253, "PA1"},       {254, "OEM_CLEAR"},
};

// Virtual key codes that differ from the character they type. They lie above the range
// options_BindingText treats as characters, so without this table 186 would show as a number
// instead of ';'.
constexpr struct {
  int32_t key;
  char character;
} kPunctuation[] = {{186, ';'}, {187, '='}, {188, ','}, {189, '-'}, {190, '.'},
                    {191, '/'}, {219, '['}, {220, '\\'}, {221, ']'}, {222, '\''}};

const char* Text(const char* key) { return MNU_GETSTRING(mnu_MenuTable, "Menu", key); }

// Points into the current profile, so writes through it change the player's bindings directly.
// Null without a profile; callers must check.
KeyBinding* Bindings() {
  PlayerProfile* p = profile_Current();
  return p ? p->bindings : nullptr;
}

// The scroll bar's value2 is the one place where the scroll position is kept: drawing and clicking
// both read it here, so a click hits the binding that is shown.
int32_t FirstRow() {
  const MenuButton* s = MNU_FINDBUTTONS("but_opt2_vsl");
  return s ? s->value2 : 0;
}

}  // namespace

const char* options_ActionLabel(int row) { return row >= 0 && row < kProfileBindings ? kActionLabels[row] : ""; }

// Refuses Escape (27), Pause (19), Scroll Lock (145), the Windows keys (91, 92), 42, 192 and the
// function keys F1 to F24 (112 to 135). All other codes pass, 65 for instance.
int32_t options_IsBindableKey(int32_t vk) {
  if (vk == 27 || vk == 145 || vk == 19 || vk == 91 || vk == 92 || vk == 42 || vk == 192) return 0;
  return vk >= 112 && vk <= 135 ? 0 : 1;
}

// Returns 0 and leaves the text untouched when the key is not in the table, which lets
// options_BindingText go on to its other forms.
int32_t options_KeyName(const KeyBinding& binding, char (&text)[64]) {
  for (const auto& k : kSpecialKeys)
    if (k.key == binding.key) {
      std::snprintf(text, sizeof text, "%s", Text(k.name));
      return 1;
    }
  return 0;
}

// Tries the special names, then the punctuation, then the printable character, and last the bare
// number. With the labels unchanged, key 65 with mouse button 2 gives "A OR MOUSE 2", key 145
// gives "KEY 145", and an empty binding gives an empty text.
void options_BindingText(const KeyBinding& binding, char (&text)[64]) {
  text[0] = '\0';
  if (binding.key != 0 && !options_KeyName(binding, text)) {
    bool done = false;
    for (const auto& p : kPunctuation)
      if (p.key == binding.key) {
        std::snprintf(text, sizeof text, "%c", p.character);
        done = true;
      }
    if (!done) {
      // The range is checked first because std::isprint is defined only for EOF and values that
      // fit an unsigned char.
      if (binding.key > 0 && binding.key < 128 && std::isprint(binding.key))
        std::snprintf(text, sizeof text, "%c", binding.key);
      else
        std::snprintf(text, sizeof text, "%s %d", Text("KEY"), binding.key);
    }
  }
  if (binding.mouseKind != 0) {
    // The mouse part is appended behind the key's text; "OR" is needed only when there is a key
    // before it.
    const size_t used = std::strlen(text);
    if (binding.key != 0)
      std::snprintf(text + used, sizeof text - used, " %s %s %d", Text("OR"), Text("MOUSE"), binding.mouseKind);
    else
      std::snprintf(text + used, sizeof text - used, "%s %d", Text("MOUSE"), binding.mouseKind);
  }
}

// Row i of the page shows binding first + i. Must be called after every change of the bindings or
// of the scroll position, as the buttons hold copies of the texts. Rows past the last action are
// blanked, and without a profile the labels still show with empty bindings.
void options2_RefreshRows() {
  const KeyBinding* bindings = Bindings();
  const int32_t first = FirstRow();
  for (int i = 0; i < kRemapRows; ++i) {
    const int row = first + i;
    char name[32];
    std::snprintf(name, sizeof name, "but_opt2_keyl%d", i);
    MenuButton* label = MNU_FINDBUTTONS(name);
    std::snprintf(name, sizeof name, "but_opt2_keyb%d", i);
    MenuButton* binding = MNU_FINDBUTTONS(name);
    const bool shown = row >= 0 && row < kProfileBindings;
    if (label) MNU_SETBUTTONTEXT(label, shown ? Text(kActionLabels[row]) : "");
    if (binding) {
      char text[64] = "";
      if (shown && bindings) options_BindingText(bindings[row], text);
      MNU_SETBUTTONTEXT(binding, text);
    }
  }
}

void options2_Enter() {
  opt_Screen.action = kOptNone;
  MNU_SETMENU(MNU_FINDMENUS("Options2"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  // Taken once and kept while backupTaken stays set, so that coming back from another page does
  // not replace the backup with bindings already changed.
  if (!opt_Screen.backupTaken) {
    if (const KeyBinding* b = Bindings()) std::memcpy(opt_Screen.backup, b, sizeof opt_Screen.backup);
    opt_Screen.backupTaken = 1;
  }
  if (MenuButton* s = MNU_FINDBUTTONS("but_opt2_vsl")) {
    s->value2 = 0;
    // The number of scroll positions: 58 actions with ten rows shown allow first rows 0 to 48,
    // which makes 49.
    s->value1 = 49;
  }
  opt_Screen.capture = 0;
  opt_Screen.capturedMouse = 0;
  opt_Screen.deleteMode = 0;
  // Replaces the menu's own mouse handler for as long as this page is open; options2_Leave must
  // put it back. The capture fields are cleared before, so no old wait swallows a click.
  mouse_SetHandler(options2_MouseCapture);
  MNU_TTYCLEAR(&opt_Screen.tty);
  options_Message("REMAP_CLICK");
  options2_RefreshRows();
}

void options2_Leave() {
  mouse_SetHandler(MNU_MOUSEEVENT);
  MNU_TTYCLEAR(&opt_Screen.tty);
  // A row still waiting must not take the keys of the next page.
  opt_Screen.capture = 0;
  opt_Screen.capturedMouse = 0;
  opt_Screen.deleteMode = 0;
}

// While a row waits, a button press is only noted here and kept from the menu, so it cannot click
// what lies under the pointer; options2_Capture stores it later. Moves, releases and all events
// without a waiting row go on to the menu.
void options2_MouseCapture(int32_t event, uint64_t second) {
  if (opt_Screen.capture) {
    const int32_t button = event == kMouseLeftDown ? 1 : event == kMouseRightDown ? 2 : event == kMouseMiddleDown ? 3 : 0;
    if (button) {
      opt_Screen.capturedMouse = button;
      return;
    }
  }
  MNU_MOUSEEVENT(event, second);
}

// Polled while a row waits. It ends the wait on a mouse button, a key or a row that is no longer
// valid; a mouse button goes before a key when both are there.
void options2_Capture() {
  if (!opt_Screen.capture) return;
  KeyBinding* bindings = Bindings();
  const int row = opt_Screen.currentRow;
  // Messages are pumped before the key record and capturedMouse are examined, because both are
  // filled from input that arrives in the meantime.
  sys_PumpMessages();
  const KeyRecord* k = kbd_GetKeyRecord();
  if (!bindings || row < 0 || row >= kProfileBindings) {
    opt_Screen.capture = 0;
    opt_Screen.capturedMouse = 0;
    return;
  }
  if (const int32_t m = opt_Screen.capturedMouse) {
    // Takes the button away from any other row, so that one button never triggers two actions.
    // Only mouseKind is touched, so each row keeps its key.
    for (int r = 0; r < kProfileBindings; ++r)
      if (r != row && bindings[r].mouseKind == m) bindings[r].mouseKind = 0;
    bindings[row].mouseKind = m;
    options_Message("REMAP_OK");
    options2_RefreshRows();
  } else if (k->virtualKey != 0) {
    const int32_t vk = k->virtualKey;
    for (int r = 0; r < kProfileBindings; ++r)
      if (r != row && bindings[r].key == vk) bindings[r].key = 0;
    // A reserved key is not stored: the row keeps the key it had, and the wait ends all the same,
    // so the row must be clicked again.
    if (options_IsBindableKey(vk)) {
      bindings[row].key = vk;
      options_Message("REMAP_OK");
      options2_RefreshRows();
    } else {
      options_Message("REMAP_RESERVED");
    }
  } else {
    // Leaves capture set, so the next call looks again.
    return;  // still waiting
  }
  opt_Screen.capturedMouse = 0;
  opt_Screen.capture = 0;
}

int32_t opt2_KeyMap(MenuButton* b, int32_t e) {
  if (!b) return 0;
  if (e == 4) {
    const size_t n = std::strlen(b->name);
    // The last character of the button's name is its row on the page: "but_opt2_keyb3" with the
    // list scrolled to 20 means binding 23. A name not ending in a digit counts as row 0.
    const int digit = n ? b->name[n - 1] - '0' : 0;
    const int row = FirstRow() + (digit >= 0 && digit <= 9 ? digit : 0);
    if (row < 0 || row >= kProfileBindings) return 0;
    // Delete mode lasts for one click. It empties the key and the mouse button of the row together
    // and starts no capture.
    if (opt_Screen.deleteMode) {
      if (KeyBinding* bindings = Bindings()) bindings[row] = KeyBinding{};
      opt_Screen.deleteMode = 0;
      options_Message("REMAP_DELETED");
      options2_RefreshRows();
    } else {
      // Only marks the row as waiting; options2_Capture does the binding. The absolute row is
      // kept, not the button, so it holds even if the list scrolls.
      opt_Screen.capture = 1;
      opt_Screen.currentRow = row;
      options_Message("REMAP_PRESS");
    }
  } else if ((e == 7 || e == 11 || e == 12) && b->text && b->font && b->font->vfont) {
    // The draw events place the text 25 pixels inside the button's left edge, in the colour of its
    // state.
    const MenuBox box = menu_ButtonBox(b);
    VFONT_BLITTEXT(b->font->vfont, b->text, box.x1 + 25, box.y1, menu_StateColour(b, kButtonNormal));
  }
  return 0;
}

// Deletes nothing yet: it arms opt2_KeyMap, which empties the next row clicked.
int32_t opt2_DeleteKey(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  options_Message("REMAP_SELECT");
  opt_Screen.deleteMode = 1;
  return 0;
}

// Overwrites all bindings, not just the ten shown. The backup is left alone, so opt2_Revert can
// still undo this.
int32_t opt2_Defaults(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  if (KeyBinding* b = Bindings()) std::memcpy(b, profile_DefaultBindings(), sizeof(KeyBinding) * kProfileBindings);
  options_Message("REMAP_DEFAULT");
  options2_RefreshRows();
  return 0;
}

// Restores the bindings saved by options2_Enter, undoing captures, deletions and defaults alike.
// The backup itself stays, so it can be used again.
int32_t opt2_Revert(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  if (KeyBinding* b = Bindings()) std::memcpy(b, opt_Screen.backup, sizeof opt_Screen.backup);
  options_Message("REMAP_REVERT");
  options2_RefreshRows();
  return 0;
}

int32_t opt2_ScrollTo(MenuButton* b, int32_t e) {
  if (e != 10 || !b) return 0;
  // Holds a dragged position at the last valid one: with 49 positions, 49 becomes 48, and the page
  // then ends exactly at binding 57.
  if (b->value2 >= b->value1) b->value2 = b->value1 - 1;
  options2_RefreshRows();
  return 0;
}

int32_t opt2_ScrollUp(MenuButton*, int32_t e) {
  MenuButton* s = MNU_FINDBUTTONS("but_opt2_vsl");
  if (e != 4 || !s) return 0;
  if (s->value2 > 0) {
    --s->value2;
    options2_RefreshRows();
  }
  return 0;
}

int32_t opt2_ScrollDn(MenuButton*, int32_t e) {
  MenuButton* s = MNU_FINDBUTTONS("but_opt2_vsl");
  if (e != 4 || !s) return 0;
  // Stops at value1 - 1, so from 47 it goes to 48 and no further.
  if (s->value2 < s->value1 - 1) {
    ++s->value2;
    options2_RefreshRows();
  }
  return 0;
}

}  // namespace ks2
