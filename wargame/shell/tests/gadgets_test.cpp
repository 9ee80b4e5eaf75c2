// Gadget image files, gadget lists and builders, drawing by kind, the mouse
// and key dispatch, menus, list boxes and scroll bars.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/core/bytes.h"
#include "wargame/shell/tests/gadget_fixture.h"

namespace hf4 {
namespace {

using plat::EventKind;
using testing::GadgetTest;
using namespace testing;  // NOLINT: the test sets

// ---------------------------------------------------------------- file

std::vector<uint8_t> ReadAll(const std::string& path) {
  // Binary mode keeps the bytes as they are, which the comparison with the file before loading
  // depends on.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_P(GadgetTest, LoadingMapsTheFileAndConvertsAPrivateCopyOnly) {
  const std::vector<uint8_t> onDisk = ReadAll(temp_ / "ScrnGadg.gdg");
  // The second round would fail if the conversion had been written back to the file, because the
  // pixels would then be converted twice.
  for (int round = 0; round < 2; ++round) {
    const uint8_t* pixels = GetGadgetImagePixels(kPictureSet, 0);
    ASSERT_NE(pixels, nullptr);
    uint16_t first;
    // The pixels come as a byte pointer, so two bytes are copied out instead of reading through a
    // cast pointer.
    std::memcpy(&first, pixels, 2);
    EXPECT_EQ(first, Expected(kPictureSet, 0, 0, 0)) << "round " << round;
    // The file itself keeps its 5-5-5 pixels.
    EXPECT_EQ(ReadAll(temp_ / "ScrnGadg.gdg"), onDisk);
    UnloadGadgetImages();
    EXPECT_EQ(GetGadgetImagePixels(kPictureSet, 0), nullptr);
    LoadGadgetImages(0);  // converts the pristine pixels again
  }
  plat::Rect rect;
  GetGadgetImageRect(kTrackSet, &rect);
  EXPECT_EQ(rect, (plat::Rect{0, 0, 10, 60}));
  int32_t w = -1, h = -1;
  // The picture set has a single image, number 0, so image 1 is the first one missing.
  EXPECT_FALSE(GetGadgetImageSize(kPictureSet, 1, &w, &h));
  // The highest set is 10, so the set table has 11 entries of 44 bytes after a 12-byte header, and
  // the image tables begin at 12 + 484 = 496. Set 0 was not supplied, and its empty table sits at
  // that start.
  EXPECT_EQ(GetGadgetImageTable(0), MappedGadgetFile().data() + 12 + 44 * 11);  // set 0: empty table
  // These are the nearest misses on each side: sets run from 0 to 10 and the button set's images
  // from 0 to 7.
  for (const auto& [set, image] : std::vector<std::pair<int, int>>{{-1, 0}, {11, 0}, {kButtonSet, 8}, {kButtonSet, -1}})
    EXPECT_EQ(GetGadgetImagePixels(set, image), nullptr) << set << "/" << image;
  EXPECT_EQ(GetGadgetImageTable(11), nullptr);

  // Only 0 and 1 name a file.
  EXPECT_THROW(LoadGadgetImages(2), DisplayFatalExit);
  ASSERT_EQ(fatals.size(), 1u);
  EXPECT_EQ(fatals[0], "");
  // A missing file takes the fatal path with the installation text.
  EXPECT_THROW(LoadGadgetImages(1), DisplayFatalExit);
  ASSERT_EQ(fatals.size(), 2u);
  EXPECT_EQ(fatals[1], DisplayResourceText(7));
  EXPECT_NE(GetGadgetImagePixels(kPictureSet, 0), nullptr);  // the mapped file stays
}

// A file too short for its header and one set entry is damaged: it takes the
// same fatal path as a missing one, and the file mapped before stays.
TEST_P(GadgetTest, AFileTooShortForOneSetIsDamaged) {
  const std::vector<demo::GadgetSet> one{{0, demo::GadgetVariants(2, 2, 1, 1, false)}};
  const std::vector<uint8_t> whole = demo::GadgetFileBytes(one);
  // The three sizes are a partial header, a header without a set entry, and 55 bytes, one short of
  // the 56 that a header and one entry take.
  for (const size_t size : {size_t{1}, size_t{12}, size_t{12 + 44 - 1}}) {
    std::ofstream(temp_ / "GameGadg.gdg", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(size));
    // The list is emptied on each pass so that a count of one means this load, not an earlier one.
    fatals.clear();
    EXPECT_THROW(LoadGadgetImages(1), DisplayFatalExit) << size;
    ASSERT_EQ(fatals.size(), 1u) << size;
    EXPECT_EQ(fatals[0], DisplayResourceText(7));
    EXPECT_NE(GetGadgetImagePixels(kPictureSet, 0), nullptr) << size;
  }
  // Header and one set entry: loaded (its image table lies past the end).
  std::ofstream(temp_ / "GameGadg.gdg", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(whole.data()), 12 + 44);
  fatals.clear();
  LoadGadgetImages(1);
  EXPECT_TRUE(fatals.empty());
  // The size of 56 proves that the new file replaced the one mapped before.
  EXPECT_EQ(MappedGadgetFile().size(), 12u + 44u);
  // Loading file 0 again puts the fixture's own images back.
  LoadGadgetImages(0);
}

// Every table and pixel range is checked against the file size; what does not
// fit is absent, and the 5-6-5 conversion never writes outside the bytes.
TEST(GadgetFile, TablesAndPixelRangesPastTheEndAreAbsent) {
  // Set 0 has two images and set 1 has one, which makes the three that the cases count.
  const std::vector<demo::GadgetSet> sets{{0, demo::GadgetVariants(4, 3, 1, 2, false)},
                                          {1, demo::GadgetVariants(5, 2, 2, 1, false)}};
  const std::vector<uint8_t> good = demo::GadgetFileBytes(sets);
  // Makes a changed copy with one 32-bit field overwritten at the given offset, so the good bytes
  // stay good for the next case.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    plat::ByteWriter w;
    w.u32(value);
    const std::vector<uint8_t> v = w.Take();
    std::copy(v.begin(), v.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  const size_t set1 = 12 + 44;
  // With two set entries this is 12 + 88 = 100. The image's size fields are patched at 100 and 104
  // and its pixel offset at 112.
  const size_t image0 = 12 + 44 * 2;  // set 0's table follows the set table
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int goodImages;  // images that still count (of the three)
  };
  // A damaged set or image costs only itself: set 1 losing its table or count leaves set 0's two
  // images, and one bad image leaves the other two. The false set count costs nothing. Cut to 60
  // bytes, the file still holds set 0's entry, which ends at 56, but its image table at 100 is
  // gone, so nothing is found.
  const Case cases[] = {
      {"as written", good, 3},
      {"set count past the end", patched(8, 0xFFFFFFFF), 3},
      {"truncated set table", std::vector<uint8_t>(good.begin(), good.begin() + 60), 0},
      {"image table past the end", patched(set1 + 40, static_cast<uint32_t>(good.size() - 8)), 2},
      {"image count past the end", patched(set1 + 36, 0x10000000), 2},
      {"width x height past the end", patched(image0, 0x40000000), 2},
      {"huge width and height", [&] {
         auto b = patched(image0, 0xFFFFFFFF);
         // Takes the four bytes of the second size field from another patched copy, since each
         // call to patched changes one field only.
         std::copy_n(patched(image0 + 4, 0xFFFFFFFF).begin() + static_cast<std::ptrdiff_t>(image0 + 4), 4,
                     b.begin() + static_cast<std::ptrdiff_t>(image0 + 4));
         return b;
       }(), 2},
      {"pixel offset at the end", patched(image0 + 12, static_cast<uint32_t>(good.size())), 2},
  };
  for (const Case& c : cases) {
    // An exact-size heap copy: the sanitizer sees any access past it.
    std::vector<uint8_t> bytes = c.bytes;
    int found = 0;
    // Four lookups are made for at most three images, because set 1 has no image 1. Even the
    // undamaged file must therefore answer absent once.
    for (int set = 0; set < 2; ++set)
      for (int image = 0; image < 2; ++image) found += FindGadgetImage(bytes, set, image).has_value();
    EXPECT_EQ(found, c.goodImages) << c.what;
    // The conversion runs on the damaged bytes as well, where following a bad offset or size would
    // leave the vector.
    ConvertGadgetFile555To565(bytes);
  }
}

// ---------------------------------------------------------------- builder

TEST_P(GadgetTest, BuilderRulesAndSlots) {
  // Each row gives its number, set, kind and position. The rectangle's size comes from the set's
  // image, 8 x 6 here.
  static const ScreenLayoutEntry rows[] = {
      {0, kButtonSet, kGadgetCheckBox, 10, 10, 0, 0},        {1, kButtonSet, kGadgetRepeatToggle, 20, 10, 0, 0},
      {2, kButtonSet, kGadgetRepeatToggleHover, 30, 10, 0, 0}, {3, kButtonSet, kGadgetShapedPress, 40, 10, 0, 0},
      {4, kButtonSet, kGadgetLatch, 50, 10, 0, 0},           {5, kButtonSet, kGadgetHoverToggle, 60, 10, 0, 0},
      {6, kButtonSet, kGadgetPushButton, 70, 10, 0, 0},
  };
  const ScreenLayoutTable table{7, rows, {0, 0}};
  GadgetCallback one = [](Gadget*, bool) {};
  GadgetCallback fallback = [](Gadget*, bool) {};
  GadgetList* list = CreateGadgetList(port, 40);
  GadgetBuilder builder;
  builder.list = list;
  builder.defaultCallback = fallback;
  // The origin is added to each row's position: row 0 at (10, 10) lands at (110, 15) and ends at
  // (118, 21).
  SetLayoutOrigin(100, 5);
  struct Case {
    int row;
    bool checked, hidden, enabled, shaped;
    GadgetCallback callback;
    bool wantChecked;
    GadgetCallback wantCallback;
    uint32_t wantFlags;
  };
  // The builder gives a kind only what it supports, whatever was asked for. With no callback set,
  // the latch gets the fallback while the push button stays without one, and kind 13 takes the
  // checked state but not the callback.
  const Case cases[] = {
      {0, true, false, true, true, one, false, nullptr, 0},        // kind 2: neither
      {1, true, false, true, true, one, false, nullptr, 0},        // kind 11: neither
      {2, true, false, true, true, one, true, one, 0},             // kind 12: both
      {3, true, false, true, true, one, false, nullptr, 0},        // kind 9: no callback
      {4, true, true, true, false, nullptr, false, fallback, kGadgetDisabled | kGadgetHidden},  // kind 8
      {5, true, false, false, true, one, true, nullptr, kGadgetDisabled},                     // kind 13
      {6, false, false, true, true, nullptr, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    builder.entryIndex = c.row;
    builder.checked = c.checked;
    builder.hidden = c.hidden;
    builder.enabled = c.enabled;
    builder.shaped = c.shaped;
    builder.callback = c.callback;
    // Slots go up in fives, from 0 to 30, which leaves gaps for the lookup and drawing checks
    // below.
    Gadget* g = AddGadgetFromLayout(builder, table, c.row * 5);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GetGadget(list, c.row * 5), g);
    EXPECT_EQ(g->index, c.row * 5);
    EXPECT_EQ(g->port, port);
    EXPECT_EQ(g->rect, (plat::Rect{100 + rows[c.row].x, 15, 108 + rows[c.row].x, 21})) << c.row;
    EXPECT_EQ((g->flags & kGadgetChecked) != 0, c.wantChecked) << c.row;
    EXPECT_EQ(g->callback, c.wantCallback) << c.row;
    // The checked bit was compared on its own above, so it is masked out of the other flags.
    EXPECT_EQ(g->flags & ~kGadgetChecked, c.wantFlags) << c.row;
    EXPECT_EQ(g->shaped, c.shaped ? 1 : 0);
    // The builder is back to its defaults, keeping its list and fallback.
    EXPECT_EQ(builder.entryIndex, -1);
    EXPECT_EQ(builder.shaped, 1);
    EXPECT_EQ(builder.checked + builder.hidden, 0);
    EXPECT_EQ(builder.enabled, 1);
    EXPECT_EQ(builder.callback, nullptr);
    EXPECT_EQ(builder.list, list);
    EXPECT_EQ(builder.defaultCallback, fallback);
  }
  builder.entryIndex = 6;
  // Slot -1 means append. The list was made with slots 0 to 39, so the new gadget becomes 40 even
  // though many earlier slots are empty.
  EXPECT_EQ(AddGadgetFromLayout(builder, table, -1)->index, 40);
  EXPECT_EQ(list->slots.size(), 41u);
  EXPECT_EQ(GetGadget(list, 1), nullptr);
  EXPECT_EQ(GetGadget(list, -1), nullptr);
  EXPECT_EQ(GetGadget(list, 41), nullptr);
  // The empty slots are skipped when drawing; the hidden latch is not drawn.
  Clear(0x1234);
  DrawGadgetList(list);
  // The check box starts at (110, 15), so (111, 17) is pixel (1, 2) of its image. The push button
  // at 170 and the latch at 150 are sampled at the same pixel.
  EXPECT_EQ(At(111, 17), Expected(kButtonSet, 3, 1, 2)) << "unchecked check box";
  EXPECT_EQ(At(171, 17), Expected(kButtonSet, 0, 1, 2)) << "push button";
  EXPECT_EQ(At(151, 17), 0x1234) << "hidden";
  // The origin outlives the list and would shift layouts built by later tests.
  SetLayoutOrigin(0, 0);
  DeleteGadgetList(list);
}

// ---------------------------------------------------------------- drawing

TEST_P(GadgetTest, DrawingByKindAndState) {
  struct Case {
    int kind;
    uint32_t flags;
    int image;  // stored before drawing
    int want;
  };
  const uint32_t P = kGadgetPressed, C = kGadgetChecked, D = kGadgetDisabled, H = kGadgetHighlighted;
  // Each kind maps its flags in its own way. A check box adds 3 when unchecked, so pressed is 1
  // checked and 4 unchecked. A latch adds 1 for checked and 2 for disabled, so both give 3.
  // Disabled wins over pressed on a push button, which gives 2, and pressed wins over highlighted
  // on kind 12, which gives 1.
  const Case cases[] = {
      {kGadgetPushButton, 0, 0, 0},     {kGadgetPushButton, P, 0, 1},      {kGadgetPushButton, H, 0, 3},
      {kGadgetPushButton, D | P, 0, 2}, {kGadgetCheckBox, C, 0, 0},        {kGadgetCheckBox, C | P, 0, 1},
      {kGadgetCheckBox, C | D, 0, 2},   {kGadgetCheckBox, 0, 0, 3},        {kGadgetCheckBox, P, 0, 4},
      {kGadgetCheckBox, D, 0, 5},       {kGadgetLatch, 0, 1, 0},           {kGadgetLatch, C, 0, 1},
      {kGadgetLatch, D, 1, 2},          {kGadgetLatch, C | D, 0, 3},       {kGadgetRepeatToggleHover, C, 0, 0},
      {kGadgetRepeatToggleHover, C | P | H, 0, 1}, {kGadgetRepeatToggleHover, C | H, 0, 3},
      {kGadgetRepeatToggleHover, D | H, 0, 6},     {kGadgetRepeatToggleHover, H, 0, 7},
      {kGadgetHoverToggle, C, 0, 0},    {kGadgetHoverToggle, 0, 0, 1},     {kGadgetHoverToggle, C | H, 0, 2},
      {kGadgetHoverToggle, H, 0, 3},    {kGadgetHoverToggle, D | C, 0, 4},
  };
  // The image chosen must not depend on shaped. Only the white pixels differ: they leave the
  // background showing when shaped and are copied otherwise.
  for (const bool shaped : {false, true}) {
    for (const Case& c : cases) {
      Clear(0x0842);
      Gadget g(c.kind, {20, 30, 28, 36}, kButtonSet, nullptr);
      g.flags = c.flags;
      g.image = c.image;
      g.shaped = shaped;
      DrawGadget(&g);
      // Drawing stores the image it chose, replacing the one set before the call.
      EXPECT_EQ(g.image, c.want);
      EXPECT_TRUE(Shows(kButtonSet, c.want, 20, 30, 8, 6, shaped, 0x0842)) << c.kind << " flags " << c.flags;
    }
  }
  // Clipped at the port's edge, nothing written outside.
  Gadget edge(kGadgetPicture, {196, 117, 204, 123}, kPictureSet, nullptr);
  DrawGadget(&edge);
  EXPECT_EQ(At(199, 119), Expected(kPictureSet, 0, 3, 2));
  // Part copies: opaque and keyed, offset by the part's corner.
  Clear(0x0842);
  CopyGadgetImagePart(port, kButtonSet, {0, 0, 3, 2}, 50, 50);
  EXPECT_EQ(At(50, 50), Expected(kButtonSet, 0, 0, 0));
  // The part starts at (1, 1), so its first pixel lands on (61, 61) and image pixel (4, 4) on (64,
  // 64). The part asks for 40 columns, but the image has 8, so x 68 stays untouched.
  DrawGadgetImagePart(port, kButtonSet, {1, 1, 40, 40}, 60, 60);
  EXPECT_EQ(At(61, 61), 0x0842);  // a white corner pixel
  EXPECT_EQ(At(64, 64), Expected(kButtonSet, 0, 4, 4));
  EXPECT_EQ(At(68, 64), 0x0842);  // past the image's width
}

TEST_P(GadgetTest, HoverPassAndRedraw) {
  GadgetList* list = CreateGadgetList(port, 0);
  // Slot -1 appends, so the four gadgets take slots 0 to 3 in the order they are added.
  auto add = [&](int kind, plat::Rect r, int set, bool shaped) {
    auto* g = new Gadget(kind, r, set, nullptr);
    g->shaped = shaped;
    AddGadgetToList(g, list, -1);
    return g;
  };
  Gadget* a = add(kGadgetShapedPressHover, {10, 10, 18, 16}, kButtonSet, true);
  Gadget* b = add(kGadgetHoverToggle, {14, 12, 22, 18}, kButtonSet, false);
  Gadget* touching = add(kGadgetPicture, {22, 18, 30, 24}, kPictureSet, false);
  Gadget* apart = add(kGadgetPicture, {60, 60, 68, 66}, kPictureSet, false);
  // The point lies in the overlap of the first two rectangles. Both are highlighted, and the
  // answer is the higher slot, unlike a mouse press, where the lower slot wins.
  EXPECT_EQ(UpdateGadgetHover(list, 15, 13), 1);  // both match: the last one
  EXPECT_TRUE(a->flags & kGadgetHighlighted);
  EXPECT_TRUE(b->flags & kGadgetHighlighted);
  EXPECT_EQ(UpdateGadgetHover(list, 10, 10), 0 - 1);  // a's transparent corner
  EXPECT_FALSE(a->flags & kGadgetHighlighted);
  // Pictures take part in the hover pass too, although a press passes through them.
  EXPECT_EQ(UpdateGadgetHover(list, 25, 20), 2);
  Clear(0x0842);
  RedrawHoverGadgets(list);
  // The hover toggle ends where this picture starts, at the corner (22, 18), which lies outside
  // both hover gadgets. Only the picture itself can have painted it, so sharing a corner is enough
  // to be redrawn.
  EXPECT_EQ(At(22, 18), Expected(kPictureSet, 0, 0, 0)) << "the touching picture is drawn over";
  EXPECT_EQ(At(60, 60), 0x0842) << "a picture apart is not";
  (void)touching;
  (void)apart;
  OffsetGadgetList(list, 5, -3);
  EXPECT_EQ(a->rect, (plat::Rect{15, 7, 23, 13}));
  DeleteGadgetList(list);
}

// ---------------------------------------------------------------- dispatch

TEST_P(GadgetTest, MouseDispatch) {
  struct Case {
    const char* what;
    std::function<void(GadgetList*)> build;
    int x, y;
    std::vector<Step> script;  // after the press
    int want;
    std::function<void(GadgetList*)> check;
  };
  // Gadgets are appended, so the order in build is the slot order that the expected answers refer
  // to.
  auto gadget = [](GadgetList* list, int kind, plat::Rect r, uint32_t flags = 0, int set = kButtonSet) {
    auto* g = new Gadget(kind, r, set, nullptr);
    g->flags = flags;
    AddGadgetToList(g, list, -1);
    return g;
  };
  const plat::Rect r{10, 10, 18, 16};
  // The hold routine has no captures, so its times go to a static list, which the case empties
  // before use.
  static std::vector<uint64_t> holds;
  const Case cases[] = {
      {"a disabled gadget falls through",
       [&](GadgetList* l) {
         gadget(l, kGadgetPushButton, r, kGadgetDisabled);
         gadget(l, kGadgetLatch, r);
       },
       12, 12, {}, 1, {}},
      {"a hidden gadget still gets the click", [&](GadgetList* l) { gadget(l, kGadgetLatch, r, kGadgetHidden); }, 12,
       12, {}, 0, [](GadgetList* l) { EXPECT_EQ(GetGadget(l, 0)->image, 1); }},
      {"the lower slot wins; a picture passes through",
       [&](GadgetList* l) {
         gadget(l, kGadgetPicture, r);
         gadget(l, kGadgetLatch, r);
         gadget(l, kGadgetLatch, r);
       },
       12, 12, {}, 1, {}},
      {"an inert gadget ends the search",
       [&](GadgetList* l) {
         // Inert differs from disabled: it takes the press and answers -1, so the latch below it
         // is never reached.
         gadget(l, kGadgetInert, r);
         gadget(l, kGadgetLatch, r);
       },
       12, 12, {}, -1, {}},
      {"a transparent pixel of a shaped kind-10 gadget passes the click on",
       [&](GadgetList* l) {
         // The press at (10, 10) falls on image pixel (0, 0), a white corner, so the search goes
         // on to the latch in slot 1.
         gadget(l, kGadgetShapedPressHover, r)->shaped = 1;
         gadget(l, kGadgetLatch, r);
       },
       10, 10, {}, 1, {}},
      {"a shaped kind-10 gadget hit on its shape goes to the battle interface",
       [&](GadgetList* l) {
         // Here the press falls on image pixel (3, 2), inside the shape. The -1 means the press
         // was taken, otherwise the latch would have answered 1.
         gadget(l, kGadgetShapedPressHover, r)->shaped = 1;
         gadget(l, kGadgetLatch, r);
       },
       13, 12, {}, -1, {}},
      {"a push button released outside gives -1 and keeps its button",
       [&](GadgetList* l) { gadget(l, kGadgetPushButton, r); }, 12, 12,
       {{3, EventKind::MouseMove, 40, 40}, {5, EventKind::MouseUp, 40, 40}}, -1,
       [](GadgetList* l) {
         // The loop below dispatches with button 2, and the gadget keeps that number even when the
         // press is refused.
         EXPECT_EQ(GetGadgetButton(GetGadget(l, 0)), 2);
         EXPECT_FALSE(GetGadget(l, 0)->flags & kGadgetPressed);
       }},
      {"a push button released inside after 0.7 s runs its hold routine on every pass after 600 ms",
       [&](GadgetList* l) {
         holds.clear();
         gadget(l, kGadgetPushButton, r)->hold = [](Gadget*) { holds.push_back(plat::headless::Now()); };
       },
       12, 12, {{700, EventKind::MouseUp, 12, 12}}, 0,
       [](GadgetList*) {
         // From 600 to 700 ms there are 100 ms of passes at most 3 ms apart, so there is room for
         // over 30 runs, and 20 leaves a margin. Equal gaps show that no pass was skipped.
         ASSERT_GE(holds.size(), 20u);
         for (size_t i = 1; i < holds.size(); ++i) EXPECT_EQ(holds[i] - holds[i - 1], holds[1] - holds[0]);
         EXPECT_LE(holds[1] - holds[0], 3u);
       }},
      {"a check box flips once per click", [&](GadgetList* l) { gadget(l, kGadgetCheckBox, r, kGadgetChecked); }, 12,
       12, {{4, EventKind::MouseUp, 12, 12}}, 0,
       [](GadgetList* l) { EXPECT_FALSE(GetGadget(l, 0)->flags & kGadgetChecked); }},
      {"a check box released outside stays", [&](GadgetList* l) { gadget(l, kGadgetCheckBox, r, kGadgetChecked); },
       12, 12, {{4, EventKind::MouseUp, 30, 12}}, -1,
       [](GadgetList* l) { EXPECT_TRUE(GetGadget(l, 0)->flags & kGadgetChecked); }},
      {"kind 13 answers its slot released outside", [&](GadgetList* l) { gadget(l, kGadgetHoverToggle, r); }, 12, 12,
       {{4, EventKind::MouseUp, 30, 12}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GadgetList* list = CreateGadgetList(port, 0);
    c.build(list);
    Press(c.x, c.y, c.script);
    const uint64_t start = plat::headless::Now();
    EXPECT_EQ(DispatchGadgetMouse(list, c.x, c.y, 2), c.want);
    if (!c.script.empty()) {
      // These presses run their own loop inside the call, so it may not return before the last
      // scripted event.
      EXPECT_GE(plat::headless::Now() - start, c.script.back().afterMs);
    }
    if (c.check) c.check(list);
    // Deleting the list also ends a press that was handed to the interface state, so the next case
    // starts from idle.
    DeleteGadgetList(list);
  }
  // The check box again: two clicks, two flips.
  GadgetList* list = CreateGadgetList(port, 0);
  Gadget* box = gadget(list, kGadgetCheckBox, r, 0);
  // One gadget is kept through both clicks, so a second flip within one click would show up as the
  // wrong state at once.
  for (const bool want : {true, false}) {
    Press(12, 12, {{2, EventKind::MouseUp, 12, 12}});
    EXPECT_EQ(DispatchGadgetMouse(list, 12, 12, 1), 0);
    EXPECT_EQ((box->flags & kGadgetChecked) != 0, want);
  }
  DeleteGadgetList(list);
}

TEST_P(GadgetTest, EnterFlashesTheFocusedPushButton) {
  // Slot 0 stays empty on purpose, to be focused below.
  GadgetList* list = CreateGadgetList(port, 3);
  AddGadgetToList(new Gadget(kGadgetPushButton, {10, 10, 18, 16}, kButtonSet, nullptr), list, 1);
  AddGadgetToList(new Gadget(kGadgetLatch, {30, 10, 38, 16}, kButtonSet, nullptr), list, 2);
  EXPECT_EQ(DispatchGadgetKey(list, 13), -1);  // nothing focused
  list->focused = 0;
  EXPECT_EQ(DispatchGadgetKey(list, 13), -1);  // an empty slot
  list->focused = 1;
  // A leftover button number is cleared even by a key that does nothing else, so a caller cannot
  // take a key press for an earlier mouse button.
  GetGadget(list, 1)->button = 3;
  EXPECT_EQ(DispatchGadgetKey(list, 'a'), -1);
  EXPECT_EQ(GetGadgetButton(GetGadget(list, 1)), 0);
  Clear(0x0842);
  EXPECT_EQ(DispatchGadgetKey(list, 13), 1);
  EXPECT_EQ(sounds, (std::vector<int>{kSoundPress, kSoundRelease}));
  // The push button is back to its plain image 0 when the call returns, so the flash is complete
  // by then.
  EXPECT_TRUE(Shows(kButtonSet, 0, 10, 10, 8, 6, false, 0));
  list->focused = 2;
  EXPECT_EQ(DispatchGadgetKey(list, 13), 2);
  EnableGadget(GetGadget(list, 2), false);
  EXPECT_EQ(DispatchGadgetKey(list, 13), -1);
  DeleteGadgetList(list);
}

// ---------------------------------------------------------------- scroll bars

class ScrollBars : public GadgetTest {
 protected:
  // Builds a bar with its 10 x 60 track at (100, 20). The change routine is a plain function that
  // gets the test back through its user pointer and records the virtual time of each change.
  Gadget* Bar(int min, int max, int position, int repeatMs, int step, int pageStep) {
    static const ScreenLayoutEntry rows[] = {{0, kTrackSet, kGadgetScrollBar, 100, 20, 0, 0}};
    Gadget* g = CreateScrollBarGadget({1, rows, {0, 0}}, nullptr, 0, kUpSet, kThumbSet, kDownSet);
    SetupScrollBar(g, min, max, position, [](void* user) { static_cast<ScrollBars*>(user)->changes.push_back(plat::headless::Now()); },
                   this, repeatMs, step, pageStep);
    return g;
  }
  std::vector<uint64_t> changes;
};

TEST_P(ScrollBars, LayoutDrawingAndAnEmptyRange) {
  Gadget* g = Bar(0, 0, 0, 75, 1, 37);
  const ScrollState& s = *g->scroll;
  // The track is the full image. The parts sit one pixel inside its left and top edges, and the
  // page area is what remains between the two arrows.
  EXPECT_EQ(s.track, (plat::Rect{100, 20, 110, 80}));
  EXPECT_EQ(s.up, (plat::Rect{101, 21, 110, 30}));
  EXPECT_EQ(s.down, (plat::Rect{101, 72, 110, 79}));
  EXPECT_EQ(s.page, (plat::Rect{101, 30, 110, 71}));
  Clear(0x0842);
  DrawGadget(g);
  EXPECT_TRUE(Shows(kTrackSet, 0, 100, 20, 1, 60, false, 0)) << "the track's left column";
  EXPECT_TRUE(Shows(kUpSet, 0, 101, 21, 9, 8, false, 0));
  // Three pixels into the page area is track row 13. Seeing the track's own pixel there means that
  // no thumb was drawn for an empty range.
  EXPECT_EQ(At(105, s.page.top + 3), Expected(kTrackSet, 0, 5, s.page.top + 3 - 20)) << "no thumb";
  // Presses are ignored without a range.
  ScrollBarMouse(g, 105, 40);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(changes.empty());
  DeleteGadget(g);
}

TEST_P(ScrollBars, AnArrowHeldRepeatsEveryRepeatInterval) {
  // The chat overlay's bar: 0..61, step 1, page 37, 75 ms.
  Gadget* g = Bar(0, 61, 0, 75, 1, 37);
  // The point is inside the lower arrow, whose box runs from y 72 to 79.
  Press(105, 75, {{400, EventKind::MouseUp, 105, 75}});
  ScrollBarMouse(g, 105, 75);
  EXPECT_EQ(sounds, (std::vector<int>{kSoundScrollPress, kSoundPress}));
  // A step takes at most 78 ms and five of them 390, so they fit into the 400 ms hold.
  ASSERT_GE(changes.size(), 5u);
  // With a step of 1 from position 0, the position equals the number of change calls, so no change
  // goes unreported.
  EXPECT_EQ(g->scroll->position, static_cast<int16_t>(changes.size()));
  for (size_t i = 1; i < changes.size(); ++i) {
    // The interval must have fully passed before the next step. The few milliseconds allowed on
    // top are the time between passes of the loop.
    EXPECT_GT(changes[i] - changes[i - 1], 75u);
    EXPECT_LE(changes[i] - changes[i - 1], 78u);
  }
  DeleteGadget(g);
}

TEST_P(ScrollBars, PageClicksAndThumbDragsPinAtTheEnds) {
  Gadget* g = Bar(0, 61, 30, 75, 1, 37);
  ScrollState& s = *g->scroll;
  Press(105, s.page.bottom - 1, {{1, EventKind::MouseUp, 105, s.page.bottom - 1}});
  ScrollBarMouse(g, 105, s.page.bottom - 1);
  // A page down from 30 would reach 67 and is held at 61. The page up that follows gives 61 - 37 =
  // 24.
  EXPECT_EQ(s.position, 61);
  Press(105, s.page.top, {{1, EventKind::MouseUp, 105, s.page.top}});
  ScrollBarMouse(g, 105, s.page.top);
  EXPECT_EQ(s.position, 24);
  // Two pixels into the thumb, so the press grabs it instead of paging. It is read after the page
  // clicks because they have moved the thumb.
  const int thumbY = s.thumb.top + 2;
  Press(105, thumbY, {{5, EventKind::MouseMove, 105, 300}, {10, EventKind::MouseUp, 105, 300}});
  ScrollBarMouse(g, 105, thumbY);
  EXPECT_EQ(s.position, 61);
  EXPECT_LE(s.thumb.bottom, s.page.bottom + 1);
  const int again = s.thumb.top + 2;
  Press(105, again, {{5, EventKind::MouseMove, 105, 0}, {10, EventKind::MouseUp, 105, 0}});
  ScrollBarMouse(g, 105, again);
  EXPECT_EQ(s.position, 0);
  EXPECT_EQ(s.thumb.top, s.page.top);
  DeleteGadget(g);
}

// ---------------------------------------------------------------- menus

class Menus : public GadgetTest {
 protected:
  // The menu's rows use three consecutive sets of 20 x 5 images, starting at kMenuSet.
  Gadget* Menu(int kind, plat::Rect at) {
    auto* g = new Gadget(kind, at, kButtonSet, nullptr);
    InitMenuGadget(g, kMenuSet, 3, 0, 0);
    return g;
  }
};

TEST_P(Menus, PlacementAnchorAndPressAndHold) {
  Gadget* g = Menu(kGadgetMenuAtClick, {0, 0, 8, 6});
  // The frame is as wide as a row, and its 17 pixels of height are three rows of 5 plus 2 more.
  EXPECT_EQ(g->menu->bounds, (plat::Rect{0, 0, 20, 17}));
  // A recognisable anchor is planted so that an unchanged value proves the refused menu never
  // placed itself.
  plat::Rect anchor{1, 2, 3, 4};
  SetMenuAnchor(anchor);
  // Press-and-hold with no button down: nothing.
  ASSERT_TRUE(IsMenuPressAndHold());
  EXPECT_EQ(RunMenuMouse({g, port, {0, 0, 200, 120}, 100, 50, 100, 50}), -1);
  GetMenuAnchor(&anchor);
  EXPECT_EQ(anchor, (plat::Rect{1, 2, 3, 4}));
  SetMenuPressAndHold(false);
  // Kind 6 centres its first row on the anchor.
  RunMenuMouse({g, port, {0, 0, 200, 120}, 100, 50, 100, 50});
  GetMenuAnchor(&anchor);
  // The click at (100, 50) is the middle of the 20 x 5 first row: left is 100 - 10 and top is 50 -
  // 2, and adding the 17 of height gives 65.
  EXPECT_EQ(anchor, (plat::Rect{90, 48, 110, 65}));
  EXPECT_EQ(g->menu->selected, 0);
  // Near the right edge the frame is pushed inside the port.
  RunMenuMouse({g, port, {0, 0, 200, 120}, 198, 50, 0, 0});
  GetMenuAnchor(&anchor);
  // Centred on 198 the menu would reach 208, past the port's 200. It is moved left until four
  // pixels remain to its right, so it ends at 196.
  EXPECT_EQ(anchor.right + 4, 200);
  EXPECT_EQ(g->menu->selected, -1);  // the pointer is left of the menu
  // The mode is shared by all menus, so it is put back for the tests that follow.
  SetMenuPressAndHold(true);
  DeleteGadget(g);
}

TEST_P(Menus, ModalMenuPressAndDragThenClickMode) {
  Gadget* g = Menu(kGadgetMenuAtClick, {0, 0, 8, 6});
  // Opened at (100, 50) the rows are 5 high from y 48, at x 90..110.
  // Released on a row: chosen.
  Press(100, 50, {{3, EventKind::MouseMove, 100, 55}, {6, EventKind::MouseUp, 100, 55}});
  // The release at y 55 falls on the second row and the one at 61 on the third, so the answers are
  // 1 and 2, counted from 0.
  EXPECT_EQ(MenuGadgetMouse(g, 100, 50), 1);
  Press(100, 50, {{3, EventKind::MouseMove, 100, 61}, {6, EventKind::MouseUp, 100, 61}});
  EXPECT_EQ(MenuGadgetMouse(g, 100, 50), 2);
  EXPECT_EQ(sounds.back(), kSoundRelease);
  // Released outside: click mode; the next click chooses the row under it.
  Press(100, 50, {{3, EventKind::MouseUp, 150, 50},
                  {10, EventKind::MouseMove, 100, 49},
                  {20, EventKind::MouseDown, 100, 49},
                  {30, EventKind::MouseUp, 100, 49}});
  EXPECT_EQ(MenuGadgetMouse(g, 100, 50), 0);
  // A disabled row keeps the selection the menu had before.
  SetMenuSelection(g, 1);
  EnableMenuRow(g, 2, false);
  Press(100, 50, {{3, EventKind::MouseMove, 100, 61}, {6, EventKind::MouseUp, 100, 61}});
  EXPECT_EQ(MenuGadgetMouse(g, 100, 50), 1);
  EXPECT_EQ(GetMenuSelection(g), 1);
  // Selecting the disabled row directly leaves no selection at all, unlike releasing on it, which
  // kept the old one.
  SetMenuSelection(g, 2);
  EXPECT_EQ(GetMenuSelection(g), -1);
  // The area under the menu is put back.
  Clear(0x0842);
  Press(100, 50, {{3, EventKind::MouseUp, 100, 50}});
  MenuGadgetMouse(g, 100, 50);
  EXPECT_EQ(At(100, 55), 0x0842);
  DeleteGadget(g);
}

// ---------------------------------------------------------------- list boxes

TEST_P(GadgetTest, ListBoxRowsDrawingAndHits) {
  DrawPort* rows = AllocOffscreenSurface({0, 0, 30, 40});
  Gadget* g = CreateListBoxGadget(rows, {50, 60, 80, 100});
  EXPECT_TRUE(g->flags & kGadgetFixed);
  // The draw routines have no captures, so their results go to statics. These survive from one
  // pixel format's run to the next, hence the reset below.
  static int pixelsRuns, textRuns;
  static bool dcWhilePixels, dcWhileText;
  pixelsRuns = textRuns = 0;
  // The two flags start at opposite values because one collects with "or" and the other with
  // "and". A single wrong call flips either of them for good.
  dcWhilePixels = false, dcWhileText = true;
  ListBoxDrawRoutine pixels = [](ListBoxRow*, const plat::Rect&, intptr_t) -> uint8_t {
    ++pixelsRuns;
    dcWhilePixels = dcWhilePixels || qd_GetDC() != nullptr;
    return 0;
  };
  ListBoxDrawRoutine text = [](ListBoxRow*, const plat::Rect&, intptr_t) -> uint8_t {
    ++textRuns;
    dcWhileText = dcWhileText && qd_GetDC() != nullptr;
    return 1;
  };
  // A row takes the click only if its value is not zero, so the first row added accepts and the
  // second refuses.
  ListBoxHitRoutine hit = [](ListBoxRow* row, const plat::Rect&, int, int) -> uint8_t { return row->value != 0; };
  EXPECT_EQ(DrawListBoxRows(g, 0), 0);  // no rows: no routine
  EXPECT_EQ(pixelsRuns + textRuns, 0);
  ASSERT_TRUE(AddListBoxRow(g, kRowSet, 1, pixels, text, hit));
  ASSERT_TRUE(AddListBoxRow(g, kRowSet, 0, pixels, nullptr, hit));
  EXPECT_EQ(g->listBox->rows[1].columns[14], -1);
  EXPECT_EQ(DrawListBoxRows(g, 1), 1);
  EXPECT_EQ(pixelsRuns, 2);
  // The second row has no text routine, so it is skipped in the text pass while its pixels are
  // still drawn.
  EXPECT_EQ(textRuns, 1);
  EXPECT_FALSE(dcWhilePixels);
  EXPECT_TRUE(dcWhileText);
  // Drawing the rows goes through another port, so the caller's current port has to be put back.
  EXPECT_EQ(qd_GetCurrentPort(), port);
  // Rows are 4 pixels high from y 60: y 61 is row 0, y 65 is row 1, and y 70 is past the second
  // row's end at 68.
  EXPECT_EQ(ListBoxMouse(g, 55, 61), 0);
  EXPECT_EQ(ListBoxMouse(g, 55, 65), -1);  // row 1 refuses
  EXPECT_EQ(ListBoxMouse(g, 55, 70), -1);  // below the rows
  EXPECT_EQ(ListBoxMouse(g, 85, 61), -1);
  ClearListBox(g);
  EXPECT_EQ(g->listBox->rowCount, 0);
  // Clearing resets the count and the hit routine but leaves the draw routine in the row, so
  // rowCount alone tells which rows are in use.
  EXPECT_EQ(g->listBox->rows[0].drawText, text);
  EXPECT_EQ(g->listBox->rows[0].hit, nullptr);
  // The table holds 500 rows; nothing is written past it.
  for (int i = 0; i < kListBoxMaxRows; ++i) ASSERT_TRUE(AddListBoxRow(g, kRowSet, i, pixels, nullptr, hit));
  EXPECT_FALSE(AddListBoxRow(g, kRowSet, 500, pixels, nullptr, hit));
  EXPECT_EQ(g->listBox->rowCount, kListBoxMaxRows);
  OffsetGadget(g, 10, 10);
  // The list box carries kGadgetFixed, so moving it has no effect.
  EXPECT_EQ(g->rect, (plat::Rect{50, 60, 80, 100}));
  DeleteGadget(g);
  FreeOffscreenSurface(rows);
}

INSTANTIATE_TEST_SUITE_P(Formats, GadgetTest, ::testing::Bool(), testing::FormatName);
// Each derived fixture is a suite of its own and needs its own instantiation, or its tests would
// not run in either format.
INSTANTIATE_TEST_SUITE_P(Formats, ScrollBars, ::testing::Bool(), testing::FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, Menus, ::testing::Bool(), testing::FormatName);

}  // namespace
}  // namespace hf4
