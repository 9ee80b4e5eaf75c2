// dlg: the shooter's radio dialogue files.
//   dlg build DESC.txt OUT.dbf   makes a dialogue file from a text description
//                                (the form is in tools/lib/dlg_writer.h)
//   dlg dump FILE.dbf            prints the dialogues as the program loads them,
//                                in the description form, and whether the bank
//                                and the subtitle table beside the file load
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/paths.h"
#include "shooter/system/dialogue.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sndtrig.h"
#include "shooter/system/texttool.h"
#include "tools/lib/dlg_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dlg build DESC.txt OUT.dbf\n"
               "       dlg dump FILE.dbf\n");
  return 2;
}

int Build(const std::string& descPath, const std::string& outPath) {
  const auto text = plat::ReadWholeFile(descPath);
  if (!text) {
    std::fprintf(stderr, "dlg: cannot read %s\n", descPath.c_str());
    return 1;
  }
  demo::DlgFile file;
  std::string error;
  std::vector<uint8_t> bytes;
  if (!demo::ParseDlgText(std::string(text->begin(), text->end()), &file, &error) ||
      !demo::BuildDlg(file, &bytes, &error)) {
    std::fprintf(stderr, "dlg: %s: %s\n", descPath.c_str(), error.c_str());
    return 1;
  }
  if (!plat::WriteFileAtomic(outPath, bytes)) {
    std::fprintf(stderr, "dlg: cannot write %s\n", outPath.c_str());
    return 1;
  }
  return 0;
}

int32_t ReadI32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

int Dump(const std::string& path) {
  if (ks2::mem_Init() != 0) return 1;
  ks2::file_Init();
  if (!ks2::dlg_LoadFile(path.c_str())) {
    std::fprintf(stderr, "dlg: %s cannot be opened or is not a dialogue file\n", path.c_str());
    return 1;
  }
  demo::DlgFile file;
  for (const ks2::DlgNode* n = ks2::dlg_Dialogues(); n; n = n->next) {
    demo::DlgDialogue d{reinterpret_cast<const char*>(n->block + 4), {}};
    const int32_t lines = ReadI32(n->block + 28);
    for (int32_t i = 0; i < lines; ++i) {
      const uint8_t* l = n->block + ks2::kDlgDialogueHeaderSize + static_cast<size_t>(i) * ks2::kDlgLineSize;
      d.lines.push_back({reinterpret_cast<const char*>(l + 4), reinterpret_cast<const char*>(l + 28), l[53]});
    }
    file.dialogues.push_back(d);
  }
  // The id definitions are kept whole and never read; their count is the
  // header's.
  if (const auto bytes = plat::ReadWholeFile(path); bytes && bytes->size() >= 16)
    file.idDefCount = static_cast<uint32_t>(ReadI32(bytes->data() + 12));
  std::fputs(demo::DlgText(file).c_str(), stdout);
  const ks2::SndTrigBank* bank = ks2::dlg_Bank();
  std::printf("# bank: %s\n", bank->loaded ? (std::to_string(bank->soundCount) + " sounds").c_str() : "none");
  const ks2::TexttoolTable* table = ks2::dlg_Subtitles();
  std::printf("# subtitles: %s\n", table ? (std::to_string(table->entryCount) + " entries").c_str() : "none");
  ks2::dlg_Free();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "build") == 0) return Build(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  return Usage();
}
