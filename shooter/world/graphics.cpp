// The graphic classes' draw and parts routines and the hand grips.
//
// Notation of the comments: O is the object's placement matrix, V the view
// matrix times O; "turned about pivot p" is a rotation about that pivot of
// the level (heading, pitch, roll), applied before V (drawing) or O (part
// tables).
#include "shooter/world/graphics.h"

#include <algorithm>
#include <span>

#include "shooter/render/render_modules.h"
#include "shooter/render/view.h"
#include "shooter/world/anim.h"
#include "shooter/world/destructible.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {

Mat34 HandWeaponMatrix{};
Mat34 HandFlagMatrix{};

void draw_InitWeaponGrip() {
  mat_FromPlacement(HandWeaponMatrix, Placement{0, 0, 0, 0xEAAB0000u, 0xD1C80000u, 0xEAAB0000u});
}

void draw_InitFlagGrip() {
  mat_FromPlacement(HandFlagMatrix, Placement{0, 0, 0, 0x80000000u, 0xEE390000u, 0xF5560000u});
}

namespace {

// DCB flags of people read here.
constexpr uint32_t kCarriesTeamFlag = 0x10;
constexpr uint32_t kAnimationByNumber = 0x40;
constexpr uint32_t kMuzzleFlash = 0x800;
constexpr uint32_t kMuzzleFlash2 = 0x1000;
constexpr uint32_t kFalling = 0x2000;

// Items drawn in a flag carrier's hand.
constexpr int32_t kTeam1Flag = 4035, kTeam2Flag = 4036, kSingleFlag = 4128;

// A rotor turning faster than this shows its blurred disc part; the part
// table already takes the blurred parts out of the hit tests at this speed.
constexpr int32_t kFastRotor = 0xC000000;

// The animation slot of a model's texture animation, and a bomb's digits.
constexpr int kTextureSlot = 1;
constexpr int kTeamColourSlot = 3;

// The largest countdown four digits show: 99 minutes 59 seconds.
constexpr int32_t kBombMaxSeconds = 5999;

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t Neg(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

bool HasPart(const Mesh& m, int k) { return k >= 0 && k < m.PartCount(); }
bool HasPivot(const Mesh& m, int p) { return p >= 0 && p < m.PivotCount(); }

Placement PlacementOf(const DCB& d) { return {d.x, d.y, d.z, d.heading, d.pitch, d.roll}; }

Mat34 FromPlacement(const Placement& p) {
  Mat34 m;
  mat_FromPlacement(m, p);
  return m;
}
Mat34 FromPlacementScaled(const Placement& p, int32_t scale) {
  Mat34 m;
  mat_FromPlacementScaled(m, p, scale);
  return m;
}
Mat34 Times(const Mat34& a, const Mat34& b) {
  Mat34 out;
  mat_Multiply(a, b, out);
  return out;
}
Mat34 InView(const Mat34& object) { return Times(view_Main.matrix, object); }

// A rotation about the pivot.
Mat34 TurnAbout(const MeshPivot& p, uint32_t heading, uint32_t pitch, uint32_t roll) {
  Mat34 m;
  mat_FromPlacementPivot(m, Placement{Neg(p.x), Neg(p.y), Neg(p.z), heading, pitch, roll});
  return m;
}
// The translation that brings the pivot to the origin: a fallen palm
// section lies where its break was.
Mat34 ShiftBack(const MeshPivot& p) {
  Mat34 m;
  mat_Translation(m, Neg(p.x), Neg(p.y), Neg(p.z));
  return m;
}

// Texture animation by a counter: frame = counter / frame time, modulo the
// frame count. A level without animation (either value 0) keeps frame 0.
int32_t TextureFrame(int32_t counter, const Mesh& m) {
  if (m.frameTime <= 0 || m.frameCount <= 0 || counter < 0) return 0;
  return counter / m.frameTime % m.frameCount;
}

void Draw(const Mesh& m, int k, const Mat34& matrix, int32_t clip) {
  if (HasPart(m, k)) model_DrawMesh(m, m.parts[static_cast<size_t>(k)], std::span<const Mat34>(&matrix, 1), clip, 0);
}
void DrawAll(const Mesh& m, const Mat34& matrix, int32_t clip) {
  for (int k = 0; k < m.PartCount(); ++k) Draw(m, k, matrix, clip);
}
// Part k turned about pivot p, in the frame `base`.
void DrawTurned(const Mesh& m, int k, const Mat34& base, int p, uint32_t heading, uint32_t pitch, uint32_t roll,
                int32_t clip) {
  if (HasPart(m, k) && HasPivot(m, p))
    Draw(m, k, Times(base, TurnAbout(m.pivots[static_cast<size_t>(p)], heading, pitch, roll)), clip);
}

// T(b): a triangle wave over a phase kept to its bits 0x1FF0000, from
// -0x800000 up to 0x810000 and down again.
uint32_t Wave(uint32_t b) { return b < 0x1010000 ? b - 0x800000u : 0x1800000u - b; }

// Part tables. Every entry of the level's parts starts as `matrix` and not
// skipped; the entries past the level's part count are skipped.
const PartTransform* Fill(PartTable& table, const Mesh& m, const Mat34& matrix) {
  for (int k = 0; k < kPartTableSize; ++k) table[static_cast<size_t>(k)] = {matrix, k < m.PartCount() ? 0 : kPartSkipped};
  return table.data();
}
void Skip(PartTable& table, int k) {
  if (k >= 0 && k < kPartTableSize) table[static_cast<size_t>(k)].skip = kPartSkipped;
}
void Keep(PartTable& table, const Mesh& m, int k) {
  if (HasPart(m, k)) table[static_cast<size_t>(k)].skip = 0;
}
// Entry k = base turned about pivot p; skipped when the level lacks the pivot.
void SetTurned(PartTable& table, const Mesh& m, int k, const Mat34& base, int p, uint32_t heading) {
  if (!HasPart(m, k)) return;
  PartTransform& e = table[static_cast<size_t>(k)];
  if (!HasPivot(m, p)) {
    e.skip = kPartSkipped;
    return;
  }
  e = {Times(base, TurnAbout(m.pivots[static_cast<size_t>(p)], heading, 0, 0)), 0};
}
// Entry k = base with the pivot brought to the origin; skipped without it.
void SetShifted(PartTable& table, const Mesh& m, int k, const Mat34& base, int p) {
  if (!HasPart(m, k)) return;
  PartTransform& e = table[static_cast<size_t>(k)];
  if (!HasPivot(m, p)) {
    e.skip = kPartSkipped;
    return;
  }
  e = {Times(base, ShiftBack(m.pivots[static_cast<size_t>(p)])), 0};
}

// Helicopters: the main rotor about `mainPivot`, the tail rotor about
// pivot 2, the gun (when the class has one) about pivot 4, and part 6
// fixed to the body.
void DrawRotorcraft(const Mesh& m, int32_t clip, const DCB& o, int mainPivot, bool gun) {
  const Mat34 v = InView(FromPlacement(PlacementOf(o)));
  Draw(m, 0, v, clip);
  DrawTurned(m, o.aux[0] > kFastRotor ? 2 : 1, v, mainPivot, U(o.aux[1]), 0, 0, clip);
  DrawTurned(m, o.aux[2] > kFastRotor ? 4 : 3, v, 2, 0, U(o.aux[3]), 0, clip);
  if (gun && m.PivotCount() > 4 && m.PartCount() > 5) DrawTurned(m, 5, v, 4, U(o.aux[11]), U(o.aux[12]), 0, clip);
  if (m.PartCount() > 6) Draw(m, 6, v, clip);
}

// Buildings: the parts whose bit of `partsGone` is set are broken off.
void DrawBuilding(const Mesh& m, int32_t clip, const DCB& o, const Placement& placement) {
  mesh_AnimSlots[kTextureSlot] = TextureFrame(game_StepCount, m);
  const Mat34 v = InView(FromPlacement(placement));
  Draw(m, 0, v, clip);
  for (int k = 1; k < m.PartCount(); ++k)
    if (k >= 32 || !(o.partsGone & (1u << k))) Draw(m, k, v, clip);
  mesh_AnimSlots[kTextureSlot] = 0;
}

// People.

// The mesh of a cached model at a detail level, or null.
const Mesh* LevelMesh(const Model* model, int32_t level) {
  if (!model || level < 0 || level >= kModelMaxLevels) return nullptr;
  return model->levels[level];
}

// A player's person in a team game wears its team's colours.
bool WearsTeamColours(const DCB& o) {
  if (!(o.flags & kDcbPlayer) || !game_Setup.networkGame) return false;
  switch (game_Setup.gameType) {
    case 2:
    case 4:
    case 8:
      return o.team >= 1 && o.team <= 4;
    case 5:
    case 6:
    case 7:
      return o.team == 1 || o.team == 2;
    default:
      return false;
  }
}

bool IsTeamFlag(int32_t id) { return id == kTeam1Flag || id == kTeam2Flag || id == kSingleFlag; }

// The flag a person carries in its hand: its team's while it has the
// carrier flag, else the flag it picked up.
const ItemDef* CarriedFlag(const DCB& o) {
  if (o.flags & kCarriesTeamFlag) {
    int32_t id = 0;
    if (game_Setup.gameType == 8) id = kSingleFlag;
    else if (o.team == 1) id = kTeam1Flag;
    else if (o.team == 2) id = kTeam2Flag;
    const int32_t index = id ? itemdef_FindById(id) : 0;
    return index ? &itemdef_Table()[index] : nullptr;
  }
  if (o.carried && o.carried->itemDef && IsTeamFlag(o.carried->itemDef->id)) return o.carried->itemDef;
  return nullptr;
}

const Model* WeaponModel(const DCB& o) {
  return o.weaponItem ? o.weaponItem->model : nullptr;
}

// The first frame of the sequence the person's PlayAnim map gives the
// falling animation; null when the map or the file lacks it.
const uint8_t* FallingFrame(const DCB& o, const AnimFile& file) {
  const auto* map = o.itemDef ? static_cast<const PlayAnimMap*>(o.itemDef->playAnim) : nullptr;
  if (!map || !file.data) return nullptr;
  const int32_t sequence = map->entries[kFallingAnimation].sequence;
  if (sequence < 0 || static_cast<size_t>(sequence) >= file.sequences.size()) return nullptr;
  return file.data + file.sequences[static_cast<size_t>(sequence)].firstFrame;
}

}  // namespace

// tire: the front wheels (parts 2 and 3) steer about pivots 2 and 1 by the
// steering angle the move routine keeps in `weapon`; part 1 is not drawn.
void draw_tire(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  const uint32_t steering = U(object->weapon);
  Draw(m, 0, v, clipFlags);
  DrawTurned(m, 2, v, 2, steering, 0, 0, clipFlags);
  DrawTurned(m, 3, v, 1, steering, 0, 0, clipFlags);
}

// tank: turret and gun (parts 1 and 2) turned about pivot 0 by the turret
// yaw and gun pitch.
void draw_tank(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  Draw(m, 0, v, clipFlags);
  for (int k = 1; k <= 2; ++k) DrawTurned(m, k, v, 0, U(object->aux[1]), U(object->aux[2]), 0, clipFlags);
}

// brdm: a turret (part 1) about pivot 0, its gun (part 2) raised on the
// turret, a fixed part 3, steered wheels (parts 4 and 5) about pivots 2
// and 3, and the muzzle flash (part 6) once per recoil.
void draw_brdm(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  const uint32_t steering = U(object->weapon);
  Draw(m, 0, v, clipFlags);
  bool hasGun = false;
  Mat34 gun{};
  if (HasPivot(m, 0)) {
    const Mat34 turret = Times(v, TurnAbout(m.pivots[0], U(object->aux[1]), 0, 0));
    Draw(m, 1, turret, clipFlags);
    if (HasPivot(m, 4)) {
      const MeshPivot& p0 = m.pivots[0];
      const MeshPivot& p4 = m.pivots[4];
      const MeshPivot mount{static_cast<int32_t>(U(p0.x) - U(p4.x)), static_cast<int32_t>(U(p0.y) - U(p4.y)),
                            static_cast<int32_t>(U(p0.z) - U(p4.z))};
      gun = Times(turret, TurnAbout(mount, 0, U(object->aux[2]), 0));
      hasGun = true;
      Draw(m, 2, gun, clipFlags);
    }
  }
  Draw(m, 3, v, clipFlags);
  DrawTurned(m, 4, v, 2, steering, 0, 0, clipFlags);
  DrawTurned(m, 5, v, 3, steering, 0, 0, clipFlags);
  if (object->aux[6] != 0 && m.PartCount() > 6) {
    if (hasGun) Draw(m, 6, gun, clipFlags);
    object->aux[6] = 0;
  }
}

// helo: main rotor (part 1, or 2 when fast) about pivot 0, tail rotor
// (part 3, or 4 when fast) about pivot 2, the gun (part 5) about pivot 4.
void draw_helo(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (levelModel && object) DrawRotorcraft(*levelModel, clipFlags, *object, 0, true);
}

// hind: as helo with the main rotor about pivot 1 and no gun.
void draw_hind(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (levelModel && object) DrawRotorcraft(*levelModel, clipFlags, *object, 1, false);
}

// ka29: two coaxial rotors about pivot 0 turning opposite ways: part 1 (3
// when fast) and part 2 (4 when fast).
void draw_ka29(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  const uint32_t angle = U(object->aux[1]);
  Draw(m, 0, v, clipFlags);
  DrawTurned(m, object->aux[0] > kFastRotor ? 3 : 1, v, 0, angle, 0, 0, clipFlags);
  DrawTurned(m, object->aux[2] > kFastRotor ? 4 : 2, v, 0, 0u - angle, 0, 0, clipFlags);
}

// fish: the tail (part 1) beats from side to side, the fins (parts 2 and
// 3) roll and the gills (parts 4 and 5) open, all from the swim phase in
// aux[3].
void draw_fish(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  const uint32_t phase = U(object->aux[3]);
  Draw(m, 0, v, clipFlags);
  DrawTurned(m, 1, v, 0, Wave(phase & 0x1FF0000) << 6, 0, 0, clipFlags);
  const uint32_t fin = Wave((phase >> 1) & 0x1FF0000) << 4;
  DrawTurned(m, 2, v, 1, 0, 0, fin, clipFlags);
  DrawTurned(m, 3, v, 2, 0, 0, 0u - fin, clipFlags);
  const uint32_t u = Wave((phase & 0xFF8000) << 1);
  DrawTurned(m, 4, v, 3, u << 2, u << 3, 0, clipFlags);
  DrawTurned(m, 5, v, 4, 0u - (u << 2), 0u - (u << 3), 0, clipFlags);
}

// shrk: every part fixed to the body.
void draw_shrk(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (levelModel && object) DrawAll(*levelModel, InView(FromPlacement(PlacementOf(*object))), clipFlags);
}

// pwp0: every part; its placement is already in view space.
void draw_pwp0(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (levelModel && object) DrawAll(*levelModel, FromPlacement(PlacementOf(*object)), clipFlags);
}

// bird: the wings (parts 1 and 2) roll opposite ways about pivots 0 and 1.
void draw_bird(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  Draw(m, 0, v, clipFlags);
  DrawTurned(m, 1, v, 0, 0, 0, U(object->aux[0]), clipFlags);
  DrawTurned(m, 2, v, 1, 0, 0, 0u - U(object->aux[0]), clipFlags);
}

// lamp: the top (part 1, and part 2 with it) bent about pivot 0.
void draw_lamp(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  Draw(m, 0, v, clipFlags);
  if (!HasPivot(m, 0)) return;
  const Mat34 top = Times(v, TurnAbout(m.pivots[0], 0, 0, U(object->aux[0])));
  Draw(m, 1, top, clipFlags);
  if (m.PartCount() > 2) Draw(m, 2, top, clipFlags);
}

// palm: the stage in aux[0] chooses the parts: standing (0), stump and
// fallen trunk (1), broken top (2); the falling sections (16, 32) and the
// falling top (17) lie with their break at the object's place.
void draw_palm(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  auto parts = [&](std::initializer_list<int> list, const Mat34& matrix) {
    for (int k : list) Draw(m, k, matrix, clipFlags);
  };
  switch (object->aux[0]) {
    case 0:
      parts({0, 1, 2}, v);
      break;
    case 1:
      parts({0, 3}, v);
      break;
    case 2:
      parts({0, 1, 5}, v);
      break;
    case 16:
      if (HasPivot(m, 0)) parts({1, 2, 4}, Times(v, ShiftBack(m.pivots[0])));
      break;
    case 32:
      if (HasPivot(m, 0)) parts({1, 4}, Times(v, ShiftBack(m.pivots[0])));
      break;
    case 17:
      if (HasPivot(m, 1)) parts({2}, Times(v, ShiftBack(m.pivots[1])));
      break;
    default:
      break;
  }
}

// peng: the body waddles, the flippers flap (harder while swimming), the
// feet step and the head nods, from the phases in aux[0], aux[1], aux[2].
void draw_peng(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const uint32_t a = (U(object->aux[0]) >> 16) & 0x1FF;
  const uint32_t b = (U(object->aux[1]) >> 16) & 0x1FF;
  const uint32_t c = (U(object->aux[2]) >> 16) & 0x1FF;
  const bool swimming = object->aux[4] == 2;

  const int32_t waddle =
      std::clamp(static_cast<int32_t>(Wave(((b - 64) & 0x1FF) << 16)), int32_t{-0x600000}, int32_t{0x600000});
  Placement body = PlacementOf(*object);
  body.a1 -= U(waddle) * 16;
  Draw(m, 0, InView(FromPlacement(body)), clipFlags);

  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  uint32_t flap = a << 16;
  if (a >= 257) flap = 0x2000000u - flap;
  uint32_t step = Wave(b << 16);
  if (swimming) {
    step *= 2;
    flap += 0x4000000u;
  } else if (static_cast<int32_t>(step) < 0) {
    step = 0;
  }
  uint32_t nod = c << 16;
  if (nod > 0x1000000u) nod = 0x2000000u - nod;
  DrawTurned(m, 1, v, 0, 0, 0, flap * 8, clipFlags);
  DrawTurned(m, 2, v, 1, 0, 0, 0u - flap * 8, clipFlags);
  DrawTurned(m, 3, v, 2, 0, step * 16, 0, clipFlags);
  DrawTurned(m, 4, v, 3, 0, 0u - step * 16, 0, clipFlags);
  DrawTurned(m, 5, v, 4, 0, 0u - nod * 16, 0, clipFlags);
}

// bldg: the parts still standing, with the level's texture animation.
void draw_bldg(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (levelModel && object) DrawBuilding(*levelModel, clipFlags, *object, PlacementOf(*object));
}

// bld2: as bldg; while it collapses (steps 1 to 11) it shakes.
void draw_bld2(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  Placement placement = PlacementOf(*object);
  const int32_t step = object->speed;
  if ((object->flags & kDcbDestroyed) && step >= 1 && step <= 11) {
    placement.a2 += U(step) * U(math_Random()) * 32;
    placement.a3 += U(step) * U(math_Random()) * 32;
  }
  DrawBuilding(*levelModel, clipFlags, *object, placement);
}

// bmb0: the countdown of the think delay, read as seconds, in four digit
// slots (tens of minutes, minutes, tens of seconds, seconds); a digit d
// shows material 10 - d on, 0 the first.
void draw_bmb0(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const int32_t s = std::clamp(object->thinkDelay, int32_t{0}, kBombMaxSeconds);
  const int32_t digits[4] = {s / 600, s / 60 % 10, s % 60 / 10, s % 10};
  for (int i = 0; i < 4; ++i) mesh_AnimSlots[static_cast<size_t>(1 + i)] = digits[i] ? 10 - digits[i] : 0;
  DrawAll(*levelModel, InView(FromPlacement(PlacementOf(*object))), clipFlags);
  for (int i = 1; i <= 4; ++i) mesh_AnimSlots[static_cast<size_t>(i)] = 0;
}

// efct: a sprite turned to face the camera (also tilted to it while it
// moves), scaled, tinted, animated by its age; collapse sparks glow.
void draw_efct(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  Placement placement = PlacementOf(*object);
  placement.a1 = view_Main.heading + 0x7FFFFFFFu;
  if (object->vx != 0) placement.a2 = 0u - view_Main.pitch - 0x80000000u;
  const Mat34 v = InView(FromPlacementScaled(placement, object->scale));
  mesh_AnimSlots[kTextureSlot] = TextureFrame(object->thinkDelay, *levelModel);
  mesh_SetPolyTint(static_cast<int32_t>(U(object->alpha) << 24 | object->colour));
  if (object->moveHandler == move_fire) mesh_SetExtraFlag(1);
  Draw(*levelModel, 0, v, clipFlags);
  mesh_SetPolyTint(0);
  mesh_SetExtraFlag(0);
  mesh_AnimSlots[kTextureSlot] = 0;
}

// ef3d: a scaled effect model playing its texture animation once by age.
void draw_ef3d(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  int32_t frame = m.frameTime > 0 && object->thinkDelay > 0 ? object->thinkDelay / m.frameTime : 0;
  if (frame >= m.frameCount) frame = 0;
  mesh_AnimSlots[kTextureSlot] = frame;
  DrawAll(m, InView(FromPlacementScaled(PlacementOf(*object), object->scale)), clipFlags);
  mesh_AnimSlots[kTextureSlot] = 0;
}

// face: a scaled model turned to the camera's heading.
void draw_face(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  Placement placement = PlacementOf(*object);
  placement.a1 = view_Main.heading + 0x7FFFFFFFu;
  Draw(*levelModel, 0, InView(FromPlacementScaled(placement, object->scale)), clipFlags);
}

// gnrc: every part, scaled when the object has a scale, with the level's
// texture animation.
void draw_gnrc(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Placement placement = PlacementOf(*object);
  const Mat34 o = object->scale != 0 ? FromPlacementScaled(placement, object->scale) : FromPlacement(placement);
  mesh_AnimSlots[kTextureSlot] = TextureFrame(game_StepCount, *levelModel);
  DrawAll(*levelModel, InView(o), clipFlags);
  mesh_AnimSlots[kTextureSlot] = 0;
}

// pung: every part; the second texture frame while it moves.
void draw_pung(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  mesh_AnimSlots[kTextureSlot] = object->speed != 0 ? 1 : 0;
  DrawAll(*levelModel, InView(FromPlacement(PlacementOf(*object))), clipFlags);
  mesh_AnimSlots[kTextureSlot] = 0;
}

// tree: the crown sections (parts 1 on, each about the pivot before it)
// turned to face the camera.
void draw_tree(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const Mat34 v = InView(FromPlacement(PlacementOf(*object)));
  const uint32_t facing = view_Main.heading - object->heading;
  Draw(m, 0, v, clipFlags);
  for (int k = 1; k < m.PartCount(); ++k) DrawTurned(m, k, v, k - 1, facing, 0, 0, clipFlags);
}

// org0: a person's skeleton upright in the view, in its skin and team
// colours, with the flag it carries and its weapon or parachute canopy.
// The person the camera looks out of is not drawn, nor is what it holds;
// a canopy over it still is.
void draw_org0(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level) {
  if (!levelModel || !object) return;
  const Mesh& m = *levelModel;
  const bool firstPerson = camera_State.target == object && camera_State.mode == 0;
  Placement upright = PlacementOf(*object);
  upright.a2 = 0;
  const Mat34 v = InView(FromPlacement(upright));

  const PartTransform* table = parts_org0(levelModel, object, 0);
  std::array<Mat34, kPartTableSize> placed;
  for (size_t k = 0; k < placed.size(); ++k) placed[k] = Times(v, table[k].matrix);

  if (!firstPerson) {
    mesh_AnimSlots[1] = object->skin;
    if (WearsTeamColours(*object)) mesh_AnimSlots[kTeamColourSlot] = object->team - 1;
    for (int k = 0; k < m.PartCount(); ++k)
      if (!table[k].skip) model_DrawMesh(m, m.parts[static_cast<size_t>(k)], placed, clipFlags, k);
    for (int i = 1; i <= 3; ++i) mesh_AnimSlots[static_cast<size_t>(i)] = 0;

    const ItemDef* flag = CarriedFlag(*object);
    const Mesh* flagMesh = flag ? LevelMesh(flag->model, level) : nullptr;
    if (flagMesh && HasPart(m, kFlagHandPart))
      DrawAll(*flagMesh, Times(placed[kFlagHandPart], HandFlagMatrix), clipFlags);
  }

  if (object->flags & kDcbLifted) {
    Model* canopy = world_Services.canopyModel ? world_Services.canopyModel(object) : nullptr;
    if (const Mesh* canopyMesh = LevelMesh(canopy, level)) DrawAll(*canopyMesh, v, clipFlags);
  } else if (!firstPerson) {
    const Mesh* weapon = LevelMesh(WeaponModel(*object), level);
    if (weapon && HasPart(m, kWeaponHandPart)) {
      const Mat34 grip = Times(placed[kWeaponHandPart], HandWeaponMatrix);
      Draw(*weapon, 0, grip, clipFlags);
      if (object->flags & kMuzzleFlash) Draw(*weapon, 1, grip, clipFlags);
      if (object->flags & kMuzzleFlash2) Draw(*weapon, 2, grip, clipFlags);
    }
  }
}

// Part tables.

// Rigid models (brdm, bird, bmb0, gnrc, pung, tank): every part at O.
const PartTransform* parts_rigid(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  return Fill(table, *levelModel, FromPlacement(PlacementOf(*object)));
}

// tire: the body at O, the steered wheels about their pivots; part 1 (not
// drawn) and any part past 3 are left out.
const PartTransform* parts_tire(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  const Mesh& m = *levelModel;
  const Mat34 o = FromPlacement(PlacementOf(*object));
  Fill(table, m, o);
  for (int k = 1; k < kPartTableSize; ++k) Skip(table, k);
  Keep(table, m, 0);
  SetTurned(table, m, 2, o, 2, U(object->weapon));
  SetTurned(table, m, 3, o, 1, U(object->weapon));
  return table.data();
}

// Helicopters: the rotor parts not shown at the rotor's speed are left out.
const PartTransform* parts_helo(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  Fill(table, *levelModel, FromPlacement(PlacementOf(*object)));
  const bool slow = object->aux[0] < kFastRotor;
  Skip(table, slow ? 3 : 2);
  Skip(table, slow ? 5 : 4);
  return table.data();
}

// fish: only the body and the tail are hit.
const PartTransform* parts_fish(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  Fill(table, *levelModel, FromPlacement(PlacementOf(*object)));
  for (int k = 2; k <= 5; ++k) Skip(table, k);
  return table.data();
}

// lamp: part 2 is left out.
const PartTransform* parts_lamp(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  Fill(table, *levelModel, FromPlacement(PlacementOf(*object)));
  Skip(table, 2);
  return table.data();
}

// peng: only the body is hit.
const PartTransform* parts_peng(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  Fill(table, *levelModel, FromPlacement(PlacementOf(*object)));
  for (int k = 1; k <= 5; ++k) Skip(table, k);
  return table.data();
}

// Buildings: each part takes the transform before it; broken-off parts
// are left out.
const PartTransform* parts_bldg(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  const Mesh& m = *levelModel;
  Fill(table, m, FromPlacement(PlacementOf(*object)));
  for (int k = 1; k < m.PartCount(); ++k) {
    table[static_cast<size_t>(k)].matrix = table[static_cast<size_t>(k - 1)].matrix;
    table[static_cast<size_t>(k)].skip = k < 32 && (object->partsGone & (1u << k)) ? kPartSkipped : 0;
  }
  return table.data();
}

// palm: the parts of the stage in aux[0]; falling sections lie with their
// break at the object's place.
const PartTransform* parts_palm(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  const Mesh& m = *levelModel;
  const Mat34 o = FromPlacement(PlacementOf(*object));
  Fill(table, m, o);
  auto skip = [&](std::initializer_list<int> list) {
    for (int k : list) Skip(table, k);
  };
  auto shift = [&](std::initializer_list<int> list, int pivot) {
    for (int k : list) SetShifted(table, m, k, o, pivot);
  };
  switch (object->aux[0]) {
    case 0:
      skip({3, 4, 5});
      break;
    case 1:
      skip({1, 2, 4, 5});
      break;
    case 2:
      skip({2, 3, 4});
      break;
    case 16:
      shift({1, 2, 4}, 0);
      skip({0, 3, 5});
      break;
    case 17:
      shift({2}, 1);
      skip({0, 1, 3, 4, 5});
      break;
    case 32:
      shift({1, 4}, 0);
      skip({0, 2, 3, 5});
      break;
    default:
      break;
  }
  return table.data();
}

// face: the object turned by the heading passed in (0 from the hit tests)
// plus half a turn.
const PartTransform* parts_face(const Mesh* levelModel, DCB* object, int32_t heading) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  Placement placement = PlacementOf(*object);
  placement.a1 = U(heading) + 0x7FFFFFFFu;
  Fill(table, *levelModel, FromPlacement(placement));
  for (int k = 1; k < kPartTableSize; ++k) Skip(table, k);
  return table.data();
}

// tree: the sections turned back by the tree's heading.
const PartTransform* parts_tree(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  const Mesh& m = *levelModel;
  const Mat34 o = FromPlacement(PlacementOf(*object));
  Fill(table, m, o);
  for (int k = 1; k < m.PartCount(); ++k) SetTurned(table, m, k, o, k - 1, 0u - object->heading);
  return table.data();
}

const PartTransform* parts_org0(const Mesh* levelModel, DCB* object, int32_t) {
  static PartTable table;
  if (!levelModel || !object) return nullptr;
  const Mesh& m = *levelModel;
  const int posed = std::min(m.PartCount(), kPoseParts);
  Mat34 identity;
  mat_Identity(identity);
  for (int k = 0; k < kPartTableSize; ++k) table[static_cast<size_t>(k)] = {identity, k < posed ? 0 : kPartSkipped};

  const Animator* player = object->animator;
  if (!player || !player->file || !player->current) return table.data();
  const uint8_t* frame = player->current;
  if ((object->flags & kFalling) && !(object->flags & kAnimationByNumber))
    if (const uint8_t* falling = FallingFrame(*object, *player->file)) frame = falling;

  const int32_t pitch = static_cast<int32_t>(object->pitch);
  for (int k = 0; k < posed; ++k) {
    const uint8_t* angles = frame + 4 * k;
    Placement p{0, 0, 0, uint32_t{angles[0]} << 24, uint32_t{angles[1]} << 24, uint32_t{angles[2]} << 24};
    // The spine takes the person's pitch: a quarter at part 1, three
    // quarters at part 2.
    if (k == 1) p.a2 += U(pitch >> 2);
    if (k == 2) p.a2 += static_cast<uint32_t>((int64_t{pitch} * 3) >> 2);
    const MeshPart& part = m.parts[static_cast<size_t>(k)];
    if (k > 0 && part.parent >= 0 && part.parent < k) {
      Vec3 joint;
      mat_TransformPoint(table[static_cast<size_t>(part.parent)].matrix,
                         Vec3{part.offset[0], part.offset[1], part.offset[2]}, &joint);
      p.x = joint.x;
      p.y = joint.y;
      p.z = joint.z;
    }
    mat_FromPlacement(table[static_cast<size_t>(k)].matrix, p);
  }
  return table.data();
}

}  // namespace ks2
