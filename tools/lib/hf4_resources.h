// Writers of the wargame's two resource files (layout in
// docs/resource-files.md): the resource library "HFResourceDLL", compiled
// from the text sources in wargame/resources/, and the program's own
// resources "HF4.rsrc" (palette, cursors, icon), generated here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// One resource file's contents: (type, id) -> bytes.
class ResourceWriter {
 public:
  void Add(uint32_t type, uint32_t id, std::vector<uint8_t> bytes);
  void AddText(uint32_t id, const std::string& text);
  std::vector<uint8_t> Bytes() const;

 private:
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> entries_;
};

// Compiles the library's sources (strings.txt, accelerators.txt,
// dialogs.txt in `sourceFolder`) into `out`. False with `error` set (file
// and line) on a bad line.
bool CompileResourceLibrary(const std::string& sourceFolder, ResourceWriter* out, std::string* error);
// The same for one source text at a time (tests).
bool CompileStrings(const std::string& text, ResourceWriter* out, std::string* error);
bool CompileAccelerators(const std::string& text, ResourceWriter* out, std::string* error);
bool CompileDialogs(const std::string& text, ResourceWriter* out, std::string* error);

// The program's own resources: palette "clut" 1000, cursors 128-159, icon 101.
ResourceWriter ProgramResources();

}  // namespace demo
