/*
 * Prepares the folders that the data set's other writers fill, and locks the medium once they are
 * done. WriteHf4Installation unseals an old Media folder, creates both folder trees and records
 * Media's path in the settings store. SealHf4Media works on the same Media folder and must wait
 * until its contents are in place.
 */
#include "tools/lib/demo_hf4_install.h"

#include <cstdio>
#include <filesystem>

#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "wargame/shell/settings.h"

namespace demo {

namespace {
// Missing parents are created along the way, so Games needs no entry of its own.
constexpr const char* kProgramFolders[] = {
    "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data", "Data/HELP", "Data/Base",
    "Data/Camp_Ops", "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Maps",
};
constexpr const char* kMediaFolders[] = {"Data/Videos"};
}  // namespace

bool WriteHf4Installation(const std::string& root) {
  std::error_code ec;
  // The recorded path must hold for a program started in another working directory, hence absolute
  // and normalized: root "out/../demo" used from /work gives /work/demo/Media.
  const std::string media = std::filesystem::absolute(root + "/Media", ec).lexically_normal().string();
  // A first run has no Media folder to unseal; on a rerun this must precede the creation of
  // folders inside it.
  if (plat::IsFolder(media)) plat::SetReadOnly(media, false);
  for (const char* folder : kProgramFolders) std::filesystem::create_directories(root + "/Program/" + folder, ec);
  for (const char* folder : kMediaFolders) std::filesystem::create_directories(media + "/" + folder, ec);
  if (ec) {
    std::fprintf(stderr, "demodata: cannot create the folders under %s: %s\n", root.c_str(), ec.message().c_str());
    return false;
  }
  plat::SettingsStore store(hf4::kSettingsApp, hf4::kSettingsKeyPath);
  if (!store.Open() || !store.SetText("InstalledFrom", media)) {
    std::fprintf(stderr, "demodata: cannot record the install source: %s\n", plat::LastErrorText().c_str());
    return false;
  }
  return true;
}

bool SealHf4Media(const std::string& root) {
  if (!plat::SetReadOnly(root + "/Media", true)) {
    std::fprintf(stderr, "demodata: cannot make %s/Media read-only\n", root.c_str());
    return false;
  }
  return true;
}

}  // namespace demo
