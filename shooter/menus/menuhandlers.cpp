#include <cctype>

#include "shooter/menus/choosesoldier.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/standins_menus.h"

namespace ks2 {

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
    {"mp_Back", mnu_EmptyHandler}, {"mp_ExitGame", mnu_EmptyHandler}, {"mp_Join", mnu_EmptyHandler},
    {"mp_Host", mnu_EmptyHandler},
    {"jm_CTLeft", mnu_EmptyHandler}, {"jm_CTRight", mnu_EmptyHandler}, {"jm_TPLeft", mnu_EmptyHandler},
    {"jm_TPRight", mnu_EmptyHandler}, {"jm_GamePassword", mnu_EmptyHandler}, {"jm_SquadPassword", mnu_EmptyHandler},
    {"jm_ChangeGear", mnu_EmptyHandler}, {"jm_Search", mnu_EmptyHandler}, {"jm_Join", mnu_EmptyHandler},
    {"jm_Back", mnu_EmptyHandler}, {"jm_ExitGame", mnu_EmptyHandler}, {"jm_SelectSession", mnu_EmptyHandler},
    {"hm_Back", mnu_EmptyHandler}, {"hm_HostOptions", mnu_EmptyHandler}, {"hm_ExitGame", mnu_EmptyHandler},
    {"hm_GameName", mnu_EmptyHandler}, {"hm_GamePassword", mnu_EmptyHandler}, {"hm_Country", mnu_EmptyHandler},
    {"hm_GameType", mnu_EmptyHandler}, {"hm_CTLeft", mnu_EmptyHandler}, {"hm_CTRight", mnu_EmptyHandler},
    {"hm_STLeft", mnu_EmptyHandler}, {"hm_STRight", mnu_EmptyHandler}, {"hm_NTLeft", mnu_EmptyHandler},
    {"hm_NTRight", mnu_EmptyHandler}, {"hm_SelectMap", mnu_EmptyHandler}, {"hm_MapSlide", mnu_EmptyHandler},
    {"hm_MapUp", mnu_EmptyHandler}, {"hm_MapDown", mnu_EmptyHandler}, {"hm_ChangeGear", mnu_EmptyHandler},
    {"ho_StartHosting", mnu_EmptyHandler}, {"ho_Back", mnu_EmptyHandler}, {"ho_ExitGame", mnu_EmptyHandler},
    {"ho_PrevPage", mnu_EmptyHandler}, {"ho_NextPage", mnu_EmptyHandler},
    {"ho1_TSToggle", mnu_EmptyHandler}, {"ho1_FFToggle", mnu_EmptyHandler}, {"ho1_FWToggle", mnu_EmptyHandler},
    {"ho1_FTToggle", mnu_EmptyHandler}, {"ho1_GPSToggle", mnu_EmptyHandler}, {"ho1_TLLeft", mnu_EmptyHandler},
    {"ho1_TLRight", mnu_EmptyHandler}, {"ho1_TLEdit", mnu_EmptyHandler}, {"ho1_SPBlue", mnu_EmptyHandler},
    {"ho1_SPRed", mnu_EmptyHandler}, {"ho1_SPYellow", mnu_EmptyHandler}, {"ho1_SPViolet", mnu_EmptyHandler},
    {"ho2_TLLeft", mnu_EmptyHandler}, {"ho2_TLRight", mnu_EmptyHandler}, {"ho2_TLEdit", mnu_EmptyHandler},
    {"ho2_SLLeft", mnu_EmptyHandler}, {"ho2_SLRight", mnu_EmptyHandler}, {"ho2_SLEdit", mnu_EmptyHandler},
    {"ho2_KTLeft", mnu_EmptyHandler}, {"ho2_KTRight", mnu_EmptyHandler}, {"ho2_KTEdit", mnu_EmptyHandler},
    {"ho3_MPLeft", mnu_EmptyHandler}, {"ho3_MPRight", mnu_EmptyHandler}, {"ho3_MPEdit", mnu_EmptyHandler},
    {"ho3_SDLeft", mnu_EmptyHandler}, {"ho3_SDRight", mnu_EmptyHandler}, {"ho3_SDEdit", mnu_EmptyHandler},
    {"ho3_RPLeft", mnu_EmptyHandler}, {"ho3_RPRight", mnu_EmptyHandler}, {"ho3_TRToggle", mnu_EmptyHandler},
    {"ho3_TBLeft", mnu_EmptyHandler}, {"ho3_TBRight", mnu_EmptyHandler}, {"ho3_TBEdit", mnu_EmptyHandler},
    {"ho3_DBToggle", mnu_EmptyHandler}, {"ho3_DMToggle", mnu_EmptyHandler},
    {"cg_Back", mnu_EmptyHandler}, {"cg_ExitGame", mnu_EmptyHandler}, {"cg_DefaultGear", mnu_EmptyHandler},
    {"cg_TeamGear", mnu_EmptyHandler}, {"cg_MissionBrief", mnu_EmptyHandler}, {"cg_PWLeft", mnu_EmptyHandler},
    {"cg_PWRight", mnu_EmptyHandler}, {"cg_SWLeft", mnu_EmptyHandler}, {"cg_SWRight", mnu_EmptyHandler},
    {"cg_SALeft", mnu_EmptyHandler}, {"cg_SARight", mnu_EmptyHandler}, {"cg_AGLeft", mnu_EmptyHandler},
    {"cg_AGRight", mnu_EmptyHandler}, {"cg_GNLeft", mnu_EmptyHandler}, {"cg_GNRight", mnu_EmptyHandler},
    {"cg_StartMission", mnu_EmptyHandler},
    {"tg_Back", mnu_EmptyHandler}, {"tg_ExitGame", mnu_EmptyHandler}, {"tg_DefaultGear", mnu_EmptyHandler},
    {"tg_ChangeGear", mnu_EmptyHandler}, {"tg_MissionBrief", mnu_EmptyHandler}, {"tg_A1Left", mnu_EmptyHandler},
    {"tg_A1Right", mnu_EmptyHandler}, {"tg_A2Left", mnu_EmptyHandler}, {"tg_A2Right", mnu_EmptyHandler},
    {"tg_C1Left", mnu_EmptyHandler}, {"tg_C1Right", mnu_EmptyHandler}, {"tg_C2Left", mnu_EmptyHandler},
    {"tg_C2Right", mnu_EmptyHandler},
    {"opt_NextPage", mnu_EmptyHandler}, {"opt_PrevPage", mnu_EmptyHandler}, {"opt_Cancel", mnu_EmptyHandler},
    {"opt_Accept", mnu_EmptyHandler}, {"opt_Title", mnu_EmptyHandler}, {"opt_ExitGame", mnu_EmptyHandler},
    {"opt1_MSLeft", mnu_EmptyHandler}, {"opt1_MSRight", mnu_EmptyHandler}, {"opt1_FMChange", mnu_EmptyHandler},
    {"opt1_SSLeft", mnu_EmptyHandler}, {"opt1_SSRight", mnu_EmptyHandler}, {"opt1_DRLeft", mnu_EmptyHandler},
    {"opt1_DRRight", mnu_EmptyHandler}, {"opt1_RSLeft", mnu_EmptyHandler}, {"opt1_RSRight", mnu_EmptyHandler},
    {"opt1_TUChange", mnu_EmptyHandler}, {"opt1_FXLeft", mnu_EmptyHandler}, {"opt1_FXRight", mnu_EmptyHandler},
    {"opt1_MVLeft", mnu_EmptyHandler}, {"opt1_MVRight", mnu_EmptyHandler}, {"opt1_MVSlide", mnu_EmptyHandler},
    {"opt1_DVLeft", mnu_EmptyHandler}, {"opt1_DVRight", mnu_EmptyHandler},
    {"opt2_ScrollTo", mnu_EmptyHandler}, {"opt2_ScrollUp", mnu_EmptyHandler}, {"opt2_ScrollDn", mnu_EmptyHandler},
    {"opt2_KeyMap", mnu_EmptyHandler}, {"opt2_DeleteKey", mnu_EmptyHandler}, {"opt2_Defaults", mnu_EmptyHandler},
    {"opt2_Revert", mnu_EmptyHandler},
    {"opt3_AILeft", mnu_EmptyHandler}, {"opt3_AIRight", mnu_EmptyHandler}, {"opt3_SMLeft", mnu_EmptyHandler},
    {"opt3_SMRight", mnu_EmptyHandler}, {"opt3_TRLeft", mnu_EmptyHandler}, {"opt3_TRRight", mnu_EmptyHandler},
    {"opt3_FFLeft", mnu_EmptyHandler}, {"opt3_FFRight", mnu_EmptyHandler}, {"opt3_GPLeft", mnu_EmptyHandler},
    {"opt3_GPRight", mnu_EmptyHandler}, {"opt3_WNLeft", mnu_EmptyHandler}, {"opt3_WNRight", mnu_EmptyHandler},
    {"opt4_Explain", mnu_EmptyHandler}, {"opt4_VNToggle", mnu_EmptyHandler}, {"opt4_RVLeft", mnu_EmptyHandler},
    {"opt4_RVRight", mnu_EmptyHandler}, {"opt4_RVSlide", mnu_EmptyHandler}, {"opt4_Level", mnu_EmptyHandler},
    {"opt4_DMToggle", mnu_EmptyHandler}, {"opt4_ALLeft", mnu_EmptyHandler}, {"opt4_ALRight", mnu_EmptyHandler},
    {"opt4_ALSlide", mnu_EmptyHandler}, {"opt4_MOToggle", mnu_EmptyHandler},
    {"qm_Back", mnu_EmptyHandler}, {"qm_MissionBriefing", mnu_EmptyHandler}, {"qm_SelMis", mnu_EmptyHandler},
    {"qm_ScrollUp", mnu_EmptyHandler}, {"qm_ScrollDown", mnu_EmptyHandler}, {"qm_Slide", mnu_EmptyHandler},
    {"qm_ExitGame", mnu_EmptyHandler}, {"qm_Brief", mnu_EmptyHandler},
    {"ca_Back", mnu_EmptyHandler}, {"ca_ExitGame", mnu_EmptyHandler}, {"ca_MissionBriefing", mnu_EmptyHandler},
    {"ca_DrawRegion", mnu_EmptyHandler}, {"ca_ChooseMission", mnu_EmptyHandler}, {"ca_ChooseRegion", mnu_EmptyHandler},
    {"ca_ChooseCampaign", mnu_EmptyHandler}, {"ca_CampaignBrief", mnu_EmptyHandler},
    {"sk_Back", mnu_EmptyHandler}, {"sk_Title", mnu_EmptyHandler}, {"sk_Pagelet", mnu_EmptyHandler},
    {"sk_ExitGame", mnu_EmptyHandler}, {"sk_ScrollUp", mnu_EmptyHandler}, {"sk_ScrollDn", mnu_EmptyHandler},
    {"cr_Back", mnu_EmptyHandler}, {"cr_ExitGame", mnu_EmptyHandler}, {"cr_ScriptRender", mnu_EmptyHandler},
    {"mb_Back", mnu_EmptyHandler}, {"mb_StartMission", mnu_EmptyHandler}, {"mb_ExitGame", mnu_EmptyHandler},
    {"mb_ChangeGear", mnu_EmptyHandler}, {"mb_TeamGear", mnu_EmptyHandler}, {"mb_Replay", mnu_EmptyHandler},
    {"mb_TextBrief", mnu_EmptyHandler}, {"mb_Map", mnu_EmptyHandler}, {"mb_MapDown", mnu_EmptyHandler},
    {"mb_MapUp", mnu_EmptyHandler}, {"mb_MapLeft", mnu_EmptyHandler}, {"mb_MapRight", mnu_EmptyHandler},
    {"mb_BriefDown", mnu_EmptyHandler}, {"mb_BriefUp", mnu_EmptyHandler}, {"mb_MapCenter", mnu_EmptyHandler},
    {"mb_MapHSlide", mnu_EmptyHandler}, {"mb_MapVSlide", mnu_EmptyHandler},
};

MenuHandler MNU_FUNCLOOKUP(const char* name) {
  if (!name) return nullptr;
  for (const MenuHandlerRow& row : mnu_HandlerTable) {
    const char* a = row.name;
    const char* b = name;
    while (*a && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
      ++a;
      ++b;
    }
    if (*a == '\0' && *b == '\0') return row.routine;
  }
  return nullptr;
}

}  // namespace ks2
