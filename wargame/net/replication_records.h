// The field tables of the replicated records: for every record offset its
// width, its mask bit (word and bit; -1 for fields without one) and the
// record field it carries. Tables list the masked fields in packing order.
// Internal to state replication.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "wargame/battle_data/battle_records.h"

namespace hf4::replica {

inline void PutLe(uint8_t* p, int width, int64_t value) {
  for (int i = 0; i < width; ++i) p[i] = uint8_t(uint64_t(value) >> (8 * i));
}
// Little-endian, sign-extended from its width.
inline int64_t GetLe(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= uint64_t(p[i]) << (8 * i);
  const int shift = 64 - 8 * width;
  return int64_t(v << shift) >> shift;
}

template <typename R>
struct Field {
  uint16_t offset;
  uint8_t width;
  int8_t word;  // mask word 0..2, -1 none
  int8_t bit;
  void (*put)(const R& record, uint8_t* at);
  void (*get)(R& record, const uint8_t* at);
};

template <typename T>
void Assign(T& member, int64_t value) {
  member = static_cast<T>(value);
}

// A field that is one integer member (of any width) of the record.
#define HF4_FIELD(R, off, w, word, bit, expr)                                                  \
  Field<R> {                                                                                    \
    off, w, word, bit, [](const R& r, uint8_t* p) { ::hf4::replica::PutLe(p, w, int64_t(r.expr)); },            \
        [](R& r, const uint8_t* p) { ::hf4::replica::Assign(r.expr, ::hf4::replica::GetLe(p, w)); }                             \
  }

// A text of `w` bytes: written bounded and zero-filled, read bounded and
// always zero-terminated.
#define HF4_TEXT(R, off, w, word, bit, expr)                                                   \
  Field<R> {                                                                                    \
    off, w, word, bit,                                                                          \
        [](const R& r, uint8_t* p) {                                                            \
          std::memset(p, 0, w);                                                                 \
          std::memcpy(p, r.expr.data(), strnlen(r.expr.data(), std::min<size_t>(w, r.expr.size() - 1))); \
        },                                                                                      \
        [](R& r, const uint8_t* p) {                                                            \
          r.expr.fill(0);                                                                       \
          std::memcpy(r.expr.data(), p, strnlen(reinterpret_cast<const char*>(p), std::min<size_t>(w, r.expr.size() - 1))); \
        }                                                                                       \
  }

template <typename R, size_t N>
void PutAll(const std::array<Field<R>, N>& table, const R& record, uint8_t* image) {
  for (const auto& f : table) f.put(record, image + f.offset);
}
template <typename R, size_t N>
void GetAll(const std::array<Field<R>, N>& table, R& record, const uint8_t* image) {
  for (const auto& f : table) f.get(record, image + f.offset);
}

}  // namespace hf4::replica
