// The visual effects: the effect data and animation entries checked as they
// load (the demo's and damaged ones), spawning with children and the loops
// a damaged file could make, instance stepping, the flame streams, and the
// frames blended onto the view in both pixel forms against golden images.
#include "wargame/battle_view/effects.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/lib/hf4_azp_writer.h"
#include "tools/lib/hf4_effects_writer.h"
#include "wargame/battle_view/blend_codes.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace effects_checks {

[[noreturn]] void ThrowEffectFatal(std::string_view text) { throw std::runtime_error(std::string(text)); }

void Patch(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + size_t(i)) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}
size_t GroupAt(int group, int field) { return kEffectGroupsOffset + kEffectGroupSize * size_t(group) + 4 * size_t(field); }
size_t DefinitionAt(int definition) { return kEffectDefinitionsOffset + kEffectDefinitionSize * size_t(definition); }

std::vector<uint8_t> DemoData() { return demo::BuildEffectData(demo::DemoEffectGroups(), demo::DemoEffectAnimations()); }

// A group of the given animations (definition numbers) and children.
void SetGroup(std::vector<uint8_t>& bytes, int group, std::vector<int> definitions, std::vector<int> children,
              int layer = 0) {
  Patch(bytes, GroupAt(group, 0), layer);
  Patch(bytes, GroupAt(group, 1), int32_t(definitions.size()));
  for (size_t i = 0; i < definitions.size(); ++i) Patch(bytes, GroupAt(group, 2 + int(i)), definitions[i]);
  for (int i = 0; i < 3; ++i) Patch(bytes, GroupAt(group, 10 + i), i < int(children.size()) ? children[size_t(i)] : -1);
}

class EffectData : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InitFolderTable();
    ASSERT_EQ(FindOrAddFolder(nullptr, temp_.path(), &folder_), kFileOk);
    SetFatalExitHook(&ThrowEffectFatal);
  }
  void TearDown() override {
    EffectStore::Get().Release();
    ResetFlameStreams();
    FreeVehicleTextures();
    SetArchiveForTest(Archive::Effects, nullptr);
    SetArchiveForTest(Archive::FT, nullptr);
    SetFatalExitHook(nullptr);
    FreeFolderId(folder_);
    ShellTest::TearDown();
  }
  void UseArchive(Archive which, const char* file, const std::vector<demo::AzpEntry>& entries) {
    testing::WriteFile(temp_ / file, demo::WriteAzpArchive(entries));
    SetArchiveForTest(which, std::make_unique<ZFile>(*folder_, file));
  }
  // The demo archive with FXData.fx replaced.
  void UseData(const std::vector<uint8_t>& data) {
    std::vector<demo::AzpEntry> entries = demo::DemoEffectArchive();
    entries[0].data = data;
    // A file of its own each time: an archive's entries are read once.
    const std::string name = "Effects" + std::to_string(++archives_) + ".azp";
    UseArchive(Archive::Effects, name.c_str(), entries);
  }
  std::string FatalOf(void (*run)()) {
    try {
      run();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return {};
  }
  FolderIdPtr folder_;
  int archives_ = 0;
};

TEST_F(EffectData, TheDemoDataAndEveryEntryLoad) {
  const std::vector<uint8_t> bytes = DemoData();
  ASSERT_EQ(bytes.size(), kEffectDataSize);
  const auto data = DecodeEffectData(bytes);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->groups[41].animationCount, 0);
  EXPECT_EQ(data->groups[1].children[0], 10);
  // The bytes the battle view does not read are zero.
  for (size_t i : {size_t{0}, size_t{11}, size_t{2196}, size_t{3339}}) EXPECT_EQ(bytes[i], 0) << i;
  UseArchive(Archive::Effects, "Effects.azp", demo::DemoEffectArchive());
  EffectStore& store = EffectStore::Get();
  store.Load();
  store.PreloadGroups();
  for (int d = 0; d < kEffectDefinitions; ++d)
    if (IsEffectDefinitionUsed(*store.data(), d)) {
      EXPECT_NE(store.Animation(d), nullptr) << d;
    }
  // Every blend-code class is in the demo's pixels.
  bool opaque = false, blended = false, transparent = false, shade = false;
  for (const demo::EffectAnimationSpec& a : demo::DemoEffectAnimations())
    for (const auto& frame : a.frames)
      for (uint32_t w : frame) {
        const uint32_t code = w >> 24;
        opaque |= code == 0, blended |= code >= 1 && code <= 31, transparent |= code == 32, shade |= code > 32;
      }
  EXPECT_TRUE(opaque && blended && transparent && shade);
}

TEST_F(EffectData, DamagedTablesAreRefusedWithoutReadingOutsideThem) {
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  } const cases[] = {
      {"nine animations", GroupAt(4, 1), 9},
      {"a negative count", GroupAt(4, 1), -1},
      {"definition 128", GroupAt(4, 2), 128},
      {"definition -1", GroupAt(4, 2), -1},
      {"child 42", GroupAt(4, 10), 42},
      {"child -2", GroupAt(4, 11), -2},
      {"65 frames", DefinitionAt(23) + 32, 65},
      {"a negative rate", DefinitionAt(23) + 28, -5},
      {"a frame 2000 wide", DefinitionAt(23) + 572, 2000},
      {"a negative height", DefinitionAt(23) + 576, -1},
      {"an unterminated name", DefinitionAt(23) + 24, 0x41414141},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = DemoData();
    Patch(bytes, c.at, c.value);
    if (c.at == DefinitionAt(23) + 24)
      for (size_t i = 0; i < kEffectNameSize; ++i) bytes[DefinitionAt(23) + i] = 'A';
    std::string why;
    EXPECT_EQ(DecodeEffectData(bytes, &why), nullptr) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // An unused definition may hold anything.
  std::vector<uint8_t> bytes = DemoData();
  Patch(bytes, DefinitionAt(100) + 32, 5000);
  EXPECT_NE(DecodeEffectData(bytes), nullptr);
  bytes.pop_back();
  EXPECT_EQ(DecodeEffectData(bytes), nullptr);
}

TEST_F(EffectData, DamagedEntriesAreRefused) {
  const demo::EffectAnimationSpec spec = demo::DemoEffectAnimations()[4];
  const std::vector<uint8_t> good = demo::BuildEffectEntry(spec);
  const auto data = DecodeEffectData(DemoData());
  ASSERT_NE(data, nullptr);
  const EffectDefinition& def = data->definitions[4];
  ASSERT_TRUE(DecodeEffectEntry(good, def));
  const size_t frames = spec.frames.size();
  auto with = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = good;
    Patch(b, at, value);
    return b;
  };
  std::vector<uint8_t> shortData = good;
  shortData.resize(good.size() - 1);
  const std::vector<uint8_t> cases[] = {
      with(0, 970),                                // magic
      with(4, int32_t(good.size())),               // data size past the entry
      with(8, int32_t(frames) - 1),                // fewer frames than the definition
      with(8, 65),                                 // more than 64
      with(12 + 4 * (frames - 1), int32_t(good.size())),  // the last frame outside the data
      with(12, -4),                                // a negative offset
      shortData,
      {1, 2, 3},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(DecodeEffectEntry(cases[i], def)) << "case " << i;
}

TEST_F(EffectData, MissingOrDamagedDataStopsTheBattleWithItsText) {
  UseArchive(Archive::Effects, "Effects.azp", {});
  EXPECT_NE(FatalOf([] { EffectStore::Get().Load(); }), "");
  std::vector<demo::AzpEntry> entries = demo::DemoEffectArchive();
  entries[5].data[0] = 0;  // "Dust": magic 969 no more
  UseArchive(Archive::Effects, "Effects.azp", entries);
  EffectStore::Get().Load();
  const std::string text = FatalOf([] { EffectStore::Get().PreloadGroups(); });
  EXPECT_NE(text.find("Dust"), std::string::npos) << text;
}

TEST_F(EffectData, SpawningPlaysTheGroupAndItsChildrenAndStopsAtLoops) {
  std::vector<uint8_t> bytes = DemoData();
  SetGroup(bytes, 20, {2}, {21});
  SetGroup(bytes, 21, {4}, {20, 21});  // back to its parent and itself
  UseData(bytes);
  EffectStore& store = EffectStore::Get();
  store.Load();
  // Group 0 with parameter 2 is group 1: its large explosion and the
  // children 10 (smoke) and 8 (dust).
  store.SpawnEffect(0, 100, 100, -1.0f, -1.0f, 2);
  ASSERT_EQ(store.InstanceCount(), 3u);
  EXPECT_EQ(store.List(1).at(0).animations[0]->definition.name, "ExplLarge");
  EXPECT_EQ(store.List(2).at(0).animations[0]->definition.name, "SmokePuff");
  EXPECT_EQ(store.List(0).at(0).animations[0]->definition.name, "Dust");
  store.SpawnEffect(0, 100, 100, -1.0f, -1.0f, 1);
  EXPECT_EQ(store.List(1).back().animations[0]->definition.name, "ExplSmall");
  // Groups outside the file's are ignored (a vehicle's flash number can
  // name one up to 266); the empty group finishes at once.
  const size_t before = store.InstanceCount();
  for (int group : {-1, 42, 266}) store.SpawnEffect(group, 0, 0, -1.0f, -1.0f, 0);
  EXPECT_EQ(store.InstanceCount(), before);
  store.SpawnEffect(41, 0, 0, -1.0f, -1.0f, 0);
  EXPECT_TRUE(store.List(0).back().finished);
  // 20 -> 21 -> (20, 21 are ancestors): two instances.
  const size_t beforeLoop = store.InstanceCount();
  store.SpawnEffect(20, 0, 0, -1.0f, -1.0f, 0);
  EXPECT_EQ(store.InstanceCount(), beforeLoop + 2);
}

// Steps of one instance of a custom group until it is freed.
struct StepCase {
  const char* what;
  float start, delay;
  bool looping, runToEnd;
  int steps;  // steps until freed; -1 never (within 500)
};

TEST_F(EffectData, InstancesStepAsTheirStartDelayAndFlagsSay) {
  const StepCase cases[] = {
      // Two 8-frame animations at rate 10 (one frame a step): 8 + 8 steps.
      {"at once runs every animation to its end", -1.0f, -1.0f, false, false, 16},
      {"a running looping animation never ends", -1.0f, -1.0f, true, false, -1},
      {"a waiting looping animation ends when its delay has passed", 0.0f, 30.0f, true, false, 31},
      {"run-to-end plays through", 0.0f, 30.0f, false, true, 16},
  };
  for (const StepCase& c : cases) {
    std::vector<uint8_t> bytes = DemoData();
    SetGroup(bytes, 30, {2, 2}, {});
    Patch(bytes, DefinitionAt(2) + 28, 10);
    bytes[DefinitionAt(2) + 1084] = c.looping ? 1 : 0;
    bytes[DefinitionAt(2) + 1085] = c.runToEnd ? 1 : 0;
    UseData(bytes);
    EffectStore& store = EffectStore::Get();
    store.Load();
    store.SpawnEffect(30, 0, 0, c.start, c.delay, 0);
    ASSERT_EQ(store.InstanceCount(), 1u);
    EXPECT_EQ(store.List(0)[0].animations[0]->definition.looping, c.looping) << c.what;
    int steps = 0;
    while (store.InstanceCount() > 0 && steps < 500) {
      store.StepAndDraw(nullptr, 0.0f, 1.0f);
      ++steps;
    }
    EXPECT_EQ(store.InstanceCount() > 0 ? -1 : steps, c.steps) << c.what;
  }
}

TEST_F(EffectData, FramesAdvanceByRateTimesATenthOfTheElapsedSteps) {
  std::vector<uint8_t> bytes = DemoData();
  SetGroup(bytes, 30, {1}, {});
  Patch(bytes, DefinitionAt(1) + 28, 25);  // 2.5 frames a step
  UseData(bytes);
  EffectStore& store = EffectStore::Get();
  store.Load();
  store.SpawnEffect(30, 0, 0, -1.0f, -1.0f, 0);
  const int expected[] = {0, 5, 7, 9};  // the first step only shows frame 0
  for (int want : expected) {
    store.StepAndDraw(nullptr, 0.0f, 1.0f);
    ASSERT_EQ(store.InstanceCount(), 1u);
    EXPECT_EQ(store.List(0)[0].frameCounter, want);
  }
}

TEST_F(EffectData, FlameStreamsIgniteBurnAndDieAndThe33rdShowsNoFlame) {
  UseArchive(Archive::FT, "FT.azp", demo::DemoFlameArchive());
  ResetFlameStreams();
  StartFlameStream(10, 20, 0.0f, 150);
  const FlameStream& s = FlameStreams()[0];
  ASSERT_EQ(s.state, 0);
  ASSERT_NE(s.polygon, nullptr);
  ASSERT_NE(s.polygon->texture, nullptr);
  EXPECT_TRUE(s.polygon->texture->loaded());
  struct Seen {
    int state, first, last, frame;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < 21; ++i) {
    StepFlameStreams();
    seen.push_back({s.state, s.firstFrame, s.lastFrame, s.currentFrame});
  }
  EXPECT_EQ(seen[2].state, 0);
  EXPECT_EQ(seen[3].state, 1);
  EXPECT_EQ(seen[3].first, 4);
  EXPECT_EQ(seen[3].last, 16);
  EXPECT_EQ(seen[15].state, 1);
  EXPECT_EQ(seen[16].state, 2);
  EXPECT_EQ(seen[16].frame, 17);
  EXPECT_EQ(seen[18].state, 2);
  EXPECT_EQ(seen[19].state, -1);
  EXPECT_EQ(FlameStreamsUsed(), 0);
  for (int i = 0; i < kFlameStreamSlots + 1; ++i) StartFlameStream(i, 0, 0.0f, 100);
  EXPECT_EQ(FlameStreamsUsed(), kFlameStreamSlots);
  for (const FlameStream& f : FlameStreams()) EXPECT_NE(f.x, kFlameStreamSlots);
}

// Frames on the view surface in both forms.
class EffectFrames : public testing::ViewTest {};

TEST_P(EffectFrames, EveryBlendClassAndTheClipAtTheViewsLeftAndTop) {
  // A 12 x 10 frame: columns of codes 0, 1, 16, 31, 32, 33, 48, 63, 255 and
  // bright colours, so that the blends reach the channels' largest values.
  const uint32_t codes[] = {0, 1, 16, 31, 32, 33, 48, 63, 255, 0, 8, 24};
  EffectAnimation a;
  a.definition.frameCount = 1;
  a.definition.sizes[0] = {12, 10};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint32_t w = BlendWord(uint32_t(31 - y), uint32_t(63 - 5 * y), uint32_t(x * 2), codes[x]);
      for (int k = 0; k < 4; ++k) a.frames.data.push_back(static_cast<uint8_t>(w >> (8 * k)));
    }
  a.frames.offsets = {0};
  constexpr int kW = 40, kH = 30;
  testing::PaintViewCorner(kW, kH, is555());
  const plat::Rect view = GetViewGeometry().view;
  // One whole, one cut at the view's left and top: cut, not shifted.
  EXPECT_TRUE(DrawEffectFrame(GetBattleViewPort(), view.left + 20, view.top + 14, a, 0));
  EXPECT_TRUE(DrawEffectFrame(GetBattleViewPort(), view.left - 5, view.top - 4, a, 0));
  EXPECT_FALSE(DrawEffectFrame(GetBattleViewPort(), view.left - 12, view.top, a, 0));
  EXPECT_FALSE(DrawEffectFrame(GetBattleViewPort(), view.left, view.top, a, 1));
  ASSERT_EQ(view.left, 0);
  ASSERT_EQ(view.top, 0);
  testing::ExpectGolden(testing::ViewCorner(kW, kH), kW, kH, is555(), "effect_frame_codes");
}

INSTANTIATE_TEST_SUITE_P(Formats, EffectFrames, ::testing::Bool(), testing::FormatName);

}  // namespace effects_checks
}  // namespace hf4
