// Battle end codes and their texts.
#pragma once

namespace hf4 {

struct Operation;

void SetSideAgreesToEnd(Operation* operation, int flag, int side);
int AgreedToEnd(Operation* operation, int& firstUnwilling);
int SideLostLocations(Operation* operation, int side, int ignorePoints);
void GetBattleEndTexts(Operation* operation, char* reasonText, char* resultText, char* outcomeText);

}  // namespace hf4
