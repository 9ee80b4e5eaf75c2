// Visual effects of the battle map: explosions, muzzle flashes, smoke, dust
// and fire played from the effect data "FXData.fx" and the animation entries
// of "Effects.azp", in three lists of running instances stepped and drawn
// once a drawn frame; and the flame-thrower streams, small textured polygons
// of "FT.azp" that ignite, burn and die.
//
// Everything read from the archive is checked when it is loaded: groups,
// definitions, counts, frame sizes and the frames' words all lie inside
// their tables and data, and a chain of child groups stops at a group that
// is already one of its own ancestors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hf4 {

struct DrawPort;
struct TexturedPolygon;

inline constexpr size_t kEffectDataSize = 142604;
inline constexpr int kEffectGroups = 42;
inline constexpr int kEffectDefinitions = 128;
inline constexpr int kEffectGroupAnimations = 8;
inline constexpr int kEffectGroupChildren = 3;
inline constexpr int kEffectMaxFrames = 64;
inline constexpr size_t kEffectGroupsOffset = 12;
inline constexpr size_t kEffectGroupSize = 13 * 4;
inline constexpr size_t kEffectDefinitionsOffset = 3340;
inline constexpr size_t kEffectDefinitionSize = 1088;
inline constexpr size_t kEffectNameSize = 28;
inline constexpr int32_t kEffectEntryMagic = 969;
// Largest side of an effect frame.
inline constexpr int kEffectFrameMaxSide = 1024;
inline constexpr int kFlameStreamSlots = 32;
// The flame textures are slots 400 + frame of kind 0 ("fl_<frame>").
inline constexpr int kFlameTextureSlot = 400;

struct EffectGroup {
  int32_t layerClass = 0;  // 0-2 list 0, 3-5 list 1, any other list 2
  int32_t animationCount = 0;
  std::array<int32_t, kEffectGroupAnimations> definitions{};
  std::array<int32_t, kEffectGroupChildren> children{-1, -1, -1};
};

struct EffectDefinition {
  std::string name;       // the animation entry of "Effects.azp"
  int32_t frameRate = 0;  // frames per 10 clock steps
  int32_t frameCount = 0;
  std::array<std::array<int32_t, 2>, kEffectMaxFrames> hotspots{};
  std::array<std::array<int32_t, 2>, kEffectMaxFrames> sizes{};  // width, height
  bool looping = false;
  bool runToEnd = false;
};

struct EffectData {
  std::array<EffectGroup, kEffectGroups> groups{};
  std::array<EffectDefinition, kEffectDefinitions> definitions{};
};

// The list a layer class plays in.
int EffectListOfClass(int32_t layerClass);

// "FXData.fx" checked: exactly its size, every group's animation count 0-8
// naming definitions 0-127, children -1 or 0-41, every definition used by a
// group with a terminated name, 0-64 frames of sizes 0-1024 and a frame rate
// of 0 or more. Nothing on any fault (`why` tells which).
std::unique_ptr<EffectData> DecodeEffectData(std::span<const uint8_t> bytes, std::string* why = nullptr);
// Whether a definition is played by some group (only those are checked).
bool IsEffectDefinitionUsed(const EffectData& data, int definition);

// An animation entry's frames: the data and one offset a frame.
struct EffectFrames {
  std::vector<uint8_t> data;
  std::vector<int32_t> offsets;
};
// An entry checked against its definition: magic 969, the data size within
// the entry, at least the definition's frame count, and each frame's
// offset + width x height x 4 within the data.
std::optional<EffectFrames> DecodeEffectEntry(std::span<const uint8_t> bytes, const EffectDefinition& definition,
                                              std::string* why = nullptr);

struct EffectAnimation {
  EffectDefinition definition;
  EffectFrames frames;
  int32_t currentFrame = 0;
};

struct EffectInstance {
  bool finished = false;
  float start = 0, end = 0, delay = 0;
  float elapsed = 0;
  int32_t animationCount = 0;
  int32_t index = 0;
  std::array<const EffectAnimation*, kEffectGroupAnimations> animations{};
  int32_t x = 0, y = 0;
  int32_t frameCounter = 0;
  int32_t lastAdvance = 0;
  bool running = false;
  bool newAnimation = false;
};

class EffectStore {
 public:
  // The battle's store (made on first use).
  static EffectStore& Get();

  // Clears the lists and the loaded animations and reads "FXData.fx" from
  // "Effects.azp"; unreadable or damaged data ends the program (text 2061).
  void Load();
  // The same from bytes at hand (tests); false when they fail the checks.
  bool LoadFromBytes(std::span<const uint8_t> bytes);
  bool loaded() const { return data_ != nullptr; }
  const EffectData* data() const { return data_.get(); }

  // The animation of a definition, read on first use; a missing or damaged
  // entry ends the program (text 2059 with its name).
  const EffectAnimation* Animation(int definition);
  // Every animation of all groups.
  void PreloadGroups();

  // A running instance of the group at map point (x, y), then its children
  // with the same arguments. Group 0 with a parameter above 1 plays group 1;
  // a group outside 0-41 is ignored.
  void SpawnEffect(int group, int x, int y, float start, float delay, int parameter);
  // Steps lists 0, 1 and 2 (each newest first), drawing onto `target` when
  // one is given, and frees the finished instances.
  void StepAndDraw(DrawPort* target, float clock, float share);
  // Frees the animations and every instance.
  void Release();

  const std::vector<EffectInstance>& List(int list) const { return lists_[static_cast<size_t>(list)]; }
  size_t InstanceCount() const;

 private:
  void Spawn(int group, int x, int y, float start, float delay, uint64_t ancestors);
  void NextAnimation(EffectInstance& instance) const;
  // False once the instance is finished.
  bool Step(EffectInstance& instance, DrawPort* target, float clock, float share);

  std::unique_ptr<EffectData> data_;
  std::array<std::unique_ptr<EffectAnimation>, kEffectDefinitions> animations_{};
  std::array<std::vector<EffectInstance>, 3> lists_{};
};

// Draws one frame's words with its top-left corner at screen (left, top) on
// a port, clipped to the battle view; the drawn rectangle is dirty. False
// when nothing was drawn.
bool DrawEffectFrame(DrawPort* port, int left, int top, const EffectAnimation& animation, int frame);

// Battle set-up, the battle's start and teardown (the store of the battle).
void LoadEffectStore();
void PreloadEffectGroups();
void FreeEffectStore();

// Flame streams.
struct FlameStream {
  int32_t x = 0, y = 0;
  TexturedPolygon* polygon = nullptr;
  int32_t state = -1;  // -1 free, 0 igniting, 1 burning, 2 dying
  int16_t firstFrame = 0, lastFrame = 0, currentFrame = 0;
  float angle = 0;
  int16_t length = 0;
};
void ResetFlameStreams();
void StartFlameStream(int x, int y, float angle, int length);
void StepFlameStreams();
void AddFlameStreamItems();
const std::array<FlameStream, kFlameStreamSlots>& FlameStreams();
int FlameStreamsUsed();

// The timing statistics the battle tick, the planner and the side commander
// keep: five blocks of ten counters and ten pairs.
struct TimingStatistics {
  std::array<std::array<int32_t, 10>, 5> counters{};
  std::array<std::array<int32_t, 2>, 10> pairs{};
};
TimingStatistics& GetTimingStatistics();
void ResetTimingStatistics();

}  // namespace hf4
