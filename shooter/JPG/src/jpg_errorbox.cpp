// The decoder's error box.
#include <cstdio>
#include <string_view>

namespace ks2 {

// Stand-in: the shell's message box (no owner, default caption, error icon); until it lands the text goes to standard error.
void jpg_ErrorBox(std::string_view text) {
  std::fprintf(stderr, "jpg: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace ks2
