/*
 * Checks the world step and the person, touch, control and listener code it drives, with small
 * worlds built by hand. The fixture swaps the update services for fakes that take their answers
 * from the shared g and write a line to its log when asked to act, so a test can compare effects
 * and their order as strings. A test first places objects with Put or Person, sets the fields of
 * g, calls the function under test, then reads the object's fields and the log. Exact fixed-point
 * values are used, so rounding and limit values are pinned as well.
 */
#include "shooter/world/update.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/render/render_modules.h"
#include "shooter/system/math.h"
#include "shooter/world/anim.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/world.h"
#include "shooter/world/tests/fixed_point.h"

// A namespace of the file's own: its item tables share names with its
// neighbours' in the unity build.
namespace ks2::update_checks {
namespace {

// These values index both items_ and the rows of kRows in SetUp, so the two must keep the same
// order. Index 0 is left for the empty item: tests read an itemIndex of 0 as an object that is
// gone.
enum : int32_t { kSoldierDef = 1, kCrateDef, kTruckDef, kMineDef, kFlag2Def, kBase1Def, kAmmoDef, kGlassDef,
                 kPickupDef, kDecorDef, kItemCount };

// What the fakes were asked, in order.
struct Calls {
  std::vector<std::string> log;
  // From here on the fields are answers the fakes give, not records. A null local means there is
  // no local person, and the zeros put ground and water at height 0 on flat land.
  DCB* local = nullptr;
  int paused = 0, held = 0;
  int32_t water = 0;
  int32_t ground = 0;
  int32_t slopeX = 0, slopeY = 0;
  int32_t weaponClass = 0;
  int cameraMode = 0;
} g;

// Lines are compared as whole strings, so a wrong argument, an extra call or a changed order fails
// the test alike.
void Log(const std::string& line) { g.log.push_back(line); }
std::string Name(const DCB* d) { return std::to_string(dcb_Number(d)); }

// A box from -2 to 2 across and 0 to `top` high, as the model files give it.
void AddBox(Mesh& mesh, int32_t kind, int16_t top) {
  MeshBox box;
  box.kind = kind;
  // Has to be read before the pushes below, while the size of the list is still the index of this
  // box's first plane.
  box.firstPlane = static_cast<int32_t>(mesh.planes.size());
  box.planeCount = 6;
  // Normals are scaled so that 16384 is 1.0, and distances count 256 to the unit: -512 places a
  // wall 2.0 from the origin. Normals point outwards, so a point inside gives zero or less for all
  // six planes. For the top, 512 means 2.0 high and is stored as -512.
  mesh.planes.push_back({16384, 0, 0, -512});
  mesh.planes.push_back({-16384, 0, 0, -512});
  mesh.planes.push_back({0, 16384, 0, -512});
  mesh.planes.push_back({0, -16384, 0, -512});
  mesh.planes.push_back({0, 0, 16384, static_cast<int16_t>(-top)});
  mesh.planes.push_back({0, 0, -16384, 0});
  mesh.boxes.push_back(box);
}

// A one-part model holding one box of a kind.
struct BoxModel {
  // The model points at the mesh beside it, so a copied BoxModel would still refer to the
  // original's mesh. Pass its address around and keep it alive while an object uses it.
  Mesh mesh;
  Model model;
  explicit BoxModel(int32_t kind, int16_t top = 512) {
    AddBox(mesh, kind, top);
    MeshPart part;
    part.boxCount = 1;
    // Bounds are in 16.16 while plane distances have 8 fraction bits, hence the factor 256: a top
    // of 512 becomes 131072, which is 2 * kOne. They must enclose the planes of AddBox.
    const int32_t bounds[6] = {-2 * kOne, 2 * kOne, -2 * kOne, 2 * kOne, 0, top * 256};
    std::memcpy(part.bounds, bounds, sizeof bounds);
    mesh.parts.push_back(part);
    model.levels[0] = &mesh;
    model.header.radius = 4 * kOne;
    model.header.halfSize = 2 * kOne;
    model.parts = parts_rigid;
  }
};

// Rebuilds the item table, the world counts and the services before each test, and puts the
// defaults back after it, so that no test sees the state of another.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Item types by index: id, type, attributes.
    static constexpr int32_t kRows[kItemCount][3] = {
        {0, 0, 0},          {5000, 3, 0},          {4000, 6, 0},          {2023, 1, 0},
        {4054, 6, kAttribMoveCb}, {4035, 6, kAttribMoveCb}, {4043, 6, kAttribMoveCb}, {4010, 6, kAttribMoveCb},
        {1066, 6, kAttribMoveCb}, {4008, 6, kAttribMoveCb}, {3000, 2, 0}};
    for (int i = 0; i < kItemCount; ++i)
      items_[i] = ItemDef{.id = kRows[i][0], .attribBits = static_cast<uint32_t>(kRows[i][2]), .type = kRows[i][1]};
    math_InitSineTable();
    // The fakes capture nothing and reach their data through this global, so it has to be reset
    // here or a log would carry over from the previous test.
    g = Calls{};
    itemdef_SetTable(items_, kItemCount);
    std::memset(&world_Tables, 0, sizeof world_Tables);
    world_Services = world_DefaultServices();
    world_Services.ambientDetach = nullptr;
    world_Services.animatorClear = nullptr;
    world_Services.serverOnFlagTaken = nullptr;
    world_Services.serverRemoveItem = nullptr;
    game_Setup = GameSetup{};
    // Touches are decided by the host alone, so the tests run as host unless they clear this.
    game_Setup.isHost = 1;
    player_Local = LocalPlayer{};
    world_InitUpdate();

    UpdateServices& s = update_Services;
    // Starts from a fresh set, so that none of the default services stay in place beside the fakes
    // assigned below.
    s = UpdateServices{};
    s.paused = [] { return g.paused; };
    s.held = [] { return g.held; };
    s.localPerson = [] { return g.local; };
    s.groundHeight = [](int32_t, int32_t) { return g.ground; };
    s.groundSlope = [](int32_t, int32_t, int32_t* x, int32_t* y) { *x = g.slopeX, *y = g.slopeY; };
    s.waterLevel = [] { return g.water; };
    s.weaponClass = [](int32_t) { return g.weaponClass; };
    s.cameraMode = [] { return g.cameraMode; };
    // Five different constants, so that swapped coordinates would show in the listener's log line.
    s.cameraPlace = [](int32_t* x, int32_t* y, int32_t* z, uint32_t* h, uint32_t* p) {
      *x = 1, *y = 2, *z = 3, *h = 4, *p = 5;
    };
    s.setListener = [](int32_t x, int32_t y, int32_t z, uint32_t, uint32_t) {
      Log("listener " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    };
    s.playNow = [](int32_t id, int32_t, int32_t, int32_t z) {
      Log("sound " + std::to_string(id) + " z " + std::to_string(z));
    };
    s.playSlot = [](DCB*, int slot) { Log("slot " + std::to_string(slot)); };
    s.spawnEffect = [](int e, int32_t, int32_t, int32_t) { Log("effect " + std::to_string(e)); };
    s.dropCanopy = [](DCB*) { Log("canopy"); };
    s.footstep = [](DCB*, int flag) { Log("footstep " + std::to_string(flag)); };
    s.damageFlash = [] { Log("flash"); };
    s.serverExplode = [](DCB*, int32_t, int32_t, int32_t, int, uint32_t) { Log("explode"); return 1; };
    s.serverSpawnItem4046 = [](DCB*, int32_t, int32_t, int32_t z) { Log("4046 z " + std::to_string(z)); return 1; };
    s.serverMarkOrganic = [](DCB* o) { Log("mark " + Name(o)); return 1; };
    s.supplyAmmo = [](DCB*) { Log("ammo"); };
    s.flagReturned = [](DCB*, int32_t x, int32_t, int32_t) { Log("returned from " + std::to_string(x)); };
    s.flagCaptured = [](DCB*, DCB* c) { Log("captured " + Name(c)); };
    s.roundUpdateAll = [] { Log("rounds"); };
    s.applyBlasts = [] { Log("blasts"); };
  }
  // The item table must be let go here because items_ dies with the fixture; the other globals go
  // back to their defaults for tests elsewhere in the same program.
  void TearDown() override {
    itemdef_SetTable(nullptr, 0);
    update_Services = update_DefaultServices();
    world_Services = world_DefaultServices();
    game_Setup = GameSetup{};
    player_Local = LocalPlayer{};
  }

  // Overwrites the slot with a fresh object, so a second call for the same slot is a full reset;
  // the table-driven tests below rely on that for each case. The count is raised to cover the slot
  // but never lowered, so a larger count set beforehand stays.
  DCB* Put(WorldTable table, int slot, int32_t def, int32_t x = 0, int32_t y = 0, int32_t z = 0) {
    DCB* d = world_Table(table) + slot;
    *d = DCB{};
    d->itemIndex = def;
    d->itemDef = &items_[def];
    d->x = x, d->y = y, d->z = z;
    world_Tables.count[table] = std::max(world_Tables.count[table], slot + 1);
    return d;
  }
  // Starts with 100 hit points, the figure the damage tests count down from.
  DCB* Person(int slot = 0) {
    DCB* d = Put(kOrganics, slot, kSoldierDef);
    d->hitPoints = 100;
    return d;
  }
  // A person standing among objects that the near list holds.
  void Near(DCB* person, std::vector<DCB*> objects) {
    near_ = std::move(objects);
    person->nearList = near_.data();
    person->nearCount = static_cast<int32_t>(near_.size());
  }

  ItemDef items_[kItemCount];
  std::vector<DCB*> near_;
};

// The think schedules of the tables, step by step.
TEST_F(UpdateTest, EachTableThinksOnItsOwnSchedule) {
  // The handler captures nothing, so it reaches the log and the step number through statics. The
  // pointer is set anew on each run because the log itself is local.
  static std::vector<std::string>* thinks;
  std::vector<std::string> log;
  thinks = &log;
  static int32_t step;
  auto think = [](DCB* d, int32_t event) {
    thinks->push_back(Name(d) + "@" + std::to_string(step) + "/" + std::to_string(event));
    // A delay this long keeps an object from thinking again within the 70 steps, so each one
    // appears in the log once.
    d->thinkDelay = 1 << 24;
  };
  // Set before Put, which keeps the larger count, so the table is walked as if it held 300
  // entries.
  world_Tables.count[kDecorations] = 300;
  DCB* decoration = Put(kDecorations, 5, kDecorDef);
  decoration->thinkDelay = 20;
  decoration->aiHandler = think;
  DCB* marker = Put(kMarkers, 3, kDecorDef);
  marker->aiHandler = think;
  DCB* temp = Put(kTemps, 7, kCrateDef);
  temp->life = 60;
  for (step = 1; step <= 70; ++step) {
    world_Update(step);
    if (step == 59) {
      EXPECT_NE(temp->itemIndex, 0) << "still there after 59 steps";
    }
  }
  EXPECT_EQ(temp->itemIndex, 0) << "gone on its 60th step";
  // The decoration is visited on steps 5, 13, 21, 29: 20, 12, 4, -4, then the think.
  const std::vector<std::string> expected = {Name(marker) + "@3/0", Name(decoration) + "@29/0"};
  EXPECT_EQ(log, expected);
  // Slot 3 is visited on steps 3 and 67, which is every 64 steps, and a visit takes the whole 64
  // off the delay. The decoration in slot 5 works the same way with a period of 8.
  EXPECT_EQ(marker->thinkDelay, (1 << 24) - 64) << "visited again on step 67";
}

TEST_F(UpdateTest, PausedOnlyCountsAndRebuildsHeldMovesOnlyTheLocalPerson) {
  DCB* other = Person(1);
  DCB* local = Person(0);
  g.local = local;
  DCB* item = Put(kItems, 0, kCrateDef);
  item->thinkDelay = 100;
  g.paused = 1;
  // Sixty-four paused steps bring the counter to 64 without a rebuild; the next step does the
  // rebuild and sets it back to 0.
  for (int32_t step = 0; step < 64; ++step) world_Update(step);
  EXPECT_EQ(world_NearCounter(), 64);
  EXPECT_EQ(item->thinkDelay, 100);
  EXPECT_TRUE(g.log.empty());
  world_Update(64);
  EXPECT_EQ(world_NearCounter(), 0) << "the rebuild runs while paused";
  g.paused = 0;
  g.held = 1;
  // Equal delays for both persons, so that the one that drops to 4 shows who was moved while held.
  local->thinkDelay = 5;
  other->thinkDelay = 5;
  world_Update(2);
  EXPECT_EQ(local->thinkDelay, 4);
  EXPECT_EQ(other->thinkDelay, 5);
  EXPECT_EQ(item->thinkDelay, 100);
  EXPECT_TRUE(g.log.empty()) << "no rounds or blasts while held";
  g.held = 0;
  world_Update(2);
  EXPECT_EQ(item->thinkDelay, 99);
  EXPECT_EQ(g.log, (std::vector<std::string>{"rounds", "blasts"}));
}

TEST_F(UpdateTest, AFullSharedNearListLeavesLaterObjectsEmptySlices) {
  static BoxModel box(0);
  // All at the origin, where the persons also stand, so each person has 1000 objects near it. Two
  // persons use up the shared list and the third finds no room.
  for (int i = 0; i < 1000; ++i) Put(kDecorations, i, kDecorDef)->model = &box.model;
  DCB* a = Person(0);
  DCB* b = Person(1);
  DCB* c = Person(2);
  DCB* far = Put(kItems, 0, kCrateDef, 100 * kOne, 0, 0);
  far->model = &box.model;
  Put(kOrganics, 3, kSoldierDef)->flags = kDcbOutOfWorld;
  world_RebuildNearLists();
  EXPECT_EQ(a->nearCount, 1000);
  EXPECT_EQ(b->nearCount, 1000);
  EXPECT_EQ(c->nearCount, 0);
  EXPECT_EQ(world_NearFill(), kNearListMax);
  // Slices lie one after the other in a single array: the second person's begins right where the
  // first one's 1000 entries end.
  EXPECT_EQ(static_cast<DCB* const*>(b->nearList), world_NearList() + 1000);
  EXPECT_EQ(far->nearCount, 0) << "items after a full list get empty slices too";
}

TEST_F(UpdateTest, FallDamageGrowsWithSpeedSaturatesAndIsSinglePlayerOnly) {
  static int hurt;
  struct Case {
    int32_t vz;
    bool player;
    int network;
    int32_t hp;
  };
  // The loss is 2^n - 1, with n the number of whole 10354s in the downward speed, and one less for
  // a soldier. At -20708 n is 2: a player loses 3 and a soldier 1. At -10353 n is 0 and nothing is
  // lost. Seventeen times 10354 costs a soldier 2^16 - 1, which must stop at INT16_MIN.
  const Case cases[] = {
      {-20708, true, 0, 97},    {-20708, false, 0, 99}, {-20708, true, 1, 100}, {-10353, true, 0, 100},
      {-10354 * 17, false, 0, INT16_MIN},  // 2^16 - 1 would wrap a 16-bit count to a gain
      {INT_MIN + 1, true, 0, INT16_MIN},
  };
  for (const Case& c : cases) {
    hurt = 0;
    DCB* d = Person();
    // Adds up the event codes, so a total of 1 stands for one call with event 1; a repeated call
    // would make it 2.
    d->aiHandler = [](DCB*, int32_t e) { hurt += e; };
    d->vz = c.vz;
    d->flags = c.player ? kDcbPlayer : 0;
    game_Setup.networkGame = c.network;
    person_FallDamage(d);
    EXPECT_EQ(d->hitPoints, c.hp) << c.vz;
    EXPECT_EQ(hurt, c.hp < 100 ? 1 : 0) << c.vz;
    if (c.hp < 100) {
      EXPECT_EQ(d->life, 210);
    }
  }
}

TEST_F(UpdateTest, ActionCodesByKindUnlessUnderWater) {
  DCB* d = Person();
  d->z = 5 * kOne;
  // Columns are kind, the two middle arguments and the expected code; the kind comes first here
  // but is passed last.
  const int32_t kinds[][4] = {{1, 2, 1, 179}, {2, 0, 3, 233}, {3, 0, 0, 235}, {4, 0, 0, 210}, {5, 0, 0, 234},
                              {9, 0, 2, 2}};
  for (const auto& k : kinds) {
    g.water = 0;
    EXPECT_EQ(ai_ActionCode(d, k[1], k[2], k[0]), k[3]);
    // A level equal to the person's height already counts as under water and gives 234 whatever
    // the kind. Kind 5 gives 234 on dry land too.
    g.water = 5 * kOne;
    EXPECT_EQ(ai_ActionCode(d, k[1], k[2], k[0]), 234) << "water level with the person";
    g.water = 4 * kOne;
    EXPECT_EQ(ai_ActionCode(d, k[1], k[2], k[0]), k[3]) << "water below the person";
  }
}

// Row order matters, since a person can fit several rows: action 0x13 gives 150 when lifted but 18
// on a ladder. The last column is the height gained, as choosing a ladder animation also moves the
// person. Action 0x08 climbs 2048, or 1/32 of a unit, and 0x10 climbs 4096.
TEST_F(UpdateTest, AnimationChoiceFollowsTheFirstMatchingRow) {
  struct Case {
    int32_t action;
    uint32_t flags;
    int32_t cls;
    int32_t animation;
    int32_t rise;
  };
  const Case cases[] = {
      {0x13, kPersonLifted, 0, 150, 0},       {0x00, kPersonSetAnimation, 0, 77, 0},
      {0x20 | 0x0B, 0, 0, 123, 0},            {0x20, 0, kWeaponSlung, 112, 0},
      {0x20, 0, kWeaponBinoculars, 114, 0},   {0x40, 0, kWeaponOneHanded, 100, 0},
      {0x40, 0, 0, 106, 0},                   {0x40 | 0x0A, 0, kWeaponTwoHanded, 38, 0},
      {0x40 | 0x0A, kPersonOnLadder, 0, 22, 0},  // crouched skips the ladder rows
      {0x80, 0, kWeaponTwoHanded, 4, 0},      {0x80, kPersonHasFired, 0, 13, 0},
      {0x00, 0, kWeaponOneHanded, 1, 0},      {0x00, kPersonHasFired, kWeaponOneHanded, 10, 0},
      {0x00, 0, 0, 7, 0},                     {0x00, kPersonHasFired, 0, 14, 0},
      {0x08, kPersonOnLadder, 0, 16, 2048},   {0x0C, kPersonOnLadder, 0, 17, -2048},
      {0x09, kPersonOnLadder, 0, 18, 1024},   {0x0E, kPersonOnLadder, 0, 19, 0},
      {0x10, kPersonOnLadder, 0, 16, 4096},   {0x13, kPersonOnLadder, 0, 18, -2048},
      {0x17, kPersonOnLadder, 0, 19, 2048},   {0x0B, 0, kWeaponSlung, 39, 0},
      {0x0B, 0, kWeaponOneHanded, 31, 0},     {0x0B, kPersonHasFired, kWeaponTwoHanded, 55, 0},
      {0x0B, kPersonHasFired, 0, 23, 0},      {0x15, 0, kWeaponTwoHanded, 81, 0},
      {0x15, kPersonHasFired, kWeaponOneHanded, 89, 0},  {0x15, kPersonHasFired, 0, 65, 0},
      {0x18, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DCB* d = Person();
    d->action = c.action;
    d->flags = c.flags;
    // With kPersonSetAnimation the speed field is returned as the animation number, which is where
    // the 77 in the second case comes from.
    d->speed = 77;
    g.weaponClass = c.cls;
    EXPECT_EQ(person_ChooseAnimation(d), c.animation) << std::hex << c.action << " " << c.flags;
    // Person() has put z back to 0 for this case, so z now equals the whole rise.
    EXPECT_EQ(d->z, c.rise) << std::hex << c.action;
  }
  DCB* swimmer = Person();
  // No in-water flag is set on the swimmer: the level standing above z is enough to choose a
  // swimming animation.
  g.water = kOne;
  swimmer->action = 0x08;
  EXPECT_EQ(person_ChooseAnimation(swimmer), 141);
  swimmer->action = 0x09;
  EXPECT_EQ(person_ChooseAnimation(swimmer), 140);
}

TEST_F(UpdateTest, FrameEventsPlaySoundsAndFootsteps) {
  DCB* d = Person();
  d->z = 9;
  // Code 30 leaves no line in the log, and neither does footstep code 64 below, once the person is
  // falling.
  for (int32_t code : {16, 0x111, 23, 18, 22, 64, 65, 66, 67, 30}) person_FrameEvent(code, d);
  d->flags = kPersonFalling;
  person_FrameEvent(64, d);
  EXPECT_EQ(g.log, (std::vector<std::string>{"sound 400 z 9", "sound 804 z 9", "sound 805 z 9", "slot 7", "slot 11",
                                             "footstep 1", "footstep 0", "footstep 1", "footstep 0"}));
}

// The push is the signed depth behind the nearest plane, negative inside, so the caller moves out
// by subtracting it. A point 6554 under the top gives z -6554, because the walls are much further
// off. Ladder and kind 6 boxes report a code and return 0 without pushing.
TEST_F(UpdateTest, TouchTestPushesOutAndReportsLadderAndKind6) {
  BoxModel solid(0), ladder(kBoxLadder), kind6(kBoxKind6);
  DCB* crate = Put(kItems, 0, kCrateDef);
  crate->model = &solid.model;
  const int32_t reach0[2] = {0, 0};
  TouchPush push;
  int32_t code = 0;
  // Just under the top: pushed up by the 0.1 it lies inside.
  TouchPoint inTop = {0, 0, 2 * kOne - 6554, 0};
  EXPECT_EQ(dcb_TouchTest(&inTop, reach0, 1, crate, &push, &code), 1);
  EXPECT_EQ(push.x, 0);
  EXPECT_EQ(push.z, -6554);
  // Near a side wall: pushed out sideways.
  TouchPoint inSide = {2 * kOne - 100, 0, kOne, 0};
  EXPECT_EQ(dcb_TouchTest(&inSide, reach0, 1, crate, &push, &code), 1);
  EXPECT_EQ(push.x, -100);
  EXPECT_EQ(push.z, 0);
  // Of two points inside one part, the last one's push counts.
  TouchPoint both[2] = {inTop, inSide};
  EXPECT_EQ(dcb_TouchTest(both, reach0, 2, crate, &push, &code), 1);
  EXPECT_EQ(push.x, -100);
  EXPECT_EQ(push.z, 0);
  // Outside, even by the reach.
  TouchPoint above = {0, 0, 3 * kOne, 0};
  const int32_t halfReach = 0x8000;
  EXPECT_EQ(dcb_TouchTest(&above, &halfReach, 1, crate, &push, &code), 0);
  // The whole box turned with its object.
  crate->heading = 0x40000000;
  TouchPoint turned = {0, 2 * kOne - 100, kOne, 0};
  EXPECT_EQ(dcb_TouchTest(&turned, reach0, 1, crate, &push, &code), 1);
  EXPECT_NEAR(push.y, -100, 2);
  EXPECT_NEAR(push.x, 0, 2);
  crate->heading = 0;
  crate->model = &ladder.model;
  EXPECT_EQ(dcb_TouchTest(&inTop, reach0, 1, crate, &push, &code), 0);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(push.z, 0);
  crate->model = &kind6.model;
  EXPECT_EQ(dcb_TouchTest(&inTop, reach0, 1, crate, &push, &code), 0);
  // The variable still held 1 from the ladder, so a 4 shows that the code is replaced and not
  // combined with the old one.
  EXPECT_EQ(code, 4);
  crate->model = nullptr;
  EXPECT_EQ(dcb_TouchTest(&inTop, reach0, 1, crate, &push, &code), 0);
}

TEST_F(UpdateTest, APersonOnARoofStaysJustInsideItsTopAndClimbsLaddersOnlyWhenAllowed) {
  BoxModel roof(0), ladder(kBoxLadder);
  DCB* house = Put(kItems, 0, kCrateDef);
  house->model = &roof.model;
  DCB* person = Person();
  person->z = 2 * kOne + 10000;  // 0.5 reach: inside by 0.5 - 10000/65536
  Near(person, {house});
  person_Update(0, person, 2);
  EXPECT_EQ(person->standingOn, house);
  // The push of -(0.5 - 0.1526) lies below 0.02, so the 0.02 is added.
  EXPECT_EQ(person->z, 2 * kOne + 10000 + (0x8000 - 10000) - 1310);
  EXPECT_EQ(person->vz, 0);
  EXPECT_EQ(person->flags & (kPersonFalling | kPersonOnLadder), 0u);

  house->model = &ladder.model;
  person->z = kOne;
  person->standingOn = nullptr;
  person_Update(0, person, 2);
  EXPECT_EQ(person->flags & kPersonOnLadder, 0u) << "a soldier without the climbing flag";
  AiState ai{};
  ai.flags = 0x400;
  person->ai = &ai;
  person->z = kOne;
  // Set on purpose, so that taking hold of the ladder can be seen to end the fall.
  person->flags |= kPersonFalling;
  person_Update(0, person, 2);
  EXPECT_NE(person->flags & kPersonOnLadder, 0u);
  EXPECT_EQ(person->flags & kPersonFalling, 0u);
  person->ai = nullptr;
  // Replaces all flags, which also clears the ladder flag from the step before; with ai null, only
  // being a player can set it again.
  person->flags = kDcbPlayer;
  person->z = kOne;
  person_Update(0, person, 2);
  EXPECT_NE(person->flags & kPersonOnLadder, 0u) << "a player's person climbs";
}

TEST_F(UpdateTest, StandingHeightTakesTheHighestTopLaterWinningTies) {
  BoxModel low(0, 384), high(0, 512), same(0, 512);
  DCB* a = Put(kItems, 0, kCrateDef);
  a->model = &low.model;
  DCB* b = Put(kItems, 1, kCrateDef);
  b->model = &high.model;
  DCB* c = Put(kItems, 2, kCrateDef);
  c->model = &same.model;
  DCB* person = Person();
  Near(person, {a, b});
  // The point is at 1.25 and the tops are at 1.5 and 2.0. A reach of 2.0 takes in both and the
  // higher wins; 0.5 takes in only the 1.5; 0.125 ends at 1.375, below both, and leaves the
  // ground. The result lies 256, or 1/256 of a unit, above the chosen top.
  const TouchPoint point = {0, 0, kOne + kOne / 4, 0};
  g.ground = -kOne;
  EXPECT_EQ(dcb_StandingHeight(person, point, 2 * kOne), 2 * kOne + 256);
  EXPECT_EQ(person->standingOn, b);
  EXPECT_EQ(dcb_StandingHeight(person, point, kOne / 2), kOne + kOne / 2 + 256) << "the higher top out of reach";
  EXPECT_EQ(person->standingOn, a);
  EXPECT_EQ(dcb_StandingHeight(person, point, kOne / 8), -kOne) << "tops out of reach: the ground";
  EXPECT_EQ(person->standingOn, nullptr);
  Near(person, {b, c});
  dcb_StandingHeight(person, point, 2 * kOne);
  EXPECT_EQ(person->standingOn, c) << "the later of two equal tops";
}

TEST_F(UpdateTest, APersonRidesAndTurnsWithTheObjectUnderIt) {
  DCB* truck = Put(kItems, 0, kTruckDef, 10 * kOne, 0, 0);
  truck->vx = 1000;
  truck->vy = 2000;
  truck->turn = 0x40000000;
  DCB* person = Person();
  person->x = 12 * kOne;
  person->z = kOne;
  person->heading = 0x10000000;
  person->standingOn = truck;
  person_Update(0, person, 2);
  // Moved by (1000, 2000), then a quarter turn about the truck.
  EXPECT_NEAR(person->x, 10 * kOne - 2000, 2);
  EXPECT_NEAR(person->y, 2 * kOne + 1000, 2);
  EXPECT_EQ(person->heading, 0x50000000u);
}

TEST_F(UpdateTest, MotionStatesChangeByHeightWaterAndSlope) {
  DCB* d = Person();
  // Falling into the water: splash, sound 138, swimming.
  g.water = 3 * kOne;
  d->z = 2 * kOne;
  d->flags = kPersonFalling;
  person_Update(0, d, 2);
  EXPECT_EQ(d->flags, kPersonInWater);
  // The sound is placed at the water surface, 3.0, and not at the person's own height of 2.0.
  EXPECT_EQ(g.log, (std::vector<std::string>{"effect 4", "sound 138 z " + std::to_string(3 * kOne)}));
  // Swimming: 0.8 damping.
  d->vz = 10000;
  d->z = kOne;
  person_Update(0, d, 2);
  // One less than 8000 because 0.8 is cut to 52428 / 65536: the product is 7999.87 and the
  // fraction is dropped.
  EXPECT_EQ(d->vz, 7999);
  // Lifted above the water falls slowly, and drops its canopy on landing.
  g.water = 0;
  g.log.clear();
  d->flags = kPersonLifted;
  d->z = 5 * kOne;
  d->vz = 0;
  person_Update(0, d, 2);
  EXPECT_EQ(d->vz, -8738);
  // So close to the ground at 0 that one more step of falling reaches it.
  d->z = 100;
  person_Update(0, d, 2);
  EXPECT_EQ(d->flags & kPersonLifted, 0u);
  EXPECT_EQ(g.log, (std::vector<std::string>{"canopy"}));
  // A jump: up 4096 at 5461, and falling begins.
  d->flags = kDcbPlayer;
  d->z = 0;
  d->vz = 0;
  // player_ApplyControls takes no person and works on the one this service returns, so it has to
  // be set first.
  g.local = d;
  d->action = kActionJump;
  player_ApplyControls();
  EXPECT_EQ(d->z, 4096);
  EXPECT_EQ(d->vz, 5461);
  person_Update(0, d, 2);
  EXPECT_NE(d->flags & kPersonFalling, 0u);
  // Slopes: steeper than 1.3 starts a slide, below 0.7 it ends.
  d->flags = 0;
  d->z = 0;
  d->vz = 0;
  // Two thresholds keep a slide from flickering: 1.3 is 85196 in 16.16, so 85197 starts one, while
  // 0.7 is 45875 and only 45874 ends it. Between them the state stays as it was, which is why
  // 85196 does not start a new slide at the end.
  g.slopeX = 85197;
  person_Update(0, d, 1);
  EXPECT_NE(d->flags & kPersonSliding, 0u);
  g.slopeX = 45875;
  const int32_t x = d->x;
  person_Update(0, d, 1);
  // The step is a tenth of the slope, taken against the direction in which the ground rises: 45875
  // * 6553 >> 16 is 4587.
  EXPECT_EQ(d->x, x - static_cast<int32_t>((int64_t{45875} * 6553) >> 16)) << "slides downhill";
  g.slopeX = 45874;
  person_Update(0, d, 1);
  EXPECT_EQ(d->flags & kPersonSliding, 0u);
  g.slopeX = 85196;
  person_Update(0, d, 1);
  EXPECT_EQ(d->flags & kPersonSliding, 0u) << "1.3 itself does not start a slide";
}

TEST_F(UpdateTest, TouchingObjectsByItemId) {
  DCB* person = Person();
  person->flags = kDcbPlayer;
  person->team = 1;
  g.local = person;
  DCB* mine = Put(kItems, 0, kMineDef, 0, 0, kOne);
  mine->hitPoints = 1;
  person_Touch(person, mine);
  // A second touch must add nothing to the log, since the first one marked the mine destroyed.
  person_Touch(person, mine);
  EXPECT_EQ(g.log, (std::vector<std::string>{"explode", "4046 z " + std::to_string(kOne + 0x8000)}));
  EXPECT_NE(mine->flags & kDcbDestroyed, 0u);

  g.log.clear();
  AiState home{};
  DCB* flag = Put(kItems, 1, kFlag2Def, 7 * kOne);
  // Zero-filled, so the flag's home is the origin, while the flag itself starts out 7 units away.
  flag->ai = &home;
  person->recentTimer = 5;
  person_Touch(person, flag);
  EXPECT_EQ(person->carried, nullptr) << "not while the recent timer runs";
  person->recentTimer = 0;
  person_Touch(person, flag);
  EXPECT_EQ(person->carried, flag);
  DCB* base = Put(kItems, 2, kBase1Def);
  person_Touch(person, base);
  EXPECT_EQ(g.log, (std::vector<std::string>{"captured " + Name(flag)}));
  EXPECT_EQ(person->carried, nullptr);
  g.log.clear();
  person->team = 2;
  person_Touch(person, flag);
  EXPECT_EQ(flag->x, 0) << "its own team takes it home";
  // The fake receives the place the flag was found, so the old position has to be kept before the
  // flag is moved home.
  EXPECT_EQ(g.log, (std::vector<std::string>{"returned from " + std::to_string(7 * kOne)}));
  person_Touch(person, flag);
  EXPECT_EQ(g.log.size(), 1u) << "a flag at home is not returned again";

  g.log.clear();
  DCB* ammo = Put(kItems, 3, kAmmoDef);
  person->flags = 0;
  person_Touch(person, ammo);
  EXPECT_NE(ammo->itemIndex, 0) << "a soldier takes no supplies";
  person->flags = kDcbPlayer;
  person_Touch(person, ammo);
  EXPECT_EQ(ammo->itemIndex, 0);
  DCB* pickup = Put(kItems, 4, kPickupDef);
  person_Touch(person, pickup);
  EXPECT_EQ(person->carried, pickup);
  EXPECT_EQ(g.log, (std::vector<std::string>{"ammo", "sound 358 z 0"}));

  g.log.clear();
  DCB* glass = Put(kItems, 5, kGlassDef);
  person->hitPoints = 50;
  person->action = 0x08;  // walking
  person_Touch(person, glass);
  EXPECT_TRUE(g.log.empty());
  person->action = 0x10;  // running
  person_Touch(person, glass);
  // Running over it costs 2 points. The flash is logged because this person is also the local one.
  EXPECT_EQ(person->hitPoints, 48);
  EXPECT_EQ(person->attacker, glass);
  EXPECT_EQ(g.log, (std::vector<std::string>{"mark " + Name(glass), "flash"}));
  person->action = 0x30;  // running prone
  person_Touch(person, glass);
  EXPECT_EQ(person->hitPoints, 48);

  game_Setup.isHost = 0;
  mine->hitPoints = 1;
  person_Touch(person, mine);
  EXPECT_EQ(mine->hitPoints, 1) << "only the host decides touches";
}

TEST_F(UpdateTest, ControlsTurnLimitPitchAndChangePosture) {
  DCB* d = Person();
  g.local = d;
  struct PitchCase {
    uint32_t before;
    uint32_t after;
  };
  // Pitch wraps at 2^32, so looking down is a large value. The allowed range runs from 0xD0000000
  // through 0 to 0x40000000. Values outside go to one of the ends: up to and including 0x80000000
  // to the upper one, anything beyond to the lower.
  const PitchCase pitches[] = {{0x40000000u, 0x40000000u}, {0x40000001u, 0x40000000u}, {0x80000000u, 0x40000000u},
                               {0x80000001u, 0xD0000000u}, {0xCFFFFFFFu, 0xD0000000u}, {0xD0000000u, 0xD0000000u},
                               {0x10u, 0x10u}};
  for (const PitchCase& c : pitches) {
    d->action = 0;
    d->pitch = c.before;
    player_ApplyControls();
    EXPECT_EQ(d->pitch, c.after) << std::hex << c.before;
  }
  d->pitch = 0;
  d->action = kActionTurnLeft | kActionLookUp;
  player_ApplyControls();
  EXPECT_EQ(d->heading, 0x1FFFFFEu);
  EXPECT_EQ(d->pitch, 0x1FFFFFEu);
  d->action = kActionTurnRight | kActionTurnFine;
  player_ApplyControls();
  // A fine turn is half the normal step: 0xFFFFFF against 0x1FFFFFE, which is just under 1/128 of
  // a circle.
  EXPECT_EQ(d->heading, 0x1FFFFFEu - 0xFFFFFFu);

  // Posture: crouch, then prone, then stand, on an object so each lifts.
  DCB crate{};
  d->standingOn = &crate;
  // Height adds up through the rest of the test. Going down adds nothing, prone to crouched and
  // crouched to standing add 0x4000 each, and prone straight to standing adds 0x8000, for 0x10000
  // at the end.
  d->z = 0;
  d->action = 0;
  player_Local.postureRequest = 161;
  player_ApplyControls();
  EXPECT_EQ(player_Local.crouched, 1);
  EXPECT_EQ(d->action & (kActionCrouched | kActionProne), kActionCrouched);
  EXPECT_EQ(player_Local.postureRequest, 0);
  player_Local.proneToggle = 1;
  player_ApplyControls();
  EXPECT_EQ(player_Local.prone, 1);
  EXPECT_EQ(player_Local.crouched, 0);
  EXPECT_EQ(d->z, 0);
  player_Local.crouchToggle = 1;
  player_ApplyControls();
  EXPECT_EQ(d->z, 0x4000) << "prone to crouched lifts by 0.25";
  player_Local.standUp = 1;
  player_ApplyControls();
  EXPECT_EQ(player_Local.crouched, 0);
  EXPECT_EQ(d->z, 0x8000);
  player_Local.prone = 1;
  d->action = kActionJump;
  player_ApplyControls();
  EXPECT_EQ(player_Local.prone, 0) << "a jump while prone stands up";
  // Only the 0x8000 for standing up is added; the 4096 of a jump is missing, so this press is
  // spent on the change of posture.
  EXPECT_EQ(d->z, 0x10000);
  player_Local.sightRaised = 1;
  player_ApplyControls();
  EXPECT_EQ(d->action & kActionSight, kActionSight);
}

TEST_F(UpdateTest, TheListenerFollowsTheCameraOrTheLocalPerson) {
  // With neither a camera mode nor a local person there is no place to listen from, and the
  // listener is left alone.
  sound_UpdateListener();
  EXPECT_TRUE(g.log.empty());
  DCB* d = Person();
  d->x = 7;
  g.local = d;
  sound_UpdateListener();
  g.cameraMode = 1;
  sound_UpdateListener();
  EXPECT_EQ(g.log, (std::vector<std::string>{"listener 7 0 0", "listener 1 2 3"}));
}

}  // namespace
}  // namespace ks2::update_checks
