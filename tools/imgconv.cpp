// imgconv [--loader vblit|jpg|pcx|tga] INPUT OUTPUT
//
// Decodes a PCX, TGA or JPEG file with the shooter's own loaders and writes
// its pixels as PPM (RGB) or PAM (RGBA), chosen by OUTPUT's extension, so
// they can be compared with any other decoder. The default loader is the 2D
// side's (VBLIT_LOADPCX32, VBLIT_LOADTGA or VBLIT_LOADJPG by INPUT's
// extension); `jpg` is the decoder itself, `pcx` and `tga` the mission
// side's readers. A file the loader refuses gives a message and exit code 1.
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "shooter/JPG/src/jpg.h"
#include "shooter/render/image.h"
#include "shooter/system/bmimage.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sysmgr.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB, top row first
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// 2D side: the loader by the input's extension.
bool LoadVblit(const char* input, Picture* out) {
  const std::string lower = Lower(input);
  ks2::BMImage img{};
  int ok = 0;
  bool opaque = false;  // JPEG pixels carry no alpha
  if (EndsWith(lower, ".pcx")) {
    ok = ks2::VBLIT_LOADPCX32("imgconv", input, &img);
  } else if (EndsWith(lower, ".tga")) {
    ok = ks2::VBLIT_LOADTGA("imgconv", input, &img);
  } else if (EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg")) {
    ok = ks2::VBLIT_LOADJPG("imgconv", input, &img);
    opaque = true;
  } else {
    std::fprintf(stderr, "imgconv: %s: not a .pcx, .tga or .jpg file\n", input);
    return false;
  }
  if (ok && img.bits != 32) ok = 0;  // a PCX of another depth stays as raw bytes
  if (ok) {
    out->width = img.width;
    out->height = img.height;
    const auto* px = static_cast<const uint32_t*>(img.image);
    out->argb.assign(px, px + static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
    if (opaque)
      for (uint32_t& p : out->argb) p |= 0xFF000000u;
  }
  ks2::VBLIT_FREEIMAGE(&img);
  return ok != 0;
}

bool LoadJpg(const char* input, Picture* out) {
  // One read: the file's size and its bytes come from the same opening.
  void* block = ks2::file_LoadFileEx(input);
  if (!block) return false;
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(block),
                                       static_cast<size_t>(ks2::file_GetLastSize()));
  std::vector<uint32_t> px;
  const int decoded = ks2::jpg_JPGToRGB(bytes, &out->width, &out->height, &px);
  ks2::mem_FreeMem(block);
  if (!decoded) return false;
  for (uint32_t& p : px) p |= 0xFF000000u;
  out->argb = std::move(px);
  return true;
}

bool LoadPcx(const char* input, Picture* out) {
  ks2::Image img{};
  const int result = ks2::image_LoadPcx(&img, input);
  if (result != ks2::kImageLoaded) {
    std::fprintf(stderr, "imgconv: image_LoadPcx gives %d\n", result);
    return false;
  }
  out->width = img.width;
  out->height = img.height;
  for (uint32_t i = 0; i < img.pixelCount; ++i) out->argb.push_back(0xFF000000u | img.palette[img.pixels[i]]);
  ks2::image_Free(&img);
  return true;
}

bool LoadTga(const char* input, Picture* out) {
  ks2::TgaImage img{};
  const int result = ks2::image_LoadTga(&img, input);
  if (result != ks2::kImageLoaded) {
    std::fprintf(stderr, "imgconv: image_LoadTga gives %d\n", result);
    return false;
  }
  out->width = img.width;
  out->height = img.height;
  out->argb.assign(img.pixels, img.pixels + img.pixelCount);
  ks2::image_FreeTga(&img);
  return true;
}

bool Write(const std::string& output, const Picture& pic) {
  const bool pam = EndsWith(Lower(output), ".pam");
  std::string header = pam ? "P7\nWIDTH " + std::to_string(pic.width) + "\nHEIGHT " + std::to_string(pic.height) +
                                 "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                           : "P6\n" + std::to_string(pic.width) + " " + std::to_string(pic.height) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (uint32_t p : pic.argb) {
    bytes.push_back(static_cast<uint8_t>(p >> 16));
    bytes.push_back(static_cast<uint8_t>(p >> 8));
    bytes.push_back(static_cast<uint8_t>(p));
    if (pam) bytes.push_back(static_cast<uint8_t>(p >> 24));
  }
  return plat::WriteFileAtomic(output, bytes);
}

// The coding process of a JPEG frame header, for a refusal the decoder gave
// no reason for (it decodes baseline frames only).
std::string FrameKind(int marker) {
  if (!marker) return "it has no frame header";
  static const char* const kinds[16] = {
      "baseline", "extended sequential", "progressive", "lossless", nullptr,
      "differential sequential", "differential progressive", "differential lossless", nullptr,
      "arithmetic-coded extended sequential", "arithmetic-coded progressive", "arithmetic-coded lossless",
      nullptr, "arithmetic-coded differential sequential", "arithmetic-coded differential progressive",
      "arithmetic-coded differential lossless"};
  const int n = marker - 0xC0;
  return std::string("its frame is ") + kinds[n] + " (SOF" + std::to_string(n) + ")";
}

int Usage() {
  std::fprintf(stderr, "usage: imgconv [--loader vblit|jpg|pcx|tga] INPUT OUTPUT(.ppm|.pam)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string loader = "vblit";
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--loader") == 0) {
    if (arg + 1 >= argc) return Usage();
    loader = argv[arg + 1];
    arg += 2;
  }
  if (argc - arg != 2) return Usage();
  const char* input = argv[arg];
  const std::string output = argv[arg + 1];
  if (!EndsWith(Lower(output), ".ppm") && !EndsWith(Lower(output), ".pam")) return Usage();

  // Pools large enough for a 4096 x 4096 picture with its file and copy.
  ks2::SysMgr_Reset();
  ks2::SysMgr.mainPoolSize = 256 << 20;
  ks2::SysMgr.tempPoolSize = 96 << 20;
  ks2::SysMgr.sysPoolSize = 1 << 20;
  if (ks2::mem_Init() != 0 || ks2::mem_InitTempPool() != 0 || ks2::mem_InitSysPool() != 0) {
    std::fprintf(stderr, "imgconv: no memory for the pools\n");
    return 1;
  }
  ks2::file_Init();
  // A tool shows no boxes: they are recorded, and the decoder's text goes
  // into the refusal message.
  plat::UseBackend(plat::BackendKind::Headless);

  Picture pic;
  bool ok = false;
  if (loader == "vblit") ok = LoadVblit(input, &pic);
  else if (loader == "jpg") ok = LoadJpg(input, &pic);
  else if (loader == "pcx") ok = LoadPcx(input, &pic);
  else if (loader == "tga") ok = LoadTga(input, &pic);
  else return Usage();
  if (!ok) {
    std::string why = ks2::jpg_LastError();
    const std::string lower = Lower(input);
    const bool jpeg = loader == "jpg" || (loader == "vblit" && (EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg")));
    if (why.empty() && jpeg) why = FrameKind(ks2::jpg_LastFrameMarker());
    std::fprintf(stderr, "imgconv: %s: the %s loader refuses this file%s%s\n", input, loader.c_str(),
                 why.empty() ? "" : ": ", why.c_str());
    return 1;
  }
  if (!Write(output, pic)) {
    std::fprintf(stderr, "imgconv: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
