// The hand grips against rotations worked out in floating point; the
// graphic classes' draw routines against the recording mesh pipeline and
// their part tables, on meshes built in memory.
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "shooter/render/model3di.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/view.h"
#include "shooter/system/math.h"
#include "shooter/world/anim.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/destructible.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

// Sums row by column, so with column vectors the right factor acts first. Expected relies on this:
// in Product(rz, Product(ry, rx)) a vector is rolled, then pitched, then turned by the heading.
Mat3 Product(const Mat3& a, const Mat3& b) {
  // The braces zero the matrix, which the loops below need because they add into it.
  Mat3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) out[r][c] += a[r][k] * b[k][c];
  return out;
}

// Rz(heading) x Ry(pitch) x Rx(roll), with this program's axis conventions
// (a pitch turns x toward -z).
Mat3 Expected(double headingDeg, double pitchDeg, double rollDeg) {
  const double pi = std::acos(-1.0);
  const double h = headingDeg * pi / 180, t = pitchDeg * pi / 180, r = rollDeg * pi / 180;
  const Mat3 rz{{{std::cos(h), -std::sin(h), 0}, {std::sin(h), std::cos(h), 0}, {0, 0, 1}}};
  // Applied to the column (1, 0, 0) this gives (cos t, 0, sin t), and applied to (0, 0, 1) it
  // gives (-sin t, 0, cos t). The signs must match the program's own pitch, since each turn in
  // these tests is checked against this matrix.
  const Mat3 ry{{{std::cos(t), 0, -std::sin(t)}, {0, 1, 0}, {std::sin(t), 0, std::cos(t)}}};
  const Mat3 rx{{{1, 0, 0}, {0, std::cos(r), -std::sin(r)}, {0, std::sin(r), std::cos(r)}}};
  return Product(rz, Product(ry, rx));
}

// A Mat34 holds three rows of four: the rotation sits in columns 0 to 2 as fixed point with
// kFixedOne as one, the translation in column 3. The rotation may differ by 2e-3 for rounding, but
// a grip's translation must be exactly zero.
void ExpectGrip(const Mat34& grip, const Mat3& expected) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(grip[r * 4 + c] / double(kFixedOne), expected[r][c], 2e-3) << "row " << r << " column " << c;
    EXPECT_EQ(grip[r * 4 + 3], 0) << "translation of row " << r;
  }
}

TEST(HandGrips, AreTheFixedRotationsWithoutTranslation) {
  math_InitSineTable();
  // Both grips are zeroed first so that the rotations found below must come from the two init
  // calls. A matrix left at zero would fail the comparison, as a rotation has no zero rows.
  HandWeaponMatrix = {};
  HandFlagMatrix = {};
  draw_InitWeaponGrip();
  draw_InitFlagGrip();
  // The stored angles are a few millionths of a turn off the round degrees.
  ExpectGrip(HandWeaponMatrix, Expected(-30, -65, -30));
  // A few millionths of a turn is well under a thousandth of a radian, so the 2e-3 tolerance in
  // ExpectGrip absorbs the difference from the round angles.
  ExpectGrip(HandFlagMatrix, Expected(180, -25, -15));
}


// --- The graphic classes ---

using V3 = std::array<double, 3>;

// Transforms a point in floating point. The two parts of the matrix have different scales:
// rotation entries are divided by kFixedOne, translations by 65536, the size of one world unit.
V3 Apply(const Mat34& m, const V3& q) {
  V3 out{};
  for (int r = 0; r < 3; ++r)
    out[r] = (m[r * 4] * q[0] + m[r * 4 + 1] * q[1] + m[r * 4 + 2] * q[2]) / double(kFixedOne) + m[r * 4 + 3] / 65536.0;
  return out;
}
// A full turn is 2^32, so angles wrap by plain unsigned overflow. 0x10000000 is a sixteenth of a
// turn, 22.5 degrees, and 0xF0000000 is the same angle the other way, 337.5.
double Degrees(uint32_t angle) { return angle / 4294967296.0 * 360.0; }
V3 Units(const MeshPivot& p) { return {p.x / 65536.0, p.y / 65536.0, p.z / 65536.0}; }
// Compares in world units with a tolerance of 5e-3 per axis, since the expected points are worked
// out in floating point and the tested ones come from fixed-point matrices.
void ExpectPoint(const V3& have, const V3& want, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(have[i], want[i], 5e-3) << what << ", axis " << i;
}
// The origin and one step along each axis determine an affine map completely, so two matrices that
// agree on these four points agree in both rotation and translation.
constexpr V3 kProbes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// `got` is `base` after a turn about the pivot: the pivot stays where base
// puts it, and the points round it turn by heading, pitch and roll.
void ExpectTurnedAbout(const Mat34& got, const Mat34& base, const MeshPivot& pivot, uint32_t h, uint32_t t,
                       uint32_t r) {
  // The property tested is got(p + d) = base(p + R d) for each probe d. With d zero it says that
  // the pivot itself does not move; the other three probes pin down the rotation.
  const Mat3 turn = Expected(Degrees(h), Degrees(t), Degrees(r));
  const V3 p = Units(pivot);
  for (const V3& d : kProbes) {
    V3 turned{};
    for (int i = 0; i < 3; ++i) turned[i] = p[i] + turn[i][0] * d[0] + turn[i][1] * d[1] + turn[i][2] * d[2];
    ExpectPoint(Apply(got, {p[0] + d[0], p[1] + d[1], p[2] + d[2]}), Apply(base, turned), "turned part");
  }
}
// `got` is `base` with the pivot moved to the origin.
void ExpectShifted(const Mat34& got, const Mat34& base, const MeshPivot& pivot) {
  // A shift means got(q) = base(q - p): the mesh point lying at the pivot ends up where base puts
  // the origin, and no rotation is added.
  const V3 p = Units(pivot);
  for (const V3& q : kProbes) ExpectPoint(Apply(got, q), Apply(base, {q[0] - p[0], q[1] - p[1], q[2] - p[2]}), "shifted part");
}

// A level of `parts` parts, each hanging one unit along x from the one
// before, and `pivots` pivots at distinct places.
Mesh MakeMesh(int parts, int pivots) {
  // Part 0 gets parent -1 and no offset, which makes it the root. Pivot 0 lies at (1, 0.5, 0.75)
  // units and pivot 1 at (2, 1.5, 0.5), so using the wrong pivot, or swapping two axes, changes
  // the result. Zero parts or pivots leave the vectors empty.
  Mesh m;
  m.parts.resize(static_cast<size_t>(parts));
  for (int k = 0; k < parts; ++k) {
    m.parts[static_cast<size_t>(k)].parent = k - 1;
    m.parts[static_cast<size_t>(k)].offset[0] = k == 0 ? 0 : 0x10000;
  }
  m.pivots.resize(static_cast<size_t>(pivots));
  for (int i = 0; i < pivots; ++i)
    m.pivots[static_cast<size_t>(i)] = {(i + 1) * 0x10000, (2 * i + 1) * 0x8000, (3 - i) * 0x4000};
  return m;
}

// The object's own placement matrix, without the view. The extra heading is added as an unsigned
// number, so it wraps round a full turn.
Mat34 Placed(const DCB& d, uint32_t extraHeading = 0) {
  Mat34 m;
  mat_FromPlacement(m, Placement{d.x, d.y, d.z, d.heading + extraHeading, d.pitch, d.roll});
  return m;
}
// Unlike the Mat3 overload this one runs the program's fixed-point multiply, so matrices built
// with it can be compared bit for bit with EXPECT_EQ.
Mat34 Product(const Mat34& a, const Mat34& b) {
  Mat34 out;
  mat_Multiply(a, b, out);
  return out;
}

// Read by the captureless canopyModel callback that PersonDraw installs, which has no other way to
// reach the fixture. Null means that the person has no canopy model.
Model* g_canopy = nullptr;

// Puts the globals that the draw routines read into a known state and records what they send to
// the mesh pipeline. Tests change `object`, call a routine, and compare the recorded calls with
// View() or Placed().
class GraphicClasses : public ::testing::Test {
 protected:
  // The table tests also call this directly before each row, so it must reset whatever a row's
  // setup or a draw routine can change, not just prepare a fresh fixture.
  void SetUp() override {
    math_InitSineTable();
    draw_InitWeaponGrip();
    draw_InitFlagGrip();
    mesh_Record() = MeshPipelineRecord{};
    mesh_SetRecording(true);
    // The slots start at zero, so ExpectSlotsCleared afterwards shows whether a routine that set
    // some of them put them back.
    mesh_AnimSlots.fill(0);
    view_Main = ViewRecord{};
    mat_FromPlacement(view_Main.matrix, Placement{0x30000, -0x20000, 0x8000, 0x20000000u, 0x8000000u, 0});
    // The heading and pitch fields deliberately differ from the angles in the matrix above
    // (0x40000000 against 0x20000000 for the heading). A sprite that took its turn from the wrong
    // source would therefore fail.
    view_Main.heading = 0x40000000u;
    view_Main.pitch = 0x10000000u;
    camera_Set(nullptr, 1);
    game_Setup.networkGame = 0;
    game_Setup.gameType = 0;
    game_StepCount = 0;
    world_Services = world_DefaultServices();
    object = DCB{};
    object.x = 0x50000;
    object.y = 0x20000;
    object.z = 0x10000;
    object.heading = 0x10000000u;
    object.moveHandler = move_DoNothing;
  }
  // The globals outlive the test. The item table and the canopy can point into a PersonDraw
  // fixture, which is destroyed after the test, so they must be let go here.
  void TearDown() override {
    mesh_SetRecording(false);
    camera_Set(nullptr, 1);
    world_Services = world_DefaultServices();
    itemdef_SetTable(nullptr, 0);
    g_canopy = nullptr;
  }
  // View matrix times object placement, in that order: the object is placed in the world first and
  // then brought into view space. This is the V that most expectations below start from.
  Mat34 View(uint32_t extraHeading = 0) const { return Product(view_Main.matrix, Placed(object, extraHeading)); }
  const std::vector<MeshDrawCall>& Draws() const { return mesh_Record().draws; }
  std::vector<int> DrawnParts() const {
    std::vector<int> parts;
    for (const MeshDrawCall& c : Draws()) parts.push_back(c.part);
    return parts;
  }
  void ExpectSlotsCleared() const {
    for (int32_t slot : mesh_AnimSlots) EXPECT_EQ(slot, 0);
  }
  DCB object{};
};

// What a draw routine hands the pipeline for one part: the matrix is the
// object's view matrix V, turned about a pivot or shifted by it, or another
// frame.
enum class Frame { kView, kTurned, kShifted, kObject, kScaled, kWaddled };
// One expected draw call. The pivot is used by kTurned and kShifted alone. The angles belong to
// kTurned, except that kWaddled takes h as an amount added to the object's heading.
struct Drawn {
  int part;
  Frame frame = Frame::kView;
  int pivot = -1;
  uint32_t h = 0, t = 0, r = 0;
};
Drawn Turned(int part, int pivot, uint32_t h, uint32_t t = 0, uint32_t r = 0) {
  return {part, Frame::kTurned, pivot, h, t, r};
}
Drawn Shifted(int part, int pivot) { return {part, Frame::kShifted, pivot}; }

// One row of the draw test: a routine, the size of the mesh it gets, the object state, and the
// calls expected in order. An empty `setup` leaves the fixture's object as it is, and `slots` left
// out means that all four must be zero while drawing.
struct DrawCase {
  const char* name;
  DrawRoutine draw;
  int parts, pivots;
  std::function<void(DCB&, Mesh&)> setup;
  std::vector<Drawn> drawn;
  std::array<int32_t, 4> slots{};  // slots 1 to 4 while the parts are drawn
};

TEST_F(GraphicClasses, DrawRoutinesPlaceTheirPartsAndSlots) {
  const uint32_t rotor = 0x10000000u, tail = 0x20000000u, steer = 0x8000000u;
  // Fills the words that the three helicopter classes share: speed and angle of the main rotor in
  // 0 and 1, of the tail rotor in 2 and 3, and the gun's heading and pitch in 11 and 12. The
  // speeds pick which rotor parts are drawn; the angles turn them.
  auto helo = [=](int32_t mainSpeed, int32_t tailSpeed) {
    return [=](DCB& d, Mesh&) {
      d.aux[0] = mainSpeed;
      d.aux[1] = static_cast<int32_t>(rotor);
      d.aux[2] = tailSpeed;
      d.aux[3] = static_cast<int32_t>(tail);
      d.aux[11] = 0x8000000;
      d.aux[12] = 0x4000000;
    };
  };
  // Takes a pointer to member so that one helper can set any int32_t field. Fields change meaning
  // with the class: draw_tire reads `weapon` as the steering angle, draw_pung takes `speed` as a
  // sign of movement.
  auto word = [](int32_t DCB::*field, int32_t value) { return [=](DCB& d, Mesh&) { d.*field = value; }; };
  auto aux = [](int index, int32_t value) { return [=](DCB& d, Mesh&) { d.aux[index] = value; }; };
  // Sets both the global step count and the object's thinkDelay to the same counter, so a row
  // works whichever clock its class reads. Looping classes show counter / frameTime modulo
  // frameCount: 115 / 5 is 23, and 23 % 4 gives frame 3. draw_ef3d does not wrap: 25 / 10 gives
  // frame 2, while 35 / 10 is past its three frames and leaves slot 0.
  auto animated = [](int32_t frameTime, int32_t frameCount, int32_t counter) {
    return [=](DCB& d, Mesh& m) {
      m.frameTime = frameTime;
      m.frameCount = frameCount;
      game_StepCount = counter;
      d.thinkDelay = counter;
      d.scale = 0x18000;
    };
  };
  // In the draw_bmb0 rows 3725 seconds is 62:05, and a digit d is expected as slot value (10 - d)
  // % 10, so 6, 2, 0, 5 become 4, 8, 0, 5. Rows with fewer parts or pivots than a class can use
  // check that the missing pieces are left out rather than looked up.
  const std::vector<DrawCase> cases = {
      {"helo rotor at exactly 0xC000000 shows the slow parts", draw_helo, 7, 5, helo(0xC000000, 0xC000000),
       {{0}, Turned(1, 0, rotor), Turned(3, 2, 0, tail), Turned(5, 4, 0x8000000u, 0x4000000u), {6}}},
      {"helo fast rotors", draw_helo, 7, 5, helo(0xC000001, 0xD000000),
       {{0}, Turned(2, 0, rotor), Turned(4, 2, 0, tail), Turned(5, 4, 0x8000000u, 0x4000000u), {6}}},
      {"helo without the gun's pivot", draw_helo, 7, 4, helo(0, 0), {{0}, Turned(1, 0, rotor), Turned(3, 2, 0, tail), {6}}},
      {"hind: main rotor about pivot 1, no gun", draw_hind, 7, 5, helo(0, 0),
       {{0}, Turned(1, 1, rotor), Turned(3, 2, 0, tail), {6}}},
      {"ka29 coaxial rotors turn opposite ways", draw_ka29, 5, 1, helo(0, 0xD000000),
       {{0}, Turned(1, 0, rotor), Turned(4, 0, 0u - rotor)}},
      {"tire steers parts 2 and 3, never draws part 1", draw_tire, 4, 3, word(&DCB::weapon, 0x8000000),
       {{0}, Turned(2, 2, steer), Turned(3, 1, steer)}},
      {"tire of two parts draws only what it has", draw_tire, 2, 3, word(&DCB::weapon, 0x8000000), {{0}}},
      {"tire without pivot 2 leaves that wheel out", draw_tire, 4, 2, word(&DCB::weapon, 0x8000000),
       {{0}, Turned(3, 1, steer)}},
      {"tank turret and gun", draw_tank, 3, 1,
       [](DCB& d, Mesh&) {
         // Turret and gun take the same heading and pitch about the same pivot 0, so a single pair
         // of words moves both parts together.
         d.aux[1] = 0x20000000;
         d.aux[2] = 0x4000000;
       },
       {{0}, Turned(1, 0, 0x20000000u, 0x4000000u), Turned(2, 0, 0x20000000u, 0x4000000u)}},
      {"fish tail, fins and gills", draw_fish, 6, 5, aux(3, 0x1010000),
       {{0}, Turned(1, 0, 0x1FC00000u), Turned(2, 1, 0), Turned(3, 2, 0), Turned(4, 3, 0u - 0x1F80000u, 0u - 0x3F00000u),
        Turned(5, 4, 0x1F80000u, 0x3F00000u)}},
      {"fish of three parts and one pivot", draw_fish, 3, 1, aux(3, 0x1010000), {{0}, Turned(1, 0, 0x1FC00000u)}},
      {"shrk", draw_shrk, 3, 0, nullptr, {{0}, {1}, {2}}},
      {"pwp0 is placed in view space already", draw_pwp0, 2, 0, nullptr, {{0, Frame::kObject}, {1, Frame::kObject}}},
      {"bird wings", draw_bird, 3, 2, aux(0, 0x10000000), {{0}, Turned(1, 0, 0, 0, 0x10000000u), Turned(2, 1, 0, 0, 0xF0000000u)}},
      {"lamp bends its top", draw_lamp, 3, 1, aux(0, 0x6000000),
       {{0}, Turned(1, 0, 0, 0, 0x6000000u), Turned(2, 0, 0, 0, 0x6000000u)}},
      {"palm stage 0", draw_palm, 6, 2, aux(0, 0), {{0}, {1}, {2}}},
      {"palm stage 1", draw_palm, 6, 2, aux(0, 1), {{0}, {3}}},
      {"palm stage 2", draw_palm, 6, 2, aux(0, 2), {{0}, {1}, {5}}},
      {"palm stage 16", draw_palm, 6, 2, aux(0, 16), {Shifted(1, 0), Shifted(2, 0), Shifted(4, 0)}},
      {"palm stage 17", draw_palm, 6, 2, aux(0, 17), {Shifted(2, 1)}},
      {"palm stage 32", draw_palm, 6, 2, aux(0, 32), {Shifted(1, 0), Shifted(4, 0)}},
      {"palm stage 5 draws nothing", draw_palm, 6, 2, aux(0, 5), {}},
      {"palm of two parts", draw_palm, 2, 2, aux(0, 16), {Shifted(1, 0)}},
      // The camera looks along 0x40000000, the tree stands at 0x10000000.
      {"tree sections face the camera; the one without a pivot is left out", draw_tree, 4, 2, nullptr,
       {{0}, Turned(1, 0, 0x30000000u), Turned(2, 1, 0x30000000u)}},
      {"peng on land: waddle, feet kept level", draw_peng, 6, 5, nullptr,
       {{0, Frame::kWaddled, -1, 0x4000000u}, Turned(1, 0, 0), Turned(2, 1, 0), Turned(3, 2, 0), Turned(4, 3, 0),
        Turned(5, 4, 0)}},
      {"peng swimming flaps and kicks", draw_peng, 6, 5, aux(4, 2),
       {{0, Frame::kWaddled, -1, 0x4000000u}, Turned(1, 0, 0, 0, 0x20000000u), Turned(2, 1, 0, 0, 0xE0000000u),
        Turned(3, 2, 0, 0xF0000000u), Turned(4, 3, 0, 0x10000000u), Turned(5, 4, 0)}},
      {"bldg leaves out the parts of partsGone", draw_bldg, 5, 0,
       [](DCB& d, Mesh&) { d.partsGone = 1u << 3; }, {{0}, {1}, {2}, {4}}},
      {"bldg with a frame time and no frames keeps slot 0", draw_bldg, 1, 0, animated(5, 0, 100), {{0}}},
      {"bldg texture animation", draw_bldg, 1, 0, animated(5, 4, 115), {{0}}, {3, 0, 0, 0}},
      {"bmb0 62:05", draw_bmb0, 2, 0, word(&DCB::thinkDelay, 3725), {{0}, {1}}, {4, 8, 0, 5}},
      {"bmb0 from 110 minutes on shows 99:59", draw_bmb0, 1, 0, word(&DCB::thinkDelay, 6600), {{0}}, {1, 1, 5, 1}},
      {"bmb0 below 0 shows 00:00", draw_bmb0, 1, 0, word(&DCB::thinkDelay, -5), {{0}}, {0, 0, 0, 0}},
      {"gnrc without animation keeps slot 0", draw_gnrc, 2, 0, animated(0, 0, 1234), {{0, Frame::kScaled}, {1, Frame::kScaled}}},
      {"gnrc texture animation", draw_gnrc, 1, 0, animated(4, 3, 22), {{0, Frame::kScaled}}, {2, 0, 0, 0}},
      {"efct without animation keeps slot 0", draw_efct, 1, 0, animated(0, 3, 50), {{0, Frame::kScaled}}},
      {"ef3d plays its frames once", draw_ef3d, 1, 0, animated(10, 3, 25), {{0, Frame::kScaled}}, {2, 0, 0, 0}},
      {"ef3d past its last frame", draw_ef3d, 1, 0, animated(10, 3, 35), {{0, Frame::kScaled}}},
      {"ef3d without animation", draw_ef3d, 1, 0, animated(0, 0, 35), {{0, Frame::kScaled}}},
      {"pung moving", draw_pung, 1, 0, word(&DCB::speed, 3), {{0}}, {1, 0, 0, 0}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each row afresh. Without it the aux words, the scale and the recorded calls of the
    // previous row would carry over into this one.
    SetUp();
    Mesh mesh = MakeMesh(c.parts, c.pivots);
    // Rows that pass nullptr hold an empty std::function, and calling that would throw.
    if (c.setup) c.setup(object, mesh);
    // draw_efct replaces the object's heading with one that faces the camera. Writing that heading
    // into the object lets the row use the ordinary kScaled check; pitch needs no such step
    // because a sprite with vx at zero keeps its own.
    if (c.draw == draw_efct) object.heading = view_Main.heading + 0x7FFFFFFFu;  // the sprite's own turn
    c.draw(&mesh, 0x12, &object, 0);

    std::vector<int> want;
    for (const Drawn& d : c.drawn) want.push_back(d.part);
    // This has to be an ASSERT: the loop below indexes Draws() by the expected list and would run
    // past its end if fewer parts had been drawn.
    ASSERT_EQ(DrawnParts(), want);
    for (size_t i = 0; i < c.drawn.size(); ++i) {
      const Drawn& d = c.drawn[i];
      const MeshDrawCall& call = Draws()[i];
      SCOPED_TRACE(d.part);
      EXPECT_EQ(call.mesh, &mesh);
      EXPECT_EQ(call.clipFlags, 0x12);
      // These classes hand over one matrix per call, so the index into the matrices is 0 whatever
      // the part number. draw_org0 differs and passes its whole table.
      EXPECT_EQ(call.partIndex, 0);
      EXPECT_EQ(call.matrixCount, 1);
      // The recorder keeps the slots as they stood at the time of the call, which is why they can
      // be checked here although the routine has zeroed them again by now.
      for (int s = 0; s < 4; ++s) EXPECT_EQ(call.slots[static_cast<size_t>(s + 1)], c.slots[static_cast<size_t>(s)]) << "slot " << s + 1;
      switch (d.frame) {
        case Frame::kView:
          EXPECT_EQ(call.matrix, View());
          break;
        case Frame::kTurned:
          // Turned and shifted parts are compared by points within a tolerance, as the expectation
          // is floating point. The other frames can be rebuilt with the program's own routines and
          // must match exactly.
          ExpectTurnedAbout(call.matrix, View(), mesh.pivots[static_cast<size_t>(d.pivot)], d.h, d.t, d.r);
          break;
        case Frame::kShifted:
          ExpectShifted(call.matrix, View(), mesh.pivots[static_cast<size_t>(d.pivot)]);
          break;
        case Frame::kObject:
          EXPECT_EQ(call.matrix, Placed(object));
          break;
        case Frame::kScaled: {
          Mat34 scaled;
          Placement p{object.x, object.y, object.z, object.heading, object.pitch, object.roll};
          mat_FromPlacementScaled(scaled, p, object.scale);
          // The scale goes into the object's placement before the view is applied, so it changes
          // the size of the model but not where the object stands.
          EXPECT_EQ(call.matrix, Product(view_Main.matrix, scaled));
          break;
        }
        case Frame::kWaddled:
          EXPECT_EQ(call.matrix, View(d.h));
          break;
      }
    }
    ExpectSlotsCleared();
  }
}

// Tries delays on both sides of what four digits can show: 5999 is 99:59 and 6000 would be 100:00.
// Negative and huge values must still give slots from 0 to 10, since a slot picks a texture frame.
TEST_F(GraphicClasses, BombSlotsStayInsideTheTenDigitFrames) {
  Mesh mesh = MakeMesh(1, 0);
  for (int32_t delay : {-1000000, -5, 0, 59, 3725, 5999, 6000, 6600, 1 << 30}) {
    mesh_Record() = MeshPipelineRecord{};
    object.thinkDelay = delay;
    draw_bmb0(&mesh, 0, &object, 0);
    ASSERT_EQ(Draws().size(), 1u);
    for (int s = 1; s <= 4; ++s) {
      EXPECT_GE(Draws()[0].slots[static_cast<size_t>(s)], 0) << delay;
      EXPECT_LE(Draws()[0].slots[static_cast<size_t>(s)], 10) << delay;
    }
  }
}

// Word 1 turns the turret, word 2 raises the gun, `weapon` steers parts 4 and 5, and word 6 asks
// for the flash, part 6. Drawing changes the object: it resets word 6, so the second call below
// draws one part fewer.
TEST_F(GraphicClasses, BrdmGunRidesTheTurretAndFlashesOncePerRecoil) {
  Mesh mesh = MakeMesh(7, 5);
  object.aux[1] = 0x30000000;
  object.aux[2] = 0x6000000;
  object.aux[6] = 1;
  object.weapon = 0x4000000;
  draw_brdm(&mesh, 0, &object, 0);
  EXPECT_EQ(DrawnParts(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(object.aux[6], 0);
  const auto& d = Draws();
  ExpectTurnedAbout(d[1].matrix, View(), mesh.pivots[0], 0x30000000u, 0, 0);
  // The gun turns with the turret and then raises about its mount.
  const MeshPivot mount{mesh.pivots[0].x - mesh.pivots[4].x, mesh.pivots[0].y - mesh.pivots[4].y,
                        mesh.pivots[0].z - mesh.pivots[4].z};
  // The base here is the turret's matrix, not the view, so the gun inherits the turret's heading.
  // The mount is pivot 0 minus pivot 4, with this mesh (1, 0.5, 0.75) - (5, 4.5, -0.25) = (-4, -4,
  // 1).
  ExpectTurnedAbout(d[2].matrix, d[1].matrix, mount, 0, 0x6000000u, 0);
  EXPECT_EQ(d[6].matrix, d[2].matrix);
  EXPECT_EQ(d[3].matrix, View());
  ExpectTurnedAbout(d[4].matrix, View(), mesh.pivots[2], 0x4000000u, 0, 0);
  ExpectTurnedAbout(d[5].matrix, View(), mesh.pivots[3], 0x4000000u, 0, 0);

  // The record is emptied but the object is left alone, so this draw sees word 6 as the first one
  // left it.
  mesh_Record() = MeshPipelineRecord{};
  draw_brdm(&mesh, 0, &object, 0);
  EXPECT_EQ(DrawnParts(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// For a destroyed building `speed` serves as the step count of the collapse. The steps chosen sit
// on both edges of the shaking range: 1 and 11 must move the matrix, 0 and 12 must leave it
// exactly at View().
TEST_F(GraphicClasses, CollapsingBuildingShakesOnlyInItsFirstSteps) {
  Mesh mesh = MakeMesh(1, 0);
  object.flags = kDcbDestroyed;
  for (int32_t step : {0, 1, 11, 12, 64}) {
    mesh_Record() = MeshPipelineRecord{};
    object.speed = step;
    // A fixed seed gives the same random shake on each run, so the EXPECT_NE below cannot fail now
    // and then on a shake that happens to be zero.
    math_SetSeed(7);
    draw_bld2(&mesh, 0, &object, 0);
    ASSERT_EQ(Draws().size(), 1u);
    if (step >= 1 && step <= 11)
      EXPECT_NE(Draws()[0].matrix, View()) << step;
    else
      EXPECT_EQ(Draws()[0].matrix, View()) << step;
  }
}

TEST_F(GraphicClasses, EffectSpriteFacesTheCameraTintedAndSparksGlow) {
  Mesh mesh = MakeMesh(2, 0);
  // With frames lasting 8 steps, age 44 is frame 5, and 5 % 4 gives the 1 expected in slot 1.
  mesh.frameTime = 8;
  mesh.frameCount = 4;
  // Any movement switches the sprite to the camera's pitch. Setting vx back to zero further down
  // tests the other case, in which the object's own pitch is used.
  object.vx = 0x100;
  object.pitch = 0x5000000u;
  object.roll = 0x3000000u;
  object.scale = 0x8000;
  object.alpha = 0x80;
  object.colour = 0x00FF8040;
  object.thinkDelay = 44;  // age: frame 5, the second round's frame 1
  // The loop tells sparks from other effects by comparing handlers. If the two were the same
  // function, the glow check would prove nothing.
  ASSERT_NE(move_fire, move_DoNothing);
  for (MoveHandler move : {MoveHandler{move_DoNothing}, MoveHandler{move_fire}}) {
    mesh_Record() = MeshPipelineRecord{};
    object.moveHandler = move;
    draw_efct(&mesh, 0, &object, 0);
    ASSERT_EQ(DrawnParts(), (std::vector<int>{0}));
    const MeshDrawCall& call = Draws()[0];
    Mat34 sprite;
    // The heading is the camera's plus half a turn less one step: 0x40000000 + 0x7FFFFFFF =
    // 0xBFFFFFFF. The pitch is negated and turned by half: 0 - 0x10000000 - 0x80000000 wraps to
    // 0x70000000. The roll stays the object's own.
    mat_FromPlacementScaled(sprite,
                            Placement{object.x, object.y, object.z, view_Main.heading + 0x7FFFFFFFu,
                                      0u - view_Main.pitch - 0x80000000u, object.roll},
                            object.scale);
    EXPECT_EQ(call.matrix, Product(view_Main.matrix, sprite));
    // The alpha 0x80 goes into the top byte, above the three colour bytes FF, 80 and 40.
    EXPECT_EQ(call.tint, static_cast<int32_t>(0x80FF8040u));
    EXPECT_EQ(call.extraFlag, move == move_fire ? 1 : 0);
    EXPECT_EQ(call.slots[1], 1);
    // Tint and glow are pipeline state that would spill over to whatever is drawn next, so the
    // routine must set both back to zero after its call.
    EXPECT_EQ(mesh_Record().tint, 0);
    EXPECT_EQ(mesh_Record().extraFlag, 0);
    ExpectSlotsCleared();
  }
  // Standing still, the sprite keeps its own pitch.
  mesh_Record() = MeshPipelineRecord{};
  object.vx = 0;
  draw_efct(&mesh, 0, &object, 0);
  Mat34 sprite;
  mat_FromPlacementScaled(sprite,
                          Placement{object.x, object.y, object.z, view_Main.heading + 0x7FFFFFFFu, object.pitch, object.roll},
                          object.scale);
  EXPECT_EQ(Draws()[0].matrix, Product(view_Main.matrix, sprite));
  // A face turns the same way and draws only part 0.
  mesh_Record() = MeshPipelineRecord{};
  draw_face(&mesh, 0, &object, 0);
  ASSERT_EQ(DrawnParts(), (std::vector<int>{0}));
  EXPECT_EQ(Draws()[0].matrix, Product(view_Main.matrix, sprite));
}

// A person of 15 parts holding a weapon of three parts, with a flag and a
// canopy model of one part each, at detail level 1.
class PersonDraw : public GraphicClasses {
 protected:
  // Runs the base set-up first because that clears the object and the services changed here. The
  // attached models are filled at level 1 alone, so drawing at any other level finds no mesh for
  // them. Models and items hold plain pointers into this fixture.
  void SetUp() override {
    GraphicClasses::SetUp();
    body = MakeMesh(15, 0);
    weaponMesh = MakeMesh(3, 0);
    weaponModel.levels[1] = &weaponMesh;
    weapon.model = &weaponModel;
    object.weaponItem = &weapon;
    flagMesh = MakeMesh(1, 0);
    flagModel.levels[1] = &flagMesh;
    // In these tests the flag mesh can be reached through this entry alone, so a drawn flag shows
    // that the item was looked up by this id for team 2.
    items[1].id = 4036;
    items[1].model = &flagModel;
    itemdef_SetTable(items, 2);
    canopyMesh = MakeMesh(1, 0);
    canopyModel.levels[1] = &canopyMesh;
    g_canopy = &canopyModel;
    world_Services.canopyModel = [](const DCB*) { return g_canopy; };
    object.pitch = 0x8000000u;  // the body stays upright
  }
  // The placement a person is drawn with: heading and roll come from the object, but the pitch is
  // zero. The pitch set in SetUp would show up as a mismatch if it tilted the whole body.
  Mat34 Upright() const {
    Mat34 m;
    mat_FromPlacement(m, Placement{object.x, object.y, object.z, object.heading, 0, object.roll});
    return Product(view_Main.matrix, m);
  }
  // Compares meshes by address, which tells body, flag, weapon and canopy apart even when the part
  // numbers are the same.
  std::vector<const Mesh*> DrawnMeshes() const {
    std::vector<const Mesh*> meshes;
    for (const MeshDrawCall& c : Draws()) meshes.push_back(c.mesh);
    return meshes;
  }
  Mesh body, weaponMesh, flagMesh, canopyMesh;
  Model weaponModel, flagModel, canopyModel;
  ItemDef weapon{};
  ItemDef items[2]{};
};

TEST_F(PersonDraw, CameraPersonDrawsNothingButItsCanopy) {
  // Makes the object the camera's own. Its body, flag, weapon and flash are then all left out,
  // although the flags below ask for them.
  camera_Set(&object, 0);
  object.flags = 0x10 | 0x800;  // a flag in hand, firing
  object.team = 2;
  draw_org0(&body, 0, &object, 1);
  EXPECT_TRUE(Draws().empty());

  // Being lifted adds the canopy even for the camera's person, and it hangs from the upright
  // placement like the body would.
  object.flags |= kDcbLifted;
  draw_org0(&body, 0, &object, 1);
  ASSERT_EQ(DrawnMeshes(), (std::vector<const Mesh*>{&canopyMesh}));
  EXPECT_EQ(Draws()[0].matrix, Upright());

  // Without a canopy model nothing is drawn.
  mesh_Record() = MeshPipelineRecord{};
  g_canopy = nullptr;
  draw_org0(&body, 0, &object, 1);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(PersonDraw, SeenPersonDrawsSkeletonFlagAndWeapon) {
  object.flags = kDcbPlayer | 0x10 | 0x1000;  // the player's person, carrying its flag, second flash
  object.team = 2;
  object.skin = 3;
  game_Setup.networkGame = 1;
  game_Setup.gameType = 5;
  draw_org0(&body, 0x4, &object, 1);
  // The order matters: the fifteen body parts, then the flag, then the weapon's base part and its
  // flash. The flash bit set above picks part 2, so the weapon's part 1 is missing.
  std::vector<const Mesh*> want(15, &body);
  want.push_back(&flagMesh);
  want.push_back(&weaponMesh);
  want.push_back(&weaponMesh);
  ASSERT_EQ(DrawnMeshes(), want);
  for (int k = 0; k < 15; ++k) {
    const MeshDrawCall& call = Draws()[static_cast<size_t>(k)];
    EXPECT_EQ(call.part, k);
    EXPECT_EQ(call.partIndex, k);  // the whole table, each part its own entry
    EXPECT_EQ(call.matrixCount, kPartTableSize);
    EXPECT_EQ(call.matrix, Upright());  // no animation player: identities
    EXPECT_EQ(call.slots[1], 3);        // skin
    EXPECT_EQ(call.slots[3], 1);        // team 2's colours
  }
  // Without an animation player the hand's pose is the identity, so just the upright placement and
  // the fixed grip remain. The grip is on the right because it applies to the model before the
  // body's placement does.
  EXPECT_EQ(Draws()[15].matrix, Product(Upright(), HandFlagMatrix));
  EXPECT_EQ(Draws()[16].part, 0);
  EXPECT_EQ(Draws()[17].part, 2);
  EXPECT_EQ(Draws()[16].matrix, Product(Upright(), HandWeaponMatrix));
  // The skin chosen for the body must not reach the weapon, whose textures would otherwise change
  // with the person's skin.
  EXPECT_EQ(Draws()[16].slots[1], 0);
  ExpectSlotsCleared();

  // No team colours outside the team game types, nor for a team the type lacks.
  for (auto [type, team] : {std::pair{0, 2}, std::pair{5, 3}, std::pair{3, 1}}) {
    mesh_Record() = MeshPipelineRecord{};
    game_Setup.gameType = type;
    object.team = static_cast<int16_t>(team);
    draw_org0(&body, 0, &object, 1);
    ASSERT_FALSE(Draws().empty());
    EXPECT_EQ(Draws()[0].slots[3], 0) << type << " " << team;
  }
}

// The stub's five parts are enough for the flag but not for the weapon, so each attachment has to
// check for its own hand part before using that part's matrix.
TEST_F(PersonDraw, AttachedModelsNeedTheirHandParts) {
  Mesh stub = MakeMesh(5, 0);  // no part 7: no weapon
  object.flags = 0x10;
  object.team = 2;
  draw_org0(&stub, 0, &object, 1);
  std::vector<const Mesh*> want(5, &stub);
  want.push_back(&flagMesh);
  EXPECT_EQ(DrawnMeshes(), want);
  // A level the attached model lacks draws without it.
  mesh_Record() = MeshPipelineRecord{};
  // Level 2 exists in neither attached model, so flag and weapon are dropped. The body is still
  // drawn because its mesh is passed in directly.
  draw_org0(&body, 0, &object, 2);
  EXPECT_EQ(DrawnMeshes(), std::vector<const Mesh*>(15, &body));
}

TEST_F(GraphicClasses, EveryClassKeepsToTheLevelItIsGiven) {
  // Levels of any shape and class words at their extremes: nothing is read
  // or drawn past the level's parts and pivots, and every table entry past
  // its part count is skipped.
  for (const GraphicRow& row : draw_GraphicTable()) {
    for (int parts : {0, 1, 3, 7, kMeshMaxParts}) {
      for (int pivots : {0, 2, 8}) {
        for (int32_t word : {INT32_MIN, -1, 0xC000000, INT32_MAX}) {
          SCOPED_TRACE(::testing::Message() << row.tag << " parts " << parts << " pivots " << pivots << " word " << word);
          SetUp();
          Mesh mesh = MakeMesh(parts, pivots);
          // Extreme pivots go through the same fixed-point arithmetic as ordinary ones. The
          // resulting matrices are not compared; what counts here is which parts are touched.
          for (MeshPivot& p : mesh.pivots) p = {word, word, word};
          mesh.frameTime = word;
          mesh.frameCount = word;
          for (int32_t& a : object.aux) a = word;
          object.weapon = object.thinkDelay = object.speed = object.scale = object.skin = word;
          object.partsGone = static_cast<uint32_t>(word);
          // Sends the routines down their less common paths: a collapsing building, a person under
          // a canopy and a falling one.
          object.flags = kDcbDestroyed | kDcbLifted | 0x2000;
          row.draw(&mesh, 0, &object, 0);
          for (const MeshDrawCall& c : Draws()) {
            EXPECT_EQ(c.mesh, &mesh);
            EXPECT_LT(c.part, parts);
          }
          ExpectSlotsCleared();
          // A class may return no table for an object, and then there is nothing to check.
          // Otherwise the entries from the part count up to the table's full size must be marked
          // skipped.
          if (const PartTransform* table = row.parts(&mesh, &object, 0)) {
            for (int k = parts; k < kPartTableSize; ++k) EXPECT_EQ(table[k].skip, kPartSkipped) << k;
          }
        }
      }
    }
  }
}

// One row of the table test. `skipped` lists entries below the part count; those above it are
// expected to be skipped anyway. `check` receives the table, the mesh and the object's placement,
// and may be empty when the skip marks are all that matters.
struct TableCase {
  const char* name;
  PartsRoutine parts;
  int partCount, pivots;
  std::function<void(DCB&)> setup;
  std::vector<int> skipped;  // of the level's parts
  std::function<void(const PartTransform*, const Mesh&, const Mat34& o)> check;
};

TEST_F(GraphicClasses, PartTablesSkipWhatIsNotThere) {
  auto aux = [](int index, int32_t value) { return [=](DCB& d) { d.aux[index] = value; }; };
  // Also looks at skipped entries: they must hold the object's placement too, not something left
  // from an earlier table.
  auto allAt = [](const PartTransform* t, const Mesh& m, const Mat34& o) {
    for (int k = 0; k < m.PartCount(); ++k) EXPECT_EQ(t[k].matrix, o) << k;
  };
  auto palmShifted = [](std::vector<int> shifted, int pivot) {
    return [=](const PartTransform* t, const Mesh& m, const Mat34& o) {
      for (int k : shifted) ExpectShifted(t[k].matrix, o, m.pivots[static_cast<size_t>(pivot)]);
    };
  };
  // A table follows its own rule about what to skip, which need not match the draw routine.
  // parts_fish skips 2 to 5 and parts_peng 1 to 5, while draw_fish and draw_peng draw those parts.
  // For the helicopter 0xC000000 skips 2 and 4, and one less skips 3 and 5.
  const std::vector<TableCase> cases = {
      {"rigid", parts_rigid, 3, 0, nullptr, {}, allAt},
      {"helo rotor at exactly 0xC000000", parts_helo, 7, 5, aux(0, 0xC000000), {2, 4}, allAt},
      {"helo rotor below 0xC000000", parts_helo, 7, 5, aux(0, 0xBFFFFFF), {3, 5}, allAt},
      {"fish", parts_fish, 6, 5, nullptr, {2, 3, 4, 5}, allAt},
      {"lamp", parts_lamp, 3, 1, nullptr, {2}, allAt},
      {"peng", parts_peng, 6, 5, nullptr, {1, 2, 3, 4, 5}, allAt},
      {"bldg with bit 3 of partsGone", parts_bldg, 5, 0, [](DCB& d) { d.partsGone = 1u << 3; }, {3},
       [](const PartTransform* t, const Mesh&, const Mat34&) { EXPECT_EQ(t[4].matrix, t[3].matrix); }},
      {"bldg at the part limit", parts_bldg, kMeshMaxParts, 0, [](DCB& d) { d.partsGone = 1u << 31; },
       {kMeshMaxParts - 1}, allAt},
      {"palm 0", parts_palm, 6, 2, aux(0, 0), {3, 4, 5}, allAt},
      {"palm 1", parts_palm, 6, 2, aux(0, 1), {1, 2, 4, 5}, allAt},
      {"palm 2", parts_palm, 6, 2, aux(0, 2), {2, 3, 4}, allAt},
      {"palm 16", parts_palm, 6, 2, aux(0, 16), {0, 3, 5}, palmShifted({1, 2, 4}, 0)},
      {"palm 17", parts_palm, 6, 2, aux(0, 17), {0, 1, 3, 4, 5}, palmShifted({2}, 1)},
      {"palm 32", parts_palm, 6, 2, aux(0, 32), {0, 2, 3, 5}, palmShifted({1, 4}, 0)},
      {"palm 17 without pivot 1", parts_palm, 6, 1, aux(0, 17), {0, 1, 2, 3, 4, 5}, nullptr},
      {"tire", parts_tire, 4, 3, [](DCB& d) { d.weapon = 0x8000000; }, {1},
       [](const PartTransform* t, const Mesh& m, const Mat34& o) {
         EXPECT_EQ(t[0].matrix, o);
         // The pairing is crossed as in draw_tire: part 2 turns about pivot 2 and part 3 about
         // pivot 1. The base is the object's placement, since part tables leave the view out.
         ExpectTurnedAbout(t[2].matrix, o, m.pivots[2], 0x8000000u, 0, 0);
         ExpectTurnedAbout(t[3].matrix, o, m.pivots[1], 0x8000000u, 0, 0);
       }},
      {"tire of two parts", parts_tire, 2, 3, nullptr, {1}, nullptr},
      {"tire without pivot 2", parts_tire, 4, 2, nullptr, {1, 2}, nullptr},
      {"tree sections turned back by the tree's heading", parts_tree, 4, 2, nullptr, {3},
       [](const PartTransform* t, const Mesh& m, const Mat34& o) {
         EXPECT_EQ(t[0].matrix, o);
         // 0 - 0x10000000 wraps to 0xF0000000, which cancels the tree's own heading and leaves the
         // section unturned in the world.
         ExpectTurnedAbout(t[1].matrix, o, m.pivots[0], 0xF0000000u, 0, 0);
         ExpectTurnedAbout(t[2].matrix, o, m.pivots[1], 0xF0000000u, 0, 0);
       }},
      {"face", parts_face, 2, 0, nullptr, {1},
       [](const PartTransform* t, const Mesh&, const Mat34& o) {
         EXPECT_NE(t[0].matrix, o);  // turned by half a turn, not by the object's heading
       }},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Mesh mesh = MakeMesh(c.partCount, c.pivots);
    if (c.setup) c.setup(object);
    const PartTransform* table = c.parts(&mesh, &object, 0);
    ASSERT_NE(table, nullptr);
    for (int k = 0; k < kPartTableSize; ++k) {
      // Entries beyond the level's parts count as skipped whatever the row lists, so the loop can
      // cover the table's full size.
      const bool skipped = k >= c.partCount || std::find(c.skipped.begin(), c.skipped.end(), k) != c.skipped.end();
      EXPECT_EQ(table[k].skip, skipped ? kPartSkipped : 0) << "entry " << k;
    }
    if (c.check) c.check(table, mesh, Placed(object));
  }
  Mesh mesh = MakeMesh(2, 0);
  // A missing mesh or object gives no table at all, so callers must test the pointer before
  // reading entries.
  EXPECT_EQ(parts_rigid(nullptr, &object, 0), nullptr);
  EXPECT_EQ(parts_rigid(&mesh, nullptr, 0), nullptr);
  Mat34 face;
  // The face's heading is the fixed 0x7FFFFFFF and takes nothing from the object, whose pitch and
  // roll are kept.
  mat_FromPlacement(face, Placement{object.x, object.y, object.z, 0x7FFFFFFFu, object.pitch, object.roll});
  EXPECT_EQ(parts_face(&mesh, &object, 0)[0].matrix, face);
}

// A person's animation: two sequences of 88-byte frames (the current one,
// frame 1 of sequence 0, and the falling one, frame 0 of sequence 1).
class PersonParts : public GraphicClasses {
 protected:
  // Builds a small animation file in memory: frames 0 and 1 belong to sequence 0, frame 2 to
  // sequence 1. The player and the file point into `data` and `file.sequences`, so neither may be
  // resized once this has run.
  void SetUp() override {
    GraphicClasses::SetUp();
    body = MakeMesh(15, 0);
    data.assign(3 * kAnimFrameSize, 0);
    file.data = data.data();
    file.dataSize = static_cast<int32_t>(data.size());
    file.sequenceCount = 2;
    file.sequences = {{2, 0, 0, 0}, {1, 2 * kAnimFrameSize, 0, 0}};
    player.file = &file;
    player.sequenceRef = &file.sequences[0];
    player.frame = 1;
    player.current = data.data() + kAnimFrameSize;
    map.entries[kFallingAnimation].sequence = 1;
    item.playAnim = &map;
    object.itemDef = &item;
    object.animator = &player;
  }
  // Counts frames through the whole file, not within a sequence: 1 is the player's current frame
  // and 2 the first frame of the falling sequence.
  uint8_t* Frame(int index) { return data.data() + index * kAnimFrameSize; }
  Mesh body;
  std::vector<uint8_t> data;
  AnimFile file{};
  Animator player{};
  PlayAnimMap map{};
  ItemDef item{};
};

// Picks column 3 of the three rows and converts it from 16.16 fixed point to units.
V3 Translation(const Mat34& m) { return {m[3] / 65536.0, m[7] / 65536.0, m[11] / 65536.0}; }
void ExpectRotation(const Mat34& m, const Mat3& want) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r * 4 + c] / double(kFixedOne), want[r][c], 2e-3) << r << "," << c;
}

TEST_F(PersonParts, FrameBytesPoseThePartsThroughTheParentChain) {
  Frame(1)[0] = 64;  // part 0 a quarter turn left
  Frame(1)[4] = 64;  // part 1 another quarter turn
  // Each part has four bytes in a frame, with the heading at offset 0 and the roll at offset 2. A
  // byte counts 256ths of a turn, so 64 is 90 degrees and 32 is 45.
  Frame(1)[4 * 5 + 2] = 32;  // part 5 rolled an eighth
  const PartTransform* t = parts_org0(&body, &object, 0);
  ExpectPoint(Translation(t[0].matrix), {0, 0, 0}, "part 0 at the origin");
  ExpectRotation(t[0].matrix, Expected(90, 0, 0));
  // Part 1 hangs one unit along part 0's turned x; its own angles are whole.
  ExpectPoint(Translation(t[1].matrix), {0, 1, 0}, "part 1");
  ExpectRotation(t[1].matrix, Expected(90, 0, 0));
  // Part 1 also points along y, which puts part 2 another unit that way. Part 2 has no turn of its
  // own, so its x axis is the world's again and the rest of the chain runs along x from there.
  ExpectPoint(Translation(t[2].matrix), {0, 2, 0}, "part 2");
  ExpectRotation(t[2].matrix, Expected(0, 0, 0));
  for (int k = 3; k < 15; ++k) ExpectPoint(Translation(t[k].matrix), {double(k - 2), 2, 0}, "chain");
  // Rolling about x leaves the x axis where it was, which is why part 5's roll does not bend the
  // chain checked above.
  ExpectRotation(t[5].matrix, Expected(0, 0, 45));
  for (int k = 0; k < kPartTableSize; ++k) EXPECT_EQ(t[k].skip, k < 15 ? 0 : kPartSkipped) << k;
}

TEST_F(PersonParts, PitchIsSharedByTheSpine) {
  object.pitch = 0x10000000u;  // 22.5 degrees
  const PartTransform* t = parts_org0(&body, &object, 0);
  ExpectRotation(t[0].matrix, Expected(0, 0, 0));
  // Of the 22.5 degrees part 1 takes a quarter, 5.625, and part 2 three quarters, 16.875. Parts 0
  // and 3 take none, so the hips stay level and the bend does not pass down as a rotation.
  ExpectRotation(t[1].matrix, Expected(0, 22.5 / 4, 0));
  ExpectRotation(t[2].matrix, Expected(0, 22.5 * 3 / 4, 0));
  ExpectRotation(t[3].matrix, Expected(0, 0, 0));
  // Part 2 hangs off the pitched part 1.
  const Mat3 one = Expected(0, 22.5 / 4, 0);
  // Part 1 sits at (1, 0, 0), and its x axis after the pitch is the first column of `one`. Adding
  // the two gives the place where part 2 hangs.
  ExpectPoint(Translation(t[2].matrix), {1 + one[0][0], one[1][0], one[2][0]}, "part 2");
}

TEST_F(PersonParts, FallingTakesTheFirstFrameOfTheJump) {
  Frame(1)[0] = 64;   // the current frame: a quarter turn
  Frame(2)[0] = 128;  // the jump: half a turn
  // This flag makes the pose come from the sequence that the item's map names for falling, in
  // place of the player's current frame.
  object.flags = 0x2000;
  const PartTransform* t = parts_org0(&body, &object, 0);
  ExpectRotation(t[0].matrix, Expected(180, 0, 0));
  ExpectPoint(Translation(t[1].matrix), {-1, 0, 0}, "part 1");
  // An animation set by number keeps its frame.
  object.flags = 0x2000 | 0x40;
  ExpectRotation(parts_org0(&body, &object, 0)[0].matrix, Expected(90, 0, 0));
  // A map without the jump's sequence keeps the current frame too.
  object.flags = 0x2000;
  // The file has two sequences, so 7 is out of range and must not be used to find a frame.
  map.entries[kFallingAnimation].sequence = 7;
  ExpectRotation(parts_org0(&body, &object, 0)[0].matrix, Expected(90, 0, 0));
}

TEST_F(PersonParts, WithoutAPlayerEveryEntryIsTheIdentity) {
  object.animator = nullptr;
  // The mesh has more parts than a pose does. Entries from kPoseParts on are skipped even where
  // the mesh has a part for them, yet they too hold the identity.
  Mesh big = MakeMesh(20, 0);
  const PartTransform* t = parts_org0(&big, &object, 0);
  Mat34 identity;
  mat_Identity(identity);
  for (int k = 0; k < kPartTableSize; ++k) {
    EXPECT_EQ(t[k].matrix, identity) << k;
    EXPECT_EQ(t[k].skip, k < kPoseParts ? 0 : kPartSkipped) << k;
  }
}

}  // namespace
}  // namespace ks2
