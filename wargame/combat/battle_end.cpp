/*
 * Keeps each side's consent to ending the battle, judges whether a side has lost its locations,
 * and turns the stored end code and result levels into texts. All state lives in the Operation
 * passed in, and a null one is tolerated throughout. The texts come from the shell table reached
 * through Battle().
 */
#include "wargame/combat/battle_end.h"

#include <cstdio>

#include "wargame/battle_data/operation_record.h"
#include "wargame/combat/battle_services.h"

namespace hf4 {
namespace {

constexpr const char* kUnknownReason = "ERROR:  Unknown Reason";

// An id of 0 means no text; codes 0 and 1 and all codes outside the table give it.
uint32_t ReasonTextId(int code) {
  static constexpr uint32_t kIds[14] = {0,     0,     28783, 28784, 28832, 28833, 28016,
                                        28787, 28788, 28789, 28790, 28791, 28785, 28786};
  return code >= 0 && code < 14 ? kIds[code] : 0;
}

void CopyText(char* out, const char* text) {
  if (out) std::snprintf(out, kBattleEndTextSize, "%s", text);
}

}  // namespace

void SetSideAgreesToEnd(Operation* operation, int flag, int side) {
  if (!operation || side < 0 || side > 1) return;
  operation->agreeToEnd[static_cast<size_t>(side)] = static_cast<uint8_t>(flag);
}

int AgreedToEnd(Operation* operation, int& firstUnwilling) {
  if (!operation) return 0;
  for (int side = 0; side < 2; ++side)
    if (operation->agreeToEnd[static_cast<size_t>(side)] != 1) {
      // Set only when a side is unwilling; with a null operation the caller's value stays
      // untouched.
      firstUnwilling = side + 1;
      return 0;
    }
  return 1;
}

int SideLostLocations(Operation* operation, int side, int ignorePoints) {
  if (!operation || side < 0 || side > 1) return 0;
  const int code = operation->endCode;
  // End codes 2 and 4 count against side 0, and 3 and 5 against side 1.
  const int own = side == 0 ? 2 : 3, ownCommander = side == 0 ? 4 : 5;
  const int other = side == 0 ? 3 : 2, otherCommander = side == 0 ? 5 : 4;
  if (code == own || code == ownCommander) return 1;
  // Having no points also means a loss, unless points are ignored or the end code already names
  // the other side.
  return operation->battleScores[static_cast<size_t>(side)].pointsAtTally == 0 && ignorePoints == 0 &&
                 code != other && code != otherCommander
             ? 1
             : 0;
}

void GetBattleEndTexts(Operation* operation, char* reasonText, char* resultText, char* outcomeText) {
  // Blanking comes first so that a null operation still leaves valid, empty strings.
  CopyText(reasonText, "");
  CopyText(resultText, "");
  CopyText(outcomeText, "");
  if (!operation) return;
  const uint32_t reason = ReasonTextId(operation->endCode);
  CopyText(reasonText, reason ? Battle().shell.text(reason) : kUnknownReason);
  const int32_t level0 = operation->battleScores[0].resultLevel;
  const int32_t level1 = operation->battleScores[1].resultLevel;
  // Side 0 at level 4 takes precedence over side 1 at level -4.
  CopyText(resultText, Battle().shell.text(level0 == 4 ? 28793 : level1 == -4 ? 28792 : 28794));
  CopyText(outcomeText, Battle().shell.text(level0 < 0 ? 28806 : level0 == 0 ? 28808 : 28807));
}

}  // namespace hf4
