// hf4img: looks into the wargame's gadget image files, map pictures and
// sprite files.
//   hf4img list FILE.gdg                      sets, images and their sizes
//   hf4img extract FILE.gdg SET IMAGE OUT.ppm one image as a binary PPM
//   hf4img extract MAP.bgm OUT.ppm            a map picture (.bgm .ovm .mmm)
//   hf4img list MAP.rfm                       a map overlay's form and chunks
//   hf4img extract MAP.rfm CHUNK closed|open OUT.ppm
//                                             a chunk's picture (transparent
//                                             white of form 2 stays white)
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
//   hf4img list Effects.azp                   effect groups, definitions, entries
//   hf4img extract Effects.azp ENTRY FRAME OUT.pam
//                                             an effect frame's colour and
//                                             blend code as four channels
// Images whose table or pixels do not fit the file are listed as absent; a
// file whose set table does not fit it is not a gadget image file, and a
// sprite file the game would refuse is refused.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/paths.h"
#include "platform/video/pixels.h"
#include "platform/core/bytes.h"
#include "wargame/battle_view/effects.h"
#include "wargame/battle_view/map_overlay.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/sprite_files.h"

namespace {

// Reads the file in binary mode, byte for byte with no newline translation. An empty file counts
// as read and gives an empty vector, so the format checks that follow must cope with zero bytes.
bool ReadWhole(const char* path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The whole text must be a decimal int: from_chars takes no leading blanks or plus sign, and the
// end test refuses "12x". A minus sign is accepted, so range checks are left to whoever uses the
// number. After a failure *out should not be relied on, as "12x" has already stored 12.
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
               "       hf4img extract ARCHIVE.azp ENTRY [VARIANT] OUT.ppm\n"
               "       hf4img list MAP.rfm\n       hf4img extract MAP.rfm CHUNK closed|open OUT.ppm\n"
               "       hf4img list Effects.azp\n       hf4img extract Effects.azp ENTRY FRAME OUT.pam\n");
  return 2;
}

int List(std::span<const uint8_t> file) {
  // A gadget image file has no magic: what marks one is a set count whose
  // whole set table lies inside the file. Anything else (an empty file,
  // other data) is not listed as one.
  const uint32_t sets = hf4::GadgetSetCount(file);
  // Computed in 64 bits, because a declared count near the 32-bit limit times the entry size would
  // wrap round in 32 bits and could pass for a small table.
  const uint64_t tableEnd = hf4::kGdgSetTableOffset + uint64_t{hf4::kGdgSetEntrySize} * sets;
  if (file.size() < hf4::kGdgSetTableOffset || sets == 0 || tableEnd > file.size()) {
    std::fprintf(stderr, "hf4img: not a gadget image or sprite file (%zu bytes, %u sets declared)\n", file.size(),
                 sets);
    return 1;
  }
  std::printf("%u sets\n", sets);
  // The lookups take int, so the loop stops before an index that the cast could not carry.
  for (uint32_t set = 0; set < sets && set <= INT32_MAX; ++set) {
    // A set that cannot be resolved is reported and passed over, leaving the sets after it to be
    // listed under their own numbers. Sets with zero images print nothing, so gaps in the
    // numbering are normal.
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

// FindGadgetImage finds the image and the place of its pixels; from there they are read as
// consecutive two-byte words with no padding between rows. A 2 x 3 image takes 12 bytes of the
// file and gives 18 bytes after the PPM header.
int Extract(std::span<const uint8_t> file, int set, int image, const std::string& out) {
  const auto info = hf4::FindGadgetImage(file, set, image);
  if (!info) {
    std::fprintf(stderr, "hf4img: set %d has no image %d\n", set, image);
    return 1;
  }
  std::string ppm = "P6\n" + std::to_string(info->width) + " " + std::to_string(info->height) + "\n255\n";
  const uint8_t* p = file.data() + info->pixelOffset;
  for (uint64_t i = 0; i < uint64_t{info->width} * info->height; ++i, p += 2) {
    // The words are little-endian whatever the host: bytes 34 12 (hex) make 0x1234. Joining them
    // by hand also avoids reading a uint16_t from an odd address.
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

// Reports its own failure, so callers only turn the result into an exit status and must not print
// a second message.
bool Write(const std::string& out, const std::string& bytes) {
  if (plat::WriteFileAtomic(out, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) return true;
  std::fprintf(stderr, "hf4img: cannot write %s\n", out.c_str());
  return false;
}

// Compares the ending exactly, in lower case, unlike IsArchive and IsOverlay, which ignore case. A
// name needs at least one character before the extension.
bool IsMapPicture(std::string_view path) {
  for (const char* ext : {".bgm", ".ovm", ".mmm"})
    if (path.size() > 4 && path.substr(path.size() - 4) == ext) return true;
  return false;
}

int ExtractMap(std::span<const uint8_t> file, const std::string& out) {
  plat::ByteReader r(file);
  // The header is four 32-bit words. The first two are read only to get past them; width and
  // height follow, and the pixels start at byte 16.
  r.u32();
  r.u32();
  const uint64_t w = r.u32(), h = r.u32();
  // failed() has to come first: it proves that the 16 header bytes exist, without which
  // file.size() - 16 would wrap to a huge number. A 640 x 480 picture needs 614400 bytes after the
  // header, and extra bytes behind the pixels are tolerated.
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

// The sizes are compared first because std::equal gets no end for b and would otherwise read past
// it. The casts to unsigned char are needed since tolower is undefined for negative values, which
// a plain char may hold.
bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsArchive(std::string_view path) {
  return path.size() > 4 && SameNoCase(path.substr(path.size() - 4), ".azp");
}

// Decodes the directory that follows the leading 32-bit count. A file too short for either shows
// up in r.ok(), tested once after both reads, and it ends with the same message as a directory the
// decoder refuses.
std::optional<std::vector<hf4::ArchiveEntry>> ArchiveEntries(std::span<const uint8_t> file) {
  plat::ByteReader r(file);
  const uint32_t count = r.u32();
  const std::span<const uint8_t> directory = r.Span(size_t(count) * hf4::kArchiveEntrySize);
  auto entries = r.ok() ? hf4::DecodeArchiveDirectory(directory, count, file.size()) : std::nullopt;
  if (!entries) std::fprintf(stderr, "hf4img: not an archive, or its directory does not fit the file\n");
  return entries;
}

// An entry's bytes (names compared without regard to case); nothing, with
// a message, when there is no such entry.
std::optional<std::span<const uint8_t>> EntryBytes(std::span<const uint8_t> file,
                                                   const std::vector<hf4::ArchiveEntry>& entries,
                                                   std::string_view entry, bool quiet = false) {
  // With duplicate names the first entry in directory order wins.
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const hf4::ArchiveEntry& e) { return SameNoCase(e.name, entry); });
  if (found == entries.end()) {
    // The name is a string_view and need not end in a zero byte, hence the explicit length.
    if (!quiet) std::fprintf(stderr, "hf4img: no entry %.*s\n", int(entry.size()), entry.data());
    return std::nullopt;
  }
  // subspan checks nothing itself, so the entries must be those ArchiveEntries decoded from this
  // same file. The result is a view: it is valid only as long as the file's buffer is.
  return file.subspan(found->offset, found->size);
}

// Pixel words (colour and blend code) as a four-channel PAM.
std::string WordsPam(const uint8_t* w, int width, int height) {
  std::string pam = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (int i = 0; i < width * height; ++i, w += 4) {
    // Red sits in bits 0-4, green in bits 7-12, blue in bits 16-20 and the blend code in the top
    // byte; the bits between are ignored. Bytes 1F 10 00 80 (hex) make 0x8000101F: red 31, green
    // 32, blue 0, code 128.
    const uint32_t word = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
    const uint32_t r = word & 0x1F, g = (word >> 7) & 0x3F, b = (word >> 16) & 0x1F;
    // Repeating the top bits at the bottom stretches a channel over the full 0..255: five-bit 31
    // becomes 248 + 7 = 255 and 16 becomes 132, six-bit 32 becomes 130. A bare shift would never
    // reach 255.
    pam += static_cast<char>(r << 3 | r >> 2);
    pam += static_cast<char>(g << 2 | g >> 4);
    pam += static_cast<char>(b << 3 | b >> 2);
    // The blend code goes out unchanged in the alpha channel, so a viewer's idea of transparency
    // need not match how the image is drawn.
    pam += static_cast<char>(word >> 24);
  }
  return pam;
}

// The effect data of an archive that holds "FXData.fx", checked.
std::unique_ptr<hf4::EffectData> ArchiveEffectData(std::span<const uint8_t> file,
                                                   const std::vector<hf4::ArchiveEntry>& entries) {
  // A null result has two causes: the archive has no such entry, which is normal and stays quiet,
  // or the entry does not decode, which prints the reason. ListEffects tells the two apart by
  // looking the entry up again.
  const auto bytes = EntryBytes(file, entries, "FXData.fx", true);
  if (!bytes) return nullptr;
  std::string why;
  auto data = hf4::DecodeEffectData(*bytes, &why);
  if (!data) std::fprintf(stderr, "hf4img: the effect data is damaged: %s\n", why.c_str());
  return data;
}

// Serves every archive, since the entry list at the end does not depend on effect data. Groups and
// definitions come first when the archive has them.
int ListEffects(std::span<const uint8_t> file) {
  const auto entries = ArchiveEntries(file);
  if (!entries) return 1;
  const auto data = ArchiveEffectData(file, *entries);
  if (data != nullptr) {
    std::printf("%d groups\n", hf4::kEffectGroups);
    for (int g = 0; g < hf4::kEffectGroups; ++g) {
      const hf4::EffectGroup& group = data->groups[size_t(g)];
      std::printf("group %d: list %d, definitions", g, hf4::EffectListOfClass(group.layerClass));
      for (int i = 0; i < group.animationCount; ++i) std::printf(" %d", group.definitions[size_t(i)]);
      std::printf(", children");
      for (int32_t c : group.children)
        if (c != -1) std::printf(" %d", c);
      std::printf("\n");
    }
    for (int d = 0; d < hf4::kEffectDefinitions; ++d) {
      if (!hf4::IsEffectDefinitionUsed(*data, d)) continue;
      const hf4::EffectDefinition& def = data->definitions[size_t(d)];
      // Only the first frame's size is shown. Frames carry a size each, and ExtractEffectFrame
      // uses that of the frame asked for.
      std::printf("definition %d: %s, %d frames of %dx%d, rate %d%s%s\n", d, def.name.c_str(), def.frameCount,
                  def.sizes[0][0], def.sizes[0][1], def.frameRate, def.looping ? ", looping" : "",
                  def.runToEnd ? ", runs to its end" : "");
    }
  }
  std::printf("%zu entries\n", entries->size());
  for (const hf4::ArchiveEntry& e : *entries) std::printf("%s: %u bytes\n", e.name.c_str(), e.size);
  // Missing effect data is no failure; the status is 1 only when the entry exists and could not be
  // decoded. The entries have been listed either way.
  return data != nullptr || EntryBytes(file, *entries, "FXData.fx", true) == std::nullopt ? 0 : 1;
}

// An effect frame, or nothing (quietly) when the archive has no effect data
// or no definition plays the entry.
std::optional<int> ExtractEffectFrame(std::span<const uint8_t> file, std::string_view entry, int frame,
                                      const std::string& out) {
  // A value returned from this function is a final exit status, and nothing means that the caller
  // should try the entry as a texture. An unreadable directory therefore gives 1, so that
  // ExtractTexture does not run into it and report it again.
  const auto entries = ArchiveEntries(file);
  if (!entries) return 1;
  const auto data = ArchiveEffectData(file, *entries);
  if (data == nullptr) return std::nullopt;
  for (int d = 0; d < hf4::kEffectDefinitions; ++d) {
    const hf4::EffectDefinition& def = data->definitions[size_t(d)];
    // The first definition in use that names the entry decides, because every path below this test
    // returns. Its frame count and sizes are what the entry is decoded with.
    if (!hf4::IsEffectDefinitionUsed(*data, d) || !SameNoCase(def.name, entry)) continue;
    const auto bytes = EntryBytes(file, *entries, entry);
    const auto frames = bytes ? hf4::DecodeEffectEntry(*bytes, def) : std::nullopt;
    if (!frames) {
      std::fprintf(stderr, "hf4img: the animation is missing or damaged\n");
      return 1;
    }
    // Frames count from 0, so a definition of 8 frames accepts 0..7. The test must precede the
    // indexing of sizes and offsets below, as Number lets negative values through.
    if (frame < 0 || frame >= def.frameCount) {
      std::fprintf(stderr, "hf4img: there is no frame %d\n", frame);
      return 1;
    }
    const auto& size = def.sizes[size_t(frame)];
    // offsets gives the frame's first byte within the decoded data, where its pixel words lie row
    // after row as WordsPam reads them.
    return Write(out, WordsPam(frames->data.data() + frames->offsets[size_t(frame)], size[0], size[1])) ? 0 : 1;
  }
  return std::nullopt;
}

bool IsOverlay(std::string_view path) { return path.size() > 4 && SameNoCase(path.substr(path.size() - 4), ".rfm"); }

// An overlay's table, checked against the largest map it could lie on.
std::optional<hf4::OverlayTable> OverlayOf(std::span<const uint8_t> file) {
  std::string why;
  auto table = hf4::DecodeOverlayTable(file, file.size(), 32767, 32767, &why);
  if (!table) std::fprintf(stderr, "hf4img: not a map overlay: %s\n", why.c_str());
  return table;
}

int ListOverlay(std::span<const uint8_t> file) {
  const auto table = OverlayOf(file);
  if (!table) return 1;
  std::printf("form %d, %zu chunks\n", table->form, table->chunks.size());
  // The number printed in front of each rectangle is the CHUNK that extract expects.
  for (size_t i = 0; i < table->chunks.size(); ++i) {
    const plat::Rect& r = table->chunks[i].rect;
    std::printf("%zu: %d,%d to %d,%d\n", i, r.left, r.top, r.right, r.bottom);
  }
  return 0;
}

int ExtractOverlayChunk(std::span<const uint8_t> file, int chunk, std::string_view which, const std::string& out) {
  // The word is checked before the file is decoded, so a misspelt one gives the usage text and
  // status 2, not a complaint about the file.
  if (which != "closed" && which != "open") return Usage();
  const auto table = OverlayOf(file);
  if (!table) return 1;
  std::vector<uint16_t> pixels;
  // This call is also the range check for chunk: only after it succeeds may the number index
  // table->chunks below.
  if (!hf4::ReadOverlayPicture(file, *table, chunk, which == "open", pixels)) {
    std::fprintf(stderr, "hf4img: there is no chunk %d\n", chunk);
    return 1;
  }
  const plat::Rect& r = table->chunks[size_t(chunk)].rect;
  // The picture's size comes from the chunk's rectangle, while the loop writes as many pixels as
  // were read; the two have to agree for a valid PPM.
  std::string ppm = "P6\n" + std::to_string(r.width()) + " " + std::to_string(r.height()) + "\n255\n";
  for (uint16_t p : pixels) {
    const plat::RGB8 c = plat::UnpackRGB(plat::PixelFormat::RGB555, p);
    ppm += static_cast<char>(c.r);
    ppm += static_cast<char>(c.g);
    ppm += static_cast<char>(c.b);
  }
  return Write(out, ppm) ? 0 : 1;
}

// A texture entry of an archive as the battle view reads it, its 5-5-5
// texels as a binary PPM.
int ExtractTexture(std::span<const uint8_t> file, std::string_view entry, int variant, const std::string& out) {
  const auto entries = ArchiveEntries(file);
  if (!entries) return 1;
  const auto found = EntryBytes(file, *entries, entry);
  if (!found) return 1;
  const std::span<const uint8_t> bytes = *found;
  int w = 0, h = 0;
  const uint16_t* texels = nullptr;
  // Both holders are declared outside the branches because texels points into the pixels of one of
  // them, which must live until the loop at the end has run.
  std::optional<hf4::TextureImage> a;
  std::optional<hf4::FormBTexture> b;
  // The first four bytes choose the header form: with the magic it is form A, otherwise form B is
  // tried. The length test comes first, as a shorter entry has no magic to read.
  if (bytes.size() >= 4 && plat::ByteReader(bytes).u32() == hf4::kTextureMagic) {
    a = hf4::DecodeTextureFormA(bytes, true);
    // Form A holds a single picture, so any variant but 0 leaves texels null and ends in the
    // message below.
    if (a && variant == 0) w = a->width, h = a->height, texels = a->pixels.data();
  } else if (variant >= 0 && variant < hf4::kTiltVariants) {
    // The decoder is given variant + 1 and the result is then read at variant: for VARIANT 4 it
    // gets 5, and variants[4] is used. Even so, that variant may not be valid and is tested before
    // use.
    b = hf4::DecodeTextureFormB(bytes, true, variant + 1);
    if (b && b->variants[size_t(variant)].valid()) {
      const hf4::TextureVariant& v = b->variants[size_t(variant)];
      // first counts texels, not bytes, from the start of the pixels shared by the variants.
      w = v.width, h = v.height, texels = b->pixels.data() + v.first;
    }
  }
  // Collects every failure above, from an undecodable entry to a variant out of range, in one
  // message.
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

// Sprite files are known by content, not by extension. On a file of under four bytes the read
// fails, and r.ok() keeps its result from counting as a match.
bool IsSpriteFile(std::span<const uint8_t> file) {
  plat::ByteReader r(file);
  return r.u32() == hf4::kSpriteMagic && r.ok();
}

// The game's own walk over a copy (5-5-5, so only trimming happens): false
// for a file the game would refuse.
bool CheckSprites(std::span<const uint8_t> file, hf4::SpriteSlot* slot) {
  // Set before the slot is built, since the build depends on the display format. The slot gets its
  // own copy of the bytes, so that file keeps the stored headers and rows that ListSprites and
  // ExtractFrame read.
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
    // Frame pointers lead into the slot's copy. Their distance from its start is also the place of
    // the same header in file, which the walk has not altered.
    const size_t at = static_cast<size_t>(slot.frames[i] - slot.image.data());
    // The literal 12 must equal kSpriteFrameHeaderSize, because a span of fixed extent may only be
    // built with exactly that count.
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
  // Rejects negative numbers before the cast to size_t, which would turn them into huge ones.
  if (frame < 0 || static_cast<size_t>(frame) >= slot.frames.size()) {
    std::fprintf(stderr, "hf4img: there is no frame %d\n", frame);
    return 1;
  }
  const size_t at = static_cast<size_t>(slot.frames[static_cast<size_t>(frame)] - slot.image.data());
  const hf4::SpriteFrameHeader h =
      hf4::ReadSpriteFrameHeader(std::span<const uint8_t, hf4::kSpriteFrameHeaderSize>(file.data() + at, 12));
  const std::span<const uint8_t> data = file.subspan(at + 12, h.dataSize);
  const size_t w = h.width, rows = h.rowCount;
  // Starts as all zeros, which is transparent black, so skipped pixels and empty rows need no
  // writing.
  std::vector<uint8_t> rgba(w * rows * 4, 0);
  auto put = [&](size_t y, size_t x, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Pixels beyond the right edge are dropped, while the caller still steps over their data and
    // stays in step with the codes. y needs no test because the row loop bounds it.
    if (x >= w) return;
    uint8_t* p = &rgba[(y * w + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  };
  // The stored rows, each code checked against the data's end (the game's
  // walk accepted them, so they end inside it).
  for (size_t y = 0; y < rows && 2 * rows <= data.size(); ++y) {
    // The data opens with one little-endian 16-bit offset per row, counted from the end of that
    // table. With 10 rows the table takes 20 bytes, so an offset of 6 puts the row's codes at byte
    // 26.
    const uint16_t offset = static_cast<uint16_t>(data[2 * y] | data[2 * y + 1] << 8);
    if (offset == hf4::kRleEmptyRow) continue;
    size_t pos = 2 * rows + offset, x = 0;
    while (pos < data.size() && data[pos] != hf4::kRleEndOfRow) {
      const uint8_t code = data[pos++];
      // These codes are followed by a count byte; any other is a single byte and is passed over.
      // For example 00 03 FF 02 and two colour words skip pixels 0-2, then paint pixels 3 and 4.
      const bool counted = code == 0x00 || code == 0xFF || (code >= 0xC0 && code <= 0xCF) || code == 0xF5 ||
                           code == 0xF7 || code == 0xF9;
      if (!counted || pos >= data.size()) continue;
      const size_t n = data[pos++];
      // x advances for all counted codes, and for 00 that is the whole effect. Only FF and C0-CF
      // take two more bytes a pixel; the shadow and fill codes paint fixed values without reading
      // data.
      for (size_t i = 0; i < n; ++i, ++x) {
        if (code == 0xFF || (code >= 0xC0 && code <= 0xCF)) {
          // Stops the run if the data ends inside a colour word, before its second byte would be
          // read out of bounds.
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

// Lower-cases a copy of the last four characters, so the ending matches in any mix of case.
bool IsTerrainStore(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ext(path.substr(path.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".stm";
}

// The images of a store: as many as our header says when it is ours, else
// every record up to the first that does not fit the file.
int ListStore(std::span<const uint8_t> file) {
  // Treats the file as a 12-byte header followed by 20-byte records: 112 bytes have room for 5.
  // This is an upper bound, as everything behind the header is counted, pixel data included.
  const int capacity = file.size() >= 12 ? static_cast<int>((file.size() - 12) / 20) : 0;
  int count = capacity;
  // With the "STM1" mark the little-endian count in bytes 4-7 is used, held down to what the file
  // has room for: a declared 900 in a file with room for 5 lists 5. Without the mark the capacity
  // stands.
  if (file.size() >= 8 && std::memcmp(file.data(), "STM1", 4) == 0)
    count = std::min(capacity, static_cast<int>(file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24));
  std::printf("%d images\n", count);
  for (int n = 0; n < count; ++n) {
    const auto image = hf4::TerrainImageOf(file, n);
    // An image that does not resolve is shown as absent and the loop goes on, so the numbers
    // always match what extract takes.
    if (!image) {
      std::printf("%d: absent\n", n);
      continue;
    }
    std::printf("%d: hotspot %d,%d size %dx%d\n", n, image->hotspotX, image->hotspotY, image->width, image->height);
  }
  return 0;
}

int ExtractStoreImage(std::span<const uint8_t> file, int n, const std::string& out) {
  // Doubles as the range check for n, which may be negative or too large.
  const auto image = hf4::TerrainImageOf(file, n);
  if (!image) {
    std::fprintf(stderr, "hf4img: there is no image %d\n", n);
    return 1;
  }
  return Write(out, WordsPam(image->words, image->width, image->height)) ? 0 : 1;
}

}  // namespace

// Picks the reader by extension first (archive, overlay, terrain store), then by the sprite magic,
// and treats what is left as a gadget image file, which has no mark of its own. The order matters:
// List must come last because it is the fallback.
int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view command = argv[1];
  std::vector<uint8_t> file;
  if (!ReadWhole(argv[2], &file)) {
    std::fprintf(stderr, "hf4img: cannot read %s\n", argv[2]);
    return 1;
  }
  int image = 0;
  if (command == "list" && IsArchive(argv[2]) && argc == 3) return ListEffects(file);
  if (command == "extract" && IsArchive(argv[2]) && (argc == 5 || argc == 6)) {
    int number = 0;
    // Without a number the value stays 0, which means the first variant, and the effect attempt
    // below is skipped; an effect frame therefore always needs its number given, even frame 0.
    if (argc == 6 && !Number(argv[4], &number)) return Usage();
    // The number is the frame of an effect entry, the variant of a texture.
    if (argc == 6)
      if (const std::optional<int> done = ExtractEffectFrame(file, argv[3], number, argv[5])) return *done;
    // The output path is the last argument in both the short and the long form.
    return ExtractTexture(file, argv[3], number, argv[argc - 1]);
  }
  // Each extension block ends in Usage, so a file with that ending never falls through to the
  // sprite or gadget handling, whatever its content.
  if (IsOverlay(argv[2])) {
    int chunk = 0;
    if (command == "list" && argc == 3) return ListOverlay(file);
    if (command == "extract" && argc == 6 && Number(argv[3], &chunk))
      return ExtractOverlayChunk(file, chunk, argv[4], argv[5]);
    return Usage();
  }
  if (IsTerrainStore(argv[2])) {
    if (command == "list" && argc == 3) return ListStore(file);
    if (command == "extract" && argc == 5 && Number(argv[3], &image)) return ExtractStoreImage(file, image, argv[4]);
    return Usage();
  }
  if (command == "list" && argc == 3) return IsSpriteFile(file) ? ListSprites(file) : List(file);
  if (command == "extract" && argc == 4 && IsMapPicture(argv[2])) return ExtractMap(file, argv[3]);
  int frame = 0;
  // The sprite form has one number and the gadget form two, so the argument count separates them.
  // A file without the sprite magic fails this test and ends in Usage.
  if (command == "extract" && argc == 5 && IsSpriteFile(file) && Number(argv[3], &frame))
    return ExtractFrame(file, frame, argv[4]);
  int set = 0;
  if (command == "extract" && argc == 6 && Number(argv[3], &set) && Number(argv[4], &image))
    return Extract(file, set, image, argv[5]);
  return Usage();
}
