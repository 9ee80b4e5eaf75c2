// Per-user sealing of saved secrets: the key file is made once, readable by
// this user only, and a sealed value opens only under that key.
#include "platform/core/protect.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"

namespace {

class ProtectTest : public ::testing::Test {
 protected:
  ProtectTest() { plat::SetConfigFolderForTests(tmp_ / "cfg"); }
  ~ProtectTest() override { plat::SetConfigFolderForTests(""); }
  plat::testing::TempFolder tmp_;
};

TEST_F(ProtectTest, ASealedValueOpensOnlyUnderTheKeyItWasSealedWith) {
  EXPECT_FALSE(plat::UnprotectForUser("AAAA"));
  const auto sealed = plat::ProtectForUser("correct horse");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->find("correct"), std::string::npos);
  // Sealed twice, the texts differ (a fresh nonce each time), both open.
  const auto again = plat::ProtectForUser("correct horse");
  ASSERT_TRUE(again);
  EXPECT_NE(*sealed, *again);
  EXPECT_EQ(plat::UnprotectForUser(*again), "correct horse");
  EXPECT_EQ(plat::UnprotectForUser(*sealed), "correct horse");
  EXPECT_EQ(plat::UnprotectForUser(*plat::ProtectForUser("")), "");
  // Nothing sealed reads as nothing, key or no key.
  EXPECT_EQ(plat::UnprotectForUser(""), "");
  EXPECT_EQ(plat::UnprotectForUser(std::string_view()), "");

  struct stat key {};
  ASSERT_EQ(::stat((tmp_ / "cfg/ks2.key").c_str(), &key), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  EXPECT_EQ(key.st_size, 32);

  // A changed character, text that is no base64, or another key: nothing.
  std::string tampered = *sealed;
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(plat::UnprotectForUser(tampered));
  EXPECT_FALSE(plat::UnprotectForUser("not base64!"));
  plat::SetConfigFolderForTests(tmp_ / "other");
  EXPECT_FALSE(plat::UnprotectForUser(*sealed));
  EXPECT_FALSE(plat::Exists(tmp_ / "other/ks2.key"));
}

}  // namespace
