// The shooter shell's part of the demo data set.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace demo {
// The loose "earlyerr.txt" and "ks2.ksk" in the program folder. False with a message on
// failure.
bool WriteKs2ShellFiles(const std::string& programFolder);
// The lobby screen's loose files, also written by WriteKs2ShellFiles:
// "startup.htm" with its country placeholder "qq", the demo lobby's pages
// (a join page whose title joins a lobby game on this machine, a checksum
// page with its good and bad results), "CC.BIN" and "ks2.cmd".
std::vector<std::pair<std::string, std::string>> Ks2LobbyFiles();

// The default key bindings, as in "ks2.ksk": the command each feeds, its
// virtual key and its mouse kind (1 left, 2 right, 3 middle, 0 none).
struct Ks2Binding {
  const char* command;
  int32_t key;
  int32_t mouse;
};
extern const Ks2Binding kKs2DefaultBindings[58];
// The 696 bytes of "ks2.ksk": 58 records {int32 key, int32 mouse kind, int32 0}.
std::vector<uint8_t> Ks2DefaultBindingFile();

// The lines of "earlyerr.txt", line 0 first.
extern const char* const kKs2EarlyErrorLines[5];
}  // namespace demo
