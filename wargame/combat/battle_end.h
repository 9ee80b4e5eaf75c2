// Battle end codes and their texts.
#pragma once

namespace hf4 {

struct Operation;

// The size of each of the three buffers GetBattleEndTexts fills.
inline constexpr int kBattleEndTextSize = 256;

void SetSideAgreesToEnd(Operation* operation, int flag, int side);
// 1 when both sides agree; otherwise 0 and the first unwilling side + 1.
int AgreedToEnd(Operation* operation, int& firstUnwilling);
int SideLostLocations(Operation* operation, int side, int ignorePoints);
// Each buffer holds kBattleEndTextSize characters.
void GetBattleEndTexts(Operation* operation, char* reasonText, char* resultText, char* outcomeText);

}  // namespace hf4
