// The round tests' small world with the effect types added: the standard
// effect types, the debris and remains types, and recording fakes of what
// effects and blasts reach (sounds, the terrain's material, the water).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shooter/world/blast.h"
#include "shooter/world/effects.h"
#include "shooter/world/tests/round_world.h"

namespace ks2::effects_world {

using round_world::kUnit;
using round_world::Units;

struct EffectLog {
  std::vector<std::string> lines;
  int32_t water = 0;
  int32_t kind = 1;  // the material under every point
  DCB* local = nullptr;
  std::vector<std::pair<DCB*, int32_t>> events;  // AI handler calls
};
inline EffectLog& E() {
  static EffectLog log;
  return log;
}

inline void RecordEvent(DCB* d, int32_t event) { E().events.push_back({d, event}); }

// The ids the standard types and the effect items of the fixture have.
inline constexpr int32_t kEffectIds[] = {7001, 7002, 7003, 7004, 7005, 7006, 7007, 7008, 7009, 7010, 7011, 7012,
                                         7013, 7014, 7015, 7016, 7017, 7018, 7023, 7030, 7037, 7038, 7044, 5310,
                                         5311, 5312, 5313, 7047, 7048, 7049, 7051, 7052, 4046, 4048};

class EffectsWorld : public round_world::RoundWorld {
 protected:
  void SetUp() override {
    RoundWorld::SetUp();
    E() = EffectLog{};
    // The round fixture's types first, then the effect types (type 8, with
    // a life of 60 steps; the remains and 4048 are objects).
    defs_.assign(items_, items_ + round_world::kItemDefCount);
    for (int32_t id : kEffectIds) {
      ItemDef d{};
      d.id = id;
      d.type = id == 4046 || id == 4048 ? 6 : 8;
      d.effectLife = 60;
      d.hitPoints[0] = 50;
      defs_.push_back(d);
    }
    itemdef_SetTable(defs_.data(), static_cast<int32_t>(defs_.size()));
    effects_InitStandardTypes();
    EffectServices s{};
    s.waterLevel = [] { return E().water; };
    s.materialKind = [](int32_t, int32_t) { return E().kind; };
    s.correctColour = [](uint32_t*) {};
    s.playAt = [](int32_t id, int32_t, int32_t, int32_t) { E().lines.push_back("at " + std::to_string(id)); };
    s.localPerson = [] { return E().local; };
    s.damageFlash = [] { E().lines.push_back("flash"); };
    effect_Services = s;
    effect_ClearEventBoxes();
    world_ClearBlasts();
    game_Setup.gameFlags = 0;
    server_Options.destroyBuild = 0;
  }
  void TearDown() override {
    effect_Services = effect_DefaultServices();
    effect_ClearEventBoxes();
    world_ClearBlasts();
    RoundWorld::TearDown();
  }

  int32_t IndexOf(int32_t id) { return itemdef_FindById(id); }

  // An object of the table at the point (whole units) with the type's
  // row and a recording AI handler.
  DCB* Put(WorldTable table, int slot, int32_t def, Vec3 at, const round_world::BuiltModel* model = nullptr) {
    DCB* d = world_Table(table) + slot;
    *d = DCB{};
    d->itemIndex = def;
    d->itemDef = &defs_[static_cast<size_t>(def)];
    d->x = at.x, d->y = at.y, d->z = at.z;
    d->hitPoints = 100;
    d->model = model ? const_cast<Model*>(&model->model) : nullptr;
    d->aiHandler = RecordEvent;
    world_Tables.count[table] = std::max(world_Tables.count[table], slot + 1);
    return d;
  }
  DCB* PutPerson(int slot, double x, double y, int16_t team = 1) {
    DCB* d = Put(kOrganics, slot, round_world::kPersonDef, {Units(x), Units(y), 0});
    d->team = team;
    return d;
  }

  // The temporary objects of the types with these ids.
  int CountTemps(std::initializer_list<int32_t> ids) {
    int n = 0;
    for (const DCB& d : world_Used(kTemps))
      for (int32_t id : ids)
        if (d.itemIndex && d.itemDef && d.itemDef->id == id) ++n;
    return n;
  }
  int CountFragments() {
    int n = 0;
    for (const DCB& r : round_Ring.rounds) n += (r.flags & kRoundFragment) && r.thinkDelay > 0;
    return n;
  }

  std::vector<ItemDef> defs_;
};

}  // namespace ks2::effects_world
