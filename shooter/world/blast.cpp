#include "shooter/world/blast.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shooter/net/server.h"
#include "shooter/render/model.h"
#include "shooter/system/diag.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/los.h"
#include "shooter/world/update.h"
#include "shooter/world/world.h"

namespace ks2 {

BlastList world_Blasts;

namespace {

constexpr int32_t kOne = 0x10000;
constexpr uint32_t kFriendlyFireOff = 0x200;
constexpr int32_t kPartBreakBox = 20 * kOne;
// The speed (16.16 a step) debris of a part a blast breaks is thrown at.
constexpr int64_t kBreakThrow = 2 * kOne;

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t Abs32(int64_t v) { return Clamp32(std::llabs(v)); }

// math_Distance3 of the three differences, or nothing when one of them is
// beyond `reach`.
bool Within(int64_t dx, int64_t dy, int64_t dz, int32_t reach, int32_t* distance) {
  const int32_t ax = Abs32(dx), ay = Abs32(dy), az = Abs32(dz);
  if (ax > reach || ay > reach || az > reach) return false;
  *distance = math_Distance3(ax, ay, az);
  return *distance <= reach;
}

// How far a point (relative to the model's origin) lies outside the box a
// model's header gives (half its horizontal extent on x and y, its height
// on z), per axis; 0 inside.
Vec3 OutsideBox(const Model& model, int64_t dx, int64_t dy, int64_t dz) {
  const auto outside = [](int64_t v, int64_t half) { return Clamp32(std::max<int64_t>(std::llabs(v) - half, 0)); };
  return {outside(dx, model.header.halfSize), outside(dy, model.header.halfSize), outside(dz, model.header.height)};
}

int16_t Minus(int16_t hitPoints, int64_t damage) {
  return static_cast<int16_t>(std::clamp<int64_t>(int64_t{hitPoints} - damage, INT16_MIN, INT16_MAX));
}

bool IsPerson(const DCB& d) { return d.itemDef && d.itemDef->type == 3; }
bool Alive(const DCB& d) { return !(d.flags & kDcbDestroyed); }

// The quarter of the turn between the person's heading and the blast.
int32_t SideTowards(const DCB& person, const Blast& b) {
  const uint32_t towards = math_Atan2(Clamp32(int64_t{b.x} - person.x), Clamp32(int64_t{b.y} - person.y));
  return static_cast<int32_t>(((towards - person.heading) >> 30) & 3);
}

// The objects that may stand between the blast being applied and whatever
// it reaches: every decoration and item whose model's sphere comes within
// `g_nearReach` of the blast point. A sight line that starts within
// g_nearReach - 1 of the point (and ends half a unit above it) can meet no
// other, so it is tested against these alone instead of both whole tables.
// Each is gathered once a blast (the model it shows, where it stands, its
// pose once walked), and its sphere filed in a small record by the eighth
// of the ground about the blast point it reaches towards: every sight line
// ends above the point, so its ground track runs from its start straight
// to the point, inside the eighth of its start (the quarter, and whether
// it runs nearer the east-west or the north-south axis). A line passes
// over the records of its eighth whose span along that eighth's main axis
// overlaps its own, handing on only those whose sphere's box meets its box.
struct NearSphere {
  int32_t key;  // x in an eighth nearer the east-west axis, else y
  int32_t x, y, z;
  int32_t radius;  // of the model the object showed when gathered
  int32_t index;   // into g_nearObjects
  double at[3];    // x, y, z as the line test reads them
  double off2;     // the square of the line test's bound (see Clear)
};
std::vector<SightObject> g_nearObjects;  // the first g_nearCount this blast's
size_t g_nearCount = 0;
// Eighth 1 bit: east (x at or past the point's), 2 bit: north, 4 bit:
// steep (farther north or south than east or west).
std::vector<NearSphere> g_near[8];  // each sorted by key
std::vector<SightObject*> g_among;  // one sight line's
const Blast* g_nearFor = nullptr;
int64_t g_nearReach = 0;
int64_t g_nearRadius = 0;  // the largest model radius among them

// Whether (dx, dy, dz) is no longer than `limit` (all 16.16), to 1/256 unit.
bool NoLonger(int64_t dx, int64_t dy, int64_t dz, int64_t limit) {
  if (std::llabs(dx) > limit || std::llabs(dy) > limit || std::llabs(dz) > limit) return false;
  dx >>= 8, dy >>= 8, dz >>= 8;
  const int64_t l = (limit >> 8) + 1;
  return dx * dx + dy * dy + dz * dz <= l * l;
}

// What the step's blasts look at, taken once before the first: where each
// person, item and decoration stands and how far its model reaches, in
// table order, so that each blast passes over small records instead of
// the whole tables.
struct Near {
  int32_t x, y, z;
  int32_t extent;  // items: the model's radius; decorations and sight: its half size or radius
  int32_t height;  // decorations: the model's height
  DCB* d;
};
// The records of one kind filed in square cells of the ground (a counting
// sort, each cell in table order), so that a blast looks only at the cells
// within its reach and visits what they hold in table order.
struct Stock {
  std::vector<Near> records;
  std::vector<int32_t> byCell;  // indexes into records, cell after cell
  std::vector<int32_t> starts;  // of each cell in byCell, and the end
  int64_t x0 = 0, y0 = 0, columns = 0, rows = 0;
  int shift = 18;          // cells of 4 units, wider for a wide world
  int64_t widest = 0;      // the largest reach a record adds to a blast's own

  void Clear() { records.clear(), widest = 0; }
  size_t CellOf(const Near& n) const {
    return static_cast<size_t>(((n.y >> shift) - y0) * columns + ((n.x >> shift) - x0));
  }
  void File() {
    byCell.resize(records.size());
    starts.assign(1, 0);
    columns = rows = 0;
    if (records.empty()) return;
    int64_t xl = INT64_MAX, xh = INT64_MIN, yl = INT64_MAX, yh = INT64_MIN;
    for (const Near& n : records) {
      xl = std::min<int64_t>(xl, n.x), xh = std::max<int64_t>(xh, n.x);
      yl = std::min<int64_t>(yl, n.y), yh = std::max<int64_t>(yh, n.y);
    }
    for (shift = 18; ((xh >> shift) - (xl >> shift) + 1) * ((yh >> shift) - (yl >> shift) + 1) > 65536; ++shift) {
    }
    x0 = xl >> shift, y0 = yl >> shift;
    columns = (xh >> shift) - x0 + 1, rows = (yh >> shift) - y0 + 1;
    starts.assign(static_cast<size_t>(columns * rows + 1), 0);
    for (const Near& n : records) ++starts[CellOf(n) + 1];
    for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    scratch.assign(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < records.size(); ++i) byCell[size_t(scratch[CellOf(records[i])]++)] = int32_t(i);
  }
  // The records of the cells within `reach` of (x, y), in table order
  // when `ordered`, else cell by cell.
  template <bool ordered = true, typename Visit>
  void Within(int32_t x, int32_t y, int64_t reach, Visit visit) {
    if (columns == 0) return;
    const int64_t cx0 = std::max<int64_t>(((int64_t{x} - reach) >> shift) - x0, 0);
    const int64_t cx1 = std::min<int64_t>(((int64_t{x} + reach) >> shift) - x0, columns - 1);
    const int64_t cy0 = std::max<int64_t>(((int64_t{y} - reach) >> shift) - y0, 0);
    const int64_t cy1 = std::min<int64_t>(((int64_t{y} + reach) >> shift) - y0, rows - 1);
    if (cx0 > cx1) return;
    if constexpr (!ordered) {
      for (int64_t cy = cy0; cy <= cy1; ++cy) {
        const size_t row = static_cast<size_t>(cy * columns);
        for (int32_t k = starts[row + size_t(cx0)]; k < starts[row + size_t(cx1) + 1]; ++k)
          visit(records[size_t(byCell[size_t(k)])]);
      }
      return;
    }
    found.clear();
    for (int64_t cy = cy0; cy <= cy1; ++cy) {
      const size_t row = static_cast<size_t>(cy * columns);
      found.insert(found.end(), byCell.begin() + starts[row + size_t(cx0)], byCell.begin() + starts[row + size_t(cx1) + 1]);
    }
    std::sort(found.begin(), found.end());
    for (int32_t i : found) visit(records[size_t(i)]);
  }
  std::vector<int32_t> scratch, found;
};
Stock g_people, g_items, g_decorations, g_sight;

void TakeStock() {
  g_people.Clear(), g_items.Clear(), g_decorations.Clear(), g_sight.Clear();
  for (DCB& d : world_Used(kOrganics))
    if (d.itemIndex) g_people.records.push_back({d.x, d.y, d.z, 0, 0, &d});
  for (WorldTable t : {kDecorations, kItems})
    for (DCB& d : world_Used(t)) {
      if (!d.itemIndex) continue;
      if (const Model* m = segment_ObjectModel(d)) {
        g_sight.records.push_back({d.x, d.y, d.z, m->header.radius, 0, &d});
        g_sight.widest = std::max<int64_t>(g_sight.widest, int64_t{m->header.radius} + m->header.radius / 8);
      }
      if (!d.model) continue;
      if (t == kItems) {
        g_items.records.push_back({d.x, d.y, d.z, d.model->header.radius, 0, &d});
        g_items.widest = std::max<int64_t>(g_items.widest, d.model->header.radius);
      } else {
        g_decorations.records.push_back({d.x, d.y, d.z, d.model->header.halfSize, d.model->header.height, &d});
        g_decorations.widest =
            std::max<int64_t>(g_decorations.widest, std::max(d.model->header.halfSize, d.model->header.height));
      }
    }
  for (Stock* s : {&g_people, &g_items, &g_decorations, &g_sight}) s->File();
}

bool Off(const Near& n, const Blast& b, int64_t reach) {
  return std::llabs(int64_t{n.x} - b.x) > reach || std::llabs(int64_t{n.y} - b.y) > reach ||
         std::llabs(int64_t{n.z} - b.z) > reach;
}

void GatherNear(const Blast& b) {
  // math_Distance3 falls short of the true length by less than an eighth.
  g_nearReach = (int64_t{blast_Radius(b.kind)} + kOne) * 9 / 8 + 2 * kOne;
  for (auto& eighth : g_near) eighth.clear();
  g_nearCount = 0;
  g_nearRadius = 0;
  // In any order: a sight line asks only whether some object stops it.
  g_sight.Within<false>(b.x, b.y, g_nearReach + g_sight.widest, [&](const Near& n) {
    // The sight test's own distance estimate may pass a model an eighth of
    // its radius beyond it.
    const int64_t reach = g_nearReach + n.extent + n.extent / 8;
    if (!NoLonger(int64_t{n.x} - b.x, int64_t{n.y} - b.y, int64_t{n.z} - b.z, reach)) return;
    const DCB& d = *n.d;
    const Model* model = segment_ObjectModel(d);
    // Without a model now it stops no line of this blast.
    if (!model) return;
    const double lineOff = static_cast<double>(model->header.radius) * 9 / 8 + 1024;
    NearSphere sphere{0,
                      d.x,
                      d.y,
                      d.z,
                      model->header.radius,
                      static_cast<int32_t>(g_nearCount),
                      {static_cast<double>(d.x), static_cast<double>(d.y), static_cast<double>(d.z)},
                      lineOff * lineOff};
    // A sphere a line's test can take has its box meet the line's box (so
    // it reaches into the quarter) and its centre within `off` of the
    // line (see Clear), which passes through the point: so it lies within
    // `off` of the line's eighth, or, when the line's far side runs past
    // it, within `nearApex` of the point.
    const int64_t r = sphere.radius;
    const int64_t dx = int64_t{d.x} - b.x, dy = int64_t{d.y} - b.y;
    // `off` and its diagonal share round up 9/8 r + 1/32 and its root-2 multiple.
    const int64_t off = r + r / 8 + 2049, diagonal = off * 3 / 2;
    const double apex = static_cast<double>(r) * 17 / 4 + 4096;
    const bool nearPoint = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy <= apex * apex;
    for (int quarter = 0; quarter < 4; ++quarter) {
      const int64_t along = (quarter & 1) ? dx : -dx, across = (quarter & 2) ? dy : -dy;
      if (along < -r || across < -r) continue;
      if (nearPoint || (across >= -off && along - across >= -diagonal)) {
        sphere.key = d.x;
        g_near[quarter].push_back(sphere);
      }
      if (nearPoint || (along >= -off && across - along >= -diagonal)) {
        sphere.key = d.y;
        g_near[quarter + 4].push_back(sphere);
      }
    }
    // Kept from blast to blast, so that only what a blast reads is written.
    if (g_nearCount == g_nearObjects.size()) g_nearObjects.emplace_back();
    SightObject& kept = g_nearObjects[g_nearCount++];
    kept.object = n.d;
    kept.model = model;
    kept.placement = Placement{d.x, d.y, d.z, d.heading, d.pitch, d.roll};
    kept.posed = false;
    g_nearRadius = std::max<int64_t>(g_nearRadius, model->header.radius);
  });
  for (auto& eighth : g_near)
    std::sort(eighth.begin(), eighth.end(), [](const NearSphere& a, const NearSphere& c) { return a.key < c.key; });
  g_nearFor = &b;
}

int Clear(const DCB& d, const Vec3& from, const Vec3& target, const Blast& b) {
  if (g_nearFor != &b || target.x != b.x || target.y != b.y ||
      !NoLonger(int64_t{from.x} - b.x, int64_t{from.y} - b.y, int64_t{from.z} - b.z, g_nearReach - kOne))
    return los_Clear(&d, from, nullptr, target);
  // The line's box: a sphere off it on any axis is passed by in the test
  // itself, so it is left out here.
  const Vec3 lo{std::min(from.x, target.x), std::min(from.y, target.y), std::min(from.z, target.z)};
  const Vec3 hi{std::max(from.x, target.x), std::max(from.y, target.y), std::max(from.z, target.z)};
  const bool steep = std::llabs(int64_t{from.x} - b.x) < std::llabs(int64_t{from.y} - b.y);
  const std::vector<NearSphere>& eighth = g_near[(from.x >= b.x ? 1 : 0) + (from.y >= b.y ? 2 : 0) + (steep ? 4 : 0)];
  const int64_t keyLo = (steep ? lo.y : lo.x) - g_nearRadius, keyHi = int64_t{steep ? hi.y : hi.x} + g_nearRadius;
  // The line itself, to pass by the spheres that lie off it: the sight test
  // takes a sphere (segment_NearSphere) only when math_Distance3, never
  // short of 0.92 of the true length, puts the nearest point it finds on
  // the line (its direction rounded to 16.16) within the radius; so a
  // sphere whose centre lies more than 9/8 of its radius and 1/64 unit off
  // the line is one the test would pass by too.
  const double fx = from.x, fy = from.y, fz = from.z;
  const double ux = static_cast<double>(target.x) - fx, uy = static_cast<double>(target.y) - fy,
               uz = static_cast<double>(target.z) - fz;
  const double length2 = ux * ux + uy * uy + uz * uz;
  g_among.clear();
  for (auto n = std::lower_bound(eighth.begin(), eighth.end(), keyLo,
                                 [](const NearSphere& o, int64_t key) { return int64_t{o.key} < key; });
       n != eighth.end() && int64_t{n->key} <= keyHi; ++n) {
    const int64_t r = n->radius;
    if (n->x + r < lo.x || n->x - r > hi.x || n->y + r < lo.y || n->y - r > hi.y || n->z + r < lo.z ||
        n->z - r > hi.z)
      continue;
    if (length2 > 0) {
      const double ox = n->at[0] - fx, oy = n->at[1] - fy, oz = n->at[2] - fz;
      const double cz = ox * uy - oy * ux;
      const double bound = n->off2 * length2;
      // Off by the ground's part of the product alone, as most are (the
      // sum of the rounded squares is never below any one of them).
      if (cz * cz > bound) continue;
      const double cx = oy * uz - oz * uy, cy = oz * ux - ox * uz;
      if (cx * cx + cy * cy + cz * cz > bound) continue;
    }
    g_among.push_back(&g_nearObjects[static_cast<size_t>(n->index)]);
  }
  return los_ClearAmong(&d, from, nullptr, target, g_among);
}

// Whether the object sees the point, from its position or half a unit
// above it.
bool Sees(const DCB& d, const Vec3& target, const Blast& b) {
  if (Clear(d, Vec3{d.x, d.y, d.z}, target, b) > 0) return true;
  return Clear(d, Vec3{d.x, d.y, Clamp32(int64_t{d.z} + kOne / 2)}, target, b) > 0;
}

void Flash(const DCB& d) {
  const EffectServices& s = effect_Services;
  if (s.localPerson && s.damageFlash && s.localPerson() == &d) s.damageFlash();
}

void DamagePerson(DCB* d, const Blast& b, int32_t distance, const Vec3& target) {
  if (!game_Setup.isHost || !Alive(*d)) return;
  if (!Sees(*d, target, b)) {
    if (b.kind == 1) return;
    distance = Clamp32(int64_t{distance} * 2);
  }
  int32_t damage = b.kind == 5 ? 32 : 8;
  int32_t part = 2;
  if (distance > 8 * kOne) {
    damage /= 4;
  } else if (distance > 4 * kOne) {
    damage /= 2;
    if (math_Random() <= 0x3fff) part = 3;
  }
  if (damage == 0) return;
  const int32_t reaction = ai_ActionCode(d, part, SideTowards(*d, b), 1);
  d->hitPoints = Minus(d->hitPoints, damage);
  d->attacker = b.source;
  d->life = reaction;
  d->flags |= kPersonHitReaction;
  if (d->aiHandler) d->aiHandler(d, kAiBlast);
  Flash(*d);
}

// The object's part table (entry 0 the whole object): its parts routine's,
// else every part where its placement puts it.
const PartTransform* PartsOf(DCB* d, const Model& model, const Mesh& mesh) {
  if (model.parts)
    if (const PartTransform* table = model.parts(&mesh, d, 0)) return table;
  static PartTable rigid;
  Mat34 placed;
  mat_FromPlacement(placed, Placement{d->x, d->y, d->z, d->heading, d->pitch, d->roll});
  for (PartTransform& entry : rigid) entry = PartTransform{placed, 0};
  return rigid.data();
}

// Every breakable part whose centre lies within the radius on each axis
// breaks off, its debris thrown away from the blast.
void BreakParts(DCB* d, const Blast& b, int32_t radius) {
  const Mesh* mesh = d->model ? d->model->levels[0] : nullptr;
  if (!mesh) return;
  const int count = std::min({mesh->PartCount(), kPartTableSize, 32});
  const PartTransform* table = nullptr;
  for (int k = 1; k < count; ++k) {
    const MeshPart& part = mesh->parts[static_cast<size_t>(k)];
    if (!(part.flags & kPartBreakable) || (d->partsGone & (1u << k))) continue;
    if (!table) table = PartsOf(d, *d->model, *mesh);
    Vec3 centre;
    mat_TransformPoint(table[k].matrix, Vec3{part.Centre(0), part.Centre(1), part.Centre(2)}, &centre);
    const int64_t dx = int64_t{centre.x} - b.x, dy = int64_t{centre.y} - b.y, dz = int64_t{centre.z} - b.z;
    if (std::llabs(dx) > radius || std::llabs(dy) > radius || std::llabs(dz) > radius) continue;
    const int64_t length = std::max<int64_t>(math_Sqrt64(dx * dx + dy * dy + dz * dz), 1);
    const Vec3 away{Clamp32(dx * kBreakThrow / length), Clamp32(dy * kBreakThrow / length),
                    Clamp32(dz * kBreakThrow / length)};
    dcb_BreakPart(d, k, away, b.x, b.y, b.z);
    dcb_AddEventBox(centre.x, centre.y, centre.z, kPartBreakBox, 0, 0);
    d->partsGone |= 1u << k;
  }
}

void DamageObject(DCB* d, const Blast& b, int32_t distance, int32_t radius, const Vec3& target) {
  BreakParts(d, b, radius);
  const ItemDef* def = d->itemDef;
  if (!def) return;
  if (game_Setup.networkGame && !game_Setup.isHost) return;
  if (def->type == 5) {
    if (game_Setup.gameType != 0 && !server_Options.destroyBuild) return;
    if (b.source && b.source->team == d->team) return;
  }
  int64_t damage;
  int32_t cls;
  switch (b.kind) {
    case 3: damage = 128 - (distance >> 12), cls = 2; break;
    case 5: damage = 512 - (distance >> 12), cls = 3; break;
    default: damage = 32 - (distance >> 14), cls = 0; break;
  }
  int32_t inside = 0;
  if (d->model) {
    Mat34 placed, view;
    mat_FromPlacement(placed, Placement{d->x, d->y, d->z, d->heading, d->pitch, d->roll});
    mat_MakeView(placed, view);
    Vec3 local;
    mat_TransformPointView(view, Vec3{b.x, b.y, b.z}, &local);
    inside = OutsideBox(*d->model, local.x, local.y, local.z) == Vec3{};
  }
  if (cls + inside < def->hitPoints[2]) return;
  if (!Sees(*d, target, b)) {
    if (b.kind == 1) return;
    damage /= 2;
  }
  d->hitPoints = Minus(d->hitPoints, std::max<int64_t>(damage, 0));
  d->attacker = b.source;
  if (d->aiHandler) d->aiHandler(d, kAiBlast);
}

void Apply(DCB* d, const Blast& b, int32_t distance, int32_t radius) {
  switch (b.kind) {
    case 2: blast_Stun(d, b); break;
    case 4: blast_Sting(d, b); break;
    default: blast_Damage(d, b, distance, radius); break;
  }
}

bool InPlay(const DCB& d) { return d.itemIndex != 0 && !(d.flags & kDcbOutOfWorld); }

void ApplyOne(const Blast& b) {
  const int32_t radius = blast_Radius(b.kind);
  if (radius == 0) return;
  GatherNear(b);
  const bool friendlyOff = game_Setup.gameFlags & kFriendlyFireOff;
  int32_t distance;
  const int32_t reach = radius + kOne;
  g_people.Within(b.x, b.y, reach, [&](const Near& n) {
    DCB& d = *n.d;
    if (Off(n, b, reach) || !InPlay(d) || d.recentTimer != 0) return;
    if (friendlyOff && b.source && &d != b.source && d.team == b.source->team) return;
    if (Within(int64_t{d.x} - b.x, int64_t{d.y} - b.y, int64_t{d.z} - b.z, reach, &distance))
      Apply(&d, b, distance, radius);
  });
  g_items.Within(b.x, b.y, int64_t{radius} + g_items.widest, [&](const Near& n) {
    DCB& d = *n.d;
    if (Off(n, b, int64_t{radius} + n.extent) || !InPlay(d) || !d.model) return;
    const int32_t itemReach = Clamp32(int64_t{radius} + d.model->header.radius);
    if (Within(int64_t{d.x} - b.x, int64_t{d.y} - b.y, int64_t{d.z} - b.z, itemReach, &distance))
      Apply(&d, b, distance, radius);
  });
  g_decorations.Within(b.x, b.y, int64_t{radius} + g_decorations.widest, [&](const Near& n) {
    DCB& d = *n.d;
    if (Off(n, b, int64_t{radius} + std::max(n.extent, n.height)) || !InPlay(d) || !d.model) return;
    const Vec3 o = OutsideBox(*d.model, int64_t{b.x} - d.x, int64_t{b.y} - d.y, int64_t{b.z} - d.z);
    if (Within(o.x, o.y, o.z, radius, &distance)) Apply(&d, b, distance, radius);
  });
}

}  // namespace

void world_QueueBlast(int32_t kind, int32_t x, int32_t y, int32_t z, DCB* source) {
  if (kind < 0 || kind > 5) {
    char line[64];
    std::snprintf(line, sizeof line, "Blast of unknown kind %d dropped", kind);
    log_Error(line);
    return;
  }
  BlastList& list = world_Blasts;
  if (list.count >= kBlastMax) return;
  list.blasts[list.count++] = Blast{x, y, z, kind, source};
}

void world_ClearBlasts() { world_Blasts.count = 0; }

int32_t blast_Radius(int32_t kind) {
  switch (kind) {
    case 1: case 3: return 10 * kOne;
    case 2: case 4: return kOne;
    case 5: return 12 * kOne;
    default: return 0;
  }
}

void world_ApplyBlasts() {
  BlastList& list = world_Blasts;
  if (list.count > 0) {
    segment_NewGathering();
    TakeStock();
  }
  for (int i = 0; i < list.count && i < kBlastMax; ++i) ApplyOne(list.blasts[i]);
  list.count = 0;
  g_nearFor = nullptr;
}

void blast_Damage(DCB* dcb, const Blast& blast, int32_t distance, int32_t radius) {
  if (!dcb) return;
  const Vec3 target{blast.x, blast.y, Clamp32(int64_t{blast.z} + kOne / 2)};
  if (IsPerson(*dcb)) return DamagePerson(dcb, blast, distance, target);
  DamageObject(dcb, blast, distance, radius, target);
}

void blast_Stun(DCB* dcb, const Blast& blast) {
  if (!dcb || !dcb->itemDef) return;
  if (IsPerson(*dcb)) {
    if (!Alive(*dcb) || dcb == blast.source) return;
    dcb->hitPoints = Minus(dcb->hitPoints, 8);
    dcb->attacker = blast.source;
    dcb->life = ai_ActionCode(dcb, 1, SideTowards(*dcb, blast), 2);
    dcb->flags |= 0x10400;
    if (dcb->aiHandler) dcb->aiHandler(dcb, kAiStun);
  } else if (dcb->itemDef->id == 4048) {
    dcb->hitPoints = Minus(dcb->hitPoints, 8);
    dcb->attacker = blast.source;
    dcb->flags |= 0x10000;
    if (dcb->aiHandler) dcb->aiHandler(dcb, kAiStun);
  }
}

void blast_Sting(DCB* dcb, const Blast& blast) {
  if (!dcb || !IsPerson(*dcb) || !Alive(*dcb) || dcb == blast.source) return;
  dcb->hitPoints = Minus(dcb->hitPoints, 1);
  dcb->attacker = blast.source;
  dcb->life = ai_ActionCode(dcb, 1, SideTowards(*dcb, blast), 2);
  dcb->flags |= 0x100400;
  if (dcb->aiHandler) dcb->aiHandler(dcb, kAiSting);
}

}  // namespace ks2
