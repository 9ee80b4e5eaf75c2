/*
 * Runs a battle from loading to teardown. LoadAndStartBattle calls BattleSetup, which loads the
 * pictures, has StartBattleSimulation prepare the battle and make the clock, and raises
 * battleActive. GameTick then drives each pass and lets RunClockStep run a simulation step when
 * one is due. An end is requested through BattleEndRequest, with discardResults telling whether
 * the results count; end requests made during a step wait in g_flags for
 * ProcessDeferredBattleEnds. BattleTeardown reads the same flags to apply or drop the results and
 * to choose the next mode. Most outside calls go through the replaceable table g_services.
 */
#include "wargame/battle_view/battle_lifecycle.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_clock.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_start.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/intro.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/media.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net_campaign.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/sprite_files.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/task_layer.h"

namespace hf4 {

// The host's bundle flush of wargame/net/messages.h, whose message type
// clashes with the window's.
void net_FlushPeerBundles();

// Texts of the battle's loading, end and clock.
inline constexpr int kTextBattleTime = 144;
inline constexpr int kTextLoadingSprites = 271;
inline constexpr int kTextLoadingTextures = 272;
inline constexpr int kTextLoadingSounds = 273;
inline constexpr int kTextLoadingUnits = 274;
inline constexpr int kTextLoadingMap = 275;
inline constexpr int kTextLoadingDone = 276;
// 1 - side is added to this, so a proposal by side 0 uses text 19406 and one by side 1 uses 19405.
inline constexpr int kTextCeaseFireSender = 19405;
// The cease-fire state 0 to 2 is added to this, giving texts 19407 to 19409. State 3 has its own
// texts below.
inline constexpr int kTextCeaseFireState0 = 19407;
inline constexpr int kTextCeaseFireWithdrawnSender = 19410;
inline constexpr int kTextCeaseFireWithdrawn = 19412;
inline constexpr int kTextSettingUpUnits = 19427;
inline constexpr int kTextLoadingInterface = 31211;
inline constexpr int kTextPaused = 31213;
inline constexpr int kTextStartDefending = 31216;
inline constexpr int kTextStartAttacking = 31217;
inline constexpr int kTextStartMeeting = 31218;
inline constexpr int kTextPleaseWait = 31226;

namespace {

constexpr int kVoiceCeaseFireProposed = 81;
constexpr int kVoiceCeaseFireWithdrawn = 92;
// Compared with "greater than", so the notice is repeated once a full 120000 ms have passed.
constexpr uint32_t kCeaseFireRepeatMs = 119999;
constexpr int kControlCodeQuitBattle = 15;
constexpr int kGameModeBootCamp = 4;
// The one end code under which the battle goes on: RunClockStep requests the end as soon as it
// finds another.
constexpr int kEndCodeRunning = 1;
constexpr int kEndCodeAgreed = 6;

BattleFlags g_flags;
std::unique_ptr<BattleClock> g_clock;
// Made by AnnounceCeaseFire when the other side proposes, and kept until that side withdraws the
// proposal or the battle is torn down. While it exists GameTick repeats the announcement and no
// second notice is made.
std::unique_ptr<CeaseFireNotice> g_notice;
// The soldier count of the larger side, taken once at the end of StartBattleSimulation and passed
// to each battle tick as its batch.
uint16_t g_maxSoldiers = 0;
bool g_singleStep = false;
BattleLifecycleServices g_services = DefaultBattleLifecycleServices();

BattleLifecycleServices& S() { return g_services; }

GameSettingsRecord* Settings() { return GetGameSettingsRecord(); }
bool InBootCamp() { return Settings() != nullptr && Settings()->gameMode == kGameModeBootCamp; }
bool IsNetworkGame() { return Settings() != nullptr && Settings()->networkGame != 0; }
// Masked to 0 or 1 because the result indexes two-element arrays; without settings the player
// counts as side 0.
int PlayerSide() { return Settings() != nullptr ? Settings()->playerSide & 1 : 0; }
// An end with results is already under way: later requests change nothing.
bool EndWithResultsPending() { return BattleEndRequest && !g_flags.discardResults; }

void ShowStatusText(int text) {
  StatusBar* bar = GetStatusBar();
  if (bar == nullptr) return;
  bar->SetVisible(true);
  bar->ShowText(GetResString(static_cast<uint32_t>(text)), GetDisplayPort(), nullptr);
}

void PostSoundRequest(int message) {
  if (SoundThread* thread = GetSoundThread()) thread->Post(message);
}

void SendControlCode(int code) {
  if (net_IsHost()) net_HostSendControlCode(code);
  else net_SendControlCode(code);
}

float NetworkBattleSpeed() { return net_UpdateBattleSpeed(); }

// In a network game the speed comes from the network layer and not from this machine's own
// setting.
float CurrentTimeScale() {
  return IsNetworkGame() ? S().netBattleSpeed() : TimeScaleOfSpeedSetting(GetGameSpeedSetting());
}

void CheckFortificationsSpotted(Operation* operation) {
  if (operation == nullptr) return;
  for (const OwnedFortifications& works : operation->fortifications)
    if (FortificationList* list = works.get()) list->CheckSpotted();
}

void CountOrWithdraw(Operation* operation, int side) { CountOrWithdrawSide(operation, side, 1); }

// Abandons the battle with nothing applied, as the quit confirmation does.
void AbandonBattle(bool tellPeer) {
  // These two flags together mean an end without results: the teardown skips applying them and
  // frees the battle data instead.
  BattleEndRequest = true;
  g_flags.discardResults = true;
  S().closePopup();
  if (tellPeer && IsNetworkGame()) {
    S().netSendControlCode(kControlCodeQuitBattle);
    S().resetCursorCount();
  }
}

void AgreedEnd() {
  Operation* operation = CurrentOperation();
  // Both entries are set, whichever side asked, so that the operation records an agreement of the
  // two.
  if (operation != nullptr) operation->agreeToEnd = {1, 1};
  BattleEndRequest = true;
  g_flags.discardResults = false;
  // Written without a check of the old code; ProcessDeferredBattleEnds therefore lets an agreed
  // end through only while the code still says running.
  if (operation != nullptr) operation->endCode = kEndCodeAgreed;
  if (S().netIsHost()) S().netSendBattleEnd();
}

void Withdraw(int side) {
  Operation* operation = CurrentOperation();
  if (operation != nullptr) operation->agreeToEnd = {1, 1};
  BattleEndRequest = true;
  g_flags.discardResults = false;
  // Unlike AgreedEnd, this function writes no end code itself and leaves the side's withdrawal to
  // the service.
  S().countOrWithdrawSide(operation, side);
  if (S().netIsHost()) S().netSendControlCode(12);
}

// The mean tile column and row of the player's teams, when it has any.
bool PlayerTeamsCentre(int* column, int* row) {
  const BattleSide& side = Sides[static_cast<size_t>(PlayerSide())];
  // The column count is the divisor below, so a map without columns must be turned away first. On
  // a false return the caller's column and row are left untouched.
  if (Map.columns <= 0) return false;
  long columns = 0, rows = 0, count = 0;
  for (int i = 0; i < side.teamCount && i < static_cast<int>(side.teams.size()); ++i) {
    const int tile = side.teams[static_cast<size_t>(i)].position.tile;
    // A negative tile is no place on the map and would pull the mean off; such teams are not
    // counted either.
    if (tile < 0) continue;
    // Tiles number the map row by row. With 40 columns, tiles 85 and 167 are column 5, row 2 and
    // column 7, row 4, so the centre is column 6, row 3.
    columns += tile % Map.columns;
    rows += tile / Map.columns;
    ++count;
  }
  if (count == 0) return false;
  *column = static_cast<int>(columns / count);
  *row = static_cast<int>(rows / count);
  return true;
}

}  // namespace

// Binds the table to the program's own functions. Lambdas stand where a call needs a fixed
// argument, such as the sprite store, or where one service makes several calls. A service added to
// the table needs a line here as well.
BattleLifecycleServices DefaultBattleLifecycleServices() {
  BattleLifecycleServices s;
  s.clockMs = &ClockMs;
  s.yield = [] { YieldWhilePaused(); };
  s.statusText = &ShowStatusText;
  s.setBattleDisplayMode = [] { SetBattleDisplayMode(); };
  s.setBattleStarted = &SetBattleStarted;
  s.beginBattle = &BeginBattle;
  s.goToMode = &GoToMode;
  s.currentMode = &GetCurrentMode;
  s.showPopup = [](const char* text, int type) { ShowPopupBox(text, 0, type); };
  s.closePopup = &ClosePopupBox;
  s.isPopupShown = &IsPopupBoxShown;
  s.isStatusBarShown = [] { return GetStatusBar() != nullptr && GetStatusBar()->visible; };
  s.setFrameTime = &SetBattleFrameTime;
  s.netIsHost = &net_IsHost;
  s.netIsClient = &net_IsClient;
  s.netPoll = &NetPoll;
  s.netClearBattleBytes = [] {
    net_SetResultsReceived(0);
    net_SetStateFileReceived(0);
  };
  s.netStartBattle = &net_StartBattle;
  s.netClientBattleStartRequest = &net_ClientBattleStartRequest;
  s.netResetBattleState = &net_ResetBattleState;
  s.netEndOfBattleExchange = &net_EndOfBattleExchange;
  s.netRequestStateFile = &net_RequestStateFile;
  s.netSetAfterBattleFlag = &net_SetAfterBattleFlag;
  s.netCloseSession = &net_CloseSession;
  s.netSetPeerMode = &net_SetPeerMode;
  s.netSendBattleEnd = &net_HostSendBattleEnd;
  s.netSendCeaseFire = &net_HostSendCeaseFire;
  s.netSendControlCode = &SendControlCode;
  s.netFlushStepChanges = &net_FlushPeerBundles;
  s.netPeriodicRefresh = &net_HostSendWatchedTeams;
  s.netReportLobbyResult = &ReportAndFreeLobbyResult;
  s.netSetSharedStateFlags = [](int value) { net_SetSharedStateFlags(value, 0); };
  s.netBattleSpeed = &NetworkBattleSpeed;
  s.destroyChatOverlay = &DestroyChatOverlay;
  s.createChatOverlay = &CreateChatOverlay;
  s.openArchives = &OpenArchives;
  s.closeArchives = &CloseArchives;
  s.loadTerrainSprites = &LoadTerrainSprites;
  s.unloadGadgetImages = &UnloadGadgetImages;
  s.loadGadgetImages = &LoadGadgetImages;
  s.createMessageLog = &CreateMessageLog;
  s.createBattlePanels = &CreateBattlePanels;
  s.createOrderMenu = &CreateOrderMenu;
  s.createMessageLines = &CreateMessageLines;
  s.loadBattleSprites = [] { LoadBattleSprites(GetSpriteStore()); };
  s.initVehicleTextures = &InitVehicleTextures;
  s.initPreplacedWrecks = &InitPreplacedWrecks;
  s.setInitialControlModes = &SetInitialControlModes;
  s.prepareNextBattle = &PrepareNextBattle;
  s.setViewExtents = &SetBattleViewExtents;
  s.createSoldierViewObjects = &CreateSoldierViewObjects;
  s.loadAllVehicleShadows = [] { LoadAllVehicleShadows(GetSpriteStore()); };
  s.copyMapImagesToTemp = &CopyMapImagesToTemp;
  s.loadMapOverlay = &LoadMapOverlay;
  s.resetFlameStreams = &ResetFlameStreams;
  s.createVehicleDisplayObjects = &CreateVehicleDisplayObjects;
  s.placeTileElementSprites = &PlaceTileElementSprites;
  s.placeVictoryLabels = &PlaceVictoryLabels;
  s.placeDueGroundMarks = &PlaceDueGroundMarks;
  s.placeWreckSprites = &PlaceWreckSprites;
  s.rebuildOldFortifications = [](Operation* operation) { RebuildOldFortifications(operation); };
  s.loadBattleMap = [](std::string_view map) { LoadBattleMap(map); };
  s.setSoundView = [](const plat::Rect* view) {
    if (SoundListener* listener = GetSoundListener()) listener->SetView(view);
  };
  s.clearInterfaceState = &ClearInterfaceState;
  s.setInterfaceState = &SetInterfaceState;
  s.interfaceTick = &InterfaceTick;
  s.finishInterfaceAction = &FinishInterfaceAction;
  s.createSelectionSets = &CreateTeamSelectionSets;
  s.createMiniMapPanel = &CreateMiniMapPanel;
  s.layoutTeamBars = &LayoutTeamBars;
  s.createRosterList = &CreateRosterList;
  s.createMapViewPanel = &CreateMapViewPanel;
  s.createControlPanelGadgets = &CreateControlPanelGadgets;
  s.createFacingMarkerSets = &CreateFacingMarkerSets;
  s.createOrderMarkerPictures = &CreateOrderMarkerPictures;
  // The store is loaded before its groups are preloaded, and both count as one service, so a
  // replacement takes over the two together.
  s.loadEffectStore = [] {
    LoadEffectStore();
    PreloadEffectGroups();
  };
  s.layoutBattleView = &LayoutBattleView;
  s.centerViewOnLocation = &CenterViewOnLocation;
  s.bootCampSetup = &BootCampSetup;
  s.beginBootCamp = &BeginBootCamp;
  s.bootCampTeardown = &BootCampTeardown;
  s.pumpMessagesInBattle = &PumpMessagesInBattle;
  s.drawBattleFrameIfDue = &DrawBattleFrameIfDue;
  s.postSystemLogMessage = &PostSystemLogMessage;
  s.playBattleVoice = &PlayBattleVoice;
  s.drainOrders = &DrainOrderQueue;
  s.purgeOrders = &PurgeOrders;
  s.plannerTick = &PlannerTick;
  s.battleTick = [](Operation* operation, int16_t batch) { BattleTick(operation, batch); };
  s.checkSpotted = &CheckFortificationsSpotted;
  s.tickAmbientSound = &TickAmbientSound;
  s.considerBattleEnd = [] { return TheCommander().ConsiderBattleEnd(); };
  s.countOrWithdrawSide = &CountOrWithdraw;
  s.confirmEndBattle = &ConfirmEndBattle;
  s.dimScreen = &DimScreen;
  s.repaint = &RepaintBattleScreen;
  s.resetCursorCount = &ResetCursorCount;
  s.applyBattleResults = &ApplyBattleResults;
  s.stampOperationFile = [](const std::string& path, int side) { StampPlayerSideInOperationFile(path.c_str(), side); };
  s.freePreplacedWrecks = &FreePreplacedWrecks;
  s.freeSelectionSets = &FreeTeamSelectionSets;
  s.freeMiniMapPanel = &FreeMiniMapPanel;
  s.freeMapViewPanel = &FreeMapViewPanel;
  s.freeFacingMarkerSets = &FreeFacingMarkerSets;
  s.freeOrderMarkerPictures = &FreeOrderMarkerPictures;
  s.freeEffectStore = &FreeEffectStore;
  s.restoreScreenDrawing = &RestoreScreenDrawing;
  s.postSoundRequest = &PostSoundRequest;
  s.releaseBattleSpriteStore = &ReleaseBattleSpriteStore;
  s.freeAircraft = &FreeAircraft;
  s.freeVehicleTextures = &FreeVehicleTextures;
  s.freeBattleMap = &FreeBattleMap;
  s.freeMapOverlay = &FreeMapOverlay;
  s.freeTerrainSprites = &FreeTerrainSprites;
  s.freeBattlePanels = &FreeBattlePanels;
  s.freeMessageLog = &FreeMessageLog;
  s.deleteOrderMenu = &DeleteOrderMenu;
  s.freeMessageLines = &FreeMessageLines;
  s.freeBattleData = &FreeBattleData;
  s.shouldPlayVideos = &ShouldPlayVideos;
  s.isOperationEnded = &IsOperationEnded;
  return s;
}

// Atomic, so that another thread can read or set it without a data race. It is apart from g_flags
// and from the clock object, and GameTick looks at it before each attempt at a step.
std::atomic<bool> BattleClockRunning{false};

BattleLifecycleServices& LifecycleServices() { return g_services; }

namespace {
template <typename Signature>
struct Idle;
// Takes a function signature apart and offers a static function of exactly that type. It ignores
// its arguments and returns R(), which is zero, false, null or, for void, nothing.
template <typename R, typename... A>
struct Idle<R(A...)> {
  static R Call(A...) { return R(); }
};
}  // namespace

// The service list macro expands the binding once for each listed service, so a new entry gets its
// idle function without a change here. An idle prepareNextBattle returns zero, which
// StartBattleSimulation takes as a failed preparation; a caller who wants the battle to be played
// has to set that service to return 1.
BattleLifecycleServices IdleBattleLifecycleServices() {
  BattleLifecycleServices s;
#define HF4_LIFECYCLE_IDLE(name, signature) s.name = &Idle<signature>::Call;
  HF4_BATTLE_LIFECYCLE_SERVICES(HF4_LIFECYCLE_IDLE)
#undef HF4_LIFECYCLE_IDLE
  return s;
}

// Swaps the table in and keeps the old one, which the destructor puts back. Scopes must therefore
// end in the reverse order of their making, or an older table would return too early. A reference
// from LifecycleServices stays valid throughout, as only the contents change.
ScopedBattleLifecycleServices::ScopedBattleLifecycleServices(BattleLifecycleServices services)
    : saved_(std::exchange(g_services, std::move(services))) {}
ScopedBattleLifecycleServices::~ScopedBattleLifecycleServices() { g_services = std::move(saved_); }

BattleFlags& GetBattleFlags() { return g_flags; }

// Puts this module's state and the program-wide end flags back to their starting values, including
// the period base of 5 that BattleSetup lowers to 1. The service table is left as it is.
void ResetBattleLifecycle() {
  g_flags = {};
  g_clock.reset();
  g_notice.reset();
  g_maxSoldiers = 0;
  g_singleStep = false;
  BattleClockRunning = false;
  BattleEndRequest = false;
  OperationEndLatch = false;
  BattleClockBase = 5;
}

BattleClock* GetBattleClock() { return g_clock.get(); }
uint16_t BattleMaxSoldiers() { return g_maxSoldiers; }
const CeaseFireNotice* GetCeaseFireNotice() { return g_notice.get(); }

// ---------------------------------------------------------------- flags

bool IsGameSuspended() { return g_flags.suspended; }

void SuspendGame() {
  S().finishInterfaceAction();
  g_flags.suspended = true;
  if (Settings() != nullptr) S().netSetSharedStateFlags(2);
  // Drops the measurement of a step under way; otherwise the time spent suspended would count as
  // step duration and lower the draw rate. This function does not touch BattleClockRunning:
  // stopping the steps is StopBattleClock's work.
  if (g_clock) g_clock->CancelStepMeasure();
}

void ResumeGame() {
  g_flags.suspended = false;
  S().netSetSharedStateFlags(253);
}

bool IsBattleActive() { return g_flags.battleActive; }
bool IsBattleClockRunning() { return BattleClockRunning; }
bool IsBattleSingleStep() { return g_singleStep; }
// Taken and put back as a pair, so that a caller who stops the clock for a while can restore what
// it found instead of starting a clock that was already stopped.
BattleClockState SaveBattleClockState() { return {BattleClockRunning, g_singleStep}; }
void RestoreBattleClockState(const BattleClockState& state) {
  BattleClockRunning = state.running;
  g_singleStep = state.singleStep;
}
void StopBattleClock() {
  BattleClockRunning = false;
  // With the measurement cancelled, EndStep returns before it sets a new due time, so the next
  // step is due at once when the clock starts again.
  if (g_clock) g_clock->CancelStepMeasure();
}
void StartBattleClock() { BattleClockRunning = true; }
void ResumeBattleClock() { BattleClockRunning = true; }
void ContinueBattleClock() { BattleClockRunning = true; }
void SetNetworkLinkLost(bool lost) { g_flags.linkLost = lost; }
bool IsNetworkLinkLost() { return g_flags.linkLost; }

BattleClockTimes GetBattleClockTimes() {
  if (!g_clock) return {};
  // The clock keeps signed values; a negative one is raised to 0 first, as the unsigned conversion
  // would turn it into a wait of many days.
  return {static_cast<uint32_t>(std::max(g_clock->frameBudget, 0)),
          static_cast<uint32_t>(std::max(g_clock->lineExpiryInterval, 0))};
}
void AdaptDrawRate(uint32_t elapsedMs) {
  if (g_clock) g_clock->AdaptDrawRate(elapsedMs);
}
void UpdateTimeScale() {
  // Only the period changes here. The due time already set stays, so the new speed shows from the
  // step after the next one.
  if (g_clock) g_clock->UpdateTimeScale(CurrentTimeScale(), BattleClockBase);
}
void FreeBattleClock() { g_clock.reset(); }

// ---------------------------------------------------------------- set-up

void LoadAndStartBattle() {
  BattleLifecycleServices& s = S();
  s.setBattleDisplayMode();
  s.setBattleStarted(0);
  BattleSetup();
  // A battle whose preparation failed is already being abandoned: no start.
  const bool abandoned = g_flags.preparationFailed;
  if (!InBootCamp()) {
    s.createControlPanelGadgets();
    s.goToMode(kModeBattle);
    // After a failed preparation BattleSetup has already requested the end, so neither the start
    // popup nor the boot camp start may follow. The mode is still entered.
    if (!abandoned) {
      const Operation* operation = CurrentOperation();
      const int defender = operation != nullptr ? operation->defender : -1;
      // A negative defender, or no operation at all, selects the meeting text. Otherwise the
      // choice depends on whether the defender is the player's side.
      const int text = defender < 0                ? kTextStartMeeting
                       : defender == PlayerSide() ? kTextStartDefending
                                                  : kTextStartAttacking;
      s.showPopup(GetResString(static_cast<uint32_t>(text)), 1);
    }
  } else {
    s.goToMode(kModeBattle);
    if (!abandoned) {
      s.beginBattle(1);
      // Boot camp runs at once. The other branch leaves the clock stopped behind its start popup.
      BattleClockRunning = true;
    }
  }
  // Set last, so that the time spent loading is not taken for the length of the first frame.
  s.setFrameTime(s.clockMs());
}

void BattleSetup() {
  BattleLifecycleServices& s = S();
  // 1.
  OperationEndLatch = false;
  s.netClearBattleBytes();
  s.yield();
  // 2.
  s.destroyChatOverlay();
  s.openArchives();
  s.loadTerrainSprites();
  // The gadget images loaded so far make way for set 1. BattleTeardown does the opposite with set
  // 0.
  s.unloadGadgetImages();
  s.yield();
  s.loadGadgetImages(1);
  // 3.
  s.createMessageLog();
  s.yield();
  s.createBattlePanels();
  s.createOrderMenu();
  s.createMessageLines();
  s.yield();
  // 4.
  s.statusText(kTextLoadingSprites);
  s.loadBattleSprites();
  s.yield();
  s.initVehicleTextures();
  s.statusText(kTextLoadingTextures);
  s.yield();
  s.statusText(kTextLoadingSounds);
  // Must come before StartBattleSimulation, which builds the clock from this base: at time scale 1
  // a base of 1 gives steps of 100 ms, while the starting value of 5 would give 500 ms.
  BattleClockBase = 1;
  s.yield();
  s.statusText(kTextLoadingUnits);
  s.yield();
  s.statusText(kTextLoadingInterface);
  // 5.
  s.initPreplacedWrecks();
  // 6.
  s.setInitialControlModes();
  // 7.
  StartBattleSimulation();
  s.yield();
  s.statusText(kTextLoadingMap);
  Operation* operation = CurrentOperation();
  // Read after StartBattleSimulation has prepared the battle, and copied. With no operation the
  // name is empty.
  const std::string mapName = operation != nullptr ? operation->battle.mapName : std::string();
  s.loadBattleMap(mapName);
  const plat::Rect view = GetBattleViewRect();
  s.setSoundView(&view);
  s.yield();
  s.yield();
  // 8.
  g_flags.agreedEndRequested = false;
  // Requests left from an earlier battle have to go, since the first clock step would otherwise
  // carry them out in this one. ProcessDeferredBattleEnds leaves such flags standing when an end
  // is already settled.
  g_flags.withdrawRequested = {};
  g_flags.ceaseFireRequested = {};
  if (GameSettingsRecord* record = Settings()) {
    // Taken after the preparation in StartBattleSimulation, so the reference is the side's
    // cohesion at the start of this battle.
    record->moraleReference = SideCohesion[static_cast<size_t>(PlayerSide())];
    record->moraleWarning = {};
  }
  s.yield();
  // 9.
  s.clearInterfaceState();
  s.createSelectionSets();
  s.createMiniMapPanel();
  s.layoutTeamBars();
  s.createRosterList();
  s.createMapViewPanel();
  s.createControlPanelGadgets();
  s.createFacingMarkerSets();
  s.createOrderMarkerPictures();
  s.loadEffectStore();
  // 10.
  s.layoutBattleView(false);
  s.statusText(kTextLoadingDone);
  // 11.
  int column = 0, row = 0;
  // When no team stands on a valid tile the view stays where the layout put it.
  if (PlayerTeamsCentre(&column, &row)) s.centerViewOnLocation(column, row, 5);
  // 12.
  g_flags.battleActive = true;
  // Clears whatever end was requested before or during loading. The abandoning of an unprepared
  // battle at the end of this function must therefore stay below this line, or its request would
  // be lost.
  BattleEndRequest = false;
  g_flags.discardResults = false;
  s.netStartBattle();
  if (InBootCamp()) s.bootCampSetup();
  // A battle that could not be prepared is abandoned now that everything
  // set up can be torn down again in order: nothing is played, nothing
  // applied.
  if (g_flags.preparationFailed) AbandonBattle(true);
}

void StartBattleSimulation() {
  BattleLifecycleServices& s = S();
  Operation* operation = CurrentOperation();
  // 1.
  s.yield();
  // Set before the first step, because RunClockStep ends the battle on any other code.
  if (operation != nullptr) operation->endCode = kEndCodeRunning;
  BattleTime = 0;
  // Only a result of 1 is success. A failure is just recorded and the set-up runs on to its end,
  // so that the teardown finds everything it expects to free.
  g_flags.preparationFailed = s.prepareNextBattle(operation) != 1;
  s.yield();
  // 2.
  g_clock = std::make_unique<BattleClock>(CurrentTimeScale(), BattleClockBase, s.clockMs(), s.netIsClient());
  // 3.
  s.setViewExtents(Map.columns * 40, Map.rows * 40);
  // 4.
  if (s.netIsClient()) s.netClientBattleStartRequest();
  // 5.
  const std::string mapName = operation != nullptr ? operation->battle.mapName : std::string();
  s.statusText(kTextSettingUpUnits);
  s.yield();
  s.createSoldierViewObjects();
  s.yield();
  s.loadAllVehicleShadows();
  s.yield();
  s.copyMapImagesToTemp(mapName);
  s.loadMapOverlay(mapName);
  s.yield();
  s.resetFlameStreams();
  s.createVehicleDisplayObjects();
  s.placeTileElementSprites();
  s.placeVictoryLabels();
  s.placeDueGroundMarks();
  s.placeWreckSprites();
  s.rebuildOldFortifications(operation);
  // 6.
  g_maxSoldiers = static_cast<uint16_t>(std::max<int>({Sides[0].soldierCount, Sides[1].soldierCount, 0}));
}

// ---------------------------------------------------------------- clock

void RunClockStep() {
  BattleLifecycleServices& s = S();
  // When no step is due nothing below happens: orders stay in the queue and a host does not poll
  // from here.
  if (!g_clock || !g_clock->IsDue(s.clockMs())) return;
  const bool host = s.netIsHost();
  const bool client = s.netIsClient();
  // The host polls before the orders are drained, so that orders arriving with this poll can still
  // go into this step.
  const bool polled = host ? s.netPoll() : true;
  s.drainOrders();
  // After a failed poll the orders are drained but no step is run. The due time has not moved, so
  // the next pass tries again.
  if (host && !polled) return;
  ProcessDeferredBattleEnds();
  // An end requested since the last step stops the battle here, before another tick can change its
  // outcome.
  if (BattleEndRequest) return;
  Operation* operation = CurrentOperation();
  if (!client) {
    // While this is set, an agreed end, a withdrawal or a cease-fire request is only noted in
    // g_flags, so that the tick never has the battle ended under it. It has to be cleared before
    // the second ProcessDeferredBattleEnds below.
    g_flags.inClockStep = true;
    g_clock->BeginStep(s.clockMs());
    s.plannerTick(1);
    s.battleTick(operation, static_cast<int16_t>(g_maxSoldiers));
    // The tick may have ended the battle and freed nothing; the clock is
    // only deleted by the teardown, which cannot run inside a step.
    if (g_clock) g_clock->EndStep(s.clockMs());
    g_flags.inClockStep = false;
  } else {
    // A client does not simulate: it runs neither the planner nor the tick, and here only checks
    // which fortifications have been spotted.
    s.checkSpotted(operation);
    // A client's clock never measures a step: it stays due at every pass.
    g_clock->nextDue = s.clockMs();
  }
  if (operation != nullptr && operation->endCode == kEndCodeRunning) {
    s.purgeOrders();
    if (!g_flags.suspended) s.tickAmbientSound();
  } else {
    // Reached when the end code has changed or no operation exists. discardResults is not touched,
    // so a battle ended by its tick keeps its results.
    BattleEndRequest = true;
  }
  // inClockStep is false again, so requests made during the tick take effect in the same pass. If
  // the tick itself ended the battle, its end code stands and the requests are ignored.
  ProcessDeferredBattleEnds();
  if (host) {
    s.netFlushStepChanges();
    // True at battle times 9, 19, 29 and so on. Battle time counts tenths of a second, so the
    // refresh goes out once per second of battle time.
    if ((BattleTime + 1) % 10 == 0) s.netPeriodicRefresh();
  }
}

// ---------------------------------------------------------------- frame tick

void GameTick() {
  BattleLifecycleServices& s = S();
  // A client polls on every pass, whether or not the clock runs. The host polls within a due step,
  // or further down while the clock is stopped.
  if (s.netIsClient()) s.netPoll();
  bool interfaceOnly = false;
  if (BattleClockRunning) {
    // An open popup holds the simulation without stopping the clock; messages are still pumped
    // below.
    if (!s.isPopupShown()) RunClockStep();
    if (g_flags.battleActive) s.pumpMessagesInBattle();
    if (g_notice && !s.isPopupShown() && !s.isStatusBarShown() && !g_flags.suspended) {
      const uint32_t now = s.clockMs();
      // The unsigned difference stays right when the millisecond counter wraps. A repeat held back
      // by a popup, the status bar or a suspension is made up on the first pass without them.
      if (now - g_notice->announced > kCeaseFireRepeatMs) {
        s.postSystemLogMessage(g_notice->senderText, g_notice->messageText);
        s.playBattleVoice(g_notice->sound, 1 - PlayerSide());
        g_notice->announced = now;
      }
    }
  } else {
    // With the clock stopped RunClockStep is not called, so the host's poll has to happen here.
    if (s.netIsHost()) s.netPoll();
    if (g_flags.battleActive && s.currentMode() != kModeNothing19) {
      const GameSettingsRecord* record = Settings();
      if (record != nullptr && record->battleStarted != 0) s.drawBattleFrameIfDue(s.clockMs());
      else s.pumpMessagesInBattle();
    } else {
      if (!g_flags.suspended) s.interfaceTick();
      interfaceOnly = true;
    }
  }
  if (!interfaceOnly) {
    // In a battle pass a suspended game goes no further, so a lost link stays noted until the game
    // is resumed. An interface-only pass skips this test and handles the loss even while
    // suspended.
    if (g_flags.suspended) return;
    if (InBootCamp() && !BattleEndRequest) s.beginBootCamp();
  }
  if (g_flags.linkLost) {
    // Cleared first, so that one loss is handled once. Outside a battle only the session is closed
    // and the peer mode set.
    g_flags.linkLost = false;
    s.netCloseSession();
    s.netSetPeerMode(kModeNetSetUp);
    if (g_flags.battleActive) {
      g_flags.returnToNetworkSetup = true;
      BattleEndRequest = true;
      // The same flags as in AbandonBattle, but without a quit code to the peer, as the session
      // has just been closed.
      g_flags.discardResults = true;
      s.closePopup();
    }
  }
}

// ---------------------------------------------------------------- ends

void RequestBattleEnd() { AbandonBattle(false); }

void ConfirmQuitBattle() {
  BattleLifecycleServices& s = S();
  s.dimScreen();
  // The peer is told only after the player has confirmed. A refusal repaints the screen to remove
  // the dimming.
  if (s.confirmEndBattle()) AbandonBattle(true);
  else s.repaint();
}

void EndBattleByAgreement() {
  if (!g_flags.battleActive) return;
  if (g_flags.inClockStep) {
    g_flags.agreedEndRequested = true;
    return;
  }
  AgreedEnd();
}

void RequestCeaseFire(int side) {
  side &= 1;
  if (g_flags.inClockStep) {
    // One flag per side: two requests by the same side within one step become a single change when
    // the step is over.
    g_flags.ceaseFireRequested[static_cast<size_t>(side)] = true;
    return;
  }
  BattleLifecycleServices& s = S();
  if (InBootCamp()) g_flags.discardResults = true;
  Operation* operation = CurrentOperation();
  if (operation == nullptr) return;
  uint8_t& agree = operation->agreeToEnd[static_cast<size_t>(side)];
  // A toggle: the first request sets the side's agreement to 1 and the next one takes it back to
  // 0.
  agree = agree == 1 ? 0 : 1;
  // Outside a network game the other side's answer is worked out afresh at every request and
  // replaces its earlier one, also when this side is taking its agreement back.
  if (!IsNetworkGame()) operation->agreeToEnd[static_cast<size_t>(1 - side)] = s.considerBattleEnd() ? 1 : 0;
  if (agree == 1) {
    if (operation->agreeToEnd[0] == 1 && operation->agreeToEnd[1] == 1) {
      TraceStep("cease-fire: both sides agree");
      BattleEndRequest = true;
      g_flags.discardResults = false;
      // An end code already set by something else is kept; only a battle still running becomes an
      // agreed end.
      if (operation->endCode == kEndCodeRunning) operation->endCode = kEndCodeAgreed;
      return;
    }
    // Exactly one side agrees at this point, so testing side 0 is enough: state 1 means side 1
    // alone agrees, state 2 means side 0 alone does.
    const int state = operation->agreeToEnd[0] != 1 ? 1 : 2;
    TraceStep("cease-fire: side " + std::to_string(side) + " agrees, the other not yet");
    AnnounceCeaseFire(side, state);
    // Only the host passes the state on, so the announcement goes out from one machine.
    if (s.netIsHost()) s.netSendCeaseFire(side, state);
  } else {
    AnnounceCeaseFire(side, 3);
    if (s.netIsHost()) s.netSendCeaseFire(side, 3);
  }
}

void WithdrawSide(int side) {
  side &= 1;
  if (g_flags.inClockStep) {
    g_flags.withdrawRequested[static_cast<size_t>(side)] = true;
    return;
  }
  Withdraw(side);
}

void ProcessDeferredBattleEnds() {
  const Operation* operation = CurrentOperation();
  // An end without results does not stop this function, but an end with results or a changed end
  // code does, and then the requests stay noted until BattleSetup clears them.
  if (EndWithResultsPending() || operation == nullptr || operation->endCode != kEndCodeRunning) return;
  // The agreed end goes first and returns, so it outranks withdrawals and cease-fire requests
  // noted in the same step. If the battle is no longer active the request is dropped.
  if (g_flags.agreedEndRequested) {
    if (g_flags.battleActive) AgreedEnd();
    g_flags.agreedEndRequested = false;
    return;
  }
  for (int side = 0; side < 2; ++side) {
    if (!g_flags.withdrawRequested[static_cast<size_t>(side)]) continue;
    g_flags.withdrawRequested[static_cast<size_t>(side)] = false;
    Withdraw(side);
  }
  for (int side = 0; side < 2; ++side) {
    if (!g_flags.ceaseFireRequested[static_cast<size_t>(side)]) continue;
    // Cleared before the call, because RequestCeaseFire sets the same flag again if it finds a
    // step in progress. RunClockStep calls this function outside the step, so the request is acted
    // on at once.
    g_flags.ceaseFireRequested[static_cast<size_t>(side)] = false;
    RequestCeaseFire(side);
  }
}

void AnnounceCeaseFire(int side, int state) {
  BattleLifecycleServices& s = S();
  side &= 1;
  state = std::clamp(state, 0, 3);
  const bool otherSide = side != PlayerSide();
  if (state == 3) {
    s.postSystemLogMessage(kTextCeaseFireWithdrawnSender + (1 - side), kTextCeaseFireWithdrawn);
    if (otherSide) {
      s.playBattleVoice(kVoiceCeaseFireWithdrawn, 1 - side);
      // Only the other side's proposals create a notice, so only its withdrawal removes one. The
      // player's own withdrawal is just logged.
      g_notice.reset();
    }
    return;
  }
  const int sender = kTextCeaseFireSender + (1 - side);
  const int message = kTextCeaseFireState0 + state;
  s.postSystemLogMessage(sender, message);
  // State 0 and the player's own proposals are logged without voice or notice. An existing notice
  // is not replaced, so its repeat time runs on undisturbed.
  if (state == 0 || !otherSide || g_notice) return;
  s.playBattleVoice(kVoiceCeaseFireProposed, 1 - side);
  g_notice = std::make_unique<CeaseFireNotice>(CeaseFireNotice{side, kVoiceCeaseFireProposed, sender, message,
                                                               s.clockMs()});
}

// ---------------------------------------------------------------- teardown

void BattleTeardown() {
  BattleLifecycleServices& s = S();
  // 1.
  s.dimScreen();
  s.statusText(kTextPleaseWait);
  // The clock goes before anything else is freed. RunClockStep and the clock functions above test
  // for it and do nothing from here on.
  g_clock.reset();
  BattleClockRunning = false;
  s.setInterfaceState(0);
  s.netResetBattleState();
  GameSettingsRecord* record = Settings();
  Operation* operation = CurrentOperation();
  // 2.
  if (!g_flags.discardResults) {
    BattleClockRunning = false;
    if (record != nullptr) record->battleStarted = 0;
    const std::string path = record != nullptr ? record->gamePath : std::string();
    s.applyBattleResults(operation, path);
    if (IsNetworkGame()) {
      s.netEndOfBattleExchange();
      const int gameMode = record != nullptr ? record->gameMode : 0;
      // A client whose operation goes on asks for the state file and only then has its own side
      // stamped into the operation file. A host, or an operation that has ended, skips both.
      if (s.netIsClient() && (gameMode == 2 || gameMode == 3) && !s.isOperationEnded()) {
        s.netRequestStateFile();
        s.stampOperationFile(path, PlayerSide());
      }
    }
    s.netSetAfterBattleFlag(1);
  }
  // 3.
  s.clearInterfaceState();
  s.freePreplacedWrecks();
  s.freeSelectionSets();
  s.freeMiniMapPanel();
  s.freeMapViewPanel();
  s.freeFacingMarkerSets();
  s.freeOrderMarkerPictures();
  s.freeEffectStore();
  g_notice.reset();
  // 4.
  s.closeArchives();
  // From here GameTick neither draws nor pumps the battle; the pictures it would need are released
  // below.
  g_flags.battleActive = false;
  s.restoreScreenDrawing();
  s.postSoundRequest(kSoundMenuBanksMsg);
  s.setSoundView(nullptr);
  // 5.
  if (InBootCamp()) s.bootCampTeardown();
  // 6.
  s.releaseBattleSpriteStore();
  s.freeAircraft();
  s.freeVehicleTextures();
  s.freeBattleMap();
  s.freeMapOverlay();
  s.freeTerrainSprites();
  s.freeBattlePanels();
  s.freeMessageLog();
  s.deleteOrderMenu();
  s.unloadGadgetImages();
  s.loadGadgetImages(0);
  s.freeMessageLines();
  // 7.
  if (g_flags.discardResults) s.freeBattleData();
  g_flags.preparationFailed = false;
  // 8.
  if (QuitRequest) return;
  if (InBootCamp()) {
    s.goToMode(kModeBootCamp);
  } else if (g_flags.discardResults) {
    // Either condition is enough: the flag marks a battle that ended through a lost link, and it
    // is cleared here so that it cannot steer the end of a later battle.
    if (g_flags.returnToNetworkSetup || IsNetworkGame()) {
      g_flags.returnToNetworkSetup = false;
      s.goToMode(kModeNetSetUp);
    } else {
      s.goToMode(kModeGameSetUp);
    }
    // Puts back the overlay that BattleSetup destroyed.
    s.createChatOverlay();
    s.netReportLobbyResult();
  } else {
    EndOfBattle();
    s.createChatOverlay();
  }
}

// Side 0 runs downwards: results -4 to -1 give 13, 0 gives 12, 1 gives 11, 2 and 3 give 10, and 4
// gives 9. Side 1 runs upwards: -4 gives 14, -3 and -2 give 15, -1 gives 16, 0 gives 17, and 1 to
// 4 give 18. Results outside -4 to 4 are taken as the nearest end.
int ResultMovieCode(int side, int result) {
  result = std::clamp(result, -4, 4);
  if (side == 0) {
    if (result < 0) return 13;
    if (result == 0) return 12;
    if (result == 1) return 11;
    if (result <= 3) return 10;
    return 9;
  }
  if (result == -4) return 14;
  if (result <= -2) return 15;
  if (result == -1) return 16;
  if (result == 0) return 17;
  return 18;
}

void EndOfBattle() {
  BattleLifecycleServices& s = S();
  const Operation* operation = CurrentOperation();
  if (s.shouldPlayVideos() && !IsNetworkGame() && operation != nullptr && operation->settings.gameMode == 3 &&
      s.isOperationEnded()) {
    const int side = PlayerSide();
    // The movie and the mode that follows it are both stored before the movie mode is entered. For
    // side 1 with result level -3 the code is 15.
    ModeAfterMovie = kModeDebrief;
    MovieToPlay = ResultMovieCode(side, operation->operationScores[static_cast<size_t>(side)].resultLevel);
    s.goToMode(kModeMovie);
    return;
  }
  s.goToMode(kModeDebrief);
}

// ---------------------------------------------------------------- pause box

std::string SubstituteStrings(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string text;
  auto next = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // Tested before the string mark, so "%%s" yields the text "%s" and uses up no argument.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      text += '%';
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      // A mark without an argument left becomes nothing, and surplus arguments are ignored.
      // Inserted text is not scanned again, so a percent sign inside an argument stays as it is.
      if (next != arguments.end()) text += *next++;
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

std::string FormatBattleTime(int32_t tenths) {
  tenths = std::max(tenths, 0);
  const auto twoDigits = [](int value) { return (value > 9 ? "" : "0") + std::to_string(value); };
  // 37265 tenths give 1 hour; the remaining 1265 tenths give 2 minutes, and 65 tenths beyond those
  // give 6 seconds, so the parts are "1", "02" and "06". Hours are not padded, and odd tenths are
  // cut off.
  const std::string hours = std::to_string(tenths / 36000);
  const std::string minutes = twoDigits((tenths % 36000) / 600);
  const std::string seconds = twoDigits((tenths % 600) / 10);
  return SubstituteStrings(GetResString(kTextBattleTime), {hours, minutes, seconds});
}

void ShowPauseBox() {
  BattleLifecycleServices& s = S();
  // Any interface action in progress is finished before the popup opens. The popup alone holds the
  // battle, since GameTick runs no step while one is shown, so the clock's running flag is left
  // unchanged.
  s.finishInterfaceAction();
  const std::string text = SubstituteStrings(GetResString(kTextPaused), {FormatBattleTime(BattleTime)});
  s.showPopup(text.c_str(), 2);
}

}  // namespace hf4
