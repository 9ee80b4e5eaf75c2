// Unit ratings, status codes and the inspector texts.
#pragma once

#include <cstdint>
#include <string>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// A rating outside 0 to 5 yields 511, which AttributeRating turns back into 5.
int32_t RatingToAttribute(int rating);
int AttributeRating(int32_t value);
// The result 0 is not proof of a null soldier: health state 3 and suppression state 5 give it too.
// shownTeam may be null, and then no team is exempt from code 57.
int COM_SoldierStatusCode(const Soldier* soldier, const Team* shownTeam);
int COM_TeamStatusCode(const Team* team);
void WriteSoldierInspectorLines(const Soldier* soldier, int x, int& y);
void WriteVehicleInspectorLines(const Vehicle* vehicle, int x, int& y);
void WriteTeamInspectorLines(const Team* team, int x, int& y);
void ActionText(const Soldier* soldier, int slot, int details, int x, int& y);
void OrderText(const OrderRecord* order, int x, int& y);
void FireInfoText(int code, const Soldier* soldier, int x, int& y, int advance);
void DirectionText(int direction, int side, int x, int& y, int advance);
void TaskText(const TeamTask* task, int x, int& y);
// The task's abbreviation as TaskText writes it.
std::string TaskAbbreviation(const TeamTask* task);

}  // namespace hf4
