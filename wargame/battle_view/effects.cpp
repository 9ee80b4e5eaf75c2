/*
 * Decodes the effect table and its animations from the effects archive, keeps the running effects
 * in three lists and steps and draws them; it also runs flame streams as textured polygons. The
 * table must be loaded before an effect can spawn, while animations are read on first use or ahead
 * by the preload. Spawning adds an instance for a group and for its children, and each step moves
 * the instances on, draws their frames and drops the finished ones. Flame streams live in a
 * separate table of slots and reach the screen through the draw list. The free functions at the
 * end of each part are the entry points over the single store and that table.
 */
#include "wargame/battle_view/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/net/client_bound.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"

namespace hf4 {
namespace {

constexpr uint32_t kTextEffectEntryBad = 2059;
constexpr uint32_t kTextEffectDataBad = 2061;
// As a start time, this marks an effect whose animations are all run to their end; Spawn and
// NextAnimation test for exactly this value.
constexpr float kAtOnce = -1.0f;

void Say(std::string* why, const char* text) {
  if (why != nullptr) *why = text;
}

[[noreturn]] void StopWithText(uint32_t id, const std::string& name, const char* fallback) {
  const char* format = GetResString(id);
  char text[1024];
  // The resource text serves as a format only when it has a place for the name. Otherwise it is
  // printed as it stands, so a percent sign in it is not taken for a directive.
  if (format != nullptr && std::string_view(format).find("%s") != std::string_view::npos)
    std::snprintf(text, sizeof text, format, name.c_str());
  else if (format != nullptr)
    std::snprintf(text, sizeof text, "%s", format);
  else
    std::snprintf(text, sizeof text, fallback, name.c_str());
  FatalErrorExit(text);
}

// The whole entry of the effects archive; empty when it is missing or short.
std::vector<uint8_t> ReadEffectsEntry(const std::string& name) { return ReadArchiveEntry(Archive::Effects, name); }

bool SideOk(int32_t side) { return side >= 0 && side <= kEffectFrameMaxSide; }

}  // namespace

// The lists are stepped and drawn in the order 0, 1, 2, so the class decides what lies on top.
// Classes outside 0 to 5, negative ones included, go to the last list.
int EffectListOfClass(int32_t layerClass) {
  if (layerClass >= 0 && layerClass <= 2) return 0;
  if (layerClass >= 3 && layerClass <= 5) return 1;
  return 2;
}

// Looks only at the first animationCount entries of a group; numbers left in the slots behind them
// do not count as use.
bool IsEffectDefinitionUsed(const EffectData& data, int definition) {
  for (const EffectGroup& group : data.groups)
    for (int i = 0; i < group.animationCount; ++i)
      if (group.definitions[static_cast<size_t>(i)] == definition) return true;
  return false;
}

// Reads the groups before the definitions, because a definition is checked only if a group uses
// it. A failed check gives null, with the reason in `why` when the caller passed one.
std::unique_ptr<EffectData> DecodeEffectData(std::span<const uint8_t> bytes, std::string* why) {
  if (bytes.size() != kEffectDataSize) {
    Say(why, "the effect data is not 142604 bytes");
    return nullptr;
  }
  auto data = std::make_unique<EffectData>();
  plat::ByteReader r(bytes);
  r.Seek(kEffectGroupsOffset);
  for (EffectGroup& group : data->groups) {
    group.layerClass = r.i32();
    group.animationCount = r.i32();
    for (int32_t& d : group.definitions) d = r.i32();
    for (int32_t& c : group.children) c = r.i32();
    // Checked before the loop below, which uses the count to index the group's fixed array.
    if (group.animationCount < 0 || group.animationCount > kEffectGroupAnimations) {
      Say(why, "a group's animation count is outside 0-8");
      return nullptr;
    }
    for (int i = 0; i < group.animationCount; ++i) {
      const int32_t d = group.definitions[static_cast<size_t>(i)];
      if (d < 0 || d >= kEffectDefinitions) {
        Say(why, "a group names a definition outside 0-127");
        return nullptr;
      }
    }
    for (int32_t c : group.children)
      if (c != -1 && (c < 0 || c >= kEffectGroups)) {
        Say(why, "a group names a child outside 0-41");
        return nullptr;
      }
  }
  for (int n = 0; n < kEffectDefinitions; ++n) {
    EffectDefinition& def = data->definitions[static_cast<size_t>(n)];
    const size_t at = kEffectDefinitionsOffset + kEffectDefinitionSize * static_cast<size_t>(n);
    // Records have a fixed size, so each one is found from its number and its fields from fixed
    // offsets inside it.
    r.Seek(at);
    const std::span<const uint8_t> name = r.Span(kEffectNameSize);
    def.frameRate = r.i32();
    def.frameCount = r.i32();
    r.Seek(at + 44);
    // Values in braces are read from left to right, so the first number is the x offset and the
    // second the y offset.
    for (auto& h : def.hotspots) h = {r.i32(), r.i32()};
    r.Seek(at + 572);
    for (auto& s : def.sizes) s = {r.i32(), r.i32()};
    r.Seek(at + 1084);
    def.looping = r.u8() != 0;
    def.runToEnd = r.u8() != 0;
    const auto end = std::find(name.begin(), name.end(), uint8_t{0});
    def.name.assign(name.begin(), end);
    // Unused definitions stay as read and unchecked, so odd contents in them do not reject the
    // whole table.
    if (!IsEffectDefinitionUsed(*data, n)) continue;
    if (end == name.end()) {
      Say(why, "a definition's entry name is not terminated");
      return nullptr;
    }
    // The upper limit protects the loop below and later the drawing, which index the sizes and
    // hotspots by frame.
    if (def.frameCount < 0 || def.frameCount > kEffectMaxFrames || def.frameRate < 0) {
      Say(why, "a definition's frame count or rate is outside its range");
      return nullptr;
    }
    for (int f = 0; f < def.frameCount; ++f) {
      const auto& s = def.sizes[static_cast<size_t>(f)];
      if (!SideOk(s[0]) || !SideOk(s[1])) {
        Say(why, "a frame's size is outside 0-1024");
        return nullptr;
      }
    }
  }
  if (r.failed()) {
    Say(why, "the effect data is short");
    return nullptr;
  }
  return data;
}

// The entry is three numbers (magic, data size, frame count), one offset per frame and then the
// pixel data. Nothing is returned unless each frame the definition plays lies wholly inside that
// data.
std::optional<EffectFrames> DecodeEffectEntry(std::span<const uint8_t> bytes, const EffectDefinition& definition,
                                              std::string* why) {
  plat::ByteReader r(bytes);
  const int32_t magic = r.i32();
  const int32_t dataSize = r.i32();
  const int32_t count = r.i32();
  if (r.failed() || magic != kEffectEntryMagic) {
    Say(why, "the entry's magic is not 969");
    return std::nullopt;
  }
  // Tested before the offsets are sized by this count, so a damaged entry cannot ask for a huge
  // table. More frames than the definition needs are accepted.
  if (count < definition.frameCount || count < 0 || count > kEffectMaxFrames) {
    Say(why, "the entry holds fewer frames than its definition or more than 64");
    return std::nullopt;
  }
  EffectFrames frames;
  frames.offsets.resize(static_cast<size_t>(count));
  for (int32_t& offset : frames.offsets) offset = r.i32();
  // Compared with what is left after the offset table, since the data follows it directly.
  if (dataSize < 0 || r.failed() || static_cast<size_t>(dataSize) > r.remaining()) {
    Say(why, "the entry is short");
    return std::nullopt;
  }
  const std::span<const uint8_t> data = r.Span(static_cast<size_t>(dataSize));
  for (int f = 0; f < definition.frameCount; ++f) {
    const auto& s = definition.sizes[static_cast<size_t>(f)];
    const int64_t offset = frames.offsets[static_cast<size_t>(f)];
    // Four bytes a pixel, so a frame of 32 by 20 needs 2560 bytes. The sum is made in 64 bits,
    // where an offset near the 32-bit limit cannot wrap round and pass the test.
    const int64_t need = int64_t{s[0]} * s[1] * 4;
    if (offset < 0 || offset + need > dataSize) {
      Say(why, "a frame lies outside the entry's data");
      return std::nullopt;
    }
  }
  frames.data.assign(data.begin(), data.end());
  return frames;
}

EffectStore& EffectStore::Get() {
  static EffectStore store;
  return store;
}

// Releases the old contents first, instances included, so after a failure the store is empty and
// spawning does nothing.
bool EffectStore::LoadFromBytes(std::span<const uint8_t> bytes) {
  Release();
  data_ = DecodeEffectData(bytes);
  if (data_ == nullptr) return false;
  // Room for the busiest battles, so that spawning allocates nothing.
  for (auto& list : lists_) list.reserve(256);
  return true;
}

void EffectStore::Load() {
  const std::vector<uint8_t> bytes = ReadEffectsEntry("FXData.fx");
  // Does not return on damaged data: the program ends with a message.
  if (!LoadFromBytes(bytes)) StopWithText(kTextEffectDataBad, "FXData.fx", "The effect data (%s) is missing or damaged.");
}

// Reads an animation once and keeps it. Null means no table or a number out of range; a missing or
// damaged entry ends the program instead. The pointer holds until Release, and instances rely on
// that.
const EffectAnimation* EffectStore::Animation(int definition) {
  if (data_ == nullptr || definition < 0 || definition >= kEffectDefinitions) return nullptr;
  std::unique_ptr<EffectAnimation>& slot = animations_[static_cast<size_t>(definition)];
  if (slot != nullptr) return slot.get();
  const EffectDefinition& def = data_->definitions[static_cast<size_t>(definition)];
  const std::vector<uint8_t> bytes = ReadEffectsEntry(def.name);
  std::optional<EffectFrames> frames = DecodeEffectEntry(bytes, def);
  if (!frames) StopWithText(kTextEffectEntryBad, def.name, "The effect animation %s is missing or damaged.");
  slot = std::make_unique<EffectAnimation>();
  slot->definition = def;
  slot->frames = std::move(*frames);
  return slot.get();
}

// Reads the archive entries ahead of time, so that the first spawn of a group does not have to.
void EffectStore::PreloadGroups() {
  if (data_ == nullptr) return;
  for (const EffectGroup& group : data_->groups)
    for (int i = 0; i < group.animationCount; ++i) Animation(group.definitions[static_cast<size_t>(i)]);
}

void EffectStore::SpawnEffect(int group, int x, int y, float start, float delay, int parameter) {
  // Group 0 has a variant: with a parameter above 1, group 1 is spawned in its place. Other groups
  // ignore the parameter.
  if (group == 0 && parameter > 1) group = 1;
  Spawn(group, x, y, start, delay, 0);
}

void EffectStore::Spawn(int group, int x, int y, float start, float delay, uint64_t ancestors) {
  // Group numbers come from the database (a vehicle's flash number) and the
  // file's child lists; a child that leads back to an ancestor would spawn
  // without end.
  if (data_ == nullptr || group < 0 || group >= kEffectGroups) return;
  // One bit per group, which fits because group numbers end at 41. The mask holds only the groups
  // on the path down to this one, so two branches may still spawn the same child.
  const uint64_t bit = uint64_t{1} << group;
  if ((ancestors & bit) != 0) return;
  const EffectGroup& g = data_->groups[static_cast<size_t>(group)];
  EffectInstance instance;
  instance.x = x;
  instance.y = y;
  instance.start = start;
  instance.delay = delay;
  instance.end = start + delay;
  instance.animationCount = g.animationCount;
  // All animations are fetched now, so Step works with ready pointers.
  for (int i = 0; i < g.animationCount; ++i)
    instance.animations[static_cast<size_t>(i)] = Animation(g.definitions[static_cast<size_t>(i)]);
  instance.newAnimation = true;
  // A group without animations is finished from the start and goes at the next step, but its
  // children below are still spawned. The test also keeps the next line from reading an animation
  // that is not there.
  instance.finished = g.animationCount == 0;
  // A running animation is not cut short by the delay or the end time; Step leaves it only after
  // its last frame.
  instance.running =
      !instance.finished && (instance.animations[0]->definition.runToEnd || start == kAtOnce);
  lists_[static_cast<size_t>(EffectListOfClass(g.layerClass))].push_back(instance);
  for (int32_t child : g.children)
    if (child != -1) Spawn(child, x, y, start, delay, ancestors | bit);
}

// Elapsed time goes on across animations, so the last advance is set to the present moment and the
// new animation counts its frames from there.
void EffectStore::NextAnimation(EffectInstance& instance) const {
  ++instance.index;
  instance.newAnimation = true;
  instance.frameCounter = 0;
  instance.lastAdvance = static_cast<int32_t>(instance.elapsed);
  if (instance.index >= instance.animationCount) {
    instance.finished = true;
    return;
  }
  instance.running = instance.animations[static_cast<size_t>(instance.index)]->definition.runToEnd ||
                     instance.start == kAtOnce;
}

// Adds the time share, moves to the next animation if the time is up, works out the frame and
// draws it. The result is false once the instance is finished; StepAndDraw removes it afterwards.
bool EffectStore::Step(EffectInstance& instance, DrawPort* target, float clock, float share) {
  if (instance.finished) return false;
  instance.elapsed += share;
  if (!instance.running && (instance.elapsed >= instance.delay || clock >= instance.end)) {
    NextAnimation(instance);
    if (instance.finished) return false;
  }
  const EffectAnimation* animation = instance.animations[static_cast<size_t>(instance.index)];
  // A new animation shows its first frame for this step before time begins to move it.
  if (!instance.newAnimation) {
    // The rate is in frames a second and the time in tenths of a second, hence the factor: rate 12
    // over 3 units gives 3.6, so 3 frames.
    const auto frames = static_cast<int32_t>(static_cast<float>(animation->definition.frameRate) * 0.1f *
                                             (instance.elapsed - static_cast<float>(instance.lastAdvance)));
    // With less than a whole frame the last advance stays put, so the time adds up: at rate 5 one
    // unit is half a frame and the second completes it.
    if (frames >= 1) {
      instance.frameCounter += frames;
      instance.lastAdvance = static_cast<int32_t>(instance.elapsed);
    }
  }
  int frame = instance.frameCounter;
  // An animation without frames ends the instance, which also keeps the remainder below from
  // dividing by zero.
  if (animation->definition.frameCount <= 0) {
    instance.finished = true;
    return false;
  }
  if (frame >= animation->definition.frameCount) {
    if (animation->definition.looping) {
      // Only the local number wraps; the counter runs on. Counter 13 in an animation of 8 frames
      // shows frame 5.
      frame %= animation->definition.frameCount;
    } else {
      // The next animation begins in the same step at frame 0, so no step is left without a
      // picture between the two.
      NextAnimation(instance);
      if (instance.finished) return false;
      animation = instance.animations[static_cast<size_t>(instance.index)];
      frame = 0;
      if (animation->definition.frameCount <= 0) {
        instance.finished = true;
        return false;
      }
    }
  }
  // Without a target the effects still age, only unseen.
  if (target != nullptr) {
    const auto& size = animation->definition.sizes[static_cast<size_t>(frame)];
    const auto& hot = animation->definition.hotspots[static_cast<size_t>(frame)];
    // The hotspot is the point of the frame that sits on the effect's map position, and it can
    // differ from frame to frame.
    plat::Rect place = plat::Rect::XYWH(instance.x - hot[0], instance.y - hot[1], size[0], size[1]);
    MapToViewRect(&place);
    DrawEffectFrame(target, place.left, place.top, *animation, frame);
  }
  instance.newAnimation = false;
  return true;
}

void EffectStore::StepAndDraw(DrawPort* target, float clock, float share) {
  for (auto& list : lists_) {
    // Newest first, as the lists push at their head.
    for (size_t i = list.size(); i-- > 0;) Step(list[i], target, clock, share);
    // Finished instances go after the loop, as removing them inside it would shift the indices
    // still to be visited.
    std::erase_if(list, [](const EffectInstance& e) { return e.finished; });
  }
}

// Instances hold pointers to the animations, so both must be dropped together.
void EffectStore::Release() {
  for (auto& slot : animations_) slot.reset();
  for (auto& list : lists_) list.clear();
  data_.reset();
}

size_t EffectStore::InstanceCount() const { return lists_[0].size() + lists_[1].size() + lists_[2].size(); }

// Returns false for a frame outside the definition or one with no area. The offset used here was
// checked against the data by DecodeEffectEntry.
bool DrawEffectFrame(DrawPort* port, int left, int top, const EffectAnimation& animation, int frame) {
  if (frame < 0 || frame >= animation.definition.frameCount) return false;
  const auto& size = animation.definition.sizes[static_cast<size_t>(frame)];
  TerrainImage image;
  image.width = size[0];
  image.height = size[1];
  image.words = animation.frames.data.data() + animation.frames.offsets[static_cast<size_t>(frame)];
  return image.width > 0 && image.height > 0 && DrawBlendImage(port, left, top, image);
}

void LoadEffectStore() { EffectStore::Get().Load(); }
void PreloadEffectGroups() { EffectStore::Get().PreloadGroups(); }
void FreeEffectStore() { EffectStore::Get().Release(); }

void SpawnEffect(int group, int x, int y, float start, float duration, int parameter) {
  EffectStore::Get().SpawnEffect(group, x, y, start, duration, parameter);
}

void StepAndDrawEffects(DrawPort* target, float share) {
  EffectStore::Get().StepAndDraw(target, static_cast<float>(BattleTime), share);
}

// Flame streams.
namespace {

std::array<FlameStream, kFlameStreamSlots> g_flames;
// One more than the highest slot that may hold a live stream, so the step and draw loops can stop
// there. Streams may end below it, and those free slots have state -1.
int g_flamesUsed = 0;

void ShowFlameFrame(FlameStream& stream) {
  if (stream.polygon != nullptr) stream.polygon->texture = GetVehicleTexture(kFlameTextureSlot + stream.currentFrame, 0);
}

}  // namespace

const std::array<FlameStream, kFlameStreamSlots>& FlameStreams() { return g_flames; }
int FlameStreamsUsed() { return g_flamesUsed; }

void ResetFlameStreams() {
  // A slot owns its polygon, which must be freed before the slot is overwritten.
  for (FlameStream& stream : g_flames) {
    if (stream.polygon != nullptr) FreeTexturedPolygon(stream.polygon);
    stream = FlameStream{};
  }
  g_flamesUsed = 0;
}

void StartFlameStream(int x, int y, float angle, int length) {
  // Sent before a slot is looked for, so the message goes out even if this machine's table is
  // full. In that case no stream starts here.
  if (net_IsHost()) net_BroadcastFlameStream(x, y, angle, length);
  for (int i = 0; i < kFlameStreamSlots; ++i) {
    FlameStream& stream = g_flames[static_cast<size_t>(i)];
    if (stream.state != -1) continue;
    stream.polygon = NewTexturedPolygon(kFlameTextureSlot, 0);
    stream.x = x;
    stream.y = y;
    // Adds a quarter turn, in radians, to the caller's angle before the polygon uses it.
    stream.angle = angle + 1.5707964f;
    stream.state = 0;
    stream.firstFrame = 0;
    stream.lastFrame = 3;
    stream.currentFrame = 0;
    stream.length = static_cast<int16_t>(std::clamp(length, -32768, 32767));
    ShowFlameFrame(stream);
    g_flamesUsed = std::max(g_flamesUsed, i + 1);
    return;
  }
}

// A stream plays 20 frames in three phases: 0 to 3, 4 to 16 and 17 to 19. Passing the last frame
// of a phase sets up the next one, and after the third the polygon is freed and the slot becomes
// free.
void StepFlameStreams() {
  for (int i = 0; i < g_flamesUsed; ++i) {
    FlameStream& stream = g_flames[static_cast<size_t>(i)];
    if (stream.state == -1) continue;
    ++stream.currentFrame;
    if (stream.currentFrame > stream.lastFrame) {
      if (stream.state == 0) {
        stream.state = 1;
        stream.firstFrame = stream.currentFrame = 4;
        stream.lastFrame = 16;
      } else if (stream.state == 1) {
        stream.state = 2;
        stream.firstFrame = stream.currentFrame = 17;
        stream.lastFrame = 19;
      } else {
        if (stream.polygon != nullptr) FreeTexturedPolygon(stream.polygon);
        stream = FlameStream{};
        // Lowers the bound only when the topmost slot ends; a gap lower down waits for
        // StartFlameStream, which takes the first free slot.
        if (i == g_flamesUsed - 1) --g_flamesUsed;
        continue;
      }
    }
    ShowFlameFrame(stream);
  }
}

void AddFlameStreamItems() {
  for (int i = 0; i < g_flamesUsed; ++i) {
    FlameStream& stream = g_flames[static_cast<size_t>(i)];
    if (stream.state == -1 || stream.polygon == nullptr) continue;
    stream.polygon->scaleX = 1.0f;
    // Length is in hundredths of the texture's own size, so 250 stretches it 2.5 times.
    stream.polygon->scaleY = static_cast<float>(stream.length) * 0.01f;
    stream.polygon->angle = stream.angle;
    // Any facing stays inside a square of the stream's reach.
    const int reach = std::max<int>(std::abs(stream.length), 64) + 2;
    AddPolygonItem(stream.polygon, plat::Rect{-reach, -reach, reach, reach}, 6, stream.x, stream.y, 0);
  }
}

TimingStatistics& GetTimingStatistics() {
  static TimingStatistics statistics;
  return statistics;
}

void ResetTimingStatistics() { GetTimingStatistics() = TimingStatistics{}; }

}  // namespace hf4

namespace hf4 {

// Start-up's name for the reset of the timing statistics.
void ResetEffectCounters() { ResetTimingStatistics(); }

}  // namespace hf4
