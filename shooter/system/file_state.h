// What the archive code tells the file layer about its one current file.
#pragma once

#include <cstdint>

namespace ks2 {
struct PffArchive;
namespace file_state {
// The archive whose handle became the layer's current handle.
void SelectArchive(PffArchive* archive);
// An archive about to be released stops being current anywhere.
void ForgetArchive(PffArchive* archive);
void SetLastSize(int32_t size);
}  // namespace file_state
}  // namespace ks2
