/*
 * Brings up the shooter's memory pools and file layer, then loads a generated terrain through
 * them, so each step builds on the ones before it.
 */
#include "bench/support/ks2_demo_terrain.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "shooter/render/terrain.h"
#include "shooter/system/file.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/sysmgr.h"
#include "tools/lib/ks2_terrain_writer.h"
#include "tools/lib/pff_writer.h"

namespace bench {

bool OpenKs2DemoTerrains() {
  // The static's initialiser runs once per process, so a failure is remembered too: later calls
  // return false without trying again.
  static const bool ready = [] {
    ks2::math_InitSineTable();
    ks2::SysMgr.mainPoolSize = 0x3400000;
    ks2::SysMgr.tempPoolSize = 0x200000;
    ks2::SysMgr.sysPoolSize = 0x100000;
    // Nonzero means failure here, while terrain_Load below reports success as 1.
    if (ks2::mem_Init() || ks2::mem_InitSysPool() || ks2::mem_InitTempPool()) return false;
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string main = dir + "/bench_ks2_main.pff", terrains = dir + "/bench_ks2_terrains.pff";
    std::string error;
    if (!demo::WritePff(main, {}, &error) || !demo::WritePff(terrains, demo::Ks2DemoTerrains(), &error)) return false;
    ks2::file_Init();
    const bool open = ks2::file_OpenArchives(main.c_str(), terrains.c_str(), nullptr) == 0;
    // Both files go before the result is looked at, so a failed open leaves none behind.
    std::remove(main.c_str());
    std::remove(terrains.c_str());
    return open && ks2::terrain_Load("demo", 0, 0, nullptr) == 1;
  }();
  return ready;
}

}  // namespace bench
