// A fresh set of pools, file layer state and a temporary current folder for
// the tests of the file layer and the text formats over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "tools/lib/pff_writer.h"

namespace ks2::testing {

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

inline uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// One way to damage a good file.
struct Spoil {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
};
// Writes each damaged copy of `good` as `name` and expects `load` to refuse it.
template <class Load>
void ExpectAllRefused(const std::vector<uint8_t>& good, std::span<const Spoil> spoils, const char* name,
                      Load load) {
  for (const Spoil& s : spoils) {
    std::vector<uint8_t> bad = good;
    s.apply(bad);
    ASSERT_TRUE(plat::WriteFileAtomic(name, bad));
    EXPECT_FALSE(load(name)) << s.what;
  }
}

// Takes everything the main pool (or the system pool) still has, down to
// 16-byte blocks, so that the next request of that size fails; the pools
// are released whole at the end of the test.
inline void ExhaustPool(bool systemPool) {
  for (size_t size = size_t{1} << 24; size >= 16; size /= 2) {
    while (systemPool ? mem_GetSysMem(size, "test filler") : mem_GetMem(size, 16, 0)) {
    }
  }
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysPool(), 0);
    ASSERT_EQ(mem_InitTempPool(), 0);
    file_Init();
    // Some tests set up again between cases: the folder to go back to stays
    // the one from before the first set-up, not this test's own.
    if (previous_.empty()) previous_ = plat::CurrentFolder();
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
