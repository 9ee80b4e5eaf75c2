// The saved operation file as the campaign layer writes it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace hf4 {

struct Operation;

// Writes the operation (with the turn manager's section for an operation)
// to `path`: 1, or -1 when the file cannot be created.
int SaveOperation(Operation* operation, std::string_view path);

// What the saves asked for so far: how many, the last path and a copy of
// the last operation; `result` is what the next saves answer.
struct SaveOperationLog {
  int calls = 0;
  std::string path;
  std::shared_ptr<Operation> operation;
  int result = 1;
};
SaveOperationLog& SaveOperationLogForTest();

// Reads a saved operation at `path` into `operation` (with the settings
// prefix when `withSettings` is not 0): 1, or -1 when it cannot be read.
int LoadOperation(Operation* operation, std::string_view path, int withSettings);

// What the loads asked for so far; `result` is what the next loads answer.
struct LoadOperationLog {
  int calls = 0;
  std::string path;
  int withSettings = -1;
  int result = -1;
};
LoadOperationLog& LoadOperationLogForTest();

}  // namespace hf4
