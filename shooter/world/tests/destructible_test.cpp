/*
 * Drives the handlers of breakable and exploding objects, the makers of their debris and the
 * movers of falling or fading pieces, without running the game loop. Put places an object in a
 * world table, a test hands events straight to its handler, and fakes behind destructible_Services
 * write what was asked of them into a shared text log. Results are read from that log, the
 * object's flags and think delay, and counts of what was spawned. World tables, game_Setup,
 * HitPart and HitDamage are globals, so SetUp resets them, and looping tests call it again before
 * each case.
 */
#include "shooter/world/destructible.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shooter/render/model.h"
#include "shooter/system/math.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace furniture_checks {
namespace {

// One world unit in fixed point with 16 fraction bits, so kU / 4 is a quarter of a unit.
constexpr int32_t kU = 0x10000;

// What the fakes were asked, one line a call.
struct Calls {
  std::vector<std::string> log;
  // The answer the fake tripped service gives; a test sets it to 1 to set off a charge.
  int tripped = 0;
};
// The log is reached through a function because the fakes are lambdas without captures and cannot
// hold a reference to the fixture.
Calls& C() {
  static Calls c;
  return c;
}
std::string Who(const DCB* d) { return d ? std::to_string(dcb_Number(d)) : "none"; }
void Note(const std::string& line) { C().log.push_back(line); }
// Joins the log with "; " between entries, so one string comparison checks calls, arguments and
// order together. No calls give an empty string.
std::string Joined() {
  std::string s;
  for (const std::string& l : C().log) s += (s.empty() ? "" : "; ") + l;
  return s;
}

// The item ids of the fixture: furniture first, then pieces and effects.
constexpr int32_t kIds[] = {4048, 4014, 4073, 4040, 4054, 4071, 3001, 1001, 1044, 9999, 1012, 1011, 1013, 1014,
                            1015, 1010, 1018, 3072, 3050, 1016, 1019, 1020, 1021, 4072, 4097, 3062,
                            // pieces, remains and effects
                            4064, 4065, 4066, 4067, 4068, 4069, 4070, 4075, 4046, 7039, 7040, 7041, 7042, 7043,
                            7013, 7030, 7051, 7052};
constexpr int32_t kSoundOf1019 = 77;

class FurnitureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    // A fixed seed makes the random scatter and delays repeat from run to run.
    math_SetSeed(4321);
    C() = Calls{};
    // Entry 0 stays blank because item index 0 marks an empty slot; real items start at 1.
    defs_.assign(1, ItemDef{});
    for (int32_t id : kIds) {
      ItemDef d{};
      d.id = id;
      // Ids from 7000 up get type 8, 4046 and 4064 to 4075 get type 6, and the rest type 2. The
      // middle range also takes in 4071, 4072 and 4073, which the tests use as working objects.
      d.type = id >= 7000 ? 8 : (id >= 4064 && id <= 4075) || id == 4046 ? 6 : 2;
      d.effectLife = 60;
      d.hitPoints[0] = 100;
      defs_.push_back(d);
    }
    // This reference is taken only after the last push_back, since growing the vector would leave
    // it dangling. The same goes for the data pointer handed over below.
    ItemDef& bell = defs_[static_cast<size_t>(Index(1019))];
    bell.soundSet = kSoundOf1019;
    itemdef_SetTable(defs_.data(), static_cast<int32_t>(defs_.size()));
    std::memset(&world_Tables, 0, sizeof world_Tables);
    world_Services = world_DefaultServices();
    // No model is ever loaded; a test that needs extents, pivots or parts attaches one through
    // ModelOf.
    world_Services.modelLoad = [](const char*, int, int* fresh) -> Model* {
      *fresh = 0;
      return nullptr;
    };
    game_Setup = GameSetup{};
    game_Setup.isHost = 1;
    HitPart = HitDamage = 0;
    effects_InitStandardTypes();
    effect_ClearEventBoxes();
    EffectServices e{};
    e.waterLevel = [] { return 0; };
    e.correctColour = [](uint32_t*) {};
    effect_Services = e;
    DestructibleServices& s = destructible_Services;
    s = DestructibleServices{};
    // Heights are logged in whole units and the division drops the fraction, so a sound half a
    // unit up still reads "z 0".
    s.playNow = [](int32_t id, int32_t, int32_t, int32_t z) { Note("sound " + std::to_string(id) + " z " + std::to_string(z / kU)); };
    s.playAt = [](int32_t id, int32_t, int32_t, int32_t) { Note("at " + std::to_string(id)); };
    s.groundHeight = [](int32_t, int32_t) { return 0; };
    s.explode = [](DCB* from, int32_t, int32_t, int32_t, int count, uint32_t) {
      Note("explode " + Who(from) + " " + std::to_string(count));
      return 1;
    };
    s.explodeDirectional = [](DCB* from, int32_t, int32_t, int32_t, uint32_t) {
      Note("directional " + Who(from));
      return 1;
    };
    s.explodeLarge = [](DCB* from, int32_t, int32_t, int32_t) {
      Note("large " + Who(from));
      return 1;
    };
    s.spawnItem4046 = [](DCB*, int32_t, int32_t, int32_t z) {
      if (!game_Setup.isHost) return 0;  // as the server: only the host places items
      // Logged in half units so that a small offset stays visible: z of -0x8000 becomes "-1/2",
      // which whole units would have shown as 0.
      Note("4046 z " + std::to_string(z * 2 / kU) + "/2");
      return 1;
    };
    // This fake really clears the slot, so a test can see that an object has gone by its itemIndex
    // of 0.
    s.removeObject = [](DCB* d) {
      Note("remove " + Who(d));
      dcb_Remove(d);
      return 1;
    };
    s.sendDestroyed = [](DCB* d, int32_t part) {
      Note("destroyed " + Who(d) + " " + std::to_string(part));
      return 1;
    };
    s.objectiveDestroyed = [](DCB* by, DCB* d) { Note("objective " + Who(d) + " by " + Who(by)); };
    s.damageInBox = [](int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2) {
      Note("crush " + std::to_string(x1 / kU) + ".." + std::to_string(x2 / kU) + " " + std::to_string(y1 / kU) + ".." +
           std::to_string(y2 / kU) + " " + std::to_string(z1 / kU) + ".." + std::to_string(z2 / kU));
    };
    s.tripped = [](DCB*) { return C().tripped; };
  }
  // The defaults come back and the tables are wiped because their objects point into defs_ and
  // model_, which die with the fixture.
  void TearDown() override {
    destructible_Services = destructible_DefaultServices();
    effect_Services = effect_DefaultServices();
    world_Services = world_DefaultServices();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    itemdef_SetTable(nullptr, 0);
    game_Setup = GameSetup{};
    HitPart = HitDamage = 0;
  }

  int32_t Index(int32_t id) {
    for (size_t i = 1; i < defs_.size(); ++i)
      if (defs_[i].id == id) return static_cast<int32_t>(i);
    // Not found gives 0, the blank entry, so an id missing from kIds yields an object that counts
    // as an empty slot.
    return 0;
  }
  // An object of the item at (x, y, z) whole units.
  DCB* Put(WorldTable table, int slot, int32_t id, AiHandler ai, int32_t x = 10, int32_t y = 10, int32_t z = 0) {
    DCB* d = world_Table(table) + slot;
    *d = DCB{};
    d->itemIndex = Index(id);
    d->itemDef = &defs_[static_cast<size_t>(d->itemIndex)];
    d->x = x * kU, d->y = y * kU, d->z = z * kU;
    d->hitPoints = 100;
    d->aiHandler = ai;
    d->thinkDelay = 0;
    // The count only grows. Using slot 100 first leaves slots 0 to 99 counted but empty, which is
    // why loops over world_Used test itemIndex.
    world_Tables.count[table] = std::max(world_Tables.count[table], slot + 1);
    return d;
  }
  int Count(WorldTable table, std::initializer_list<int32_t> ids) {
    int n = 0;
    for (const DCB& d : world_Used(table))
      for (int32_t id : ids) n += d.itemIndex && d.itemDef && d.itemDef->id == id;
    return n;
  }
  int Puffs() { return Count(kTemps, {7051}); }

  // A model of one level: extents, pivots and parts as given.
  Model& ModelOf(int32_t halfX, int32_t halfY, int32_t height, std::vector<MeshPivot> pivots, int parts = 0) {
    // There is one mesh and one model for the whole fixture. A second call rewrites them, and with
    // them the shape of every object that was given the earlier result.
    mesh_ = Mesh{};
    mesh_.halfX = halfX, mesh_.halfY = halfY, mesh_.height = height;
    mesh_.pivots = std::move(pivots);
    mesh_.parts.resize(static_cast<size_t>(parts));
    for (int i = 0; i < parts; ++i) {
      MeshPart& p = mesh_.parts[static_cast<size_t>(i)];
      // Parts are stacked slabs: part i spans -1 to 1 on x and y and i to i + 1 on z, so part 2
      // lies between heights 2 and 3.
      const int32_t b[6] = {-kU, kU, -kU, kU, i * kU, (i + 1) * kU};
      std::copy(b, b + 6, p.bounds);
    }
    model_ = Model{};
    model_.levels[0] = &mesh_;
    model_.header.halfSize = std::max(halfX, halfY);
    model_.header.height = height;
    return model_;
  }

  std::vector<ItemDef> defs_;
  Mesh mesh_;
  Model model_;
};

// --- Explosives and breakables: one table over classes, machines and events.

struct Case {
  const char* what;
  AiHandler handler;
  int32_t id;
  bool host;
  int16_t hitPoints;
  std::vector<int32_t> events;  // handed in turn (HitPart 0)
  std::string log;
  uint32_t flags;      // wanted among the object's flags afterwards
  int32_t thinkDelay;  // afterwards; -1: the object is gone
};

TEST_F(FurnitureTest, ExplosivesAndBreakablesByClassAndEvent) {
  // The attacker is an empty slot used only for its number. It shows which explosions are credited
  // to the attacker: a mine logs that number, a barrel logs "none".
  const DCB* attackerSlot = world_Table(kOrganics) + 3;
  const std::string attacker = std::to_string(dcb_Number(attackerSlot));
  const uint32_t kSettledMark = kDcbDestroyed | kDcbSettled;
  const std::vector<Case> cases = {
      {"barrel shot to 0 waits 10", ai_brrl, 4048, true, 0, {kAiDamaged}, "", kDcbDestroyed, 10},
      {"barrel then explodes and goes", ai_brrl, 4048, true, 0, {kAiDamaged, kAiThink},
       "explode none 10; 4046 z 0/2; remove 256", 0, -1},
      {"barrel on a client", ai_brrl, 4048, false, 0, {kAiDamaged, kAiThink, kAiDestroyed}, "", 0, 1024},
      {"live barrel", ai_brrl, 4048, true, 100, {kAiThink}, "", 0, 1920},
      {"mine once on event 1", ai_mine, 4054, true, 0, {kAiDamaged, kAiBlast, kAiDamaged},
       ("explode " + attacker + " 0").c_str(), kDcbDestroyed, 64},
      {"mine once on event 2", ai_mine, 4054, true, 0, {kAiThink, kAiBlast, kAiThink}, ("explode " + attacker + " 0").c_str(),
       kDcbDestroyed, 64},
      {"mine alive", ai_mine, 4054, true, 5, {kAiDamaged}, "", 0, 64},
      {"clay fires along its heading", ai_clay, 4014, true, 0, {kAiDamaged}, ("directional " + attacker).c_str(),
       kDcbDestroyed, 2},
      {"clay removed next", ai_clay, 4014, true, 0, {kAiDamaged, kAiThink},
       ("directional " + attacker + "; remove 256").c_str(), 0, -1},
      {"clay on a client sleeps", ai_clay, 4014, false, 0, {kAiDestroyed}, "", 0, 1024},
      {"satchel", ai_schg, 4040, true, 0, {kAiDamaged}, ("large " + attacker).c_str(), kDcbDestroyed, 2},
      {"bomb", ai_ibom, 4071, true, 0, {kAiBlast, kAiThink}, "large none", kDcbDestroyed, 1 << 24},
      {"live bomb counts", ai_ibom, 4071, true, 100, {kAiThink}, "", 0, 32},
      {"objective reported once", ai_gnrl, 3001, true, 0, {kAiDamaged, kAiThink, kAiThink, kAiDamaged},
       ("objective 2304 by " + attacker).c_str(), kSettledMark, 1024},
      {"objective on a client", ai_gnrl, 3001, false, 0, {kAiDestroyed}, "", kSettledMark, 1024},
      {"radio mast", ai_gnrc, 1001, true, 0, {kAiDamaged, kAiThink}, "sound 309 z 0; 4046 z -1/2", kSettledMark, 32},
      {"fuel tank on a client", ai_gnrc, 1044, false, 0, {kAiDestroyed}, "sound 326 z 0", kSettledMark, 1024},
      {"generic of no row: silent", ai_gnrc, 9999, true, 0, {kAiDamaged, kAiThink}, "4046 z -1/2", kSettledMark, 32},
      {"cactus at once", ai_cact, 1012, true, 0, {kAiDamaged}, "sound 304 z 0", kSettledMark, 1024},
      {"fence on a client", ai_wdsm, 1013, false, 0, {kAiDestroyed}, "sound 313 z 0", kSettledMark, 1024},
      {"farm house crushes its box", ai_bldg, 3050, true, 0, {kAiDamaged}, "crush 5..15 5..15 -4..4", kSettledMark,
       1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework runs SetUp once for a test, so each case runs it again to clear the log, the
    // objects and the host flag left by the one before.
    SetUp();
    game_Setup.isHost = c.host ? 1 : 0;
    DCB* o = Put(kDecorations, 0, c.id, c.handler);
    // Explosives belong in the item table, and the table decides the number in the log: a removed
    // barrel must read "remove 256", not 2304.
    if (c.handler == ai_brrl || c.handler == ai_clay || c.handler == ai_schg || c.handler == ai_ibom ||
        c.handler == ai_mine)
      o = Put(kItems, 0, c.id, c.handler);
    // With half sizes of 5 around (10, 10) and a height of 8, the crushed box comes out as 5..15
    // on both axes and -4..4 on z.
    if (c.handler == ai_bldg) o->model = &ModelOf(5 * kU, 5 * kU, 8 * kU, {});
    o->hitPoints = c.hitPoints;
    o->attacker = world_Table(kOrganics) + 3;
    // Events run in sequence on the same object, so repeating one proves that an effect happens
    // once: the objective gets four events and logs a single report.
    for (int32_t event : c.events) c.handler(o, event);
    // The ids are the table slots on the wire: 256 the first item, 2304 the first decoration.
    EXPECT_EQ(Joined(), c.log);
    if (c.thinkDelay < 0) {
      EXPECT_EQ(o->itemIndex, 0);
    } else {
      // Only the wanted bits are compared. A case with flags 0 therefore says nothing about the
      // flags.
      EXPECT_EQ(o->flags & c.flags, c.flags);
      EXPECT_EQ(o->thinkDelay, c.thinkDelay);
    }
  }
}

TEST_F(FurnitureTest, TrippedChargeFiresAndTheSmokeObjectPlaysOnEveryMachine) {
  DCB* charge = Put(kItems, 0, 4073, ai_cly2);
  ai_cly2(charge, kAiThink);
  // An untripped charge stays silent and looks again after 32 ticks. Once tripped it fires with
  // "none" as its source, because no attacker was set.
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(charge->thinkDelay, 32);
  C().tripped = 1;
  ai_cly2(charge, kAiThink);
  EXPECT_EQ(Joined(), "directional none");
  EXPECT_EQ(charge->hitPoints, 0);

  DCB* crate = Put(kDecorations, 1, 3001, ai_smok);
  crate->hitPoints = 0;
  // On the host the damage event does not smoke yet; the puff comes with the next think. The
  // client below gets its puff directly from the destroyed event, although its hit points are
  // still 100.
  ai_smok(crate, kAiDamaged);
  EXPECT_EQ(Puffs(), 0);
  ai_smok(crate, kAiThink);
  EXPECT_EQ(Puffs(), 1);
  EXPECT_TRUE(crate->flags & kDcbSettled);
  game_Setup.isHost = 0;
  DCB* other = Put(kDecorations, 2, 3001, ai_smok);
  ai_smok(other, kAiDestroyed);
  EXPECT_EQ(Puffs(), 2);
  EXPECT_EQ(other->thinkDelay, 1024);
}

TEST_F(FurnitureTest, PieceMakersCountsAndSounds) {
  struct Maker {
    // Expected counts per maker: ring is the short-lived pieces in the temps table, table the
    // pieces placed as items, puffs the dust. The oak has three pivots and breaks at two, so it
    // gives 2 * 8 + 48 = 64 items and 8 + 2 * 8 = 24 puffs.
    void (*make)(DCB*);
    int ring, table, puffs;
    const char* sound;
  };
  const Maker makers[] = {
      {fx_CactusDebris, 24, 0, 0, "sound 304 z 0"},
      {fx_OakDebris, 0, 2 * 8 + 48, 8 + 2 * 8, ""},
      {fx_WoodSmall, 0, 6, 1, "sound 313 z 0"},
      {fx_WoodMedium, 0, 32, 10, "sound 314 z 0"},
      {fx_WoodLarge, 0, 64, 20, "sound 315 z 0"},
  };
  for (const Maker& m : makers) {
    SetUp();
    DCB* o = Put(kDecorations, 0, 1011, ai_null);
    o->model = &ModelOf(2 * kU, 2 * kU, 8 * kU, {{0, 0, 3 * kU}, {kU, 0, 5 * kU}, {0, 0, 7 * kU}});
    m.make(o);
    EXPECT_EQ(Count(kTemps, {7039, 7040, 7041, 7042, 7043}), m.ring);
    EXPECT_EQ(Count(kItems, {4064, 4065, 4066, 4067, 4068, 4069, 4070}), m.table);
    EXPECT_EQ(Puffs(), m.puffs);
    EXPECT_EQ(Joined(), m.sound);
  }
  // The oak's boughs break at every pivot but the top one: 8 branches each.
  SetUp();
  DCB* oak = Put(kDecorations, 0, 1011, ai_null);
  oak->model = &ModelOf(2 * kU, 2 * kU, 8 * kU, {{0, 0, 3 * kU}, {kU, 0, 5 * kU}, {0, 0, 7 * kU}});
  fx_OakDebris(oak);
  int atSecondBough = 0;
  // The second pivot is one unit off the trunk at height 5. With the oak at x 10 its branches
  // start at exactly (11, 5), which no other pivot shares.
  for (const DCB& d : world_Used(kItems)) atSecondBough += d.itemIndex && d.x == 11 * kU && d.z == 5 * kU;
  EXPECT_EQ(atSecondBough, 8);
}

TEST_F(FurnitureTest, BrokenWoodDropsWhatHangsAboveIt) {
  DCB* shed = Put(kDecorations, 0, 1014, ai_wdmd);
  // Half sizes of 3 around (10, 10) cover 7 to 13 on both axes. The lamp at (12, 9) is inside and
  // the piece at x 14 is not; the other two fail on group and on height.
  shed->model = &ModelOf(3 * kU, 3 * kU, 4 * kU, {});
  shed->group = 5;
  DCB* lamp = Put(kItems, 100, 4046, nullptr, 12, 9, 3);  // over the roof, in the group
  lamp->group = 5;
  // A leftover speed that has to be cleared on release, or the piece would start its fall moving
  // upwards.
  lamp->vz = 77;
  DCB* outside = Put(kItems, 101, 4046, nullptr, 14, 10, 3);
  outside->group = 5;
  DCB* others = Put(kItems, 102, 4046, nullptr, 10, 10, 3);
  others->group = 6;
  DCB* below = Put(kItems, 103, 4046, nullptr, 10, 10, -1);
  below->group = 5;
  shed->hitPoints = 0;
  ai_wdmd(shed, kAiDamaged);
  EXPECT_EQ(lamp->moveHandler, fall_ToGround);
  EXPECT_EQ(lamp->vz, 0);
  for (DCB* d : {outside, others, below}) EXPECT_NE(d->moveHandler, fall_ToGround);
}

TEST_F(FurnitureTest, ReleasedPieceBouncesOnlyWhenItLandsHard) {
  // A piece that has come to rest gets its item's own mover back, so the item needs one that
  // differs from fall_ToGround.
  defs_[static_cast<size_t>(Index(4046))].moveHandler = move_gdeb;
  struct Landing {
    int32_t vz, after, nextZ;
  };
  // Landing at -1000 the bounce of 500 is not above 615: it stops at
  // once; at -2000 it first bounces up with 1000.
  for (const Landing& l : {Landing{-1000, 0, 0x1000}, Landing{-2000, 1000, 0x1000 + 1000}}) {
    DCB* piece = Put(kItems, 0, 4046, nullptr, 0, 0, 0);
    piece->z = 0x1000 + 10;
    piece->vz = l.vz;
    piece->moveHandler = fall_ToGround;
    fall_ToGround(piece);
    EXPECT_EQ(piece->z, 0x1000);
    EXPECT_EQ(piece->vz, l.after);
    EXPECT_EQ(piece->moveHandler, l.after ? MoveHandler{fall_ToGround} : MoveHandler{move_gdeb});
    if (l.after) {
      fall_ToGround(piece);
      EXPECT_EQ(piece->z, l.nextZ);
      // The step after a bounce moves by the old speed first and then takes off 308, so the height
      // gains the full 1000 and the speed drops to 692.
      EXPECT_EQ(piece->vz, 1000 - 308);
    }
  }
}

TEST_F(FurnitureTest, LampPoleShrugsRoundsOffWhileHitsOnTheTopBendIt) {
  DCB* lamp = Put(kDecorations, 0, 1010, ai_lamp);
  lamp->model = &ModelOf(kU / 4, kU / 4, 5 * kU, {{0, 0, 5 * kU}});
  lamp->hitPoints = 20;
  // Does the caller's share of a hit: the damage is already off the hit points when the handler
  // runs. For part 0 the handler has to give it back, 20 - 8 + 8 = 20.
  const auto shoot = [&](int32_t part, int32_t damage) {
    lamp->hitPoints = static_cast<int16_t>(lamp->hitPoints - damage);  // as the round takes them
    HitPart = part, HitDamage = damage;
    ai_lamp(lamp, kAiDamaged);
  };
  shoot(0, 8);
  EXPECT_EQ(lamp->hitPoints, 20);
  EXPECT_EQ(lamp->aux[1], 0);
  shoot(1, 8);
  EXPECT_EQ(lamp->hitPoints, 12);
  EXPECT_LE(lamp->aux[1], -0x800000);
  // Hits on the top cost 8 each, from 20 to 12 to 4, so the lamp is still standing after the
  // second and the third one brings it down.
  const int32_t bend = lamp->aux[1];
  shoot(1, 8);
  EXPECT_LE(lamp->aux[1], bend - 0x800000);  // further the same way
  EXPECT_EQ(lamp->flags & kDcbDestroyed, 0u);
  EXPECT_EQ(lamp->thinkDelay, 1920);
  // A hit changes only aux[1]; aux[0] follows as the mover runs.
  for (int i = 0; i < 10; ++i) move_lamp(lamp);
  EXPECT_LT(lamp->aux[0], 0);
  shoot(1, 8);
  EXPECT_EQ(lamp->flags & 0x10Cu, 0x10Cu);
  EXPECT_EQ(Puffs(), 2);
  // The limit is 16 times the smallest bend of one hit, so 40 further hits would pass it if it
  // were not held. The puff count shows that the destruction is not played again.
  for (int i = 0; i < 40; ++i) shoot(1, 8);  // the bend stays within its limit
  EXPECT_GE(lamp->aux[1], -0x8000000);
  EXPECT_EQ(Puffs(), 2);
}

TEST_F(FurnitureTest, PalmLosesItsTopOnceAndFallsAlongItsTrunk) {
  DCB* palm = Put(kDecorations, 0, 1018, ai_palm);
  palm->model = &ModelOf(kU, kU, 9 * kU, {{0, 0, 9 * kU}, {0, 0, 5 * kU}});
  const auto shoot = [&](int32_t part, int32_t damage) {
    palm->hitPoints = static_cast<int16_t>(palm->hitPoints - damage);
    HitPart = part, HitDamage = damage;
    ai_palm(palm, kAiDamaged);
  };
  shoot(1, 6);
  EXPECT_EQ(Count(kItems, {4075}), 0);
  // One hit of 6 leaves the top on and the second breaks it off. The host then reports part 1 as
  // destroyed while the palm itself lives on.
  shoot(1, 6);
  ASSERT_EQ(Count(kItems, {4075}), 1);
  EXPECT_EQ(palm->aux[0], 1);
  EXPECT_EQ(Joined(), "sound 302 z 0; destroyed 2304 1");
  const DCB* section = nullptr;
  // Keeps the last match, which is the only one, as the count above has just required.
  for (const DCB& d : world_Used(kItems))
    if (d.itemIndex == Index(4075)) section = &d;
  EXPECT_EQ(section->aux[0], 16);
  EXPECT_EQ(section->z, 9 * kU);
  EXPECT_EQ(section->hitPoints, 20);
  EXPECT_EQ(section->moveHandler, MoveHandler{move_psec});
  EXPECT_EQ(Count(kItems, {4064}), 8);
  shoot(2, 20);  // the middle breaks only from a whole palm
  EXPECT_EQ(palm->aux[0], 1);
  EXPECT_EQ(Count(kItems, {4075}), 1);
  EXPECT_EQ(palm->thinkDelay, 32);

  // A client told the whole palm fell lays 16 pieces along the trunk.
  game_Setup.isHost = 0;
  C().log.clear();
  // Part -1 stands for the whole palm. The 8 pieces from the lost top are still in the table,
  // hence 8 + 16.
  HitPart = -1;
  ai_palm(palm, kAiDestroyed);
  EXPECT_EQ(Count(kItems, {4064, 4065, 4066, 4067}), 8 + 16);
  EXPECT_EQ(palm->flags & (kDcbDestroyed | kDcbSettled), kDcbDestroyed | kDcbSettled);
  EXPECT_EQ(Joined(), "sound 300 z 0");
}

TEST_F(FurnitureTest, FallingSectionTipsAndComesToRest) {
  DCB* s = Put(kItems, 0, 4075, nullptr, 0, 0, 12);
  s->aux[0] = 17;
  s->vz = 0;
  int ticks = 0;
  // Runs until the section lies still a quarter of a unit up. The limit of 1000 keeps a section
  // that never settles from hanging the test.
  while ((s->vz != 0 || s->z != kU / 4 || ticks < 2) && ticks < 1000) {
    move_psec(s);
    ++ticks;
  }
  EXPECT_LT(ticks, 1000);
  EXPECT_EQ(s->z, kU / 4);
  // A quarter of the 32-bit angle range, so the upright section has tipped by a quarter turn.
  EXPECT_EQ(s->pitch, 0x40000000u);
}

TEST_F(FurnitureTest, BuildingCollapsesInSixtyFourStepsOfEightTicks) {
  DCB* b = Put(kDecorations, 0, 3050, ai_bld2);
  b->model = &ModelOf(5 * kU, 5 * kU, 8 * kU, {}, 4);  // 10 x 10 units, parts 1 and 2 inside
  b->hitPoints = 0;
  ai_bld2(b, kAiDamaged);
  // The host announces the collapse and crushes what is in the box at once, before the first step
  // of the sinking.
  EXPECT_EQ(Joined(), "destroyed 2304 0; crush 5..15 5..15 -4..4");
  EXPECT_EQ(b->flags & 0x104u, 0x104u);
  EXPECT_EQ(b->thinkDelay, 16);
  C().log.clear();
  int steps = 0;
  // The speed field counts the steps of the collapse here. A blast goes in before each think, so a
  // blast that advanced the counter would make the loop end before 64 steps.
  while (b->speed < 64 && steps < 100) {
    ai_bld2(b, kAiBlast);  // blasts do not hurry it
    ai_bld2(b, kAiThink);
    ++steps;
    EXPECT_EQ(b->thinkDelay, 8);
    // The building is not settled until the ninth step, although it was marked at the very start.
    EXPECT_EQ((b->flags & kDcbSettled) != 0, steps > 8) << steps;
    if (steps == 1) {
      EXPECT_EQ(b->aux[0], 100);
      EXPECT_EQ(b->aux[1], 40);
      EXPECT_EQ(b->aux[2], 8);  // 100 / 64 + 4 = 5, raised to 8
      // aux[3] and aux[4] hold what is still to be thrown out, 50 puffs and 80 border pieces. Both
      // have to be 0 when the last step is done.
      EXPECT_EQ(b->aux[3], 50);
      EXPECT_EQ(b->aux[4], 80);
      EXPECT_EQ(world_EventBoxes.count, 1);
    }
  }
  EXPECT_EQ(steps, 64);
  // The log was cleared after the first event, so it holds only the collapse itself: 16 sounds in
  // 64 steps, one for every four on average.
  EXPECT_EQ(Joined(), [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += (s.empty() ? "" : "; ") + std::string("at 50");
    return s;
  }());
  EXPECT_EQ(Count(kTemps, {7030}), 16);
  EXPECT_EQ(b->aux[4], 0);
  EXPECT_EQ(b->aux[3], 0);
  int sparks = 0;
  for (const DCB& d : world_Used(kTemps)) sparks += d.itemIndex && d.moveHandler == MoveHandler{move_fire};
  EXPECT_EQ(sparks, 9 * 2);
  // 80 border pieces, 50 puffs and the sparks, all of the dust type.
  EXPECT_EQ(Puffs(), 80 + 50 + 18);
  // A finished building no longer counts up. It stays at 64 and thinks at the slower interval of
  // 64 ticks.
  ai_bld2(b, kAiThink);
  EXPECT_EQ(b->thinkDelay, 64);
  EXPECT_EQ(b->speed, 64);
}

TEST_F(FurnitureTest, SmokeGeneratorWaitsForItsWreckAndStopsAtFortyPuffs) {
  DCB* wreck = Put(kItems, 0, 4048, nullptr, 20, 20, 0);
  DCB* smoke = Put(kItems, 1, 4072, ai_sgen);
  // The attacker field carries the wreck the generator smokes for. While that wreck is intact the
  // generator removes itself at its first think, which is why it is put down again below.
  smoke->attacker = wreck;
  ai_sgen(smoke, kAiThink);
  EXPECT_EQ(smoke->itemIndex, 0);
  EXPECT_EQ(Puffs(), 0);

  smoke = Put(kItems, 1, 4072, ai_sgen);
  smoke->attacker = wreck;
  wreck->flags |= kDcbDestroyed;
  int thinks = 0;
  while (smoke->itemIndex && thinks < 100) {
    ai_sgen(smoke, kAiThink);
    ++thinks;
    if (smoke->itemIndex) {
      // The wait is 24 ticks plus up to 15 at random plus one more for every eight puffs: after
      // think 16 it lies between 26 and 41.
      EXPECT_GE(smoke->thinkDelay, 24 + thinks / 8);
      EXPECT_LE(smoke->thinkDelay, 24 + 15 + thinks / 8);
    }
  }
  EXPECT_EQ(thinks, 40);
  EXPECT_EQ(Puffs(), 40 + 3);  // and three debris pieces to start it
  for (const DCB& d : world_Used(kTemps)) {
    if (d.itemIndex) {
      // The smoke rises from the wreck at x 20, not from the generator's own place at x 10.
      EXPECT_EQ(d.x, 20 * kU);
    }
  }
}

TEST_F(FurnitureTest, SoundEmittersAndDecorationsRepeatAtTheirIntervals) {
  struct Emitter {
    AiHandler handler;
    int32_t low, high;  // ticks
    int32_t above;      // units
  };
  // A copy and not a reference, because SetUp rebuilds defs_ for each emitter. The entry is
  // written back after that, before the object is used.
  ItemDef bell = defs_[static_cast<size_t>(Index(1019))];
  bell.axleDistance = 10 * kU;     // up to 10 / 1024 of the generator's range
  bell.acceleration = 64 * 1024;  // 4096 ticks at least
  const Emitter emitters[] = {
      {ai_snd0, 20 * 64, 25 * 64, 0}, {ai_snd1, 8 * 64, 11 * 64, 0},  {ai_snd2, 3 * 64, 4 * 64, 0},
      {ai_snd3, 4096, 4096 + 639, 0}, {ai_dec0, 5 * 64, 8 * 64, 4},   {ai_tree, 5 * 64, 8 * 64, 4},
  };
  for (const Emitter& e : emitters) {
    SetUp();
    defs_[static_cast<size_t>(Index(1019))] = bell;
    DCB* o = Put(kDecorations, 0, 1019, e.handler);
    for (int i = 0; i < 50; ++i) {
      // Zero lies below every lower bound, so a handler that failed to set the delay could not
      // pass on an old value.
      o->thinkDelay = 0;
      e.handler(o, kAiThink);
      EXPECT_GE(o->thinkDelay, e.low);
      EXPECT_LE(o->thinkDelay, e.high);
    }
    EXPECT_EQ(C().log.size(), 50u);
    EXPECT_EQ(C().log[0], "sound 77 z " + std::to_string(e.above));
    e.handler(o, kAiDamaged);  // other events do nothing
    EXPECT_EQ(C().log.size(), 50u);
  }
  SetUp();
  DCB* silent = Put(kDecorations, 0, 1019, ai_snd3);
  // Without an item there is neither a sound nor an interval to read, so the handler must stay
  // silent and sleep for the longest delay.
  silent->itemDef = nullptr;
  ai_snd3(silent, kAiThink);
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(silent->thinkDelay, 1 << 24);
}

TEST_F(FurnitureTest, TreeBurstsIntoFiveCloudsOnAnyMachine) {
  for (int host = 0; host < 2; ++host) {
    SetUp();
    game_Setup.isHost = host;
    DCB* pine = Put(kDecorations, 0, 1016, ai_tree);
    pine->hitPoints = 0;
    ai_tree(pine, kAiThink);
    EXPECT_EQ(Puffs(), 5);
    EXPECT_EQ(pine->flags & (kDcbDestroyed | kDcbSettled), kDcbDestroyed | kDcbSettled);
    EXPECT_EQ(pine->thinkDelay, 1024);
    // The second think finds the tree settled, so the clouds are not made twice, on a client as on
    // the host.
    ai_tree(pine, kAiThink);
    EXPECT_EQ(Puffs(), 5);
  }
}

TEST_F(FurnitureTest, SmokeSparksDebrisAndShockWaveRunOut) {
  DCB* puff = dcb_SpawnDustPuff(0, 0, 10 * kU, 100);
  ASSERT_NE(puff, nullptr);
  // aux[1] is the opacity in fixed point and aux[2] its change per step: from 3 the puff goes to 2
  // and 1, and at 0 it is removed.
  puff->aux[1] = 3 * kU, puff->aux[2] = -kU;
  move_smok(puff);
  EXPECT_EQ(puff->alpha, 2);
  move_smok(puff);
  EXPECT_EQ(puff->alpha, 1);
  move_smok(puff);
  EXPECT_EQ(puff->itemIndex, 0);

  DCB* spark = dcb_SpawnDebris(0, 0, 10 * kU, 0, 0);
  ASSERT_NE(spark, nullptr);
  // A long life, so that the spark ends by burning out and not by its age limit.
  spark->life = 1000;
  spark->moveHandler = move_fire;
  std::vector<uint32_t> colours;
  int gone = -1;
  for (int age = 0; gone < 0 && age < 1000; ++age) {
    // move_fire reads the spark's age from thinkDelay, so the loop sets it by hand in place of the
    // world update.
    spark->thinkDelay = age;
    move_fire(spark);
    if (!spark->itemIndex) gone = age;
    else if (age & 4) colours.push_back(spark->colour);
  }
  // The colour is worked out only at ages with bit 4 set. At 128 the value is already 768, but the
  // next such age is 132.
  EXPECT_EQ(gone, 132);  // h = 6 x age passes 767 at 128; the colour is next looked at on 132
  const auto rgb = [](int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); };
  EXPECT_EQ(colours.front(), rgb(255, colour_Lerp(255, 192, 24), colour_Lerp(192, 64, 24)));  // age 4: white
  EXPECT_EQ(colours.back(), rgb(colour_Lerp(192, 0, 250), colour_Lerp(64, 0, 250), 0));       // age 127: all but out

  DCB* chunk = dcb_SpawnDebris(0, 0, kU, 0, 0);
  ASSERT_NE(chunk, nullptr);
  // Clears whatever speed the spawn gave, so the chunk simply drops from one unit up and must be
  // gone within 100 ticks.
  chunk->vz = 0;
  int ticks = 0;
  while (chunk->itemIndex && ticks < 100) move_gdeb(chunk), ++ticks;
  EXPECT_LT(ticks, 100);

  DCB* wave = dcb_SpawnDebris(0, 0, kU, 0, 0);
  ASSERT_NE(wave, nullptr);
  wave->scale = kU;
  ticks = 0;
  while (wave->itemIndex && ticks < 1000) move_shck(wave), ++ticks;
  EXPECT_GT(ticks, 200);
  EXPECT_LT(ticks, 300);
}

}  // namespace
}  // namespace furniture_checks
}  // namespace ks2
