// The byte form of a force block: what a battle group keeps in a saved
// operation and what the network transfer file carries. A block read from a
// file or a peer is checked before any roster code uses its counts or links.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/bytes.h"
#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Bytes of a stored force block (the layout plus two trailing unused bytes).
inline constexpr size_t kForceBlockBytes = 24792;
inline constexpr int kForceSoldierEntries = 150;
inline constexpr int kForceVehicleEntries = 15;
inline constexpr int kForceTeamEntries = 15;

void WriteSoldierData(plat::ByteWriter& w, const SoldierData& d);
void ReadSoldierData(plat::ByteReader& r, SoldierData& d);
void WriteForceTeamRecord(plat::ByteWriter& w, const ForceTeamRecord& t);
void ReadForceTeamRecord(plat::ByteReader& r, ForceTeamRecord& t);
void WriteForceVehicleRecord(plat::ByteWriter& w, const ForceVehicleRecord& v);
void ReadForceVehicleRecord(plat::ByteReader& r, ForceVehicleRecord& v);

void WriteForceBlock(plat::ByteWriter& w, const ForceBlock& block);
// Reads one stored block; false (and `block` unspecified) when the bytes run
// short or the block fails ForceBlockLinksValid.
bool ReadForceBlock(plat::ByteReader& r, ForceBlock& block);

// The checks that keep roster code inside its tables: the three counts in
// range, and every used team's members inside the soldier entries counted
// and its vehicle inside the vehicle entries counted. Conflicts between
// entries (a soldier in two teams, a member on a free entry, a team on a
// vehicle without a type) are valid: the roster builder settles them.
bool ForceBlockLinksValid(const ForceBlock& block);
// The same as ForceBlockLinksValid plus every type index against the loaded
// databases of `side` (soldier, team and vehicle types) and the attributes
// (leadership, physical, attrI, experience, base morale: 0..511) of every
// soldier entry in use; what the roster builder and a saved battle
// group check.
bool ForceBlockValid(const ForceBlock& block, int side);

}  // namespace hf4
