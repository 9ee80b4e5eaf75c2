// QuickMission, MissionBriefing, ChangeGear and TeamGear over the demo menus,
// with the missions, maps and spoken parts of each case in an archive of its
// own and loose missions in the program's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/menus/briefing.h"
#include "shooter/menus/changegear.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/quickmission.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/textbox.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/image_tools.h"
#include "shooter/menus/tests/demo_menu_archive.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/vblit.h"
#include "shooter/world/game.h"
#include "shooter/world/weapons.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_menus.h"
#include "tools/lib/demo_ks2_missions.h"
#include "tools/lib/ks2_terrain_writer.h"
#include "tools/lib/text_writers.h"
#include "tools/lib/wave_writer.h"

namespace ks2 {
namespace missionscreens_checks {

using namespace ks2::testing;

// A quick mission of that name's code with these flags; its spawn points
// moved by `shift` map units.
std::vector<uint8_t> MissionBytes(uint32_t flags, int32_t shift = 0, const char* briefing = "Clear the bridge.") {
  demo::BmsMission m = demo::Ks2QuickMission();
  m.flags = flags;
  m.briefing = briefing;
  // Only objects with a nonzero spawnNumber move, so the rest of the mission stays as it was.
  // Positions carry 16 fraction bits: a shift of 40 adds 40 * 65536 = 2621440 to x, and y is
  // untouched.
  for (demo::BmsObject& o : m.tables[2])
    if (o.spawnNumber) o.x += shift * 0x10000;
  return demo::BuildBms(m);
}

// In unsigned 8-bit sound 128 is the middle level, so the part is silent; 2000 samples at 22050 a
// second last about a tenth of a second, short enough for a test to play to the end.
std::vector<uint8_t> Wave(int samples) { return demo::WaveFile(1, 22050, 8, std::vector<uint8_t>(samples, 128)); }

// The briefing table with these MBBRIEF entries.
demo::PffFile BriefingTable(const std::vector<std::pair<std::string, std::string>>& mbbrief) {
  // Only MBBRIEF varies between cases. The titles and the quick mission brief stay fixed, so a
  // case can replace the briefing text without changing what the mission list shows.
  std::vector<demo::StringSection> sections = {{"TITLE", {{"D06M01", "Skirmish"}, {"D06M02", "Dry Crossing"}}},
                                               {"MBBRIEF", mbbrief},
                                               {"QMBRIEF", {{"D06M01", "Clear the bridge."}}}};
  return {"ks2brief.bin", demo::BuildStringTable(sections), false};
}

// The screens keep their state in globals that outlive a visit, so this fixture puts those globals
// back before each case and lends the screens a frame of its own to draw into.
class MissionScreensTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    ResetFrontEnd();
    // With the guard at 0 the next entry into the briefing may speak; a 1 left by an earlier case
    // would keep it silent.
    briefing_AudioGuard = 0;
    // Selection and scroll are kept between visits on purpose, so without this reset a case would
    // start on the row its predecessor chose. -1 stands for no row chosen yet.
    qm_Screen.selected = -1;
    qm_Screen.scroll = 0;
    cg_ReturnScreen = &MissionBriefingState;
    state_SetNext(nullptr);
  }
  void TearDown() override {
    // The menus go before the archives they were loaded from, and the base fixture comes last, the
    // reverse of SetUp.
    mnu_ForgetAll();
    file_CloseArchives();
    SysMgr.quit = 0;
    SoundUserTest::TearDown();
  }
  // The demo menus and these entries (replacing those of the same name) in
  // the archive, opened, and the menus started.
  void Open(const std::vector<demo::PffFile>& extra) {
    OpenDemoMenus(extra);
    // A fatal assertion inside OpenDemoMenus returns only from that function, so the failure has
    // to be asked for here before going on.
    if (::testing::Test::HasFatalFailure()) return;
    VBLIT_SETTARGETPIXELS(frame_.data());
  }
  static void Loose(const std::string& name, const std::vector<uint8_t>& bytes) {
    // ASSERT_TRUE returns without a value, which is why this helper has to be void.
    ASSERT_TRUE(plat::WriteFileAtomic(name, bytes));
  }
  // Enters a screen and runs it past its entering frames.
  static void Enter(StateRecord& state) {
    state.enter();
    // The loop runs kStageFrames + 1 ticks, one more than the entering stage, so the screen is
    // already running when the test goes on.
    for (int i = 0; i <= kStageFrames; ++i) state.tick();
  }
  // Presses a button (its handler's event 4) and runs the screen until it
  // has a next state; that state.
  static StateRecord* Press(StateRecord& state, const char* button) {
    MenuButton* b = MNU_FINDBUTTONS(button);
    EXPECT_NE(b, nullptr) << button;
    // EXPECT_NE lets the function continue, so the null button needs its own way out before its
    // handler is called.
    if (!b) return nullptr;
    b->handler(b, 4);
    // The limit ends the loop for buttons that lead nowhere, such as scroll arrows; those run the
    // full 3 * kStageFrames ticks. A next state left over from an earlier press stops the loop
    // before its first tick, so a test clears it with state_SetNext(nullptr) before pressing on.
    for (int i = 0; i < 3 * kStageFrames && !state_GetNext(); ++i) state.tick();
    return state_GetNext();
  }
  static std::string Text(const char* name) {
    const MenuButton* b = MNU_FINDBUTTONS(name);
    // A missing button and a button without text both give an empty string, so comparing with ""
    // does not prove that the button exists.
    return b && b->text ? b->text : "";
  }
  static void Choose(const char* file, int fromDisk) {
    // The selection is what QuickMission hands to the briefing. Writing it directly lets a test
    // enter the briefing without going through the list, but it must happen before Enter.
    std::snprintf(briefing_Selection.fileName, sizeof briefing_Selection.fileName, "%s", file);
    briefing_Selection.fromDisk = fromDisk;
    briefing_Selection.returnScreen = &QuickMissionState;
  }
  // One 32-bit value a pixel, row after row: the pixel at (x, y) is element y * 640 + x.
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(640 * 480, 0);
};

// --- QuickMission -------------------------------------------------------

TEST_F(MissionScreensTest, TheListHoldsLooseFilesFirstThenTheArchivesD06MissionsWithoutHiddenFlags) {
  // Written with b before a and with both spellings of the extension, so the expected order comes
  // from sorting and the match on the extension must ignore case.
  Loose("b.bms", MissionBytes(0));
  Loose("a.BMS", MissionBytes(0));
  // This flag, the one of high.bms and the one of D06M03.BMS each keep a mission off the list, two
  // of them tried on loose files and one in the archive.
  Loose("hidden.bms", MissionBytes(0x00800000));
  Loose("high.bms", MissionBytes(0x80000000));
  Loose("notes.txt", {'x'});
  // D06M02 stands before D06M01 to show that the archive's rows are sorted too. D01M01 drops out
  // for its prefix and D06M04 for its extension.
  Open({{"D06M02.BMS", MissionBytes(0), false},
        {"D06M01.BMS", MissionBytes(0x00400000), false},  // a bit outside the mask
        {"D06M03.BMS", MissionBytes(0x02000000), false},
        {"D01M01.BMS", MissionBytes(0), false},
        {"D06M04.TXT", {'x'}, false}});
  Enter(QuickMissionState);
  std::vector<std::pair<std::string, int>> rows;
  // Name and source are compared as one list, so a missing row, an extra row or a wrong order
  // fails the same check.
  for (int i = 0; i < qm_Screen.count; ++i) rows.push_back({qm_Screen.rows[i].fileName, qm_Screen.rows[i].fromDisk});
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int>>{{"a.BMS", 1}, {"b.bms", 1}, {"D06M01.BMS", 0},
                                                             {"D06M02.BMS", 0}}));
  // Four rows: no scrolling, the rows past the list hidden; the loose rows
  // show their file names, the archive's their titles.
  EXPECT_EQ(MNU_FINDBUTTONS("but_qm_vsl")->value1, 0);
  // Buttons count from 1 and rows from 0, so with no scroll but_qm_1 shows row 0 and but_qm_3
  // shows row 2.
  EXPECT_EQ(Text("but_qm_1"), "a.BMS");
  EXPECT_EQ(Text("but_qm_3"), "Skirmish");
  EXPECT_EQ(MNU_FINDBUTTONS("but_qm_4")->state, kButtonNormal);
  EXPECT_EQ(MNU_FINDBUTTONS("but_qm_5")->state, kButtonHidden);
  EXPECT_EQ(MNU_FINDBUTTONS("but_qm_1")->selected, 1);
  // The first row is selected: its header's brief and, with no ".TGA", the default picture.
  EXPECT_EQ(Text("but_qm_brtxt"), "Clear the bridge.");
  EXPECT_EQ(MNU_FINDBUTTONS("but_qm_map")->image, MNU_FINDIMAGES("ImageMap1"));
  QuickMissionState.draw();

  // The third row: the archive's brief; on to its briefing.
  MenuButton* third = MNU_FINDBUTTONS("but_qm_3");
  // The guard is raised by hand so that the check after the click can show that choosing a row
  // lowers it, which lets the chosen mission's briefing speak.
  briefing_AudioGuard = 1;
  third->handler(third, 4);
  EXPECT_EQ(qm_Screen.selected, 2);
  EXPECT_EQ(briefing_AudioGuard, 0);
  EXPECT_EQ(Text("but_qm_brtxt"), "Clear the bridge.");
  EXPECT_EQ(Press(QuickMissionState, "but_qm_go"), &MissionBriefingState);
  EXPECT_STREQ(briefing_Selection.fileName, "D06M01.BMS");
  EXPECT_EQ(briefing_Selection.fromDisk, 0);
  EXPECT_EQ(briefing_Selection.returnScreen, &QuickMissionState);
}

TEST_F(MissionScreensTest, NineMissionsScrollByOneAndTheScrollAndSelectionAreKeptBetweenVisits) {
  std::vector<demo::PffFile> missions;
  for (int i = 1; i <= 9; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D06M%02d.BMS", i);
    missions.push_back({name, MissionBytes(0), false});
  }
  // A preview of the ninth mission's own.
  const std::vector<uint32_t> pixels(16 * 8, 0xFF336699u);
  // The picture shares the mission's base name. Its width of 16 is what later tells it from the
  // default picture.
  missions.push_back({"D06M09.TGA", demo::Tga32File(16, 8, pixels), false});
  Open(missions);
  Enter(QuickMissionState);
  EXPECT_EQ(qm_Screen.count, 9);
  MenuButton* slider = MNU_FINDBUTTONS("but_qm_vsl");
  // Eight rows show at once, so nine missions leave a greatest scroll of 9 - 8 = 1; the second
  // press below must therefore change nothing.
  EXPECT_EQ(slider->value1, 1);
  Press(QuickMissionState, "but_qm_dn");
  Press(QuickMissionState, "but_qm_dn");
  EXPECT_EQ(slider->value2, 1);
  EXPECT_EQ(MNU_FINDBUTTONS("but_qm_1")->selected, 0);  // row 0 scrolled off
  MenuButton* last = MNU_FINDBUTTONS("but_qm_8");
  // The eighth button at scroll 1 stands for row 7 + 1 = 8, the ninth mission.
  last->handler(last, 4);
  EXPECT_EQ(qm_Screen.selected, 8);
  const MenuImage* preview = MNU_FINDBUTTONS("but_qm_map")->image;
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->image.width, 16);
  QuickMissionState.draw();
  state_SetNext(nullptr);
  EXPECT_EQ(Press(QuickMissionState, "but_qm_back"), &MainMenuState);
  QuickMissionState.leave();
  // The back button left MainMenuState as the next state; it is cleared so that the second visit
  // starts like the first.
  state_SetNext(nullptr);
  Enter(QuickMissionState);
  // Neither value was set again after leaving, so both come from the state kept between visits.
  EXPECT_EQ(slider->value2, 1);
  EXPECT_EQ(qm_Screen.selected, 8);
  QuickMissionState.leave();
}

// --- MissionBriefing ----------------------------------------------------

TEST_F(MissionScreensTest, ABriefingOf25LinesOrFewerCannotScrollALongerOneScrollsToItsEnd) {
  // The first opening serves only to measure: the box's width and font decide how many words fill
  // a given number of lines.
  Open({});
  const MenuButton* box = MNU_FINDBUTTONS("but_mb_mbrct");
  ASSERT_NE(box, nullptr);
  // Texts of 25 and of 31 wrapped lines in the box's width.
  const auto textOf = [&](int lines) {
    std::string text;
    // Words are added until the wrapped count reaches the wanted one, so the text is the shortest
    // run of whole words with that many lines. The width is the box's right edge less its left
    // edge and 10 pixels.
    while (mnutext_CountLines(box->value4 - box->x - 10, 0, text.c_str(), box->font->vfont) < lines)
      text += "word ";
    return text;
  };
  const std::string t25 = textOf(25), t31 = textOf(31);
  std::string error;
  // Both texts are finished by now because box belongs to the menus dropped here. Anything needed
  // from the menus, like the slider below, is looked up again after the second opening.
  mnu_ForgetAll();
  file_CloseArchives();
  Open({BriefingTable({{"D06M01", t25}, {"D06M02", t31}}), {"D06M01.BMS", MissionBytes(0), false},
        {"D06M02.BMS", MissionBytes(0), false}});
  const struct {
    const char* file;
    int32_t maximum;
  } cases[] = {{"D06M01.BMS", 0}, {"D06M02.BMS", 31 - 25}};
  MenuButton* slider = MNU_FINDBUTTONS("but_mb_brvsl");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Choose(c.file, 0);
    Enter(MissionBriefingState);
    EXPECT_EQ(slider->value1, c.maximum);
    // Ten presses are more than the six steps of the longer text, so the slider must be held at
    // its maximum: 6 for 31 lines and 0 for 25. One press up then gives 5, or stays at 0.
    for (int i = 0; i < 10; ++i) Press(MissionBriefingState, "but_mb_brdn");
    EXPECT_EQ(slider->value2, c.maximum);
    Press(MissionBriefingState, "but_mb_brup");
    EXPECT_EQ(slider->value2, std::max(0, c.maximum - 1));
    MissionBriefingState.draw();
    MissionBriefingState.leave();
  }
}

TEST_F(MissionScreensTest, TheSpokenPartsPlayInNumberOrderAndAPartAbove19IsIgnored) {
  std::vector<demo::PffFile> files = {{"D06M01.BMS", MissionBytes(0), false}, {"D06M02.BMS", MissionBytes(0), false}};
  // A part's name is the mission's name and two digits. For D06M01 the parts 01 and 02 count,
  // while 20 is too high and AB is no number; for D06M02 the parts 01 and 03 count and 00 does
  // not. Slots start at 0, so part 03 lies in slot 2. The names are listed out of order to show
  // that the numbers decide.
  for (const char* e : {"D06M0102.WAV", "D06M0120.WAV", "D06M0101.WAV", "D06M01AB.WAV", "D06M0203.WAV",
                        "D06M0201.WAV", "D06M0200.WAV"})
    files.push_back({e, Wave(2000), false});
  Open(files);
  settings_Values.music_volume = 100;
  const struct {
    const char* mission;
    std::vector<int> slots;  // the slots loaded, in order
  } cases[] = {{"D06M01.BMS", {0, 1}},
               // With a gap every part found still plays.
               {"D06M02.BMS", {0, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mission);
    // The previous mission's entry leaves the guard raised, so without this the second case would
    // never speak.
    briefing_AudioGuard = 0;
    Choose(c.mission, 0);
    Enter(MissionBriefingState);
    EXPECT_EQ(Text("but_mb_rbbtn"), "Stop Briefing");
    std::vector<int> loaded;
    // The limit of 80 ticks keeps a briefing that never ends from hanging the test; the check on
    // playing after the loop then fails instead.
    for (int tick = 0; tick < 80 && mb_Screen.playing; ++tick) {
      const int32_t left = mb_Screen.partsLeft;
      MissionBriefingState.tick();
      // partsLeft falls in the tick that starts a part, and by then nextSlot has moved past it, so
      // the slot just loaded is nextSlot - 1.
      if (mb_Screen.partsLeft < left) {
        EXPECT_NE(mb_Screen.sample, nullptr);
        loaded.push_back(mb_Screen.nextSlot - 1);
      }
    }
    EXPECT_EQ(loaded, c.slots);
    EXPECT_EQ(mb_Screen.playing, 0);
    EXPECT_EQ(Text("but_mb_rbbtn"), "Play Briefing");
    // The guard keeps a second entry quiet; the replay button starts it again.
    MissionBriefingState.leave();
    Enter(MissionBriefingState);
    EXPECT_EQ(mb_Screen.playing, 0);
    Press(MissionBriefingState, "but_mb_rbbtn");
    EXPECT_EQ(mb_Screen.playing, 1);
    MissionBriefingState.leave();
  }
}

TEST_F(MissionScreensTest, TheMusicFadesFromItsOwnVolumeWhileTheBriefingSpeaksAndComesBackOnLeaving) {
  Open({{"D06M01.BMS", MissionBytes(0), false}, {"D06M0101.WAV", Wave(2000), false}});
  // The profile's own value no screen sets stays at its default: the fade
  // follows the menu music's volume.
  profile_Current()->musicLevel = 255;
  // The fade takes 60 ticks towards 70 in whole steps: (70 - 255) / 60 cuts to -3 and ends at 255
  // - 180 = 75, and (70 - 200) / 60 cuts to -2 and ends at 80. Volumes of 70 or less are left
  // alone.
  const struct {
    int32_t volume, step, lowest;
  } cases[] = {{255, -3, 75}, {200, -2, 80}, {70, 0, 70}, {40, 0, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    settings_Values.music_volume = c.volume;
    music_SetVolume(c.volume);
    briefing_AudioGuard = 0;
    Choose("D06M01.BMS", 0);
    // Entered directly and not through Enter, whose extra ticks would already have moved the fade
    // before the count from 1 begins.
    MissionBriefingState.enter();
    EXPECT_EQ(mb_Screen.fadeStep, c.step);
    for (int tick = 1; tick <= 60; ++tick) {
      MissionBriefingState.tick();
      const int32_t expected = c.volume > 70 ? c.volume + c.step * tick : c.volume;
      // The master volume has 16 fraction bits, so the shift leaves its whole part. ASSERT stops
      // at the first wrong tick, since the later ones would be wrong as well.
      ASSERT_EQ(music_Stream().master >> 16, expected) << tick;
    }
    // This is tick 61: the volume must stay at its lowest value and not take another step.
    MissionBriefingState.tick();
    EXPECT_EQ(music_Stream().master >> 16, c.lowest);
    MissionBriefingState.leave();
    EXPECT_EQ(music_Stream().master >> 16, c.volume);
  }
}

TEST_F(MissionScreensTest, TheMapIsTheTerrainPictureEnlargedFourTimesAsAnOutsideEnlargementMakesIt) {
  if (!HaveTool("djpeg") || !HaveTool("convert")) GTEST_SKIP() << "djpeg or ImageMagick not installed";
  std::vector<demo::PffFile> files = {{"D06M01.BMS", MissionBytes(0), false}};
  for (const demo::PffFile& f : demo::Ks2BriefingPictures())
    if (f.name == "dry.JPG") files.push_back(f);
  // Exactly the mission and its terrain picture; this also makes files[1] below a valid index.
  ASSERT_EQ(files.size(), 2u);
  Open(files);
  WriteBytes("dry.jpg", files[1].data);
  // The integer transform and the plain colour enlargement are chosen so that the outside decoder
  // can agree to the last bit, and -sample repeats pixels without blending them.
  ASSERT_TRUE(RunTool("djpeg -dct int -nosmooth dry.jpg | convert - -sample 400% expected.ppm"));
  const Rgb expected = ReadPpm("expected.ppm");
  Choose("D06M01.BMS", 0);
  Enter(MissionBriefingState);
  const BMImage& map = mb_Screen.map;
  // Depth and sizes are settled first because the loop reads 1024 * 1024 pixels from both pictures
  // without checking again.
  ASSERT_EQ(map.bits, 32);
  ASSERT_EQ(map.width, 1024);
  ASSERT_EQ(map.height, 1024);
  ASSERT_EQ(expected.width, 1024);
  ASSERT_EQ(expected.height, 1024);
  const auto* px = static_cast<const uint32_t*>(map.image);
  size_t differing = 0;
  for (size_t i = 0; i < size_t{1024} * 1024; ++i) {
    // The expected file holds red, green and blue as single bytes; they are packed into the map's
    // order, and the mask drops the map's top byte.
    const uint32_t want = uint32_t{expected.bytes[3 * i]} << 16 | uint32_t{expected.bytes[3 * i + 1]} << 8 |
                          expected.bytes[3 * i + 2];
    differing += (px[i] & 0xFFFFFF) != want;
  }
  // Differences are counted and checked once, so a wrong picture gives one failure and not a
  // million.
  EXPECT_EQ(differing, 0u);
  MissionBriefingState.leave();
}

// A 1024-pixel map of one colour for the mission's terrain "dry".
demo::PffFile PlainMap(int side) {
  // The side is that of the picture before the screen enlarges it four times: 256 gives a map of
  // 1024 pixels and 16 one of 64.
  return {"dry.JPG", demo::JpegFile(side, side, std::vector<uint32_t>(size_t(side) * side, 0x408040u)), false};
}

TEST_F(MissionScreensTest, TheViewCentresOnTheStartEasesToAClickAndTheArrowsJump) {
  Open({{"D06M01.BMS", MissionBytes(0), false}, PlainMap(256)});
  Choose("D06M01.BMS", 0);
  Enter(MissionBriefingState);
  MenuButton* h = mb_Screen.hSlider;
  MenuButton* v = mb_Screen.vSlider;
  const MenuButton* view = MNU_FINDBUTTONS("but_mb_mpimg");
  // value4 and value5 hold the right and bottom edges of the view, so width and height come from
  // subtracting its corner.
  const int32_t w = view->value4 - view->x, hgt = view->value5 - view->y;
  EXPECT_EQ(h->value1, 1024 - w);
  EXPECT_EQ(v->value1, 1024 - hgt);
  // The start marker of the demo mission lies at (-180, -300) map units.
  EXPECT_EQ(mb_Screen.startX, (-180 * 0x10000 >> 18) + 512);
  // The start's x is -180 / 4 + 512 = 467 picture pixels. The slider holds the view's left edge,
  // which lies half a view before the centre.
  EXPECT_EQ(h->value2, mb_Screen.startX - (w - 1) / 2);
  EXPECT_EQ(v->value2, mb_Screen.startY - (hgt - 1) / 2);
  // The centre clamps at the picture's edges.
  const struct {
    // 900 is inside the picture, yet half a view below it would pass the bottom edge at 1024, so
    // that row clamps as well.
    int32_t px, py, h, v;
  } centres[] = {{0, 0, 0, 0}, {5000, 5000, 1024 - w, 1024 - hgt}, {-50, 900, 0, 1024 - hgt}};
  for (const auto& c : centres) {
    briefing_CentreMap(c.px, c.py, 0);
    EXPECT_EQ(h->value2, c.h);
    EXPECT_EQ(v->value2, c.v);
  }
  // A click 25 pixels right of the view's centre: the view eases 10 a tick.
  briefing_CentreMap(300, 300, 0);
  mouse_State.x = view->x + (w - 1) / 2 + 25;
  mouse_State.y = view->y + (hgt - 1) / 2;
  MenuButton* map = MNU_FINDBUTTONS("but_mb_mpimg");
  map->handler(map, 3);
  // The click only sets the goal; the view itself moves in the ticks that follow.
  EXPECT_EQ(h->value2, 300 - (w - 1) / 2);
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    MissionBriefingState.tick();
    seen.push_back(h->value2 - (300 - (w - 1) / 2));
  }
  // The last step is cut from 10 to the 5 that remain, and the fourth tick shows that the view
  // then rests.
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 25, 25}));
  // The arrows jump 10 at once, within the range.
  const int32_t before = v->value2;
  Press(MissionBriefingState, "but_mb_mpdn");
  EXPECT_EQ(v->value2, before + 10);
  // From the left edge the arrow has nowhere to go, so it shows the lower limit of the jump.
  briefing_CentreMap(0, 0, 0);
  Press(MissionBriefingState, "but_mb_mplf");
  EXPECT_EQ(h->value2, 0);
  MissionBriefingState.draw();
  MissionBriefingState.leave();
}

TEST_F(MissionScreensTest, AMapSmallerThanTheViewDoesNotScrollAndOnlyItsOwnPixelsAreDrawn) {
  Open({{"D06M01.BMS", MissionBytes(0), false}, PlainMap(16)});
  Choose("D06M01.BMS", 0);
  Enter(MissionBriefingState);
  ASSERT_EQ(mb_Screen.map.width, 64);
  EXPECT_EQ(mb_Screen.hSlider->value1, 0);
  EXPECT_EQ(mb_Screen.vSlider->value1, 0);
  EXPECT_EQ(mb_Screen.hSlider->value2, 0);
  EXPECT_EQ(mb_Screen.vSlider->value2, 0);
  // The fill is a colour the map does not contain, so a pixel that still has it was not drawn
  // over.
  std::fill(frame_.begin(), frame_.end(), 0x123456u);
  MenuButton* map = MNU_FINDBUTTONS("but_mb_mpimg");
  // Event 7 makes the button draw itself, so nothing else of the screen touches the frame. The map
  // is 64 pixels wide: an offset of 10 lies on it and one of 100 beyond it.
  map->handler(map, 7);
  const uint32_t inside = frame_[size_t(map->y + 10) * 640 + size_t(map->x + 10)] & 0xFFFFFF;
  const uint32_t beyond = frame_[size_t(map->y + 100) * 640 + size_t(map->x + 100)] & 0xFFFFFF;
  EXPECT_NE(inside, 0x123456u);
  EXPECT_EQ(beyond, 0x123456u);
  MissionBriefingState.leave();
}

TEST_F(MissionScreensTest, ALooseMissionShowsItsOwnSpawnPointsAndHeaderText) {
  // The same name lies loose and in the archive, so only the selection's fromDisk can decide which
  // of the two is read.
  Loose("D06M01.BMS", MissionBytes(0, 40, "Loose orders."));
  Open({{"D06M01.BMS", MissionBytes(0), false}, PlainMap(256)});
  int32_t archive[kBriefingSpawnMax][4];
  Choose("D06M01.BMS", 0);
  Enter(MissionBriefingState);
  ASSERT_GT(mb_Screen.spawnCount, 0);
  // The second visit fills the same array again, so the archive's points are copied out first,
  // four numbers for each.
  std::copy(&mb_Screen.spawns[0][0], &mb_Screen.spawns[0][0] + 4 * kBriefingSpawnMax, &archive[0][0]);
  MissionBriefingState.leave();
  Choose("D06M01.BMS", 1);
  Enter(MissionBriefingState);
  ASSERT_GT(mb_Screen.spawnCount, 0);
  // 40 map units are 10 picture pixels.
  EXPECT_EQ(mb_Screen.spawns[0][1], archive[0][1] + 10);
  // The y stays equal because only x was shifted.
  EXPECT_EQ(mb_Screen.spawns[0][2], archive[0][2]);
  EXPECT_EQ(Text("but_mb_mbrct"), "Loose orders.");
  MissionBriefingState.draw();
  MissionBriefingState.leave();
}

TEST_F(MissionScreensTest, StartingAMissionReadiesTheSinglePlayerGameOfTheSelection) {
  Loose("D06M01.BMS", MissionBytes(0));
  Open({});
  Choose("D06M01.BMS", 1);
  // Values left from a network game are put in first, so the zeros checked below show that
  // starting resets them.
  game_Setup.networkGame = 1;
  game_Setup.gameType = 3;
  Enter(MissionBriefingState);
  EXPECT_EQ(Press(MissionBriefingState, "but_mb_start"), &PreMenuState);
  EXPECT_STREQ(game_Setup.missionFile, "D06M01.BMS");
  EXPECT_EQ(game_Setup.missionFromDisk, 1);
  EXPECT_EQ(game_Setup.networkGame, 0);
  EXPECT_EQ(game_Setup.gameType, 0);
  EXPECT_EQ(game_Setup.loadout[1], profile_Current()->loadout[1]);
  MissionBriefingState.leave();
}

// --- ChangeGear and TeamGear --------------------------------------------

TEST(ChangeGearSteps, TheArrowsStepByClassWithWrap) {
  // From the last record of a class a step forward reaches its first, 29 to 9, and a step back
  // from 9 returns to 29.
  EXPECT_EQ(changegear_Step(29, 1, 3), 9);
  EXPECT_EQ(changegear_Step(9, -1, 3), 29);
  EXPECT_EQ(changegear_Step(6, 1, 2), 28);
  EXPECT_EQ(changegear_Step(28, 1, 2), 5);
  std::vector<int32_t> cycle;
  int32_t w = 1;
  // With -1 for the class, eight steps from 1 lead back to 1 and never touch 9 or 29.
  for (int i = 0; i < 8; ++i) cycle.push_back(w = changegear_Step(w, 1, -1));
  EXPECT_EQ(cycle, (std::vector<int32_t>{20, 21, 24, 31, 32, 33, 36, 1}));
}

TEST_F(MissionScreensTest, ChangeGearShowsTheCardsStepsTheSlotsAndTakesTheMissionDefaults) {
  demo::BmsMission m = demo::Ks2QuickMission();
  // These two slots get values of the test's own; entering the briefing must copy them into the
  // profile.
  m.loadout[0] = 6;
  m.loadout[1] = 12;
  Open({{"D06M01.BMS", demo::BuildBms(m), false}});
  Choose("D06M01.BMS", 0);
  Enter(MissionBriefingState);
  PlayerProfile* p = profile_Current();
  EXPECT_EQ(p->loadout[0], 6);
  EXPECT_EQ(p->loadout[1], 12);
  EXPECT_EQ(Press(MissionBriefingState, "but_mb_cgbtn"), &ChangeGearState);
  MissionBriefingState.leave();
  state_SetNext(nullptr);
  // The loadout holds detail-record indices; the weapon of the same number
  // is another one.
  const WeaponDetail detailWas = weapon_Details[12];
  const WeaponName nameWas = weapon_Names[12];
  // The two tables get different names at the same index, so the text on the card tells which of
  // them the screen read.
  std::snprintf(weapon_Details[12].longName, sizeof weapon_Details[12].longName, "Heavy sniper rifle");
  std::snprintf(weapon_Names[12].name, sizeof weapon_Names[12].name, "Door gun");
  Enter(ChangeGearState);
  EXPECT_EQ(MNU_FINDBUTTONS("but_cg_smtxt")->state, kButtonNormal);
  EXPECT_EQ(MNU_FINDBUTTONS("but_cg_pwpic")->image, MNU_FINDIMAGES("ImageBarret"));
  EXPECT_EQ(Text("but_cg_pwtxt"), "Heavy sniper rifle");
  // Both tables are shared by the whole program, so they are put back as soon as the name has been
  // checked.
  weapon_Details[12] = detailWas;
  weapon_Names[12] = nameWas;
  EXPECT_EQ(Text("but_cg_pwrnd"), "Magazine: 8 rounds");
  EXPECT_EQ(Text("but_cg_pwrng"), "Range: 1500 meters");
  EXPECT_EQ(Text("but_cg_agrnd"), "");
  EXPECT_EQ(Text("but_cg_gntxt"), "Fragmentation");
  // The power arrow goes from 12 to 15, the grenade arrow to the delayed kind and the sidearm's
  // left arrow from 6 to 5; the button for the defaults must later undo all three.
  Press(ChangeGearState, "but_cg_pwr");
  Press(ChangeGearState, "but_cg_gnr");
  Press(ChangeGearState, "but_cg_sal");
  EXPECT_EQ(p->loadout[1], 15);
  EXPECT_EQ(p->loadout[4], kGrenadeDelayed);
  EXPECT_EQ(p->loadout[0], 5);
  EXPECT_EQ(Text("but_cg_gntxt"), "Delayed fragmentation");
  ChangeGearState.draw();
  Press(ChangeGearState, "but_cg_dgbtn");
  EXPECT_EQ(p->loadout[0], 6);
  EXPECT_EQ(p->loadout[1], 12);
  EXPECT_EQ(p->loadout[2], 21);
  EXPECT_EQ(p->loadout[3], 1);
  EXPECT_EQ(p->loadout[4], kGrenadeFragmentation);
  // Back goes to the screen that opened it.
  EXPECT_EQ(Press(ChangeGearState, "but_cg_back"), &MissionBriefingState);
  // Opened from another screen the start button is hidden.
  state_SetNext(nullptr);
  // The return screen is set by whoever opens the gear screen, and it decides both the start
  // button and where back leads.
  cg_ReturnScreen = &MainMenuState;
  Enter(ChangeGearState);
  EXPECT_EQ(MNU_FINDBUTTONS("but_cg_smtxt")->state, kButtonHidden);
  EXPECT_EQ(Press(ChangeGearState, "but_cg_back"), &MainMenuState);
}

// The gear screen offers records by its own fixed classes and shows fixed
// cards for them; the weapon data is laid out to match, so each choice is a
// kit the server accepts in that slot and its card tells the magazine the
// player will carry.
TEST(ChangeGearDataTest, EachOfferedRecordFitsItsSlotAndItsCard) {
  const WeaponData& d = weapon_SourceData();
  for (int32_t r = 0; r < kWeaponDetailCount; ++r) {
    const int32_t slotClass = changegear_Class(r);
    if (slotClass < 2) continue;  // the knife is in every kit, not a choice
    SCOPED_TRACE(r);
    const WeaponDetail& record = d.details[size_t(r)];
    EXPECT_EQ(record.category, slotClass);
    if (r == 1) continue;  // extra magazines add to the other weapons
    // The number is an index into the weapons on the next line, so the test has to stop here if it
    // is not positive.
    ASSERT_GT(record.weapons[0], 0);
    const WeaponEntry& weapon = d.weapons[size_t(record.weapons[0])];
    const WeaponCard card = changegear_Card(r);
    // A negative magazine means that the card names none, so there is nothing to compare.
    if (card.magazine >= 0) {
      EXPECT_EQ(d.ammo[size_t(weapon.ammoType)].magazineSize, card.magazine);
    }
  }
  for (int32_t r : {kGrenadeFragmentation, kGrenadeDelayed})
    EXPECT_EQ(d.weapons[size_t(d.details[size_t(r)].weapons[0])].group, 11) << r;  // thrown
}

TEST_F(MissionScreensTest, TeamGearOnlyNavigatesOnTheNextTick) {
  Open({});
  const struct {
    const char* button;
    StateRecord* next;
  } cases[] = {{"but_tg_cgbtn", &ChangeGearState}, {"but_tg_mbbtn", &MissionBriefingState},
               {"but_tg_back", &MissionBriefingState}, {"but_tg_A1Left", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    state_SetNext(nullptr);
    // A different return screen is put in first, so the check at the end shows that the gear
    // button itself changed it.
    cg_ReturnScreen = &MainMenuState;
    Enter(TeamGearState);
    MenuButton* b = MNU_FINDBUTTONS(c.button);
    ASSERT_NE(b, nullptr);
    b->handler(b, 4);
    // One tick is run by hand because its result is the point: 1 as soon as a button has asked for
    // a way out, 0 for an arrow that leads nowhere.
    EXPECT_EQ(TeamGearState.tick(), c.next ? 1 : 0);
    EXPECT_EQ(state_GetNext(), c.next);
    if (c.next == &ChangeGearState) {
      EXPECT_EQ(cg_ReturnScreen, &MissionBriefingState);
    }
  }
}

}  // namespace missionscreens_checks
}  // namespace ks2
