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

}  // namespace hf4
