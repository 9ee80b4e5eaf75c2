// The server's ban file ("banned.txt"): the input is read as the list. The
// list never passes 512 entries, every name keeps its terminator, and what
// the writer makes of it reads back to a list it writes the same again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "platform/core/paths.h"
#include "shooter/net/admin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ks2fuzz::OwnFolder folder("ks2_banned_");
  const std::string input = (folder.path / "input.txt").string();
  const std::string first = (folder.path / "first.txt").string();
  const std::string second = (folder.path / "second.txt").string();
  if (!plat::WriteFileAtomic(input, std::span(data, size))) return 0;
  ks2::BanList& list = ks2::server_Bans;
  ks2::server_ReadBanFile(input.c_str());
  if (list.count < 0 || list.count > ks2::kBanListMax || list.changed != 0) std::abort();
  for (int i = 0; i < list.count; ++i)
    if (!std::memchr(list.name[i], 0, ks2::kBanNameSize)) std::abort();
  if (!ks2::server_WriteBanFile(first.c_str())) return 0;
  const int count = list.count;
  ks2::server_ReadBanFile(first.c_str());
  if (list.count != count) std::abort();
  if (!ks2::server_WriteBanFile(second.c_str())) return 0;
  if (plat::ReadWholeFile(first) != plat::ReadWholeFile(second)) std::abort();
  return 0;
}
