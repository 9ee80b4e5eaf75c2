#include "tools/lib/demo_ks2_models.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "tools/lib/demo_ks2_items.h"
#include "tools/lib/model3di_writer.h"

namespace demo {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// One model under construction: its textures get ids 1, 2, 3 ...
class Maker {
 public:
  explicit Maker(const std::string& name) {
    std::memset(model_.record.name, 0, sizeof model_.record.name);
    std::memcpy(model_.record.name, name.data(), std::min<size_t>(name.size(), 15));
  }
  int Texture(Rgb c, TexturePattern pattern = TexturePattern::kChecker, int digit = 0, int side = 16,
              uint8_t flags = ks2::kTextureEveryScheme, TextureTexels texels = TextureTexels::k8Bit) {
    const int16_t id = static_cast<int16_t>(model_.textures.size() + 1);
    model_.textures.push_back(WithAlpha(MakeTexture(std::string(model_.record.name).substr(0, 8) + "_" +
                                                        std::to_string(id),
                                                    id, side, side, c.r, c.g, c.b, pattern, digit),
                                        texels));
    model_.textures.back().flags = flags;
    return id;
  }
  // A texture of the same name, size and palette in every model that asks
  // for it: the model cache keeps one copy.
  int SharedTexture(const char* name, Rgb c, TexturePattern pattern) {
    const int16_t id = static_cast<int16_t>(model_.textures.size() + 1);
    model_.textures.push_back(MakeTexture(name, id, 16, 16, c.r, c.g, c.b, pattern));
    return id;
  }
  // A textured material over a new texture of that colour.
  ks2::Material Textured(const char* name, Rgb c, uint32_t flags = 0,
                         TexturePattern pattern = TexturePattern::kChecker) {
    return MakeMaterial(name, flags, c.r, c.g, c.b, Texture(c, pattern));
  }
  void Level(const char* tag, int32_t threshold, MeshBuilder& mesh) {
    const size_t level = model_.levels.size();
    std::memcpy(model_.record.classTags[level], tag, 4);
    model_.record.thresholds[level] = threshold;
    ks2::Mesh m = mesh.Finish();
    static const char* kSuffix[4] = {"-H", "-M", "-L", "-T"};
    const std::string name = std::string(model_.record.name) + kSuffix[level];
    std::memcpy(m.name, name.data(), std::min<size_t>(name.size(), 15));
    model_.levels.push_back(std::move(m));
  }
  ks2::ModelFile Take() {
    FinishModel(&model_);
    return std::move(model_);
  }

 private:
  ks2::ModelFile model_;
};

constexpr int32_t kFar = 24 << 16;  // level 0 while the projected radius exceeds 24 pixels

// People: 15 skinned parts with their joints. Part 0 the hips, 1 the body,
// 2 the head, 3-4 and 5-6 the arms, 7 the right hand (the held weapon's
// grip), 8 the left hand, 9-11 and 12-14 the legs and feet. Material 0 is
// the skin (animation slot 1: the skin number), 2 the tunic (slot 3: the
// team colour).
ks2::ModelFile Person(const std::string& name, Rgb tunic) {
  Maker mk(name);
  MeshBuilder m(ks2::kMeshSkinned);
  const int skin = m.AddMaterial(MakeMaterial("skin", 0, 200, 160, 130, mk.Texture({200, 160, 130}), 0, 2, 1));
  m.AddMaterial(MakeMaterial("skin2", 0, 120, 90, 60, mk.Texture({120, 90, 60})));
  const int cloth = m.AddMaterial(MakeMaterial("tunic", 0, tunic.r, tunic.g, tunic.b,
                                               mk.Texture(tunic, TexturePattern::kNoise), 0, 4, 3));
  // The tunic's frames 1 to 3: teams 2 to 4 (slot 3 = team - 1).
  for (Rgb team : {Rgb{200, 40, 40}, Rgb{200, 170, 40}, Rgb{40, 160, 60}})
    m.AddMaterial(MakeMaterial("team", 0, team.r, team.g, team.b, mk.Texture(team, TexturePattern::kNoise)));
  const int boots = m.AddMaterial(MakeMaterial("boots", 0, 40, 30, 20));
  struct Limb {
    int parent;
    ModelVec pivot, lo, hi;
    int material;
  };
  const Limb limbs[15] = {
      {-1, {0, 0, 0.95}, {-0.15, -0.1, 0.85}, {0.15, 0.1, 1.05}, cloth},
      {0, {0, 0, 1.05}, {-0.2, -0.12, 1.05}, {0.2, 0.12, 1.5}, cloth},
      {1, {0, 0, 1.5}, {-0.1, -0.1, 1.52}, {0.1, 0.1, 1.75}, skin},
      {1, {0, -0.25, 1.45}, {-0.05, -0.3, 1.2}, {0.05, -0.2, 1.45}, cloth},
      {3, {0, -0.25, 1.2}, {-0.05, -0.3, 0.98}, {0.05, -0.2, 1.2}, cloth},
      {1, {0, 0.25, 1.45}, {-0.05, 0.2, 1.2}, {0.05, 0.3, 1.45}, cloth},
      {5, {0, 0.25, 1.2}, {-0.05, 0.2, 0.98}, {0.05, 0.3, 1.2}, cloth},
      {4, {0, -0.25, 0.98}, {-0.04, -0.29, 0.9}, {0.04, -0.21, 0.98}, skin},
      {6, {0, 0.25, 0.98}, {-0.04, 0.21, 0.9}, {0.04, 0.29, 0.98}, skin},
      {0, {0, -0.1, 0.9}, {-0.07, -0.17, 0.5}, {0.07, -0.03, 0.9}, cloth},
      {9, {0, -0.1, 0.5}, {-0.06, -0.16, 0.08}, {0.06, -0.04, 0.5}, cloth},
      {10, {0, -0.1, 0.08}, {-0.05, -0.15, 0}, {0.15, -0.05, 0.08}, boots},
      {0, {0, 0.1, 0.9}, {-0.07, 0.03, 0.5}, {0.07, 0.17, 0.9}, cloth},
      {12, {0, 0.1, 0.5}, {-0.06, 0.04, 0.08}, {0.06, 0.16, 0.5}, cloth},
      {13, {0, 0.1, 0.08}, {-0.05, 0.05, 0}, {0.15, 0.15, 0.08}, boots},
  };
  for (const Limb& limb : limbs) {
    m.AddPart(limb.parent, limb.pivot);
    m.AddCuboid(limb.lo, limb.hi, limb.material);
  }
  mk.Level("org0", 0, m);
  return mk.Take();
}

// A vehicle of the tire class: the body (0), a spare wheel (1, not drawn,
// skipped in the part table), the front wheels 2 and 3 steered about
// pivots 2 and 1. A far level of the body alone.
ks2::ModelFile TireVehicle(const std::string& name, Rgb paint) {
  Maker mk(name);
  MeshBuilder m;
  const int body = m.AddMaterial(mk.Textured("body", paint, ks2::kMaterialMetal));
  const int tyre = m.AddMaterial(MakeMaterial("tyre", 0, 25, 25, 25));
  m.AddPivot({-1.2, 0, 0.35});
  m.AddPivot({1.2, -0.8, 0.35});
  m.AddPivot({1.2, 0.8, 0.35});
  m.AddPart(-1, {});
  m.AddCuboid({-1.8, -0.8, 0.4}, {1.8, 0.8, 1.3}, body);
  m.AddCuboid({-1.4, -0.95, 0}, {-1.0, -0.75, 0.7}, tyre);
  m.AddCuboid({-1.4, 0.75, 0}, {-1.0, 0.95, 0.7}, tyre);
  m.AddCollisionBox(0, {-1.8, -0.8, 0.4}, {1.8, 0.8, 1.3});
  m.AddPart(0, {-1.9, 0, 0.9});
  m.AddCuboid({-2.0, -0.3, 0.6}, {-1.8, 0.3, 1.2}, tyre);
  m.AddPart(0, {1.2, 0.8, 0.35});
  m.AddCuboid({1.0, 0.75, 0}, {1.4, 0.95, 0.7}, tyre);
  m.AddPart(0, {1.2, -0.8, 0.35});
  m.AddCuboid({1.0, -0.95, 0}, {1.4, -0.75, 0.7}, tyre);
  mk.Level("tire", kFar, m);
  MeshBuilder far;
  far.AddMaterial(MakeMaterial("body", 0, paint.r, paint.g, paint.b));
  far.AddPart(-1, {});
  far.AddCuboid({-1.8, -0.9, 0}, {1.8, 0.9, 1.3}, 0);
  mk.Level("tire", 0, far);
  return mk.Take();
}

// A tank-class boat: hull (0), turret (1) and gun (2) turned about pivot 0.
ks2::ModelFile TankBoat(const std::string& name) {
  Maker mk(name);
  MeshBuilder m;
  const int hull = m.AddMaterial(mk.Textured("hull", {110, 120, 130}, ks2::kMaterialArmour));
  const int gun = m.AddMaterial(MakeMaterial("gun", 0, 50, 55, 60));
  m.AddPivot({1.0, 0, 1.5});
  m.AddPart(-1, {});
  m.AddCuboid({-4, -1.2, 0}, {4, 1.2, 1.2}, hull);
  m.AddCollisionBox(0, {-4, -1.2, 0}, {4, 1.2, 1.2});
  m.AddPart(0, {1.0, 0, 1.5});
  m.AddCuboid({0.6, -0.4, 1.2}, {1.4, 0.4, 1.7}, gun);
  m.AddPart(0, {1.0, 0, 1.5});
  m.AddCuboid({1.4, -0.05, 1.4}, {2.6, 0.05, 1.5}, gun);
  mk.Level("tank", 0, m);
  return mk.Take();
}

// An armoured car of the brdm class: hull 0, turret 1, gun 2 (about pivot
// 4 on the turret), the body 3, front wheels 4 and 5 about pivots 2 and 3,
// the muzzle flash 6; the muzzle at pivot 5.
ks2::ModelFile ArmouredCar(const std::string& name) {
  Maker mk(name);
  MeshBuilder m;
  const int hull = m.AddMaterial(mk.Textured("hull", {90, 100, 70}));
  const int dark = m.AddMaterial(MakeMaterial("dark", 0, 30, 30, 30));
  const int flash = m.AddMaterial(MakeMaterial("flash", ks2::kMaterialTranslucent, 255, 220, 120));
  m.AddPivot({0.2, 0, 1.9});
  m.AddPivot({-1.3, 0, 0.4});
  m.AddPivot({1.3, 0.9, 0.4});
  m.AddPivot({1.3, -0.9, 0.4});
  m.AddPivot({0.6, 0, 2.0});
  m.AddPivot({2.4, 0, 2.0});
  m.AddPart(-1, {});
  m.AddCuboid({-2.4, -1.0, 0.5}, {2.4, 1.0, 1.6}, hull);
  m.AddCollisionBox(0, {-2.4, -1.0, 0.5}, {2.4, 1.0, 1.6});
  m.AddPart(0, {0.2, 0, 1.9});
  m.AddCuboid({-0.4, -0.5, 1.6}, {0.8, 0.5, 2.2}, hull);
  m.AddPart(1, {0.6, 0, 2.0});
  m.AddCuboid({0.8, -0.06, 1.95}, {2.2, 0.06, 2.05}, dark);
  m.AddPart(0, {});
  m.AddCuboid({-1.6, -1.05, 0}, {-1.0, 1.05, 0.8}, dark);
  m.AddPart(0, {1.3, 0.9, 0.4});
  m.AddCuboid({1.0, 0.85, 0}, {1.6, 1.05, 0.8}, dark);
  m.AddPart(0, {1.3, -0.9, 0.4});
  m.AddCuboid({1.0, -1.05, 0}, {1.6, -0.85, 0.8}, dark);
  m.AddPart(2, {2.2, 0, 2.0});
  m.AddCuboid({2.2, -0.15, 1.85}, {2.6, 0.15, 2.15}, flash);
  mk.Level("brdm", 0, m);
  return mk.Take();
}

enum class Rotors { kHelo, kHind, kKa29 };

// Helicopters. helo: main rotor slow 1 / fast 2 about pivot 0, tail rotor
// slow 3 / fast 4 about pivot 2, the gun 5 about pivot 4 (its muzzle at
// pivot 8), a door gunner mount 6. hind: the main rotor about pivot 1, no gun. ka29: coaxial rotors
// about pivot 0, slow 1 and 2, fast 3 and 4.
ks2::ModelFile Helicopter(const std::string& name, Rotors kind, Rgb paint) {
  Maker mk(name);
  MeshBuilder m;
  const int body = m.AddMaterial(mk.Textured("body", paint));
  const int blade = m.AddMaterial(MakeMaterial("blade", 0, 30, 30, 30));
  const int disc = m.AddMaterial(MakeMaterial("disc", ks2::kMaterialTranslucent | ks2::kMaterialTwoSided, 60, 60, 60));
  const ModelVec hub{0, 0, 2.6}, tail{-6.0, 0.3, 1.8};
  m.AddPivot(kind == Rotors::kHind ? ModelVec{-1, 0, 0} : hub);
  m.AddPivot(kind == Rotors::kHind ? hub : ModelVec{-1, 0, 0});
  m.AddPivot(tail);
  m.AddPart(-1, {});
  m.AddCuboid({-2.5, -0.9, 0.2}, {2.5, 0.9, 2.3}, body);
  m.AddCuboid({-6.0, -0.2, 1.2}, {-2.5, 0.2, 1.8}, body);
  m.AddCollisionBox(0, {-2.5, -0.9, 0.2}, {2.5, 0.9, 2.3});
  if (kind == Rotors::kKa29) {
    for (double z : {2.6, 2.9}) {
      m.AddPart(0, hub);
      m.AddCuboid({-5, -0.1, z - 0.03}, {5, 0.1, z}, blade);
    }
    for (double z : {2.6, 2.9}) {
      m.AddPart(0, hub);
      const int v0 = m.AddVertex({-5, -5, z}), v1 = m.AddVertex({5, -5, z});
      const int v2 = m.AddVertex({5, 5, z}), v3 = m.AddVertex({-5, 5, z});
      m.AddQuad(v0, v1, v2, v3, disc);
    }
  } else {
    m.AddPart(0, hub);
    m.AddCuboid({-5, -0.1, 2.57}, {5, 0.1, 2.6}, blade);
    m.AddPart(0, hub);
    const int v0 = m.AddVertex({-5, -5, 2.6}), v1 = m.AddVertex({5, -5, 2.6});
    const int v2 = m.AddVertex({5, 5, 2.6}), v3 = m.AddVertex({-5, 5, 2.6});
    m.AddQuad(v0, v1, v2, v3, disc);
    m.AddPart(0, tail);
    m.AddCuboid({-6.1, 0.3, 1.0}, {-5.9, 0.35, 2.6}, blade);
    m.AddPart(0, tail);
    const int t0 = m.AddVertex({-6.8, 0.35, 1.0}), t1 = m.AddVertex({-5.2, 0.35, 1.0});
    const int t2 = m.AddVertex({-5.2, 0.35, 2.6}), t3 = m.AddVertex({-6.8, 0.35, 2.6});
    m.AddQuad(t0, t1, t2, t3, disc);
    if (kind == Rotors::kHelo) {
      m.AddPivot({-1, 0, 0});
      m.AddPivot({2.0, 0, 0.3});
      // Pivots 5-7 are unused by the class; the muzzle is pivot 8.
      for (int unused = 0; unused < 3; ++unused) m.AddPivot({0, 0, 0});
      m.AddPivot({3.2, 0, 0.2});
      m.AddPart(0, {2.0, 0, 0.3});
      m.AddCuboid({2.0, -0.05, 0.15}, {3.2, 0.05, 0.25}, blade);
      m.AddPart(0, {});
      m.AddCuboid({-1.5, -1.1, 0}, {1.5, -0.9, 0.1}, blade);
    }
  }
  mk.Level(kind == Rotors::kHelo ? "helo" : kind == Rotors::kHind ? "hind" : "ka29", 0, m);
  return mk.Take();
}

// Birds: the body, wings 1 and 2 flapping about pivots 0 and 1.
ks2::ModelFile Bird(const std::string& name, Rgb c, double span) {
  Maker mk(name);
  MeshBuilder m;
  const int feathers = m.AddMaterial(mk.Textured("feathers", c, 0, TexturePattern::kStripes));
  m.AddPivot({0, 0.08, 0.1});
  m.AddPivot({0, -0.08, 0.1});
  m.AddPart(-1, {});
  m.AddCuboid({-0.2, -0.08, 0}, {0.25, 0.08, 0.15}, feathers);
  m.AddPart(0, {0, 0.08, 0.1});
  m.AddCuboid({-0.1, 0.08, 0.08}, {0.1, 0.08 + span, 0.11}, feathers);
  m.AddPart(0, {0, -0.08, 0.1});
  m.AddCuboid({-0.1, -0.08 - span, 0.08}, {0.1, -0.08, 0.11}, feathers);
  mk.Level("bird", 0, m);
  return mk.Take();
}

// A fish: the body, the tail 1 about pivot 0, fins 2 and 3 about pivots 1
// and 2, the jaws 4 and 5 about pivots 3 and 4.
ks2::ModelFile Fish(const std::string& name) {
  Maker mk(name);
  MeshBuilder m;
  const int scales = m.AddMaterial(mk.Textured("scales", {150, 160, 90}, 0, TexturePattern::kNoise));
  const ModelVec pivots[5] = {{-0.2, 0, 0.05}, {0, 0.05, 0.05}, {0, -0.05, 0.05}, {0.2, 0, 0.07}, {0.2, 0, 0.03}};
  for (const ModelVec& p : pivots) m.AddPivot(p);
  m.AddPart(-1, {});
  m.AddCuboid({-0.2, -0.05, 0}, {0.2, 0.05, 0.1}, scales);
  m.AddPart(0, pivots[0]);
  m.AddCuboid({-0.32, -0.01, 0}, {-0.2, 0.01, 0.1}, scales);
  m.AddPart(0, pivots[1]);
  m.AddCuboid({-0.05, 0.05, 0.04}, {0.05, 0.1, 0.05}, scales);
  m.AddPart(0, pivots[2]);
  m.AddCuboid({-0.05, -0.1, 0.04}, {0.05, -0.05, 0.05}, scales);
  m.AddPart(0, pivots[3]);
  m.AddCuboid({0.2, -0.03, 0.05}, {0.27, 0.03, 0.07}, scales);
  m.AddPart(0, pivots[4]);
  m.AddCuboid({0.2, -0.03, 0.03}, {0.27, 0.03, 0.05}, scales);
  mk.Level("fish", 0, m);
  return mk.Take();
}

// A penguin: the body, flippers 1 and 2 about pivots 0 and 1, feet 3 and 4
// about pivots 2 and 3, the head 5 about pivot 4.
ks2::ModelFile Penguin(const std::string& name) {
  Maker mk(name);
  MeshBuilder m;
  const int black = m.AddMaterial(mk.Textured("black", {20, 20, 30}));
  const int white = m.AddMaterial(MakeMaterial("white", 0, 230, 230, 230));
  const int orange = m.AddMaterial(MakeMaterial("orange", 0, 240, 140, 20));
  const ModelVec pivots[5] = {{0, 0.15, 0.5}, {0, -0.15, 0.5}, {0, 0.07, 0.05}, {0, -0.07, 0.05}, {0, 0, 0.65}};
  for (const ModelVec& p : pivots) m.AddPivot(p);
  m.AddPart(-1, {});
  m.AddCuboid({-0.12, -0.15, 0.05}, {0.12, 0.15, 0.65}, black);
  m.AddCuboid({0.12, -0.1, 0.1}, {0.14, 0.1, 0.55}, white);
  m.AddPart(0, pivots[0]);
  m.AddCuboid({-0.05, 0.15, 0.25}, {0.05, 0.18, 0.5}, black);
  m.AddPart(0, pivots[1]);
  m.AddCuboid({-0.05, -0.18, 0.25}, {0.05, -0.15, 0.5}, black);
  m.AddPart(0, pivots[2]);
  m.AddCuboid({-0.02, 0.03, 0}, {0.12, 0.11, 0.05}, orange);
  m.AddPart(0, pivots[3]);
  m.AddCuboid({-0.02, -0.11, 0}, {0.12, -0.03, 0.05}, orange);
  m.AddPart(0, pivots[4]);
  m.AddCuboid({-0.08, -0.08, 0.65}, {0.1, 0.08, 0.8}, black);
  mk.Level("peng", 0, m);
  return mk.Take();
}

// A lamp post: the post, the top 1 bending about pivot 0, the lamp 2.
ks2::ModelFile Lamp(const std::string& name) {
  Maker mk(name);
  MeshBuilder m;
  const int iron = m.AddMaterial(mk.Textured("iron", {60, 60, 70}));
  ks2::Material glassMaterial = MakeMaterial("glass", ks2::kMaterialFixedLight | ks2::kMaterialGlass, 255, 240, 180);
  glassMaterial.fixedLight = 200;
  const int glass = m.AddMaterial(glassMaterial);
  m.AddPivot({0, 0, 3});
  m.AddPart(-1, {});
  m.AddCuboid({-0.08, -0.08, 0}, {0.08, 0.08, 3}, iron);
  m.AddCollisionBox(0, {-0.08, -0.08, 0}, {0.08, 0.08, 3});
  m.AddPart(0, {0, 0, 3});
  m.AddCuboid({-0.05, -0.05, 3}, {0.8, 0.05, 3.1}, iron);
  m.AddPart(0, {0, 0, 3});
  m.AddCuboid({0.6, -0.12, 2.85}, {0.85, 0.12, 3.0}, glass);
  mk.Level("lamp", 0, m);
  return mk.Take();
}

// A palm: the base 0 up to the break (pivot 0), the trunk 1, the crown 2
// from pivot 1, the splintered stump 3, the trunk's splintered foot 4 and
// the trunk's broken top 5 (what stands when the crown has gone).
ks2::ModelFile Palm(const std::string& name) {
  Maker mk(name);
  MeshBuilder m;
  const int bark = m.AddMaterial(mk.Textured("bark", {120, 90, 50}, 0, TexturePattern::kStripes));
  const int leaf = m.AddMaterial(mk.Textured("leaves", {40, 140, 40}, ks2::kMaterialTwoSided));
  const int wood = m.AddMaterial(MakeMaterial("splinter", 0, 200, 170, 120));
  m.AddPivot({0, 0, 1.0});
  m.AddPivot({0, 0, 5.0});
  m.AddPart(-1, {});
  m.AddCuboid({-0.2, -0.2, 0}, {0.2, 0.2, 1.0}, bark);
  m.AddCollisionBox(0, {-0.2, -0.2, 0}, {0.2, 0.2, 1.0});
  m.AddPart(0, {0, 0, 1.0});
  m.AddCuboid({-0.15, -0.15, 1.0}, {0.15, 0.15, 5.0}, bark);
  m.AddCollisionBox(0, {-0.15, -0.15, 1.0}, {0.15, 0.15, 5.0});
  m.AddPart(1, {0, 0, 5.0});
  for (int k = 0; k < 4; ++k) {
    const double dx = k == 0 ? 1 : k == 1 ? -1 : 0, dy = k == 2 ? 1 : k == 3 ? -1 : 0;
    const int c = m.AddVertex({0, 0, 5.2});
    const int a = m.AddVertex({2.2 * dx - 0.4 * dy, 2.2 * dy - 0.4 * dx, 4.4});
    const int b = m.AddVertex({2.2 * dx + 0.4 * dy, 2.2 * dy + 0.4 * dx, 4.4});
    m.AddFace(c, a, b, leaf);
  }
  m.AddPart(0, {0, 0, 1.0});
  m.AddCuboid({-0.22, -0.22, 0.95}, {0.22, 0.22, 1.1}, wood);
  m.AddPart(1, {0, 0, 1.0});
  m.AddCuboid({-0.17, -0.17, 0.95}, {0.17, 0.17, 1.05}, wood);
  m.AddPart(1, {0, 0, 5.0});
  m.AddCuboid({-0.17, -0.17, 4.9}, {0.17, 0.17, 5.1}, wood);
  mk.Level("palm", 0, m);
  return mk.Take();
}

// A tree: the trunk, then crossing sections (parts 1 and 2) turned to the
// camera about pivots 0 and 1.
ks2::ModelFile Tree(const std::string& name, Rgb foliage, double height) {
  Maker mk(name);
  MeshBuilder m;
  const int bark = m.AddMaterial(mk.Textured("bark", {90, 70, 40}, 0, TexturePattern::kStripes));
  const int leaves = m.AddMaterial(mk.Textured("leaves", foliage, ks2::kMaterialTwoSided | ks2::kMaterialTranslucent,
                                               TexturePattern::kNoise));
  m.AddPivot({0, 0, height * 0.3});
  m.AddPivot({0, 0, height * 0.65});
  m.AddPart(-1, {});
  m.AddCuboid({-0.25, -0.25, 0}, {0.25, 0.25, height * 0.5}, bark);
  m.AddCollisionBox(0, {-0.25, -0.25, 0}, {0.25, 0.25, height * 0.5});
  for (int k = 0; k < 2; ++k) {
    const double z0 = height * (k ? 0.55 : 0.25), z1 = height * (k ? 1.0 : 0.75), w = k ? 1.5 : 2.5;
    m.AddPart(0, {0, 0, height * (k ? 0.65 : 0.3)});
    const int a = m.AddVertex({0, -w, z0}), b = m.AddVertex({0, w, z0});
    const int c = m.AddVertex({0, w, z1}), d = m.AddVertex({0, -w, z1});
    m.AddQuad(a, b, c, d, leaves);
  }
  mk.Level("tree", 0, m);
  return mk.Take();
}

// Buildings: walls 0 (with a solid box, a ladder box of kind 4 and a
// kind-6 box), the roof 1, the breakable door 2, window 3 and chimney 4;
// window lights animated on slot 1.
ks2::ModelFile Building(const std::string& name, const char* tag, Rgb walls, double w, double d, double h,
                        bool wrecked = false) {
  Maker mk(name);
  MeshBuilder m;
  const int wall = m.AddMaterial(mk.Textured("walls", walls, ks2::kMaterialEarth, TexturePattern::kStripes));
  const int roof = m.AddMaterial(mk.Textured("roof", {140, 60, 40}));
  const int wood = m.AddMaterial(MakeMaterial("door", ks2::kMaterialBreakable, 110, 80, 50));
  const int lit = m.AddMaterial(MakeMaterial("window", ks2::kMaterialBreakable, 240, 220, 120, mk.Texture({240, 220, 120}), 8, 2, 1));
  m.AddMaterial(MakeMaterial("window2", ks2::kMaterialBreakable, 30, 30, 40, mk.Texture({30, 30, 40})));
  const double top = wrecked ? h * 0.4 : h;
  m.AddPart(-1, {});
  m.AddCuboid({-w, -d, 0}, {w, d, top}, wall);
  m.AddCollisionBox(0, {-w, -d, 0}, {w, d, top});
  m.AddCollisionBox(ks2::kBoxLadder, {w, -0.5, 0}, {w + 0.5, 0.5, top + 0.5});
  m.AddCollisionBox(ks2::kBoxKind6, {-w - 1, -d - 1, 0}, {-w, d + 1, 0.5});
  m.AddCuboid({w, -0.4, 0}, {w + 0.1, 0.4, top + 0.5}, wood);  // the ladder
  m.AddPart(0, {});
  if (!wrecked) m.AddCuboid({-w - 0.3, -d - 0.3, h}, {w + 0.3, d + 0.3, h + 0.4}, roof);
  m.AddPart(0, {}, ks2::kPartBreakable);
  m.AddCuboid({-w - 0.05, -0.5, 0}, {-w, 0.5, 2.0}, wood);
  m.AddPart(0, {}, ks2::kPartBreakable);
  m.AddCuboid({-0.6, -d - 0.05, top * 0.5}, {0.6, -d, top * 0.5 + 0.8}, lit);
  m.AddPart(0, {}, ks2::kPartBreakable);
  m.AddCuboid({w * 0.5, d * 0.3, top}, {w * 0.5 + 0.5, d * 0.3 + 0.5, top + 1.2}, wall);
  m.SetAnimation(8, 2);
  mk.Level(tag, 0, m);
  return mk.Take();
}

// A two-sided see-through fence.
ks2::ModelFile Fence(const std::string& name) {
  Maker mk(name);
  MeshBuilder m;
  const int wire = m.AddMaterial(mk.Textured("wire", {150, 150, 150},
                                             ks2::kMaterialTwoSided | ks2::kMaterialTranslucent | ks2::kMaterialSoft));
  const int post = m.AddMaterial(MakeMaterial("post", 0, 90, 70, 40));
  m.AddPart(-1, {});
  const int a = m.AddVertex({-2, 0, 0}), b = m.AddVertex({2, 0, 0});
  const int c = m.AddVertex({2, 0, 1.5}), d = m.AddVertex({-2, 0, 1.5});
  m.AddQuad(a, b, c, d, wire);
  m.AddCuboid({-2.05, -0.05, 0}, {-1.95, 0.05, 1.6}, post);
  m.AddCuboid({1.95, -0.05, 0}, {2.05, 0.05, 1.6}, post);
  m.AddCollisionBox(0, {-2, -0.05, 0}, {2, 0.05, 1.5});
  mk.Level("gnrc", 0, m);
  return mk.Take();
}

// A bomb with a four-digit countdown: display k (1..4) uses the animated
// material of slot k, whose ten frames show 0, 9, 8 ... 1 (frame 10 - d
// shows digit d).
ks2::ModelFile Bomb(const std::string& name) {
  Maker mk(name);
  MeshBuilder m;
  const int casing = m.AddMaterial(mk.Textured("casing", {70, 80, 60}));
  int digitTexture[10];
  for (int d = 0; d < 10; ++d) digitTexture[d] = mk.Texture({255, 40, 40}, TexturePattern::kDigit, d);
  int display[4];
  for (int k = 0; k < 4; ++k)
    for (int frame = 0; frame < 10; ++frame) {
      const int digit = frame == 0 ? 0 : 10 - frame;
      const int index = m.AddMaterial(MakeMaterial("digit" + std::to_string(digit), 0, 255, 40, 40,
                                                   digitTexture[digit], frame ? 0 : 1, frame ? 0 : 10, frame ? 0 : k + 1));
      if (frame == 0) display[k] = index;
    }
  m.AddPart(-1, {});
  m.AddCuboid({-0.8, -0.3, 0}, {0.8, 0.3, 0.6}, casing);
  m.AddCollisionBox(0, {-0.8, -0.3, 0}, {0.8, 0.3, 0.6});
  for (int k = 0; k < 4; ++k) {
    const double x0 = -0.5 + 0.25 * k;
    const int a = m.AddVertex({x0, -0.31, 0.2}), b = m.AddVertex({x0 + 0.2, -0.31, 0.2});
    const int c = m.AddVertex({x0 + 0.2, -0.31, 0.45}), d = m.AddVertex({x0, -0.31, 0.45});
    m.AddQuad(a, b, c, d, display[k]);
  }
  mk.Level("bmb0", 0, m);
  return mk.Take();
}

// An effect sprite facing the camera (a quad across x), animated on slot 1
// through `frames` materials of its own textures (or, glowing, of one
// 32-bit texture with alpha). `tag` efct or ef3d.
ks2::ModelFile Effect(const std::string& name, const char* tag, Rgb c, double size, int frameTime, int frames,
                     bool glowing = false) {
  Maker mk(name);
  MeshBuilder m;
  // A glow: every frame in its own colour through one 32-bit texture whose
  // alpha bytes fade out from the middle.
  const int glow = glowing ? mk.Texture(c, TexturePattern::kNoise, 0, 16, ks2::kTextureEveryScheme,
                                        TextureTexels::k32Bit)
                           : 0;
  for (int f = 0; f < frames; ++f) {
    const Rgb shade{uint8_t(c.r * (frames - f) / frames), uint8_t(c.g * (frames - f) / frames),
                    uint8_t(c.b * (frames - f) / frames)};
    const uint32_t flags = glowing ? ks2::kMaterial32Bit | ks2::kMaterialTwoSided
                                   : ks2::kMaterialTranslucent | ks2::kMaterialTwoSided;
    ks2::Material frame = MakeMaterial("frame" + std::to_string(f), flags, shade.r, shade.g, shade.b,
                                       glowing ? -1 : mk.Texture(shade, TexturePattern::kNoise), f ? 0 : frameTime,
                                       f ? 0 : frames, f ? 0 : 1);
    if (glowing) frame.textureIds[3] = int8_t(glow);
    m.AddMaterial(frame);
  }
  m.AddPart(-1, {});
  if (std::string(tag) == "ef3d") {
    m.AddCuboid({-size, -size, 0}, {size, size, size * 0.5}, 0);
  } else {
    const int a = m.AddVertex({0, -size, -size}), b = m.AddVertex({0, size, -size});
    const int d = m.AddVertex({0, size, size}), e = m.AddVertex({0, -size, size});
    m.AddQuad(a, b, d, e, 0);
  }
  m.SetAnimation(frameTime, frames);
  mk.Level(tag, 0, m);
  return mk.Take();
}

// A generic object: a textured block with a solid box; `animated` gives it
// a blinking light on slot 1.
ks2::ModelFile Block(const std::string& name, Rgb c, ModelVec size, TexturePattern pattern = TexturePattern::kChecker,
                     bool animated = false) {
  Maker mk(name);
  MeshBuilder m;
  const int body = m.AddMaterial(mk.Textured("body", c, ks2::kMaterialWood, pattern));
  m.AddPart(-1, {});
  m.AddCuboid({-size.x, -size.y, 0}, {size.x, size.y, size.z}, body);
  m.AddCollisionBox(0, {-size.x, -size.y, 0}, {size.x, size.y, size.z});
  if (animated) {
    const int on = m.AddMaterial(MakeMaterial("light", 0, 255, 40, 40, mk.Texture({255, 40, 40}), 10, 2, 1));
    m.AddMaterial(MakeMaterial("light2", 0, 60, 10, 10, mk.Texture({60, 10, 10})));
    m.AddCuboid({-0.1, -0.1, size.z}, {0.1, 0.1, size.z + 0.2}, on);
    m.SetAnimation(10, 2);
  }
  mk.Level("gnrc", 0, m);
  return mk.Take();
}

// A team flag on its pole. The cloth has a texture for each of the colour
// schemes 0, 1 and 2 (full, dusk and winter light) and one for every
// scheme that scheme 3 takes; the pole's texture is the same in every flag.
ks2::ModelFile Flag(const std::string& name, Rgb c) {
  Maker mk(name);
  MeshBuilder m;
  const int pole = m.AddMaterial(MakeMaterial("pole", 0, 200, 200, 200,
                                              mk.SharedTexture("flagpole", {200, 200, 200}, TexturePattern::kStripes)));
  const Rgb lit[3] = {c, {uint8_t(c.r * 3 / 5), uint8_t(c.g * 3 / 5), uint8_t(c.b * 3 / 5)},
                      {uint8_t((c.r + 255) / 2), uint8_t((c.g + 255) / 2), uint8_t((c.b + 255) / 2)}};
  ks2::Material clothMaterial = mk.Textured("cloth", c, ks2::kMaterialTwoSided, TexturePattern::kStripes);
  clothMaterial.textureIds[3] = clothMaterial.textureIds[0];
  for (int scheme = 0; scheme < 3; ++scheme) {
    clothMaterial.textureIds[scheme] = int8_t(mk.Texture(lit[scheme], TexturePattern::kStripes, 0, 16, uint8_t(1 << scheme)));
    clothMaterial.rgb[scheme][0] = lit[scheme].r;
    clothMaterial.rgb[scheme][1] = lit[scheme].g;
    clothMaterial.rgb[scheme][2] = lit[scheme].b;
  }
  const int cloth = m.AddMaterial(clothMaterial);
  m.AddPart(-1, {});
  m.AddCuboid({-0.02, -0.02, 0}, {0.02, 0.02, 1.8}, pole);
  const int a = m.AddVertex({0.02, 0, 1.2}), b = m.AddVertex({0.9, 0, 1.2});
  const int d = m.AddVertex({0.9, 0, 1.75}), e = m.AddVertex({0.02, 0, 1.75});
  m.AddQuad(a, b, d, e, cloth);
  mk.Level("gnrc", 0, m);
  return mk.Take();
}

// A canopy: the dome and its lines.
ks2::ModelFile Canopy(const std::string& name, Rgb c, bool square) {
  Maker mk(name);
  MeshBuilder m;
  const int silk = m.AddMaterial(mk.Textured("silk", c, ks2::kMaterialTwoSided, TexturePattern::kStripes));
  const int line = m.AddMaterial(MakeMaterial("lines", 0, 220, 220, 220));
  m.AddPart(-1, {});
  const double r = square ? 2.5 : 3.0;
  m.AddCuboid({-r, square ? -1.2 : -r, 6.0}, {r, square ? 1.2 : r, 6.6}, silk);
  m.AddCuboid({-0.02, -0.02, 1.8}, {0.02, 0.02, 6.0}, line);
  mk.Level("gnrc", 0, m);
  return mk.Take();
}

// Weapons: the world model (grip at the origin; part 1 the muzzle flash,
// part 2 the magazine) and the first-person model, whose vertex 0 is the
// muzzle point.
ks2::ModelFile Rifle(const std::string& name, bool firstPerson) {
  Maker mk(name);
  MeshBuilder m;
  const int metal = m.AddMaterial(mk.Textured("metal", {50, 50, 55}));
  const int stock = m.AddMaterial(MakeMaterial("stock", 0, 100, 70, 40));
  const int flash = m.AddMaterial(MakeMaterial("flash", ks2::kMaterialTranslucent, 255, 220, 120));
  m.AddPart(-1, {});
  if (firstPerson) m.AddVertex({0.75, 0, 0.05});  // the muzzle
  m.AddCuboid({-0.1, -0.02, 0}, {0.75, 0.02, 0.08}, metal);
  m.AddCuboid({-0.4, -0.03, -0.08}, {-0.1, 0.03, 0.06}, stock);
  if (!firstPerson) {
    m.AddPart(0, {0.75, 0, 0.05});
    m.AddCuboid({0.75, -0.05, 0}, {0.9, 0.05, 0.1}, flash);
    m.AddPart(0, {0.1, 0, 0});
    m.AddCuboid({0.05, -0.02, -0.2}, {0.15, 0.02, 0}, metal);
  }
  mk.Level("gnrc", 0, m);
  return mk.Take();
}

// The graphic and husk names of the demo items.def.
std::vector<std::string> ItemModelNames() {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const std::string& line : Ks2ItemDefLines()) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value && (key == "graphic" || key == "husk") && seen.insert(value).second)
      names.push_back(value);
  }
  return names;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A colour of its own for each name.
Rgb ColourOf(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
  return {uint8_t(60 + (h & 0x7F)), uint8_t(60 + ((h >> 8) & 0x7F)), uint8_t(60 + ((h >> 16) & 0x7F))};
}

}  // namespace

ks2::ModelFile Ks2Model(const std::string& name) {
  const Rgb c = ColourOf(name);
  if (StartsWith(name, "pl_") || StartsWith(name, "of_") || name == "soldier" || name == "officer")
    return Person(name, c);
  if (name == "jeep") return TireVehicle(name, {90, 110, 60});
  if (name == "boat") return TankBoat(name);
  if (name == "armcar") return ArmouredCar(name);
  if (name == "helo_a" || name == "helo_c" || name == "helo_e") return Helicopter(name, Rotors::kHelo, c);
  if (name == "helo_b") return Helicopter(name, Rotors::kHind, c);
  if (name == "helo_d") return Helicopter(name, Rotors::kKa29, c);
  if (name == "bird") return Bird(name, {120, 100, 70}, 0.15);
  if (name == "gull") return Bird(name, {230, 230, 230}, 0.4);
  if (name == "vulture") return Bird(name, {60, 50, 40}, 0.8);
  if (name == "fish") return Fish(name);
  if (name == "penguin") return Penguin(name);
  if (name == "lamp") return Lamp(name);
  if (name == "palm" || name == "palmsec") return Palm(name);
  if (name == "oak") return Tree(name, {50, 120, 40}, 9);
  if (name == "pine") return Tree(name, {30, 90, 50}, 12);
  if (name == "house") return Building(name, "bldg", {200, 190, 160}, 4, 3, 3);
  if (name == "house_x") return Building(name, "bldg", {90, 85, 80}, 4, 3, 3, true);
  if (name == "barracks" || name == "warehouse" || name == "bunker")
    return Building(name, "bld2", c, name == "bunker" ? 3 : 6, name == "bunker" ? 3 : 4, name == "bunker" ? 2 : 4);
  if (name == "fence") return Fence(name);
  if (name == "bomb") return Bomb(name);
  if (name == "tracer") return Effect(name, "efct", {255, 230, 150}, 0.1, 1, 2, true);
  if (name == "fx_shock" || name == "fx_bigex") return Effect(name, "ef3d", {255, 180, 80}, 2.0, 3, 6);
  if (StartsWith(name, "fx_")) return Effect(name, "efct", c, 0.5, 3, 4);
  if (name == "flag_b") return Flag(name, {40, 60, 220});
  if (name == "flag_r") return Flag(name, {220, 40, 40});
  if (name == "flag_s") return Flag(name, {230, 230, 230});
  if (name == "canopy1") return Canopy(name, {200, 200, 180}, false);
  if (name == "canopy2") return Canopy(name, {90, 110, 70}, true);
  if (name == "w_rifle") return Rifle(name, false);
  if (name == "w_rifle_fp") return Rifle(name, true);
  if (name == "mast") return Block(name, c, {0.3, 0.3, 12}, TexturePattern::kStripes, true);
  if (StartsWith(name, "deb_")) return Block(name, c, {0.2, 0.1, 0.1}, TexturePattern::kNoise);
  if (name == "grenade" || name == "mine" || name == "charge" || name == "claymore")
    return Block(name, c, {0.08, 0.08, 0.1});
  if (name == "rocket") return Block(name, c, {0.5, 0.06, 0.12});
  if (StartsWith(name, "helo_") || name == "armcar_x" || name == "plane" || name == "loco" || name == "wagon" ||
      name == "tower" || name == "depot" || name == "supply_pt" || name == "wtower" || name == "shed" ||
      name == "birdtree")
    return Block(name, c, {3, 2, 3}, TexturePattern::kStripes);
  return Block(name, c, {0.5, 0.4, 0.6});
}

std::vector<std::string> Ks2ModelNames() {
  // The weapon items draw with the rifle's models; they are there also
  // without them.
  std::vector<std::string> names = ItemModelNames();
  for (const char* rifle : {"w_rifle", "w_rifle_fp"})
    if (std::find(names.begin(), names.end(), rifle) == names.end()) names.push_back(rifle);
  return names;
}

std::vector<PffFile> Ks2Models() {
  std::vector<PffFile> files;
  for (const std::string& name : Ks2ModelNames()) files.push_back({name + ".3di", Write3di(Ks2Model(name)), false});
  return files;
}

}  // namespace demo
