// Network play's entry points as the shell needs them until the later parts
// of network play are built.
#include "wargame/shell/services_net.h"

#include "wargame/net/transport.h"

namespace hf4 {

namespace {
bool g_leaveRequest = false;
}  // namespace
void net_SetLeaveRequest() { g_leaveRequest = true; }
bool net_IsLeaveRequested() { return g_leaveRequest; }
void net_ClearLeaveRequest() { g_leaveRequest = false; }
// Stand-in: no peer to tell.
void net_SetAfterBattleFlag(int) {}

}  // namespace hf4
