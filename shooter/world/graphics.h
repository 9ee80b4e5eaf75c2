// The graphic classes: for each class of model a draw routine, which places
// the model's parts for one object from its behaviour words and hands them
// to the mesh pipeline, and a parts routine, which fills the part table the
// hit tests of rounds and world queries read. Also the fixed hand grips a
// person's held weapon and carried flag are turned by.
//
// Part and pivot numbers are the class's; a level that lacks a part, or the
// pivot a part turns about, does not draw that part and its table entry is
// skipped.
#pragma once

#include <array>
#include <cstdint>

#include "shooter/render/model3di.h"
#include "shooter/system/math.h"
#include "shooter/world/handlers.h"

namespace ks2 {

// One entry of a part table: the part's transform into the world (a
// person's: into the model's upright frame) and whether hit tests pass it by.
struct PartTransform {
  Mat34 matrix{};
  int32_t skip = 0;  // kPartSkipped: not there for hit tests
};
inline constexpr int32_t kPartSkipped = 1;
// A parts routine's table has room for the most parts a level may have.
inline constexpr int kPartTableSize = kMeshMaxParts;
using PartTable = std::array<PartTransform, kPartTableSize>;

// A held weapon turned -30, -65, -30 degrees (heading, pitch, roll) in the
// hand; no translation.
extern Mat34 HandWeaponMatrix;
// A carried flag turned 180, -25, -15 degrees in the hand; no translation.
extern Mat34 HandFlagMatrix;

// Built once at start-up, after the sine table.
void draw_InitWeaponGrip();
void draw_InitFlagGrip();

// The person parts the attached models hang from.
inline constexpr int kFlagHandPart = 1;
inline constexpr int kWeaponHandPart = 7;
// A person's skeleton: the parts an animation frame poses.
inline constexpr int kPoseParts = 15;
// The animation whose first frame a falling person takes ("Jumping_1HW").
inline constexpr int kFallingAnimation = 130;

// Draw routines: (level mesh, clip flags, object, detail level).
void draw_brdm(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_bird(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_bldg(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_bld2(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_bmb0(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_efct(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_ef3d(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_face(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_fish(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_gnrc(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_helo(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_hind(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_ka29(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_lamp(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_org0(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_palm(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_peng(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_pung(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_pwp0(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_shrk(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_tank(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_tire(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_tree(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);

// Parts routines: (level mesh, object, 0) -> the class's static table, one
// entry per part of the level (entries past its part count are skipped);
// null for a missing mesh or object.
const PartTransform* parts_rigid(const Mesh* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_bldg(const Mesh* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_face(const Mesh* levelModel, DCB* object, int32_t heading);
const PartTransform* parts_fish(const Mesh* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_helo(const Mesh* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_lamp(const Mesh* levelModel, DCB* object, int32_t unused);
// A person's skeleton in its upright model frame (the draw turns it into
// the view): each part placed at its joint through its parent's entry and
// turned by the current animation frame; identities without a player.
const PartTransform* parts_org0(const Mesh* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_palm(const Mesh* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_peng(const Mesh* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_tire(const Mesh* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_tree(const Mesh* levelModel, DCB* object, int32_t unused);

}  // namespace ks2
