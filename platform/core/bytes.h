// Bounds-checked reading and writing of fixed byte layouts.
//
// Every loader and every message decoder reads untrusted bytes through
// ByteReader: each read past the end sets a sticky failure flag and yields
// zero, so a record is read field by field and checked once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : data_(bytes) {}
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data), data ? size : 0) {}

  bool ok() const { return ok_; }
  bool failed() const { return !ok_; }
  void Fail() { ok_ = false; }
  size_t pos() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  std::span<const uint8_t> data() const { return data_; }

  // Moves to an absolute offset; an offset past the end fails.
  bool Seek(size_t offset) {
    if (offset > data_.size()) {
      ok_ = false;
      return false;
    }
    pos_ = offset;
    return true;
  }
  bool Skip(size_t count) { return Span(count).size() == count; }

  uint8_t u8() { return static_cast<uint8_t>(Le(1)); }
  uint16_t u16() { return static_cast<uint16_t>(Le(2)); }
  uint32_t u32() { return static_cast<uint32_t>(Le(4)); }
  uint64_t u64() { return Le(8); }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  uint16_t u16be() { return static_cast<uint16_t>(Be(2)); }
  uint32_t u32be() { return static_cast<uint32_t>(Be(4)); }
  float f32() {
    uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // Copies `count` bytes; on a short input the destination is zeroed.
  bool Bytes(void* out, size_t count) {
    const auto bytes = Span(count);
    if (bytes.size() != count) {
      std::memset(out, 0, count);
      return false;
    }
    if (count) std::memcpy(out, bytes.data(), count);
    return true;
  }
  // A view of the next `count` bytes (empty and failed when they are not there).
  std::span<const uint8_t> Span(size_t count) {
    if (count > remaining()) {
      ok_ = false;
      pos_ = data_.size();
      return {};
    }
    auto view = data_.subspan(pos_, count);
    pos_ += count;
    return view;
  }
  // A fixed-length text field: the text ends at the first NUL or at the end
  // of the field, whichever comes first, so it is always terminated.
  std::string FixedString(size_t fieldSize) {
    auto field = Span(fieldSize);
    size_t len = 0;
    while (len < field.size() && field[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(field.data()), len);
  }

 private:
  // A short input reads as zero (Span fails and gives no bytes).
  uint64_t Le(size_t n) {
    uint64_t v = 0;
    const auto bytes = Span(n);
    for (size_t i = 0; i < bytes.size(); ++i) v |= uint64_t(bytes[i]) << (8 * i);
    return v;
  }
  uint64_t Be(size_t n) {
    uint64_t v = 0;
    for (uint8_t b : Span(n)) v = (v << 8) | b;
    return v;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) { Le(v, 2); }
  void u32(uint32_t v) { Le(v, 4); }
  void u64(uint64_t v) { Le(v, 8); }
  void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void u16be(uint16_t v) { Be(v, 2); }
  void u32be(uint32_t v) { Be(v, 4); }
  void f32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
  }
  void Bytes(const void* data, size_t count) {
    auto p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
  }
  void Bytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // Writes `text` into a field of `fieldSize` bytes, cut to leave room for
  // the terminator and padded with zeros.
  void FixedString(std::string_view text, size_t fieldSize) {
    if (fieldSize == 0) return;
    size_t n = text.size() < fieldSize ? text.size() : fieldSize - 1;
    Bytes(text.data(), n);
    Zeros(fieldSize - n);
  }
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // Overwrites bytes already written (for sizes and offsets known later).
  void PatchU32(size_t offset, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
  }

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Le(uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Be(uint64_t v, size_t n) {
    for (size_t i = n; i-- > 0;) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace plat
