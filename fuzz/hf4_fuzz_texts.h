// Shared by the wargame's fuzz targets whose code shows texts: a resource
// library of those texts, written to a folder of this process's own and
// read whole, after which the folder goes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/hf4_resources.h"
#include "wargame/Tools/TBX_Resource.h"

namespace hf4fuzz {

// The program's name as the message boxes' title, the chat's two line forms
// and "text" for every other id given.
inline void LoadTexts(const std::string& tag, const std::vector<uint32_t>& ids) {
  const std::string root =
      (std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(std::random_device{}()))).string();
  demo::ResourceWriter texts;
  for (uint32_t id : {30025u, 30026u, 30027u}) texts.AddText(id, "Hedgefire");
  texts.AddText(19466, "%s");
  texts.AddText(19467, "%s: %s");
  for (uint32_t id : ids) texts.AddText(id, "text");
  if (!plat::CreateFolders(root) || !plat::WriteFileAtomic(root + "/HFResourceDLL", texts.Bytes())) std::abort();
  hf4::LoadResourceLibraryFrom(root + "/HFResourceDLL");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace hf4fuzz
