// Writer of the shooter's radio dialogue files (".dbf"), used by the dlg
// tool, the demo data set, the tests and the fuzz seeds. Layout: the 28-byte
// header, the id definitions (zeros: nothing reads them), then each dialogue's
// 52-byte header and its 68-byte lines. The fields nothing reads are zeros.
//
// Text description (a line starting with "#" is a comment):
//   iddefs COUNT
//   dialogue NAME                       (at most 23 characters)
//   line VOICE KEY PAUSE                (voice and subtitle key at most 23
//                                        characters; pause in tenths of a
//                                        second, 0..255)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct DlgLine {
  std::string voice;
  std::string key;
  uint8_t pause = 0;
};

struct DlgDialogue {
  std::string name;
  std::vector<DlgLine> lines;
};

struct DlgFile {
  uint32_t idDefCount = 0;
  std::vector<DlgDialogue> dialogues;
};

// False (with `error`) for a text that does not fit its field.
bool BuildDlg(const DlgFile& file, std::vector<uint8_t>* out, std::string* error);
// False (with `error` naming the line) for a description that does not parse.
bool ParseDlgText(const std::string& text, DlgFile* file, std::string* error);
// The description of a file, in the form ParseDlgText takes back.
std::string DlgText(const DlgFile& file);

}  // namespace demo
