/*
 * Builds the front end of a demo game as archive files: the menu description "ks2.mnu", string
 * tables, 8-bit PCX pictures and short synthesised WAV sounds. Each screen has a function
 * returning menu lines tagged with their section; Ks2MenuResourceText merges them into a fixed
 * skeleton, and Ks2MenuFiles adds the tables, pictures and sounds. Pictures are painted on a
 * Canvas and sounds are sampled from a formula by Sound. The parts are tied together by names
 * alone: an image, anchor, text key or file name in a menu line has to match what another function
 * here declares or produces.
 */
#include "tools/lib/demo_ks2_menus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_missions.h"
#include "tools/lib/image_writers.h"
#include "tools/lib/text_writers.h"
#include "tools/lib/wave_writer.h"

namespace demo {
namespace {

// The menu file; the lines are joined with CR LF below.
constexpr const char* kMenuLines[] = {
    "; Menu resources of the shooter's front end.",
    "[SOUNDS]",
    "SOUND = mnu_tran, mnu_tran.wav, A, 200",
    "SOUND = btn_slct, btn_slct.wav, A, 220",
    "SOUND = btn_roll, btn_roll.wav, A, 160",
    "SOUND = TTY_CLK1, tty_clk1.wav, A, 90",
    "SOUND = TTY_CLK2, tty_clk2.wav, A, 90",
    "SOUND = TTY_CLK3, tty_clk3.wav, A, 90",
    "SOUND = TTY_CLK4, tty_clk4.wav, A, 90",
    "SOUND = TTY_CLK5, tty_clk5.wav, A, 90",
    "SOUND = TTY_CLK6, tty_clk6.wav, A, 90",
    "SOUND = TTY_CLK7, tty_clk7.wav, A, 90",
    "SOUND = TTY_CLK8, tty_clk8.wav, A, 90",
    "SOUND = TTY_CLK9, tty_clk9.wav, A, 90",
    "",
    "[ARGBS]",
    "ARGB = ColNormal, 255, 200, 220, 255",
    "ARGB = ColHot, 255, 255, 200, 64",
    "ARGB = ColOff, 255, 110, 110, 120",
    "",
    "[FONTS]",
    "FONT = LCD10N, font_small.pcx, ColNormal, 0, ColHot, 0, ColOff, 0",
    "FONT = LCD10S, font_large.pcx, ColNormal, 0, ColHot, 0, ColOff, 0",
    "",
    "[IMAGES]",
    "; name, file, flags, frames, preload",
    "IMAGE = ImageMainBack, mainback.pcx, C, 1, 0",
    "IMAGE = ImageMMButton, mm_button.pcx, AC, 4, 1",
    "IMAGE = ImageCurTarg, curtarg.pcx, C, 1, 1",
    "",
    "[MENUS]",
    "MENU = Main, 0, ImageMainBack, 0, 0, 0, 0, 0",
    "",
    "[APS]",
    "AP = ap_mm_column, 190, 84",
    "AP = ap_mm_corner, 0, 0",
    "",
    "[BUTTONS]",
    // One line of the file, written in two pieces.
    ("; name, menu, anchor, kind, flags, text, handler, x, y, font, image, v1, v2, v3, state, key 1, key 2,"
     " order, v4, v5"),
};

// The main menu's buttons, its help box with its border and the frame of its
// column, and the jittering title.
std::vector<std::string> MainMenuLines(std::string_view section) {
  // The main menu adds lines to the buttons section alone; a call for another section gets an
  // empty list. ScreenMenuLines asks for "[BUTTONS]" and tags the result with that same name.
  if (section != "[BUTTONS]") return {};
  // but_mm_reb hangs on ap_mm_column at 190, 84, so its corner -8, -8 is 182, 76 on the screen and
  // its far corner 208, 320 is 398, 404. Background paints its dark panel over exactly these
  // pixels, so a change of the anchor or of this line has to be made there as well.
  std::vector<std::string> lines = {
      "BUTTON = but_mm_title, Main, ap_mm_corner, 0, CG, MM_TITLE, mm_Title, 24, 32, LCD10S, NULL, 0, 0, 0, 1, 0,"
      " 0, 0, 310, 59",
      "BUTTON = but_mm_hlbd, Main, ap_mm_corner, 0, CGJ, NULL, mm_Border, 10, 114, NULL, NULL, 0, 0, 0, 1, 0, 0,"
      " 0, 150, 336",
      "BUTTON = but_mm_hlrct, Main, ap_mm_corner, 0, J, NULL, NULL, 10, 114, LCD10N, NULL, 0, 0, 0, 1, 0, 0, 0,"
      " 150, 336",
      "BUTTON = but_mm_reb, Main, ap_mm_column, 0, CGJ, NULL, mm_Rect, -8, -8, NULL, NULL, 0, 0, 0, 1, 0, 0, 0,"
      " 208, 320",
      "BUTTON = but_mm_quit, Main, ap_mm_corner, 1, E, MM_QUIT, mm_Quit, 610, 446, LCD10S, NULL, 0, 0, 0, 1, 27,"
      " 0, 10, 0, 0",
  };
  // The column, top to bottom; Update stays greyed (no updater ships).
  const struct {
    // The text keys come from two sources: MM_SKYROOK and MM_PROFILE are in kMainMenuTexts, the
    // others in kMenuTexts. Both are joined into one section before the table is built.
    const char *name, *text, *handler;
    int state;
  } column[] = {
      {"but_mm_qmb", "MM_QUICK", "mm_QuickMission", 1}, {"but_mm_cab", "MM_CAMPAIGN", "mm_Campaign", 1},
      {"but_mm_skb", "MM_SKYROOK", "mm_Skyrook", 1},     {"but_mm_mpb", "MM_MULTI", "mm_Multiplayer", 1},
      {"but_mm_csb", "MM_PROFILE", "mm_NewSoldier", 1},  {"but_mm_opb", "MM_OPTIONS", "mm_Options", 1},
      {"but_mm_crb", "MM_CREDITS", "mm_Credits", 1},     {"but_mm_upb", "MM_UPDATE", "mm_Update", 4},
  };
  int y = 0;
  for (const auto& b : column) {
    char line[200];
    // snprintf cuts a line that outgrows the buffer without reporting it, and the cut would take
    // the last fields. The longest line here stays well below 200 characters; check this again
    // when names get longer.
    std::snprintf(line, sizeof line,
                  "BUTTON = %s, Main, ap_mm_column, 1, F, %s, %s, 0, %d, LCD10N, ImageMMButton, 0, 0, 0, %d, 0, 0,"
                  " 10, 0, 0",
                  b.name, b.text, b.handler, y, b.state);
    lines.push_back(line);
    // The buttons of mm_button.pcx are 32 pixels high, so a step of 39 leaves a gap of 7. The
    // eight rows start at 0, 39 and so on up to 273, and the last one ends at 305, inside the
    // frame's 320.
    y += 39;
  }
  return lines;
}

// This source opens the section "Menu", and ScreenMenuTexts appends further entries that carry no
// header of their own. The string therefore has to end with a line break, and no other section may
// be opened below this one. The letters behind the ampersands differ between the main menu's nine
// entries, those of kMainMenuTexts included.
constexpr const char* kMenuTexts = R"(; Menu texts of the shooter.
[Menu]
MM_TITLE = Kestrane 2
MM_QUICK = Quic&k Mission
MM_CAMPAIGN = &Campaign
MM_MULTI = &Multiplayer
MM_OPTIONS = &Options
MM_CREDITS = C&redits
MM_UPDATE = &Update
MM_QUIT = &Quit
)";

// The main menu's help texts, typed out in its help box.
constexpr const char* kMainMenuTexts = R"(MM_SKYROOK = &Skyrook
MM_PROFILE = &Profile
MM_QMHELP = Jump straight into a single mission with your current operative.
MM_CAHELP = Follow the campaign mission by mission and carry your progress along.
MM_SKHELP = Meet other players in the Skyrook lobby and join their games.
MM_MPHELP = Host a network game or join one on your network or the internet.
MM_CSHELP = Create, name and choose your operative, and see his record.
MM_OPHELP = Set up the display, the sound, the controls and the game.
MM_CRHELP = The people who made this game.
MM_UPHELP = Look for a newer version of the game and install it.
)";

// A table of its own, stored as "ks2mis.bin"; nothing is appended to it.
constexpr const char* kMissionTexts = R"(; Mission texts of the shooter's menus.
[Missions]
MIS_NONE = No missions are installed.
)";

// BriefingTexts searches this text for "[MBBRIEF]" and "[QMBRIEF]" and inserts the campaign
// entries in front of them. The order TITLE, MBBRIEF, QMBRIEF is therefore part of the contract:
// whatever is inserted before a header joins the section above it. The closing line break matters
// too, as a further section is appended at the end.
constexpr const char* kBriefingTexts = R"(; Briefing texts of the shooter's menus.
[Briefings]
BRF_NONE = No briefing is available.
[TITLE]
D01M01 = Bridgehead
D02M01 = Bridgehead
D06M01 = Skirmish
D06M02 = Dry Crossing
D06M03 = Night Patrol
D06M04 = Ridge Watch
D06M05 = Supply Run
D06M06 = Radio Silence
D06M07 = Dust Line
D06M08 = Last Light
D06M09 = Long Road
D08M01 = Crossroads
D08M02 = Lakeside
[MBBRIEF]
D01M01 = Take the bridge and hold the radio mast. A patrol of two walks the loop south of the bridge; a guard stands at the mast. Move in from the south-west, keep to the trees and strike before the patrol calls the radio.
D02M01 = Take the bridge and hold the radio mast. A patrol of two walks the loop south of the bridge; a guard stands at the mast. Move in from the south-west, keep to the trees and strike before the patrol calls the radio.
D06M01 = Clear the bridge. Your squad starts on the dry plateau to the south-west; the enemy holds the crossing with a patrol and a guard at the mast. Listen to the spoken briefing for the route.
D06M02 = Cross the dry river bed and take the far bank.
D06M03 = Walk the patrol route by night and report what you find.
D06M04 = Hold the ridge until relieved.
D06M05 = Bring the supplies through to the forward post.
D06M06 = Destroy the enemy's radio before it calls for help.
D06M07 = Break through the line of dust and take the crossing.
D06M08 = Finish the job before the light goes.
D06M09 = March the long road and clear every post on it.
[QMBRIEF]
D06M01 = Clear the bridge.
D06M02 = Take the far bank.
D06M03 = A patrol by night.
D06M04 = Hold the ridge.
D06M05 = A supply run.
D06M06 = Silence the radio.
D06M07 = Break the line.
D06M08 = Before the light goes.
D06M09 = Clear the road.
)";

// Turns string source text into the bytes of a string table in two steps, parsing it into sections
// and then packing those.
std::vector<uint8_t> Table(const char* source) {
  std::vector<StringSection> sections;
  std::string error;
  // Our own sources parse; a mistake in them is a build error of the data set.
  if (!ParseStringSource(source, &sections, &error)) {
    // A parse error is reported on stderr and gives an empty vector. Ks2MenuFiles and OptionsFiles
    // do not look at the result, so the archive would then hold a file of the right name with no
    // bytes; the message is the sign to look for.
    std::fprintf(stderr, "demodata: menu texts: %s\n", error.c_str());
    return {};
  }
  return BuildStringTable(sections);
}

struct Rgb {
  uint8_t r, g, b;
};

// An 8-bit picture being drawn, with its palette.
struct Canvas {
  // px holds one palette index per pixel, row by row, with pixel x, y at y * w + x. It starts out
  // as index 0 throughout, which the button, cursor and mark pictures leave in place where nothing
  // is to be drawn. The palette is 256 triples of red, green and blue, black until Colour sets
  // them.
  int w, h;
  std::vector<uint8_t> px;
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  // The index is not checked and has to be 0 to 255, since 3 * index + 2 must stay below 768. The
  // palette is read when Pcx runs, so a colour may be set before or after the pixels that use it.
  void Colour(int index, Rgb c) {
    palette[3 * index] = c.r;
    palette[3 * index + 1] = c.g;
    palette[3 * index + 2] = c.b;
  }
  // Points outside the picture are dropped, so the drawing code may run over an edge, as the third
  // band of Flag and the relief blobs of RegionMap can. The check covers the whole canvas and not
  // one frame of a stacked strip: a shape too tall for its frame would spill into the next one.
  void Set(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = v;
  }
  // The far edges x2 and y2 are not painted, so Fill(0, 0, 96, 64, 1) covers a 96 x 64 canvas
  // exactly and neighbouring areas can share a coordinate. An empty or reversed range paints
  // nothing.
  void Fill(int x1, int y1, int x2, int y2, uint8_t v) {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) Set(x, y, v);
  }
  // The border lies inside the rectangle, with the same open far edges as Fill. Frame(8, 4, 88,
  // 60, 2, 2) paints rows 4, 5, 58 and 59 and columns 8, 9, 86 and 87 with index 2.
  void Frame(int x1, int y1, int x2, int y2, int thickness, uint8_t v) {
    Fill(x1, y1, x2, y1 + thickness, v);
    Fill(x1, y2 - thickness, x2, y2, v);
    Fill(x1, y1, x1 + thickness, y2, v);
    Fill(x2 - thickness, y1, x2, y2, v);
  }
  std::vector<uint8_t> Pcx() const { return PcxFile8(w, h, w, px, palette); }
};

// Linear blend, a at t = 0 and b at t = 1. The bytes are widened to int before the subtraction, so
// b may be smaller than a: Mix(200, 100, 0.3) is 170. With t between 0 and 1 the result stays
// within a byte; outside that range the cast would wrap.
uint8_t Mix(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }

// A 640 x 480 screen shading from `top` to `bottom` (colours 1 to 64), with
// colours 100, 101 and 102 for the rules, the panels and their frames.
Canvas Screen(Rgb top, Rgb bottom, Rgb rule, Rgb panel, Rgb frame) {
  Canvas c(640, 480);
  // Dividing by 63 and not by 64 makes the last of the 64 steps reach the bottom colour exactly.
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    c.Colour(1 + i, {Mix(top.r, bottom.r, t), Mix(top.g, bottom.g, t), Mix(top.b, bottom.b, t)});
  }
  // 100 to 102 lie clear of the gradient's 1 to 64, so callers can paint rules, panels and frames
  // by these numbers without touching the shading.
  c.Colour(100, rule);
  c.Colour(101, panel);
  c.Colour(102, frame);
  // Spreads the 64 colours over 480 rows, 7 or 8 rows to a colour. Row 0 gets 1, row 240 gets 1 +
  // 32 = 33 and row 479 gets 1 + 63 = 64. The multiplication comes before the integer division;
  // the other way round y / 480 would be 0 for the whole screen.
  for (int y = 0; y < 480; ++y) c.Fill(0, y, 640, y + 1, static_cast<uint8_t>(1 + y * 64 / 480));
  return c;
}

// 640 x 480: a dark gradient, a rule under the title and a panel behind the
// button column (the frames are drawn by the menu itself).
// The main menu's screen with the dark panel under its buttons; the screens
// that lay out their own panels take it without.
std::vector<uint8_t> Background(bool buttonPanel = true) {
  Canvas c = Screen({6, 12, 22}, {22, 34, 40}, {200, 160, 64}, {8, 14, 20}, {90, 72, 30});
  c.Fill(20, 66, 320, 68, 100);
  // Left out for "screenback.pcx", which many screens share and whose buttons lie elsewhere.
  if (buttonPanel) c.Fill(182, 76, 399, 405, 101);
  c.Fill(20, 430, 620, 431, 102);
  return c.Pcx();
}

// Four looks of a 200 x 32 button stacked: normal, under the mouse, pressed,
// disabled. The corner pixels are index 0 (not drawn).
std::vector<uint8_t> ButtonLooks() {
  // The height is four looks of 32 rows. The IMAGE line of ImageMMButton states 4 frames, and the
  // two have to agree.
  Canvas c(200, 128);
  // Top and bottom colour of each look. The pressed one is darker at the top than at the bottom,
  // the reverse of the other three, which makes it look pushed in.
  const Rgb fills[4][2] = {{{48, 70, 92}, {28, 42, 58}},
                           {{78, 104, 130}, {44, 62, 82}},
                           {{22, 32, 46}, {34, 48, 64}},
                           {{52, 52, 58}, {40, 40, 46}}};
  const Rgb borders[4] = {{120, 150, 170}, {255, 200, 64}, {255, 200, 64}, {84, 84, 90}};
  for (int look = 0; look < 4; ++look) {
    // Each look owns 33 palette entries, 32 shades and one border, and the step of 40 keeps them
    // apart: look 0 uses 1 to 33, look 1 uses 41 to 73, look 2 uses 81 to 113 and look 3 uses 121
    // to 153.
    const int base = 1 + look * 40;
    for (int i = 0; i < 32; ++i)
      c.Colour(base + i, {Mix(fills[look][0].r, fills[look][1].r, i / 31.0),
                          Mix(fills[look][0].g, fills[look][1].g, i / 31.0),
                          Mix(fills[look][0].b, fills[look][1].b, i / 31.0)});
    c.Colour(base + 32, borders[look]);
    const int top = look * 32;
    for (int y = 0; y < 32; ++y) c.Fill(0, top + y, 200, top + y + 1, static_cast<uint8_t>(base + y));
    // The pressed look gets a border of two pixels, the others one.
    c.Frame(0, top, 200, top + 32, look == 2 ? 2 : 1, static_cast<uint8_t>(base + 32));
    // This has to follow the frame, which would otherwise paint the corners again. Clearing them
    // in the first and last row of each look rounds the button slightly.
    for (int y : {top, top + 31}) {
      c.Set(0, y, 0);
      c.Set(199, y, 0);
    }
  }
  return c.Pcx();
}

// 25 x 25: a ring and four ticks around an open centre with a dot.
std::vector<uint8_t> Crosshair() {
  Canvas c(25, 25);
  c.Colour(1, {96, 255, 128});
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x) {
      // Distance from the centre pixel 12, 12. The band from 8.5 to 9.6 is about one pixel wide,
      // so the ring closes without getting thick.
      const double d = std::hypot(x - 12, y - 12);
      if (d >= 8.5 && d < 9.6) c.Set(x, y, 1);
    }
  for (int i = 0; i < 25; ++i) {
    // Skipping 9 to 15 keeps the middle open. One loop draws the four ticks, using i once as the
    // column and once as the row; they run from the picture's edges to just inside the ring.
    if (i <= 8 || i >= 16) {
      c.Set(i, 12, 1);
      c.Set(12, i, 1);
    }
  }
  c.Set(12, 12, 1);
  return c.Pcx();
}

// Eight frames of 8 x 8 stacked, one per spawn number: a square of the
// team's colour with as many light pips as the number.
std::vector<uint8_t> TeamIcon(Rgb colour) {
  Canvas c(8, 64);
  c.Colour(1, colour);
  c.Colour(2, {240, 240, 240});
  // Frame k stands for number k + 1 and so gets k + 1 pips, four to a row. Frame 5 has four pips
  // in its row 3, at x 2 to 5, and two in its row 5, at x 2 and 3.
  for (int k = 0; k < 8; ++k) {
    c.Fill(0, 8 * k, 8, 8 * k + 8, 1);
    for (int pip = 0; pip <= k; ++pip) c.Set(2 + pip % 4, 8 * k + 3 + pip / 4 * 2, 2);
  }
  return c.Pcx();
}

// A mono 8-bit sound at 22050 Hz of `seconds`, sample i from `at(t)` (-1..1).
std::vector<uint8_t> Sound(double seconds, const std::function<double(double)>& at) {
  // The count is cut to whole samples: 0.25 seconds give 5512 and 0.012 seconds give 264.
  const int n = static_cast<int>(seconds * 22050);
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  // The function is called once per sample, in rising order of time. The teletype clicks rely on
  // this, as their noise generator moves on by one step with each call.
  for (int i = 0; i < n; ++i) {
    // The clamp keeps a formula that overshoots from wrapping round in the byte below, which would
    // be heard as a loud crack.
    const double v = std::clamp(at(i / 22050.0), -1.0, 1.0);
    // 8-bit wave samples are unsigned with silence at 128, so -1 becomes 1, 0 becomes 128 and 1
    // becomes 255.
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(128 + 127 * v));
  }
  return WaveFile(1, 22050, 8, bytes);
}

constexpr double kPi = 3.14159265358979323846;

// --- ChooseSoldier ----------------------------------------------------------

// A line a screen adds to a section of the menu file.
struct MenuLine {
  // Compared as a whole with the headers of kMenuLines, brackets included. A line whose section is
  // not one of them never reaches the file, and nothing reports it.
  std::string section;  // "[IMAGES]" ...
  std::string line;
};

// Both ChooseSoldierLines, which declares the images, and ChooseSoldierPictures, which draws them,
// count up to these. Face has colours for 15 numbers and would read past its hair table beyond
// that; Flag takes its colours modulo 8 and can go further.
constexpr int kFaces = 15, kFlags = 29;

// The face and flag are one-frame pictures (kind 4: value 1 the frame time,
// value 2 the frame) that the screen sets.

std::vector<MenuLine> ChooseSoldierLines() {
  // The pictures are centred in their boxes by hand. The face of 96 x 96 at 422, 108 leaves 12
  // pixels on each side of the box of 120 x 120 at 410, 96. The flag of 96 x 64 at 422, 236 leaves
  // 12 beside it and 10 above and below in the box of 120 x 84 at 410, 226.
  std::vector<MenuLine> lines = {
      {"[IMAGES]", "IMAGE = ImageCSBack, csback.pcx, C, 1, 0"},
      {"[MENUS]", "MENU = ChooseSoldier, 0, ImageCSBack, 0, 0, 0, 0, 0"},
      {"[APS]", "AP = ap_cs_corner, 0, 0"},
      {"[APS]", "AP = ap_cs_names, 60, 100"},
      {"[BUTTONS]", "BUTTON = but_cs_title, ChooseSoldier, ap_cs_corner, 0, G, CS_TITLE, cs_Title, 40, 30, LCD10S,"
                    " NULL, 0, 0, 0, 1, 0, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_oirct, ChooseSoldier, ap_cs_corner, 0, CJ, NULL, NULL, 48, 336, LCD10N, NULL,"
                    " 292, 126, 0, 1, 0, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_fcrct, ChooseSoldier, ap_cs_corner, 0, CJ, NULL, NULL, 410, 96, LCD10N, NULL,"
                    " 120, 120, 0, 1, 0, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_aprct, ChooseSoldier, ap_cs_corner, 0, CJ, NULL, NULL, 410, 226, LCD10N, NULL,"
                    " 120, 84, 0, 1, 0, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_fcimg, ChooseSoldier, ap_cs_corner, 4, J, NULL, NULL, 422, 108, LCD10N, NULL,"
                    " 0, 0, 0, 1, 0, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_apimg, ChooseSoldier, ap_cs_corner, 4, J, NULL, NULL, 422, 236, LCD10N, NULL,"
                    " 0, 0, 0, 1, 0, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_fcl, ChooseSoldier, ap_cs_corner, 1, F, CS_PREV, cs_PrevFace, 376, 140, LCD10S,"
                    " NULL, 0, 0, 0, 1, 0, 0, 0, 404, 172"},
      {"[BUTTONS]", "BUTTON = but_cs_fcr, ChooseSoldier, ap_cs_corner, 1, F, CS_NEXT, cs_NextFace, 536, 140, LCD10S,"
                    " NULL, 0, 0, 0, 1, 0, 0, 0, 564, 172"},
      {"[BUTTONS]", "BUTTON = but_cs_apl, ChooseSoldier, ap_cs_corner, 1, F, CS_PREV, cs_PrevFlag, 376, 252, LCD10S,"
                    " NULL, 0, 0, 0, 1, 0, 0, 0, 404, 284"},
      {"[BUTTONS]", "BUTTON = but_cs_apr, ChooseSoldier, ap_cs_corner, 1, F, CS_NEXT, cs_NextFlag, 536, 252, LCD10S,"
                    " NULL, 0, 0, 0, 1, 0, 0, 0, 564, 284"},
      {"[BUTTONS]", "BUTTON = but_cs_edit, ChooseSoldier, ap_cs_corner, 1, F, CS_EDIT, cs_EditName, 390, 330, LCD10N,"
                    " ImageMMButton, 0, 0, 0, 1, 0, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_del, ChooseSoldier, ap_cs_corner, 1, F, CS_DELETE, cs_DeleteSoldier, 390, 370,"
                    " LCD10N, ImageMMButton, 0, 0, 0, 1, 0, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_mmtxt, ChooseSoldier, ap_cs_corner, 1, F, CS_MAINMENU, cs_MainMenu, 390, 410,"
                    " LCD10N, ImageMMButton, 0, 0, 0, 1, 27, 0, 0, 0, 0"},
      {"[BUTTONS]", "BUTTON = but_cs_exit, ChooseSoldier, ap_cs_corner, 1, E, CS_EXIT, cs_ExitGame, 610, 452, LCD10S,"
                    " NULL, 0, 0, 0, 1, 0, 0, 0, 0, 0"},
  };
  char line[200];
  // Image and file numbers run from 01, while the drawing functions count from 0: IMAGEFACE01 is
  // "face01.pcx", which is Face(0). The same formats are used in ChooseSoldierPictures and have to
  // change together.
  for (int i = 1; i <= kFaces; ++i) {
    std::snprintf(line, sizeof line, "IMAGE = IMAGEFACE%02d, face%02d.pcx, AC, 1, 0", i, i);
    lines.push_back({"[IMAGES]", line});
  }
  for (int i = 1; i <= kFlags; ++i) {
    std::snprintf(line, sizeof line, "IMAGE = IMAGEFLAG%02d, flag%02d.pcx, AC, 1, 0", i, i);
    lines.push_back({"[IMAGES]", line});
  }
  // Offsets from the anchor ap_cs_names at 60, 100. The five rows start at 100 to 276 on the
  // screen and the last ends at 308, inside the name panel that ChooseSoldierBackground paints
  // from 52, 92 to 268, 316.
  for (int i = 0; i < 5; ++i) {
    std::snprintf(line, sizeof line,
                  "BUTTON = but_cs_%d, ChooseSoldier, ap_cs_names, 1, F, NULL, cs_GetName, 0, %d, LCD10N,"
                  " ImageMMButton, 0, 0, 0, 1, 0, 0, 0, 0, 0",
                  i, i * 44);
    lines.push_back({"[BUTTONS]", line});
  }
  const char* const stats[] = {"ontxt", "cktxt", "cmtxt", "mktxt", "mdtxt", "mwtxt"};
  // Six statistics lines of 270 x 16. The last starts at 344 + 5 * 19 = 439 and ends at 455, just
  // inside the panel that closes at 462. A seventh would not fit.
  for (int i = 0; i < 6; ++i) {
    std::snprintf(line, sizeof line,
                  "BUTTON = but_cs_%s, ChooseSoldier, ap_cs_corner, 0, J, NULL, NULL, 60, %d, LCD10N, NULL, 270, 16,"
                  " 0, 1, 0, 0, 0, 0, 0",
                  stats[i], 344 + 19 * i);
    lines.push_back({"[BUTTONS]", line});
  }
  return lines;
}

// The default name is empty: a new installation shows five free slots.
constexpr const char* kChooseSoldierTexts = R"(CS_TITLE = Choose Your Operative
CS_DEFAULTNAME =
NEW_OPERATIVE = - New Operative -
OPERATIVE_NAME = Operative
CAMPAIGN_KILLS = Campaign kills
COMPLETED_MISSIONS = Missions completed
MULTIPLAYER_KILLS = Multiplayer kills
MULTIPLAYER_DEATHS = Multiplayer deaths
MULTIPLAYER_TEAM_GAMES_WON = Team games won
CS_EDIT = Edit Name
CS_DELETE = Delete Operative
CS_MAINMENU = Main Menu
CS_EXIT = Exit
CS_PREV = <
CS_NEXT = >
)";

// 640 x 480: the main menu's gradient with the panels of the name column,
// the statistics, the face and the flag.
std::vector<uint8_t> ChooseSoldierBackground() {
  Canvas c = Screen({20, 18, 14}, {8, 12, 24}, {202, 68, 9}, {10, 12, 16}, {96, 64, 40});
  c.Fill(40, 58, 600, 60, 100);
  // The name column's panel, then the boxes but_cs_oirct, but_cs_fcrct and but_cs_aprct once more,
  // given here by their corners where the menu lines give a size: 48 + 292 = 340 and 336 + 126 =
  // 462. Moving a box means changing both places.
  for (const auto& [x1, y1, x2, y2] : {std::array{52, 92, 268, 316}, std::array{48, 336, 340, 462},
                                       std::array{410, 96, 530, 216}, std::array{410, 226, 530, 310}}) {
    c.Fill(x1, y1, x2, y2, 101);
    c.Frame(x1, y1, x2, y2, 1, 102);
  }
  return c.Pcx();
}

// 96 x 96: a head of one of five skin tones under one of three hair
// colours, on a plain ground.
std::vector<uint8_t> Face(int n) {
  // n is 0 to 14. The skin is n % 5 and the hair n / 5, so each of the 15 faces has its own pair;
  // n = 7 takes skin 2 and hair 1.
  const Rgb skins[5] = {{236, 200, 170}, {214, 168, 128}, {180, 130, 90}, {140, 96, 64}, {96, 64, 44}};
  const Rgb hairs[3] = {{40, 30, 24}, {150, 100, 50}, {200, 190, 170}};
  Canvas c(96, 96);
  c.Colour(1, {static_cast<uint8_t>(40 + 8 * (n % 4)), 54, 70});
  c.Colour(2, skins[n % 5]);
  c.Colour(3, hairs[n / 5]);
  c.Colour(4, {20, 20, 24});
  c.Colour(5, {120, 40, 40});
  c.Colour(6, {60, 80, 60});
  c.Fill(0, 0, 96, 96, 1);
  // The order of the three tests is the order of painting: head, then hair over its upper part,
  // then the coat over whatever reaches down to row 80. The hair's slightly larger ellipse, 1.1
  // against 1, lets it stand out round the skull. The hairline at 30, 27 or 24 and the shoulders,
  // widening by a pixel a row, do the rest.
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      const double hx = (x - 48) / 26.0, hy = (y - 46) / 34.0;
      if (hx * hx + hy * hy <= 1) c.Set(x, y, 2);
      if (hx * hx + hy * hy <= 1.1 && y < 30 - (n % 3) * 3) c.Set(x, y, 3);
      if (y >= 80 && std::abs(x - 48) < 30 + (y - 80)) c.Set(x, y, 6);
    }
  c.Fill(36, 40, 42, 45, 4);
  c.Fill(54, 40, 60, 45, 4);
  // The mouth narrows from both ends with n % 3: 16, 14 or 12 pixels wide.
  c.Fill(40 + n % 3, 62, 56 - n % 3, 64, 5);
  return c.Pcx();
}

// 96 x 64: one of five layouts (vertical or horizontal thirds, a cross, a
// diagonal, a canton) in three colours of a small set.
std::vector<uint8_t> Flag(int n) {
  const Rgb set[8] = {{200, 30, 40}, {240, 240, 240}, {30, 60, 160}, {20, 130, 60},
                      {240, 200, 30}, {20, 20, 20},   {110, 40, 140}, {230, 120, 20}};
  Canvas c(96, 64);
  // The first colour is n itself and the others follow in steps of 1 + n / 5, modulo the eight
  // colours. For n = 7 the step is 2, giving colours 7, 1 and 3: orange, white and green.
  for (int k = 0; k < 3; ++k) c.Colour(1 + k, set[(n + k * (1 + n / 5)) % 8]);
  switch (n % 5) {
    case 0:
      for (int k = 0; k < 3; ++k) c.Fill(32 * k, 0, 32 * k + 32, 64, static_cast<uint8_t>(1 + k));
      break;
    case 1:
      // Three bands of 22 make 66 rows; Set drops the two that fall below the picture.
      for (int k = 0; k < 3; ++k) c.Fill(0, 22 * k, 96, 22 * k + 22, static_cast<uint8_t>(1 + k));
      break;
    case 2:
      // The upright is centred on x 32 and not on the middle of the 96 columns, which puts the
      // cross towards the left edge.
      c.Fill(0, 0, 96, 64, 1);
      c.Fill(26, 0, 38, 64, 2);
      c.Fill(0, 26, 96, 38, 2);
      break;
    case 3:
      // The line x * 2 = y * 3 runs from corner to corner of a 96 x 64 picture. Below it lies
      // colour 1; above it comes a stripe six pixels wide in colour 3, from a difference under 12
      // in doubled x, and then colour 2.
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) c.Set(x, y, x * 2 < y * 3 ? 1 : std::abs(x * 2 - y * 3) < 12 ? 3 : 2);
      break;
    default:
      c.Fill(0, 0, 96, 64, 1);
      c.Fill(0, 32, 96, 64, 2);
      c.Fill(0, 0, 40, 32, 3);
      break;
  }
  return c.Pcx();
}

// Yields the background and one picture for each IMAGE line that ChooseSoldierLines adds, under
// the same file names.
std::vector<PffFile> ChooseSoldierPictures() {
  std::vector<PffFile> files;
  files.push_back({"csback.pcx", ChooseSoldierBackground(), false});
  char name[16];
  for (int i = 0; i < kFaces; ++i) {
    std::snprintf(name, sizeof name, "face%02d.pcx", i + 1);
    files.push_back({name, Face(i), false});
  }
  for (int i = 0; i < kFlags; ++i) {
    std::snprintf(name, sizeof name, "flag%02d.pcx", i + 1);
    files.push_back({name, Flag(i), false});
  }
  return files;
}

// --- QuickMission, MissionBriefing, ChangeGear and TeamGear -----------------

// One button line of the menu file.
struct ButtonSpec {
  // The members follow the field order of a BUTTON line, so the tables below read like the file
  // itself. Two fields are missing, the second key and the order; ButtonLine writes 0 for both.
  // The strings are plain pointers and need to live until ButtonLine has run.
  const char *name, *menu, *anchor;
  int kind;
  const char *flags, *text, *handler;
  int x, y;
  const char *font, *image;
  int v1, v2, v3, state, key1;
  int v4, v5;
};

// Formats one specification and returns it as a string of its own, so callers may reuse their
// buffers straight afterwards. An absent text, handler, font or image is the word "NULL" and not a
// null pointer, which must not be handed to %s.
std::string ButtonLine(const ButtonSpec& b) {
  char line[300];
  std::snprintf(line, sizeof line, "BUTTON = %s, %s, %s, %d, %s, %s, %s, %d, %d, %s, %s, %d, %d, %d, %d, %d, 0, 0, %d, %d",
                b.name, b.menu, b.anchor, b.kind, b.flags, b.text, b.handler, b.x, b.y, b.font, b.image, b.v1, b.v2,
                b.v3, b.state, b.key1, b.v4, b.v5);
  return line;
}

// The weapon cards of ChangeGear, by picture name, each with its colour.
constexpr struct {
  // Has to begin with "Image": the file name is made from at most eight characters after these
  // five, so Image45Silnce becomes "45Silnce.pcx" and ImageSAW becomes "SAW.pcx". What follows the
  // prefix must differ between the cards within those eight characters.
  const char* name;
  Rgb colour;
} kWeaponCards[] = {
    {"ImageAmmo", {180, 150, 60}},     {"Image45Silnce", {90, 90, 100}},  {"Image45Pistol", {110, 110, 120}},
    {"ImageM4Grenad", {70, 90, 70}},   {"ImageM4Shotgn", {80, 100, 80}},  {"ImageSAW", {60, 70, 60}},
    {"ImageBarret", {70, 60, 50}},     {"ImageHKMP5", {50, 50, 60}},      {"ImageLAW80", {90, 110, 60}},
    {"ImageSatchel", {120, 90, 50}},   {"ImageM40Rifle", {110, 80, 50}},  {"ImageClaymore", {80, 100, 60}},
    {"ImageH20Pistl", {60, 120, 200}}, {"ImageH20Rifle", {60, 140, 220}}, {"ImageKevlar", {60, 70, 40}},
    {"ImageGhillie", {70, 110, 50}},   {"ImageRebreath", {40, 60, 90}},   {"ImageBinoculr", {40, 40, 40}},
    {"ImageCamera", {30, 30, 30}},
};

// Puts together the lines of four screens: shared images, menus and anchors first, then a table of
// single buttons, then the repeated groups computed in loops. ImageScreenBack and ImageKnob are
// declared here once and are also used by the options, campaign, network and lobby screens.
std::vector<MenuLine> MissionScreenLines() {
  std::vector<MenuLine> lines = {
      {"[IMAGES]", "IMAGE = ImageScreenBack, screenback.pcx, C, 1, 0"},
      {"[IMAGES]", "IMAGE = ImageMap1, map1.pcx, AC, 1, 0"},
      {"[IMAGES]", "IMAGE = ImageKnob, knob.pcx, AC, 1, 1"},
      {"[MENUS]", "MENU = QuickMission, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = MissionBriefing, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = ChangeGear, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = TeamGear, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[APS]", "AP = ap_ms_corner, 0, 0"},
      {"[APS]", "AP = ap_qm_rows, 40, 70"},
  };
  char line[64];
  for (const auto& card : kWeaponCards) {
    // MissionScreenPictures builds its file names with the same expression; if they drift apart, a
    // card's image points to a file that is not in the set.
    std::snprintf(line, sizeof line, "IMAGE = %s, %.8s.pcx, AC, 1, 0", card.name, card.name + 5);
    lines.push_back({"[IMAGES]", line});
  }
  // This anchor lies at 0, 0, so the positions in the table are screen pixels. The quick mission
  // rows are the exception and use ap_qm_rows.
  const char* c = "ap_ms_corner";
  std::vector<ButtonSpec> buttons = {
      // QuickMission: eight rows, their slider and arrows, the preview and the brief.
      {"but_qm_title", "QuickMission", c, 0, "J", "QM_TITLE", "NULL", 40, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
      {"but_qm_vsl", "QuickMission", c, 3, "0", "NULL", "qm_Slide", 250, 92, "NULL", "ImageKnob", 0, 0, 0, 1, 0, 0, 0},
      {"but_qm_up", "QuickMission", c, 1, "0", "MS_UP", "qm_ScrollUp", 250, 70, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
      {"but_qm_dn", "QuickMission", c, 1, "0", "MS_DOWN", "qm_ScrollDown", 250, 340, "LCD10S", "NULL", 0, 0, 0, 1, 0,
       0, 0},
      {"but_qm_map", "QuickMission", c, 4, "J", "NULL", "NULL", 330, 70, "NULL", "ImageMap1", 0, 0, 0, 1, 0, 0, 0},
      {"but_qm_brtxt", "QuickMission", c, 0, "CGJ", "NULL", "qm_Brief", 330, 334, "LCD10N", "NULL", 0, 0, 0, 1, 0,
       610, 424},
      {"but_qm_back", "QuickMission", c, 1, "0", "QM_BACK", "qm_Back", 30, 446, "LCD10S", "NULL", 0, 0, 0, 1, 27, 0, 0},
      {"but_qm_go", "QuickMission", c, 1, "E", "QM_BRIEFING", "qm_MissionBriefing", 610, 446, "LCD10S", "NULL", 0, 0,
       0, 1, 13, 0, 0},
      {"but_qm_exit", "QuickMission", c, 1, "E", "MS_EXIT", "qm_ExitGame", 610, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0,
       0, 0},
      // MissionBriefing: the map with its sliders and arrows, the text with
      // its slider and arrows, the spoken briefing's button and the ways on.
      {"but_mb_title", "MissionBriefing", c, 0, "J", "MB_TITLE", "NULL", 40, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
       0},
      {"but_mb_mpimg", "MissionBriefing", c, 1, "CG", "NULL", "mb_Map", 20, 60, "NULL", "NULL", 300, 300, 0, 1, 0,
       320, 360},
      {"but_mb_mphsl", "MissionBriefing", c, 2, "0", "NULL", "mb_MapHSlide", 20, 364, "NULL", "ImageKnob", 0, 0, 300, 1,
       0, 0, 0},
      {"but_mb_mpvsl", "MissionBriefing", c, 3, "0", "NULL", "mb_MapVSlide", 324, 60, "NULL", "ImageKnob", 0, 0, 300,
       1, 0, 0, 0},
      {"but_mb_mplf", "MissionBriefing", c, 1, "0", "MS_LEFT", "mb_MapLeft", 30, 384, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
       0},
      {"but_mb_mprt", "MissionBriefing", c, 1, "0", "MS_RIGHT", "mb_MapRight", 70, 384, "LCD10S", "NULL", 0, 0, 0, 1, 0,
       0, 0},
      {"but_mb_mpup", "MissionBriefing", c, 1, "0", "MS_UP", "mb_MapUp", 110, 384, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
       0},
      {"but_mb_mpdn", "MissionBriefing", c, 1, "0", "MS_DOWN", "mb_MapDown", 150, 384, "LCD10S", "NULL", 0, 0, 0, 1, 0,
       0, 0},
      {"but_mb_mpct", "MissionBriefing", c, 1, "0", "MB_CENTRE", "mb_MapCenter", 190, 384, "LCD10S", "NULL", 0, 0, 0, 1,
       0, 0, 0},
      {"but_mb_mbrct", "MissionBriefing", c, 0, "CGJ", "NULL", "mb_TextBrief", 350, 60, "LCD10N", "NULL", 0, 0, 0, 1,
       0, 600, 360},
      {"but_mb_brvsl", "MissionBriefing", c, 3, "0", "NULL", "NULL", 606, 80, "NULL", "ImageKnob", 0, 0, 260, 1, 0, 0,
       0},
      {"but_mb_brup", "MissionBriefing", c, 1, "0", "MS_UP", "mb_BriefUp", 606, 60, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
       0},
      {"but_mb_brdn", "MissionBriefing", c, 1, "0", "MS_DOWN", "mb_BriefDown", 606, 344, "LCD10S", "NULL", 0, 0, 0, 1, 0,
       0, 0},
      {"but_mb_rbbtn", "MissionBriefing", c, 1, "0", "PLAY_BRIEFING", "mb_Replay", 350, 384, "LCD10N", "NULL", 0, 0, 0,
       1, 0, 0, 0},
      {"but_mb_cgbtn", "MissionBriefing", c, 1, "0", "MB_CHANGEGEAR", "mb_ChangeGear", 350, 412, "LCD10S", "NULL", 0, 0,
       0, 1, 0, 0, 0},
      {"but_mb_tgbtn", "MissionBriefing", c, 1, "0", "MB_TEAMGEAR", "mb_TeamGear", 180, 412, "LCD10S", "NULL", 0, 0, 0,
       1, 0, 0, 0},
      {"but_mb_back", "MissionBriefing", c, 1, "0", "MS_BACK", "mb_Back", 30, 446, "LCD10S", "NULL", 0, 0, 0, 1, 27, 0,
       0},
      {"but_mb_start", "MissionBriefing", c, 1, "E", "MS_START", "mb_StartMission", 610, 446, "LCD10S", "NULL", 0, 0,
       0, 1, 13, 0, 0},
      {"but_mb_exit", "MissionBriefing", c, 1, "E", "MS_EXIT", "mb_ExitGame", 610, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0,
       0, 0},
      // ChangeGear: the grenade row and the ways on (the slots follow).
      {"but_cg_title", "ChangeGear", c, 0, "J", "CG_TITLE", "NULL", 40, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
      {"but_cg_gnl", "ChangeGear", c, 1, "0", "MS_LEFT", "cg_GNLeft", 40, 400, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
      {"but_cg_gntxt", "ChangeGear", c, 0, "J", "NULL", "NULL", 70, 400, "LCD10N", "NULL", 0, 0, 0, 1, 0, 0, 0},
      {"but_cg_gnr", "ChangeGear", c, 1, "0", "MS_RIGHT", "cg_GNRight", 290, 400, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
      {"but_cg_dgbtn", "ChangeGear", c, 1, "0", "CG_DEFAULT", "cg_DefaultGear", 340, 400, "LCD10S", "NULL", 0, 0, 0, 1,
       0, 0, 0},
      {"but_cg_mbbtn", "ChangeGear", c, 1, "0", "CG_BRIEFING", "cg_MissionBrief", 150, 446, "LCD10S", "NULL", 0, 0, 0, 1,
       0, 0, 0},
      {"but_cg_tgbtn", "ChangeGear", c, 1, "0", "MB_TEAMGEAR", "cg_TeamGear", 280, 446, "LCD10S", "NULL", 0, 0, 0, 1, 0,
       0, 0},
      {"but_cg_back", "ChangeGear", c, 1, "0", "MS_BACK", "cg_Back", 30, 446, "LCD10S", "NULL", 0, 0, 0, 1, 27, 0, 0},
      {"but_cg_smtxt", "ChangeGear", c, 1, "E", "MS_START", "cg_StartMission", 610, 446, "LCD10S", "NULL", 0, 0, 0, 1,
       13, 0, 0},
      {"but_cg_exit", "ChangeGear", c, 1, "E", "MS_EXIT", "cg_ExitGame", 610, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
      // TeamGear: the ways on; the equipment buttons do nothing.
      {"but_tg_title", "TeamGear", c, 0, "J", "TG_TITLE", "NULL", 40, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
      {"but_tg_dgbtn", "TeamGear", c, 1, "0", "CG_DEFAULT", "tg_DefaultGear", 340, 400, "LCD10S", "NULL", 0, 0, 0, 1, 0,
       0, 0},
      {"but_tg_cgbtn", "TeamGear", c, 1, "0", "MB_CHANGEGEAR", "tg_ChangeGear", 150, 446, "LCD10S", "NULL", 0, 0, 0, 1,
       0, 0, 0},
      {"but_tg_mbbtn", "TeamGear", c, 1, "0", "CG_BRIEFING", "tg_MissionBrief", 360, 446, "LCD10S", "NULL", 0, 0, 0, 1,
       0, 0, 0},
      {"but_tg_back", "TeamGear", c, 1, "0", "MS_BACK", "tg_Back", 30, 446, "LCD10S", "NULL", 0, 0, 0, 1, 27, 0, 0},
      {"but_tg_exit", "TeamGear", c, 1, "E", "MS_EXIT", "tg_ExitGame", 610, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
  };
  for (const auto& b : buttons) lines.push_back({"[BUTTONS]", ButtonLine(b)});
  char name[16];
  for (int i = 1; i <= 8; ++i) {
    // Rows of 34 pixels from the anchor at 40, 70. The last begins at 70 + 7 * 34 = 308 and its 32
    // pixel button ends at 340, where the down arrow starts. Value 4 carries the row's number from
    // 0, while the button's name counts from 1.
    std::snprintf(name, sizeof name, "but_qm_%d", i);
    lines.push_back({"[BUTTONS]", ButtonLine({name, "QuickMission", "ap_qm_rows", 1, "CG", "NULL", "qm_SelMis", 0,
                                              (i - 1) * 34, "LCD10N", "ImageMMButton", 0, 0, 0, 1, 0, i - 1, 0})});
  }
  // ChangeGear's four slots: arrows round the card, the name, magazine and range lines.
  const struct {
    // The lower-case form goes into the button names and the upper-case one into the handler
    // names, as in but_cg_pwl with cg_PWLeft.
    const char* slot;
    const char* handler;
    int x, y;
  } slots[] = {{"pw", "PW", 40, 70}, {"sw", "SW", 340, 70}, {"sa", "SA", 40, 230}, {"ag", "AG", 340, 230}};
  for (const auto& s : slots) {
    const auto id = [&](const char* part) { return std::string("but_cg_") + s.slot + part; };
    const std::string left = std::string("cg_") + s.handler + "Left", right = std::string("cg_") + s.handler + "Right";
    // These strings are held in variables because ButtonSpec keeps bare pointers to them. Each
    // slot gives six buttons; the picture card is 120 wide from x + 30 to x + 150 and so stands
    // clear of the right arrow at x + 170.
    const std::string pic = id("pic"), txt = id("txt"), rnd = id("rnd"), rng = id("rng"), l = id("l"), r = id("r");
    lines.push_back({"[BUTTONS]", ButtonLine({l.c_str(), "ChangeGear", c, 1, "0", "MS_LEFT", left.c_str(), s.x, s.y + 22,
                                              "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0})});
    lines.push_back({"[BUTTONS]", ButtonLine({pic.c_str(), "ChangeGear", c, 4, "J", "NULL", "NULL", s.x + 30, s.y,
                                              "NULL", "NULL", 0, 0, 0, 1, 0, 0, 0})});
    lines.push_back({"[BUTTONS]", ButtonLine({r.c_str(), "ChangeGear", c, 1, "0", "MS_RIGHT", right.c_str(), s.x + 170,
                                              s.y + 22, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0})});
    // The card is 60 pixels high, so the three text lines start 10 below it, at 70, 90 and 110
    // from the slot's top. The slots lie 160 apart, which leaves room for them.
    int y = s.y + 70;
    for (const std::string* text : {&txt, &rnd, &rng}) {
      lines.push_back({"[BUTTONS]", ButtonLine({text->c_str(), "ChangeGear", c, 0, "J", "NULL", "NULL", s.x, y,
                                                "LCD10N", "NULL", 0, 0, 0, 1, 0, 0, 0})});
      y += 20;
    }
  }
  // TeamGear's nine equipment buttons.
  const char* const team[] = {"A1Left", "A1Right", "A2Left", "A2Right", "C1Left", "C1Right", "C2Left", "C2Right"};
  // Left and right alternate in the array, so i % 2 picks the arrow and the column, x 60 or 260,
  // and i / 2 the row. Entry 5, "C1Right", lands at 260, 210. Button and handler share the ending.
  for (int i = 0; i < 8; ++i) {
    const std::string button = std::string("but_tg_") + team[i], handler = std::string("tg_") + team[i];
    lines.push_back({"[BUTTONS]", ButtonLine({button.c_str(), "TeamGear", c, 1, "0", i % 2 ? "MS_RIGHT" : "MS_LEFT",
                                              handler.c_str(), 60 + (i % 2) * 200, 90 + (i / 2) * 60, "LCD10S", "NULL",
                                              0, 0, 0, 1, 0, 0, 0})});
  }
  return lines;
}

// The entries continue the section "Menu". The MS_ keys for arrows, Back and Exit, and some of the
// QM_, MB_ and CG_ keys, are shared with the options, campaign, network and lobby screens, so
// renaming one touches more than these four.
constexpr const char* kMissionScreenTexts = R"(QM_TITLE = Quick Mission
QM_BACK = Main Menu
QM_BRIEFING = Briefing
MB_TITLE = Mission Briefing
MB_CENTRE = +
MB_CHANGEGEAR = Change Gear
MB_TEAMGEAR = Team Gear
CG_TITLE = Change Gear
CG_DEFAULT = Default Gear
CG_BRIEFING = Briefing
TG_TITLE = Team Gear
MS_UP = ^
MS_DOWN = v
MS_LEFT = <
MS_RIGHT = >
MS_BACK = Back
MS_START = Start Mission
MS_EXIT = Exit
PLAY_BRIEFING = Play Briefing
STOP_BRIEFING = Stop Briefing
MAGAZINE = Magazine
ROUND = round
ROUNDS = rounds
RANGE = Range
METERS = meters
FRAGMENTATION = Fragmentation
DELAYED_FRAGMENTATION = Delayed fragmentation
)";

// 256 x 256: a grey grid with a compass cross, shown while a mission has no
// preview of its own.
std::vector<uint8_t> DefaultMap() {
  Canvas c(256, 256);
  c.Colour(1, {28, 36, 40});
  c.Colour(2, {60, 76, 84});
  c.Colour(3, {200, 160, 64});
  c.Fill(0, 0, 256, 256, 1);
  // Eight lines each way, the first on the edge itself, where the frame drawn at the end covers
  // them.
  for (int k = 0; k < 256; k += 32) {
    c.Fill(k, 0, k + 1, 256, 2);
    c.Fill(0, k, 256, k + 1, 2);
  }
  // Two bars of 4 x 64 centred on 128, 128.
  c.Fill(126, 96, 130, 160, 3);
  c.Fill(96, 126, 160, 130, 3);
  c.Frame(0, 0, 256, 256, 2, 3);
  return c.Pcx();
}

// The grip of the sliders, shared by all of them: a dark square with a lighter one two pixels
// inside it.
std::vector<uint8_t> Knob() {
  Canvas c(12, 12);
  c.Colour(1, {255, 200, 64});
  c.Colour(2, {120, 90, 30});
  c.Fill(0, 0, 12, 12, 2);
  c.Fill(2, 2, 10, 10, 1);
  return c.Pcx();
}

// 120 x 60: a card of the weapon's colour with a simple silhouette.
std::vector<uint8_t> WeaponCard(Rgb colour, int n) {
  Canvas c(120, 60);
  c.Colour(1, {14, 20, 26});
  c.Colour(2, colour);
  c.Colour(3, {200, 160, 64});
  c.Fill(0, 0, 120, 60, 1);
  c.Frame(0, 0, 120, 60, 1, 3);
  // The three remainders change the length of the barrel, the grip and the sight independently.
  // They repeat together only after 4 * 3 * 5 = 60 cards, so the 19 silhouettes all differ.
  c.Fill(14, 24, 100 - (n % 4) * 8, 32, 2);  // barrel and body
  c.Fill(30, 32, 44, 46 - (n % 3) * 3, 2);   // grip
  c.Fill(70 - (n % 5) * 4, 18, 84, 24, 2);   // sight or top
  return c.Pcx();
}

std::vector<PffFile> MissionScreenPictures() {
  std::vector<PffFile> files = {{"map1.pcx", DefaultMap(), false}, {"knob.pcx", Knob(), false}};
  // Counts along the card table and gives each card its shape, so reordering the table changes the
  // drawings.
  int n = 0;
  for (const auto& card : kWeaponCards) {
    char name[24];
    std::snprintf(name, sizeof name, "%.8s.pcx", card.name + 5);
    files.push_back({name, WeaponCard(card.colour, n++), false});
  }
  return files;
}

// --- Options and Credits ------------------------------------------------------

// One row of an options page: its label and the controls to its right.
struct OptionRow {
  // The control's name is written out in full, while its label and arrows are named after the page
  // and the row. A null arrow handler means that the arrow is left out.
  const char* label;  // text key
  const char* left;   // arrow handler or null
  const char* control;
  int controlKind;    // 0 a text, 1 a text that changes on a click, 2 a slider
  const char* controlHandler;
  const char* right;
};

// Appends one BUTTON line hung on ap_op_corner, which lies at 0, 0, so x and y are screen pixels.
// OptionsLines declares that anchor, but the network and lobby screens use this function too and
// depend on the declaration. Apart from the name, the strings go straight to %s and must not be
// null.
void AddButton(std::vector<MenuLine>& lines, const std::string& name, const char* menu, int kind, const char* flags,
               const char* text, const char* handler, int x, int y, const char* font, const char* image, int v1,
               int v2, int v3, int state, int key1, int v4, int v5) {
  char line[320];
  std::snprintf(line, sizeof line,
                "BUTTON = %s, %s, ap_op_corner, %d, %s, %s, %s, %d, %d, %s, %s, %d, %d, %d, %d, %d, 0, 0, %d, %d",
                name.c_str(), menu, kind, flags, text, handler, x, y, font, image, v1, v2, v3, state, key1, v4, v5);
  lines.push_back({"[BUTTONS]", line});
}

// The title and the five ways off a page, in the same places on every page.
void AddPageFrame(std::vector<MenuLine>& lines, int page, const char* menu) {
  // The page number is part of each name, so the same six buttons can stand on four pages without
  // two of them sharing a name. Page 2 yields but_opt2_title, but_opt2_prev and so on.
  const std::string p = "but_opt" + std::to_string(page) + "_";
  char title[16];
  std::snprintf(title, sizeof title, "OPT%d_TITLE", page);
  AddButton(lines, p + "title", menu, 0, "G", title, "opt_Title", 40, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, p + "prev", menu, 1, "0", "OPT_PREV", "opt_PrevPage", 30, 410, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
            0);
  AddButton(lines, p + "next", menu, 1, "E", "OPT_NEXT", "opt_NextPage", 610, 410, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
            0);
  AddButton(lines, p + "cancel", menu, 1, "0", "OPT_CANCEL", "opt_Cancel", 30, 446, "LCD10S", "NULL", 0, 0, 0, 1, 27,
            0, 0);
  AddButton(lines, p + "accept", menu, 1, "E", "OPT_ACCEPT", "opt_Accept", 610, 446, "LCD10S", "NULL", 0, 0, 0, 1, 13,
            0, 0);
  AddButton(lines, p + "exit", menu, 1, "E", "MS_EXIT", "opt_ExitGame", 610, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
}

// Rows of labels with arrows round a text or a slider on its track.
void AddRows(std::vector<MenuLine>& lines, int page, const char* menu, const std::vector<OptionRow>& rows, int top) {
  int y = top;
  int n = 0;
  for (const OptionRow& r : rows) {
    // Rows count from 0 for each call, giving names such as but_opt1_r0lbl. Calling this twice for
    // one page would produce the same names again.
    const std::string p = "but_opt" + std::to_string(page) + "_r" + std::to_string(n++);
    AddButton(lines, p + "lbl", menu, 0, "J", r.label, "NULL", 50, y, "LCD10N", "NULL", 0, 0, 0, 1, 0, 0, 0);
    if (r.left) AddButton(lines, p + "l", menu, 1, "0", "MS_LEFT", r.left, 290, y, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
    if (r.right)
      AddButton(lines, p + "r", menu, 1, "0", "MS_RIGHT", r.right, 540, y, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
    // A slider needs two buttons: the frame of its track from 318 to 518, and then the slider
    // itself at 320 with a length of 196, which keeps it two pixels inside the frame at both ends.
    if (r.controlKind == 2) {
      AddButton(lines, p + "trk", menu, 0, "CGJ", "NULL", "mm_Rect", 318, y + 2, "LCD10N", "NULL", 0, 0, 0, 1, 0, 518,
                y + 14);
      AddButton(lines, r.control, menu, 2, "0", "NULL", r.controlHandler, 320, y + 2, "NULL", "ImageKnob", 0, 0, 196, 1,
                0, 0, 0);
    } else {
      // A placeholder text until the page sets its own; the box is the hit box.
      AddButton(lines, r.control, menu, r.controlKind, "0", "NO", r.controlHandler, 330, y, "LCD10N", "NULL", 0, 0, 0,
                1, 0, 520, y + 14);
    }
    // Advances after each row, slider or not, so the nine rows of page 1 run from 80 to 352, above
    // the page buttons at 410.
    y += 34;
  }
}

std::vector<MenuLine> OptionsLines() {
  // The credits' images, sounds and colours are declared here because the credits script refers to
  // them by these names. The star is declared with 8 frames, matching the strip that CreditsStar
  // draws.
  std::vector<MenuLine> lines = {
      {"[IMAGES]", "IMAGE = ImageCrLogo, crlogo.pcx, AC, 1, 0"},
      {"[IMAGES]", "IMAGE = ImageCrStar, crstar.pcx, AC, 8, 0"},
      {"[SOUNDS]", "SOUND = cr_chime, cr_chime.wav, A, 200"},
      {"[SOUNDS]", "SOUND = cr_whoosh, cr_whoosh.wav, A, 180"},
      {"[ARGBS]", "ARGB = ColCredit, 255, 240, 210, 120"},
      {"[ARGBS]", "ARGB = ColCreditLine, 255, 90, 140, 200"},
      {"[MENUS]", "MENU = Options1, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = Options2, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = Options3, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = Options4, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = Credits, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[APS]", "AP = ap_op_corner, 0, 0"},
  };
  // Each page has its frame before its own rows. Pages 1 and 3 are plain lists for AddRows; pages
  // 2 and 4 have their own layouts further down.
  for (int page = 1; page <= 4; ++page) {
    char menu[16];
    std::snprintf(menu, sizeof menu, "Options%d", page);
    AddPageFrame(lines, page, menu);
  }
  AddRows(lines, 1, "Options1",
          {{"OPT1_MOUSE", "opt1_MSLeft", "but_opt1_mssl", 2, "NULL", "opt1_MSRight"},
           {"OPT1_FLIP", nullptr, "but_opt1_fmtxt", 1, "opt1_FMChange", nullptr},
           {"OPT1_SCOPE", "opt1_SSLeft", "but_opt1_sshsl", 2, "NULL", "opt1_SSRight"},
           {"OPT1_DRIVER", "opt1_DRLeft", "but_opt1_dvtxt", 0, "NULL", "opt1_DRRight"},
           {"OPT1_SIZE", "opt1_RSLeft", "but_opt1_rstxt", 0, "NULL", "opt1_RSRight"},
           {"OPT1_TURBO", nullptr, "but_opt1_tutxt", 1, "opt1_TUChange", nullptr},
           {"OPT1_EFFECTS", "opt1_FXLeft", "but_opt1_sfsl", 2, "NULL", "opt1_FXRight"},
           {"OPT1_MUSIC", "opt1_MVLeft", "but_opt1_mvsl", 2, "opt1_MVSlide", "opt1_MVRight"},
           {"OPT1_AMBIENT", "opt1_DVLeft", "but_opt1_dvsl", 2, "NULL", "opt1_DVRight"}},
          80);
  AddRows(lines, 3, "Options3",
          {{"OPT3_AI", "opt3_AILeft", "but_opt3_aitxt", 0, "NULL", "opt3_AIRight"},
           {"OPT3_SMOKE", "opt3_SMLeft", "but_opt3_smtxt", 0, "NULL", "opt3_SMRight"},
           {"OPT3_TRACERS", "opt3_TRLeft", "but_opt3_trtxt", 0, "NULL", "opt3_TRRight"},
           {"OPT3_FRIENDLY", "opt3_FFLeft", "but_opt3_fftxt", 0, "NULL", "opt3_FFRight"},
           {"OPT3_GPS", "opt3_GPLeft", "but_opt3_gptxt", 0, "NULL", "opt3_GPRight"},
           {"OPT3_WEATHER", "opt3_WNLeft", "but_opt3_wntxt", 0, "NULL", "opt3_WNRight"}},
          90);
  // Page 2: ten rows of action and binding, the slider, the message box and
  // the three buttons.
  const char* m2 = "Options2";
  // Three buttons per row: the action, the binding that reacts to a click, and a frame around the
  // binding. The binding has no text of its own yet, so its size, 228 x 20, is written into values
  // 1 and 2; 210 + 228 = 438 is also its right edge. Ten rows of 30 end at 380.
  for (int i = 0; i < 10; ++i) {
    const int y = 80 + i * 30;
    AddButton(lines, "but_opt2_keyl" + std::to_string(i), m2, 0, "J", "NULL", "NULL", 40, y, "LCD10N", "NULL", 0, 0,
              0, 1, 0, 0, 0);
    AddButton(lines, "but_opt2_keyb" + std::to_string(i), m2, 1, "CG", "NULL", "opt2_KeyMap", 210, y, "LCD10N",
              "NULL", 228, 20, 0, 1, 0, 438, y + 20);
    AddButton(lines, "but_opt2_kbr" + std::to_string(i), m2, 0, "CGJ", "NULL", "mm_Rect", 228, y - 3, "LCD10N", "NULL",
              0, 0, 0, 1, 0, 438, y + 17);
  }
  AddButton(lines, "but_opt2_up", m2, 1, "0", "MS_UP", "opt2_ScrollUp", 450, 60, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_opt2_vsl", m2, 3, "0", "NULL", "opt2_ScrollTo", 452, 84, "NULL", "ImageKnob", 49, 0, 270, 1, 0,
            0, 0);
  AddButton(lines, "but_opt2_dn", m2, 1, "0", "MS_DOWN", "opt2_ScrollDn", 450, 362, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
            0);
  AddButton(lines, "but_opt2_ttybox", m2, 0, "CGJ", "NULL", "mm_Rect", 478, 80, "LCD10N", "NULL", 0, 0, 0, 1, 0, 618,
            235);
  AddButton(lines, "but_opt2_delete", m2, 1, "0", "OPT2_DELETE", "opt2_DeleteKey", 482, 260, "LCD10S", "NULL", 0, 0, 0,
            1, 0, 0, 0);
  AddButton(lines, "but_opt2_defaults", m2, 1, "0", "OPT2_DEFAULTS", "opt2_Defaults", 482, 295, "LCD10S", "NULL", 0, 0,
            0, 1, 0, 0, 0);
  AddButton(lines, "but_opt2_revert", m2, 1, "0", "OPT2_REVERT", "opt2_Revert", 482, 330, "LCD10S", "NULL", 0, 0, 0,
            1, 0, 0, 0);
  // Page 4: the voice switch, recording gain, duplex, activation and its
  // level, the level check and the explanation.
  const char* m4 = "Options4";
  // A row: its label, its frame, the arrows and a text that toggles, or a
  // slider.
  const auto row = [&](const char* id, const char* label, const char* left, const char* right, const char* control,
                       int y) {
    const std::string b = std::string("but_opt4_") + id;
    // The activation level's label is hidden with push-to-talk.
    const std::string labelName = std::strcmp(id, "al") == 0 ? std::string("but_opt4_aelbl") : b + "lbl";
    AddButton(lines, labelName, m4, 0, "J", label, "NULL", 50, y, "LCD10N", "NULL", 0, 0, 0, 1, 0, 0, 0);
    AddButton(lines, b + "rct", m4, 0, "CGJ", "NULL", "mm_Rect", 286, y - 4, "LCD10N", "NULL", 0, 0, 0, 1, 0, 560, y + 18);
    AddButton(lines, b + "spl", m4, 1, "0", "MS_LEFT", left, 290, y, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
    AddButton(lines, b + "spr", m4, 1, "0", "MS_RIGHT", right, 530, y, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
    // Equal handlers on both arrows mark a setting with two states, which gets a clickable text;
    // different ones mark a level, which gets a slider. The comparison reads both strings, so
    // unlike in AddRows neither arrow may be null here.
    if (std::strcmp(left, right) == 0)
      AddButton(lines, b + "txt", m4, 1, "0", "DISABLED", control, 330, y, "LCD10N", "NULL", 0, 0, 0, 1, 0, 520, y + 14);
    else
      AddButton(lines, b + "hsl", m4, 2, "0", "NULL", control, 320, y + 2, "NULL", "ImageKnob", 255, 0, 196, 1, 0, 0, 0);
  };
  row("vn", "OPT4_VOICE", "opt4_VNToggle", "opt4_VNToggle", "opt4_VNToggle", 80);
  // One large frame from 40, 110 to 600, 300 around the four rows below and the level check at
  // 264. The voice switch stays outside, above it.
  AddButton(lines, "but_opt4_xxrct", m4, 0, "CGJ", "NULL", "mm_Rect", 40, 110, "LCD10N", "NULL", 0, 0, 0, 1, 0, 600, 300);
  row("rv", "OPT4_GAIN", "opt4_RVLeft", "opt4_RVRight", "opt4_RVSlide", 124);
  row("dm", "OPT4_DUPLEX", "opt4_DMToggle", "opt4_DMToggle", "opt4_DMToggle", 158);
  row("mo", "OPT4_MODE", "opt4_MOToggle", "opt4_MOToggle", "opt4_MOToggle", 192);
  row("al", "OPT4_LEVEL", "opt4_ALLeft", "opt4_ALRight", "opt4_ALSlide", 226);
  AddButton(lines, "but_opt4_crbtn", m4, 1, "0", "CHECK_RECORDING_LEVEL", "opt4_Level", 330, 264, "LCD10N", "NULL", 0,
            0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_opt4_extxt", m4, 0, "CGJ", "OPT4_EXPLAIN", "opt4_Explain", 50, 316, "LCD10N", "NULL", 0, 0, 0, 1,
            0, 600, 396);
  // Credits: the title, the page the script draws on and the ways back.
  const char* cr = "Credits";
  AddButton(lines, "but_cr_title", cr, 0, "J", "CR_TITLE", "NULL", 40, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  // The area the script draws on reaches from 0, 0 to 630, 400 and ends above the two buttons at
  // 446.
  AddButton(lines, "but_cr_render", cr, 0, "CGJ", "NULL", "cr_ScriptRender", 0, 0, "LCD10N", "NULL", 0, 0, 0, 1, 0, 630,
            400);
  AddButton(lines, "but_cr_back", cr, 1, "0", "MS_BACK", "cr_Back", 30, 446, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_cr_exit", cr, 1, "E", "MS_EXIT", "cr_ExitGame", 610, 446, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  return lines;
}

// Continues the section "Menu". Besides the labels named in OptionsLines it holds keys that no
// menu line mentions, such as the choices of a setting and the names of keyboard keys. NO and
// DISABLED also serve as first texts of controls, so both have to stay.
constexpr const char* kOptionsTexts = R"(OPT1_TITLE = Options: Display, Sound and Mouse
OPT2_TITLE = Options: Controls
OPT3_TITLE = Options: Gameplay
OPT4_TITLE = Options: Voice
OPT_PREV = << Page
OPT_NEXT = Page >>
OPT_CANCEL = Cancel
OPT_ACCEPT = Accept
OPT1_MOUSE = Mouse sensitivity
OPT1_FLIP = Flip mouse
OPT1_SCOPE = Scope sensitivity
OPT1_DRIVER = Display
OPT1_SIZE = Game resolution
OPT1_TURBO = Turbo
OPT1_EFFECTS = Sound effects
OPT1_MUSIC = Music
OPT1_AMBIENT = Ambient sound
YES = Yes
NO = No
WINDOWED = Windowed
FULL_SCREEN_(SOFTWARE) = Full screen (software)
FULL_SCREEN_(HARDWARE) = Full screen (hardware)
320x240 = 320 x 240
400x300 = 400 x 300
512x384 = 512 x 384
640x480 = 640 x 480
800x600 = 800 x 600
1024x768 = 1024 x 768
1280x960 = 1280 x 960
OPT3_AI = Enemy soldiers
OPT3_SMOKE = Smoke
OPT3_TRACERS = Tracers
OPT3_FRIENDLY = Friendly fire
OPT3_GPS = Map icons
OPT3_WEATHER = Weather
HARD = Hard
NORMAL = Normal
ON = On
OFF = Off
SHOW_FRIENDLY = Friendly only
DEFAULT_COLD = Default
SHOW_EVERYTHING = Everything
NONE = None
RANDOM = Random
OPT4_VOICE = Voice over network
OPT4_GAIN = Recording volume
OPT4_DUPLEX = Duplex
OPT4_MODE = Talk
OPT4_LEVEL = Activation level
OPT4_EXPLAIN = Voice lets you talk to one player at a time in a network game. Check the recording level before you play: speak while the count runs, then listen to what was recorded.
ENABLED = Enabled
DISABLED = Disabled
FULL_(RECEIVE/SEND) = Send and receive
HALF_(RECEIVE_ONLY) = Receive only
VOICE_ACTIVATED = Voice activated
PUSH_TO_TALK = Push to talk
CHECK_RECORDING_LEVEL = Check recording level
RECORDING = Recording
PLAYING_BACK_... = Playing back...
OPT2_DELETE = Delete
OPT2_DEFAULTS = Defaults
OPT2_REVERT = Revert
REMAP_CLICK = Click an action's key to change it.
REMAP_PRESS = Press a key or a mouse button for this action.
REMAP_OK = The key is set.
REMAP_RESERVED = That key is reserved; choose another.
REMAP_SELECT = Click the key to delete.
REMAP_DELETED = The key is deleted.
REMAP_DEFAULT = The default keys are back.
REMAP_REVERT = The keys are as they were.
KEY = Key
OR = or
MOUSE = Mouse
STRAFE_LEFT = Strafe left
STRAFE_RIGHT = Strafe right
MOVE_FORWARD = Forward
MOVE_BACK = Back
GO_PRONE = Prone
CROUCH = Crouch
STAND = Stand
JUMP = Jump
FIRE_WEAPON = Fire
SCOPE = Scope
WALK = Walk
CYCLE_WEAPONS = Cycle weapons
BINOCULARS = Binoculars
KNIFE = Knife
SIDEARM = Sidearm
PRIMARY_WPN_FN_1 = Primary weapon 1
PRIMARY_WPN_FN_2 = Primary weapon 2
PRIMARY_WPN_FN_3 = Primary weapon 3
SECONDARY_WEAPON = Secondary weapon
AUXILIARY_GEAR = Auxiliary gear
DETONATOR = Detonator
GRENADE = Grenade
LASER_DESIGNATOR = Laser designator
ZOOM_IN = Zoom in
ZOOM_OUT = Zoom out
TALK = Talk
TEAM_TALK = Team talk
NEXT_WAYPOINT = Next waypoint
AUDIO_COMMAND = Audio command
VIDEO_RESOLUTION = Video resolution
DROP_ITEMS = Drop items
CHANGE_MAGAZINE = Change magazine
LOOK_UP = Look up
LOOK_DOWN = Look down
TURN_RIGHT = Turn right
TURN_LEFT = Turn left
CYCLE_FORWARD_OBSERVER = Forward observer
ORDERS = Orders
RECENT_MESSAGES = Recent messages
TEAM_TAGS = Team tags
GOALS = Goals
COMMANDERS_SCREEN = Command map
TURBO = Turbo
NEXT_FLAG_(MP) = Next flag
TOGGLE_HOST_SCREEN = Host screen
INCREASE_SCOPE_ZERO = Scope zero up
DECREASE_SCOPE_ZERO = Scope zero down
TOGGLE_NIGHT_VISION = Night vision
PRINT_SCREEN = Screenshot
SELECT_LAST_TALKER = Select last talker
DISPLAY_LAST_TALKER = Show last talker
VON_DISPLAY = Voice display
UNMUTE_SELECTED_PLAYER = Unmute player
INCREASE_RECORD_VOLUME = Recording volume up
DECREASE_RECORD_VOLUME = Recording volume down
MUTE_CURRENT_TALKER = Mute talker
BREAK_TALKER = Break talker
SELECT_TARGETED = Select targeted
CANCEL = Cancel
BACKSPACE = Backspace
TAB = Tab
CLEAR = Clear
ENTER = Enter
SHIFT = Shift
CTRL = Ctrl
ALT = Alt
CAPS_LOCK = Caps Lock
HANGUL = Hangul
JUNJA = Junja
FINAL = Final
KANJI = Kanji
CONVERT = Convert
NONCONVERT = Nonconvert
ACCEPT = Accept
MODECHANGE = Mode change
SPACE_BAR = Space
PAGE_UP = Page Up
PAGE_DOWN = Page Down
END = End
HOME = Home
LEFT = Left
UP = Up
RIGHT = Right
DOWN = Down
SELECT = Select
EXECUTE = Execute
SNAPSHOT = Snapshot
INSERT = Insert
DELETE = Delete
HELP = Help
APPS = Apps
KEYPAD_0 = Keypad 0
KEYPAD_1 = Keypad 1
KEYPAD_2 = Keypad 2
KEYPAD_3 = Keypad 3
KEYPAD_4 = Keypad 4
KEYPAD_5 = Keypad 5
KEYPAD_6 = Keypad 6
KEYPAD_7 = Keypad 7
KEYPAD_8 = Keypad 8
KEYPAD_9 = Keypad 9
KEYPAD_* = Keypad *
KEYPAD_+ = Keypad +
SEPARATOR = Separator
KEYPAD_- = Keypad -
KEYPAD_. = Keypad .
KEYPAD_/ = Keypad /
NUM_LOCK = Num Lock
LEFT_MENU = Left Alt
RIGHT_MENU = Right Alt
PROCESS = Process
ATTN = Attn
CRSEL = CrSel
EXSEL = ExSel
EREOF = Erase EOF
PLAY = Play
ZOOM = Zoom
NONAME = No name
PA1 = PA1
OEM_CLEAR = Clear
CR_TITLE = Credits
)";

// The credits script: every command word once at least; the page shows the
// texts, the logo, the turning star and the lines, and plays the chimes.
constexpr const char* kCreditsScript =
    "; The credits of the demo.\r\n"
    "[MISSIONSCRIPT]\r\n"
    "SCRIPT = {PLAYSOUND}, cr_whoosh, 200\r\n"
    "SCRIPT = {DISPLAYPIC}, 1, 1, -1, 260, 70, ImageCrLogo\r\n"
    "SCRIPT = {PRINTTEXT}, 2, 8, 600, LCD10S, ColCredit, 320, 200, CR_GAME\r\n"
    "SCRIPT = {DRAWLINE}, 3, 0, 600, ColCreditLine, 160, 225, 480, 225\r\n"
    "SCRIPT = {PAUSE}, 120\r\n"
    "SCRIPT = {PLAYSOUND}, cr_chime, 180\r\n"
    "SCRIPT = {PRINTTEXT}, 4, 8, 360, LCD10N, ColNormal, 320, 250, CR_DESIGN\r\n"
    "SCRIPT = {PRINTTEXTTTY}, 5, 8, 360, LCD10N, ColHot, 320, 275, Everyone\r\n"
    "SCRIPT = {DISPLAYANIM}, 6, 1, 480, 120, 300, 6, 0, ImageCrStar\r\n"
    "SCRIPT = {DISPLAYANIM}, 7, 1, 480, 488, 300, 6, 0, ImageCrStar\r\n"
    "SCRIPT = {PAUSE}, 180\r\n"
    "SCRIPT = {REMOVEOBJECT}, 5\r\n"
    "SCRIPT = {REMOVELINE}, 3\r\n"
    "SCRIPT = {DRAWANIMLINE}, 8, 0, 100, 2, ColCreditLine, 100, 340, 540, 340\r\n"
    "SCRIPT = {DRAWRECTANGLE}, 9, 0, 100, ColCreditLine, 100, 330, 540, 350\r\n"
    "SCRIPT = {DISPLAYPIC2}, 10, 0, 100, 0, 0, 0, 0, 0, 0\r\n"
    "SCRIPT = {CENTERMAP}, 0, 0, 0, 0\r\n"
    "SCRIPT = {SETZOOMLEVEL}, 0, 1\r\n"
    "SCRIPT = {MIS_PRINTTEXT} Made with care, for everyone who plays.|\r\n"
    "SCRIPT = {CVLOADSCRIPT}, 0, credits.scr\r\n"
    "SCRIPT = {PLAYSOUND}, cr_chime, 180\r\n"
    "SCRIPT = {PRINTTEXT}, 11, 8, 300, LCD10N, ColNormal, 320, 300, CR_THANKS\r\n"
    "SCRIPT = {DRAWLINE}, 12, 0, 300, ColCredit, 200, 320, 440, 320\r\n"
    "SCRIPT = {PAUSE}, 300\r\n"
    "SCRIPT = {END}\r\n"
    "SCRIPT = {PRINTTEXT}, 13, 8, 100, LCD10N, ColNormal, 320, 360, CR_NEVER\r\n";

// A table separate from the menu's, stored as "credits.bin" next to the script. The script's
// PRINTTEXT lines name these keys.
constexpr const char* kCreditsTexts = R"(; The credits' texts.
[Credits]
CR_GAME = Kestrane 2
CR_DESIGN = Design, code, pictures and sound
CR_THANKS = Thank you for playing
CR_NEVER = This line follows the end and is never shown.
)";

// 96 x 64: a shield with a bird's wing.
std::vector<uint8_t> CreditsLogo() {
  Canvas c(96, 64);
  c.Colour(1, {30, 44, 60});
  c.Colour(2, {200, 160, 64});
  c.Colour(3, {240, 230, 200});
  c.Fill(8, 4, 88, 60, 1);
  c.Frame(8, 4, 88, 60, 2, 2);
  // Five bars of 4 rows with one free row between them. Each starts 6 further right and ends 4
  // further left than the one above, from 24 to 72 down to 48 to 56, which gives the wing its
  // taper.
  for (int k = 0; k < 5; ++k) c.Fill(24 + k * 6, 20 + k * 5, 72 - k * 4, 24 + k * 5, 3);
  return c.Pcx();
}

// 32 x 32 frames, eight stacked: a star turning.
std::vector<uint8_t> CreditsStar() {
  Canvas c(32, 32 * 8);
  c.Colour(1, {255, 220, 90});
  c.Colour(2, {255, 255, 220});
  for (int f = 0; f < 8; ++f) {
    // Four rays stand a quarter turn apart, so the star looks the same after 90 degrees. Eight
    // steps of 11.25 degrees make up just that quarter, and the last frame leads back into the
    // first without a jump.
    const double a0 = f * kPi / 16;
    for (int ray = 0; ray < 4; ++ray) {
      const double a = a0 + ray * kPi / 2;
      // At most 13 pixels from the centre at 16, so a ray stays between 3 and 29 and cannot reach
      // into the neighbouring frame of the strip. The innermost four pixels take the lighter
      // colour.
      for (int r = 0; r < 14; ++r)
        c.Set(16 + static_cast<int>(std::lround(r * std::cos(a))), 32 * f + 16 + static_cast<int>(std::lround(r * std::sin(a))),
              r < 4 ? 2 : 1);
    }
  }
  return c.Pcx();
}

// What the credits page needs: script, texts, pictures and sounds. The script goes in as its
// characters without the terminating zero, as the end pointer is start plus strlen. The file names
// are those in the IMAGE and SOUND lines of OptionsLines.
std::vector<PffFile> OptionsFiles() {
  return {
      {"credits.scr", {kCreditsScript, kCreditsScript + std::strlen(kCreditsScript)}, false},
      {"credits.bin", Table(kCreditsTexts), false},
      {"crlogo.pcx", CreditsLogo(), false},
      {"crstar.pcx", CreditsStar(), false},
      {"cr_chime.wav", Sound(0.6, [](double t) {
         // Two tones in the ratio 2 to 3 under a common decay. Together they peak at no more than
         // 0.5 * 1.5 = 0.75, so the clamp in Sound does not cut them.
         return 0.5 * (std::sin(2 * kPi * 660 * t) + 0.5 * std::sin(2 * kPi * 990 * t)) * std::exp(-t * 6);
       }),
       false},
      {"cr_whoosh.wav", Sound(0.5, [](double t) {
         // f is multiplied by t again in the sine, so the pitch heard rises twice as fast as f:
         // from 200 Hz to 200 + 1600 * 0.5 = 1000 Hz. The second sine is half a wave over the
         // whole length and brings the volume to zero at both ends, which avoids clicks.
         const double f = 200 + 800 * t;
         return 0.4 * std::sin(2 * kPi * f * t) * std::sin(kPi * t / 0.5);
       }),
       false},
  };
}

// --- Campaign -----------------------------------------------------------------

// The five regions: the picture names' middle, the button text key, the map's
// colours (ground, relief, water).
constexpr struct {
  // Used in full for the image names and cut to four letters for the file names, so the first four
  // letters must differ: Antarctica gives ImageAntarctica and "ca_Antamap.pcx". The table's order
  // is the region number used in the missions' entries, the button values and the drawing
  // functions.
  const char* name;
  const char* text;
  Rgb ground, relief, water;
} kRegions[] = {
    {"Antarctica", "CA_ANTARCTICA", {92, 104, 118}, {70, 80, 94}, {24, 40, 72}},
    {"Uganda", "CA_UGANDA", {44, 78, 34}, {78, 60, 36}, {24, 52, 84}},
    {"Georgia", "CA_GEORGIA", {56, 74, 46}, {84, 84, 78}, {20, 38, 68}},
    {"Chad", "CA_CHAD", {112, 92, 58}, {90, 66, 40}, {36, 60, 80}},
    {"Kazakhstan", "CA_KAZAKHSTAN", {96, 90, 60}, {70, 64, 52}, {30, 54, 72}},
};
// The size of the drawn map and also the far corner of its button, so that both change together.
// From the anchor ap_ca_map at 40, 112 the map reaches to 400, 372, left of the region buttons at
// 420.
constexpr int kRegionMapWidth = 360, kRegionMapHeight = 260;

std::vector<MenuLine> CampaignLines() {
  std::vector<MenuLine> lines = {
      {"[IMAGES]", "IMAGE = ImageBtn36, ca_btn36.pcx, AC, 4, 1"},
      {"[IMAGES]", "IMAGE = ImageBtn37, ca_btn37.pcx, AC, 4, 1"},
      {"[MENUS]", "MENU = Campaign, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[APS]", "AP = ap_ca_corner, 0, 0"},
      {"[APS]", "AP = ap_ca_map, 40, 112"},
  };
  char line[96];
  // Three images per region: the map, the button, and the button once the region is won, whose
  // image name ends in B. CampaignPictures writes the files with the same patterns.
  for (const auto& r : kRegions) {
    std::snprintf(line, sizeof line, "IMAGE = Image%s, ca_%.4smap.pcx, AC, 1, 0", r.name, r.name);
    lines.push_back({"[IMAGES]", line});
    std::snprintf(line, sizeof line, "IMAGE = ImageBtn%s, ca_%.4sbtn.pcx, AC, 4, 1", r.name, r.name);
    lines.push_back({"[IMAGES]", line});
    std::snprintf(line, sizeof line, "IMAGE = ImageBtn%sB, ca_%.4swon.pcx, AC, 4, 1", r.name, r.name);
    lines.push_back({"[IMAGES]", line});
  }
  const char* c = "ap_ca_corner";
  const std::vector<ButtonSpec> buttons = {
      {"but_ca_title", "Campaign", c, 0, "J", "CA_TITLE", "NULL", 40, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
      // The two campaigns' names come when the screen opens, so their size is
      // given here (width and height; value 5 is the campaign).
      {"but_ca_c1btn", "Campaign", c, 1, "0", "NULL", "ca_ChooseCampaign", 40, 84, "LCD10S", "NULL", 180, 16, 0, 1, 0, 0,
       1},
      {"but_ca_c2btn", "Campaign", c, 1, "0", "NULL", "ca_ChooseCampaign", 240, 84, "LCD10S", "NULL", 180, 16, 0, 1, 0,
       0, 2},
      // The region map (custom drawn with the missions' titles) and its frame's right edge.
      {"but_ca_rgimg", "Campaign", "ap_ca_map", 0, "CGJ", "NULL", "ca_DrawRegion", 0, 0, "LCD10N", "NULL", 0, 0, 0, 1,
       0, kRegionMapWidth, kRegionMapHeight},
      {"but_ca_brtxt", "Campaign", c, 0, "CGJ", "NULL", "ca_CampaignBrief", 420, 316, "LCD10N", "NULL", 0, 0, 0, 1, 0,
       610, 424},
      {"but_ca_back", "Campaign", c, 1, "0", "QM_BACK", "ca_Back", 30, 446, "LCD10S", "NULL", 0, 0, 0, 1, 27, 0, 0},
      {"but_ca_mbtxt", "Campaign", c, 1, "E", "QM_BRIEFING", "ca_MissionBriefing", 610, 446, "LCD10S", "NULL", 0, 0, 0,
       1, 13, 0, 0},
      {"but_ca_exit", "Campaign", c, 1, "E", "MS_EXIT", "ca_ExitGame", 610, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0},
  };
  for (const auto& b : buttons) lines.push_back({"[BUTTONS]", ButtonLine(b)});
  // The region buttons in a column beside the map, one row each. A hidden
  // button still stands in the way of the clicks (only the shown ones act),
  // so no two of them share a place, across the campaigns too.
  const char* const regionButtons[] = {"but_ca_anbtn", "but_ca_ugbtn", "but_ca_gabtn", "but_ca_chbtn", "but_ca_kabtn"};
  // The images are 36 pixels high, so a step of 40 keeps the buttons apart; they run from 112 to
  // 308 and end above the brief at 316. regionButtons has to stay in the order of kRegions,
  // because r selects the name, text and image and goes out as value 5.
  for (int r = 0; r < 5; ++r) {
    const std::string image = std::string("ImageBtn") + kRegions[r].name;
    lines.push_back({"[BUTTONS]", ButtonLine({regionButtons[r], "Campaign", c, 1, "F", kRegions[r].text,
                                              "ca_ChooseRegion", 420, 112 + r * 40, "LCD10N", image.c_str(), 0, 0, 0,
                                              1, 0, 0, r})});
  }
  // The mission buttons over the region map, three to a row in the order of
  // the region's missions; their titles are drawn under them. Each region's
  // marks sit a little apart from the other regions' (26 pixels across or
  // 30 down, the marks being 24), for the same reason.
  int inRegion = 0, lastRegion = -1, index = 0;
  for (const Ks2CampaignMissionText& t : Ks2CampaignMissionTexts()) {
    // Counts the missions within their region and starts again at 0 when the region changes. The
    // list therefore has to be grouped by region: if a region came back later, its marks would
    // fall on the earlier ones.
    inRegion = t.region == lastRegion ? inRegion + 1 : 0;
    lastRegion = t.region;
    // Drops the first and the fourth character of the code: one shaped like "D06M01" gives
    // but_ca_0601. A code needs at least six characters, and two that differ in the dropped ones
    // alone would give the same name.
    const std::string name = std::string("but_ca_") + t.code[1] + t.code[2] + t.code[4] + t.code[5];
    // Regions 0 to 2 shift sideways by 0, 26 and 52, regions 3 and 4 drop by 30 and start again
    // from the left. The fourth mission of region 4 has dx 26 and dy 30 and lands at 36 + 26 = 62
    // across and 12 + 30 + 80 = 122 down. The index in value 5 runs on through the whole list.
    const int dx = (t.region % 3) * 26, dy = (t.region / 3) * 30;
    lines.push_back({"[BUTTONS]", ButtonLine({name.c_str(), "Campaign", "ap_ca_map", 1, "0", "NULL", "ca_ChooseMission",
                                              36 + dx + (inRegion % 3) * 120, 12 + dy + (inRegion / 3) * 80,
                                              "LCD10N", "ImageBtn36", 0, 0, 0, 1, 0, 0, index++})});
  }
  return lines;
}

// Continues the section "Menu"; the region keys are those in the text column of kRegions.
constexpr const char* kCampaignTexts = R"(CA_TITLE = Campaign
CA_ANTARCTICA = Antarctica
CA_UGANDA = Uganda
CA_GEORGIA = Georgia
CA_CHAD = Chad
CA_KAZAKHSTAN = Kazakhstan
)";

// 360 x 260: the region's ground with relief blobs, a coast of water and a
// faint grid; no colour 0, so that nothing of it is transparent.
std::vector<uint8_t> RegionMap(int region) {
  const auto& r = kRegions[region];
  Canvas c(kRegionMapWidth, kRegionMapHeight);
  c.Colour(1, r.ground);
  c.Colour(2, r.relief);
  c.Colour(3, r.water);
  // The grid's colour is the ground darkened by three tenths, so it stays faint on each region's
  // map.
  c.Colour(4, {Mix(r.ground.r, 0, 0.3), Mix(r.ground.g, 0, 0.3), Mix(r.ground.b, 0, 0.3)});
  c.Colour(5, {200, 160, 64});
  c.Fill(0, 0, kRegionMapWidth, kRegionMapHeight, 1);
  // Seven discs whose places and sizes come from fixed remainders, so a region looks the same in
  // each build. For k = 1 in region 2 the centre is 199, 117 and the radius 21.
  for (int k = 0; k < 7; ++k) {
    const int cx = 40 + (k * 97 + region * 31) % 280, cy = 30 + (k * 53 + region * 17) % 200, rad = 14 + (k * 7) % 18;
    for (int y = -rad; y <= rad; ++y)
      for (int x = -rad; x <= rad; ++x)
        if (x * x + y * y <= rad * rad) c.Set(cx + x, cy + y, 2);
  }
  // The shore lies 10 rows lower with each region and waves by up to 12 rows, the region's number
  // shifting the wave. Painted after the relief, the water covers the discs that reach below it;
  // the grid and the frame follow so that they stay visible on both.
  const int coast = 200 + region * 10;
  for (int x = 0; x < kRegionMapWidth; ++x) {
    const int top = coast + static_cast<int>(12 * std::sin(x / 23.0 + region));
    c.Fill(x, std::min(top, kRegionMapHeight), x + 1, kRegionMapHeight, 3);
  }
  for (int k = 0; k < kRegionMapWidth; k += 40) c.Fill(k, 0, k + 1, kRegionMapHeight, 4);
  for (int k = 0; k < kRegionMapHeight; k += 40) c.Fill(0, k, kRegionMapWidth, k + 1, 4);
  c.Frame(0, 0, kRegionMapWidth, kRegionMapHeight, 2, 5);
  return c.Pcx();
}

// A strip of four 120 x 36 looks (normal, under the mouse, pressed or
// chosen, disabled) in the region's colour; the won look has a gold border.
std::vector<uint8_t> RegionButton(int region, bool won) {
  const auto& r = kRegions[region];
  Canvas c(120, 4 * 36);
  // Derived from the region's own colours: the relief at half brightness for normal, the relief
  // itself under the mouse, and the ground moved three tenths towards white for pressed. The
  // disabled look is the same grey everywhere.
  c.Colour(1, {Mix(r.relief.r, 0, 0.5), Mix(r.relief.g, 0, 0.5), Mix(r.relief.b, 0, 0.5)});
  c.Colour(2, r.relief);
  c.Colour(3, {Mix(r.ground.r, 255, 0.3), Mix(r.ground.g, 255, 0.3), Mix(r.ground.b, 255, 0.3)});
  c.Colour(4, {70, 70, 80});
  c.Colour(5, won ? Rgb{230, 190, 60} : Rgb{20, 24, 30});
  const uint8_t faces[4] = {1, 2, 3, 4};
  for (int f = 0; f < 4; ++f) {
    c.Fill(0, f * 36, 120, f * 36 + 36, faces[f]);
    // The won look differs in the border alone, gold and three pixels wide against dark and one
    // pixel wide.
    c.Frame(0, f * 36, 120, f * 36 + 36, won ? 3 : 1, 5);
  }
  return c.Pcx();
}

// A strip of four 24 x 24 mission marks: a ring with a dot (open) or a
// tick (won).
std::vector<uint8_t> MissionMark(bool won) {
  Canvas c(24, 4 * 24);
  c.Colour(1, won ? Rgb{60, 170, 70} : Rgb{200, 160, 64});
  c.Colour(2, {255, 240, 160});
  c.Colour(3, {255, 255, 255});
  c.Colour(4, {110, 110, 120});
  c.Colour(5, {20, 24, 30});
  const uint8_t rings[4] = {1, 2, 3, 4};
  for (int f = 0; f < 4; ++f) {
    const int top = f * 24;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const int dx = x - 12, dy = y - 12, d = dx * dx + dy * dy;
        // Compares squared distances, so no root is needed. Up to 121, a radius of 11, the mark is
        // painted: the ring from 64 outwards, a radius of 8, and a dark disc inside it. The rest
        // stays index 0.
        if (d <= 121) c.Set(x, top + y, d >= 64 ? rings[f] : 5);
      }
    // The tick is built from 2 x 2 blocks: a short stroke going down to the right from 7, 11 and a
    // long one rising two rows per column from 12, 15 to 17, 5.
    if (won)
      for (int k = 0; k < 6; ++k) {
        c.Fill(7 + k, top + 11 + k, 9 + k, top + 13 + k, rings[f]);
        c.Fill(12 + k, top + 15 - 2 * k, 14 + k, top + 17 - 2 * k, rings[f]);
      }
    else
      c.Fill(10, top + 10, 14, top + 14, rings[f]);
  }
  return c.Pcx();
}

std::vector<PffFile> CampaignPictures() {
  // ca_btn36 is the mark of an open mission, with which CampaignLines sets up its buttons, and
  // ca_btn37 that of a won one.
  std::vector<PffFile> files = {{"ca_btn36.pcx", MissionMark(false), false}, {"ca_btn37.pcx", MissionMark(true), false}};
  for (int r = 0; r < 5; ++r) {
    char name[24];
    std::snprintf(name, sizeof name, "ca_%.4smap.pcx", kRegions[r].name);
    files.push_back({name, RegionMap(r), false});
    std::snprintf(name, sizeof name, "ca_%.4sbtn.pcx", kRegions[r].name);
    files.push_back({name, RegionButton(r, false), false});
    std::snprintf(name, sizeof name, "ca_%.4swon.pcx", kRegions[r].name);
    files.push_back({name, RegionButton(r, true), false});
  }
  return files;
}

// --- MultiPlayer, HostMultiPlayer, HostOptions and JoinMultiPlayer ----------

// A row of a network screen: a label, arrows round a value, or a field.
struct NetRow {
  const char* prefix;  // "but_ho1_mp": the row's buttons add "lbl", "spl", "txt", "spr"
  const char* label;   // text key
  const char* left;    // arrow handlers, null none
  const char* right;
  const char* value;   // the value's handler: a number field, an edit, or null for a text
  // Looked at before value: a number field needs a handler in value, which must not be null then.
  bool numberField;
};

// Labels at x, values from `valueX` (140 wide) between their arrows.
void AddNetRows(std::vector<MenuLine>& lines, const char* menu, const std::vector<NetRow>& rows, int x, int valueX,
                int top, int step) {
  // With valueX 300 the arrows stand at 272 and 448 and the value fills 300 to 440. A row without
  // handlers for the arrows simply leaves their places empty.
  int y = top;
  for (const NetRow& r : rows) {
    const std::string p = r.prefix;
    AddButton(lines, p + "lbl", menu, 0, "J", r.label, "NULL", x, y, "LCD10N", "NULL", 0, 0, 0, 1, 0, 0, 0);
    if (r.left)
      AddButton(lines, p + "spl", menu, 1, "0", "MS_LEFT", r.left, valueX - 28, y, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
                0);
    if (r.right)
      AddButton(lines, p + "spr", menu, 1, "0", "MS_RIGHT", r.right, valueX + 148, y, "LCD10S", "NULL", 0, 0, 0, 1, 0,
                0, 0);
    // Three kinds of value share the name ending "txt": a number field that answers clicks, a text
    // entry with a frame drawn before it, and a plain text. The last two differ by whether a
    // handler is given. The NO is a first text for the value.
    if (r.numberField) {
      AddButton(lines, p + "txt", menu, 1, "CG", "NO", r.value, valueX, y - 2, "LCD10N", "NULL", 0, 0, 0, 1, 0,
                valueX + 140, y + 16);
    } else if (r.value) {
      AddButton(lines, p + "rct", menu, 0, "CGJ", "NULL", "mm_Rect", valueX - 2, y - 3, "NULL", "NULL", 0, 0, 0, 1, 0,
                valueX + 142, y + 16);
      AddButton(lines, p + "txt", menu, 1, "D", "NO", r.value, valueX + 2, y, "LCD10N", "NULL", 0, 0, 0, 1, 0,
                valueX + 140, y + 14);
    } else {
      AddButton(lines, p + "txt", menu, 0, "FJ", "NO", "NULL", valueX, y, "LCD10N", "NULL", 0, 0, 0, 1, 0,
                valueX + 140, y + 14);
    }
    y += step;
  }
}

// The title, back and exit buttons every network screen has.
void AddNetFrame(std::vector<MenuLine>& lines, const std::string& p, const char* menu, const char* title,
                 const char* back, const char* exit) {
  // The prefix ends in an underscore, so "but_mp_" gives but_mp_title, but_mp_back and
  // but_mp_exit. The handlers are passed in, as each screen has its own way back.
  AddButton(lines, p + "title", menu, 0, "J", title, "NULL", 40, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, p + "back", menu, 1, "0", "MS_BACK", back, 30, 446, "LCD10S", "NULL", 0, 0, 0, 1, 27, 0, 0);
  AddButton(lines, p + "exit", menu, 1, "E", "MS_EXIT", exit, 610, 30, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
}

// The place in this array is the game type's number: HostMultiPlayer's button t shows key t and
// carries t in value 4. New keys need an entry in kMultiplayerTexts.
constexpr const char* kGameTypeKeys[9] = {"COOPERATIVE_MP",           "DEATHMATCH_MP",       "TEAM_DEATHMATCH_MP",
                                          "KING_OF_THE_HILL_MP",      "TEAM_KING_OF_THE_HILL_MP",
                                          "CAPTURE_THE_FLAG_MP",      "SEARCH_AND_DESTROY_MP",
                                          "ATTACK_AND_DEFEND_MP",     "FLAGBALL_MP"};

std::vector<MenuLine> MultiplayerLines() {
  // Declares the menus and one sound. The background, the slider's knob, the button picture and
  // the anchor are declared by the other screens' lines or in kMenuLines.
  std::vector<MenuLine> lines = {
      {"[SOUNDS]", "SOUND = snd_search, snd_search.wav, A, 200"},
      {"[MENUS]", "MENU = MultiPlayer, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = HostMultiPlayer, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = HostOptions1, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = HostOptions2, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = HostOptions3, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
      {"[MENUS]", "MENU = JoinMultiPlayer, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
  };
  // MultiPlayer: host or join, in the main menu's column.
  const char* mp = "MultiPlayer";
  AddNetFrame(lines, "but_mp_", mp, "MP_TITLE", "mp_Back", "mp_ExitGame");
  AddButton(lines, "but_mp_host", mp, 1, "F", "MP_HOST", "mp_Host", 220, 180, "LCD10N", "ImageMMButton", 0, 0, 0, 1, 0,
            0, 0);
  AddButton(lines, "but_mp_join", mp, 1, "F", "MP_JOIN", "mp_Join", 220, 230, "LCD10N", "ImageMMButton", 0, 0, 0, 1, 0,
            0, 0);

  // HostMultiPlayer: the game types down the left, the game's fields top
  // right, the map list with its slider below them.
  const char* hm = "HostMultiPlayer";
  AddNetFrame(lines, "but_hm_", hm, "HM_TITLE", "hm_Back", "hm_ExitGame");
  // Nine buttons of 32 pixels at a step of 36, from 64 down to 384, which leaves the bottom of the
  // screen to the Back button.
  for (int t = 0; t < 9; ++t)
    AddButton(lines, "but_hm_gt" + std::to_string(t), hm, 1, "F", kGameTypeKeys[t], "hm_GameType", 20, 64 + 36 * t,
              "LCD10N", "ImageMMButton", 0, 0, 0, 1, 0, t, 0);
  AddNetRows(lines, hm,
             {{"but_hm_gn", "HM_GAMENAME", nullptr, nullptr, "hm_GameName", false},
              {"but_hm_gp", "HM_PASSWORD", nullptr, nullptr, "hm_GamePassword", false},
              {"but_hm_cn", "HM_COUNTRY", nullptr, nullptr, "hm_Country", false},
              {"but_hm_ct", "HM_CONNECTION", "hm_CTLeft", "hm_CTRight", nullptr, false},
              {"but_hm_st", "HM_SERVER", "hm_STLeft", "hm_STRight", nullptr, false},
              {"but_hm_nt", "HM_TEAMS", "hm_NTLeft", "hm_NTRight", nullptr, false}},
             330, 460, 62, 21);
  // The teams row's frame goes with its buttons' state.
  AddButton(lines, "but_hm_ntrct", hm, 0, "CGJ", "NULL", "mm_Rect", 458, 164, "NULL", "NULL", 0, 0, 0, 1, 0, 602, 180);
  // The map rows start with no text and with -1 in value 5, unlike the game type buttons, which
  // know their number from the outset.
  for (int i = 0; i < 5; ++i)
    AddButton(lines, "but_hm_map" + std::to_string(i), hm, 1, "CG", "NULL", "hm_SelectMap", 324, 214 + 36 * i,
              "LCD10N", "ImageMMButton", 0, 0, 0, 1, 0, 0, -1);
  AddButton(lines, "but_hm_mpup", hm, 1, "0", "MS_UP", "hm_MapUp", 536, 200, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_hm_mpvsl", hm, 3, "0", "NULL", "hm_MapSlide", 538, 222, "NULL", "ImageKnob", 0, 0, 150, 1, 0,
            0, 0);
  AddButton(lines, "but_hm_mpdn", hm, 1, "0", "MS_DOWN", "hm_MapDown", 536, 380, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_hm_cgbtn", hm, 1, "0", "MB_CHANGEGEAR", "hm_ChangeGear", 250, 446, "LCD10S", "NULL", 0, 0, 0, 1,
            0, 0, 0);
  AddButton(lines, "but_hm_hotxt", hm, 1, "E", "HM_OPTIONS", "hm_HostOptions", 610, 446, "LCD10S", "NULL", 0, 0, 0, 1,
            13, 0, 0);

  // HostOptions: three pages of rows; each value shows where its handler
  // changes it, whatever page its handler's name says.
  const std::vector<NetRow> pages[3] = {
      {{"but_ho1_mp", "HO_MAXPLAYERS", "ho3_MPLeft", "ho3_MPRight", "ho3_MPEdit", true},
       {"but_ho1_sd", "HO_STARTDELAY", "ho3_SDLeft", "ho3_SDRight", "ho3_SDEdit", true},
       {"but_ho1_rp", "HO_REPLAY", "ho3_RPLeft", "ho3_RPRight", nullptr, false},
       {"but_ho1_tr", "HO_RESPAWN", "ho3_TRToggle", "ho3_TRToggle", nullptr, false},
       {"but_ho1_tb", "HO_TIMEOUT", "ho3_TBLeft", "ho3_TBRight", "ho3_TBEdit", true},
       {"but_ho1_db", "HO_BUILDINGS", "ho3_DBToggle", "ho3_DBToggle", nullptr, false},
       {"but_ho1_dm", "HO_DEATHMESSAGES", "ho3_DMToggle", "ho3_DMToggle", nullptr, false}},
      {{"but_ho2_ts", "HO_TEAMSPAWN", "ho1_TSToggle", "ho1_TSToggle", nullptr, false},
       {"but_ho2_fw", "HO_FRIENDLYWARN", "ho1_FWToggle", "ho1_FWToggle", nullptr, false},
       {"but_ho2_af", "HO_FRIENDLYFIRE", "ho1_FFToggle", "ho1_FFToggle", nullptr, false},
       {"but_ho2_ft", "HO_FRIENDLYTAGS", "ho1_FTToggle", "ho1_FTToggle", nullptr, false},
       {"but_ho2_gp", "HO_GPS", "ho1_GPSToggle", "ho1_GPSToggle", nullptr, false},
       {"but_ho2_tl", "HO_TEAMLIVES", "ho1_TLLeft", "ho1_TLRight", "ho1_TLEdit", true},
       {"but_ho2_pb", "HO_BLUEPASSWORD", nullptr, nullptr, "ho1_SPBlue", false},
       {"but_ho2_pr", "HO_REDPASSWORD", nullptr, nullptr, "ho1_SPRed", false},
       {"but_ho2_py", "HO_YELLOWPASSWORD", nullptr, nullptr, "ho1_SPYellow", false},
       {"but_ho2_pv", "HO_VIOLETPASSWORD", nullptr, nullptr, "ho1_SPViolet", false}},
      {{"but_ho3_tl", "HO_TIMELIMIT", "ho2_TLLeft", "ho2_TLRight", "ho2_TLEdit", true},
       {"but_ho3_sl", "HO_KILLS", "ho2_SLLeft", "ho2_SLRight", "ho2_SLEdit", true},
       {"but_ho3_kt", "HO_HILLLIMIT", "ho2_KTLeft", "ho2_KTRight", "ho2_KTEdit", true}},
  };
  // The page number picks the menu, the name prefix, the title key and the list of rows, so a
  // further page would need a MENU line and a title text as well. The longest list, ten rows of 30
  // from 80, has its last row at 350 and stays above the page buttons at 410.
  for (int page = 1; page <= 3; ++page) {
    const std::string menu = "HostOptions" + std::to_string(page), p = "but_ho" + std::to_string(page) + "_";
    char title[16];
    std::snprintf(title, sizeof title, "HO%d_TITLE", page);
    AddNetFrame(lines, p, menu.c_str(), title, "ho_Back", "ho_ExitGame");
    AddButton(lines, p + "prev", menu.c_str(), 1, "0", "OPT_PREV", "ho_PrevPage", 30, 410, "LCD10S", "NULL", 0, 0, 0, 1,
              0, 0, 0);
    AddButton(lines, p + "next", menu.c_str(), 1, "E", "OPT_NEXT", "ho_NextPage", 610, 410, "LCD10S", "NULL", 0, 0, 0,
              1, 0, 0, 0);
    AddButton(lines, p + "start", menu.c_str(), 1, "E", "HO_START", "ho_StartHosting", 610, 446, "LCD10S", "NULL", 0, 0,
              0, 1, 13, 0, 0);
    AddNetRows(lines, menu.c_str(), pages[page - 1], 60, 300, 80, 30);
  }

  // JoinMultiPlayer: the five sessions on the left, the player's choices on
  // the right.
  const char* jm = "JoinMultiPlayer";
  AddNetFrame(lines, "but_jm_", jm, "JM_TITLE", "jm_Back", "jm_ExitGame");
  AddButton(lines, "but_jm_slrct", jm, 0, "CGJ", "NULL", "mm_Rect", 26, 66, "NULL", "NULL", 0, 0, 0, 1, 0, 300, 400);
  // Each session is a 266 x 62 area at a step of 66, all inside the frame from 26, 66 to 300, 400:
  // the last one ends at 70 + 264 + 62 = 396. They start in state 0, while the other buttons of
  // these screens start in state 1, and value 4 carries the row.
  for (int i = 0; i < 5; ++i)
    AddButton(lines, "but_jm_session" + std::to_string(i), jm, 1, "CG", "NULL", "jm_SelectSession", 30, 70 + 66 * i,
              "LCD10N", "NULL", 266, 62, 0, 0, 0, i, 0);
  AddNetRows(lines, jm,
             {{"but_jm_ct", "HM_CONNECTION", "jm_CTLeft", "jm_CTRight", nullptr, false},
              {"but_jm_tp", "JM_TEAM", "jm_TPLeft", "jm_TPRight", nullptr, false},
              {"but_jm_gp", "JM_PASSWORD", nullptr, nullptr, "jm_GamePassword", false},
              {"but_jm_sp", "JM_SQUADPASSWORD", nullptr, nullptr, "jm_SquadPassword", false}},
             320, 460, 70, 24);
  // The team row has no handler for its value, so AddNetRows draws no frame for it. This one
  // repeats the same offsets by hand: the row is at 70 + 24 = 94, which gives 458, 91 to 602, 110.
  // It has to follow if the rows above are moved.
  AddButton(lines, "but_jm_tprct", jm, 0, "CGJ", "NULL", "mm_Rect", 458, 91, "NULL", "NULL", 0, 0, 0, 1, 0, 602, 110);
  const char* gear[] = {"but_jm_gside", "but_jm_gprim", "but_jm_gsec1", "but_jm_gsec2", "but_jm_ggren"};
  AddButton(lines, "but_jm_cgrct", jm, 0, "CGJ", "NULL", "mm_Rect", 316, 176, "NULL", "NULL", 0, 0, 0, 1, 0, 620, 300);
  // Five lines of 22 pixels inside the gear frame from 176 to 300; the last starts at 272. The
  // button below the frame leads to the gear screen.
  for (int i = 0; i < 5; ++i)
    AddButton(lines, gear[i], jm, 0, "J", "NULL", "NULL", 324, 184 + 22 * i, "LCD10N", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_jm_cgbtn", jm, 1, "0", "MB_CHANGEGEAR", "jm_ChangeGear", 324, 306, "LCD10S", "NULL", 0, 0, 0, 1,
            0, 0, 0);
  AddButton(lines, "but_jm_sfrct", jm, 0, "CGJ", "NULL", "mm_Rect", 316, 340, "NULL", "NULL", 0, 0, 0, 1, 0, 620, 400);
  AddButton(lines, "but_jm_srbtn", jm, 1, "F", "SEARCH", "jm_Search", 370, 354, "LCD10N", "ImageMMButton", 0, 0, 0, 1,
            0, 0, 0);
  AddButton(lines, "but_jm_jnbtn", jm, 1, "E", "JM_JOIN", "jm_Join", 610, 446, "LCD10S", "NULL", 0, 0, 0, 1, 13, 0, 0);
  return lines;
}

// Continues the section "Menu". The keys of HostOptions follow the number of the page, and the
// keys without a prefix hold values that the rows' texts can show.
constexpr const char* kMultiplayerTexts = R"(MP_TITLE = Multiplayer
MP_HOST = &Host a Game
MP_JOIN = &Join a Game
HM_TITLE = Host a Game
HM_GAMENAME = Game name
HM_PASSWORD = Game password
HM_COUNTRY = Country
HM_CONNECTION = Connection
HM_SERVER = Server
HM_TEAMS = Teams
HM_OPTIONS = Host Options
HO1_TITLE = Host Options: Players and Rules
HO2_TITLE = Host Options: Teams
HO3_TITLE = Host Options: Limits
HO_START = Start
HO_MAXPLAYERS = Most players
HO_STARTDELAY = Start delay
HO_REPLAY = After the mission
HO_RESPAWN = Team respawn
HO_TIMEOUT = Time-out
HO_BUILDINGS = Buildings destroyed
HO_DEATHMESSAGES = Death messages
HO_TEAMSPAWN = Team spawn
HO_FRIENDLYWARN = Friendly fire warning
HO_FRIENDLYFIRE = Friendly fire
HO_FRIENDLYTAGS = Friendly tags
HO_GPS = GPS icons
HO_TEAMLIVES = Team lives
HO_BLUEPASSWORD = Blue password
HO_REDPASSWORD = Red password
HO_YELLOWPASSWORD = Yellow password
HO_VIOLETPASSWORD = Violet password
HO_TIMELIMIT = Time limit
HO_KILLS = Kills to win
HO_HILLLIMIT = Hill limit
JM_TITLE = Join a Game
JM_TEAM = Team
JM_PASSWORD = Join password
JM_SQUADPASSWORD = Squad password
JM_JOIN = Join
COOPERATIVE_MP = Cooperative
DEATHMATCH_MP = Deathmatch
TEAM_DEATHMATCH_MP = Team Deathmatch
KING_OF_THE_HILL_MP = King of the Hill
TEAM_KING_OF_THE_HILL_MP = Team King of the Hill
CAPTURE_THE_FLAG_MP = Capture the Flag
SEARCH_AND_DESTROY_MP = Search and Destroy
ATTACK_AND_DEFEND_MP = Attack and Defend
FLAGBALL_MP = Flagball
UNKNOWN_GAME_TYPE_MP = Unknown game
NONE_AVAILABLE = No maps for this game type
LAN_/_IPX = Local network
SKYROOK = Skyrook
TCP/IP = TCP/IP
MODEM = Modem
SERIAL = Serial cable
SERVE = Serve only
SERVE_AND_PLAY = Serve and play
INFINITE = Infinite
SELECTED_MISSION = Same mission
CYCLE = Next mission
SEARCH = Search
STOP = Stop
GAME_WITH_NO_NAME = Game with no name
DEDICATED_SERVER = Dedicated server
NON-DEDICATED_SERVER = Host plays
ANY = Any
BLUE = Blue
RED = Red
YELLOW = Yellow
VIOLET = Violet
FRAG_GRENADE = Frag grenade
DELAYED_FRAG_GRENADE = Delayed frag grenade
)";

// Skyrook: the lobby's page pane over most of the screen, its slider in the
// right-hand strip, the ways off and the scroll arrows below it.
std::vector<MenuLine> SkyrookLines() {
  // The three cursor images are drawn by SkyrookPictures. The background and the knob are those
  // declared by MissionScreenLines.
  std::vector<MenuLine> lines = {
      {"[IMAGES]", "IMAGE = ImageCurArow, curarow.pcx, C, 1, 1"},
      {"[IMAGES]", "IMAGE = ImageCurHand, curhand.pcx, C, 1, 1"},
      {"[IMAGES]", "IMAGE = ImageCurBeam, curbeam.pcx, C, 1, 1"},
      {"[MENUS]", "MENU = Skyrook, 0, ImageScreenBack, 0, 0, 0, 0, 0"},
  };
  const char* sk = "Skyrook";
  AddButton(lines, "but_sk_title", sk, 0, "CGJ", "SK_TITLE", "sk_Title", 24, 32, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  // The pane covers 4, 4 to 619, 452 and so leaves the slider at 624 and the buttons at 458 free.
  AddButton(lines, "but_sk_pane", sk, 0, "CGJ", "NULL", "sk_Pagelet", 4, 4, "NULL", "NULL", 0, 0, 0, 1, 0, 619, 452);
  AddButton(lines, "but_sk_vsl", sk, 3, "0", "NULL", "NULL", 624, 20, "NULL", "ImageKnob", 0, 0, 410, 1, 0, 0, 0);
  AddButton(lines, "but_sk_back", sk, 1, "0", "MS_BACK", "sk_Back", 30, 458, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_sk_up", sk, 1, "0", "MS_UP", "sk_ScrollUp", 300, 458, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_sk_dn", sk, 1, "0", "MS_DOWN", "sk_ScrollDn", 340, 458, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0, 0);
  AddButton(lines, "but_sk_exit", sk, 1, "E", "MS_EXIT", "sk_ExitGame", 610, 458, "LCD10S", "NULL", 0, 0, 0, 1, 0, 0,
            0);
  return lines;
}

constexpr const char* kSkyrookTexts = R"(SK_TITLE = Skyrook Lobby
)";

// The lobby's cursors, drawn with index 0 left clear: an arrow with its
// point at (0, 0), a pointing hand with its finger tip at (8, 0) and a text
// beam centred on (11, 5).
std::vector<PffFile> SkyrookPictures() {
  // Each canvas has just the size of its cursor, since the points named above are counted from its
  // top left corner.
  Canvas arrow(12, 18), hand(17, 20), beam(23, 11);
  for (Canvas* c : {&arrow, &hand, &beam}) {
    // Black needs an index of its own: index 0 is black in the palette as well, but is left clear
    // and would not show.
    c->Colour(1, {255, 255, 255});
    c->Colour(2, {0, 0, 0});
  }
  // A triangle that widens by one pixel a row up to row 11; rows 12 to 15 are written as 0 and
  // stay clear until the shaft is filled next. The outline comes last so that the white does not
  // cover it.
  for (int y = 0; y < 16; ++y) arrow.Fill(0, y, std::min(y, 11) + 1, y + 1, y < 12 ? 1 : 0);
  arrow.Fill(0, 12, 4, 18, 1);
  for (int y = 0; y < 12; ++y) arrow.Set(y, y, 2);
  arrow.Fill(0, 0, 1, 18, 2);
  // Finger first, then the palm: the palm's outline starts at row 8 and crosses the finger's lower
  // end, joining the two shapes.
  hand.Fill(7, 0, 10, 10, 1);
  hand.Frame(6, 0, 11, 10, 1, 2);
  hand.Fill(3, 9, 16, 20, 1);
  hand.Frame(2, 8, 17, 20, 1, 2);
  // A single column with a short bar at the top and at the bottom, drawn in black without a white
  // edge.
  beam.Fill(11, 0, 12, 11, 2);
  beam.Fill(8, 0, 15, 1, 2);
  beam.Fill(8, 10, 15, 11, 2);
  return {{"curarow.pcx", arrow.Pcx(), false}, {"curhand.pcx", hand.Pcx(), false}, {"curbeam.pcx", beam.Pcx(), false}};
}

// The briefing table: the fixed entries, then the campaigns' titles and
// briefs and each campaign mission's title, campaign-screen brief and
// mission-briefing text.
std::string BriefingTexts() {
  // titles and mbbrief gather entries for sections that exist in kBriefingTexts, while cabrief
  // brings its own header and becomes a new section. The two C entries are the campaigns
  // themselves; the missions follow from the list.
  std::string titles = "C03 = Northern Ice\nC05 = Desert Wind\n", mbbrief, cabrief =
      "[CABRIEF]\nC03 = From the ice shelf to the mountains: three regions, fourteen missions. A mission won opens the next region.\n"
      "C05 = Across the desert and the steppe: two regions, fourteen missions. A mission won opens the next region.\n";
  // One mission goes to three sections under the same code: its title, its brief, and the brief
  // with a common sentence added.
  for (const Ks2CampaignMissionText& t : Ks2CampaignMissionTexts()) {
    titles += std::string(t.code) + " = " + t.title + "\n";
    cabrief += std::string(t.code) + " = " + t.brief + "\n";
    mbbrief += std::string(t.code) + " = " + t.brief +
               " Take the bridge and hold the radio mast; the patrol walks the loop south of the bridge.\n";
  }
  std::string text = kBriefingTexts;
  // Inserting before a header places the entries at the end of the section above it, so the titles
  // join "TITLE" and the longer texts join "MBBRIEF". Each position is searched afresh because the
  // first insertion moves what follows. If a header were missing, insert would throw for the
  // position npos.
  text.insert(text.find("[MBBRIEF]"), titles);
  text.insert(text.find("[QMBRIEF]"), mbbrief);
  return text + cabrief;
}

// --- The screens' parts -----------------------------------------------------

std::vector<MenuLine> ScreenMenuLines() {
  std::vector<MenuLine> lines;
  // The order here is the order of the lines within each section of the file. The sources are not
  // independent: the anchor ap_op_corner comes from OptionsLines and the shared background and
  // knob from MissionScreenLines, so leaving one out would strand names used by the others.
  for (auto source : {ChooseSoldierLines, MissionScreenLines, OptionsLines, CampaignLines, MultiplayerLines}) {
    std::vector<MenuLine> more = source();
    lines.insert(lines.end(), more.begin(), more.end());
  }
  for (MenuLine& line : SkyrookLines()) lines.push_back(std::move(line));
  for (const std::string& line : MainMenuLines("[BUTTONS]")) lines.push_back({"[BUTTONS]", line});
  return lines;
}

std::string ScreenMenuTexts() {
  // Plain joining works because each piece ends with a line break and none opens a section. Keys
  // should be unique across the pieces, since they all end up in the same section.
  return std::string(kChooseSoldierTexts) + kMainMenuTexts + kMissionScreenTexts + kOptionsTexts + kCampaignTexts +
         kMultiplayerTexts + kSkyrookTexts;
}

std::vector<PffFile> ScreenMenuPictures() {
  // Collects the pictures of the screens along with the credits' script, table and sounds, which
  // OptionsFiles supplies together. The contents are moved and not copied.
  std::vector<PffFile> files = ChooseSoldierPictures();
  for (PffFile& f : MissionScreenPictures()) files.push_back(std::move(f));
  for (PffFile& f : OptionsFiles()) files.push_back(std::move(f));
  for (PffFile& f : CampaignPictures()) files.push_back(std::move(f));
  for (PffFile& f : SkyrookPictures()) files.push_back(std::move(f));
  return files;
}

}  // namespace

// Writes the complete text of "ks2.mnu", with CR LF after each line. It walks through the fixed
// lines, remembers the section it is in, and puts the screens' lines in when that section ends.
std::string Ks2MenuResourceText() {
  // Each screen's lines go at the end of their section, before its blank
  // line.
  const std::vector<MenuLine> extra = ScreenMenuLines();
  std::string text, section;
  // Means that the current section has had its extra lines. It starts as true because the comment
  // at the top belongs to no section and nothing may be added there.
  bool added = true;
  const auto addScreens = [&] {
    // Goes through the whole list for each section, so the lines keep their order from
    // ScreenMenuLines. The flag is set even if no line matched, which keeps a blank line and the
    // header after it from adding the same lines twice.
    for (const MenuLine& l : extra)
      if (section == l.section) text += l.line + "\r\n";
    added = true;
  };
  for (const char* line : kMenuLines) {
    const std::string_view view = line;
    // A section ends at a blank line or at the next header, whichever comes first; comment lines
    // do not end it. The extra lines go in before the blank line is written, so the gap between
    // sections stays where it was.
    if (!added && (view.empty() || view.starts_with("["))) addScreens();
    if (view.starts_with("[")) {
      section = line;
      added = false;
    }
    text += line;
    text += "\r\n";
  }
  // The last section, the buttons, has neither a blank line nor a header after it, so the loop
  // never closes it. Without this call the screens would have no buttons.
  if (!added) addScreens();
  return text;
}

// Produces the whole set of menu files in archive order: the menu text, the three string tables,
// the shared pictures, the sounds, the screens' own files, and last the spoken briefings and the
// clicks. Names must match those in the menu text, as nothing here checks them against each other.
std::vector<PffFile> Ks2MenuFiles() {
  std::vector<PffFile> files;
  const std::string mnu = Ks2MenuResourceText();
  files.push_back({"ks2.mnu", {mnu.begin(), mnu.end()}, false});
  // The screens' texts join the section "Menu", the last of the source.
  files.push_back({"ks2.bin", Table((std::string(kMenuTexts) + ScreenMenuTexts()).c_str()), false});
  files.push_back({"ks2mis.bin", Table(kMissionTexts), false});
  files.push_back({"ks2brief.bin", Table(BriefingTexts().c_str()), false});
  files.push_back({"mainback.pcx", Background(), false});
  files.push_back({"screenback.pcx", Background(false), false});
  files.push_back({"mm_button.pcx", ButtonLooks(), false});
  files.push_back({"curtarg.pcx", Crosshair(), false});
  files.push_back({"red_icon.pcx", TeamIcon({210, 40, 40}), false});
  files.push_back({"blu_icon.pcx", TeamIcon({40, 80, 220}), false});
  files.push_back({"grn_icon.pcx", TeamIcon({40, 180, 60}), false});
  files.push_back({"yel_icon.pcx", TeamIcon({230, 210, 40}), false});
  // A rising sweep for a screen change, a tone for a press, a soft blip for
  // the roll-over, and nine short ticks of noise for the teletype.
  files.push_back({"mnu_tran.wav", Sound(0.25, [](double t) {
                     // As f grows with t and is multiplied by t once more, the pitch heard climbs
                     // from 300 Hz to 300 + 2 * 1400 = 3100 Hz. The linear fade reaches zero at
                     // the end, so the sweep stops without a click.
                     const double f = 300 + 1400 * t / 0.25;
                     return 0.6 * std::sin(2 * kPi * f * t) * (1 - t / 0.25);
                   }),
                   false});
  files.push_back({"btn_slct.wav", Sound(0.09, [](double t) {
                     return 0.7 * std::sin(2 * kPi * 880 * t) * std::exp(-t * 30);
                   }),
                   false});
  files.push_back({"btn_roll.wav", Sound(0.05, [](double t) {
                     // The fade has to use the same length as the call, 0.05; if the sound were
                     // made longer, the factor would turn negative and the tone would swell again.
                     return 0.5 * std::sin(2 * kPi * 1320 * t) * (1 - t / 0.05);
                   }),
                   false});
  // The session search: a sonar ping, a tone fading over half a second.
  files.push_back({"snd_search.wav", Sound(0.5, [](double t) {
                     return 0.6 * std::sin(2 * kPi * 1100 * t) * std::exp(-t * 8);
                   }),
                   false});
  for (PffFile& f : ScreenMenuPictures()) files.push_back(std::move(f));
  // The spoken briefings of "D06M01" and "D03M01": two parts each, a low
  // and a higher voice-like buzz.
  for (int n = 0; n < 4; ++n) {
    // n runs through two missions with two parts each: 0 and 1 give "D06M0101.WAV" and
    // "D06M0102.WAV", 2 and 3 the same parts for "D03M01".
    const int part = n % 2 + 1;
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d.WAV", n < 2 ? "D06M01" : "D03M01", part);
    // 200 Hz for the first part and 260 Hz for the second, so the two can be told apart by ear.
    const double pitch = 140.0 + 60 * part;
    files.push_back({name, Sound(1.2, [pitch](double t) {
                       // Swings between 0 and 1 four times a second and breaks the buzz into
                       // something like syllables. The tone and its octave add up to at most 0.5 *
                       // 1.4 = 0.7.
                       const double syllable = 0.5 + 0.5 * std::sin(2 * kPi * 4 * t);
                       return 0.5 * syllable * (std::sin(2 * kPi * pitch * t) + 0.4 * std::sin(2 * kPi * 2 * pitch * t));
                     }),
                     false});
  }
  for (int k = 1; k <= 9; ++k) {
    // A fixed seed that differs for each click: the nine sounds are not alike, yet each build
    // gives the same bytes.
    uint32_t state = 0x1234567u * static_cast<uint32_t>(k);
    const double pitch = 1800 + 250 * k;
    char name[16];
    std::snprintf(name, sizeof name, "tty_clk%d.wav", k);
    files.push_back({name, Sound(0.012, [&](double t) {
                       // A linear congruential generator whose unsigned arithmetic wraps at 32
                       // bits by definition. state is captured by reference, so the sequence runs
                       // on from sample to sample; it lives in the loop body, which is long enough
                       // because Sound calls the function before it returns.
                       state = state * 1664525u + 1013904223u;
                       // Drops the low eight bits, the least random ones of such a generator, and
                       // maps the remaining 24 to the range from -1 up to just below 1.
                       const double noise = static_cast<double>(state >> 8) / (1u << 24) * 2 - 1;
                       // The decay of 300 per second brings the click down to about a thirtieth by
                       // its end at 0.012 seconds, so cutting it there is not noticeable.
                       return (0.4 * noise + 0.3 * std::sin(2 * kPi * pitch * t)) * std::exp(-t * 300);
                     }),
                     false});
  }
  return files;
}

}  // namespace demo
