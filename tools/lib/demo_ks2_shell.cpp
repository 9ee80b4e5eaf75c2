/*
 * Builds the shell's loose files in memory and writes them into the program folder. The early
 * error lines and the key bindings are constant tables, while the lobby pages are put together
 * from shared HTML pieces, with the join values coded against a key from the menu code.
 * WriteKs2ShellFiles takes all three in turn and stops at the first file that fails. The binding
 * file holds no names and the check page quotes a checksum of another file, so those contents must
 * be changed together.
 */
#include "tools/lib/demo_ks2_shell.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "shooter/menus/skyrook.h"
#include "tools/lib/text_writers.h"

namespace demo {

// The position in the array is the line number in the file, so a new text must not be inserted
// between old ones. All five entries must be filled: a missing one would be a null pointer, from
// which WriteKs2ShellFiles would construct a std::string.
const char* const kKs2EarlyErrorLines[5] = {
    "Kestrane 2 needs a processor with MMX; it will run, but slowly.",
    "Kestrane 2 could not start.",
    "There is not enough memory to start Kestrane 2.",
    "A data archive of Kestrane 2 (ks2.pff or terrains.pff) could not be opened. Please reinstall.",
    "The error texts of Kestrane 2 (ks2error.bin) could not be loaded.",
};

// Letters and digits are given as characters because their virtual key codes equal the uppercase
// ASCII codes, so 'S' is 83; the arrow keys are 37 to 40. An action may have both a key and a
// mouse button, as attack_1 has key 17 and the left button.
const Ks2Binding kKs2DefaultBindings[58] = {
    {"slide_left", 37, 0},   {"slide_right", 39, 0}, {"move_forward", 38, 0}, {"move_back", 40, 0},
    {"Prone", 34, 3},        {"Crouch", 35, 0},      {"Stand", 46, 0},        {"move_jump", 32, 0},
    {"attack_1", 17, 1},     {"scope", 'S', 2},      {"NoRun", 16, 0},        {"cycle", 8, 0},
    {"Binoculars", 'B', 0},  {"weapon1", '1', 0},    {"weapon2", '2', 0},     {"weapon3", '3', 0},
    {"weapon4", '4', 0},     {"weapon5", '5', 0},    {"weapon6", '6', 0},     {"weapon7", '7', 0},
    {"weapon8", '8', 0},     {"weapon9", '9', 0},    {"weapon0", '0', 0},     {"zoomin", 187, 0},
    {"zoomout", 189, 0},     {"talk", 'T', 0},       {"stalk", 'Y', 0},       {"NextWaypoint", 'W', 0},
    {"AudioMacros", 'A', 0}, {"resolution", 'V', 0}, {"Drop", 'D', 0},        {"magazine", 'M', 0},
    {"look_up", 'P', 0},     {"look_down", 190, 0},  {"turn_right", 186, 0},  {"turn_left", 'L', 0},
    {"tab", 9, 0},           {"briefing", 'O', 0},   {"OldMessages", 'R', 0}, {"ShowFriendly", 'F', 0},
    {"MissionGoals", 'G', 0}, {"BigMap", 'C', 0},    {"Turbo", 'H', 0},       {"NextFlag", 'Q', 0},
    {"PrevWaypoint", 36, 0}, {"scopeinc", 'X', 0},   {"scopedec", 'Z', 0},    {"NVG", 'N', 0},
    {"PrintScreen", 'I', 0}, {"VonSLT", 111, 0},     {"VonDLT", 106, 0},      {"VonDisplay", 109, 0},
    {"VonUSP", 107, 0},      {"VonRVU", 99, 0},      {"VonRVD", 97, 0},       {"VonMCT", 96, 0},
    {"VonBT", 110, 0},       {"VonSBX", 220, 0},
};

std::vector<uint8_t> Ks2DefaultBindingFile() {
  plat::ByteWriter w;
  // The command name is not written, so a record is known by its position alone and reordering the
  // table rebinds the commands. The first record, slide_left, becomes 37, 0, 0.
  for (const Ks2Binding& b : kKs2DefaultBindings) {
    w.i32(b.key);
    w.i32(b.mouse);
    w.i32(0);
  }
  return w.Take();
}

namespace {

// A join value as the lobby codes it for a page title.
std::string LobbyCoded(const std::string& plain) {
  std::string out;
  // Each character's distance from '0' is added to the key character at the same place: '0' gives
  // the key character itself, '1' the next one, '.' the one two below and ':' the one ten above.
  // Text longer than the key is cut off, since there is no key character left for it.
  for (size_t i = 0; i < plain.size() && i < size_t{ks2::kLobbyJoinKeyLength}; ++i)
    out += static_cast<char>(plain[i] - '0' + ks2::kLobbyJoinKey[i]);
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> Ks2LobbyFiles() {
  const std::string head = "<html><head><title>";
  // This piece closes the title and the head and opens the body, so a page is head, title text,
  // style, content. The check page cannot use it, because its meta tags have to stand inside the
  // head.
  const std::string style =
      "</title><style>body { background-color: #10202c; color: #d8e4f0; } a { color: #ffc840; }"
      " td, th { border: 1px solid #5a7890; padding: 4px; } h1 { color: #ffc840; }</style></head><body>";
  // Changing a single byte of the "ks2.cmd" text, its line ends included, calls for a new UK value
  // in the check page's title.
  return {
      {"startup.htm",
       head + "Skyrook Lobby" + style +
           "<h1>Skyrook Lobby</h1><p>Welcome, soldier. Your region: <b>qq</b>.</p>"
           "<table><tr><th>Game</th><th>Players</th><th></th></tr>"
           "<tr><td>Local lobby game</td><td>1 / 16</td><td><a href=\"lobbyjoin.htm\">Join</a></td></tr></table>"
           "<p><a href=\"lobbycheck.htm\">Check my installation</a></p>"
           "<p><a href=\"http://lobby.invalid/news\">Lobby news</a></p></body></html>"},
      // Its title joins the lobby game hosted on this machine at the
      // standard game port.
      {"lobbyjoin.htm", head + "Joining NK=" + LobbyCoded("127.0.0.1:3568") + "&CK=" + LobbyCoded("1") + style +
                            "<h1>Joining</h1><p>Joining the game on this machine.</p></body></html>"},
      // The checksum of "ks2.cmd" below (CRC-32/MPEG-2).
      {"lobbycheck.htm", head + "Checking UK=f7ad4314" +
                             "</title><meta name=\"GOODCRC\" content=\"lobbygood.htm\">"
                             "<meta name=\"BADCRC\" content=\"lobbybad.htm\"></head><body><p>Checking...</p>"
                             "</body></html>"},
      {"lobbygood.htm", head + "Installation checked" + style +
                            "<h1>All is well</h1><p>Your installation is up to date.</p>"
                            "<p><a href=\"startup.htm\">Back to the lobby</a></p></body></html>"},
      {"lobbybad.htm", head + "Installation differs" + style +
                           "<h1>Update needed</h1><p>Your installation differs from the lobby's.</p>"
                           "<p><a href=\"startup.htm\">Back to the lobby</a></p></body></html>"},
      {"CC.BIN", "deqq"},
      {"ks2.cmd", "connect skyrook\r\nversion 5\r\n"},
  };
}

bool WriteKs2ShellFiles(const std::string& programFolder) {
  for (const auto& [name, text] : Ks2LobbyFiles()) {
    const std::string path = programFolder + "/" + name;
    // The text goes out as its plain bytes, without a terminating zero. Files written before a
    // failure stay in the folder.
    if (!plat::WriteFileAtomic(path, std::vector<uint8_t>(text.begin(), text.end()))) {
      std::fprintf(stderr, "demodata: cannot write %s: %s\n", path.c_str(), plat::LastErrorText().c_str());
      return false;
    }
  }
  const std::string bindings = programFolder + "/ks2.ksk";
  if (!plat::WriteFileAtomic(bindings, Ks2DefaultBindingFile())) {
    std::fprintf(stderr, "demodata: cannot write %s: %s\n", bindings.c_str(), plat::LastErrorText().c_str());
    return false;
  }
  // Read with the standard text functions, line by line; CR LF as the
  // installation's text files have.
  const std::vector<std::string> lines(std::begin(kKs2EarlyErrorLines), std::end(kKs2EarlyErrorLines));
  const std::string path = programFolder + "/earlyerr.txt";
  if (!plat::WriteFileAtomic(path, DefText(lines))) {
    std::fprintf(stderr, "demodata: cannot write %s: %s\n", path.c_str(), plat::LastErrorText().c_str());
    return false;
  }
  return true;
}

}  // namespace demo
