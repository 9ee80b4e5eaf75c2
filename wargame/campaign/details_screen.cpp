#include "wargame/campaign/details_screen.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/video/bmp.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/team_classes.h"
#include "wargame/campaign/battle_group_screen.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/debrief_screen.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr plat::Rect kScreenArea{0, 0, 800, 600};
constexpr plat::Rect kGroupIconRect{686, 86, 719, 115};
constexpr int kTeamPictureBase = 17, kTeamRatingSet = 16, kWeaponIconBase = 374, kTeamIconSet = 284;
constexpr int kStatusSet = 671, kRatingBarSet = 676;
constexpr int kRowSpacing = 44;
constexpr int kTextFont = 1000;
constexpr int kSelectedFrameColour = 56;
constexpr int kMsgTally5 = 31398, kMsgTally6 = 31400;

constexpr ScreenLayoutEntry kMode14Rows[] = {
    {kDtUnused, 677, kGadgetShapedPressHover, 702, 546, 88, 29},
    {kDtBack, 679, kGadgetShapedPressHover, 598, 546, 104, 29},
    {kDtNext, 678, kGadgetShapedPressHover, 143, 512, 132, 30},
    {kDtPrevious, 680, kGadgetShapedPressHover, 15, 512, 128, 30},
};
constexpr ScreenLayoutEntry kMode15Rows[] = {
    {kDtUnused, 677, kGadgetShapedPressHover, 702, 546, 88, 29},
    {kDtBack, 679, kGadgetShapedPressHover, 598, 546, 104, 29},
    {kDtTeamPicture, kTeamPictureBase, kGadgetPicture, 28, 91, 80, 60},
    {kDtGroupPicture, 940, kGadgetPicture, 689, 413, 93, 98},
    {kDtPoolBand, 14, kGadgetPicture, 574, 462, 118, 15},
    {kDtPriority, 187, kGadgetPicture, 612, 428, 67, 14},
};
const ScreenLayoutTable kMode14Layout{4, kMode14Rows, {0, 0}};
const ScreenLayoutTable kMode15Layout{6, kMode15Rows, {0, 0}};

// Where the page's parts go in each mode (index 0 mode 14, 1 mode 15);
// row elements are relative to the row's origin.
struct PageLayout {
  plat::Rect area;
  plat::Point rating, name, row0;
  int rowSet;
  plat::Point weapon, rank, status;
  std::array<plat::Point, 4> tallies;
};
constexpr PageLayout kPages[2] = {
    {{21, 101, 788, 505}, {108, 117}, {112, 132}, {20, 163}, 685, {3, 33}, {7, 4}, {289, 4},
     {{{713, 8}, {666, 8}, {617, 8}, {574, 8}}}},
    {{21, 101, 573, 505}, {108, 132}, {112, 147}, {19, 157}, 656, {316, 17}, {9, 12}, {289, 3},
     {{{365, 7}, {504, 7}, {456, 7}, {409, 7}}}},
};
constexpr plat::Point kTeamPictureAt{28, 91};
constexpr int kTallySets[4] = {674, 675, 672, 673};
constexpr int kRatingBarX[5] = {313, 336, 359, 382, 405};
constexpr int kDecorationX[6] = {259, 230, 202, 177, 150, 123};
constexpr int kDecorationSets[2][6] = {{662, 661, 664, 659, 660, 663}, {668, 670, 667, 666, 665, 669}};

DetailsScreen* g_instance = nullptr;
PicHandle g_background = nullptr;

void ProgramPlaySound(int sound) { PlaySoundEffect(sound, 0); }
void (*g_playSound)(int) = &ProgramPlaySound;

void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

GameSettingsRecord& Record() {
  if (GetGameSettingsRecord() == nullptr) CreateGameSettingsRecord();
  return *GetGameSettingsRecord();
}

Gadget* Slot(int slot) { return g_instance ? GetGadget(g_instance->gadgets, slot) : nullptr; }

BattleGroup* GroupAt(int group) {
  Operation* operation = CurrentOperation();
  if (operation == nullptr || group < 0 || group >= operation->battleGroups.count()) return nullptr;
  return &operation->battleGroups.groups[static_cast<size_t>(group)];
}

bool ValidSoldier(int index) { return index >= 0 && index < static_cast<int>(SideSoldierTable[0].size()); }

int32_t Decoration(const SoldierData& data, int n) {
  return n < 5 ? data.awards[static_cast<size_t>(n)] : data.woundCount;
}

const TeamType* TypeOf(const ForceTeamEntry& entry) { return TeamTypeOf(entry.side & 1, entry.record.teamType); }

plat::Point At(plat::Point origin, plat::Point offset) { return {origin.x + offset.x, origin.y + offset.y}; }

}  // namespace

// ---------------------------------------------------------------- values

int SoldierRatingClass(int32_t value) {
  static constexpr int32_t kLimits[10] = {36, 114, 162, 198, 229, 256, 283, 314, 350, 398};
  for (int k = 0; k < 10; ++k)
    if (value < kLimits[k]) return k;
  return 10;
}

int SoldierStatusFrame(int statusClass, bool scenarioFlag) {
  if (scenarioFlag) return 1;
  switch (statusClass) {
    case 2: return 2;
    case 6: return 3;
    case 10: return 4;
    default: return 0;
  }
}

std::string TallyText(int value) {
  if (value == 0) return {};
  char text[32];
  if (value % 2 == 0) std::snprintf(text, sizeof text, "%d", value / 2);
  else std::snprintf(text, sizeof text, "%ld .5", static_cast<long>(value / 2));
  return text;
}

int PostTextId(int32_t post, int side) {
  switch (post) {
    case 0: return side == 1 ? 31027 : 31026;
    case 1: return 31030;
    case 2: return 31029;
    case 3: return 30565;
    case 4: return 31023;
    case 6:
    case 7: return 31024;
    case 10: return 31022;
    default: return 31028;
  }
}

std::array<int, 6> DecorationPlaces(const MemberValues& member, int* count) {
  std::array<int, 6> places{-1, -1, -1, -1, -1, -1};
  int used = 0;
  for (int n = 5; n >= 0; --n)
    if (member.decorations[static_cast<size_t>(n)] != 0 || member.decorationChanges[static_cast<size_t>(n)] != 0)
      places[static_cast<size_t>(used++)] = n;
  if (count != nullptr) *count = used;
  return places;
}

void SetDetailsSoundHook(void (*play)(int sound)) { g_playSound = play != nullptr ? play : &ProgramPlaySound; }

DetailsScreen* GetDetailsScreen() { return g_instance; }

// ---------------------------------------------------------------- life

DetailsScreen::DetailsScreen() : HFScreen(1) { g_instance = this; }

DetailsScreen::~DetailsScreen() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  FreeOffscreenSurface(icons_);
  if (g_instance == this) g_instance = nullptr;
}

const ForceBlock* DetailsScreen::Force() const {
  const BattleGroup* group = GroupAt(group_);
  return group ? &group->force : nullptr;
}

void DetailsScreen::Open() {
  SetCurrentScreen(this);
  mode_ = GetCurrentMode() == kModeDetails2 ? kModeDetails2 : kModeDetails;
  CreateChatIndicator(11, 580);
  const bool afterBattle = mode_ == kModeDetails2;
  GadgetBuilder builder = RebuildGadgets(afterBattle ? 6 : 4, &OnButton);
  AddLayoutGadgets(builder, afterBattle ? kMode15Layout : kMode14Layout);
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = RequirePicture(afterBattle ? 20 : 21);
  LoadHelpText(afterBattle ? kHelpDetails2 : kHelpDetails1);
  SetCursorOffsetToScreenPort();
  SetDrawTarget(GetScreenPort());
  EnableGadget(Slot(kDtUnused), false);

  side_ = Record().playerSide == 1 ? 1 : 0;
  fromDebrief_ = GetPreviousMode() == kModeDebrief;
  if (fromDebrief_) {
    group_ = -1;
    if (Record().gameMode == 1) {
      group_ = side_;
    } else if (const OperationTurnManager* manager = GetOperationTurnManager()) {
      int map = -1;
      manager->CurrentBattle(&map, &group_);
    }
    SetSelectedForceTeam(0);
  } else {
    group_ = GetDetailsGroup();
    if (const BattleGroup* group = GroupAt(group_)) group->PublishSoldiers();
  }
  const ForceBlock* force = Force();
  teamCount_ = force ? std::clamp<int>(force->teamCount, 0, kDetailsTeams) : 0;
  ComputeMembers();
  if (afterBattle) {
    LoadIconSurface();
    SetIconSpotsAndGauges();
  }
  Redraw();
  PresentScreen();
}

void DetailsScreen::Close() {
  FreeOffscreenSurface(icons_);
  icons_ = nullptr;
  CloseScreenWithBackground(this, g_background);
}

void DetailsScreen::ComputeMembers() {
  for (auto& team : members_) team.fill(MemberValues{});
  memberCounts_.fill(0);
  const ForceBlock* force = Force();
  if (force == nullptr) return;
  const auto& scenario = SideSoldierTable[static_cast<size_t>(side_)];
  for (int t = 0; t < teamCount_; ++t) {
    int count = 0;
    const auto& slots = force->teams[static_cast<size_t>(t)].record.member;
    for (int k = 0; k < kDetailsMembers; ++k) {
      const int soldier = slots[static_cast<size_t>(k)];
      if (soldier == -1 || !ValidSoldier(soldier)) continue;
      const SideSoldierEntry& entry = scenario[static_cast<size_t>(soldier)];
      const SoldierData& slot = force->soldiers[static_cast<size_t>(soldier)].data;
      const SoldierData& data = fromDebrief_ ? entry.data : slot;
      MemberValues& m = members_[static_cast<size_t>(t)][static_cast<size_t>(count++)];
      m.soldier = soldier;
      m.slot = k;
      m.statusClass = data.health == 1 ? 10 : data.health == 2 ? 6 : data.health == 3 ? 2 : 0;
      const int32_t morale = std::max<int32_t>(data.baseMorale - 20 * data.penaltyLevel, data.baseMorale / 2);
      m.ratings = {SoldierRatingClass(morale), SoldierRatingClass(data.leadership), SoldierRatingClass(data.attrI),
                   SoldierRatingClass(data.physical), SoldierRatingClass(data.experience)};
      m.scenarioFlag = entry.lost != 0;
      for (int n = 0; n < 6; ++n) {
        m.decorations[static_cast<size_t>(n)] = Decoration(entry.data, n);
        m.decorationChanges[static_cast<size_t>(n)] = Decoration(entry.data, n) - Decoration(slot, n);
      }
      m.tallies = entry.data.careerTallies;
    }
    memberCounts_[static_cast<size_t>(t)] = count;
  }
}

DrawPort* LoadIconStrip(std::string_view name, int extraWidth) {
  std::string why;
  const std::string path = GraphicsFilePath(name);
  std::optional<plat::BmpImage> bitmap = path.empty() ? std::nullopt : plat::LoadBmp(path, &why);
  if (!bitmap) {
    DisplayFatalError(GetResString(kMsgUnitIconsUnreadable));
    return nullptr;
  }
  DrawPort* icons = AllocOffscreenSurface({0, 0, bitmap->width + std::max(extraWidth, 0), bitmap->height});
  if (icons == nullptr || !qd_LockPortPixels(icons)) {
    FreeOffscreenSurface(icons);
    DisplayFatalError(GetResString(kMsgNoIconSurface));
    return nullptr;
  }
  SurfaceWrapper& s = icons->surface;
  const plat::PixelFormat format = DisplayPixelFormat();
  auto* base = reinterpret_cast<uint8_t*>(s.pixels);
  for (int y = 0; base != nullptr && y < std::min(bitmap->height, s.height); ++y) {
    auto* row = reinterpret_cast<uint16_t*>(base + static_cast<size_t>(y) * static_cast<size_t>(s.pitch));
    for (int x = 0; x < std::min(bitmap->width, s.width); ++x) {
      const uint32_t p = bitmap->pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap->width) + x];
      row[x] = static_cast<uint16_t>(plat::PackRGB(format, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
  }
  qd_UnlockPortPixels(icons);
  return icons;
}

DrawPort* LoadUnitIconSurface(int extraWidth) { return LoadIconStrip("uniticons.bmp", extraWidth); }

void DetailsScreen::LoadIconSurface() {
  FreeOffscreenSurface(icons_);
  icons_ = LoadIconStrip("uniticons.bmp");
}

void DetailsScreen::SetIconSpotsAndGauges() {
  iconSpots_.fill(TeamIconSpot{});
  const ForceBlock* force = Force();
  if (force != nullptr)
    for (int i = 0; i < kDetailsTeams; ++i) {
      const ForceTeamEntry& entry = force->teams[static_cast<size_t>(i)];
      const int s = ForceTeamDefinitionSlot(entry);
      if (entry.record.teamType == -1 || s < 0 || s >= kDetailsTeams) continue;
      const int x = s < 5 ? 662 : s < 10 ? 587 : 733, y = 173 + 43 * (s % 5);
      iconSpots_[static_cast<size_t>(i)] = {true, {x, y, x + 37, y + 25}};
    }
  const BattleGroup* group = GroupAt(group_);
  const BattleGroupDef* definition = group ? group->Definition() : nullptr;
  if (Gadget* picture = Slot(kDtGroupPicture)) picture->image = definition ? definition->image : 0;
  if (Gadget* priority = Slot(kDtPriority)) priority->image = definition ? definition->movePriority : 0;
  const ForcePool* pool = group ? group->Pool() : nullptr;
  if (Gadget* band = Slot(kDtPoolBand)) band->image = PoolStrengthBand(pool ? pool->StrengthPercent() : 0);
}

// ---------------------------------------------------------------- drawing

void DetailsScreen::Redraw() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr || gadgets == nullptr) return;
  {
    ScopedCurrentPort current(port);
    if (g_background != nullptr) qd_DrawPicture(g_background, kScreenArea);
  }
  if (mode_ == kModeDetails2) {
    DrawGroupPanel();
  } else {
    ShowTeamPage(2);
  }
}

void DetailsScreen::DrawGroupPanel() {
  DrawPort* port = GetScreenPort();
  const BattleGroup* group = GroupAt(group_);
  if (icons_ != nullptr && group != nullptr && group->definition >= 0 && group->definition < kUnitIconCells) {
    const int i = group->definition;
    const plat::Rect cell{kUnitIconWidth * i, 0, kUnitIconWidth * i + kUnitIconWidth, kUnitIconHeight};
    qd_CopyBits(icons_->pixMap.get(), port->pixMap.get(), cell, kGroupIconRect, kTransparentMode);
  }
  SelectFirstTeamInUse();
  SetTeamPicture();
  DrawTeamIcons();
  DrawTeamPage();
  ScopedCurrentPort current(port);
  DrawGadgetList(gadgets);
}

void DetailsScreen::SelectFirstTeamInUse() {
  const ForceBlock* force = Force();
  if (force == nullptr) return;
  for (int i = 0; i < kDetailsTeams; ++i)
    if (force->teams[static_cast<size_t>(i)].record.teamType != -1) {
      SetSelectedForceTeam(i);
      return;
    }
}

void DetailsScreen::SetTeamPicture() {
  const ForceBlock* force = Force();
  const int team = GetSelectedForceTeam();
  if (force == nullptr || team < 0 || team >= kDetailsTeams) return;
  const TeamType* type = TypeOf(force->teams[static_cast<size_t>(team)]);
  if (Gadget* picture = Slot(kDtTeamPicture)) picture->imageSet = kTeamPictureBase + (type ? type->pictureNumber : 0);
}

void DetailsScreen::DrawTeamIcons() {
  DrawPort* port = GetScreenPort();
  const ForceBlock* force = Force();
  if (port == nullptr || force == nullptr) return;
  for (int i = 0; i < kDetailsTeams; ++i) {
    const TeamIconSpot& spot = iconSpots_[static_cast<size_t>(i)];
    if (!spot.visible) continue;
    const TeamType* type = TypeOf(force->teams[static_cast<size_t>(i)]);
    DrawGadgetImageKeyed(port, kTeamIconSet, spot.rect.left, spot.rect.top, type ? type->pictureNumber : 0);
  }
  const int selected = GetSelectedForceTeam();
  if (selected < 0 || selected >= kDetailsTeams || !iconSpots_[static_cast<size_t>(selected)].visible) return;
  ScopedCurrentPort current(port);
  if (!qd_OpenPortDC()) return;
  qd_SetForeColorIndex(port, kSelectedFrameColour, 0);
  qd_FrameRect(iconSpots_[static_cast<size_t>(selected)].rect);
  qd_ClosePortDC();
}

void DetailsScreen::DrawTeamPage() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  const PageLayout& page = kPages[mode_ == kModeDetails2 ? 1 : 0];
  RestorePictureArea(g_background, port, page.area);
  for (WeaponSpot& spot : weaponSpots_) spot = WeaponSpot{};
  const ForceBlock* force = Force();
  const int team = GetSelectedForceTeam();
  if (force == nullptr || team < 0 || team >= teamCount_) return;
  const ForceTeamEntry& entry = force->teams[static_cast<size_t>(team)];
  const TeamType* type = TypeOf(entry);
  if (mode_ != kModeDetails2 && type != nullptr)
    DrawGadgetImageKeyed(port, kTeamPictureBase + type->pictureNumber, kTeamPictureAt.x, kTeamPictureAt.y, 0);
  DrawGadgetImageKeyed(port, kTeamRatingSet, page.rating.x, page.rating.y, RatingClass(ForceTeamValue(*force, team)));
  {
    ScopedCurrentPort current(port);
    if (qd_OpenPortDC()) {
      qd_SetFont(kTextFont, 11, kStyleBold);
      const std::string name(entry.record.name.data(), strnlen(entry.record.name.data(), entry.record.name.size()));
      DrawTextPlain(name.c_str(), page.name.x, page.name.y, 255);
      qd_ClosePortDC();
    }
  }
  // A slot without a team type has no members to show.
  if (type == nullptr) return;
  for (int row = 0; row < memberCounts_[static_cast<size_t>(team)]; ++row)
    DrawMemberRow(team, row, page.row0.x, page.row0.y + kRowSpacing * row);
}

void DetailsScreen::DrawMemberRow(int team, int row, int x, int y) {
  DrawPort* port = GetScreenPort();
  const ForceBlock* force = Force();
  const MemberValues& m = members_[static_cast<size_t>(team)][static_cast<size_t>(row)];
  if (port == nullptr || force == nullptr || !ValidSoldier(m.soldier)) return;
  const bool mode14 = mode_ != kModeDetails2;
  const PageLayout& page = kPages[mode14 ? 0 : 1];
  const plat::Point origin{x, y};
  const ForceTeamEntry& entry = force->teams[static_cast<size_t>(team)];
  const SoldierData& data = fromDebrief_ ? SideSoldierTable[static_cast<size_t>(side_)][static_cast<size_t>(m.soldier)].data
                                         : force->soldiers[static_cast<size_t>(m.soldier)].data;

  DrawGadgetImageKeyed(port, page.rowSet, x, y, 0);
  const int weapon = ForceMemberWeapon(side_, *force, team, m.slot);
  if (weapon != 255 && weapon >= 0 && weapon < static_cast<int>(WeaponTypes.size())) {
    const WeaponType& w = WeaponTypes[static_cast<size_t>(weapon)];
    const plat::Point at = At(origin, page.weapon);
    DrawGadgetImageKeyed(port, kWeaponIconBase + w.iconNumber, at.x, at.y, 0);
    weaponSpots_[static_cast<size_t>(row)] = {w.fireSound, {at.x, at.y, at.x + 40, at.y + 12}};
  }
  int rankSet = 684;
  if (side_ == 1) {
    const TeamType* type = TypeOf(entry);
    const int bonus = type ? type->valueBonus : 0;
    rankSet = bonus == 1 ? 683 : bonus == 2 ? 682 : 681;
  }
  const plat::Point rank = At(origin, page.rank);
  DrawGadgetImageKeyed(port, rankSet, rank.x, rank.y, data.rank);
  const plat::Point status = At(origin, page.status);
  DrawGadgetImageKeyed(port, kStatusSet, status.x, status.y, SoldierStatusFrame(m.statusClass, m.scenarioFlag));
  if (mode14)
    for (int k = 0; k < 5; ++k)
      if (const int rating = m.ratings[static_cast<size_t>(k)]; rating != 0)
        DrawGadgetImageKeyed(port, kRatingBarSet, x + kRatingBarX[k], y + 4, rating / 2);
  for (int k = 0; k < 4; ++k)
    if (m.tallies[static_cast<size_t>(k)] != 0) {
      const plat::Point at = At(origin, page.tallies[static_cast<size_t>(k)]);
      DrawGadgetImageKeyed(port, kTallySets[k], at.x, at.y, 0);
    }
  int places = 0;
  const std::array<int, 6> decorations = DecorationPlaces(m, &places);
  for (int p = 0; p < places; ++p)
    DrawGadgetImageKeyed(port, kDecorationSets[side_][decorations[static_cast<size_t>(p)]], x + kDecorationX[p], y + 4,
                         0);

  ScopedCurrentPort current(port);
  if (!qd_OpenPortDC()) return;
  qd_SetFont(kTextFont, 12, kStyleBold);
  for (int k = 0; k < 4; ++k) {
    const int value = m.tallies[static_cast<size_t>(k)];
    if (value == 0) continue;
    const plat::Point at = At(origin, page.tallies[static_cast<size_t>(k)]);
    if (value % 2 == 0) {
      DrawNumberCentredShadowed(value / 2, at.x + 22, at.y + 22, 0);
    } else {
      const std::string text = TallyText(value);
      int left = 0;
      CenteredTextLeft(text.c_str(), 0, at.x + 22, &left);
      DrawTextPlain(text.c_str(), left, at.y + 22, 0);
    }
  }
  if (mode14) {
    const struct {
      int value, text, y;
    } wholes[2] = {{m.tallies[5], kMsgTally5, 20}, {m.tallies[6], kMsgTally6, 34}};
    for (const auto& whole : wholes) {
      if (whole.value == 0) continue;
      DrawNumberCentredShadowed(whole.value, x + 436, y + whole.y, 0);
      DrawTextPlain(GetResString(whole.text + (whole.value == 1 ? 0 : 1)), x + 446, y + whole.y, 0);
    }
  }
  qd_SetFont(kTextFont, 11, kStyleBold);
  const std::string name(data.name.data(), strnlen(data.name.data(), data.name.size()));
  DrawTextPlain(name.c_str(), x + 50, y + 18, 0);
  if (const char* post = GetResString(PostTextId(data.crewRole, side_)); post != nullptr && post[0] != '\0')
    DrawTextPlain(post, x + 51, y + 36, 56);
  qd_ClosePortDC();
}

void DetailsScreen::ShowTeamPage(int direction) {
  EnableGadget(Slot(kDtNext), true);
  EnableGadget(Slot(kDtPrevious), true);
  // A selection the group does not have (none, or past its teams) is
  // brought to its nearest team.
  int team = std::clamp(GetSelectedForceTeam(), 0, std::max(teamCount_ - 1, 0));
  if (direction == 1 && team < teamCount_ - 1) ++team;
  else if (direction == 0 && team > 0) --team;
  SetSelectedForceTeam(team);
  if (team <= 0) EnableGadget(Slot(kDtPrevious), false);
  if (team >= teamCount_ - 1) EnableGadget(Slot(kDtNext), false);
  DrawTeamPage();
  ScopedCurrentPort current(GetScreenPort());
  DrawGadgetList(gadgets);
}

// ---------------------------------------------------------------- input

void DetailsScreen::Command(int index, int) {
  switch (index) {
    case kDtUnused:
    case kDtBack: GoToPreviousMode(); break;
    case kDtNext:
      if (mode_ == kModeDetails) ShowTeamPage(1);
      break;
    case kDtPrevious:
      if (mode_ == kModeDetails) ShowTeamPage(0);
      break;
    default: break;
  }
}

void DetailsScreen::Key(ScreenInputEvent*) {}

void DetailsScreen::Mouse(ScreenInputEvent* event) {
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  const int x = event->x - ox, y = event->y - oy;
  int button = 1;
  const int result = DispatchScreenMouse(this, *event, &button);
  ScopedCurrentPort current(GetScreenPort());
  if (result >= 0) {
    Command(result, button);
  } else {
    for (const WeaponSpot& spot : weaponSpots_)
      if (spot.sound != -1 && spot.rect.Contains(x, y)) g_playSound(spot.sound);
    if (mode_ == kModeDetails2 && event->kind == ScreenInputEvent::kButtonDown)
      for (int i = 0; i < kDetailsTeams; ++i) {
        if (!iconSpots_[static_cast<size_t>(i)].visible || !iconSpots_[static_cast<size_t>(i)].rect.Contains(x, y))
          continue;
        SetSelectedForceTeam(i);
        SetTeamPicture();
        DrawTeamIcons();
        DrawTeamPage();
        DrawGadgetList(gadgets);
        break;
      }
  }
  PresentScreen();
}

void DetailsScreen::Tick() { TickScreenHover(this); }

}  // namespace hf4
