/*
 * Binds the handler names in the menu resource file to routines through one constant table of name
 * and pointer pairs. While the buttons are loaded, MNU_FUNCLOOKUP turns each handler name into a
 * pointer that is kept in the button. Several rows may share a routine: both grenade rows lead to
 * cg_Grenade, and opt_Title reuses cs_Title. The table has a fixed length, so adding a row means
 * raising kMenuHandlerRows as well; a row too many does not compile, and a row too few leaves an
 * entry with an empty name and a null routine.
 */
#include <cctype>

#include "shooter/menus/briefing.h"
#include "shooter/menus/campaign.h"
#include "shooter/menus/changegear.h"
#include "shooter/menus/choosesoldier.h"
#include "shooter/menus/credits.h"
#include "shooter/menus/hostoptions.h"
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/multiplayer.h"
#include "shooter/menus/options.h"
#include "shooter/menus/quickmission.h"
#include "shooter/menus/skyrook.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"

namespace ks2 {

// A placeholder that ignores its button and event and returns 0. It differs from the "NULL" row,
// which yields a null pointer: MNU_LOADBUTTONS refuses a custom-drawn button (flag G) without a
// handler, while a button bound to this routine passes that check and is loaded. Such a button
// then paints nothing of its own, since its draw events end here. In the table it stands behind
// tg_DefaultGear and the left and right rows of tg_A1, tg_A2, tg_C1 and tg_C2; binding one of them
// to a real routine only means replacing the pointer in its row.
int32_t mnu_EmptyHandler(MenuButton*, int32_t) { return 0; }

// Every handler a button of "ks2.mnu" can name, by screen. The screens that
// have not landed yet leave their rows on the empty routine.
const MenuHandlerRow mnu_HandlerTable[kMenuHandlerRows] = {
    {"NULL", nullptr},
    {"mm_Border", mm_Border}, {"mm_Rect", mm_Rect}, {"mm_ShadeRect", mm_ShadeRect},
    {"mm_BlackRect", mm_BlackRect}, {"mm_QuickMission", mm_QuickMission}, {"mm_Campaign", mm_Campaign},
    {"mm_Skyrook", mm_Skyrook}, {"mm_Multiplayer", mm_Multiplayer}, {"mm_Options", mm_Options},
    {"mm_NewSoldier", mm_NewSoldier}, {"mm_Credits", mm_Credits}, {"mm_Update", mm_Update},
    {"mm_Quit", mm_Quit}, {"mm_Title", mm_Title},
    {"cs_MainMenu", cs_MainMenu}, {"cs_Title", cs_Title}, {"cs_GetName", cs_GetName},
    {"cs_DeleteSoldier", cs_DeleteSoldier}, {"cs_EditName", cs_EditName}, {"cs_ExitGame", cs_ExitGame},
    {"cs_PrevFace", cs_PrevFace}, {"cs_NextFace", cs_NextFace}, {"cs_PrevFlag", cs_PrevFlag},
    {"cs_NextFlag", cs_NextFlag},
    {"mp_Back", mp_Back}, {"mp_ExitGame", mp_ExitGame}, {"mp_Join", mp_Join},
    {"mp_Host", mp_Host},
    {"jm_CTLeft", jm_CTLeft}, {"jm_CTRight", jm_CTRight}, {"jm_TPLeft", jm_TPLeft},
    {"jm_TPRight", jm_TPRight}, {"jm_GamePassword", jm_GamePassword}, {"jm_SquadPassword", jm_SquadPassword},
    {"jm_ChangeGear", jm_ChangeGear}, {"jm_Search", jm_Search}, {"jm_Join", jm_Join},
    {"jm_Back", jm_Back}, {"jm_ExitGame", jm_ExitGame}, {"jm_SelectSession", jm_SelectSession},
    {"hm_Back", hm_Back}, {"hm_HostOptions", hm_HostOptions}, {"hm_ExitGame", hm_ExitGame},
    {"hm_GameName", hm_GameName}, {"hm_GamePassword", hm_GamePassword}, {"hm_Country", hm_Country},
    {"hm_GameType", hm_GameType}, {"hm_CTLeft", hm_CTLeft}, {"hm_CTRight", hm_CTRight},
    {"hm_STLeft", hm_STLeft}, {"hm_STRight", hm_STRight}, {"hm_NTLeft", hm_NTLeft},
    {"hm_NTRight", hm_NTRight}, {"hm_SelectMap", hm_SelectMap}, {"hm_MapSlide", hm_MapSlide},
    {"hm_MapUp", hm_MapUp}, {"hm_MapDown", hm_MapDown}, {"hm_ChangeGear", hm_ChangeGear},
    {"ho_StartHosting", ho_StartHosting}, {"ho_Back", ho_Back}, {"ho_ExitGame", ho_ExitGame},
    {"ho_PrevPage", ho_PrevPage}, {"ho_NextPage", ho_NextPage},
    {"ho1_TSToggle", ho1_TSToggle}, {"ho1_FFToggle", ho1_FFToggle}, {"ho1_FWToggle", ho1_FWToggle},
    {"ho1_FTToggle", ho1_FTToggle}, {"ho1_GPSToggle", ho1_GPSToggle}, {"ho1_TLLeft", ho1_TLLeft},
    {"ho1_TLRight", ho1_TLRight}, {"ho1_TLEdit", ho1_TLEdit}, {"ho1_SPBlue", ho1_SPBlue},
    {"ho1_SPRed", ho1_SPRed}, {"ho1_SPYellow", ho1_SPYellow}, {"ho1_SPViolet", ho1_SPViolet},
    {"ho2_TLLeft", ho2_TLLeft}, {"ho2_TLRight", ho2_TLRight}, {"ho2_TLEdit", ho2_TLEdit},
    {"ho2_SLLeft", ho2_SLLeft}, {"ho2_SLRight", ho2_SLRight}, {"ho2_SLEdit", ho2_SLEdit},
    {"ho2_KTLeft", ho2_KTLeft}, {"ho2_KTRight", ho2_KTRight}, {"ho2_KTEdit", ho2_KTEdit},
    {"ho3_MPLeft", ho3_MPLeft}, {"ho3_MPRight", ho3_MPRight}, {"ho3_MPEdit", ho3_MPEdit},
    {"ho3_SDLeft", ho3_SDLeft}, {"ho3_SDRight", ho3_SDRight}, {"ho3_SDEdit", ho3_SDEdit},
    {"ho3_RPLeft", ho3_RPLeft}, {"ho3_RPRight", ho3_RPRight}, {"ho3_TRToggle", ho3_TRToggle},
    {"ho3_TBLeft", ho3_TBLeft}, {"ho3_TBRight", ho3_TBRight}, {"ho3_TBEdit", ho3_TBEdit},
    {"ho3_DBToggle", ho3_DBToggle}, {"ho3_DMToggle", ho3_DMToggle},
    {"cg_Back", cg_Back}, {"cg_ExitGame", cg_ExitGame}, {"cg_DefaultGear", cg_DefaultGear},
    {"cg_TeamGear", cg_TeamGear}, {"cg_MissionBrief", cg_MissionBrief}, {"cg_PWLeft", cg_PWLeft},
    {"cg_PWRight", cg_PWRight}, {"cg_SWLeft", cg_SWLeft}, {"cg_SWRight", cg_SWRight},
    {"cg_SALeft", cg_SALeft}, {"cg_SARight", cg_SARight}, {"cg_AGLeft", cg_AGLeft},
    {"cg_AGRight", cg_AGRight}, {"cg_GNLeft", cg_Grenade}, {"cg_GNRight", cg_Grenade},
    {"cg_StartMission", cg_StartMission},
    {"tg_Back", tg_Back}, {"tg_ExitGame", tg_ExitGame}, {"tg_DefaultGear", mnu_EmptyHandler},
    {"tg_ChangeGear", tg_ChangeGear}, {"tg_MissionBrief", tg_MissionBrief}, {"tg_A1Left", mnu_EmptyHandler},
    {"tg_A1Right", mnu_EmptyHandler}, {"tg_A2Left", mnu_EmptyHandler}, {"tg_A2Right", mnu_EmptyHandler},
    {"tg_C1Left", mnu_EmptyHandler}, {"tg_C1Right", mnu_EmptyHandler}, {"tg_C2Left", mnu_EmptyHandler},
    {"tg_C2Right", mnu_EmptyHandler},
    {"opt_NextPage", opt_NextPage}, {"opt_PrevPage", opt_PrevPage}, {"opt_Cancel", opt_Cancel},
    {"opt_Accept", opt_Accept}, {"opt_Title", cs_Title}, {"opt_ExitGame", opt_ExitGame},
    {"opt1_MSLeft", opt1_MSLeft}, {"opt1_MSRight", opt1_MSRight}, {"opt1_FMChange", opt1_FMChange},
    {"opt1_SSLeft", opt1_SSLeft}, {"opt1_SSRight", opt1_SSRight}, {"opt1_DRLeft", opt1_DRLeft},
    {"opt1_DRRight", opt1_DRRight}, {"opt1_RSLeft", opt1_RSLeft}, {"opt1_RSRight", opt1_RSRight},
    {"opt1_TUChange", opt1_TUChange}, {"opt1_FXLeft", opt1_FXLeft}, {"opt1_FXRight", opt1_FXRight},
    {"opt1_MVLeft", opt1_MVLeft}, {"opt1_MVRight", opt1_MVRight}, {"opt1_MVSlide", opt1_MVSlide},
    {"opt1_DVLeft", opt1_DVLeft}, {"opt1_DVRight", opt1_DVRight},
    {"opt2_ScrollTo", opt2_ScrollTo}, {"opt2_ScrollUp", opt2_ScrollUp}, {"opt2_ScrollDn", opt2_ScrollDn},
    {"opt2_KeyMap", opt2_KeyMap}, {"opt2_DeleteKey", opt2_DeleteKey}, {"opt2_Defaults", opt2_Defaults},
    {"opt2_Revert", opt2_Revert},
    {"opt3_AILeft", opt3_AIChange}, {"opt3_AIRight", opt3_AIChange}, {"opt3_SMLeft", opt3_SMChange},
    {"opt3_SMRight", opt3_SMChange}, {"opt3_TRLeft", opt3_TRChange}, {"opt3_TRRight", opt3_TRChange},
    {"opt3_FFLeft", opt3_FFChange}, {"opt3_FFRight", opt3_FFChange}, {"opt3_GPLeft", opt3_GPLeft},
    {"opt3_GPRight", opt3_GPRight}, {"opt3_WNLeft", opt3_WNLeft}, {"opt3_WNRight", opt3_WNRight},
    {"opt4_Explain", opt4_Explain}, {"opt4_VNToggle", opt4_VNToggle}, {"opt4_RVLeft", opt4_RVLeft},
    {"opt4_RVRight", opt4_RVRight}, {"opt4_RVSlide", opt4_RVSlide}, {"opt4_Level", opt4_Level},
    {"opt4_DMToggle", opt4_DMToggle}, {"opt4_ALLeft", opt4_ALLeft}, {"opt4_ALRight", opt4_ALRight},
    {"opt4_ALSlide", opt4_ALSlide}, {"opt4_MOToggle", opt4_MOToggle},
    {"qm_Back", qm_Back}, {"qm_MissionBriefing", qm_MissionBriefing}, {"qm_SelMis", qm_SelMis},
    {"qm_ScrollUp", qm_ScrollUp}, {"qm_ScrollDown", qm_ScrollDown}, {"qm_Slide", qm_Slide},
    {"qm_ExitGame", qm_ExitGame}, {"qm_Brief", qm_Brief},
    {"ca_Back", ca_Back}, {"ca_ExitGame", ca_ExitGame}, {"ca_MissionBriefing", ca_MissionBriefing},
    {"ca_DrawRegion", ca_DrawRegion}, {"ca_ChooseMission", ca_ChooseMission}, {"ca_ChooseRegion", ca_ChooseRegion},
    {"ca_ChooseCampaign", ca_ChooseCampaign}, {"ca_CampaignBrief", ca_CampaignBrief},
    {"sk_Back", sk_Back}, {"sk_Title", sk_Title}, {"sk_Pagelet", sk_Pagelet},
    {"sk_ExitGame", sk_ExitGame}, {"sk_ScrollUp", sk_ScrollUp}, {"sk_ScrollDn", sk_ScrollDn},
    {"cr_Back", cr_Back}, {"cr_ExitGame", cr_ExitGame}, {"cr_ScriptRender", cr_ScriptRender},
    {"mb_Back", mb_Back}, {"mb_StartMission", mb_StartMission}, {"mb_ExitGame", mb_ExitGame},
    {"mb_ChangeGear", mb_ChangeGear}, {"mb_TeamGear", mb_TeamGear}, {"mb_Replay", mb_Replay},
    {"mb_TextBrief", mb_TextBrief}, {"mb_Map", mb_Map}, {"mb_MapDown", mb_MapDown},
    {"mb_MapUp", mb_MapUp}, {"mb_MapLeft", mb_MapLeft}, {"mb_MapRight", mb_MapRight},
    {"mb_BriefDown", mb_BriefDown}, {"mb_BriefUp", mb_BriefUp}, {"mb_MapCenter", mb_MapCenter},
    {"mb_MapHSlide", mb_MapHSlide}, {"mb_MapVSlide", mb_MapVSlide},
};

// Walks the table from the top and compares without regard to case, so "CS_title" finds cs_Title.
// The search does not need the rows sorted; if a name stood in two rows, the upper one would win.
// A null result has three causes that the caller cannot tell apart: a null name, the name "NULL",
// and a name that is not in the table. A misspelt handler in the resource file therefore loads as
// a button without a routine, unless flag G makes MNU_LOADBUTTONS refuse it and log an error.
MenuHandler MNU_FUNCLOOKUP(const char* name) {
  if (!name) return nullptr;
  for (const MenuHandlerRow& row : mnu_HandlerTable) {
    const char* a = row.name;
    const char* b = name;
    // Testing only the row's character for the end is enough: when `name` ends first, its
    // terminator differs from the row's character and the loop stops before reading past it. The
    // casts to unsigned char are needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can become.
    while (*a && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
      ++a;
      ++b;
    }
    // Both strings must have ended, or a prefix would count as a match. Searching "mb_MapDown"
    // reaches the row "mb_Map" first: the loop stops with the row at its end but the name at 'D',
    // so the search goes on to the longer row.
    if (*a == '\0' && *b == '\0') return row.routine;
  }
  return nullptr;
}

}  // namespace ks2
