// Server administration: who may play on this host. Each joining player gets
// a verdict; the operator kicks and bans players (the ban list lives in
// "banned.txt" across runs); players whose terrain maps or weapon tables
// differ from the server's, who keep killing their own side or who stay
// dead too long are punted (kicked with a reason), and the punts are kept
// in a list the operator can write to "punt.log".
//
// Addresses here are IPv4 addresses with the first number of the dotted
// form in the lowest byte, as the ban file and the punt records hold them;
// the transport's host-order answer is turned round once where it is taken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks2 {

struct MsgJoinRequest;
struct MsgWeaponAnswer;
struct MsgAmmoAnswer;

inline constexpr int kBanListMax = 512;
inline constexpr int kBanNameSize = 16;
inline constexpr int kPuntListSize = 256;
inline constexpr const char* kBanFileName = "banned.txt";
inline constexpr const char* kPuntLogName = "punt.log";

struct BanList {
  uint32_t address[kBanListMax];
  char name[kBanListMax][kBanNameSize];
  int32_t count;
  int32_t changed;  // set by a ban, cleared when the list is loaded
};
extern BanList server_Bans;

// Punt reasons.
enum PuntReason : uint8_t {
  kPuntNone = 0,
  kPuntWeaponAmmo = 1,
  kPuntWeaponDelay = 2,
  kPuntWeaponScope = 3,
  kPuntWeaponAttributes = 4,
  kPuntClipSize = 5,
  kPuntKilling = 6,
  kPuntDeadTooLong = 7,
  kPuntFirstMap = 8,  // 8-15: the colour, height, character, detail colour,
  kPuntLastMap = 15,  // detail height, water and sky maps and the sky gradient
};
const char* server_PuntReasonText(int reason);

struct PuntRecord {
  uint8_t reason;  // 0 an empty record
  uint8_t zero[3];
  int32_t time;    // seconds since 1 January 1970
  char name[32];
  uint32_t address;
  int32_t playerValue;
  int32_t serverValue;
  char fileName[16];     // the map file (reasons 8-15)
  char missionFile[32];
};
static_assert(sizeof(PuntRecord) == 100);

struct PuntState {
  PuntRecord list[kPuntListSize];  // newest first
  PuntRecord last;                 // the newest punt, reason 7 too
  int32_t weaponCount;             // reasons 1-4 and any other
  int32_t clipCount;               // reason 5
  int32_t killingCount;            // reason 6
  int32_t deadCount;               // reason 7
  int32_t mapCounts[8];            // reasons 8-15
  int32_t mapTotal;
};
extern PuntState server_Punts;

// The ban list. Loading starts afresh (a missing or unreadable file leaves
// it empty); writing happens only when a ban changed a non-empty list. The
// named-file forms are for tests and tools; the others use kBanFileName in
// the working folder.
void server_LoadBanList();
void server_WriteBanList();
void server_ReadBanFile(const char* name);
bool server_WriteBanFile(const char* name);
// Appends an entry, dropping the oldest when the list is full.
void server_AddBan(uint32_t address, const char* name);
// A known address (not 0) or exact name (not the "?" of a name too long to
// keep) in the list.
bool server_IsBanned(uint32_t address, const char* name);

// The player's address in the list's byte order; 0 when the transport
// knows none.
uint32_t server_PlayerAddress(int slot);

// The operator's commands and the watches.
void server_BanPlayer(int slot);
void server_KickPlayer(int slot);
// Answers message 34 with message 35; an accepted player goes to state 0.
// Returns the verdict.
int32_t server_JoinVerdict(int slot, const MsgJoinRequest& request);
void server_PuntPlayer(int slot, int reason, int32_t playerValue, int32_t serverValue);
void server_ClearPunts();
// The eight check values of message 11.
void server_CheckTerrainValues(int slot, const uint32_t* checks);
// Every 311 steps: message 75 or 77 (in turn) to every player in the game.
void server_SendIntegrityCheck();
// The answers to 75 and 77.
void server_CheckWeaponAnswer(int slot, const MsgWeaponAnswer& answer);
void server_CheckAmmoAnswer(int slot, const MsgAmmoAnswer& answer);
void server_ToggleLock();
void server_ShowPuntCounts();
void server_WritePuntLog();
bool server_WritePuntFile(const char* name);
// Flushes of delay for every queued message (0-100; others change nothing).
void server_SetDelay(int32_t flushes);

}  // namespace ks2
