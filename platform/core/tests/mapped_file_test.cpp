/*
 * Maps small files in a temporary folder to check what each access mode does to the file behind
 * the mapping. It also covers failed opens, reopening, moving, and files grown or made by giving a
 * size.
 */
#include "platform/core/mapped_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"

namespace {

using plat::MappedFile;
using Bytes = std::vector<uint8_t>;

TEST(MappedFile, FailuresCarryTheSystemTextAndLeaveNothingOpen) {
  plat::testing::TempFolder tmp;
  MappedFile map;
  EXPECT_FALSE(map.Open(tmp / "missing.gad", MappedFile::Access::ReadOnly));
  EXPECT_FALSE(map.IsOpen());
  EXPECT_EQ(map.error(), ENOENT);
  EXPECT_EQ(map.errorText(), std::strerror(ENOENT));
  EXPECT_EQ(plat::LastErrorText(), std::strerror(ENOENT));

  ASSERT_TRUE(plat::WriteFileAtomic(tmp / "empty.gad", Bytes{}));
  // The file is found despite its case, but a mapping cannot have zero length, hence EINVAL.
  EXPECT_FALSE(map.Open(tmp / "EMPTY.GAD", MappedFile::Access::CopyOnWrite));
  EXPECT_EQ(map.errorText(), std::strerror(EINVAL));
  EXPECT_FALSE(map.Open(tmp.path(), MappedFile::Access::ReadOnly));
}

TEST(MappedFile, EachAccessKeepsOrPassesOnChanges) {
  plat::testing::TempFolder tmp;
  const std::string name = tmp / "Terrain.spr";
  ASSERT_TRUE(plat::WriteFileAtomic(name, Bytes{1, 2, 3, 4}));

  MappedFile map;
  ASSERT_TRUE(map.Open(name, MappedFile::Access::ReadOnly));
  EXPECT_EQ(Bytes(map.bytes().begin(), map.bytes().end()), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(map.writable().empty());

  // Opened again without Close: the new mapping takes the place of the read-only one.
  ASSERT_TRUE(map.Open(name, MappedFile::Access::CopyOnWrite));
  map.writable()[0] = 99;
  EXPECT_EQ(map.data()[0], 99);
  map.Close();
  // The 99 went to a private copy of the page, so the file keeps its 1.
  EXPECT_EQ(plat::ReadWholeFile(name).value(), (Bytes{1, 2, 3, 4}));

  ASSERT_TRUE(map.Open(name, MappedFile::Access::ReadWrite, 6));  // grows with zeros
  ASSERT_EQ(map.size(), 6u);
  EXPECT_EQ(map.data()[5], 0);
  map.writable()[5] = 7;
  EXPECT_TRUE(map.Flush());
  MappedFile moved = std::move(map);
  EXPECT_FALSE(map.IsOpen());
  EXPECT_EQ(moved.size(), 6u);
  moved.Close();
  // Bytes 4 and 5 came from growing the file from 4 to 6; the 7 written at offset 5 reached it.
  EXPECT_EQ(plat::ReadWholeFile(name).value(), (Bytes{1, 2, 3, 4, 0, 7}));

  // A read-write mapping with a size makes a missing file.
  ASSERT_TRUE(map.Open(tmp / "new.bin", MappedFile::Access::ReadWrite, 4096));
  // Writes the last byte, which works only if the file itself was grown: touching a mapped page
  // wholly past a file's end raises SIGBUS.
  map.writable()[4095] = 1;
  map.Close();
  EXPECT_EQ(plat::FileSize(tmp / "new.bin").value(), 4096u);
  EXPECT_FALSE(map.Open(tmp / "other.bin", MappedFile::Access::ReadWrite));  // no size: must exist
}

}  // namespace
