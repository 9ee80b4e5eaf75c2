// The entry points of the battle screen's later parts that the battle's
// set-up, frame tick, clock step and teardown call: the message log, the
// panels and menus, the order queue, the view and its sprites, effects and
// overlays, the selection sets and map panels, and boot camp. Each has a
// least body (standins_battle_screen.cpp) until its part is built.
#pragma once

#include <string_view>

namespace hf4 {

struct PlayerOrder;
struct Team;

// Terrain sprite store.
void LoadTerrainSprites();
void FreeTerrainSprites();
// Message log and the on-map message lines; a system message of the log
// (sender and message text ids).
void CreateMessageLog();
void FreeMessageLog();
void CreateMessageLines();
void FreeMessageLines();
void PostSystemLogMessage(int senderText, int messageText);
// A team's line of the log (the team's name as sender) in a log kind.
void PostTeamLogMessage(Team* team, const char* text, int kind);
// Battle screen frame: its panels (freeing them also empties the order
// queues) and the battle-started byte.
void CreateBattlePanels();
void FreeBattlePanels();
void SetBattleStarted(int started);
// Order menu.
void CreateOrderMenu();
void DeleteOrderMenu();
// Vehicle textures.
void InitVehicleTextures();
void FreeVehicleTextures();
// Pre-placed wrecks and air-strike aircraft.
void InitPreplacedWrecks();
void FreePreplacedWrecks();
void FreeAircraft();
// View geometry: scroll origin 0, 0 and the map's size in pixels.
void SetBattleViewExtents(int mapWidth, int mapHeight);
// Soldier and vehicle view objects, the battle sprite store.
void CreateSoldierViewObjects();
void CreateVehicleDisplayObjects();
void ReleaseBattleSpriteStore();
// Map overlay of the battle map.
void LoadMapOverlay(std::string_view mapName);
// Visual effects.
void ResetFlameStreams();
void LoadEffectStore();
void PreloadEffectGroups();
void FreeEffectStore();
// Map sprites.
void PlaceTileElementSprites();
void PlaceVictoryLabels();
void PlaceWreckSprites();
// Interface input state.
void ClearInterfaceState();
void SetInterfaceState(int state);
void InterfaceTick();
// The order whose target or waypoints are being picked; null when none.
PlayerOrder* GetPickedOrder();
// Selection sets, map panels, team bars and roster list, control panel.
void CreateTeamSelectionSets();
void FreeTeamSelectionSets();
void CreateMiniMapPanel();
void FreeMiniMapPanel();
void CreateMapViewPanel();
void FreeMapViewPanel();
void LayoutTeamBars();
void DrawTeamBars(int resetLog, int force);
void CreateRosterList();
void CreateControlPanelGadgets();
// The defend and hide facing marker sets; the two order marker pictures.
void CreateFacingMarkerSets();
void FreeFacingMarkerSets();
void CreateOrderMarkerPictures();
void FreeOrderMarkerPictures();
void CenterViewOnLocation(int column, int row, int subCell);
// Puts a team at once onto a map point (deployment, a placement from the
// network peer, boot camp, field works); the result of its move order.
int ApplyTeamMoveOrder(Team* team, int tile, int subCell);
// Drawing goes back to the screen surface after a battle.
void RestoreScreenDrawing();
// The player begins the battle (1).
void BeginBattle(int begin);
// Boot camp.
void BootCampSetup();
void BeginBootCamp();
void BootCampTeardown();
// The lesson's check of an order (true lets it pass) and of a finished one.
bool BootCampCheckOrder(PlayerOrder* order);
void BootCampOrderCompleted(PlayerOrder* order);

}  // namespace hf4
