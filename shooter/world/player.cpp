/*
 * Keeps the local player's state and turns commands into shots, placed objects, reloads, view
 * changes and waypoint choices. player_InitMission finds the player's person and builds the kit,
 * then player_Controls runs once a step and drives everything that takes time. A shot goes from
 * player_TryUseItem through player_UseItem, which empties the chamber and starts the fire delay;
 * when that runs out player_CycleWeapon readies the next round or starts a reload, which
 * player_FinishReload ends. These functions share player_Local, and most calls to sound, network
 * and input go through the player_Services table. Ammunition is counted by ammunition type, not by
 * kit slot.
 */
#include "shooter/world/player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/transport.h"
#include "shooter/net/voice.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/compose.h"
#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/system/ambient.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

// Cleared as a whole by player_InitMission. `person` stays null when no person matches the local
// id, so functions that need it test it first.
LocalPlayer player_Local{};

namespace {

// Returns the table by reference, so an entry replaced in player_Services takes effect with the
// next call.
const PlayerServices& S() { return player_Services; }
LocalPlayer& P() { return player_Local; }

constexpr int32_t kFireMissionColour = 0xff8000;
constexpr int kBaseListMax = 32;
struct BaseList {
  int32_t count;
  DCB* entries[kBaseListMax];
};
BaseList g_bases{};

// The weapon in the current kit slot, null for an empty slot.
const WeaponEntry* Current() {
  const LocalPlayer& p = P();
  if (p.currentSlot < 0 || p.currentSlot >= kKitSlots) return nullptr;
  return weapon_Entry(p.kit[p.currentSlot]);
}

// The counters of an ammunition type; type 0 (none) has its own row.
int32_t Ammo(const WeaponEntry& w) { return w.ammoType >= 0 && w.ammoType < kPlayerAmmoCounters ? w.ammoType : 0; }

// The ammunition a kit weapon counts; null for none (type 0) or no weapon.
const AmmoEntry* KitAmmo(int32_t weapon) {
  const WeaponEntry* w = weapon_Entry(weapon);
  return w && w->ammoType > 0 ? ammo_Entry(w->ammoType) : nullptr;
}

bool PlacesItem(int32_t kind) { return kind == 7 || kind == 9 || kind == 13; }
// Weapons without a magazine: each ready round comes straight out of the spares and `rounds` is
// not counted down. The kinds that place an item work the same way.
bool FromSpares(int32_t kind) { return kind == 2 || kind == 11 || PlacesItem(kind); }

void PlayAtPerson(int32_t sound) {
  const DCB* me = P().person;
  if (me && sound && S().playNow) S().playNow(sound, me->x, me->y, me->z);
}

// player_Controls fires again for as long as the burst is not zero, so an empty weapon or a weapon
// change has to end it here.
void ClearBurst() {
  if (P().person && P().person->ai) P().person->ai->burst = 0;
}

// 1024 x sine and cosine of a random angle from the runtime generator; the
// placing kinds 9 and 13 read the table without interpolation.
void RandomRecoil(bool plainTable, int32_t* side, int32_t* lift) {
  // The shift leaves the low 15 bits of the random number as the top bits of the angle. The
  // table's sine is scaled to 4194304, so shifting by 12 gives values between -1024 and 1024.
  const uint32_t angle = static_cast<uint32_t>(S().random()) << 17;
  int32_t sine = 0, cosine = 0;
  if (plainTable)
    math_SinCosFast(angle, &sine, &cosine);
  else
    math_SinCos(angle, &sine, &cosine);
  *side = sine >> 12;
  *lift = cosine >> 12;
}

// The shot of the weapon in hand from the muzzle, the sight or the other view.
void AimAndFire(bool muzzleOnly) {
  // With `muzzleOnly` both the other view and the raised sight are ignored and the shot leaves the
  // muzzle.
  LocalPlayer& p = P();
  DCB* me = p.person;
  if (!muzzleOnly && S().cameraMode && S().cameraMode() != 0) {
    S().fireFromMuzzle(me);
    return;
  }
  Shot shot{};
  if (!muzzleOnly && player_SightActive()) {
    // Along the sight the shot starts at the eye, lowered by 512, which is 1/128 of a unit in
    // 16.16, and takes the person's own heading and pitch instead of the gun's.
    shot = Shot{me->x, me->y, me->z + p.eyeHeight - 512, me->heading, me->pitch};
  } else {
    // The muzzle point is worked out from p.gun, so the placement has to be brought up to date
    // first.
    player_UpdateGunPlacement();
    player_GetMuzzlePoint(&shot.x, &shot.y, &shot.z);
    shot.heading = p.gun.heading;
    shot.pitch = p.gun.pitch;
  }
  S().fireShot(me, shot);
}

// The point one unit ahead of the person along its heading.
void PointAhead(const DCB& me, int32_t* x, int32_t* y) {
  int32_t sine = 0, cosine = 0;
  // Sine and cosine are scaled to 4194304; adding 32 rounds, and the shift by 6 makes a full
  // cosine 65536, one unit in 16.16.
  math_SinCos(me.heading, &sine, &cosine);
  *x = me.x + ((cosine + 32) >> 6);
  *y = me.y + ((sine + 32) >> 6);
}

// The item id put into the world for a placing weapon. Any kind other than 7 and 9 gets the id of
// kind 13, so call it only for kinds that PlacesItem accepts.
int32_t PlacedItem(int32_t weapon, int32_t kind) {
  if (kind == 7) return weapon == 37 ? 4014 : 4040;
  return kind == 9 ? 4020 : 4138;
}

// Gives weapon `index` of a detail record, or 0, the empty slot, when either the record or the
// weapon does not exist.
int32_t KitWeapon(int32_t record, int index) {
  const WeaponDetail* d = weapon_Detail(record);
  const int32_t number = d ? d->weapons[index] : 0;
  return weapon_Entry(number) ? number : 0;
}

// Octagon distance of two points (max + min / 2 of |dx| and |dy|).
int64_t Octagon(const DCB& a, const DCB& b) {
  // Taken in 64 bits because the difference of two 32-bit positions may not fit in 32. For
  // differences of 300 and 400 the result is 400 + 150 = 550, where the true distance is 500.
  const int64_t dx = std::llabs(int64_t{a.x} - b.x), dy = std::llabs(int64_t{a.y} - b.y);
  return std::max(dx, dy) + std::min(dx, dy) / 2;
}

// Answers -1 when the entry is not listed, which SearchNav takes as having no current entry.
int NavIndex(const NavList& n, const DCB* entry) {
  for (int i = 0; i < n.count; ++i)
    if (n.entries[i] == entry) return i;
  return -1;
}

// The first entry after (direction >= 0) or before the current one that
// `accept` takes, wrapping round; null when none does.
template <class Accept>
DCB* SearchNav(int32_t direction, Accept accept) {
  NavList& n = P().nav;
  const int count = std::clamp(n.count, 0, kNavListMax);
  if (count == 0) return nullptr;
  const int cur = NavIndex(n, n.current);
  const int step = direction >= 0 ? 1 : -1;
  // Without a current entry the base lies just outside the list, so the first one tried is entry 0
  // going forward and the last one going back.
  const int base = cur >= 0 ? cur : (step > 0 ? -1 : count);
  for (int k = 1; k <= count; ++k) {
    // The second remainder lifts negative values: with 4 entries, going back from 0 gives -1, then
    // 3. The loop runs `count` times, so the current entry is itself tried last.
    const int i = ((base + step * k) % count + count) % count;
    if (n.entries[i] && accept(*n.entries[i])) return n.entries[i];
  }
  return nullptr;
}

// Runs the talk key. While a prompt is open the key is ignored and the cooldown is refilled, so a
// key held as the prompt closes does not transmit until kTalkCooldownSteps have passed. Without
// voice activation only a change against `talking` starts or stops sending.
void Voice() {
  LocalPlayer& p = P();
  int pressed = S().commandDown && S().commandDown(109);
  if (S().promptOpen && S().promptOpen()) {
    pressed = 0;
    p.talkCooldown = kTalkCooldownSteps;
  } else if (p.talkCooldown > 0) {
    --p.talkCooldown;
    pressed = 0;
  }
  if (game_Options.voiceActivation) {
    // Push-to-talk silences the voice-operated sending.
    pressed ? S().voxStop() : S().voxSend();
  } else if (!pressed) {
    if (p.talking) S().stopSend();
  } else if (!p.talking) {
    S().startSend();
  }
  // Stored after the comparison above, which needs the state of the step before.
  p.talking = pressed;
}

// Draws one part of the level-0 mesh. The placement is turned into view space and the same matrix
// is given for every part, so the weapon moves as one rigid piece.
void DrawPartDefault(const Model* model, int part, const Mat34& placement) {
  const Mesh* mesh = model ? model->levels[0] : nullptr;
  if (!mesh || part < 0 || part >= mesh->PartCount()) return;
  Mat34 m;
  mat_Multiply(view_Main.matrix, placement, m);
  std::vector<Mat34> matrices(static_cast<size_t>(mesh->PartCount()), m);
  model_DrawMesh(*mesh, mesh->parts[static_cast<size_t>(part)], matrices,
                 kClipNear | kClipLeft | kClipRight | kClipTop | kClipBottom, part);
}

}  // namespace

// Built on first use inside the function, so it is ready even when called while globals are still
// being initialised, as for player_Services below.
const PlayerServices& player_DefaultServices() {
  static const PlayerServices services = [] {
    PlayerServices s{};
    s.playNow = sound3d_PlayNow;
    s.playSound = sound_Play;
    s.fireShot = dcb_FireShot;
    s.fireFromMuzzle = dcb_FireFromMuzzle;
    s.placeObject = com_SendPlaceObject;
    s.detonateCharges = com_DetonateCharges;
    s.requestFireMission = com_RequestFireMission;
    s.addChatLine = hud_AddChatLine;
    s.addSystemLine = hud_AddSystemLine;
    s.commandDown = input_IsCommandDown;
    s.promptOpen = chat_IsPromptOpen;
    s.scoped = player_IsScoped;
    s.cameraMode = [] { return camera_State.mode; };
    s.groundHeight = terrain_GetHeight;
    s.localId = [] { return transport_State().localId; };
    s.random = math_Rand;
    s.gameStarted = [] { return com_State.startCountdown <= 0 ? 1 : 0; };
    s.fireMissionsLeft = [] { return com_State.fireMissionsLeft; };
    s.voxSend = von_VoxSend;
    s.voxStop = von_VoxStop;
    s.startSend = von_StartSend;
    s.stopSend = von_StopSend;
    s.drawPart = DrawPartDefault;
    return s;
  }();
  return services;
}
PlayerServices player_Services = player_DefaultServices();

// Slots 3 to 5 hold the three weapons of the chosen class and are the only ones with a zoom level.
int32_t player_GetZoomLevel() {
  const int32_t slot = P().currentSlot;
  return slot >= 3 && slot <= 5 ? P().zoom[slot - 3] : 0;
}

int32_t player_MapZoom() { return std::clamp(P().mapZoom, kMapZoomMin, kMapZoomMax); }

// A positive direction takes a tenth off, any other adds a tenth, within the limits. The steps are
// not exact opposites: 1000 goes to 900 and back up to 990. The product is taken in 64 bits.
void player_StepMapZoom(int32_t direction) {
  const int64_t zoom = player_MapZoom();
  P().mapZoom = direction > 0 ? std::max(static_cast<int32_t>(zoom * 9 / 10), kMapZoomMin)
                              : static_cast<int32_t>(std::min<int64_t>(zoom * 11 / 10, kMapZoomMax));
}

// --- Mission start.

int player_InitMission() {
  LocalPlayer& p = P();
  // Wipes kit, ammunition, timers and navigation, so waypoints must be added after this call.
  p = LocalPlayer{};
  g_bases = BaseList{};
  // The flash is the local player's too: a hit at the end of the last
  // mission does not tint the first frames of this one.
  view_DamageFlash = 0;
  p.eyeHeight = kEyeStanding;
  // No class has this number, so player_BuildKit sees a change and sets the zoom levels from the
  // options.
  p.lastClass = -1;
  p.nightVision = (world_Setup.missionFlags & kMissionAltPlayers) ? 1 : 0;
  const uint32_t id = S().localId ? S().localId() : 0;
  DCB* me = nullptr;
  for (DCB& d : world_Used(kOrganics))
    if (d.itemIndex && (d.flags & kDcbPlayer) && static_cast<uint32_t>(d.serial) == id) {
      me = &d;
      break;
    }
  // Leaves the person null and the kit empty; player_Controls then does little more than run the
  // voice key.
  if (!me) return 0;
  p.person = me;
  p.followed = me;
  std::snprintf(me->name, sizeof me->name, "%.15s", game_Setup.playerName);
  me->skin = game_Setup.appearance;
  if (me->ai) {
    const uint8_t* l = me->ai->loadout;
    // The loadout bytes are not in parameter order: byte 3 fills slot 2, byte 0 is the class for
    // slots 3 to 5, bytes 1 and 2 fill slots 6 and 7, and byte 4 fills slot 9.
    player_BuildKit(l[3], l[0], l[1], l[2], l[4]);
  } else {
    player_BuildKit(0, 0, 0, 0, 0);
  }
  me->weapon = p.kit[0];
  player_SelectWeapon(3);
  return 1;
}

// Both of every weapon's items: the first-person one in this player's view,
// the world one in the hands of everybody else's person.
void player_EnableWeaponItems() {
  for (int i = 1; i < kWeaponCount; ++i)
    for (const int32_t index : weapon_Names[i].itemIndex)
      if (index > 0) dcb_EnableItemType(index);
}

DCB* player_GetLocalDcb() { return P().person; }
int32_t player_GetEyeHeight() { return P().person ? P().eyeHeight : kEyeStanding; }

// --- Each step.

void player_Controls() {
  LocalPlayer& p = P();
  // Comes before the test for a person, so talking works without one.
  if (game_Setup.networkGame && com_ConnectionType == 4) Voice();
  DCB* me = p.person;
  if (!me) return;
  // The camera points into an object table whose slot may be emptied or reused, so the link is
  // dropped once the object is destroyed, gone or no longer this person's.
  if (DCB* camera = p.camera)
    if ((camera->flags & kDcbDestroyed) || !camera->itemIndex || camera->attacker != me) p.camera = nullptr;
  p.cameraPitch = std::clamp(p.cameraPitch, kCameraPitchDown, kCameraPitchUp);
  view_DamageFlash = std::max(view_DamageFlash - 2, 0);
  // The delay is zeroed before player_CycleWeapon, because an automatic weapon may fire from in
  // there and start a new delay that a later clear would wipe out.
  if (p.fireDelay) {
    if (--p.fireDelay <= 0) {
      p.fireDelay = 0;
      player_CycleWeapon();
    }
  }
  // Stands after the fire delay, so a reload begun by that block is already counted down once in
  // the same step.
  if (p.reloadDelay) {
    if (--p.reloadDelay <= 0) {
      p.reloadDelay = 0;
      player_FinishReload();
    }
  }
  // Carries on a burst: another shot is tried as soon as the delay of the last one is over.
  if (me->ai && me->ai->burst != 0 && p.fireDelay <= 0) player_TryUseItem();
  // Recoil returns to zero by 128 a step without passing it: a kick of -2048 is gone after 16
  // steps.
  for (int32_t* r : {&p.kick, &p.side, &p.lift}) *r = *r > 0 ? std::max(*r - 128, 0) : std::min(*r + 128, 0);
  const int32_t target = p.prone ? kEyeProne : p.crouched ? kEyeCrouched : kEyeStanding;
  // Each step keeps kEyeEase / 65536 of the remaining gap, so the eye moves fast at first and
  // slower near the new height.
  p.eyeHeight = target + static_cast<int32_t>((int64_t{p.eyeHeight} - target) * kEyeEase >> 16);
  NavList& n = p.nav;
  // In game type 0 the next waypoint is chosen once the person comes within reach of the current
  // one; the entry's `speed` field holds that reach.
  if (n.count > 1 && game_Setup.gameType == 0 && n.current && Octagon(*n.current, *me) <= n.current->speed)
    player_CycleNav(1);
  if (n.count > 0 && (!n.current || n.count == 1)) n.current = n.entries[0];
}

// --- Weapons.

// What a person is seen holding: its weapon's world item (the first-person
// item is shaped for the camera of the one who holds it).
const ItemDef* player_WeaponItem(const DCB* person) {
  // Index 1 of itemIndex is the world item and index 0 the first-person item, which
  // player_SelectWeapon uses.
  const int32_t weapon = person ? person->weapon : 0;
  if (weapon <= 0 || weapon >= kWeaponCount) return nullptr;
  const int32_t index = weapon_Names[weapon].itemIndex[1];
  return index > 0 && index < itemdef_Count() ? &itemdef_Table()[index] : nullptr;
}

// Switches to a slot and returns the person, or null for a bad slot. It also returns null without
// a person, though the slot has then changed.
DCB* player_SelectWeapon(int32_t slot) {
  if (slot < 0 || slot >= kKitSlots) return nullptr;
  LocalPlayer& p = P();
  p.currentSlot = slot;
  // Drops whatever the last weapon was waiting for. A reload cut short here has already emptied
  // the magazine but not taken a spare, so the test on `rounds` below starts it again when that
  // weapon is next chosen.
  p.fireDelay = p.reloadDelay = 0;
  // Cleared first, so an empty slot or a weapon without an item shows no gun.
  p.drawnItem = nullptr;
  p.drawnModel = nullptr;
  if (const WeaponEntry* w = Current()) {
    const int32_t index = weapon_Names[w->number].itemIndex[0];
    if (index > 0 && index < itemdef_Count()) {
      p.drawnItem = &itemdef_Table()[index];
      p.drawnModel = p.drawnItem->model;
    }
    const int32_t t = Ammo(*w);
    if (w->group == 1 && p.rounds[t] == 0 && p.spares[t] > 0) player_Reload();
    // With nothing ready, the delay is started because its end, in player_CycleWeapon, is what
    // takes one from the spares.
    if (FromSpares(w->group) && !p.ready[t] && p.spares[t] > 0) player_StartFireDelay(0);
  }
  DCB* me = p.person;
  if (!me) return nullptr;
  me->weapon = p.kit[slot];
  ClearBurst();
  return me;
}

// Selects the current slot again, which refreshes the drawn model and the person's weapon number
// after the kit has changed.
void player_SelectWeapon() { player_SelectWeapon(P().currentSlot); }

void player_NextWeapon(int32_t direction) {
  const LocalPlayer& p = P();
  // Both directions search from the neighbouring slot, then wrap round and finish on the current
  // one. From slot 10 going forward the first loop is empty and the second covers 0 to 9; going
  // back, the first covers 9 to 0.
  const int cur = std::clamp(p.currentSlot, 0, kKitSlots - 1);
  // Slot 10 (binoculars) is reached by its own command only.
  if (direction > 0) {
    for (int s = cur + 1; s <= 9; ++s)
      if (p.kit[s]) return (void)player_SelectWeapon(s);
    for (int s = 0; s <= std::min(cur, 9); ++s)
      if (p.kit[s]) return (void)player_SelectWeapon(s);
  } else {
    for (int s = std::min(cur - 1, 9); s >= 0; --s)
      if (p.kit[s]) return (void)player_SelectWeapon(s);
    for (int s = 9; s >= cur; --s)
      if (p.kit[s]) return (void)player_SelectWeapon(s);
  }
}

void player_TryUseItem() {
  // In a network game nothing fires until the start countdown is over.
  if (game_Setup.networkGame && S().gameStarted && !S().gameStarted()) return;
  const WeaponEntry* w = Current();
  if (!w) return;
  // Weapons that count no ammunition pass only if they belong to groups that work without it.
  if (w->ammoType == 0 && w->group != 6 && w->group != 8 && w->group != 10) return;
  if (P().fireDelay <= 0) player_UseItem();
}

// Uses the weapon in hand according to its group. Groups that spend a round clear `ready` and
// start the delay, and the delay's end readies the next one. `ready` must be cleared here, or
// player_CycleWeapon would take nothing from the stock.
void player_UseItem() {
  LocalPlayer& p = P();
  DCB* me = p.person;
  const WeaponEntry* w = Current();
  if (!me || !w || p.fireDelay > 0) return;
  const int32_t t = Ammo(*w);
  const AmmoEntry* ammo = ammo_Entry(w->ammoType);
  const int32_t empty = ammo ? ammo->emptySound : 0;
  switch (w->group) {
    case 1:
      // An empty chamber does not mean an empty weapon: the quiet delay leads to
      // player_CycleWeapon, which chambers a round or reloads, so a later pull can fire.
      if (!p.ready[t]) {
        PlayAtPerson(empty);
        player_StartFireDelay(1);
        ClearBurst();
        return;
      }
      AimAndFire(false);
      RandomRecoil(false, &p.side, &p.lift);
      p.kick = -2048;
      if (w->number == 15) {
        // The heavy rifle pushes its shooter back.
        int32_t sine = 0, cosine = 0;
        // A push of 2048, 1/32 of a unit, against the heading; the shift by 22 takes out the scale
        // of the sine table.
        math_SinCos(me->heading, &sine, &cosine);
        me->x -= static_cast<int32_t>(int64_t{cosine} * 2048 >> 22);
        me->y -= static_cast<int32_t>(int64_t{sine} * 2048 >> 22);
      }
      p.ready[t] = 0;
      player_StartFireDelay(1);
      return;
    case 2:
    case 11:
      // No delay is started here, unlike in group 1, so an empty weapon only clicks until
      // something else readies a round.
      if (!p.ready[t]) {
        PlayAtPerson(empty);
        ClearBurst();
        return;
      }
      // Group 11 leaves from the muzzle even with the sight raised or in the other view.
      AimAndFire(w->group == 11);
      RandomRecoil(false, &p.side, &p.lift);
      // Added to the random part. The larger value, 0x4000, is a quarter of a unit and takes about
      // 128 steps to fade in player_Controls.
      p.lift -= w->group == 2 ? 0x4000 : 8192;
      p.kick = w->group == 2 ? -0x4000 : -4096;
      p.ready[t] = 0;
      player_StartFireDelay(0);
      return;
    case 6: {
      // A blow lifts the hand only.
      AimAndFire(false);
      // Takes the sideways part of the recoil and is then dropped, so p.side keeps its value.
      int32_t side = 0;
      RandomRecoil(false, &side, &p.lift);
      p.lift -= 8192;
      p.kick = -8192;
      p.ready[t] = 0;
      // Set directly, so no cocking sound is played; when it ends player_CycleWeapon marks the
      // weapon ready again.
      p.fireDelay = w->fireDelay;
      return;
    }
    case 7:
    case 9:
    case 13: {
      // Nothing ready means nothing to place, and unlike the firing groups this makes no sound.
      if (!p.ready[t]) return;
      if (w->group == 13) p.cameraView = 1;
      int32_t x = 0, y = 0;
      PointAhead(*me, &x, &y);
      S().placeObject(PlacedItem(w->number, w->group), x, y, me->z, me->heading);
      RandomRecoil(w->group != 7, &p.side, &p.lift);
      p.lift -= 8192;
      p.kick = -4096;
      p.ready[t] = 0;
      player_StartFireDelay(0);
      return;
    }
    case 8:
      S().detonateCharges();
      return;
    // Only announces the request. It is sent by player_CycleWeapon when the delay ends, so
    // changing weapon before then cancels it.
    case 10: {
      S().playSound(430);
      const char* text = texttool_GetGameString("Fire Missions", "REQUESTED");
      if (text && text[0] && S().addChatLine) S().addChatLine(text, kFireMissionColour);
      p.fireDelay = w->fireDelay;
      return;
    }
    default:
      return;
  }
}

// Runs when the fire delay ends and readies the next shot. For group 1 a round moves from magazine
// to chamber: from 30 rounds and an empty chamber to 29 and a ready one. With unlimited ammunition
// the chamber is filled but the stock stays the same.
void player_CycleWeapon() {
  LocalPlayer& p = P();
  const WeaponEntry* w = Current();
  if (!w) return;
  const int32_t t = Ammo(*w);
  if (w->group == 1) {
    // A round already in the chamber stays there: no second one is taken.
    if (p.rounds[t] > 0 && !p.ready[t]) {
      p.ready[t] = 1;
      if (!p.unlimitedAmmo) --p.rounds[t];
      // Keeps an automatic weapon firing while command 140 is held. If the round just chambered
      // was the magazine's last, it is not fired from here; the reload below starts first.
      if (p.rounds[t] > 0 && (w->attributes & kWeaponAutomatic) && S().commandDown && S().commandDown(140))
        player_UseItem();
    }
    if (p.rounds[t] <= 0) player_Reload();
  } else if (FromSpares(w->group)) {
    if (p.spares[t] > 0 && !p.ready[t]) {
      p.ready[t] = 1;
      if (!p.unlimitedAmmo) --p.spares[t];
    }
  } else if (w->group == 6) {
    p.ready[t] = 1;
  } else if (w->group == 10) {
    S().requestFireMission();
    p.ready[t] = 1;
  }
}

void player_Reload() {
  LocalPlayer& p = P();
  const WeaponEntry* w = Current();
  if (!w || w->group != 1 || p.reloadDelay > 0) return;
  const int32_t t = Ammo(*w);
  const AmmoEntry* ammo = ammo_Entry(w->ammoType);
  // Refused without a spare or with a full magazine, so a reload command cannot throw away a full
  // one.
  if (!ammo || p.spares[t] <= 0 || p.rounds[t] >= ammo->magazineSize) return;
  PlayAtPerson(ammo->reloadSound);
  // What was left in the magazine is lost at once, but the spare is only taken in
  // player_FinishReload: 12 rounds and 3 spares become 0 and 3 now, then a full magazine and 2
  // spares. A round in the chamber stays.
  p.rounds[t] = 0;
  p.reloadDelay = kReloadSteps;
}

void player_FinishReload() {
  LocalPlayer& p = P();
  const WeaponEntry* w = Current();
  if (!w) return;
  const int32_t t = Ammo(*w);
  if (w->group == 1) {
    const AmmoEntry* ammo = ammo_Entry(w->ammoType);
    if (!ammo || p.spares[t] <= 0) return;
    --p.spares[t];
    p.rounds[t] = ammo->magazineSize;
    // With an empty chamber a further delay runs, and at its end player_CycleWeapon moves the
    // first round out of the new magazine.
    if (!p.ready[t]) player_StartFireDelay(0);
  } else if (w->group == 2) {
    player_CycleWeapon();
  }
}

// Weapons fed from the spares have no magazine to change, so the command starts the delay that
// readies one; if one is ready already, its end takes nothing.
void player_ReloadCommand() {
  const WeaponEntry* w = Current();
  if (!w) return;
  if (w->group == 1)
    player_Reload();
  else if (FromSpares(w->group))
    player_StartFireDelay(0);
}

void player_StartFireDelay(int quiet) {
  LocalPlayer& p = P();
  const WeaponEntry* w = Current();
  // A delay already running is neither restarted nor lengthened, and its sound is not repeated.
  if (!w || p.fireDelay > 0) return;
  p.fireDelay = w->fireDelay;
  const AmmoEntry* ammo = ammo_Entry(w->ammoType);
  if (!quiet && ammo) PlayAtPerson(ammo->cockSound);
}

void player_FillAmmo() {
  LocalPlayer& p = P();
  // The counters belong to ammunition types, so weapons sharing a type share a stock. All are
  // cleared first, because a type the new kit lacks is not written below.
  std::fill(std::begin(p.ready), std::end(p.ready), 0);
  std::fill(std::begin(p.rounds), std::end(p.rounds), 0);
  std::fill(std::begin(p.spares), std::end(p.spares), 0);
  for (int slot : {2, 3, 4, 5, 6, 7, 9}) {
    const AmmoEntry* ammo = KitAmmo(p.kit[slot]);
    if (!ammo) continue;
    const int32_t t = Ammo(*weapon_Entry(p.kit[slot]));
    // The same weapon in both slots adds to the stock instead of setting it again. With 3
    // magazines, slot 6 gives one ready and 2 spares, and slot 7 raises the spares to 5, six in
    // all.
    if (slot == 7 && p.kit[7] == p.kit[6]) {
      p.spares[t] += ammo->magazines;
      continue;
    }
    p.ready[t] = 1;
    p.rounds[t] = ammo->magazineSize;
    // One of the magazines counts as loaded, so one fewer is left as a spare.
    p.spares[t] = ammo->magazines - 1;
  }
  // Extra magazines for each of the two loadout choices that ask for them.
  const int32_t klass = p.lastClass, c = p.loadout[1], d = p.loadout[2];
  // Between 0 and 2: with both choices at 1 and 2 extra magazines a time, the weapon gains 4
  // spares.
  const int extras = (c == 1 ? 1 : 0) + (d == 1 ? 1 : 0);
  for (int slot : {3, 4}) {
    // The second class weapon shares in the extras only for classes 9 and 10.
    if (slot == 4 && klass != 9 && klass != 10) break;
    if (const AmmoEntry* ammo = KitAmmo(p.kit[slot]))
      p.spares[Ammo(*weapon_Entry(p.kit[slot]))] += extras * ammo->extraMagazines;
  }
}

void player_FillSupplies() { player_RefillSpecial(); }

// Restocks weapons 33, 34 and 49 wherever they sit in the kit and leaves the others as they are.
// Values are set, not added, so calling it repeatedly does not pile up ammunition.
void player_RefillSpecial() {
  LocalPlayer& p = P();
  for (int32_t number : p.kit) {
    if (number != 33 && number != 34 && number != 49) continue;
    const AmmoEntry* ammo = KitAmmo(number);
    if (!ammo) continue;
    const int32_t t = Ammo(*weapon_Entry(number));
    p.ready[t] = 1;
    p.rounds[t] = ammo->magazineSize;
    p.spares[t] = ammo->magazines - 1;
  }
}

void player_BuildKit(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  LocalPlayer& p = P();
  // Records outside the table (a hostile or stale loadout byte) give empty slots.
  p.kit[0] = KitWeapon(game_Setup.networkGame && game_Setup.gameType != 0 ? 0 : 19, 0);
  // Slots 1, 8 and 10 come from fixed records, and slot 0 depends only on the game type; the
  // loadout has no say in them.
  p.kit[1] = KitWeapon(2, 0);
  p.kit[2] = KitWeapon(a, 0);
  for (int i = 0; i < 3; ++i) p.kit[3 + i] = KitWeapon(b, i);
  p.kit[6] = KitWeapon(c, 0);
  p.kit[7] = KitWeapon(d, 0);
  p.kit[8] = KitWeapon(21, 1);
  p.kit[9] = KitWeapon(e, 0);
  p.kit[10] = KitWeapon(35, 0);
  // Must come before lastClass is updated. A new class starts at the default zoom, while
  // rebuilding the same class keeps the levels in use.
  if (b != p.lastClass) std::fill(std::begin(p.zoom), std::end(p.zoom), game_Options.defaultZoom);
  p.lastClass = b;
  // Stored in the byte order player_SetLoadout reads, not in parameter order. player_FillAmmo uses
  // these and lastClass for the extra magazines, so it has to run last.
  p.loadout[0] = b, p.loadout[1] = c, p.loadout[2] = d, p.loadout[3] = a, p.loadout[4] = e;
  player_FillAmmo();
}

// Replaces kit and ammunition only. The drawn model and the person's weapon number stay those of
// the old kit until player_SelectWeapon runs.
void player_SetLoadout(const uint8_t* loadout) {
  if (loadout) player_BuildKit(loadout[3], loadout[0], loadout[1], loadout[2], loadout[4]);
}

void player_ToggleUnlimitedAmmo() { P().unlimitedAmmo = !P().unlimitedAmmo; }

// --- Sight and view.

void player_AdjustZoom(int32_t step) {
  LocalPlayer& p = P();
  if (!S().scoped || !S().scoped() || p.currentSlot < 3 || p.currentSlot > 5) return;
  // Weapon 15 goes up to level 15, the others to 10.
  const int32_t top = p.kit[p.currentSlot] == 15 ? 15 : 10;
  const int32_t zoom = std::clamp(p.zoom[p.currentSlot - 3] + step, 0, top);
  // The level is shared by all three class weapons and becomes the default, so it carries over to
  // the next class or mission.
  std::fill(std::begin(p.zoom), std::end(p.zoom), zoom);
  game_Options.defaultZoom = zoom;
}

void player_ToggleSight() {
  const WeaponEntry* w = Current();
  if (w && (w->attributes & kWeaponSightToggle)) P().sightRaised = !P().sightRaised;
}

// Tests the weapon as well as the toggle, since sightRaised stays set when switching to a weapon
// that has no such sight.
int player_SightActive() {
  const WeaponEntry* w = Current();
  return P().sightRaised && w && (w->attributes & kWeaponSightToggle) ? 1 : 0;
}

int32_t player_GetSightValue() {
  const WeaponEntry* w = Current();
  return w ? w->scope : 0;
}

// The offset goes into the upper 16 bits of a 32-bit angle; 0 when the weapon has no detail
// record. The zoom level is the local player's, whichever person is given.
uint32_t player_SightZeroing(const DCB* person) {
  const WeaponEntry* weapon = person ? weapon_Entry(person->weapon) : nullptr;
  const WeaponDetail* detail = weapon ? weapon_Detail(weapon->detail) : nullptr;
  const int32_t level = std::clamp(player_GetZoomLevel(), 0, kSightZoomLevels - 1);
  return detail ? static_cast<uint32_t>(detail->sightOffset[level]) << 16 : 0;
}

// Works out where the gun stands from the person, the weapon's offsets and the present recoil.
// player_GetMuzzlePoint and player_DrawWeapon use the result, so call this before either.
void player_UpdateGunPlacement() {
  LocalPlayer& p = P();
  const DCB* me = p.person;
  const WeaponEntry* w = Current();
  if (!me || !w) return;
  p.gun.heading = me->heading + static_cast<uint32_t>(w->gunAngle[0]);
  p.gun.pitch = me->pitch + static_cast<uint32_t>(w->gunAngle[1]);
  p.gun.roll = me->roll + static_cast<uint32_t>(w->gunAngle[2]);
  // Weapon offsets are in 1/256 of a unit and are multiplied up to 16.16. Recoil is added before
  // the turn below, so it acts along the person's view and not along the world's axes.
  const Vec3 offset{w->gunOffset[0] * 256 + p.kick, w->gunOffset[1] * 256 + p.side, w->gunOffset[2] * 256 + p.lift};
  Mat34 turn;
  mat_FromPlacement(turn, Placement{0, 0, 0, me->heading, me->pitch, 0});
  Vec3 turned;
  mat_RotateVector(turn, offset, &turned);
  p.gun.x = me->x + turned.x;
  p.gun.y = me->y + turned.y;
  // The eye height is added after the turn, so it stays vertical when the person looks up or down.
  p.gun.z = me->z + turned.z + p.eyeHeight;
}

void player_GetMuzzlePoint(int32_t* x, int32_t* y, int32_t* z) {
  const LocalPlayer& p = P();
  const WeaponEntry* w = Current();
  const Mesh* mesh = p.drawnModel ? p.drawnModel->levels[0] : nullptr;
  Vec3 point{0, 0, 0};
  // Without a mesh or a valid muzzle vertex the point stays at zero, and the result is the gun's
  // own origin.
  if (mesh && w && w->muzzleVertex >= 0 && static_cast<size_t>(w->muzzleVertex) < mesh->vertices.size()) {
    const MeshVertex& v = mesh->vertices[static_cast<size_t>(w->muzzleVertex)];
    point = Vec3{v.x * 256, v.y * 256, v.z * 256};
  }
  Mat34 placed;
  mat_FromPlacement(placed, Placement{p.gun.x, p.gun.y, p.gun.z, p.gun.heading, p.gun.pitch, p.gun.roll});
  Vec3 out;
  mat_TransformPoint(placed, point, &out);
  *x = out.x, *y = out.y, *z = out.z;
}

void player_DrawWeapon() {
  LocalPlayer& p = P();
  const DCB* me = p.person;
  const WeaponEntry* w = Current();
  if (!game_Options.showGun || !p.drawnModel || !me || !w || !S().drawPart) return;
  const int32_t t = Ammo(*w);
  // Such a weapon vanishes from the hand once nothing is ready and no spares are left.
  if ((w->attributes & kWeaponHiddenWhenEmpty) && !p.ready[t] && p.spares[t] <= 0) return;
  player_UpdateGunPlacement();
  Mat34 placed;
  mat_FromPlacement(placed, Placement{p.gun.x, p.gun.y, p.gun.z, p.gun.heading, p.gun.pitch, p.gun.roll});
  S().drawPart(p.drawnModel, 0, placed);
  // Two flags on the person each show one extra part of the model at the gun's placement. The
  // counter runs 0, 1, 2 and moves on once for each such part drawn.
  for (const auto& [flag, part] : {std::pair{0x800u, 1}, std::pair{0x1000u, 2}}) {
    if (!(me->flags & flag)) continue;
    S().drawPart(p.drawnModel, part, placed);
    p.flashCounter = (p.flashCounter + 1) % 3;
  }
}

// Fills what a display needs to know of the weapon in hand. Without a weapon everything stays
// zero, `show` included; otherwise `show` starts at 1 and the cases below take it away.
void player_GetWeaponInfo(PlayerWeaponInfo* out) {
  *out = PlayerWeaponInfo{};
  const LocalPlayer& p = P();
  const WeaponEntry* w = Current();
  if (!w) return;
  const int32_t t = Ammo(*w);
  const AmmoEntry* ammo = ammo_Entry(w->ammoType);
  std::snprintf(out->name, sizeof out->name, "%.31s", weapon_Names[w->number].name);
  out->show = 1;
  out->kind = w->group;
  out->spares = p.spares[t];
  out->rounds = p.rounds[t];
  out->ready = p.ready[t];
  out->magazine = ammo ? ammo->magazineSize : 0;
  const bool nothing = out->spares <= 0 && !out->ready;
  switch (w->group) {
    case 1:
      // Hidden during a reload, or when chamber, magazine and spares are all empty.
      if (p.reloadDelay > 0 || (nothing && out->rounds <= 0)) out->show = 0;
      break;
    case 2: case 6: case 7: case 9: case 11: case 13:
      if (p.fireDelay > 0 || nothing) out->show = 0;
      break;
    case 10:
      // The count of fire missions left takes the place of the spares.
      out->spares = S().fireMissionsLeft ? S().fireMissionsLeft() : 0;
      if (out->spares <= 0) out->show = 0;
      break;
    case 12: {
      const int32_t a = p.person ? p.person->animation : 0;
      if (a != 5 && a != 104 && a != 114) out->show = 0;
      break;
    }
    case 8:
      break;
    default:
      // The other groups keep `show` at 1 but have no name to give.
      out->name[0] = 0;
      break;
  }
}

// --- Waypoints and navigation.

DCB* waypoint_Add(int32_t x, int32_t y, const char* name, DCB* sender) {
  // A peer's name is cut to what the DCB holds before anything compares or shows it.
  char bounded[sizeof DCB::name];
  std::snprintf(bounded, sizeof bounded, "%.15s", name ? name : "Unknown");
  // The sender's earlier waypoint of the same name and place is removed first, ignoring case, so a
  // repeated message replaces its entry instead of filling the table.
  DCB* table = world_Table(kWaypoints);
  for (int i = 0; i < kTableSize[kWaypoints]; ++i) {
    DCB& d = table[i];
    if (d.itemIndex && d.attacker == sender && d.x == x && d.y == y &&
        strncasecmp(d.name, bounded, sizeof bounded) == 0)
      dcb_Remove(&d);
  }
  const int32_t index = itemdef_FindById(kWaypointItem);
  if (index <= 0 || index >= itemdef_Count()) return nullptr;
  DCB* slot = nullptr;
  for (int i = 0; i < kTableSize[kWaypoints] && !slot; ++i)
    if (!table[i].itemIndex) slot = table + i;
  // With the table full there is no new waypoint, though an identical old one has just been freed
  // and would have left room.
  if (!slot) return nullptr;
  dcb_EnableItemType(index);
  ItemDef* def = &itemdef_Table()[index];
  *slot = DCB{};
  slot->itemIndex = index;
  slot->itemDef = def;
  slot->model = def->model;
  slot->x = x, slot->y = y;
  slot->z = S().groundHeight ? S().groundHeight(x, y) : 0;
  std::memcpy(slot->name, bounded, sizeof bounded);
  slot->attacker = sender;
  slot->team = 0;
  slot->spawnNumber = 3;
  slot->mapIconKind = dcb_MapIconKind(*slot);
  // The table's count is the highest slot used plus one, not the number of waypoints: filling slot
  // 4 makes it at least 5, and filling a gap lower down leaves it alone.
  const int32_t used = static_cast<int32_t>(slot - table) + 1;
  world_Tables.count[kWaypoints] = std::max(world_Tables.count[kWaypoints], used);
  // The player's own waypoints are not announced.
  if (sender != P().person && S().addSystemLine) {
    char line[96];
    std::snprintf(line, sizeof line, "Waypoint \"%s\" received from %.15s.", bounded, sender ? sender->name : "Unknown");
    S().addSystemLine(line, -1);
  }
  return slot;
}

void player_CycleNav(int32_t direction) {
  NavList& n = P().nav;
  DCB* next = SearchNav(direction, [](const DCB& d) { return d.itemDef != nullptr; });
  if (next) {
    n.current = next;
  } else {
    // No entry has an item definition any more, so the list is emptied.
    n.count = 0;
    n.current = nullptr;
  }
}

// Like player_CycleNav but limited to the objectives of the game type. When none is found the
// current entry stays and the list is kept.
void player_CycleObjective(int32_t direction) {
  const DCB* me = P().person;
  if (!me) return;
  const int32_t type = game_Setup.gameType;
  DCB* next = nullptr;
  if (type == 5) {
    const int32_t wanted = me->team == 1 ? 4035 : 4036;
    next = SearchNav(direction, [&](const DCB& d) { return d.itemDef && d.itemDef->id == wanted; });
  } else if (type == 6 || type == 7) {
    const int32_t other = me->team == 1 ? 2 : 1;
    next = SearchNav(direction, [&](const DCB& d) {
      return d.itemDef && (d.itemDef->attribBits & kAttribSearchDestroy) && d.team == other;
    });
  }
  if (next) P().nav.current = next;
}

void player_SetNavCurrent(DCB* entry) {
  const DCB* me = P().person;
  // A player of another team cannot be made the current entry; null is accepted and clears it.
  if (entry && (entry->flags & kDcbPlayer) && me && entry->team != me->team) return;
  P().nav.current = entry;
}

DCB* player_FindNearestFlag() {
  const int32_t type = game_Setup.gameType;
  const DCB* me = P().person;
  if ((type != 5 && type != 8) || !me) return nullptr;
  static constexpr int32_t kTeamFlags[] = {4043, 4044, 4137, 4136};
  if (me->team < 1 || me->team > 4) return nullptr;
  const int32_t wanted = kTeamFlags[me->team - 1];
  NavList& n = P().nav;
  // Above any distance the square root below can give, which is at most 46340, so the first
  // matching flag is taken.
  int64_t best = 4194304;
  DCB* nearest = nullptr;
  for (int i = 0; i < std::clamp(n.count, 0, kNavListMax); ++i) {
    DCB* d = n.entries[i];
    if (!d || !d->itemDef || d->itemDef->id != wanted) continue;
    // Reduced to whole units before squaring: 30 and 40 units give 2500, then 50. The sum is
    // capped to fit 32 bits, so flags beyond about 46340 units tie and the first listed wins.
    const int64_t dx = (int64_t{d->x} - me->x) >> 16, dy = (int64_t{d->y} - me->y) >> 16;
    const int64_t distance = math_Sqrt(static_cast<int32_t>(std::min<int64_t>(dx * dx + dy * dy, INT32_MAX)));
    if (distance < best) best = distance, nearest = d;
  }
  // Finding the flag also makes it the current navigation entry; without one, the current entry
  // stays.
  if (nearest) n.current = nearest;
  return nearest;
}

void player_NextSquadMember() {
  LocalPlayer& p = P();
  const DCB* me = p.person;
  if (!me) return;
  DCB* organics = world_Table(kOrganics);
  const int count = std::clamp(world_Tables.count[kOrganics], 0, kTableSize[kOrganics]);
  // Starts after the person followed now, or at the first slot when nobody in the table is
  // followed.
  const int after = p.followed && p.followed >= organics && p.followed < organics + count
                        ? static_cast<int>(p.followed - organics) + 1
                        : 0;
  p.followed = nullptr;
  for (int k = 0; k < count; ++k) {
    // Wraps round and ends with the one followed before: with 5 persons and number 3 followed, the
    // order is 4, 0, 1, 2, 3. An empty table never gets here, so the remainder is not taken by
    // zero. If nobody fits, `followed` stays null.
    DCB& d = organics[(after + k) % count];
    if (d.itemIndex && d.itemDef && d.team == me->team && (d.itemDef->attribBits & kAttribFo) &&
        !(d.flags & kDcbOutOfWorld)) {
      p.followed = &d;
      return;
    }
  }
}

void nav_Clear() {
  P().nav.count = 0;
  P().nav.current = nullptr;
  g_bases = BaseList{};
}

// Entries beyond kNavListMax are dropped. A given name is written into the object itself, cut to
// 15 characters, and so shows wherever the object's name is used.
void nav_Add(DCB* object, const char* name) {
  NavList& n = P().nav;
  if (!object || n.count < 0 || n.count >= kNavListMax) return;
  if (name && name[0]) std::snprintf(object->name, sizeof object->name, "%.15s", name);
  n.entries[n.count++] = object;
}

void nav_AddBase(DCB* base) {
  if (base && g_bases.count < kBaseListMax) g_bases.entries[g_bases.count++] = base;
}

// Stand-in: no fire-mission aim yet; the navigation has none to report.
int player_AimInProgress() { return 0; }
void player_GetAimPoint(int32_t* x, int32_t* y) { *x = *y = 0; }

// The view returns to following the player's own person, which is null if none was found.
void player_ClearDeathView() {
  LocalPlayer& p = P();
  p.observerView = 0;
  p.followed = p.person;
}

void player_KeepPlacedObject(DCB* item) { player_RecordThrown(item, item ? item->heading : 0, item ? item->pitch : 0); }

// Sets the object the camera follows and its starting angles. player_Controls limits the pitch in
// its next step, and drops the link if the object's `attacker` is not this person.
void player_RecordThrown(DCB* dcb, uint32_t heading, uint32_t pitch) {
  LocalPlayer& p = P();
  p.camera = dcb;
  p.cameraHeading = heading;
  p.cameraPitch = static_cast<int32_t>(pitch);
}

DCB* player_ThrownLink() { return P().camera; }
void player_ClearThrownLink() { P().camera = nullptr; }

}  // namespace ks2
