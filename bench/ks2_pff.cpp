// The shooter's archives: a lookup by name in a 5,000-entry archive and
// loading a 16 KB entry through the file layer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "tools/lib/pff_writer.h"

namespace {

// An archive of 5,000 small entries and one 16 KB scrambled entry, in a
// temporary folder, mounted as the current archive.
class Archive {
 public:
  Archive() {
    ks2::mem_Init();
    ks2::mem_InitSysPool();
    ks2::file_Init();
    std::vector<demo::PffFile> files;
    for (int i = 0; i < 5000; ++i) {
      char name[17];
      std::snprintf(name, sizeof name, "entry%05d.dat", i);
      files.push_back({name, std::vector<uint8_t>(16, uint8_t(i)), false});
    }
    files.push_back({"big.bin", std::vector<uint8_t>(16384, 0x5A), true});
    path_ = (std::filesystem::temp_directory_path() / "bench_ks2.pff").string();
    if (!demo::WritePff(path_, files, nullptr)) return;
    archive_ = ks2::pff_Open(path_.c_str());
    ks2::file_SetCurrentArchive(archive_);
  }
  ~Archive() {
    ks2::pff_Close(archive_);
    ks2::file_Init();
    ks2::mem_ReleaseAll();
    plat::DeleteFile(path_);
  }
  ks2::PffArchive* get() const { return archive_; }

 private:
  std::string path_;
  ks2::PffArchive* archive_ = nullptr;
};

void BM_PffFindIn5000(benchmark::State& state) {
  Archive archive;
  if (!archive.get()) {
    state.SkipWithError("no archive");
    return;
  }
  int i = 0;
  char name[17];
  for (auto _ : state) {
    std::snprintf(name, sizeof name, "Entry%05d.DAT", (i++ * 7919) % 5000);
    benchmark::DoNotOptimize(ks2::pff_Find(name, archive.get()));
  }
}
BENCHMARK(BM_PffFindIn5000);

void BM_LoadEntry16K(benchmark::State& state) {
  Archive archive;
  if (!archive.get()) {
    state.SkipWithError("no archive");
    return;
  }
  for (auto _ : state) {
    void* block = ks2::file_LoadFileEx("big.bin");
    benchmark::DoNotOptimize(block);
    ks2::mem_FreeMem(block);
  }
}
BENCHMARK(BM_LoadEntry16K)->Unit(benchmark::kMicrosecond);

}  // namespace
