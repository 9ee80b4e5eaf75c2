// The saved operation file until the saved games are built.
#include <memory>

#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/operation_files.h"

namespace hf4 {

SaveOperationLog& SaveOperationLogForTest() {
  static SaveOperationLog log;
  return log;
}

// Stand-in: records the call (path and a copy of the operation) and answers as told, 1 by default.
int SaveOperation(Operation* operation, std::string_view path) {
  SaveOperationLog& log = SaveOperationLogForTest();
  ++log.calls;
  log.path = std::string(path);
  log.operation = operation ? std::make_shared<Operation>(*operation) : nullptr;
  return log.result;
}

LoadOperationLog& LoadOperationLogForTest() {
  static LoadOperationLog log;
  return log;
}

// Stand-in: records the call and answers as told, -1 (nothing read) by default.
int LoadOperation(Operation*, std::string_view path, int withSettings) {
  LoadOperationLog& log = LoadOperationLogForTest();
  ++log.calls;
  log.path = std::string(path);
  log.withSettings = withSettings;
  return log.result;
}

}  // namespace hf4
