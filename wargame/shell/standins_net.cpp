// Network play's entry points that the shell and the battle call but that
// nothing in network play reads back.
#include "wargame/shell/services_net.h"

#include "wargame/net/transport.h"

namespace hf4 {

namespace {
bool g_leaveRequest = false;
}  // namespace
void net_SetLeaveRequest() { g_leaveRequest = true; }
bool net_IsLeaveRequested() { return g_leaveRequest; }
void net_ClearLeaveRequest() { g_leaveRequest = false; }
// Stand-in: the battle's teardown raises this after every battle with
// results; network play keeps no after-battle state that anything reads.
void net_SetAfterBattleFlag(int) {}

}  // namespace hf4
