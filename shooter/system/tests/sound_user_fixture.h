// A fresh shell for the tests of sound users (banks, music): the headless
// back end, the pools, the file layer with a temporary current folder, and
// the sound output over a silent device that never pulls, so whatever is
// asked of the mixer waits in its request records and stream queue.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sound.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"

namespace ks2::testing {

// A stored "SAMP" sample of `n` bytes of `value` at the mixer's own rate.
inline std::vector<uint8_t> StoredSample(size_t n, uint8_t value) {
  std::vector<uint8_t> b(16 + n, value);
  const uint32_t count = static_cast<uint32_t>(n), step = 0x10000000;
  std::memcpy(b.data(), "SAMP", 4);
  std::memcpy(b.data() + 4, &count, 4);
  std::memcpy(b.data() + 8, &step, 4);
  b[12] = 0;
  b[13] = 1;
  b[14] = b[15] = 0;
  return b;
}

class SilentDevice final : public SoundDevice {
 public:
  bool Emulated() const override { return false; }
  bool Play() override { return true; }
};
inline std::unique_ptr<SoundDevice> OpenSilent(plat::AudioPull) { return std::make_unique<SilentDevice>(); }

class SoundUserTest : public ::testing::Test {
 protected:
  // The output stays closed (inactive) until the test opens it.
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    sys_ResetWindowState();
    SysMgr_Reset();
    mem_ReleaseAll();
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysPool(), 0);
    sys_InitRecord();
    file_Init();
    snd_ResetOutput();
    snd_SetDeviceOpener(OpenSilent);
    previous_ = plat::CurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(tmp_.path()));
  }
  void TearDown() override {
    snd_ResetOutput();
    snd_SetDeviceOpener(nullptr);
    plat::SetCurrentFolder(previous_);
    file_Init();
    sys_ResetWindowState();
    mem_ReleaseAll();
    SysMgr_Reset();
  }

  plat::testing::TempFolder tmp_;
  std::string previous_;
};

}  // namespace ks2::testing
