// A KS2 test over the file layer: memory pools and the file layer set up
// for each test and released after it, with a temporary folder at hand.
#pragma once

#include <gtest/gtest.h>

#include "platform/core/tests/temp_folder.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"

class Ks2FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ks2::mem_Init(), 0);
    ASSERT_EQ(ks2::mem_InitSysPool(), 0);
    ks2::file_Init();
  }
  void TearDown() override {
    ks2::file_CloseArchives();
    ks2::file_Init();
    ks2::mem_ReleaseAll();
  }
  plat::testing::TempFolder tmp_;
};
