// A map picture on any bytes, read as each of the four picture types: the
// header is checked, then the pixels are read into a port of the header's
// size (capped so runs stay quick), in both pixel formats. Refusals are
// fine; a read or write outside the port or the file's bytes is not.
#include <cstdint>

#include "fuzz/hf4_fuzz_input.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/pixel_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf4::UseTextIdsForTest(true);
  hf4::SetDisplayFatalHook([](std::string_view) {});
  hf4::SetDisplayReportHook([](std::string_view, std::string_view, int) {});
  const bool is555 = size > 0 && (data[size - 1] & 1);
  hf4::SetDisplayPixelFormatForTest(is555 ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565);
  hf4::SetDisplay555(is555);
  const std::string path = hf4fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  for (int type = 0; type < hf4::kMapImageTypes; ++type) {
    hf4::DataFile file;
    file.path = path;
    if (hf4::DataFile_Open(&file) != hf4::kFileOk) break;
    hf4::MapImageHeader header;
    if (hf4::ReadMapImageHeader(&file, type, header) && header.width <= 256 && header.height <= 256 &&
        (type == hf4::kMapBattle || hf4::MapImageRowsConsistent(header))) {
      if (hf4::DrawPort* port = hf4::AllocOffscreenSurface({0, 0, int(header.width), int(header.height)})) {
        const size_t rowBytes = type == hf4::kMapBattle ? header.width * 2 : header.count / header.height;
        hf4::ReadMapPixels(&file, port, rowBytes, header.height);
        hf4::FreeOffscreenSurface(port);
      }
    }
    hf4::DataFile_Close(&file);
  }
  hf4fuzz::RemoveInput(path);
  return 0;
}
