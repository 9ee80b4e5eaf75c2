// Effects: the standard types, explosions and their fragment sprays, event
// boxes, debris of broken parts, dust, remains, canopies and outfits, and
// the ground's answer to steps and impacts by its material.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "shooter/net/messages.h"
#include "shooter/world/tests/effects_world.h"

namespace ks2 {
namespace effects_test_checks {
namespace {

using effects_world::E;
using round_world::kUnit;
using round_world::Units;

// The tests drive the effect functions through a shared world fixture and judge them by what they
// leave behind: fragments in round_Ring, entries in world_Blasts and world_EventBoxes, records in
// the temps table, and the text lines collected in E().lines. Inputs such as ground kind and water
// height are set through E() before the call under test. These stores keep their contents between
// calls within a test, so a loop over cases has to empty whichever ones it counts before the next
// case. Many tests run a table of cases, with SCOPED_TRACE or a streamed value naming the row that
// failed.
class EffectsTest : public effects_world::EffectsWorld {
 protected:
  // The velocities and headings of the live fragments, in ring order.
  std::vector<std::array<int64_t, 4>> Pattern() {
    // Keeps the top 16 bits of the heading, since a heading that travelled as a 16-bit angle comes
    // back without its low half. The velocities are compared in full.
    std::vector<std::array<int64_t, 4>> out;
    // A slot counts as live while thinkDelay is above zero, so the flag alone is not enough to
    // select it.
    for (const DCB& r : round_Ring.rounds)
      if ((r.flags & kRoundFragment) && r.thinkDelay > 0) out.push_back({r.vx, r.vy, r.vz, r.heading >> 16});
    return out;
  }
  void ClearRounds() {
    // Blasts live outside the round ring and need their own call. Event boxes, temps and recorded
    // lines are left alone, so a test that counts those must reset them itself.
    round_InitMission();
    world_ClearBlasts();
  }
};

TEST_F(EffectsTest, StandardEffectsComeFromTheTableAndNumbersOutsideItAreRefused) {
  // With a count of 28 the accepted numbers are 1 to 27. Zero is refused like a number past the
  // end.
  EXPECT_EQ(effect_StandardCount(), 28);
  DCB* smoke = dcb_SpawnEffect(3, Units(1), Units(2), Units(3));
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->itemDef->id, 7013);
  EXPECT_EQ(smoke->life, 60);
  // The scale is drawn at random, so the test checks a range: 0x8000 up to but not including
  // 0x18000, which is 0.5 to 1.5 times 0x10000.
  EXPECT_GE(smoke->scale, 0x8000);
  EXPECT_LT(smoke->scale, 0x18000);
  EXPECT_EQ(smoke->x, Units(1));
  const struct {
    int effect;
    int32_t id;
  } named[] = {{1, 7016}, {5, 7001}, {16, 7012}, {19, 7030}, {20, 7023}, {23, 7044}, {24, 5311}, {27, 5312}};
  for (const auto& n : named) {
    DCB* d = dcb_SpawnEffect(n.effect, 0, 0, 0);
    ASSERT_NE(d, nullptr) << n.effect;
    EXPECT_EQ(d->itemDef->id, n.id) << n.effect;
  }
  // Taken after the successful spawns, so the comparison below shows that a refused number returns
  // null without using up a temp record.
  const int before = world_Tables.count[kTemps];
  for (int refused : {-1, 0, 28, 255, 100000}) EXPECT_EQ(dcb_SpawnEffect(refused, 0, 0, 0), nullptr) << refused;
  EXPECT_EQ(world_Tables.count[kTemps], before);
}

// The count is halved with integer division and each of the two sprays gets that half. A count of
// 7 gives 3 + 3 = 6 fragments, and a count of 1 gives none, yet the blast, sound and event box
// still appear.
TEST_F(EffectsTest, AnExplosionMakesSmokeBlastSoundAlertAndHalfItsCountInEachSpray) {
  DCB* thrower = PutPerson(0, 50, 50);
  struct Case {
    int count, fragments;
  } const cases[] = {{0, 0}, {1, 0}, {2, 2}, {7, 6}, {200, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ClearRounds();
    effect_ClearEventBoxes();
    E().lines.clear();
    dcb_Explode(thrower, Units(1), Units(2), Units(3), 0, c.count);
    EXPECT_EQ(CountFragments(), c.fragments);
    EXPECT_EQ(E().lines, std::vector<std::string>{"at 50"});
    ASSERT_EQ(world_Blasts.count, 1);
    EXPECT_EQ(world_Blasts.blasts[0].kind, 1);
    EXPECT_EQ(world_Blasts.blasts[0].source, thrower);
    ASSERT_EQ(world_EventBoxes.count, 1);
    // The box reaches 200 units to either side of the explosion, hence a width of 400, whatever
    // the fragment count.
    EXPECT_EQ(world_EventBoxes.boxes[0].x2 - world_EventBoxes.boxes[0].x1, 400 * kUnit);
  }
  // The first half rises (pitch below a quarter turn), the second goes all round.
  ClearRounds();
  // Splitting the pattern at index 100 relies on the ring holding the two sprays one after the
  // other, so the rounds are cleared first. Element 2 of an entry is vz, whose sign tells rising
  // from falling.
  dcb_Explode(thrower, 0, 0, 0, 0, 200);
  const std::vector<std::array<int64_t, 4>> p = Pattern();
  ASSERT_EQ(p.size(), 200u);
  EXPECT_TRUE(std::all_of(p.begin(), p.begin() + 100, [](const auto& f) { return f[2] >= 0; }));
  EXPECT_TRUE(std::any_of(p.begin() + 100, p.end(), [](const auto& f) { return f[2] < 0; }));
}

TEST_F(EffectsTest, ExplosionsAtOnePointAndHeadingRepeatTheirPatternAlsoThroughTheNetworkMessage) {
  // The low half, 0x5678, is deliberately not zero. A 16-bit angle can't carry it, so the replay
  // from the message matches only if those bits have no influence on the velocities.
  const uint32_t heading = 0x12345678;
  dcb_Explode(nullptr, Units(5), Units(6), Units(7), heading, 60);
  const auto first = Pattern();
  ASSERT_EQ(first.size(), 60u);
  // Something else draws from the generator in between.
  for (int i = 0; i < 17; ++i) math_Random();
  ClearRounds();
  dcb_Explode(nullptr, Units(5), Units(6), Units(7), heading, 60);
  EXPECT_EQ(Pattern(), first);
  // A client plays the explosion from message 39's fields.
  MsgExplosion m;
  // The replay below passes a null source and doesn't read kind. Position, heading and fragment
  // count are enough to rebuild the pattern.
  m.source = -1;
  m.x = Units(5), m.y = Units(6), m.z = Units(7);
  m.heading16 = Angle16(heading);
  m.kind = 0;
  m.fragments = 60;
  MsgExplosion received;
  // Encoding and decoding for real, rather than reusing m, also checks that these fields survive
  // the wire format.
  ASSERT_TRUE(DecodeMessage(std::span<const uint8_t>(EncodeMessage(m)), received));
  ClearRounds();
  dcb_Explode(nullptr, received.x, received.y, received.z, FromAngle16(received.heading16), received.fragments);
  EXPECT_EQ(Pattern(), first);
  // Another heading turns the pattern.
  ClearRounds();
  // 0x40000000 is a quarter of the 32-bit circle. It changes the upper half of the heading, which
  // the pattern must depend on.
  dcb_Explode(nullptr, Units(5), Units(6), Units(7), heading + 0x40000000, 60);
  EXPECT_NE(Pattern(), first);
}

// The fan is not centred on the heading: it runs from -30 degrees in 40 steps of 1.8 up to +40.2,
// with pitches of -2, 3, 8 and 13 degrees at each heading.
TEST_F(EffectsTest, TheDirectionalSprayFans40HeadingsByFourPitches) {
  const uint32_t heading = 0x40000000;
  dcb_ExplodeDirectional(nullptr, Units(1), Units(1), Units(1), heading);
  std::vector<const DCB*> spray;
  for (const DCB& r : round_Ring.rounds)
    if ((r.flags & kRoundFragment) && r.thinkDelay > 0) spray.push_back(&r);
  ASSERT_EQ(spray.size(), 160u);
  const double degree = 4294967296.0 / 360.0;
  for (size_t i = 0; i < spray.size(); ++i) {
    // The unsigned difference wraps around the circle. Casting it to a signed 32-bit value turns a
    // heading just below the reference into a small negative angle instead of one near 360.
    const double h = static_cast<int32_t>(spray[i]->heading - heading) / degree;
    const double pitch = static_cast<int32_t>(spray[i]->pitch) / degree;
    // Pitch varies fastest in ring order, so i / 4 selects the heading and i % 4 the pitch.
    // Fragment 5 is therefore at -30 + 1.8 = -28.2 degrees with a pitch of -2 + 5 = 3.
    EXPECT_NEAR(h, -30 + 1.8 * static_cast<double>(i / 4), 0.01) << i;
    EXPECT_NEAR(pitch, -2 + 5.0 * static_cast<double>(i % 4), 0.01) << i;
    // Fragments start 0x3333 above the given point, about 0.2 of 0x10000.
    EXPECT_EQ(spray[i]->z, Units(1) + 0x3333);
  }
  EXPECT_EQ(world_Blasts.count, 1);
  EXPECT_EQ(E().lines, std::vector<std::string>{"at 50"});
}

TEST_F(EffectsTest, TheLargeExplosionAndTheObjectBlast) {
  // An odd count shows that this explosion doesn't halve its number: 37 gives 37 fragments, where
  // dcb_Explode would give 36.
  dcb_ExplodeLarge(nullptr, 0, 0, 0, 37);
  EXPECT_EQ(CountFragments(), 37);
  ASSERT_EQ(world_Blasts.count, 1);
  EXPECT_EQ(world_Blasts.blasts[0].kind, 5);
  EXPECT_EQ(CountTemps({7030}), 1);
  ClearRounds();
  E().lines.clear();
  // The object blast leaves a blast and smoke but no fragments and no recorded line. Its last
  // argument becomes the scale of the smoke.
  dcb_ObjectBlast(nullptr, 0, 0, 0, 0, 0x30000);
  EXPECT_EQ(CountFragments(), 0);
  EXPECT_TRUE(E().lines.empty());
  ASSERT_EQ(world_Blasts.count, 1);
  EXPECT_EQ(world_Blasts.blasts[0].kind, 1);
  // ClearRounds leaves the temps of the large explosion in place, so the smoke is found as the
  // most recently written record, one before the write position.
  const DCB& smoke = world_Table(kTemps)[world_Tables.tempWrite - 1];
  EXPECT_EQ(smoke.itemDef->id, 7013);
  EXPECT_EQ(smoke.scale, 0x30000);
}

TEST_F(EffectsTest, TheEventBoxesHoldTwoHundredAndOnlyOnTheHost) {
  // One call more than the table holds. Box i starts at i - 2, so slot 199 must still read 197:
  // the call that doesn't fit is dropped and overwrites neither the last box nor the first.
  for (int i = 0; i < 201; ++i) dcb_AddEventBox(Units(i), 0, 0, Units(2), 3, 2);
  EXPECT_EQ(world_EventBoxes.count, 200);
  EXPECT_EQ(world_EventBoxes.boxes[199].x1, Units(197));
  EXPECT_EQ(world_EventBoxes.boxes[0].team, 3);
  EXPECT_EQ(world_EventBoxes.boxes[0].flags, 2);
  effect_ClearEventBoxes();
  game_Setup.isHost = 0;
  dcb_AddEventBox(0, 0, 0, Units(2), 0, 0);
  EXPECT_EQ(world_EventBoxes.count, 0);
  // Bounds from points at the edge of the range stay in range.
  game_Setup.isHost = 1;
  // Adding the reach of 200 units to INT32_MAX, or taking it from INT32_MIN, would overflow 32
  // bits. The bound has to stop at the limit instead of wrapping to the other side. The box is at
  // index 0 because the table was cleared and the non-host call added nothing.
  dcb_AddEventBox(INT32_MAX, INT32_MIN, 0, Units(200), 0, 0);
  EXPECT_EQ(world_EventBoxes.boxes[0].x2, INT32_MAX);
  EXPECT_EQ(world_EventBoxes.boxes[0].y1, INT32_MIN);
}

// A plate of one breakable part of the given size (units) on x and y.
std::unique_ptr<round_world::BuiltModel> Plate(double side) {
  // Part 0 is a small root block without the breakable flag, and part 1, its child, is the plate
  // itself. Break tests therefore aim at part 1. The caller owns the model and must keep it alive
  // while an object uses it.
  demo::MeshBuilder b;
  b.AddPart(-1, {0, 0, 0});
  const int m = b.AddMaterial(demo::MakeMaterial("plate", kMaterialBreakable, 90, 60, 30));
  b.AddCuboid({-0.1, -0.1, 0}, {0.1, 0.1, 0.1}, m);
  b.AddPart(0, {0, 0, 0}, kPartBreakable);
  b.AddCuboid({-side / 2, -side / 2, 0}, {side / 2, side / 2, 0.1}, m);
  return std::make_unique<round_world::BuiltModel>(b.Finish(), parts_rigid);
}

// The rows fit twenty pieces per square unit of plate: side 1 gives 20, side 2 gives 80, and side
// 10 would give 2000 but stops at 100. No pieces come from part 0, a part already gone, a part
// number the model lacks, or an object without a type.
TEST_F(EffectsTest, ABrokenPartThrowsAtMostAHundredPiecesAndNothingForPartZeroOrAGonePart) {
  struct Case {
    double side;
    int32_t part;
    uint32_t gone;
    bool typed;
    int pieces;
  } const cases[] = {{1.0, 1, 0, true, 20}, {2.0, 1, 0, true, 80}, {10.0, 1, 0, true, 100},
                     {2.0, 0, 0, true, 0},  {2.0, 1, 2, true, 0},  {2.0, 1, 0, false, 0}, {2.0, 5, 0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.side << " part " << c.part);
    // Must come before Put, which places the object in these same tables.
    std::memset(&world_Tables, 0, sizeof world_Tables);
    E().lines.clear();
    const auto plate = Plate(c.side);
    DCB* o = Put(kItems, 0, round_world::kNoAkDef, {0, 0, 0}, plate.get());
    // The value is a bit mask with one bit per part, so 2 marks part 1 as gone.
    o->partsGone = c.gone;
    if (!c.typed) o->itemDef = nullptr;
    dcb_BreakPart(o, c.part, Vec3{Units(4), 0, 0}, 0, 0, Units(0.05));
    EXPECT_EQ(CountTemps({7047, 7048, 7049}), c.pieces);
    // A break records a single line however many pieces it throws, and none when nothing is
    // thrown.
    EXPECT_EQ(E().lines.size(), c.pieces ? 1u : 0u);
    for (const DCB& d : world_Used(kTemps)) {
      EXPECT_EQ(d.life, 360);
      EXPECT_GE(d.vx, 0);  // thrown along the impact
      // The fastest piece gets 0x2F00 / 65536, about 0.184, of the impact velocity, times at most
      // 1.0625. For an impact of 4 units that is about 0.78. The product is formed in 64 bits
      // because it may not fit in 32.
      EXPECT_LE(d.vx, int64_t{Units(4)} * 0x2F00 / 65536 * 0x11000 / 0x10000);
      EXPECT_GE(d.scale, 0x8000);
      EXPECT_LE(d.scale, 0x18000);
    }
  }
  // A break point and an impact at the ends of the range stay in range.
  std::memset(&world_Tables, 0, sizeof world_Tables);
  const auto plate = Plate(100.0);
  DCB* o = Put(kItems, 0, round_world::kNoAkDef, {INT32_MIN, INT32_MAX, 0}, plate.get());
  // The extreme inputs must not cost any pieces: a plate of side 100 still yields the full 100.
  dcb_BreakPart(o, 1, Vec3{INT32_MAX, INT32_MIN, INT32_MAX}, INT32_MAX, INT32_MIN, INT32_MAX);
  EXPECT_EQ(CountTemps({7047, 7048, 7049}), 100);
}

// Water above the feet overrides the ground. Kind 2 normally sounds as 139 and 140 with a reach of
// 5, but with water at 2 and the feet at 1 it gives 136 and 137 with a reach of 10. Kinds 0 and 12
// make neither sound nor event box.
TEST_F(EffectsTest, FootstepsFollowTheGroundAndTheWater) {
  struct Case {
    int32_t kind;
    int32_t water;  // units; the person stands at 1.0
    int32_t firstFoot, secondFoot, box;
  } const cases[] = {{1, 0, 130, 131, 5},  {2, 0, 139, 140, 5}, {3, 0, 134, 135, 5}, {10, 0, 134, 135, 5},
                     {7, 0, 136, 137, 5},  {5, 0, 130, 131, 2}, {11, 0, 130, 131, 5}, {0, 0, 0, 0, 0},
                     {12, 0, 0, 0, 0},     {2, 2, 136, 137, 10}, {2, 0, 139, 140, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " water " << c.water);
    E().kind = c.kind;
    E().water = c.water * kUnit;
    std::memset(&world_Tables, 0, sizeof world_Tables);
    DCB* p = PutPerson(0, 3, 4, 2);
    // The feet height is set explicitly so that the water values 0 and 2 fall clearly below and
    // above it.
    p->z = kUnit;
    // Both feet are tried, and the recorded line and event box are cleared before each step so
    // that each is judged alone.
    for (int flag : {1, 0}) {
      E().lines.clear();
      effect_ClearEventBoxes();
      dcb_Footstep(p, flag);
      if (!c.firstFoot) {
        EXPECT_TRUE(E().lines.empty());
        EXPECT_EQ(world_EventBoxes.count, 0);
        continue;
      }
      EXPECT_EQ(E().lines, std::vector<std::string>{"at " + std::to_string(flag ? c.firstFoot : c.secondFoot)});
      ASSERT_EQ(world_EventBoxes.count, 1);
      EXPECT_EQ(world_EventBoxes.boxes[0].x2 - world_EventBoxes.boxes[0].x1, 2 * c.box * kUnit);
      EXPECT_EQ(world_EventBoxes.boxes[0].team, 2);
    }
    // Checked once after both steps, for silent grounds as well. Type 7044 is standard effect 23,
    // and it appears just in the row where the water covers the feet.
    EXPECT_EQ(CountTemps({7044}) > 0, c.water != 0);
  }
}

// The dust column holds a standard effect number, not a type id. A zero there marks a kind that
// gives no dust and no sound.
TEST_F(EffectsTest, ImpactsRaiseTheDustSoundAndAlertOfTheirMaterial) {
  struct Case {
    int32_t kind, dust, box, sound;
  } const cases[] = {{1, 5, 5, 60},   {9, 5, 5, 60},  {2, 7, 2, 64},   {3, 9, 2, 58}, {4, 13, 10, 61},
                     {5, 8, 5, 58},   {6, 6, 10, 60}, {7, 5, 10, 60},  {8, 11, 10, 55}, {10, 9, 5, 58},
                     {11, 5, 2, 60},  {0, 0, 0, 0},   {12, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    E().kind = c.kind;
    E().lines.clear();
    effect_ClearEventBoxes();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    terrain_ImpactEffect(Units(1), Units(2), Units(3));
    if (!c.dust) {
      EXPECT_TRUE(E().lines.empty());
      EXPECT_EQ(world_Tables.count[kTemps], 0);
      continue;
    }
    EXPECT_EQ(E().lines, std::vector<std::string>{"at " + std::to_string(c.sound)});
    ASSERT_EQ(world_EventBoxes.count, 1);
    // Measured on z, so the alert also reaches the same distance up and down: a reach of 5 makes a
    // box 10 units high.
    EXPECT_EQ(world_EventBoxes.boxes[0].z2 - world_EventBoxes.boxes[0].z1, 2 * c.box * kUnit);
    ASSERT_EQ(world_Tables.count[kTemps], 1);
    // effect_StandardTypes translates the effect number into an item index, which is what the temp
    // record stores.
    EXPECT_EQ(world_Table(kTemps)[0].itemIndex, effect_StandardTypes[c.dust]);
  }
}

TEST_F(EffectsTest, DustAndDebrisStayAboveTheWater) {
  E().water = Units(5);
  EXPECT_EQ(dcb_SpawnDustPuff(0, 0, Units(4), 0), nullptr);
  // A point exactly at the surface counts as under water, so a spawn has to be strictly above it.
  EXPECT_EQ(dcb_SpawnDustPuff(0, 0, Units(5), 0), nullptr);
  EXPECT_EQ(dcb_SpawnDebris(0, 0, Units(4), 1, 0), nullptr);
  EXPECT_EQ(world_Tables.count[kTemps], 0);
  DCB* puff = dcb_SpawnDustPuff(0, 0, Units(6), 0);
  ASSERT_NE(puff, nullptr);
  EXPECT_EQ(puff->itemDef->id, 7051);
  EXPECT_EQ(puff->life, 240);
  // 115, 88, 57 (bit 0 set), each speckled by up to 15; a full size darkens it to black.
  const auto channels = [](uint32_t c) {
    return std::array<uint32_t, 3>{(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
  };
  // These are the lowest allowed values for size 0 and size 255. Setting bit 0 leaves 57 as it is,
  // since it is odd, but lifts a fully darkened blue from 0 to 1. With the speckle, blue may run
  // from 57 to 72 in the first case and from 1 to 16 in the second.
  const std::array<uint32_t, 3> base[2] = {{115, 88, 57 | 1}, {0, 0, 1}};
  const uint32_t colours[2] = {puff->colour, dcb_SpawnDustPuff(0, 0, Units(6), 255)->colour};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(channels(colours[i])[k], base[i][k]);
      EXPECT_LE(channels(colours[i])[k], base[i][k] + 15);
    }
  // The kind is limited to 0, 1 and 2.
  const struct {
    int32_t kind, id;
  } kinds[] = {{-3, 7051}, {0, 7051}, {1, 7052}, {2, 7052}, {9, 7052}};
  // Kind -3 is treated as 0 and kind 9 as 2. Kinds 1 and 2 share a type, so the type alone doesn't
  // tell them apart.
  for (const auto& k : kinds) {
    DCB* d = dcb_SpawnDebris(0, 0, Units(6), k.kind, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->itemDef->id, k.id) << k.kind;
    EXPECT_EQ(d->life, 360);
    // The magnitude is fixed but the sign may go either way, so both are accepted.
    EXPECT_TRUE(d->aux[0] == 0x2000000 || d->aux[0] == -0x2000000);
  }
  // The last two arguments point straight along positive y, so the piece must have no sideways
  // velocity at all.
  DCB* toward = dcb_SpawnDebrisToward(0, 0, Units(6), 1, 0, 0, 5);
  ASSERT_NE(toward, nullptr);
  EXPECT_EQ(toward->vx, 0);
  EXPECT_GT(toward->vy, 0);
}

// The rows fit a + (b - a) * t / 256, rounded down, with t limited to 0 to 255. Rising from 0 to
// 200 at 255 gives 199, just short of the end, while falling from 115 to 0 does reach 0 because of
// the rounding.
TEST_F(EffectsTest, ColourLerp) {
  struct Case {
    int a, b, t, want;
  } const cases[] = {{115, 0, -1, 115}, {115, 0, 0, 115}, {115, 0, 128, 57}, {115, 0, 255, 0},
                     {115, 0, 1000, 0}, {0, 200, 255, 199}, {10, 20, 300, 19}};
  for (const Case& c : cases) EXPECT_EQ(colour_Lerp(c.a, c.b, c.t), c.want) << c.a << " " << c.b << " " << c.t;
}

TEST_F(EffectsTest, CanopiesOutfitsAndRemains) {
  Model own, canopy[2], outfit[4];
  const int32_t canopyIds[2] = {7037, 7038}, outfitIds[4] = {5311, 5310, 5313, 5312};
  // The models stay empty, because the test compares their addresses and nothing else.
  for (int i = 0; i < 2; ++i) defs_[static_cast<size_t>(IndexOf(canopyIds[i]))].model = &canopy[i];
  for (int i = 0; i < 4; ++i) defs_[static_cast<size_t>(IndexOf(outfitIds[i]))].model = &outfit[i];
  DCB* p = PutPerson(0, 1, 1);
  p->model = &own;
  EXPECT_EQ(dcb_CanopyModel(p), &canopy[1]);
  // Setting the attribute switches the canopy from type 7038 to 7037, which is also the answer for
  // a null person. It stays set, so the canopy dropped below is 7037 too.
  defs_[round_world::kPersonDef].attribBits = kAttribPFoil;
  EXPECT_EQ(dcb_CanopyModel(p), &canopy[0]);
  EXPECT_EQ(dcb_CanopyModel(nullptr), &canopy[0]);
  p->heading = 0x1234;
  dcb_DropCanopy(p);
  const DCB& dropped = world_Table(kTemps)[0];
  EXPECT_EQ(dropped.itemDef->id, 7037);
  EXPECT_EQ(dropped.life, 1800);
  EXPECT_EQ(dropped.scale, kUnit);
  EXPECT_EQ(dropped.heading, 0x1234u);

  AiState ai{};
  // The outfit is read from loadout[2] through this pointer, so it has to be attached before
  // dcb_DrawModel is asked for an outfit.
  p->ai = &ai;
  struct Case {
    uint8_t outfit;
    uint32_t flags;
    const Model* want;
  } const cases[] = {{0, 0, &own},         {32, 0, &outfit[1]}, {32, 0x4000000, &outfit[0]},
                     {33, 0, &outfit[3]},  {33, 0x4000000, &outfit[2]}, {31, 0, &own}};
  // Outfits 32 and 33 replace the person's own model, and flag 0x4000000 picks the other model of
  // the pair: 32 gives type 5310 without it and 5311 with it. Values 0 and 31 keep the own model.
  for (const Case& c : cases) {
    ai.loadout[2] = c.outfit;
    p->flags = c.flags;
    EXPECT_EQ(dcb_DrawModel(p), c.want) << int{c.outfit} << " " << c.flags;
  }

  // The remains are a new record in the items table, separate from the person, and they point back
  // to that person through attacker.
  DCB* remains = dcb_PlaceRemains(p, Units(2), Units(3), Units(4));
  ASSERT_NE(remains, nullptr);
  EXPECT_EQ(remains, world_Table(kItems));
  EXPECT_EQ(remains->itemDef->id, 4046);
  EXPECT_EQ(remains->attacker, p);
  EXPECT_EQ(remains->z, Units(4));
}

}  // namespace
}  // namespace effects_test_checks
}  // namespace ks2
