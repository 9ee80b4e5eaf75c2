// Small routines the task layer, the planner, the path search and the
// visibility builder share: compass arithmetic in whole degrees, the bridge
// from task outcomes to the order layer and the message log, a commanded
// team's sighting rating and the timing checkpoint of long loops.
#pragma once

#include <cstdint>

namespace hf4 {

struct TeamControl;
struct TeamTask;

// Angles are whole degrees; a valid angle lies in 0..359 and grows in the
// sense of the map directions (direction d is centred on d x 45).
int16_t AddDegrees(int angle, int offset);
int16_t DegreesClockwise(int from, int to);
// Widens the clockwise arc from..to to take in the angle; returns its width.
int16_t WidenArc(int angle, int16_t& from, int16_t& to);
int DegreesToDirection(int degrees);

int ReportTaskOutcome(TeamTask* task, int code);
void PostTeamControlMessage(const char* text, const TeamControl* teamControl, int kind);
void ClearTeamTaskLink(const TeamControl* teamControl);
int TeamRatingAgainstSettings(const TeamControl* teamControl, int& reliable);
void PlannerYield();

}  // namespace hf4
