// The HTML page pane: pages from the program folder, what they report, links
// between them, the pixels they draw and the repaint from the worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/tests/temp_folder.h"
#include "platform/pagelet/pagelet.h"
#include "platform/text/font.h"

namespace pagelet_checks {
namespace {

// Recorder for what the page callbacks report. Title, size and cursor callbacks append to events
// without a lock, which holds because they run on the thread that called the library. The repaint
// callback comes from the worker thread, so it touches just the two atomics and reads caller,
// which SetUp fills in before that callback is set.
struct Seen {
  std::vector<std::string> events;
  std::atomic<int> repaints{0};
  std::atomic<bool> repaintOffCaller{false};
  std::thread::id caller;
};
// PageCallback is a plain function pointer with no context argument, so the lambdas cannot capture
// the fixture and reach it through these two globals.
Seen* g_seen = nullptr;
plat::PageLibrary* g_pages = nullptr;

// The temporary stream closes at the end of the statement, so the page is complete on disk when
// this returns. The name is relative and needs the current folder set first.
void Write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

class PageletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keep_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    pages_ = plat::MakeHtmlPageLibrary({plat::kFixedFontFace});
    ASSERT_EQ(pages_->Init(nullptr, plat::kPageWidth, plat::kPageHeight), 1);
    seen_.caller = std::this_thread::get_id();
    g_seen = &seen_;
    g_pages = pages_.get();
    pages_->SetCallback(plat::kPageTitleChanged, [](const int32_t*) {
      char title[256];
      g_pages->GetTitle(title, sizeof title);
      g_seen->events.push_back(std::string("title ") + title);
    });
    pages_->SetCallback(plat::kPageSize, [](const int32_t* a) {
      g_seen->events.push_back("size " + std::to_string(a[0]) + "x" + std::to_string(a[1]));
    });
    pages_->SetCallback(plat::kPageCursorKind,
                        [](const int32_t* a) { g_seen->events.push_back("cursor " + std::to_string(a[0])); });
    pages_->SetCallback(plat::kPageRepaint, [](const int32_t*) {
      // The flag is stored before the count goes up, so a test that sees the count above zero also
      // sees the flag of that repaint.
      if (std::this_thread::get_id() != g_seen->caller) g_seen->repaintOffCaller = true;
      ++g_seen->repaints;
    });
    // The zero margin puts the link in the top left corner, where the tests point at (10, 5).
    Write("one.htm",
          "<html><head><title>First UK=12ab</title><meta name=\"GOODCRC\" content=\"good.htm\">"
          "<meta http-equiv=\"Set-Cookie\" content=\"HANDLE=Rook; path=/\"></head>"
          "<body style=\"margin:0\"><a href=\"two.htm\">Next page</a>"
          "<table><tr><td bgcolor=\"#ff0000\">cell</td></tr></table></body></html>");
    Write("two.htm", "<html><head><title>Second</title></head><body><p>Two</p>"
                     "<a href=\"http://example.invalid/x\">away</a></body></html>");
  }
  void TearDown() override {
    // The library goes first, while g_seen still points at the recorder. Left to the member
    // destructors, seen_ would die before pages_, being declared after it.
    pages_.reset();
    g_seen = nullptr;
    g_pages = nullptr;
    std::filesystem::current_path(keep_);
  }
  std::string Title() {
    char title[256];
    pages_->GetTitle(title, sizeof title);
    return title;
  }
  void Click(int x, int y) {
    pages_->OnLMouseDown(x, y);
    pages_->OnLMouseUp(x, y);
  }

  plat::testing::TempFolder folder_;
  std::filesystem::path keep_;
  std::unique_ptr<plat::PageLibrary> pages_;
  Seen seen_;
};

TEST_F(PageletTest, PageReportsTitleMetasAndCookies) {
  pages_->OpenURL("file://ONE.HTM");
  ASSERT_EQ(seen_.events.size(), 2u);
  EXPECT_EQ(seen_.events[0].rfind("size 615x", 0), 0u);
  EXPECT_EQ(seen_.events[1], "title First UK=12ab");
  char value[16];
  // The page spells the name GOODCRC, so this also checks that case is ignored.
  ASSERT_EQ(pages_->GetMetaValue("goodcrc", value, sizeof value), 1);
  EXPECT_STREQ(value, "good.htm");
  EXPECT_EQ(pages_->GetMetaValue("BADCRC", value, sizeof value), 0);
  ASSERT_EQ(pages_->GetCookieValue("HANDLE", value, 4), 1);
  EXPECT_STREQ(value, "Roo");  // cut to the buffer
  // The cookie outlives the page that set it.
  pages_->OpenURL("two.htm");
  EXPECT_EQ(pages_->GetCookieValue("HANDLE", value, sizeof value), 1);
  EXPECT_EQ(pages_->GetMetaValue("GOODCRC", value, sizeof value), 0);
}

TEST_F(PageletTest, LinksLeadToLocalPagesAndRemoteOnesToTheNotAvailablePage) {
  pages_->OpenURL("file://one.htm");
  // Drops the size and title events of the opening, so the comparison below sees the mouse move
  // alone.
  seen_.events.clear();
  pages_->OnMouseMove(10, 5);
  EXPECT_EQ(seen_.events, std::vector<std::string>{"cursor 0"});
  Click(10, 5);
  EXPECT_EQ(Title(), "Second");
  // In order: a remote address, a missing file, a climb out of the folder, an absolute path, and a
  // local page whose #top part must not spoil the file lookup.
  const struct {
    const char* url;
    const char* title;
  } cases[] = {{"http://lobby.invalid/page", "Not available"}, {"missing.htm", "Not available"},
               {"../one.htm", "Not available"}, {"/etc/passwd", "Not available"},
               {"file://two.htm#top", "Second"}};
  for (const auto& c : cases) {
    pages_->OpenURL(c.url);
    EXPECT_EQ(Title(), c.title) << c.url;
  }
}

TEST_F(PageletTest, DrawsTextAndCellColoursWithinTheBuffer) {
  pages_->OpenURL("file://one.htm");
  // The fill value is none of the three colours counted below, so a counted pixel must have been
  // written by Render.
  std::vector<uint32_t> buffer(size_t{plat::kPageWidth} * plat::kPageHeight, 0x12345678u);
  pages_->Render(buffer.data());
  int linkPixels = 0, redPixels = 0, white = 0;
  for (uint32_t p : buffer) {
    linkPixels += p == 0x0000eeu;
    redPixels += p == 0xff0000u;
    white += p == 0xffffffu;
  }
  EXPECT_GT(linkPixels, 50);
  EXPECT_GT(redPixels, 50);
  EXPECT_GT(white, plat::kPageWidth * plat::kPageHeight / 2);
  // A page far taller than the buffer draws only what fits.
  std::string tall = "<html><body>";
  for (int i = 0; i < 400; ++i) tall += "<p>line " + std::to_string(i) + "</p>";
  Write("tall.htm", tall + "</body></html>");
  seen_.events.clear();
  pages_->OpenURL("tall.htm");
  ASSERT_FALSE(seen_.events.empty());
  // "size 615x" is 9 characters, so the number after it is the height. 400 paragraphs above 5000
  // pixels shows the full page height is reported, not the buffer's 1024.
  EXPECT_GT(std::stoi(seen_.events[0].substr(9)), 5000);
  pages_->Render(buffer.data());
}

TEST_F(PageletTest, RepaintComesFromTheWorkerThread) {
  pages_->OpenURL("file://one.htm");
  // Waits at most about 2 seconds (400 x 5 ms) and stops at the first repaint.
  for (int i = 0; i < 400 && seen_.repaints == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(seen_.repaints.load(), 0);
  EXPECT_TRUE(seen_.repaintOffCaller.load());
}

// A title callback that opens the page again each time is cut off.
TEST_F(PageletTest, PagesOpeningThemselvesFromTheTitleCallbackStop) {
  // Static so that the captureless lambda can reach it, and set to zero below because it keeps its
  // value if the test runs again in the same process.
  static int opens = 0;
  opens = 0;
  pages_->SetCallback(plat::kPageTitleChanged, [](const int32_t*) {
    ++opens;
    g_pages->OpenURL("one.htm");
  });
  pages_->OpenURL("one.htm");
  // The outer call plus one from each of 16 callbacks makes 17 opens, so one open brought no title
  // callback and the chain ended.
  EXPECT_EQ(opens, 16);
}

}  // namespace
}  // namespace pagelet_checks
