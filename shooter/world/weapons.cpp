/*
 * Fills the live weapon, ammunition and curve tables from the source balance values and turns a
 * shot into the round or blow it sends. `weapons_Init` has to run first, since the live tables
 * stay zeroed until then. `dcb_FireFromMuzzle` works out a muzzle point and hands over to
 * `dcb_FireShot`, which checks the water, adds recoil and spread and picks the ammunition type
 * from `kPatterns`. Between shots the burst count is kept in the shooter's AiState, and firing
 * reaches its neighbours through `weapon_Services`.
 */
#include "shooter/world/weapons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shooter/net/client.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/system/math.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {

WeaponEntry weapon_Table[kWeaponCount];
WeaponName weapon_Names[kWeaponCount];
WeaponDetail weapon_Details[kWeaponDetailCount];
AmmoEntry ammo_Table[kAmmoCount];
VelocityPoint weapon_VelocityCurve[kVelocityPoints];

namespace {

constexpr int32_t kStepsPerSecond = 62;
// Grains in a kilogram, 16.16.
constexpr int64_t kGrainsPerKilogram = 0x3C480000;
// The gravity step (units per step per step, 16.16).
constexpr int64_t kGravityStep = 167;

// The division truncates: 3100 units per second become 50 per step, and a speed under 62 becomes
// 0.
int32_t PerStep(int32_t perSecond) { return perSecond != 0 ? perSecond / kStepsPerSecond : 0; }
// A drag divisor as the multiplier flight uses.
int32_t Reciprocal(int32_t divisor) {
  // A divisor of 4 gives 0x40000000: multiplying by that and dropping the low 32 bits divides by
  // 4. A divisor of 0 stays 0.
  return divisor != 0 ? static_cast<int32_t>(static_cast<uint32_t>((int64_t{1} << 32) / divisor)) : 0;
}
// Grains -> kilograms (16.16) -> the mass flight divides the gravity step by.
int32_t GravityMass(int32_t grains) {
  if (grains == 0) return 0;
  // Widened to 64 bits before scaling. For 150 grains, 150 * 65536 / 15432 gives 637 (kilograms in
  // 16.16), and 637 * 65536 / 167 gives 249978.
  int64_t w = static_cast<int64_t>(grains) * 65536;
  w = w * 65536 / kGrainsPerKilogram;
  w = w * 65536 / kGravityStep;
  return static_cast<int32_t>(w);
}

// Converts in place, so a second pass over the same entry would divide it again; `weapons_Init`
// copies the source afresh beforehand.
void ConvertAmmo(AmmoEntry& a) {
  for (AmmoBand& band : a.bands) {
    band.speedLimit = PerStep(band.speedLimit);
    band.drag = Reciprocal(band.drag);
  }
  a.fifthLimit = PerStep(a.fifthLimit);
  a.underwaterDrag = Reciprocal(a.underwaterDrag);
  a.mass = GravityMass(a.mass);
}

void ConvertCurve(VelocityPoint (&curve)[kVelocityPoints]) {
  for (VelocityPoint& p : curve) {
    // 3100 units per second become 3276800, which is 50 in 16.16; the speed keeps its fraction
    // while y below is cut to a whole number.
    p.x = static_cast<int32_t>(static_cast<int64_t>(p.x) * 65536 / kStepsPerSecond);
    p.y /= kStepsPerSecond;
  }
  // Runs as a second pass because a slope needs both of its points converted. With x 3276800 and
  // 6553600 and y 100 and 200, the slope is 100 * 65536 / 3276800 = 2. Equal speeds give 0 instead
  // of a division by zero, and the last point, having no successor, keeps the slope it was copied
  // with.
  for (int i = 0; i + 1 < kVelocityPoints; ++i) {
    const int64_t dx = int64_t{curve[i + 1].x} - curve[i].x;
    curve[i].slope = dx != 0 ? static_cast<int32_t>((int64_t{curve[i + 1].y} - curve[i].y) * 65536 / dx) : 0;
  }
}

// The game string table's text of section and key, numbered; "" when missing.
void CopyString(char (&out)[64], const char* section, const char* keyFormat, int number) {
  char key[32];
  std::snprintf(key, sizeof key, keyFormat, number);
  const TexttoolEntry* entry =
      texttool_GameTable ? texttool_FindString(texttool_GameTable, section, key) : nullptr;
  // Text longer than 63 characters is cut to fit, still terminated.
  std::snprintf(out, sizeof out, "%s", entry && entry->text ? entry->text : "");
}

int32_t ItemIndex(int32_t id) { return id != 0 ? itemdef_FindById(id) : 0; }

}  // namespace

// The item definitions and the game string table must be loaded before this, because names and
// item indexes are looked up here once and stored. The copies carry no bounds of their own: a
// source span must not be longer than its table.
void weapons_Init() {
  const WeaponData& source = weapon_SourceData();
  std::copy(source.weapons.begin(), source.weapons.end(), weapon_Table);
  std::copy(source.details.begin(), source.details.end(), weapon_Details);
  std::copy(source.ammo.begin(), source.ammo.end(), ammo_Table);
  std::copy(source.curve.begin(), source.curve.end(), weapon_VelocityCurve);
  for (AmmoEntry& a : ammo_Table) ConvertAmmo(a);
  ConvertCurve(weapon_VelocityCurve);
  for (int i = 0; i < kWeaponCount; ++i) {
    WeaponName& n = weapon_Names[i];
    CopyString(n.name, "Player Weapons", "STR_PWNAME%02i", i);
    CopyString(n.shortName, "Player Weapons", "STR_SPWNAME%02i", i);
    n.itemIndex[0] = ItemIndex(weapon_Table[i].itemId);
    n.itemIndex[1] = ItemIndex(weapon_Table[i].worldItemId);
  }
  for (int i = 0; i < kWeaponDetailCount; ++i) {
    CopyString(weapon_Details[i].name, "WeaponNames2", "STRWEAP2_%02i", i);
    CopyString(weapon_Details[i].longName, "WeaponNames2L", "STRWEAP2L_%02i", i);
  }
}

// Entry 0 exists in the table but is refused, so a DCB holding weapon 0 fires nothing.
const WeaponEntry* weapon_Entry(int32_t weapon) {
  return weapon >= 1 && weapon < kWeaponCount ? &weapon_Table[weapon] : nullptr;
}

const WeaponDetail* weapon_Detail(int32_t record) {
  return record >= 0 && record < kWeaponDetailCount ? &weapon_Details[record] : nullptr;
}

const AmmoEntry* ammo_Entry(int32_t ammoType) {
  return ammoType >= 0 && ammoType < kAmmoCount ? &ammo_Table[ammoType] : nullptr;
}

int32_t weapon_ClipSize(int32_t ammoType) {
  const AmmoEntry* a = ammo_Entry(ammoType);
  return a ? a->magazineSize : -1;
}

std::span<const int32_t> weapon_Loadouts() { return weapon_SourceData().loadouts; }

// --- Firing.

const WeaponServices& weapon_DefaultServices() {
  // Built on the first call, so the global below can be initialised from it at start-up.
  static const WeaponServices services = [] {
    WeaponServices s{};
    s.waterLevel = [] { return terrain_Def.waterHeight; };
    s.localPerson = player_GetLocalDcb;
    s.random = math_Random;
    s.playNow = sound3d_PlayNow;
    s.fireRound = com_FireRound;
    s.requestBlast = com_RequestBlast;
    return s;
  }();
  return services;
}
WeaponServices weapon_Services = weapon_DefaultServices();

namespace {

const WeaponServices& S() { return weapon_Services; }

// The rounds a weapon sends, shot by shot: the first round of a burst, and
// for burst weapons the rounds that follow it while the count runs.
struct RoundPattern {
  int32_t weapon;
  int32_t first;         // ammunition type of a shot with no burst running; -1: the weapon's own
  int32_t burstLength;   // follow-up rounds a first shot starts (0: none)
  int32_t followUp;      // ammunition type while the count runs; -1: no burst
};
// Sorted by nothing: the lookup takes the first match. Weapon 1 has no row because `dcb_FireShot`
// deals with it before the lookup. A row such as {7, 7, 0, 9} starts no burst itself and sends
// type 9 just while a count is already running.
constexpr RoundPattern kPatterns[] = {
    {4, -1, 0, -1},  {5, -1, 0, -1},  {10, -1, 0, -1}, {11, -1, 0, -1},
    {28, -1, 0, -1}, {33, -1, 0, -1}, {49, -1, 0, -1}, {6, 8, 2, 9},
    {51, 8, 2, 9},   {7, 7, 0, 9},    {52, 7, 0, 9},   {8, 8, 2, 9},
    {9, 7, 0, 9},    {12, 14, 0, -1}, {13, 14, 0, -1}, {15, 15, 0, -1},
    {20, 4, 0, -1},  {22, 4, 0, -1},  {21, 5, 2, 6},    {32, 22, 0, -1},
    {35, 23, 2, 24}, {36, 25, 2, 26}, {39, 28, 0, -1}, {40, 29, 0, -1},
    {41, 29, 0, -1}, {53, 34, 0, -1}, {54, 35, 0, -1}, {55, 36, 0, -1},
    {56, 37, 0, -1},
};

const RoundPattern* PatternOf(int32_t weapon) {
  for (const RoundPattern& p : kPatterns)
    if (p.weapon == weapon) return &p;
  return nullptr;
}

// The ammunition type of this shot, moving the burst count on; -1 none.
int32_t NextRound(const RoundPattern& p, const WeaponEntry& w, int32_t& burst) {
  if (p.followUp < 0) return p.first >= 0 ? p.first : w.ammoType;
  // For weapon 6 with the count at 0, successive shots send 8 (count set to 2), 9 (count 1), 9
  // (count 0) and then 8 again.
  if (burst != 0) {
    --burst;
    return p.followUp;
  }
  burst = p.burstLength;
  return p.first;
}

bool FiresUnderWater(int32_t weapon) {
  return weapon == 1 || weapon == 39 || weapon == 40 || weapon == 41 || weapon == 49;
}

bool RecoilOptionOn() {
  // The option sits in a different bit of the game flags for network and single play.
  const int32_t bit = game_Setup.networkGame ? kRecoilOptionNetwork : kRecoilOptionSingle;
  return (game_Setup.gameFlags & bit) != 0;
}

// A random value of 0 with 9 pellets adds 8 * 32768 * 30 = 7864320, about 0.66 degrees when 2^32
// is a full turn; values above 0x8000 turn the other way. The unsigned product wraps, which makes
// a negative offset come out right.
uint32_t Spread(uint32_t angle, int32_t pellets, int32_t random) {
  return angle + static_cast<uint32_t>(pellets - 1) * static_cast<uint32_t>(0x8000 - random) * 30u;
}

}  // namespace

int dcb_FireShot(DCB* dcb, const Shot& shot) {
  if (!dcb) return 0;
  const int32_t number = dcb->weapon;
  const WeaponEntry* w = weapon_Entry(number);
  if (!w) return 0;
  // The dry sound and the spread come from the weapon's own ammunition type, even when its pattern
  // sends another one.
  const AmmoEntry* ammo = ammo_Entry(w->ammoType);
  const bool local = S().localPerson && dcb == S().localPerson();
  const int32_t water = S().waterLevel ? S().waterLevel() : 0;
  if (water != 0 && shot.z < water && !FiresUnderWater(number)) {
    if (ammo && ammo->emptySound) S().playNow(ammo->emptySound, dcb->x, dcb->y, dcb->z);
    // Ends a running burst, so the local player's next shot above water is a first round again.
    if (local && dcb->ai) dcb->ai->burst = 0;
    return 0;
  }
  if (local && RecoilOptionOn()) {
    // With a step of 10 and a maximum of 25 the recoil climbs 10, 20, 25 and stays there.
    game_Crosshair.recoil = std::min(game_Crosshair.recoil + w->recoilStep, w->recoilMax);
    game_Crosshair.recoilClock = com_State.clocks.game;
  }
  Shot aimed = shot;
  if (ammo && ammo->pellets != 1) {
    aimed.heading = Spread(aimed.heading, ammo->pellets, S().random());
    aimed.pitch = Spread(aimed.pitch, ammo->pellets, S().random());
  }
  if (number == 1) {
    // The blow: a blast half a unit ahead, the shooter marked as having fired.
    S().requestBlast(aimed.x, aimed.y, aimed.z, aimed.heading, aimed.pitch, dcb);
    dcb->flags |= kDcbFired;
    return 1;
  }
  const RoundPattern* pattern = PatternOf(number);
  if (!pattern) return 0;
  // A person without a behaviour record keeps no burst: every shot is a first one.
  int32_t noBurst = 0;
  // Bound by reference so that `NextRound` moves the stored count; a copy would restart the burst
  // with each shot.
  int32_t& burst = dcb->ai ? dcb->ai->burst : noBurst;
  const int32_t type = NextRound(*pattern, *w, burst);
  S().fireRound(aimed, dcb, type);
  return 1;
}

void dcb_FireFromMuzzle(DCB* dcb) {
  if (!dcb) return;
  const WeaponEntry* w = weapon_Entry(dcb->weapon);
  if (!w) return;
  // Relies on an entry's `number` being equal to its place in the table, as the names are indexed
  // by place.
  const int32_t index = weapon_Names[w->number].itemIndex[0];
  const ItemDef* item = index > 0 && index < itemdef_Count() ? &itemdef_Table()[index] : nullptr;
  const Model* weaponModel = item ? item->model : nullptr;
  const Model* personModel = dcb->model ? dcb->model : dcb->itemDef ? dcb->itemDef->model : nullptr;
  const Mesh* weaponMesh = weaponModel ? weaponModel->levels[0] : nullptr;
  const Mesh* personMesh = personModel ? personModel->levels[0] : nullptr;
  // The hand part is read from the part transforms below, so a body mesh without it cannot place
  // the weapon.
  if (!weaponMesh || !personMesh || personMesh->PartCount() <= kWeaponHandPart) return;
  if (w->muzzleVertex < 0 || static_cast<size_t>(w->muzzleVertex) >= weaponMesh->vertices.size()) return;
  const PartTransform* parts = parts_org0(personMesh, dcb, 0);
  if (!parts) return;

  Mat34 placed, inHand, grip;
  // Body, hand part and grip are chained from the outside in. The DCB's pitch is left out of the
  // body's placement and goes into the shot instead.
  mat_FromPlacement(placed, Placement{dcb->x, dcb->y, dcb->z, dcb->heading, 0, dcb->roll});
  mat_Multiply(placed, parts[kWeaponHandPart].matrix, inHand);
  mat_Multiply(inHand, HandWeaponMatrix, grip);
  const MeshVertex& v = weaponMesh->vertices[static_cast<size_t>(w->muzzleVertex)];
  Vec3 muzzle;
  // Vertices count 1/256 units; times 256 they become 16.16, so 128 is half a unit.
  mat_TransformPoint(grip, Vec3{v.x * 256, v.y * 256, v.z * 256}, &muzzle);

  Shot shot{muzzle.x, muzzle.y, muzzle.z, dcb->heading, dcb->pitch};
  if (dcb->flags & kDcbDestroyed) {
    // Along the weapon's own axis: the bearing and elevation of its x axis.
    Vec3 axis;
    mat_RotateVector(grip, Vec3{0x10000, 0, 0}, &axis);
    // Squares of 16.16 values pass 32 bits (0x10000 squared is 2^32), hence the doubles.
    const double flat2 = static_cast<double>(axis.x) * axis.x + static_cast<double>(axis.y) * axis.y;
    const int32_t flat = static_cast<int32_t>(std::sqrt(flat2));
    shot.heading = math_Atan2(axis.x, axis.y);
    shot.pitch = math_Atan2(flat, axis.z);
  }
  dcb_FireShot(dcb, shot);
}

}  // namespace ks2
