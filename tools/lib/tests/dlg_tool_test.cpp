// The dlg tool and the dialogue writer: a description built into a file,
// the file dumped back through the program's loader as the same description
// (with the bank and subtitle table beside it seen), and the refusals with
// their exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_ks2_ambient.h"
#include "tools/lib/dlg_writer.h"
#include "tools/lib/pwf_writer.h"

namespace {

const std::string kDlg = std::string(HFKS_BINARY_DIR) + "/tools/dlg";

using Result = plat::testing::ToolRun;

Result RunDlg(const plat::testing::TempFolder& dir, const std::string& args) {
  return plat::testing::RunTool("cd " + dir.path() + " && " + kDlg + " " + args, dir.path());
}

void Write(const std::string& path, const std::string& text) {
  ASSERT_TRUE(plat::WriteFileAtomic(path, std::vector<uint8_t>(text.begin(), text.end())));
}

TEST(DlgTool, BuildsAFileAndDumpsItBackAsTheProgramReadsIt) {
  plat::testing::TempFolder dir;
  const std::string text = demo::DlgText(demo::Ks2DemoDialogue());
  Write(dir / "demo.txt", "# the demo dialogue\n" + text);
  Result r = RunDlg(dir, "build demo.txt D.dbf");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<uint8_t> expected;
  std::string error;
  ASSERT_TRUE(demo::BuildDlg(demo::Ks2DemoDialogue(), &expected, &error));
  EXPECT_EQ(plat::ReadWholeFile(dir / "D.dbf"), expected);
  r = RunDlg(dir, "dump D.dbf");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, text + "# bank: none\n# subtitles: none\n");
  // The demo's bank and subtitle table beside it are loaded with it.
  for (const auto& file : demo::Ks2DialogueFiles()) ASSERT_TRUE(plat::WriteFileAtomic(dir / file.name, file.data));
  r = RunDlg(dir, "dump D01M01.dbf");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, text + "# bank: 3 sounds\n# subtitles: 4 entries\n");
}

TEST(DlgTool, RefusesBadDescriptionsFilesAndUse) {
  plat::testing::TempFolder dir;
  const struct {
    const char* description;
    const char* error;
  } cases[] = {{"line a B_1 3\n", "line 1: a line outside a dialogue"},
               {"dialogue d\nline a B_1 256\n", "line 2: line VOICE KEY PAUSE (0..255)"},
               {"dialogue 123456789012345678901234\n", "is longer than 23 characters"},
               {"speak up\n", "line 1: unknown line: speak"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Write(dir / "bad.txt", c.description);
    const Result r = RunDlg(dir, "build bad.txt out.dbf");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(plat::Exists(dir / "out.dbf"));
  }
  Write(dir / "bad.dbf", "DLG1 not a dialogue file at all, not at all");
  EXPECT_EQ(RunDlg(dir, "dump bad.dbf").code, 1);
  EXPECT_EQ(RunDlg(dir, "dump absent.dbf").code, 1);
  EXPECT_EQ(RunDlg(dir, "").code, 2);
  EXPECT_EQ(RunDlg(dir, "build only-one").code, 2);
}

}  // namespace
