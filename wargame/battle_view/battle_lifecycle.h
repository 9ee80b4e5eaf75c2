// The screen side of one battle, from the battle-loading mode 13 to the
// mode after it: set-up, the per-pass tick of the battle mode, the battle
// clock's step, the end requests of the two sides (cease-fire, withdrawal,
// agreed end) carried out at a safe moment, the teardown and the choice of
// the next mode. The shell's entry points (GameTick, BattleTeardown, the
// clock flags, ...) are declared in wargame/shell/services_battle.h.
// Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/video/pixels.h"

namespace hf4 {

struct Operation;
struct BattleClock;

// What the lifecycle calls of its neighbours, in one table so that tests
// can record the order of set-up and teardown and script the answers.
// NAME, SIGNATURE.
#define HF4_BATTLE_LIFECYCLE_SERVICES(X)                     \
  X(clockMs, uint32_t())                                     \
  X(yield, void())                                           \
  X(statusText, void(int text))                              \
  X(setBattleDisplayMode, void())                            \
  X(setBattleStarted, void(int started))                     \
  X(beginBattle, void(int begin))                            \
  X(goToMode, void(int mode))                                \
  X(currentMode, int())                                      \
  X(showPopup, void(const char* text, int type))             \
  X(closePopup, void())                                      \
  X(isPopupShown, bool())                                    \
  X(isStatusBarShown, bool())                                \
  X(setFrameTime, void(uint32_t now))                        \
  X(netIsHost, bool())                                       \
  X(netIsClient, bool())                                     \
  X(netPoll, bool())                                         \
  X(netClearBattleBytes, void())                             \
  X(netStartBattle, void())                                  \
  X(netClientBattleStartRequest, void())                     \
  X(netResetBattleState, void())                             \
  X(netEndOfBattleExchange, void())                          \
  X(netRequestStateFile, bool())                             \
  X(netSetAfterBattleFlag, void(int flag))                   \
  X(netCloseSession, void())                                 \
  X(netSetPeerMode, void(int mode))                          \
  X(netSendBattleEnd, void())                                \
  X(netSendCeaseFire, void(int side, int state))             \
  X(netSendControlCode, void(int code))                      \
  X(netFlushStepChanges, void())                             \
  X(netPeriodicRefresh, void())                              \
  X(netReportLobbyResult, void())                            \
  X(netSetSharedStateFlags, void(int value))                 \
  X(netBattleSpeed, float())                                 \
  X(destroyChatOverlay, void())                              \
  X(createChatOverlay, void())                               \
  X(openArchives, void())                                    \
  X(closeArchives, void())                                   \
  X(loadTerrainSprites, void())                              \
  X(unloadGadgetImages, void())                              \
  X(loadGadgetImages, void(int set))                         \
  X(createMessageLog, void())                                \
  X(createBattlePanels, void())                              \
  X(createOrderMenu, void())                                 \
  X(createMessageLines, void())                              \
  X(loadBattleSprites, void())                               \
  X(initVehicleTextures, void())                             \
  X(initPreplacedWrecks, void())                             \
  X(setInitialControlModes, void())                          \
  X(prepareNextBattle, int(Operation* operation))            \
  X(setViewExtents, void(int width, int height))             \
  X(createSoldierViewObjects, void())                        \
  X(loadAllVehicleShadows, void())                           \
  X(copyMapImagesToTemp, void(std::string_view map))         \
  X(loadMapOverlay, void(std::string_view map))              \
  X(resetFlameStreams, void())                               \
  X(createVehicleDisplayObjects, void())                     \
  X(placeTileElementSprites, void())                         \
  X(placeVictoryLabels, void())                              \
  X(placeDueGroundMarks, void())                             \
  X(placeWreckSprites, void())                               \
  X(rebuildOldFortifications, void(Operation* operation))    \
  X(loadBattleMap, void(std::string_view map))               \
  X(setSoundView, void(const plat::Rect* view))              \
  X(clearInterfaceState, void())                             \
  X(setInterfaceState, void(int state))                      \
  X(interfaceTick, void())                                   \
  X(finishInterfaceAction, void())                           \
  X(createSelectionSets, void())                             \
  X(createMiniMapPanel, void())                              \
  X(layoutTeamBars, void())                                  \
  X(createRosterList, void())                                \
  X(createMapViewPanel, void())                              \
  X(createControlPanelGadgets, void())                       \
  X(createFacingMarkerSets, void())                          \
  X(createOrderMarkerPictures, void())                       \
  X(loadEffectStore, void())                                 \
  X(layoutBattleView, void(bool toggle))                     \
  X(centerViewOnLocation, void(int column, int row, int sub)) \
  X(bootCampSetup, void())                                   \
  X(beginBootCamp, void())                                   \
  X(bootCampTeardown, void())                                \
  X(pumpMessagesInBattle, void())                            \
  X(drawBattleFrameIfDue, void(uint32_t now))                \
  X(postSystemLogMessage, void(int sender, int message))     \
  X(playBattleVoice, void(int sound, int side))              \
  X(drainOrders, void())                                     \
  X(purgeOrders, void())                                     \
  X(plannerTick, void(int maxTeams))                         \
  X(battleTick, void(Operation* operation, int16_t batch))   \
  X(checkSpotted, void(Operation* operation))                \
  X(tickAmbientSound, void())                                \
  X(considerBattleEnd, bool())                               \
  X(countOrWithdrawSide, void(Operation* operation, int side)) \
  X(confirmEndBattle, bool())                                \
  X(dimScreen, void())                                       \
  X(repaint, void())                                         \
  X(resetCursorCount, void())                                \
  X(applyBattleResults, int(Operation* operation, std::string_view path)) \
  X(stampOperationFile, void(const std::string& path, int side)) \
  X(freePreplacedWrecks, void())                             \
  X(freeSelectionSets, void())                               \
  X(freeMiniMapPanel, void())                                \
  X(freeMapViewPanel, void())                                \
  X(freeFacingMarkerSets, void())                            \
  X(freeOrderMarkerPictures, void())                         \
  X(freeEffectStore, void())                                 \
  X(restoreScreenDrawing, void())                            \
  X(postSoundRequest, void(int message))                     \
  X(releaseBattleSpriteStore, void())                        \
  X(freeAircraft, void())                                    \
  X(freeVehicleTextures, void())                             \
  X(freeBattleMap, void())                                   \
  X(freeMapOverlay, void())                                  \
  X(freeTerrainSprites, void())                              \
  X(freeBattlePanels, void())                                \
  X(freeMessageLog, void())                                  \
  X(deleteOrderMenu, void())                                 \
  X(freeMessageLines, void())                                \
  X(freeBattleData, void())                                  \
  X(shouldPlayVideos, bool())                                \
  X(isOperationEnded, bool())

struct BattleLifecycleServices {
#define HF4_LIFECYCLE_MEMBER(name, signature) std::function<signature> name;
  HF4_BATTLE_LIFECYCLE_SERVICES(HF4_LIFECYCLE_MEMBER)
#undef HF4_LIFECYCLE_MEMBER
};
// The program's own neighbours.
BattleLifecycleServices DefaultBattleLifecycleServices();
BattleLifecycleServices& LifecycleServices();
// A table whose every entry does nothing and answers 0 or false (the
// benchmarks start from it).
BattleLifecycleServices IdleBattleLifecycleServices();
// Puts a table in place for a scope; the previous one comes back after it.
class ScopedBattleLifecycleServices {
 public:
  explicit ScopedBattleLifecycleServices(BattleLifecycleServices services);
  ~ScopedBattleLifecycleServices();
  ScopedBattleLifecycleServices(const ScopedBattleLifecycleServices&) = delete;
  ScopedBattleLifecycleServices& operator=(const ScopedBattleLifecycleServices&) = delete;

 private:
  BattleLifecycleServices saved_;
};

// A cease-fire proposal of one side waiting for the other's answer; it is
// announced again while unanswered.
struct CeaseFireNotice {
  int side = 0;
  int32_t sound = 81;
  int32_t senderText = 0;
  int32_t messageText = 0;
  uint32_t announced = 0;  // ClockMs
};

// The battle's flags beside the shell's (BattleClockRunning, and the main
// loop's BattleEndRequest and OperationEndLatch, which this part uses as
// its clock-running, end-pending and operation-end-shown flags).
struct BattleFlags {
  bool battleActive = false;
  bool suspended = false;
  bool returnToNetworkSetup = false;
  bool discardResults = false;
  bool inClockStep = false;
  bool linkLost = false;
  bool agreedEndRequested = false;
  std::array<bool, 2> withdrawRequested{};
  std::array<bool, 2> ceaseFireRequested{};
  // Set when the battle's preparation failed: the battle is abandoned once
  // set-up is through.
  bool preparationFailed = false;
};
BattleFlags& GetBattleFlags();
// All flags back to their start (tests).
void ResetBattleLifecycle();

// The battle's clock, or null outside a battle.
BattleClock* GetBattleClock();
// The larger of the two sides' soldier counts, handed to every battle tick.
uint16_t BattleMaxSoldiers();
const CeaseFireNotice* GetCeaseFireNotice();

void BattleSetup();
void StartBattleSimulation();
void RunClockStep();
void RequestBattleEnd();
void EndBattleByAgreement();
void RequestCeaseFire(int side);
void WithdrawSide(int side);
void ProcessDeferredBattleEnds();
void AnnounceCeaseFire(int side, int state);

// The library text with each "%s" replaced by the next argument in turn
// ("%%" gives "%"); the text is never handed to printf, so an edited
// library cannot read past the arguments.
std::string SubstituteStrings(std::string_view format, std::initializer_list<std::string_view> arguments);

// A battle time in tenths of a second as text 144 gives it: hours, minutes
// and seconds, the last two with a leading 0 below 10.
std::string FormatBattleTime(int32_t tenths);

// The movie that ends an operation for a side and its operation result
// -4..4.
int ResultMovieCode(int side, int result);

}  // namespace hf4
