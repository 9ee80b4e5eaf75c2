// hf4img: looks into the wargame's gadget image files, map pictures and
// sprite files.
//   hf4img list FILE.gdg                      sets, images and their sizes
//   hf4img extract FILE.gdg SET IMAGE OUT.ppm one image as a binary PPM
//   hf4img extract MAP.bgm OUT.ppm            a map picture (.bgm .ovm .mmm .rfm)
//   hf4img list SPRITES                       frames, sequences, direction sets
//   hf4img extract SPRITES FRAME OUT.pam      a frame as stored, RGBA: skips
//                                             transparent, shadow runs black at
//                                             alpha 128, fill runs magenta
//   hf4img list TerrainA.stm                  store images: hotspots, sizes
//   hf4img extract TerrainA.stm N OUT.pam     an image's colour and blend
//                                             code as four channels
//   hf4img extract ARCHIVE.azp ENTRY [VARIANT] OUT.ppm
//                                             a vehicle texture (either header
//                                             form; VARIANT 0..16 of a tilt
//                                             file), transparent texels white
// Images whose table or pixels do not fit the file are listed as absent; a
// file whose set table does not fit it is not a gadget image file, and a
// sprite file the game would refuse is refused.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/paths.h"
#include "platform/video/pixels.h"
#include "platform/core/bytes.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/sprite_files.h"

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
  std::fprintf(stderr,
               "usage: hf4img list FILE.gdg\n       hf4img extract FILE.gdg SET IMAGE OUT.ppm\n"
               "       hf4img extract MAP.bgm OUT.ppm\n       hf4img list SPRITES\n"
               "       hf4img extract SPRITES FRAME OUT.pam\n       hf4img list TerrainA.stm\n"
               "       hf4img extract TerrainA.stm N OUT.pam\n"
               "       hf4img extract ARCHIVE.azp ENTRY [VARIANT] OUT.ppm\n");
  return 2;
}

int List(std::span<const uint8_t> file) {
  // A gadget image file has no magic: what marks one is a set count whose
  // whole set table lies inside the file. Anything else (an empty file,
  // other data) is not listed as one.
  const uint32_t sets = hf4::GadgetSetCount(file);
  const uint64_t tableEnd = hf4::kGdgSetTableOffset + uint64_t{hf4::kGdgSetEntrySize} * sets;
  if (file.size() < hf4::kGdgSetTableOffset || sets == 0 || tableEnd > file.size()) {
    std::fprintf(stderr, "hf4img: not a gadget image or sprite file (%zu bytes, %u sets declared)\n", file.size(),
                 sets);
    return 1;
  }
  std::printf("%u sets\n", sets);
  for (uint32_t set = 0; set < sets && set <= INT32_MAX; ++set) {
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

bool Write(const std::string& out, const std::string& bytes) {
  if (plat::WriteFileAtomic(out, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) return true;
  std::fprintf(stderr, "hf4img: cannot write %s\n", out.c_str());
  return false;
}

bool IsMapPicture(std::string_view path) {
  for (const char* ext : {".bgm", ".ovm", ".mmm", ".rfm"})
    if (path.size() > 4 && path.substr(path.size() - 4) == ext) return true;
  return false;
}

int ExtractMap(std::span<const uint8_t> file, const std::string& out) {
  plat::ByteReader r(file);
  r.u32();
  r.u32();
  const uint64_t w = r.u32(), h = r.u32();
  if (r.failed() || w == 0 || h == 0 || file.size() - 16 < w * h * 2) {
    std::fprintf(stderr, "hf4img: not a map picture, or its pixels do not fit the file\n");
    return 1;
  }
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  ppm.reserve(ppm.size() + w * h * 3);
  const uint8_t* p = file.data() + 16;
  for (uint64_t i = 0; i < w * h; ++i, p += 2) {
    const plat::RGB8 c = plat::UnpackRGB(plat::PixelFormat::RGB555, uint32_t(p[0]) | uint32_t(p[1]) << 8);
    ppm += static_cast<char>(c.r);
    ppm += static_cast<char>(c.g);
    ppm += static_cast<char>(c.b);
  }
  return Write(out, ppm) ? 0 : 1;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsArchive(std::string_view path) {
  return path.size() > 4 && SameNoCase(path.substr(path.size() - 4), ".azp");
}

// A texture entry of an archive as the battle view reads it, its 5-5-5
// texels as a binary PPM.
int ExtractTexture(std::span<const uint8_t> file, std::string_view entry, int variant, const std::string& out) {
  plat::ByteReader r(file);
  const uint32_t count = r.u32();
  const std::span<const uint8_t> directory = r.Span(size_t(count) * hf4::kArchiveEntrySize);
  const auto entries = r.ok() ? hf4::DecodeArchiveDirectory(directory, count, file.size()) : std::nullopt;
  if (!entries) {
    std::fprintf(stderr, "hf4img: not an archive, or its directory does not fit the file\n");
    return 1;
  }
  const auto found = std::find_if(entries->begin(), entries->end(),
                                  [&](const hf4::ArchiveEntry& e) { return SameNoCase(e.name, entry); });
  if (found == entries->end()) {
    std::fprintf(stderr, "hf4img: no entry %.*s\n", int(entry.size()), entry.data());
    return 1;
  }
  const std::span<const uint8_t> bytes = file.subspan(found->offset, found->size);
  int w = 0, h = 0;
  const uint16_t* texels = nullptr;
  std::optional<hf4::TextureImage> a;
  std::optional<hf4::FormBTexture> b;
  if (bytes.size() >= 4 && plat::ByteReader(bytes).u32() == hf4::kTextureMagic) {
    a = hf4::DecodeTextureFormA(bytes, true);
    if (a && variant == 0) w = a->width, h = a->height, texels = a->pixels.data();
  } else if (variant >= 0 && variant < hf4::kTiltVariants) {
    b = hf4::DecodeTextureFormB(bytes, true, variant + 1);
    if (b && b->variants[size_t(variant)].valid()) {
      const hf4::TextureVariant& v = b->variants[size_t(variant)];
      w = v.width, h = v.height, texels = b->pixels.data() + v.first;
    }
  }
  if (texels == nullptr) {
    std::fprintf(stderr, "hf4img: the texture (or its variant %d) does not fit its entry\n", variant);
    return 1;
  }
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int i = 0; i < w * h; ++i) {
    const plat::RGB8 c = plat::UnpackRGB(plat::PixelFormat::RGB555, texels[i]);
    ppm += static_cast<char>(c.r);
    ppm += static_cast<char>(c.g);
    ppm += static_cast<char>(c.b);
  }
  return Write(out, ppm) ? 0 : 1;
}

bool IsSpriteFile(std::span<const uint8_t> file) {
  plat::ByteReader r(file);
  return r.u32() == hf4::kSpriteMagic && r.ok();
}

// The game's own walk over a copy (5-5-5, so only trimming happens): false
// for a file the game would refuse.
bool CheckSprites(std::span<const uint8_t> file, hf4::SpriteSlot* slot) {
  hf4::SetDisplay555(true);
  plat::ByteReader r(file);
  if (r.u32() != hf4::kSpriteMagic || r.u32() != hf4::kSpriteVersion || r.failed() ||
      !hf4::BuildSpriteSlot(std::vector<uint8_t>(file.begin(), file.end()), true, *slot)) {
    std::fprintf(stderr, "hf4img: not a sprite file of version 1, or its counts do not fit it\n");
    return false;
  }
  return true;
}

int ListSprites(std::span<const uint8_t> file) {
  hf4::SpriteSlot slot;
  if (!CheckSprites(file, &slot)) return 1;
  std::printf("%zu frames, %zu sequences, %zu direction sets\n", slot.frames.size(), slot.sequences.size(),
              slot.directionSets.size());
  // The stored headers, before trimming: the walk's pointers give their places.
  for (size_t i = 0; i < slot.frames.size(); ++i) {
    const size_t at = static_cast<size_t>(slot.frames[i] - slot.image.data());
    const hf4::SpriteFrameHeader h =
        hf4::ReadSpriteFrameHeader(std::span<const uint8_t, hf4::kSpriteFrameHeaderSize>(file.data() + at, 12));
    std::printf("frame %zu: %u x %u, anchor %d,%d, %u bytes\n", i, h.width, h.rowCount, h.anchorX, h.anchorY,
                h.dataSize);
  }
  for (size_t i = 0; i < slot.sequences.size(); ++i) {
    const hf4::SpriteSequenceEntry& s = slot.sequences[i];
    std::printf("sequence %zu: kind %d, end rule %d, steps", i, s.kind(), s.endRule());
    for (int k = 0; k < s.stepCount; ++k) std::printf(" %u", s.Value(k));
    std::printf("\n");
  }
  for (size_t i = 0; i < slot.directionSets.size(); ++i) {
    std::printf("direction set %zu: frames", i);
    for (int k = 0; k < slot.directionSets[i].count; ++k) std::printf(" %u", slot.directionSets[i].Frame(k));
    std::printf("\n");
  }
  return 0;
}

int ExtractFrame(std::span<const uint8_t> file, int frame, const std::string& out) {
  hf4::SpriteSlot slot;
  if (!CheckSprites(file, &slot)) return 1;
  if (frame < 0 || static_cast<size_t>(frame) >= slot.frames.size()) {
    std::fprintf(stderr, "hf4img: there is no frame %d\n", frame);
    return 1;
  }
  const size_t at = static_cast<size_t>(slot.frames[static_cast<size_t>(frame)] - slot.image.data());
  const hf4::SpriteFrameHeader h =
      hf4::ReadSpriteFrameHeader(std::span<const uint8_t, hf4::kSpriteFrameHeaderSize>(file.data() + at, 12));
  const std::span<const uint8_t> data = file.subspan(at + 12, h.dataSize);
  const size_t w = h.width, rows = h.rowCount;
  std::vector<uint8_t> rgba(w * rows * 4, 0);
  auto put = [&](size_t y, size_t x, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (x >= w) return;
    uint8_t* p = &rgba[(y * w + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  };
  // The stored rows, each code checked against the data's end (the game's
  // walk accepted them, so they end inside it).
  for (size_t y = 0; y < rows && 2 * rows <= data.size(); ++y) {
    const uint16_t offset = static_cast<uint16_t>(data[2 * y] | data[2 * y + 1] << 8);
    if (offset == hf4::kRleEmptyRow) continue;
    size_t pos = 2 * rows + offset, x = 0;
    while (pos < data.size() && data[pos] != hf4::kRleEndOfRow) {
      const uint8_t code = data[pos++];
      const bool counted = code == 0x00 || code == 0xFF || (code >= 0xC0 && code <= 0xCF) || code == 0xF5 ||
                           code == 0xF7 || code == 0xF9;
      if (!counted || pos >= data.size()) continue;
      const size_t n = data[pos++];
      for (size_t i = 0; i < n; ++i, ++x) {
        if (code == 0xFF || (code >= 0xC0 && code <= 0xCF)) {
          if (pos + 2 > data.size()) break;
          const plat::RGB8 c =
              plat::UnpackRGB(plat::PixelFormat::RGB555, uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8);
          pos += 2;
          put(y, x, c.r, c.g, c.b, 255);
        } else if (code == 0xF5 || code == 0xF9) {
          put(y, x, 0, 0, 0, 128);
        } else if (code == 0xF7) {
          put(y, x, 255, 0, 255, 255);
        }
      }
    }
  }
  std::string pam = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(rows) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  pam.append(reinterpret_cast<const char*>(rgba.data()), rgba.size());
  return Write(out, pam) ? 0 : 1;
}

bool IsTerrainStore(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ext(path.substr(path.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".stm";
}

// The images of a store: as many as our header says when it is ours, else
// every record up to the first that does not fit the file.
int ListStore(std::span<const uint8_t> file) {
  const int capacity = file.size() >= 12 ? static_cast<int>((file.size() - 12) / 20) : 0;
  int count = capacity;
  if (file.size() >= 8 && std::memcmp(file.data(), "STM1", 4) == 0)
    count = std::min(capacity, static_cast<int>(file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24));
  std::printf("%d images\n", count);
  for (int n = 0; n < count; ++n) {
    const auto image = hf4::TerrainImageOf(file, n);
    if (!image) {
      std::printf("%d: absent\n", n);
      continue;
    }
    std::printf("%d: hotspot %d,%d size %dx%d\n", n, image->hotspotX, image->hotspotY, image->width, image->height);
  }
  return 0;
}

int ExtractStoreImage(std::span<const uint8_t> file, int n, const std::string& out) {
  const auto image = hf4::TerrainImageOf(file, n);
  if (!image) {
    std::fprintf(stderr, "hf4img: there is no image %d\n", n);
    return 1;
  }
  std::string pam = "P7\nWIDTH " + std::to_string(image->width) + "\nHEIGHT " + std::to_string(image->height) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  const uint8_t* w = image->words;
  for (int i = 0; i < image->width * image->height; ++i, w += 4) {
    const uint32_t word = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
    const uint32_t r = word & 0x1F, g = (word >> 7) & 0x3F, b = (word >> 16) & 0x1F;
    pam += static_cast<char>(r << 3 | r >> 2);
    pam += static_cast<char>(g << 2 | g >> 4);
    pam += static_cast<char>(b << 3 | b >> 2);
    pam += static_cast<char>(word >> 24);
  }
  return Write(out, pam) ? 0 : 1;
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
  int image = 0;
  if (command == "extract" && IsArchive(argv[2]) && (argc == 5 || argc == 6)) {
    int variant = 0;
    if (argc == 6 && !Number(argv[4], &variant)) return Usage();
    return ExtractTexture(file, argv[3], variant, argv[argc - 1]);
  }
  if (IsTerrainStore(argv[2])) {
    if (command == "list" && argc == 3) return ListStore(file);
    if (command == "extract" && argc == 5 && Number(argv[3], &image)) return ExtractStoreImage(file, image, argv[4]);
    return Usage();
  }
  if (command == "list" && argc == 3) return IsSpriteFile(file) ? ListSprites(file) : List(file);
  if (command == "extract" && argc == 4 && IsMapPicture(argv[2])) return ExtractMap(file, argv[3]);
  int frame = 0;
  if (command == "extract" && argc == 5 && IsSpriteFile(file) && Number(argv[3], &frame))
    return ExtractFrame(file, frame, argv[4]);
  int set = 0;
  if (command == "extract" && argc == 6 && Number(argv[3], &set) && Number(argv[4], &image))
    return Extract(file, set, image, argv[5]);
  return Usage();
}
