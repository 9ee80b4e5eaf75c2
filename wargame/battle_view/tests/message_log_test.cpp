// The message log's entries, listing, scrolling and row mapping, the message
// lines' ring and expiry, and the chat input line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {
namespace message_log_checks {
namespace {

// Passed as the scroll calls' second argument, it makes one press move three rows instead of one.
constexpr uint16_t kCtrl = 0x1000;

// The log, the message lines, the chat input and the view rectangle are shared between tests, so
// each test starts with a new log under a fixed view and hands the old rectangle back.
class MessageLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedView_ = GetViewGeometry().view;
    GetViewGeometry().view = {0, 0, 800, 462};  // 13 lines
    CreateMessageLog();
  }
  void TearDown() override {
    FreeMessageLog();
    FreeMessageLines();
    // The chat test ends with its input line still open; without this the open state would carry
    // over into later tests.
    SetChatInputActive(false);
    GetViewGeometry().view = savedView_;
  }
  plat::Rect savedView_;
  // The texts start again at "m0" on every call, so tests tell messages apart by sequence number,
  // which the log counts from 1.
  static void Post(int count, int kind = 0) {
    for (int i = 0; i < count; ++i) PostLogMessage(nullptr, "Sender", ("m" + std::to_string(i)).c_str(), 0, kind);
  }
  static std::vector<int> Sequences(const std::vector<MessageLogEntry*>& entries) {
    std::vector<int> out;
    for (const MessageLogEntry* e : entries) out.push_back(e->sequence);
    return out;
  }
};

TEST_F(MessageLogTest, TheSeventySixthMessageRecyclesTheFirstAndKeepsCounting) {
  Post(kMessageLogEntries);
  ASSERT_EQ(ListedLogEntries().size(), size_t(kMessageLogEntries));
  EXPECT_EQ(ListedLogEntries().front()->sequence, 1);
  // Posting to the full log still succeeds: entry 1 gives way, so the list runs from 2 to 76 and
  // its size stays the same.
  EXPECT_EQ(PostLogMessage(nullptr, "S", "seventy-six", 0, 2), 1);
  ASSERT_EQ(ListedLogEntries().size(), size_t(kMessageLogEntries));
  EXPECT_EQ(ListedLogEntries().front()->sequence, 2);
  EXPECT_EQ(NewestLogEntry()->sequence, 76);
  EXPECT_STREQ(NewestLogEntry()->text, "seventy-six");
  EXPECT_EQ(NewestLogEntry()->textColour, 56);
}

TEST_F(MessageLogTest, TextsAreCutAndKindsGiveTheirColours) {
  const std::string longText(200, 'x');
  for (int kind = 0; kind < 5; ++kind) PostLogMessage(nullptr, longText.c_str(), longText.c_str(), 1, kind);
  const auto& listed = ListedLogEntries();
  ASSERT_EQ(listed.size(), 5u);
  // Both strings are 200 characters long going in. Building a std::string reads up to the
  // terminator, so 79 also shows that the cut text is terminated.
  EXPECT_EQ(std::string(listed[0]->sender).size(), 79u);
  EXPECT_EQ(std::string(listed[0]->text).size(), 79u);
  const int colours[5] = {24, 40, 56, 88, 0};
  for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(listed[size_t(kind)]->textColour, colours[kind]);
}

TEST_F(MessageLogTest, RowsLeaveOutTheNewestOnceTheListIsLongerThanThePanel) {
  SetLogVisibleRows(5);  // the log keeps 4
  struct Case {
    int posted;
    int top;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {2, 0, {1, 2}},
      {4, 0, {1, 2, 3, 4}},
      {5, 0, {1, 2, 3, 4}},        // 5 - 4 = 1, lowered by one
      {9, 4, {5, 6, 7, 8}},        // the newest (9) stands in the latest line
  };
  // The log is not created anew between cases, so only the difference is posted and the cases must
  // stand in rising order.
  int posted = 0;
  for (const Case& c : cases) {
    Post(c.posted - posted);
    posted = c.posted;
    // Nothing scrolls here: the top follows new messages by itself. With 9 posted, 9 - 4 = 5 is
    // lowered to 4, and rows 5 to 8 follow.
    EXPECT_EQ(LogTop(), c.top) << c.posted;
    EXPECT_EQ(LogMaxTop(), c.top) << c.posted;
    EXPECT_EQ(Sequences(LogRowsToDraw()), c.rows) << c.posted;
    EXPECT_EQ(NewestLogEntry()->sequence, c.posted);
  }
}

TEST_F(MessageLogTest, ScrollingByOneAndByThreeWithCtrlStaysInRange) {
  SetLogVisibleRows(5);
  Post(20);  // maxTop 15
  ASSERT_EQ(LogMaxTop(), 15);
  // Already at the lowest position, so the press must leave the top at 15.
  ScrollLogDown(true, 0);
  EXPECT_EQ(LogTop(), 15);
  ScrollLogUp(true, 0);
  EXPECT_EQ(LogTop(), 14);
  ScrollLogUp(true, kCtrl);
  EXPECT_EQ(LogTop(), 11);
  // The top counts from 0 and sequences from 1, so top 11 begins with message 12.
  EXPECT_EQ(Sequences(LogRowsToDraw()), (std::vector<int>{12, 13, 14, 15}));
  ScrollLogUp(false, kCtrl);  // a release does nothing
  EXPECT_EQ(LogTop(), 11);
  // From 11 the presses give 8, 5 and 2, then stop at 0 instead of going negative.
  for (int i = 0; i < 5; ++i) ScrollLogUp(true, kCtrl);
  EXPECT_EQ(LogTop(), 0);
  ScrollLogDown(true, kCtrl);
  EXPECT_EQ(LogTop(), 3);
}

TEST_F(MessageLogTest, TheKindFilterListsOnlyShownKinds) {
  Post(3, 0);
  Post(2, 4);
  SetLogKindShown(4, false);
  EXPECT_EQ(Sequences(ListedLogEntries()), (std::vector<int>{1, 2, 3}));
  // Hiding a kind only filters the listing; its two messages are still stored and come back.
  SetLogKindShown(4, true);
  EXPECT_EQ(ListedLogEntries().size(), 5u);
}

TEST_F(MessageLogTest, PanelRowsMapOntoListedMessages) {
  struct Case {
    int listed;
    std::vector<int> sequenceByRow;  // rows 0-3; 0 for none
  };
  // Short lists leave out the newest message and end at row 2: with 3 listed, messages 1 and 2
  // take rows 1 and 2. From four listed on, row 0 holds message 1.
  const Case cases[] = {
      {1, {0, 0, 0, 0}},
      {2, {0, 0, 1, 0}},
      {3, {0, 1, 2, 0}},
      {4, {1, 2, 3, 4}},
      {6, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // A new log starts the sequences at 1 again, which the expected numbers rely on.
    CreateMessageLog();
    Post(c.listed);
    for (int row = 0; row < 4; ++row) {
      const MessageLogEntry* e = LogEntryForRow(row);
      // 0 can stand for an empty row because no message has that sequence.
      EXPECT_EQ(e == nullptr ? 0 : e->sequence, c.sequenceByRow[size_t(row)]) << c.listed << " row " << row;
    }
  }
}

TEST_F(MessageLogTest, CachedRowsAreCopiedNotRenderedAgain) {
  MessageLogGeometry geometry;
  for (int i = 0; i < 9; ++i) geometry.rows.push_back({4, 17 + 10 * i, 160, 27 + 10 * i});
  SetMessageLogGeometry(geometry);
  SetLogVisibleRows(10);  // 9 kept
  Post(12);               // top 2: rows 3..11
  // Planning must follow the posts and come before drawing, since the rows shown have moved.
  PlanLogRows();
  DrawLogRows(false);
  const LogRowCounts first = GetLogRowCounts();
  EXPECT_EQ(first.rendered, 9);
  Post(1);  // rows 4..12: eight of them are cached
  PlanLogRows();
  DrawLogRows(false);
  const LogRowCounts second = GetLogRowCounts();
  EXPECT_EQ(second.rendered - first.rendered, 1);
  // Nine, not eight: the newly rendered row is copied to the panel as well. The counters run on
  // between draws, so differences are compared.
  EXPECT_EQ(second.copied - first.copied, 9);
  ResetLogRowCache();
  PlanLogRows();
  DrawLogRows(false);
  EXPECT_EQ(GetLogRowCounts().rendered - second.rendered, 9);
}

// An entry recycled for a new message is drawn afresh, not copied from the
// cache slot that still held the old message's picture.
TEST_F(MessageLogTest, ARecycledEntryIsRenderedAgainNotCopiedFromItsOldRow) {
  MessageLogGeometry geometry;
  for (int i = 0; i < 9; ++i) geometry.rows.push_back({4, 17 + 10 * i, 160, 27 + 10 * i});
  SetMessageLogGeometry(geometry);
  SetLogVisibleRows(10);  // 9 kept
  Post(kMessageLogEntries);
  // The oldest rows into the cache.
  for (int i = 0; i < 40 && LogTop() > 0; ++i) ScrollLogUp(true, kCtrl);
  ASSERT_EQ(LogTop(), 0);
  PlanLogRows();
  DrawLogRows(false);
  const LogRowCounts top = GetLogRowCounts();
  ASSERT_EQ(top.rendered, 9);
  // The two oldest entries take the next two messages; the first of them is
  // listed second newest, inside the rows at the bottom.
  Post(2);
  for (int i = 0; i < 40 && LogTop() < LogMaxTop(); ++i) ScrollLogDown(true, kCtrl);
  ASSERT_EQ(LogTop(), LogMaxTop());
  PlanLogRows();
  DrawLogRows(false);
  // The list now runs from 3 to 77 and the rows show 68 to 76. Message 76 sits in the entry that
  // held message 1, whose picture was cached at the top; a cache matched by entry alone would
  // render only eight.
  const LogRowCounts bottom = GetLogRowCounts();
  EXPECT_EQ(bottom.rendered - top.rendered, 9) << "every row at the bottom is new to the cache";
}

TEST_F(MessageLogTest, MessageLinesRingAndLengthLimit) {
  CreateMessageLines();
  const size_t ring = GetMessageLines().size();
  ASSERT_GT(ring, 2u);
  // One character over the limit, the line is refused whole rather than cut.
  AddMessageLineAt(std::string(131, 'a').c_str(), 24, 0);
  EXPECT_EQ(ActiveMessageLineCount(), 0);
  AddMessageLineAt(std::string(130, 'b').c_str(), 24, 0);
  EXPECT_EQ(ActiveMessageLineCount(), 1);
  // The 130-character line already fills one place, so this loop fills the rest and the next line
  // wraps round to slot 0.
  for (size_t i = 1; i < ring; ++i) AddMessageLineAt("fill", 40, 0);
  AddMessageLineAt("newest", 88, 0);
  EXPECT_STREQ(GetMessageLines()[0].text, "newest");
  EXPECT_EQ(GetMessageLines()[0].colour, 88);
  EXPECT_EQ(ActiveMessageLineCount(), static_cast<int>(ring));
}

TEST_F(MessageLogTest, LinesExpireAfterSixSecondsAlsoAcrossTheCounterWrap) {
  struct Case {
    uint32_t added;
  };
  // The second case wraps during the wait: 0xFFFFF000 + 6000 is 1904, so comparing plain times
  // would fail. The third is still shown at 0xFFFFFFFF and expires when the counter reads 0.
  const Case cases[] = {{1000}, {0xFFFFF000u}, {0xFFFFFFFFu - 6000u}};
  for (const Case& c : cases) {
    CreateMessageLines();
    AddMessageLineAt("hello", 24, c.added);
    ExpireMessageLinesAt(c.added + 6000);
    EXPECT_EQ(ActiveMessageLineCount(), 1) << c.added;
    ExpireMessageLinesAt(c.added + 6001);
    EXPECT_EQ(ActiveMessageLineCount(), 0) << c.added;
    EXPECT_STREQ(GetMessageLines()[0].text, "");
  }
}

TEST_F(MessageLogTest, ChatInputTypesErasesAndCloses) {
  const auto key = [](uint32_t c) { HandleChatCharacter(c); };
  SetChatInputActive(true);
  key('\r');  // empty: closes without sending
  EXPECT_FALSE(GetChatInputActive());
  SetChatInputActive(true);
  // Erasing with nothing typed must be harmless.
  key('\b');
  // Going through uint8_t keeps a negative char from widening into a huge character code.
  for (char c : std::string("hi")) key(uint32_t(uint8_t(c)));
  key('\b');
  EXPECT_STREQ(ChatInputText(), "h");
  key('~');
  EXPECT_FALSE(GetChatInputActive());
  SetChatInputActive(true);
  // More keys than the line can hold; the surplus is dropped.
  for (int i = 0; i < 120; ++i) key('x');
  EXPECT_EQ(std::string(ChatInputText()).size(), 99u);  // "h" and 98 more
}

}  // namespace
}  // namespace message_log_checks
}  // namespace hf4
