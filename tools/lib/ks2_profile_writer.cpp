/*
 * Edits, assembles and prints player profile records, all driven by one table of field positions.
 * The setters look a field up by name and kind and write into the record's raw bytes; the default
 * profile is made with the int setter on a zeroed record. Files are the two header words followed
 * by the records, and the dump walks the same table over them, so a change to the table alters
 * both writing and printing.
 */
#include "tools/lib/ks2_profile_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/core/bytes.h"
#include "tools/lib/demo_ks2_shell.h"

namespace demo {

namespace {

using K = Ks2ProfileKind;

// The entries must stay gapless and in order: an offset plus size times count gives the next
// offset. The bindings run from 736 for 4 * 174 bytes to 1432, and the last entry ends at 1500 +
// 268 = 1768, the record size.
constexpr Ks2ProfileField kFields[] = {
    {"kept0", 0, K::Int, 4, 1},
    {"name", 4, K::Text, 16, 1},
    {"kept20", 20, K::Int, 4, 5},
    {"campaign", 40, K::Int, 4, 1},
    {"kept44", 44, K::Int, 4, 1},
    {"missionDone", 48, K::Int, 4, 30},
    {"campaignBits", 168, K::Int, 4, 16},
    {"chatMacros", 232, K::Text, 40, 10},
    {"face", 632, K::Int, 4, 1},
    {"flag", 636, K::Int, 4, 1},
    {"mpKills", 640, K::Int, 4, 1},
    {"kept644", 644, K::Int, 4, 1},
    {"mpDeaths", 648, K::Int, 4, 1},
    {"kept652", 652, K::Int, 4, 2},
    {"mpTeamWins", 660, K::Int, 4, 1},
    {"kept664", 664, K::Int, 4, 1},
    {"campaignKills", 668, K::Int, 4, 1},
    {"kept672", 672, K::Int, 4, 1},
    {"missionsCompleted", 676, K::Int, 4, 1},
    {"kept680", 680, K::Int, 4, 2},
    {"campaignDeaths", 688, K::Int, 4, 1},
    {"kept692", 692, K::Int, 4, 1},
    {"loadout", 696, K::Int, 4, 5},
    {"kept716", 716, K::Int, 4, 5},
    {"bindings", 736, K::Int, 4, 58 * 3},
    {"kept1432", 1432, K::Int, 4, 6},
    {"mouseSensitivity", 1456, K::Int, 4, 1},
    {"flipMouse", 1460, K::Int, 4, 1},
    {"effectsLevel", 1464, K::Int, 4, 1},
    {"musicLevel", 1468, K::Int, 4, 1},
    {"ambientLevel", 1472, K::Int, 4, 1},
    {"scopeZoom", 1476, K::Int, 4, 1},
    {"voiceFullDuplex", 1480, K::Int, 4, 1},
    {"voiceGain", 1484, K::Int, 4, 1},
    {"voiceActivation", 1488, K::Int, 4, 1},
    {"activationLevel", 1492, K::Int, 4, 1},
    {"scopeSensitivity", 1496, K::Int, 4, 1},
    {"kept1500", 1500, K::Bytes, 268, 1},
};

// The kind must match too, so asking for a text field as an int finds nothing and the setter
// returns false.
const Ks2ProfileField* Find(std::string_view name, K kind) {
  for (const Ks2ProfileField& f : kFields)
    if (name == f.name && f.kind == kind) return &f;
  return nullptr;
}

// Stores the low byte first whatever the host's byte order; the cast to unsigned makes the shift
// of a negative number plain: -2 becomes FE FF FF FF.
void PutInt(Ks2ProfileRecord& r, uint32_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace

std::span<const Ks2ProfileField> Ks2ProfileFields() { return kFields; }

Ks2ProfileRecord Ks2EmptyProfile() { return Ks2ProfileRecord(kKs2ProfileSize, 0); }

Ks2ProfileRecord Ks2DefaultProfile() {
  Ks2ProfileRecord r = Ks2EmptyProfile();
  const int32_t loadout[5] = {5, 10, 21, 1, 26};
  for (uint32_t i = 0; i < 5; ++i) SetKs2ProfileInt(r, "loadout", i, loadout[i]);
  for (uint32_t i = 0; i < 58; ++i) {
    // Binding i owns ints 3i to 3i + 2; the third keeps its zero. The last, 57, starts at int 171
    // of 174.
    SetKs2ProfileInt(r, "bindings", 3 * i, kKs2DefaultBindings[i].key);
    SetKs2ProfileInt(r, "bindings", 3 * i + 1, kKs2DefaultBindings[i].mouse);
  }
  // The first entry spells out std::pair so that the bare braces after it take its type. The
  // setter's result is not looked at, so these names must match the table.
  for (const auto& [field, value] : {std::pair{"mouseSensitivity", 128}, {"effectsLevel", 255}, {"musicLevel", 255},
                                     {"ambientLevel", 200}, {"voiceFullDuplex", 1}, {"voiceGain", 127}})
    SetKs2ProfileInt(r, field, 0, value);
  return r;
}

bool SetKs2ProfileInt(Ks2ProfileRecord& record, std::string_view field, uint32_t index, int32_t value) {
  const Ks2ProfileField* f = Find(field, K::Int);
  // A record is a plain vector of any length, so its size is checked before an offset is used.
  if (!f || index >= f->count || record.size() != kKs2ProfileSize) return false;
  PutInt(record, f->offset + 4 * index, value);
  return true;
}

bool SetKs2ProfileText(Ks2ProfileRecord& record, std::string_view field, uint32_t index, std::string_view text) {
  const Ks2ProfileField* f = Find(field, K::Text);
  if (!f || index >= f->count || record.size() != kKs2ProfileSize) return false;
  uint8_t* at = record.data() + f->offset + f->size * index;
  // Clearing the whole value first keeps the tail of a longer old text from showing behind a
  // shorter new one.
  std::memset(at, 0, f->size);
  std::memcpy(at, text.data(), std::min<size_t>(text.size(), f->size));
  return true;
}

std::vector<uint8_t> BuildKs2Profiles(uint32_t version, std::span<const Ks2ProfileRecord> records, uint32_t magic) {
  plat::ByteWriter w;
  w.u32(magic);
  w.u32(version);
  for (const Ks2ProfileRecord& r : records) w.Bytes(r);
  return w.Take();
}

std::optional<std::string> DumpKs2Profiles(std::span<const uint8_t> file) {
  plat::ByteReader r(file);
  const uint32_t magic = r.u32(), version = r.u32();
  if (r.failed()) return std::nullopt;
  char line[64];
  std::snprintf(line, sizeof line, "magic 0x%08x\nversion %u\n", magic, version);
  std::string out = line;
  // Whole records are counted here; the bytes left over are reported after the loop.
  const size_t records = r.remaining() / kKs2ProfileSize;
  for (size_t p = 0; p < records; ++p) {
    const std::span<const uint8_t> rec = r.Span(kKs2ProfileSize);
    for (const Ks2ProfileField& f : kFields) {
      out += 'p';
      out += std::to_string(p);
      out += '.';
      out += f.name;
      for (uint32_t i = 0; i < f.count; ++i) {
        const uint8_t* v = rec.data() + f.offset + f.size * i;
        out += ' ';
        if (f.kind == K::Int) {
          plat::ByteReader value(v, 4);
          out += std::to_string(value.i32());
        } else if (f.kind == K::Bytes) {
          for (uint32_t b = 0; b < f.size; ++b) {
            std::snprintf(line, sizeof line, "%02x", v[b]);
            out += line;
          }
        } else {
          out += '"';
          // The size test ends a text that fills its field and so has no zero.
          for (uint32_t b = 0; b < f.size && v[b]; ++b) {
            // Quotes and backslashes are escaped as well, so the closing quote and the \x marks
            // stay unambiguous.
            if (v[b] >= 0x20 && v[b] < 0x7f && v[b] != '"' && v[b] != '\\') {
              out += static_cast<char>(v[b]);
            } else {
              std::snprintf(line, sizeof line, "\\x%02x", v[b]);
              out += line;
            }
          }
          out += '"';
        }
      }
      out += '\n';
    }
  }
  if (r.remaining()) out += "trailing " + std::to_string(r.remaining()) + "\n";
  return out;
}

}  // namespace demo
