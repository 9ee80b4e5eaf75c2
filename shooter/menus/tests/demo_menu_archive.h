// The demo menus and fonts in an archive of the test's own, with entries of
// the test replacing those of the same name; opened and the menus started.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shooter/menus/menures.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_menus.h"
#include "tools/lib/pff_writer.h"

namespace ks2::testing {

// Input, settings and profiles as a fresh start leaves them, with the first
// profile current.
inline void ResetFrontEnd() {
  mouse_ResetState();
  kbd_Init();
  kbd_FlushEvents();
  settings_Load();
  profile_Forget();
  profile_Load();
  profile_SetCurrent(0);
}

inline void OpenDemoMenus(const std::vector<demo::PffFile>& extra) {
  std::vector<demo::PffFile> files;
  for (const auto& set : {demo::Ks2MenuFiles(), demo::Ks2FontSheets()})
    for (const demo::PffFile& f : set) {
      bool replaced = false;
      for (const demo::PffFile& e : extra) replaced |= e.name == f.name;
      if (!replaced) files.push_back(f);
    }
  files.insert(files.end(), extra.begin(), extra.end());
  std::string error;
  ASSERT_TRUE(demo::WritePff("ks2.pff", files, &error)) << error;
  ASSERT_TRUE(demo::WritePff("terrains.pff", std::vector<demo::PffFile>{{"none.txt", {'x'}, false}}, &error));
  ASSERT_EQ(file_OpenArchives("ks2.pff", "terrains.pff", nullptr), 0);
  ASSERT_EQ(MNU_INITIALIZE(), 1);
}

}  // namespace ks2::testing
