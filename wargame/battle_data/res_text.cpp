#include <cstdio>
#include <string>

#include "platform/core/paths.h"
#include "wargame/battle_data/shell_links.h"

namespace hf4 {

std::string FormatResText(int id, std::string_view argument) {
  const std::string format = GetResString(static_cast<uint32_t>(id));
  const std::string value(argument);
  // Our own texts take one "%s"; anything else in them is printed as it stands.
  std::string out;
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char next = format[i + 1];
      if (next == 's' && !filled) {
        out += value;
        filled = true;
        ++i;
        continue;
      }
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

std::string FormatResPath(int id, std::string_view path) { return FormatResText(id, plat::DisplayPath(path)); }

}  // namespace hf4
