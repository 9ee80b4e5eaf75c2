// A fresh set of pools, file layer state and a temporary current folder for
// the tests of the file layer and the text formats over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "tools/lib/pff_writer.h"

namespace ks2::testing {

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysPool(), 0);
    ASSERT_EQ(mem_InitTempPool(), 0);
    file_Init();
    previous_ = plat::CurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(tmp_.path()));
  }
  void TearDown() override {
    for (PffArchive* a : mounted_) pff_Close(a);
    file_CloseArchives();
    file_Init();
    plat::SetCurrentFolder(previous_);
    mem_ReleaseAll();
  }

  void WriteLoose(const std::string& name, const std::string& text) {
    ASSERT_TRUE(plat::WriteFileAtomic(name, Bytes(text)));
  }
  void WriteArchive(const std::string& name, const std::vector<demo::PffFile>& files) {
    std::string error;
    ASSERT_TRUE(demo::WritePff(name, files, &error)) << error;
  }
  // Opens an archive as the current one; the test's archives are closed
  // with the layer's at the end.
  PffArchive* Mount(const std::string& name) {
    PffArchive* a = pff_Open(name.c_str());
    if (a) mounted_.push_back(a);
    file_SetCurrentArchive(a);
    return a;
  }
  std::string LoadText(const char* name) {
    void* block = file_LoadFileEx(name);
    if (!block) return "<none>";
    std::string text(static_cast<const char*>(block), file_GetLastSize());
    mem_FreeMem(block);
    return text;
  }

  plat::testing::TempFolder tmp_;
  std::string previous_;
  std::vector<PffArchive*> mounted_;
};

}  // namespace ks2::testing
