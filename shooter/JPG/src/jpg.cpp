// Baseline JPEG decoding: marker walk, Huffman tables, the accurate integer
// inverse DCT and the YCbCr to RGB conversion with nearest-sample upsampling.
//
// The arithmetic follows the reference decoder's integer path exactly (its
// 13-bit constants, descaling and range-limit table), so a picture decodes to
// the same pixels as any decoder using that path without fancy upsampling.
#include "shooter/JPG/src/jpg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/ui/message_box.h"

namespace ks2 {

namespace {

std::string g_lastError;
int g_lastFrame = 0;

bool IsFrameMarker(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Notes the first frame header a call meets.
void NoteFrame(int m) {
  if (!g_lastFrame && IsFrameMarker(m)) g_lastFrame = m;
}

// Every entry starts with no error and no frame met.
void StartCall() {
  g_lastError.clear();
  g_lastFrame = 0;
}

// Every refusal with a text goes through here: the text is kept for
// jpg_LastError and shown in a box without owner, with the caption a box
// gets by default and the error icon.
void Report(std::string_view text) {
  g_lastError.assign(text);
  plat::ShowMessageBox({"Error", text, plat::MessageIcon::Error});
}

// Natural position of each zigzag index, padded so a corrupt run that steps
// past coefficient 63 lands on a harmless slot.
constexpr std::array<uint8_t, 80> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Tables shared by every call, built once.
struct SharedTables {
  // 256 zeros, 0..255, 384 x 255, 384 zeros, 0..127.
  std::array<uint8_t, 5 * 256 + 128> rangeLimit{};
  std::array<int32_t, 256> redFromCr{};
  std::array<int32_t, 256> blueFromCb{};
  std::array<int32_t, 256> greenFromCr{};
  std::array<int32_t, 256> greenFromCb{};

  SharedTables() {
    uint8_t* t = rangeLimit.data();
    for (int i = 0; i < 256; ++i) t[256 + i] = static_cast<uint8_t>(i);
    for (int i = 512; i < 896; ++i) t[i] = 255;
    for (int i = 0; i < 128; ++i) t[1280 + i] = static_cast<uint8_t>(i);
    for (int s = 0; s < 256; ++s) {
      int x = s - 128;
      redFromCr[s] = (91881 * x + 32768) >> 16;
      blueFromCb[s] = (116130 * x + 32768) >> 16;
      greenFromCr[s] = -46802 * x;
      greenFromCb[s] = 32768 - 22554 * x;
    }
  }
  // Clamps a sample from -256..639 to 0..255.
  const uint8_t* Sample() const { return rangeLimit.data() + 256; }
  // Takes an inverse-DCT output n (low 10 bits) to n + 128 clamped.
  const uint8_t* Idct() const { return rangeLimit.data() + 384; }
};

const SharedTables& Tables() {
  static const SharedTables tables;
  return tables;
}

struct HuffTable {
  bool defined = false;
  // Look-up of the next 8 bits: length << 8 | symbol, 0 for longer codes.
  std::array<uint16_t, 256> look{};
  std::array<int32_t, 18> maxCode{};  // largest code of each length, -1 none
  std::array<int32_t, 17> valPtr{};   // index of the first symbol of each length
  std::array<int32_t, 17> minCode{};
  std::array<uint8_t, 256> symbols{};
};

// Builds the table from its 16 counts and symbols as the standard's Annex C
// does; false for counts that do not form a prefix code.
bool BuildHuffTable(HuffTable& t, const uint8_t* counts, const uint8_t* symbols, int total) {
  std::array<uint8_t, 257> sizes{};
  std::array<uint32_t, 257> codes{};
  int k = 0;
  for (int len = 1; len <= 16; ++len)
    for (int i = 0; i < counts[len - 1]; ++i) sizes[k++] = static_cast<uint8_t>(len);
  uint32_t code = 0;
  int size = sizes[0];
  k = 0;
  while (sizes[k]) {
    while (sizes[k] == size) codes[k++] = code++;
    if (code > (1u << size)) return false;
    code <<= 1;
    ++size;
  }
  k = 0;
  for (int len = 1; len <= 16; ++len) {
    if (counts[len - 1]) {
      t.valPtr[len] = k;
      t.minCode[len] = static_cast<int32_t>(codes[k]);
      k += counts[len - 1];
      t.maxCode[len] = static_cast<int32_t>(codes[k - 1]);
    } else {
      t.maxCode[len] = -1;
    }
  }
  t.maxCode[17] = 0xFFFFF;
  std::memcpy(t.symbols.data(), symbols, static_cast<size_t>(total));
  t.look.fill(0);
  for (int i = 0; i < total; ++i) {
    int len = sizes[i];
    if (len > 8) break;
    uint32_t first = codes[i] << (8 - len);
    uint32_t count = 1u << (8 - len);
    for (uint32_t j = 0; j < count; ++j)
      t.look[first + j] = static_cast<uint16_t>(len << 8 | symbols[i]);
  }
  t.defined = true;
  return true;
}

struct Component {
  int id = 0;
  int h = 1, v = 1;
  int tq = 0;
  int td = 0, ta = 0;
  int16_t prediction = 0;
};

constexpr int kNoMarker = -1;

class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> data) : data_(data), tables_(Tables()) {}

  // Walks the markers and decodes the scan into `out` (allocated at the
  // start of the scan by `allocate`, or checked against `expectW` x `expectH`).
  template <typename Alloc>
  int Run(int expectW, int expectH, Alloc&& allocate);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool Error(std::string_view text) {
    Report(text);
    return false;
  }
  int Be16(size_t at) const { return data_[at] << 8 | data_[at + 1]; }

  bool Frame(size_t seg, size_t len, int expectW, int expectH);
  bool Huffman(size_t seg, size_t len);
  bool Quant(size_t seg, size_t len);
  bool Scan(size_t seg, size_t len);
  int DecodeScan();

  // Bit reader.
  void Fill();
  uint32_t Peek(int n) const { return static_cast<uint32_t>(acc_ >> (nbits_ - n)) & ((1u << n) - 1); }
  void Consume(int n) {
    nbits_ -= n;
    if (nbits_ < zeroBits_) {
      zeroBits_ = nbits_;
      starved_ = true;
    }
  }
  uint32_t Bits(int n) {
    uint32_t v = Peek(n);
    Consume(n);
    return v;
  }
  int DecodeSymbol(const HuffTable& t);
  static int Extend(uint32_t v, int s) {
    return v < (1u << (s - 1)) ? static_cast<int>(v) - (1 << s) + 1 : static_cast<int>(v);
  }
  void ResetBits() {
    acc_ = 0;
    nbits_ = 0;
    zeroBits_ = 0;
    starved_ = false;
  }
  bool FindMarker();
  bool MarkerHere();
  void DecodeBlock(Component& c, int16_t* coef);
  void Idct(const int16_t* coef, const uint16_t* q, uint8_t* out, int stride) const;
  void Convert(int mx, int my);

  std::span<const uint8_t> data_;
  const SharedTables& tables_;
  size_t pos_ = 0;

  std::array<std::array<uint16_t, 64>, 4> quant_{};
  std::array<bool, 4> quantDefined_{};
  std::array<HuffTable, 4> dc_{}, ac_{};

  bool haveFrame_ = false;
  int width_ = 0, height_ = 0;
  int ncomp_ = 0;
  std::array<Component, 3> comp_{};
  int hmax_ = 1, vmax_ = 1;
  int mcusX_ = 0, mcusY_ = 0;
  int restartInterval_ = 0;
  bool driReported_ = false;
  int mcusLeft_ = 0;

  uint64_t acc_ = 0;
  int nbits_ = 0;
  int zeroBits_ = 0;   // zero bits stuffed in after a marker or the data's end
  bool starved_ = false;  // the decoder used stuffed bits
  int pending_ = kNoMarker;
  bool dataEnded_ = false;

  uint32_t* out_ = nullptr;
  // Samples of one MCU: component 0 up to 4 x 4 blocks, the chroma one block.
  std::array<uint8_t, 32 * 32> luma_{};
  std::array<uint8_t, 64> cb_{}, cr_{};
  std::array<uint8_t, 32> chromaY_{};
};

void Decoder::Fill() {
  while (nbits_ <= 56) {
    if (pending_ != kNoMarker || dataEnded_) {
      acc_ <<= 8;
      nbits_ += 8;
      zeroBits_ += 8;
      continue;
    }
    if (pos_ >= data_.size()) {
      dataEnded_ = true;
      continue;
    }
    uint8_t b = data_[pos_];
    if (b == 0xFF) {
      size_t p = pos_ + 1;
      while (p < data_.size() && data_[p] == 0xFF) ++p;
      if (p >= data_.size()) {
        pos_ = p;
        dataEnded_ = true;
        continue;
      }
      if (data_[p] != 0) {
        pending_ = data_[p];
        pos_ = p + 1;
        continue;
      }
      pos_ = p + 1;
    } else {
      ++pos_;
    }
    acc_ = acc_ << 8 | b;
    nbits_ += 8;
  }
}

int Decoder::DecodeSymbol(const HuffTable& t) {
  uint32_t v = t.look[Peek(8)];
  if (v) {
    Consume(static_cast<int>(v >> 8));
    return static_cast<int>(v & 0xFF);
  }
  for (int len = 9; len <= 16; ++len) {
    int32_t code = static_cast<int32_t>(Peek(len));
    if (code <= t.maxCode[len]) {
      Consume(len);
      int index = t.valPtr[len] + code - t.minCode[len];
      return t.symbols[static_cast<size_t>(index) & 0xFF];
    }
  }
  // No code matches: corrupt data; take the bits and go on with a zero.
  Consume(16);
  return 0;
}

void Decoder::DecodeBlock(Component& c, int16_t* coef) {
  std::memset(coef, 0, 64 * sizeof(int16_t));
  if (nbits_ < 32) Fill();
  int s = DecodeSymbol(dc_[c.td]);
  if (s) {
    if (s > 16) s = 16;
    if (nbits_ < 32) Fill();
    c.prediction = static_cast<int16_t>(c.prediction + Extend(Bits(s), s));
  }
  coef[0] = c.prediction;
  const HuffTable& act = ac_[c.ta];
  for (int k = 1; k < 64;) {
    if (nbits_ < 32) Fill();
    int rs = DecodeSymbol(act);
    int run = rs >> 4;
    int size = rs & 15;
    if (size) {
      k += run;
      coef[kNatural[k]] = static_cast<int16_t>(Extend(Bits(size), size));
      ++k;
    } else {
      if (run != 15) break;
      k += 16;
    }
  }
}

// One 8-point pass of the accurate integer inverse DCT on inputs x[0..7]
// (13-bit constants); out[i] is output i scaled by 2^13, not yet descaled.
inline void Idct8(const int64_t* x, int64_t* out) {
  constexpr int kConstBits = 13;
  constexpr int64_t F0_298 = 2446, F0_390 = 3196, F0_541 = 4433, F0_765 = 6270, F0_899 = 7373,
                    F1_175 = 9633, F1_501 = 12299, F1_847 = 15137, F1_961 = 16069, F2_053 = 16819,
                    F2_562 = 20995, F3_072 = 25172;
  int64_t z1 = (x[2] + x[6]) * F0_541;
  int64_t tmp2 = z1 - x[6] * F1_847;
  int64_t tmp3 = z1 + x[2] * F0_765;
  int64_t tmp0 = (x[0] + x[4]) * (1 << kConstBits);
  int64_t tmp1 = (x[0] - x[4]) * (1 << kConstBits);
  int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  tmp0 = x[7];
  tmp1 = x[5];
  tmp2 = x[3];
  tmp3 = x[1];
  z1 = tmp0 + tmp3;
  int64_t z2 = tmp1 + tmp2;
  int64_t z3 = tmp0 + tmp2;
  int64_t z4 = tmp1 + tmp3;
  int64_t z5 = (z3 + z4) * F1_175;
  tmp0 *= F0_298;
  tmp1 *= F2_053;
  tmp2 *= F3_072;
  tmp3 *= F1_501;
  z1 *= -F0_899;
  z2 *= -F2_562;
  z3 = z3 * -F1_961 + z5;
  z4 = z4 * -F0_390 + z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;
  out[0] = tmp10 + tmp3;
  out[7] = tmp10 - tmp3;
  out[1] = tmp11 + tmp2;
  out[6] = tmp11 - tmp2;
  out[2] = tmp12 + tmp1;
  out[5] = tmp12 - tmp1;
  out[3] = tmp13 + tmp0;
  out[4] = tmp13 - tmp0;
}

// The accurate integer inverse DCT of the reference decoder: columns first
// keeping 2 extra bits ((x + 1024) >> 11), then rows descaled by 18 bits
// ((x + 131072) >> 18) into the range-limit table. 64-bit products keep
// hostile coefficients defined; valid ones give the same values as 32 bits.
void Decoder::Idct(const int16_t* coef, const uint16_t* q, uint8_t* out, int stride) const {
  constexpr int kPass1Bits = 2;
  std::array<int32_t, 64> ws;
  int64_t x[8], y[8];
  for (int col = 0; col < 8; ++col) {
    const int16_t* in = coef + col;
    const uint16_t* qc = q + col;
    int32_t* w = ws.data() + col;
    if (!in[8] && !in[16] && !in[24] && !in[32] && !in[40] && !in[48] && !in[56]) {
      int32_t dc = static_cast<int32_t>(in[0] * int64_t{qc[0]} * (1 << kPass1Bits));
      for (int r = 0; r < 8; ++r) w[r * 8] = dc;
      continue;
    }
    for (int i = 0; i < 8; ++i) x[i] = int64_t{in[i * 8]} * qc[i * 8];
    Idct8(x, y);
    for (int i = 0; i < 8; ++i) w[i * 8] = static_cast<int32_t>((y[i] + 1024) >> 11);
  }
  const uint8_t* range = tables_.Idct();
  for (int row = 0; row < 8; ++row) {
    const int32_t* w = ws.data() + row * 8;
    uint8_t* o = out + row * stride;
    if (!w[1] && !w[2] && !w[3] && !w[4] && !w[5] && !w[6] && !w[7]) {
      std::memset(o, range[((int64_t{w[0]} + 16) >> (kPass1Bits + 3)) & 0x3FF], 8);
      continue;
    }
    for (int i = 0; i < 8; ++i) x[i] = w[i];
    Idct8(x, y);
    for (int i = 0; i < 8; ++i) o[i] = range[((y[i] + 131072) >> 18) & 0x3FF];
  }
}

// Colour conversion of one MCU, writing only the pixels inside the picture.
void Decoder::Convert(int mx, int my) {
  const int mcuW = hmax_ * 8, mcuH = vmax_ * 8;
  const int x0 = mx * mcuW, y0 = my * mcuH;
  const int w = std::min(mcuW, width_ - x0), h = std::min(mcuH, height_ - y0);
  const uint8_t* range = tables_.Sample();
  const auto& t = tables_;
  // The chroma terms of each of the block's 64 samples, once: every sample
  // serves hmax x vmax pixels.
  std::array<int32_t, 64> dr, dg, db;
  const int chromaRows = chromaY_[h - 1] + 1;
  for (int i = 0; i < chromaRows * 8; ++i) {
    const int cb = cb_[i], cr = cr_[i];
    dr[i] = t.redFromCr[cr];
    dg[i] = (t.greenFromCb[cb] + t.greenFromCr[cr]) >> 16;
    db[i] = t.blueFromCb[cb];
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* ly = luma_.data() + y * mcuW;
    const int row = chromaY_[y] * 8;
    const int32_t* rr = dr.data() + row;
    const int32_t* gg = dg.data() + row;
    const int32_t* bb = db.data() + row;
    uint32_t* o = out_ + static_cast<size_t>(y0 + y) * static_cast<size_t>(width_) + x0;
    for (int x = 0, c = 0; x < w; ++c) {
      const int32_t r = rr[c], g = gg[c], b = bb[c];
      for (const int end = std::min(x + hmax_, w); x < end; ++x) {
        const int yy = ly[x];
        o[x] = range[yy + b] | uint32_t{range[yy + g]} << 8 | uint32_t{range[yy + r]} << 16;
      }
    }
  }
}

// Takes the marker at the read position (after any fill bytes).
bool Decoder::MarkerHere() {
  size_t p = pos_;
  while (p < data_.size() && data_[p] == 0xFF) ++p;
  if (p == pos_ || p >= data_.size() || data_[p] == 0) return false;
  pending_ = data_[p];
  pos_ = p + 1;
  return true;
}

// Skips to the next marker after the entropy-coded data read so far.
bool Decoder::FindMarker() {
  while (pos_ + 1 < data_.size()) {
    if (data_[pos_] == 0xFF && data_[pos_ + 1] != 0 && data_[pos_ + 1] != 0xFF) {
      pending_ = data_[pos_ + 1];
      pos_ += 2;
      return true;
    }
    ++pos_;
  }
  pos_ = data_.size();
  return false;
}

int Decoder::DecodeScan() {
  for (int i = 0; i < 32; ++i) {
    chromaY_[i] = static_cast<uint8_t>(std::min(i / vmax_, 7));
  }
  for (auto& c : comp_) c.prediction = 0;
  ResetBits();
  pending_ = kNoMarker;
  mcusLeft_ = restartInterval_;
  alignas(16) std::array<int16_t, 64> coef;
  const int lumaStride = hmax_ * 8;
  for (int my = 0; my < mcusY_; ++my) {
    for (int mx = 0; mx < mcusX_; ++mx) {
      if (starved_) {
        // The last MCU needed data past a marker or past the end of the
        // file: that marker came while MCUs were left. The end of the image
        // here leaves the rest of the picture undecoded: no picture.
        if (pending_ == kNoMarker || pending_ == 0xD9) return 0;
        if (pending_ >= 0xD0 && pending_ <= 0xD7)
          return Error(restartInterval_ ? "Got M_RST with MCUs left" : "Got M_RST in non-DRI image?"), 0;
        return Error("Unhandled marker in JPG data stream"), 0;
      }
      if (restartInterval_ && mcusLeft_ == 0) {
        // The interval's data ends here, padded to a whole byte, and its
        // restart marker must come right after it: data going on where the
        // marker is due would have a whole interval skipped unnoticed.
        if (nbits_ - zeroBits_ >= 8) return 0;
        if (pending_ == kNoMarker && !MarkerHere()) return 0;
        if (pending_ >= 0xD0 && pending_ <= 0xD7) {
          for (auto& c : comp_) c.prediction = 0;
          ResetBits();
          pending_ = kNoMarker;
          mcusLeft_ = restartInterval_;
        } else if (pending_ == 0xD9) {
          return 0;  // the image ends with MCUs still to come
        } else {
          return Error("Unhandled marker in JPG data stream"), 0;
        }
      }
      Component& y = comp_[0];
      const uint16_t* qy = quant_[y.tq].data();
      for (int by = 0; by < y.v; ++by)
        for (int bx = 0; bx < y.h; ++bx) {
          DecodeBlock(y, coef.data());
          Idct(coef.data(), qy, luma_.data() + by * 8 * lumaStride + bx * 8, lumaStride);
        }
      DecodeBlock(comp_[1], coef.data());
      Idct(coef.data(), quant_[comp_[1].tq].data(), cb_.data(), 8);
      DecodeBlock(comp_[2], coef.data());
      Idct(coef.data(), quant_[comp_[2].tq].data(), cr_.data(), 8);
      Convert(mx, my);
      --mcusLeft_;
    }
  }
  // Every MCU is in: the image ends with its end-of-image marker (a restart
  // marker closing the last interval may come first).
  for (;;) {
    if (pending_ == kNoMarker && !FindMarker()) return 0;
    if (pending_ == 0xD9) return 1;
    if (pending_ < 0xD0 || pending_ > 0xD7) return Error("Unhandled marker in JPG data stream"), 0;
    pending_ = kNoMarker;
  }
}

bool Decoder::Frame(size_t seg, size_t len, int expectW, int expectH) {
  constexpr const char* kBad = "Invalid or insufficient information in JFIF M_SOF0";
  if (len < 8 || haveFrame_) return Error(kBad);
  int h = Be16(seg + 3), w = Be16(seg + 5), n = data_[seg + 7];
  if (!h || !w || !n || (expectW && (w != expectW || h != expectH))) return Error(kBad);
  if (len < 8 + 3 * static_cast<size_t>(n)) return Error(kBad);
  for (int i = 0; i < n; ++i) {
    int hv = data_[seg + 9 + 3 * i];
    int fh = hv >> 4, fv = hv & 15;
    if (fh < 1 || fh > 4 || fv < 1 || fv > 4) return Error("Got invalid H/V Sample Factor in JFIF M_SOF0");
  }
  // The output stage converts exactly three components whose chroma takes
  // one block per MCU; larger pictures than the loaders ever need are refused.
  if (n != 3 || w > kJpgMaxSide || h > kJpgMaxSide) return Error(kBad);
  hmax_ = vmax_ = 1;
  for (int i = 0; i < 3; ++i) {
    Component& c = comp_[i];
    c.id = data_[seg + 8 + 3 * i];
    c.h = data_[seg + 9 + 3 * i] >> 4;
    c.v = data_[seg + 9 + 3 * i] & 15;
    c.tq = data_[seg + 10 + 3 * i];
    if (c.tq > 3 || (i > 0 && (c.h != 1 || c.v != 1))) return Error(kBad);
    hmax_ = std::max(hmax_, c.h);
    vmax_ = std::max(vmax_, c.v);
  }
  width_ = w;
  height_ = h;
  ncomp_ = n;
  mcusX_ = (w - 1) / (8 * hmax_) + 1;
  mcusY_ = (h - 1) / (8 * vmax_) + 1;
  haveFrame_ = true;
  return true;
}

bool Decoder::Huffman(size_t seg, size_t len) {
  size_t p = seg + 2, end = seg + len;
  while (p < end) {
    int tcth = data_[p];
    int index = tcth & 0x0F, cls = tcth >> 4;
    if (index > 3 || cls > 1) return Error("Got bad Huffman Table index in JFIF DHT segment");
    constexpr const char* kBadCount = "Got invalid Huffman Table bit count in JFIF M_DHT";
    if (p + 17 > end) return Error(kBadCount);
    const uint8_t* counts = &data_[p + 1];
    int total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i];
    if (total > 256 || p + 17 + static_cast<size_t>(total) > end) return Error(kBadCount);
    HuffTable& t = cls ? ac_[index] : dc_[index];
    if (!BuildHuffTable(t, counts, &data_[p + 17], total)) {
      t.defined = false;
      return Error(kBadCount);
    }
    p += 17 + static_cast<size_t>(total);
  }
  return true;
}

bool Decoder::Quant(size_t seg, size_t len) {
  size_t p = seg + 2, end = seg + len;
  while (p < end) {
    int pq = data_[p] >> 4, tq = data_[p] & 15;
    size_t bytes = pq ? 128 : 64;
    if (tq > 3 || p + 1 + bytes > end) return Error("Got invalid Quantization Table count in JFIF M_DQT");
    for (int i = 0; i < 64; ++i)
      quant_[tq][kNatural[i]] = static_cast<uint16_t>(pq ? Be16(p + 1 + 2 * i) : data_[p + 1 + i]);
    quantDefined_[tq] = true;
    p += 1 + bytes;
  }
  return true;
}

bool Decoder::Scan(size_t seg, size_t len) {
  constexpr const char* kBadCount = "Got invalid scan component count in JFIF M_SOS";
  constexpr const char* kBadTable = "Got out-of-order AC/DC Table Number in JFIF SOS";
  if (len < 3) return Error(kBadCount);
  int n = data_[seg + 2];
  if (n < 1 || n > 4) return Error(kBadCount);
  // Only one interleaved scan of every frame component is decoded.
  if (!haveFrame_ || n != ncomp_ || len < 6 + 2 * static_cast<size_t>(n)) return Error(kBadCount);
  for (int i = 0; i < n; ++i) {
    Component& c = comp_[i];
    int sel = data_[seg + 3 + 2 * i], tables = data_[seg + 4 + 2 * i];
    c.td = tables >> 4;
    c.ta = tables & 15;
    if (sel != c.id || c.td > 3 || c.ta > 3 || !dc_[c.td].defined || !ac_[c.ta].defined)
      return Error(kBadTable);
    if (!quantDefined_[c.tq]) return Error("Got invalid Quantization Table count in JFIF M_DQT");
  }
  return true;
}

template <typename Alloc>
int Decoder::Run(int expectW, int expectH, Alloc&& allocate) {
  const size_t size = data_.size();
  bool decoded = false;
  while (pos_ + 1 < size) {
    if (data_[pos_] != 0xFF) {
      ++pos_;
      continue;
    }
    int m = data_[pos_ + 1];
    if (m == 0xFF) {  // fill byte
      ++pos_;
      continue;
    }
    if (m == 0xD8 || m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos_ += 2;
      continue;
    }
    if (m == 0xD9) return decoded ? 1 : 0;
    if (pos_ + 4 > size) return 0;
    size_t seg = pos_ + 2;
    size_t len = static_cast<size_t>(Be16(seg));
    if (len < 2 || seg + len > size) return 0;
    NoteFrame(m);
    switch (m) {
      case 0xC0:
        if (!Frame(seg, len, expectW, expectH)) return 0;
        break;
      case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
      case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE:
        return 0;  // other coding processes are not decoded, without a box
      case 0xC4:
        if (!Huffman(seg, len)) return 0;
        break;
      case 0xDB:
        if (!Quant(seg, len)) return 0;
        break;
      case 0xDD:
        // Decoding goes on past a wrong length, so a stream of such segments
        // would show a box for each: the picture's first one is shown.
        if (len != 4 && !driReported_) driReported_ = true, Error("Got bad M_DRI length in JFIF header");
        if (len >= 4) restartInterval_ = Be16(seg + 2);
        break;
      case 0xE0:
        if (len < 8 || std::memcmp(&data_[seg + 2], "JFIF", 4) != 0)
          return Error("Could not find \"JFIF\" marker in JFIF M_APP0"), 0;
        if (data_[seg + 7] != 1) return Error("Got invalid version number in JFIF M_APP0"), 0;
        break;
      case 0xDA: {
        if (!Scan(seg, len)) return 0;
        pos_ = seg + len;
        out_ = allocate(width_, height_);
        if (!out_) return 0;
        int result = DecodeScan();
        decoded = true;
        if (result) return 1;
        return 0;
      }
      default:
        break;
    }
    pos_ = seg + len;
  }
  return 0;
}

const char* CheckArgs(std::span<const uint8_t> source, const int* width, const int* height, bool rgb) {
  if (!source.data())
    return rgb ? "Cannot pass NULL source buffer to jpg_JPGToRGB" : "Cannot pass NULL source buffer to jpg_GetDimensions";
  if (source.empty())
    return rgb ? "Cannot pass <= 0 source buflen to jpg_JPGToRGB" : "Cannot pass <= 0 source buflen to jpg_GetDimensions";
  if (!width)
    return rgb ? "Cannot pass NULL source width  to jpg_JPGToRGB" : "Cannot pass NULL source width  to jpg_GetDimensions";
  if (!height)
    return rgb ? "Cannot pass NULL source height to jpg_JPGToRGB" : "Cannot pass NULL source height to jpg_GetDimensions";
  return nullptr;
}

}  // namespace

const std::string& jpg_LastError() { return g_lastError; }

int jpg_LastFrameMarker() { return g_lastFrame; }

int jpg_GetDimensions(std::span<const uint8_t> source, int* width, int* height) {
  StartCall();
  if (const char* bad = CheckArgs(source, width, height, false)) {
    Report(bad);
    return 0;
  }
  *width = *height = 0;
  const size_t size = source.size();
  bool jfif = false;
  size_t pos = 0;
  auto be16 = [&](size_t at) { return source[at] << 8 | source[at + 1]; };
  while (pos + 1 < size) {
    if (source[pos] != 0xFF) {
      ++pos;
      continue;
    }
    int m = source[pos + 1];
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xD8 || m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (pos + 4 > size) return 0;
    size_t len = static_cast<size_t>(be16(pos + 2));
    if (len < 2 || pos + 2 + len > size) return 0;
    NoteFrame(m);
    if (m == 0xE0) {
      if (len < 6 || std::memcmp(&source[pos + 4], "JFIF", 4) != 0) return 0;
      jfif = true;
    } else if (m == 0xC0 && jfif) {
      if (len < 7) return 0;
      int h = be16(pos + 5), w = be16(pos + 7);
      if (!w || !h || w > kJpgMaxSide || h > kJpgMaxSide) return 0;
      *width = w;
      *height = h;
      return 1;
    }
    pos += 2 + len;
  }
  return 0;
}

int jpg_JPGToRGB(std::span<const uint8_t> source, int* width, int* height, std::span<uint32_t> pixels) {
  StartCall();
  if (const char* bad = CheckArgs(source, width, height, true)) {
    Report(bad);
    return 0;
  }
  if (!pixels.data()) {
    Report("Cannot pass NULL dest   buffer to jpg_JPGToRGB");
    return 0;
  }
  int w = *width, h = *height;
  if (w <= 0 || h <= 0 || static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > pixels.size()) {
    Report("Invalid or insufficient information in JFIF M_SOF0");
    return 0;
  }
  Decoder d(source);
  int result = d.Run(w, h, [&](int, int) { return pixels.data(); });
  if (result) {
    *width = d.width();
    *height = d.height();
  }
  return result;
}

int jpg_JPGToRGB(std::span<const uint8_t> source, int* width, int* height, std::vector<uint32_t>* pixels) {
  StartCall();
  if (const char* bad = CheckArgs(source, width, height, true)) {
    Report(bad);
    return 0;
  }
  if (!pixels) {
    Report("Cannot pass NULL dest   buffer to jpg_JPGToRGB");
    return 0;
  }
  *width = *height = 0;
  pixels->clear();
  Decoder d(source);
  int result = d.Run(0, 0, [&](int w, int h) -> uint32_t* {
    try {
      pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return pixels->data();
  });
  if (!result) {
    std::vector<uint32_t>().swap(*pixels);
    return 0;
  }
  *width = d.width();
  *height = d.height();
  return 1;
}

}  // namespace ks2
