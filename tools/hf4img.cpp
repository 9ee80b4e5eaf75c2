// hf4img: looks into the wargame's gadget image files.
//   hf4img list FILE.gdg                      sets, images and their sizes
//   hf4img extract FILE.gdg SET IMAGE OUT.ppm one image as a binary PPM
// Images whose table or pixels do not fit the file are listed as absent.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/paths.h"
#include "platform/video/pixels.h"
#include "wargame/shell/gadgets.h"

namespace {

bool ReadWhole(const char* path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool Number(std::string_view text, int* out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

int Usage() {
  std::fprintf(stderr, "usage: hf4img list FILE.gdg\n       hf4img extract FILE.gdg SET IMAGE OUT.ppm\n");
  return 2;
}

int List(std::span<const uint8_t> file) {
  const uint32_t sets = hf4::GadgetSetCount(file), present = hf4::GadgetSetEntriesInFile(file);
  std::printf("%u sets\n", sets);
  if (present < sets) std::printf("sets %u to %u: past the end of the file\n", present, sets - 1);
  for (uint32_t set = 0; set < present; ++set) {
    const auto count = hf4::GadgetSetImageCount(file, static_cast<int>(set));
    if (!count) {
      std::printf("set %u: absent\n", set);
      continue;
    }
    if (*count == 0) continue;
    std::printf("set %u: %u images\n", set, *count);
    for (uint32_t image = 0; image < *count && image <= INT32_MAX; ++image) {
      const auto info = hf4::FindGadgetImage(file, static_cast<int>(set), static_cast<int>(image));
      if (info)
        std::printf("  image %u: %u x %u\n", image, info->width, info->height);
      else
        std::printf("  image %u: absent\n", image);
    }
  }
  return 0;
}

int Extract(std::span<const uint8_t> file, int set, int image, const std::string& out) {
  const auto info = hf4::FindGadgetImage(file, set, image);
  if (!info) {
    std::fprintf(stderr, "hf4img: set %d has no image %d\n", set, image);
    return 1;
  }
  std::string ppm = "P6\n" + std::to_string(info->width) + " " + std::to_string(info->height) + "\n255\n";
  const uint8_t* p = file.data() + info->pixelOffset;
  for (uint64_t i = 0; i < uint64_t{info->width} * info->height; ++i, p += 2) {
    const plat::RGB8 c = plat::UnpackRGB(plat::PixelFormat::RGB555, uint32_t(p[0]) | uint32_t(p[1]) << 8);
    ppm.push_back(static_cast<char>(c.r));
    ppm.push_back(static_cast<char>(c.g));
    ppm.push_back(static_cast<char>(c.b));
  }
  if (!plat::WriteFileAtomic(out, {reinterpret_cast<const uint8_t*>(ppm.data()), ppm.size()})) {
    std::fprintf(stderr, "hf4img: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view command = argv[1];
  std::vector<uint8_t> file;
  if (!ReadWhole(argv[2], &file)) {
    std::fprintf(stderr, "hf4img: cannot read %s\n", argv[2]);
    return 1;
  }
  if (command == "list" && argc == 3) return List(file);
  int set = 0, image = 0;
  if (command == "extract" && argc == 6 && Number(argv[3], &set) && Number(argv[4], &image))
    return Extract(file, set, image, argv[5]);
  return Usage();
}
