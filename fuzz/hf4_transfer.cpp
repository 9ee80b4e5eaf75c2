// A received transfer file on any bytes, unpacked as the client's poll does
// once the last chunk came: into a saved-games folder of this process's own
// under the game's file name. Refusals are fine; reads or writes outside a
// buffer, a buffer sized by an unchecked size, hangs and crashes are not;
// what is written is exactly the stated size, and the transfer file is gone.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/core/paths.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/transfer.h"
#include "wargame/net/transport_services.h"

namespace {

std::string g_saves;

bool UseFolders() {
  const std::string root = (std::filesystem::temp_directory_path() /
                            ("hf4_fuzz_transfer_" + std::to_string(std::random_device{}())))
                               .string();
  g_saves = root + "/Save/";
  if (!plat::CreateFolders(root + "/Temp") || !plat::CreateFolders(g_saves)) return false;
  hf4::net_SetTransferFoldersForTest(root + "/Temp/", g_saves);
  hf4::CreateGameSettingsRecord();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = UseFolders();
  if (!ready) return 0;
  hf4::GameSettingsRecord& game = *hf4::GetGameSettingsRecord();
  game.fileName = "Net Game";
  game.gamePath = "unchanged";
  const std::string transfer = hf4::TransferFilePath();
  if (!plat::WriteFileAtomic(transfer, {data, size})) return 0;
  const bool written = hf4::net_UnpackTransferFile();
  if (plat::Exists(transfer)) std::abort();
  const hf4::TransferFileFacts facts = hf4::DescribeTransferBytes({data, size});
  const std::string destination = g_saves + "Net Game";
  if (written) {
    const auto stored = plat::FileSize(destination);
    if (!facts.unpacks || game.gamePath != destination || !stored || *stored != uint64_t(facts.unpackedSize)) std::abort();
    plat::DeleteFile(destination);
  } else if (facts.unpacks || game.gamePath != "unchanged") {
    std::abort();
  }
  return 0;
}
