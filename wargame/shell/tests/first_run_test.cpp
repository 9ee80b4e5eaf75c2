/*
 * Runs the program's first window from start to end on the headless back end. The script is
 * installed before the window runs and supplies its paint and close events on a virtual clock, and
 * the recording is then checked for the window's size, pixel format, frame count and end time.
 */
#include "wargame/shell/first_run.h"

#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"

namespace {

TEST(FirstRun, OpensTheWargameWindowAndEndsOnTheCloseButton) {
  plat::UseBackend(plat::BackendKind::Headless);
  auto script = plat::headless::ParseScript("10 paint\n250 close\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);

  EXPECT_EQ(hf4::RunFirstWindow(), 0);

  auto rec = plat::headless::Recorded();
  EXPECT_EQ(rec.windowsOpened, 1);
  EXPECT_FALSE(rec.windowOpen);
  EXPECT_EQ(rec.window.width, 800);
  EXPECT_EQ(rec.window.height, 600);
  EXPECT_EQ(rec.framesPresented, 2u);  // the first frame and the repaint
  EXPECT_EQ(rec.lastFrame.format, plat::PixelFormat::RGB565);
  EXPECT_EQ(rec.lastFrame.width, 800);
  EXPECT_EQ(plat::headless::Now(), 250u);  // ended at the close, not before
}

}  // namespace
