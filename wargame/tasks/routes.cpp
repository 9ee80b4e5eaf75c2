#include "wargame/tasks/routes.h"

#include "wargame/tasks/team_control.h"

namespace hf4 {

CellNodeList::~CellNodeList() {
  while (next) next = std::move(next->next);
}

PathSearch::PathSearch() : poolSize(kInitialNodes), nodes(kInitialNodes) {}

PathSearch& ThePathSearch() {
  static PathSearch search;
  return search;
}

// Stand-in: the path search waits for its own issue; no route is found.
std::unique_ptr<GridPos> FindRoute(const GridPos&, const GridPos&, int, int, int) { return nullptr; }

// Stand-in: the path search waits for its own issue; no node is reserved, so none is freed.
void PathSearch::FreeChain(int16_t) {}

// Stand-in: the path search waits for its own issue; a pending request is simply dropped.
void FreeTeamRouteRequest(TeamControl* record) {
  if (record) record->routeSearch.reset();
}

}  // namespace hf4
