// The map pictures on the 74 x 74 demo map (a 2960 x 2960 battle-map
// picture), on a 5-6-5 display: the control shading over the whole picture
// beside ConvertPixels555To565 over the same pixels (budget: within 2x of
// it, about 30 ms or less); reading the picture into its port with its
// conversion beside a plain read of the same file plus the conversion
// (budget: within 1.5x); and loading the demo "Soldier" sprite file
// (recorded, no budget).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_sprite_writer.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/sprite_files.h"

namespace {

namespace fs = std::filesystem;

hf4::GameSettingsRecord* Settings() {
  static hf4::GameSettingsRecord record;
  return &record;
}
const hf4::MapPictureNeighbours kNeighbours{
    [] { return 13; }, [] { return Settings(); }, [](bool) {}, [] {}, [] {}, [] {}, [] {}};

// The demo map's picture in a file of its own, the display in 5-6-5 and the
// operation whose control grid shades it (every other block the other side's
// or neither's).
struct Setup {
  std::string folder, path;
  int width = 0, height = 0;
  Setup() {
    hf4::SetDisplayFatalHook([](std::string_view text) {
      std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
      std::abort();
    });
    hf4::SetDisplayPixelFormatForTest(plat::PixelFormat::RGB565);
    hf4::SetDisplay555(false);
    folder = (fs::temp_directory_path() / "hf4_bench_maps").string();
    fs::create_directories(folder);
    const demo::MapSpec map = demo::DemoLargeMap();
    width = map.columns * 40;
    height = map.rows * 40;
    path = folder + "/Valley.bgm";
    const std::vector<uint8_t> bytes = demo::BuildMapPicture(width, height, demo::DemoMapPicture(map, 40));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::vector<uint8_t> soldier = demo::BuildSpriteFile(demo::DemoSoldierSprites());
    std::ofstream(folder + "/Soldier", std::ios::binary)
        .write(reinterpret_cast<const char*>(soldier.data()), std::streamsize(soldier.size()));
    hf4::Operation* op = hf4::CreateOperation();
    for (int i = 0; i < hf4::kControlGridSide * hf4::kControlGridSide; ++i)
      op->battle.controlGrid[size_t(i)] = static_cast<uint8_t>(i % 3);
    hf4::Map.columns = static_cast<int16_t>(map.columns);
    hf4::Map.rows = static_cast<int16_t>(map.rows);
    Settings()->playerSide = 0;
    hf4::SetMapPictureNeighboursForTest(&kNeighbours);
  }
};
Setup& Once() {
  static Setup setup;
  return setup;
}

void BM_ShadeMapByControl(benchmark::State& state) {
  Setup& s = Once();
  hf4::DrawPort* port = hf4::AllocOffscreenSurface({0, 0, s.width, s.height});
  for (auto _ : state) hf4::ShadeMapByControl(port, port->portRect);
  state.SetItemsProcessed(state.iterations() * int64_t{s.width} * s.height);
  hf4::FreeOffscreenSurface(port);
}
BENCHMARK(BM_ShadeMapByControl)->Unit(benchmark::kMillisecond);

void BM_ConvertPixels555To565SamePixels(benchmark::State& state) {
  Setup& s = Once();
  std::vector<uint16_t> pixels(size_t(s.width) * size_t(s.height), 0x3DEF);
  for (auto _ : state) {
    hf4::ConvertPixels555To565(pixels.data(), pixels.size());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pixels.size()));
}
BENCHMARK(BM_ConvertPixels555To565SamePixels)->Unit(benchmark::kMillisecond);

// What LoadBattleMap does after finding the file: header, a port of its
// size, the pixels read and converted.
void BM_LoadBattleMapPicture(benchmark::State& state) {
  Setup& s = Once();
  for (auto _ : state) {
    hf4::DataFile file;
    file.path = s.path;
    hf4::DataFile_Open(&file);
    hf4::MapImageHeader header;
    hf4::ReadMapImageHeader(&file, hf4::kMapBattle, header);
    hf4::DrawPort* port = hf4::AllocOffscreenSurface({0, 0, int(header.width), int(header.height)});
    benchmark::DoNotOptimize(hf4::ReadMapPixels(&file, port, header.width * 2, header.height));
    hf4::FreeOffscreenSurface(port);
    hf4::DataFile_Close(&file);
  }
}
BENCHMARK(BM_LoadBattleMapPicture)->Unit(benchmark::kMillisecond);

void BM_PlainReadAndConvert(benchmark::State& state) {
  Setup& s = Once();
  for (auto _ : state) {
    std::FILE* f = std::fopen(s.path.c_str(), "rb");
    std::vector<uint16_t> pixels(size_t(s.width) * size_t(s.height));
    std::fseek(f, 16, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(pixels.data(), 2, pixels.size(), f));
    std::fclose(f);
    hf4::ConvertPixels555To565(pixels.data(), pixels.size());
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PlainReadAndConvert)->Unit(benchmark::kMillisecond);

void BM_LoadSpriteFileSoldier(benchmark::State& state) {
  Setup& s = Once();
  hf4::InitFolderTable();
  hf4::FolderIdPtr folder;
  hf4::FindOrAddFolder(nullptr, s.folder, &folder);
  hf4::SpriteStore store;
  for (auto _ : state) benchmark::DoNotOptimize(hf4::LoadSpriteFile(*folder, "Soldier", store, 0));
}
BENCHMARK(BM_LoadSpriteFileSoldier)->Unit(benchmark::kMicrosecond);

}  // namespace
