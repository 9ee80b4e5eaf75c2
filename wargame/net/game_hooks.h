// The game-event hooks: where the battle, its interface and the front end
// see something happen that the other machine must see, they call one of
// these unconditionally. Each hook tests the roles itself and does nothing
// outside a network game or on the wrong machine: on the host it hands the
// changed object to a client-bound broadcast (an event, or a unit record
// as a whole or as changes); on a client it sends a host-bound request.
// The hooks the shell calls are declared in services_net.h.
#pragma once

#include <cstdint>

namespace hf4 {

struct PeerServices;
struct PeerSlot;
struct Soldier;
struct Team;
struct TerrainChange;
struct Vehicle;

void net_HostSendStartGame();
void net_HostSendTeamLog(const Team* team, const char* text, int colour);
void net_HostSendSoldierHit(const Soldier* soldier, int level, int32_t startStep, int hitKind);
void net_HostSendVehicleHit(const Vehicle* vehicle, int hitKind, int hitLevel);
void net_HostSendAreaEffect(int effectIndex);
void net_HostSendTerrainDamage(const TerrainChange& change);
void net_HostSendLocationOwner(int location, int owner);
void net_HostSendClockSync();
void net_HostSendTeamAbandoned(const Team* team);
void net_HostSendFlameStream(int x, int y, float angle, int length);
void net_ClientSendSelectedTeam(const Team* team);
void net_ClientSendHoverTeam(const Team* team);
void net_ClientSendScanDirection(const Team* team);
void net_ClientRequestFleeInfo();

// The battle's peer table bound to these hooks and to the replication's
// unit broadcasts.
void net_BindPeerHooks(PeerServices& peer);

}  // namespace hf4
