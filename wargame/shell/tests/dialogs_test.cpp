// The shell's standard boxes and the file-name check over the built resource
// library, with the headless back end recording every box and answering it.
#include "wargame/shell/dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace {

namespace headless = plat::headless;
using plat::MessageButtons;
using plat::MessageIcon;
using plat::MessageResult;

class Dialogs : public testing::ShellTest {
protected:
  // The box shown last.
  static headless::MessageBoxRecord LastBox() {
    // With nothing recorded this gives a default record, so a missing box shows up as a failed
    // comparison instead of a call to back() on an empty list.
    const auto boxes = headless::Recorded().messageBoxes;
    return boxes.empty() ? headless::MessageBoxRecord{} : boxes.back();
  }
  // Counts every box recorded so far, so tests compare it with a value taken beforehand and don't
  // expect an absolute number.
  static size_t BoxCount() { return headless::Recorded().messageBoxes.size(); }
};

TEST_F(Dialogs, MessageBoxesAskWithTheirTextsAndAnswerTrueOnYes) {
  struct Case {
    const char *name;
    std::function<bool()> ask;
    uint32_t text, caption;
    MessageIcon icon;
  };
  // The two ConfirmOverwrite rows share caption 30008 and differ only in their text, which pins
  // down what the argument selects: 1 gives text 30009 and 0 gives 30010.
  const Case cases[] = {
      {"end battle", [] { return ConfirmEndBattle(); }, 30000, 30001,
       MessageIcon::None},
      {"escape battle", [] { return ConfirmEscapeBattle(); }, 30004, 30005,
       MessageIcon::None},
      {"quit", [] { return ConfirmQuit(); }, 30389, 30014, MessageIcon::None},
      {"overwrite a saved game", [] { return ConfirmOverwrite(1); }, 30009,
       30008, MessageIcon::Warning},
      {"overwrite a file", [] { return ConfirmOverwrite(0); }, 30010, 30008,
       MessageIcon::Warning},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const MessageResult answer : {MessageResult::Yes, MessageResult::No}) {
      // The answer has to be queued before the question is asked, since the ask call returns only
      // once its box has been answered.
      headless::QueueAnswer(answer);
      EXPECT_EQ(c.ask(), answer == MessageResult::Yes);
      const headless::MessageBoxRecord box = LastBox();
      EXPECT_EQ(box.text, GetResString(c.text));
      EXPECT_EQ(box.caption, GetResString(c.caption));
      EXPECT_EQ(box.buttons, MessageButtons::YesNo);
      EXPECT_EQ(box.icon, c.icon);
    }
  }
  headless::QueueAnswer(MessageResult::Yes);
  EXPECT_TRUE(AskYesNo("Go on?"));
  EXPECT_EQ(LastBox().text, "Go on?");
  EXPECT_EQ(LastBox().caption, GetResString(30014));
  ShowWarning("Careful.");
  EXPECT_EQ(LastBox().text, "Careful.");
  EXPECT_EQ(LastBox().icon, MessageIcon::Warning);
  EXPECT_EQ(LastBox().buttons, MessageButtons::Ok);
}

// The hook notes how many boxes existed at each flag call, and that gives the order: the first
// call must see the old count, the second one more. The values are 8 and then 247, which is 255 -
// 8. The second call's send argument is 1 only after Yes, while the first always has 0.
TEST_F(Dialogs,
       ConfirmFleeRaisesFlagEightBeforeTheBoxAndAppliesTheAnswerAfterIt) {
  struct Call {
    int value, send;
    size_t boxesBefore;
  };
  std::vector<Call> calls;
  // The hook refers to the local calls vector, so it is taken out again at the end of the test.
  SetSharedStateFlagsHookForTest([&](int value, int send) {
    calls.push_back({value, send, BoxCount()});
  });
  for (const MessageResult answer : {MessageResult::Yes, MessageResult::No}) {
    calls.clear();
    const size_t before = BoxCount();
    headless::QueueAnswer(answer);
    EXPECT_EQ(ConfirmFlee(3), answer == MessageResult::Yes);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].value, 8);
    EXPECT_EQ(calls[0].send, 0);
    EXPECT_EQ(calls[0].boxesBefore, before);
    EXPECT_EQ(calls[1].value, 247);
    EXPECT_EQ(calls[1].send, answer == MessageResult::Yes ? 1 : 0);
    EXPECT_EQ(calls[1].boxesBefore, before + 1);
    EXPECT_EQ(LastBox().text,
              "3 of your soldiers will leave the battle. Do you want them to flee?");
  }
  SetSharedStateFlagsHookForTest(nullptr);
}

TEST_F(Dialogs, ValidateFileNameTrimsAndRefusesWithItsBoxes) {
  // The forbidden characters come from the resource text itself, so the cases below follow that
  // string if it changes. The two slashes are asserted first, because an empty or wrong string
  // would otherwise make the loop over it prove little.
  const std::string forbidden = GetResString(30592);
  ASSERT_NE(forbidden.find('/'), std::string::npos);
  ASSERT_NE(forbidden.find('\\'), std::string::npos);
  struct Case {
    std::string name;
    bool ok;
    std::string result; // the name afterwards
    std::string text, caption;
  };
  const std::string empty = GetResString(30595), invalid = GetResString(30594),
                    reserved = GetResString(30600);
  const std::string warning = GetResString(30628);
  auto refused = [](char c) {
    return "A file name cannot hold the character '" + std::string(1, c) + "'.";
  };
  // A name of only spaces and dots counts as empty and is left as typed, while " Prn " is already
  // trimmed to "Prn" when it is refused. Reserved names match in any letter case but only as a
  // whole, so "console" passes.
  std::vector<Case> cases{
      {" name ", true, "name", "", ""},
      {"Battle 1.sav", true, "Battle 1.sav", "", ""},
      {"", false, "", empty, warning},
      {"   ", false, "   ", empty, warning},
      {" . .. ", false, " . .. ", empty, warning},
      {"con", false, "con", reserved, warning},
      {" Prn ", false, "Prn", reserved, warning},
      {"AUX", false, "AUX", reserved, warning},
      {"console", true, "console", "", ""},
  };
  // An empty result in a refused case means the name afterwards is not compared.
  for (const char c : forbidden)
    cases.push_back(
        {std::string("a") + c + "b", false, "", refused(c), invalid});
  // These bytes are refused although the resource string need not list them. They are above 0x7F,
  // so they go through unsigned char before the cast to char, which may be signed.
  for (const unsigned char b :
       {0x80, 0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E}) {
    const char c = static_cast<char>(b);
    cases.push_back({std::string("x") + c, false, "", refused(c), invalid});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    const size_t before = BoxCount();
    EXPECT_EQ(ValidateFileName(&name, nullptr), c.ok);
    if (c.ok) {
      EXPECT_EQ(name, c.result);
      EXPECT_EQ(BoxCount(), before);
    } else {
      if (!c.result.empty()) {
        EXPECT_EQ(name, c.result);
      }
      // Must stop here on a mismatch, as LastBox would otherwise describe the box of an earlier
      // case.
      ASSERT_EQ(BoxCount(), before + 1);
      EXPECT_EQ(LastBox().text, c.text);
      EXPECT_EQ(LastBox().caption, c.caption);
      EXPECT_EQ(LastBox().icon, MessageIcon::Warning);
    }
  }
}

TEST_F(Dialogs, TheVersionTextIsTheBuildsFourPartVersion) {
  char buffer[256];
  // Filling with 'x' first means the zero expected in the last byte can only have been written by
  // the call.
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  GetVersionText(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, HFKS_TEST_VERSION);
  EXPECT_EQ(buffer[255], '\0');
  EXPECT_STREQ(GetProgramVersionText(), HFKS_TEST_VERSION);
  char small[4];
  GetVersionText(small, sizeof small);
  EXPECT_STREQ(small, std::string(HFKS_TEST_VERSION).substr(0, 3).c_str());
}

} // namespace
} // namespace hf4
