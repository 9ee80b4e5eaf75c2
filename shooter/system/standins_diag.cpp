// Boxes of the file layer until the program's own message box is in place.
#include <cstdio>

namespace ks2 {

// Stand-in: message boxes go to the error stream until the diagnostics land (weak, so theirs replaces it).
__attribute__((weak)) void app_MessageBox(const char* caption, const char* text) {
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
}

}  // namespace ks2
