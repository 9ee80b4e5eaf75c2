// Decoding a 1024 x 1024 4:2:0 JPEG (the size of a terrain colour map): the
// shooter's decoder side by side with libjpeg-turbo decoding the same file
// in the same run, with the same integer DCT, no fancy upsampling and 32-bit
// output. Budget: within 1.5 times libjpeg-turbo's time with its SIMD code
// switched off, which is this program's default; run it with
// JSIMD_FORCENONE=0 in the environment to compare with SIMD on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shooter/JPG/src/jpg.h"

#ifdef HFKS_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

constexpr int kSide = 1024;

#ifdef HFKS_HAVE_LIBJPEG
// libjpeg-turbo reads this once, on its first use.
const bool kSimdChoice = [] {
  setenv("JSIMD_FORCENONE", "1", 0);
  return true;
}();

// A terrain-like picture: smooth slopes, ridges and fine noise.
std::vector<uint8_t> EncodeTestPicture() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kSide) * kSide * 3);
  uint32_t state = 12345;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 28);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
      p[0] = static_cast<uint8_t>(60 + (x * 3 + y) % 120 + noise);
      p[1] = static_cast<uint8_t>(90 + ((x ^ y) & 63) + noise);
      p[2] = static_cast<uint8_t>(40 + (y / 4) % 90 + noise);
    }
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = kSide;
  c.image_height = kSide;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);  // 4:2:0 by default
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(c.next_scanline) * kSide * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> file(out, out + outSize);
  jpeg_destroy_compress(&c);
  std::free(out);
  return file;
}

void DecodeWithLibjpeg(const std::vector<uint8_t>& file, std::vector<uint32_t>& pixels) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.dct_method = JDCT_ISLOW;
  d.do_fancy_upsampling = FALSE;
  d.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&pixels[static_cast<size_t>(d.output_scanline) * d.output_width]);
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

const std::vector<uint8_t>& TestFile() {
  static const std::vector<uint8_t> file = EncodeTestPicture();
  return file;
}

void BM_Ks2JpgDecode(benchmark::State& state) {
  const auto& file = TestFile();
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  for (auto _ : state) {
    int w = kSide, h = kSide;
    if (!ks2::jpg_JPGToRGB(file, &w, &h, std::span<uint32_t>(pixels))) state.SkipWithError("refused");
    benchmark::DoNotOptimize(pixels.data());
  }
  // The two decoders must agree, or the comparison means nothing.
  std::vector<uint32_t> ref(pixels.size());
  DecodeWithLibjpeg(file, ref);
  for (size_t i = 0; i < ref.size(); ++i)
    if ((ref[i] & 0xFFFFFFu) != pixels[i]) {
      state.SkipWithError("pixels differ from libjpeg-turbo's");
      break;
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_Ks2JpgDecode)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboDecode(benchmark::State& state) {
  const auto& file = TestFile();
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  for (auto _ : state) {
    DecodeWithLibjpeg(file, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(std::getenv("JSIMD_FORCENONE") && std::strcmp(std::getenv("JSIMD_FORCENONE"), "1") == 0
                     ? "SIMD off"
                     : "SIMD on");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_LibjpegTurboDecode)->Unit(benchmark::kMillisecond);
#else
void BM_Ks2JpgDecode(benchmark::State& state) { state.SkipWithError("built without libjpeg-turbo to make the file"); }
BENCHMARK(BM_Ks2JpgDecode);
#endif

}  // namespace
