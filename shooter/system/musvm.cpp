/*
 * Loads music script files and runs their bytecode on a small stack machine, one slice per call.
 * Loading checks the headers and tables, starting allocates zeroed globals and locals and sets the
 * position, and each slice then executes instructions until the script yields, stops or has done
 * enough with an empty stack. The script acts on the music through calls to music_PlaySegment and
 * the level setters. Position and variables live in the shared context and last from slice to
 * slice, while both stacks are emptied before each one. A failing instruction stops the script
 * until it is started again.
 */
#include "shooter/system/musvm.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "platform/core/bytes.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/music.h"

namespace ks2 {
namespace {

constexpr uint32_t kScriptHeader = 72;

MusicScriptFile* g_file = nullptr;
MusicScriptContext g_context{};
// Kept apart from the context, so stopping or starting a script does not reset the random
// sequence.
uint32_t g_random = kMusRandomStart;

// A stack value: a plain integer, or an address handle into one of the
// machine's areas (only handles may be copied from).
enum class Area : uint8_t { None, Global, Local, Constant, Context };
// Arithmetic results and values loaded from variables are pushed with Area::None, so a handle that
// has been stored or calculated with can no longer be used as a copy source.
struct Value {
  int32_t v = 0;
  Area area = Area::None;
  uint32_t offset = 0;  // handles: the byte offset in their area (constants: the data's file offset)
};

std::array<Value, kMusValueStack> g_stack;
int g_depth = 0;
std::array<uint32_t, kMusReturnStack> g_returns;
int g_returnDepth = 0;

// Assembled byte by byte, so the value is little-endian and `p` needs no alignment. The cast keeps
// the top byte from being shifted into the sign bit of an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
void Store(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The 64-bit sum keeps large offsets from wrapping: 0xfffffffe + 4 would be 2 in 32 bits and pass.
bool Inside(uint64_t offset, uint64_t n, uint64_t size) { return offset + n <= size; }

// Fills `s` from the header at `at` and refuses the script unless its tables, entry points and
// constant offsets lie in the file. EntryPosition and the constant instruction rely on this and do
// not check the file bounds again.
bool ReadScript(const uint8_t* data, uint32_t size, uint32_t at, MusicScript* s) {
  if (!Inside(at, kScriptHeader, size)) return false;
  plat::ByteReader r(data + at, kScriptHeader);
  r.Skip(8);
  r.Bytes(s->name, 16);
  s->name[16] = '\0';
  s->at = at;
  s->globalSize = r.u32();
  s->localSize = r.u32();
  const uint32_t code = r.u32(), entries = r.u32();
  s->entryCount = r.u32();
  s->initialEntry = r.u32();
  const uint32_t constants = r.u32();
  s->constCount = r.u32();
  r.Skip(4);
  s->argumentOffset = r.u32();
  if (!r.ok()) return false;
  // An argument offset equal to the local size is accepted here; the instruction that stores
  // arguments checks the full range for its own count.
  if (s->globalSize > kMusMaxArea || s->localSize > kMusMaxArea || s->argumentOffset > s->localSize) return false;
  // Relocated offsets stay offsets into the file.
  s->code = at + code;
  s->entryTable = at + entries;
  s->constTable = at + constants;
  // The 32-bit sums stored above may wrap; these 64-bit tests refuse such a script before its
  // tables are read.
  if (uint64_t{at} + code >= size) return false;
  if (!Inside(uint64_t{at} + entries, uint64_t{s->entryCount} * 4, size)) return false;
  if (!Inside(uint64_t{at} + constants, uint64_t{s->constCount} * 4, size)) return false;
  if (s->entryCount == 0 || s->initialEntry >= s->entryCount) return false;
  // An entry must be strictly inside the file, since an opcode is read there. A constant may start
  // exactly at the end, where only a copy of zero bytes succeeds.
  for (uint32_t i = 0; i < s->entryCount; ++i)
    if (uint64_t{at} + U32(data + s->entryTable + 4 * i) >= size) return false;
  for (uint32_t i = 0; i < s->constCount; ++i)
    if (uint64_t{at} + U32(data + s->constTable + 4 * i) > size) return false;
  return true;
}

// `entry` must be below the script's entry count; the callers take it from the checked initial
// entry or test it themselves.
uint32_t EntryPosition(const MusicScript& s, uint32_t entry) {
  return s.at + U32(g_file->data + s.entryTable + 4 * entry);
}

// One machine run: the state of a slice.
class Machine {
 public:
  // Dereferences the context's script and the loaded file, so both must exist; musvm_RunSlice
  // tests that first.
  Machine() : s_(*g_context.script), data_(g_file->data), size_(g_file->size) {}

  // Runs instructions from the context's position until the slice ends.
  void RunSlice() {
    int count = 0;
    for (;;) {
      bool yielded = false;
      // The context's position is passed by reference, so each instruction advances it directly
      // and the next slice resumes where this one ended.
      if (!Step(g_context.position, size_, false, &yielded)) return Stop();
      ++count;
      if (yielded || !g_context.running) return;
      // Past the minimum, a slice ends only with an empty value stack, because the next slice
      // clears the stack and would lose pending values.
      if (count >= kMusSliceMinimum && g_depth == 0) return;
      // A script that reaches the limit without yielding or passing the test above is stopped, so
      // an endless loop cannot hold up the caller.
      if (count >= kMusSliceLimit) return Stop();
    }
  }

 private:
  static void Stop() { g_context.running = 0; }

  bool Push(Value v) {
    if (g_depth >= kMusValueStack) return false;
    g_stack[static_cast<size_t>(g_depth++)] = v;
    return true;
  }
  bool Push(int32_t v) { return Push(Value{v}); }
  bool Pop(Value* v) {
    if (g_depth <= 0) return false;
    *v = g_stack[static_cast<size_t>(--g_depth)];
    return true;
  }
  bool Pop(int32_t* v) {
    Value x;
    if (!Pop(&x)) return false;
    *v = x.v;
    return true;
  }

  // An int32 slot at byte `offset` of an area.
  uint8_t* Slot(bool global, uint32_t offset) {
    // Offsets count bytes and the whole int must fit: in an area of 8 bytes, offset 4 is accepted
    // and offset 6 is refused.
    const uint32_t size = global ? s_.globalSize : s_.localSize;
    if (!Inside(offset, 4, size)) return nullptr;
    return (global ? g_context.globals : g_context.locals) + offset;
  }

  // The bytes an address handle names, `count` of them.
  const uint8_t* Source(const Value& a, uint32_t count, uint8_t (&context)[24]) {
    // The range is checked here, at the copy, not when the handle is pushed. A plain integer has
    // no area and gives null, which stops the script.
    switch (a.area) {
      case Area::Global: return Inside(a.offset, count, s_.globalSize) ? g_context.globals + a.offset : nullptr;
      case Area::Local: return Inside(a.offset, count, s_.localSize) ? g_context.locals + a.offset : nullptr;
      case Area::Constant: return Inside(a.offset, count, size_) ? data_ + a.offset : nullptr;
      case Area::Context: {
        // The context's fields as the script sees them.
        const int32_t fields[6] = {static_cast<int32_t>(g_context.script - g_file->scripts),
                                   static_cast<int32_t>(s_.globalSize),
                                   static_cast<int32_t>(s_.localSize),
                                   static_cast<int32_t>(g_context.position - s_.at),
                                   static_cast<int32_t>(g_context.entry),
                                   g_context.running};
        // The fields are written into the caller's buffer so that the returned pointer stays valid
        // after this method returns.
        for (int i = 0; i < 6; ++i) Store(context + 4 * i, fields[i]);
        return Inside(a.offset, count, sizeof context) ? context + a.offset : nullptr;
      }
      case Area::None: break;
    }
    return nullptr;
  }

  // Runs built-in function `n`. Opcode 0x33 pushes the result, while opcodes 0x40 to 0x49 discard
  // it; an unknown number or a missing argument stops the script.
  bool Native(int n, int32_t* result) {
    switch (n) {
      case 0:
      case 8:
      case 9: {
        // These three return their argument; 8 and 9 also pass it on to the music level setters.
        if (!Pop(result)) return false;
        if (n == 8) music_SetLevel(*result);
        if (n == 9) music_SetTargetLevel(*result);
        return true;
      }
      case 1: {
        int32_t lo, hi;
        if (!Pop(&hi) || !Pop(&lo)) return false;
        g_random = std::rotl(std::rotl(g_random, 11) + g_random, 2);
        // Both bounds are included: lo 3 and hi 6 give a span of 4, and if the low 16 random bits
        // are 10, the result is 3 + 10 % 4 = 5. The span wraps to 0 for the full 32-bit range or
        // when hi is lo - 1, and lo is returned then instead of dividing by zero.
        const auto span = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1);
        *result = span == 0 ? lo
                            : static_cast<int32_t>(static_cast<uint32_t>(lo) +
                                                   static_cast<uint32_t>(int64_t{g_random & 0xffff} % span));
        return true;
      }
      case 2: case 3: case 4: case 5: case 6: case 7:
        *result = n;
        return true;
      default:
        return false;
    }
  }

  // Runs the instruction at `pos`, its operands ending at `limit` at most.
  // False stops the script.
  bool Step(uint32_t& pos, uint32_t limit, bool inSwitch, bool* yielded) {
    if (pos >= limit) return false;
    const uint32_t start = pos;
    const uint8_t op = data_[pos++];
    // Must be called before `byte` or `word`, which read and advance without any check.
    auto operands = [&](uint32_t n) { return Inside(pos, n, limit); };
    auto byte = [&] { return data_[pos++]; };
    auto word = [&] {
      const int32_t v = I32(data_ + pos);
      pos += 4;
      return v;
    };
    auto binary = [&](auto f) {
      Value a, b;
      // The right operand was pushed last and so comes off first: pushing 7 and then 2 makes a = 7
      // and b = 2.
      if (!Pop(&b) || !Pop(&a)) return false;
      int32_t r = 0;
      if (!f(a.v, b.v, &r)) return false;
      return Push(r);
    };
    // Arithmetic is done unsigned and converted back, so overflow wraps instead of being
    // undefined.
    auto wrap = [](uint32_t v) { return static_cast<int32_t>(v); };
    // True is -1, all bits set, so the bitwise operators also work on truth values: ~(-1) is 0.
    auto truth = [](bool t) { return t ? -1 : 0; };
    (void)start;
    switch (op) {
      case 0x01:
        if (!operands(1)) return false;
        return Push(int32_t{byte()});
      case 0x02:
        if (!operands(4)) return false;
        return Push(word());
      case 0x03:
      case 0x04: {
        if (!operands(1)) return false;
        const uint8_t* slot = Slot(op == 0x03, byte());
        return slot && Push(I32(slot));
      }
      case 0x05:
      case 0x06: {
        if (!operands(op == 0x05 ? 1 : 2)) return false;
        const uint32_t offset = byte();
        // The local form has a second operand byte, which is skipped; only the first forms the
        // offset.
        if (op == 0x06) pos++;
        const Area area = op == 0x05 ? Area::Global : Area::Local;
        // The number shows the handle's kind to the script, so local offset 8 reads as 0x40010008,
        // but copying goes by the area and offset fields.
        return Push(Value{static_cast<int32_t>(0x40000000u | (op == 0x05 ? 0u : 0x10000u) | offset), area, offset});
      }
      case 0x07: {
        if (!operands(1)) return false;
        const uint32_t k = byte();
        if (k >= s_.constCount) return false;
        const uint32_t at = s_.at + U32(data_ + s_.constTable + 4 * k);
        return Push(Value{static_cast<int32_t>(0x50000000u | k), Area::Constant, at});
      }
      case 0x08:
      case 0x09: {
        if (!operands(1)) return false;
        uint8_t* slot = Slot(op == 0x08, byte());
        int32_t v;
        if (!slot || !Pop(&v)) return false;
        Store(slot, v);
        return true;
      }
      case 0x0a:
      case 0x0b: {
        // Declarators are evaluated left to right, so the first operand byte is the destination
        // offset and the second the byte count.
        if (!operands(2)) return false;
        const uint32_t offset = byte(), count = byte();
        Value a;
        if (!Pop(&a)) return false;
        const bool global = op == 0x0a;
        if (!Inside(offset, count, global ? s_.globalSize : s_.localSize)) return false;
        uint8_t context[24];
        const uint8_t* from = Source(a, count, context);
        if (!from) return false;
        // Source and destination may overlap within one area, which memcpy would not allow.
        std::memmove((global ? g_context.globals : g_context.locals) + offset, from, count);
        return true;
      }
      case 0x0c:
        return Push(Value{0x60000000, Area::Context, 0});
      case 0x0f:
        g_depth = 0;
        return true;
      case 0x10: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = wrap(uint32_t(a) + uint32_t(b)), true; });
      case 0x11: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = wrap(uint32_t(a) - uint32_t(b)), true; });
      case 0x12: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = wrap(uint32_t(a) * uint32_t(b)), true; });
      case 0x13:
      case 0x14:
        return binary([&](int32_t a, int32_t b, int32_t* r) {
          // Both cases are undefined in C++ and can trap on the processor, so they stop the script
          // instead.
          if (b == 0 || (a == INT32_MIN && b == -1)) return false;
          *r = op == 0x13 ? a / b : a % b;
          return true;
        });
      case 0x15: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = truth(a && b), true; });
      case 0x16: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = truth(a || b), true; });
      case 0x17: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = a & b, true; });
      case 0x18: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = a | b, true; });
      case 0x19: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = a ^ b, true; });
      // Only the low five bits of the count are used, here and in the right shift: a count of 33
      // shifts by 1.
      case 0x1c: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = wrap(uint32_t(a) << (b & 31)), true; });
      case 0x1d: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = a >> (b & 31), true; });
      case 0x20: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = truth(a == b), true; });
      case 0x21: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = truth(a != b), true; });
      case 0x22: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = truth(a >= b), true; });
      case 0x23: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = truth(a <= b), true; });
      case 0x24: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = truth(a > b), true; });
      case 0x25: return binary([&](int32_t a, int32_t b, int32_t* r) { return *r = truth(a < b), true; });
      case 0x1a:
      case 0x1b:
      case 0x1e: {
        int32_t v;
        if (!Pop(&v)) return false;
        return Push(op == 0x1a ? wrap(0u - uint32_t(v)) : op == 0x1b ? ~v : truth(v == 0));
      }
      case 0x28:
      case 0x29:
      case 0x2a:
      case 0x2b: {
        if (!operands(1)) return false;
        uint8_t* slot = Slot(op <= 0x29, byte());
        if (!slot) return false;
        // Even opcodes add 1, and odd ones add 0xffffffff, which wraps to subtracting 1.
        Store(slot, wrap(uint32_t(I32(slot)) + ((op & 1) ? 0xffffffffu : 1u)));
        return true;
      }
      case 0x30:
      case 0x31:
      case 0x32: {
        if (!operands(4)) return false;
        const int32_t offset = word();
        if (op != 0x30) {
          int32_t v;
          if (!Pop(&v)) return false;
          // 0x31 jumps when the value is zero and 0x32 when it is not; otherwise execution goes on
          // after the operand.
          if ((op == 0x31) != (v == 0)) return true;
        }
        // Jump offsets count from the start of the code, while the call below counts from the
        // start of the script. The 64-bit sum lets a negative target be seen and refused.
        const int64_t target = int64_t{s_.code} + offset;
        if (target < 0 || target >= size_) return false;
        pos = static_cast<uint32_t>(target);
        return true;
      }
      case 0x33: {
        if (!operands(1)) return false;
        int32_t result;
        return Native(byte(), &result) && Push(result);
      }
      case 0x34: {
        if (!operands(4)) return false;
        const int32_t offset = word();
        const int64_t target = int64_t{s_.at} + offset;
        if (target < 0 || target >= size_ || g_returnDepth >= kMusReturnStack) return false;
        // `pos` is already past the operand, so the return continues with the instruction after
        // the call.
        g_returns[static_cast<size_t>(g_returnDepth++)] = pos;
        pos = static_cast<uint32_t>(target);
        return true;
      }
      case 0x35: {
        // A table inside a table entry is refused, which keeps the recursion into Step one level
        // deep.
        if (inSwitch || !operands(4)) return false;
        const uint32_t cases = byte();
        pos++;
        const uint32_t entrySize = byte(), length = byte();
        // `length` covers the whole instruction from its opcode. With start 100, 3 cases and
        // entries of 6 bytes it must be at least 5 + 18 = 23; the entries then begin at 105, 111
        // and 117, and the code after the table at 123.
        const uint32_t after = start + length;
        if (length < 5 || after > limit || 5 + uint64_t{cases} * entrySize > length) return false;
        Value v;
        if (!Pop(&v)) return false;
        const auto index = static_cast<uint32_t>(v.v);
        // A negative value becomes a large index and so skips the table. An entry whose first byte
        // is 0 counts as empty and does the same.
        if (index >= cases || entrySize == 0 || data_[pos + index * entrySize] == 0) {
          pos = after;
          return true;
        }
        const uint32_t entryStart = pos + index * entrySize, entryEnd = entryStart + entrySize;
        uint32_t at = entryStart;
        // One instruction runs, with its operands confined to the entry. If it ends exactly at the
        // entry's end, execution moves past the table; a jump leaves `at` elsewhere, and that
        // position is taken.
        if (!Step(at, entryEnd, true, yielded)) return false;
        pos = at == entryEnd ? after : at;
        return true;
      }
      case 0x38: {
        if (!operands(1)) return false;
        const uint32_t n = byte();
        if (!Inside(s_.argumentOffset, uint64_t{n} * 4, s_.localSize) || static_cast<uint32_t>(g_depth) < n)
          return false;
        // Arguments come off last first, so they are stored from the top down: after pushing 10
        // and 20, 20 goes to the second slot and 10 to the first. The depth test above means these
        // pops cannot fail.
        for (uint32_t i = n; i-- > 0;) {
          int32_t v = 0;
          Pop(&v);
          Store(g_context.locals + s_.argumentOffset + 4 * i, v);
        }
        return true;
      }
      case 0x39:
        // A return with no call outstanding ends the script.
        if (g_returnDepth == 0) {
          Stop();
          *yielded = true;
          return true;
        }
        pos = g_returns[static_cast<size_t>(--g_returnDepth)];
        return true;
      case 0x3a:
        *yielded = true;
        return true;
      case 0x3b:
      case 0x3f: {
        uint32_t entry = s_.initialEntry;
        if (op == 0x3b) {
          if (!operands(1)) return false;
          entry = byte();
          if (entry >= s_.entryCount) return false;
        }
        // Continues from an entry point in the next slice; globals and locals keep their values.
        g_context.entry = entry;
        pos = EntryPosition(s_, entry);
        *yielded = true;
        return true;
      }
      case 0x3e:
        if (!operands(1)) return false;
        // Yielding lets the chosen segment play: music_Tick runs no further slice until its bytes
        // are used up. An empty segment leaves none, so the next tick returns to the script.
        music_PlaySegment(byte());
        *yielded = true;
        return true;
      default:
        // The same built-in functions as 0x33, called for their effect; arguments are still
        // popped, but nothing is pushed.
        if (op >= 0x40 && op <= 0x49) {
          int32_t ignored;
          return Native(op - 0x40, &ignored);
        }
        return true;  // no operation
    }
  }

  const MusicScript& s_;
  const uint8_t* data_;
  uint32_t size_;
};

}  // namespace

MusicScriptFile* musvm_Load(const char* fileName) {
  // A missing file is refused before the loaded script is freed, so that one stays in place; later
  // failures leave no script loaded.
  if (!fileName || !file_Exists(fileName)) return nullptr;
  musvm_Free();
  void* block = file_LoadFileEx(fileName);
  if (!block) return nullptr;
  // Has to be read before another file is loaded, since it reports the size of the last one.
  const int32_t size = file_GetLastSize();
  auto* file = static_cast<MusicScriptFile*>(mem_GetMemEx(sizeof(MusicScriptFile), 8, 0, "MU Scripts"));
  if (!file || size < 0) {
    if (file) mem_FreeMem(file);
    mem_FreeMem(block);
    return nullptr;
  }
  std::memset(file, 0, sizeof *file);
  file->data = static_cast<uint8_t*>(block);
  file->size = static_cast<uint32_t>(size);
  bool ok = true;
  // A file that is shorter or lacks the marker still loads, but with no scripts, and musvm_Start
  // then starts nothing.
  if (file->size >= 16 && std::memcmp(block, "SCR0", 4) == 0) {
    const uint32_t count = U32(file->data + 8), table = U32(file->data + 12);
    ok = count <= kMusMaxScripts && Inside(table, uint64_t{count} * 4, file->size);
    for (uint32_t i = 0; ok && i < count; ++i)
      ok = ReadScript(file->data, file->size, U32(file->data + table + 4 * i), &file->scripts[i]);
    // Set only once all the scripts have passed their checks.
    if (ok) file->scriptCount = count;
  }
  if (!ok) {
    mem_FreeMem(block);
    mem_FreeMem(file);
    return nullptr;
  }
  // The global keeps both blocks, the record and the file data it points to, until musvm_Free
  // releases them.
  g_file = file;
  return file;
}

void musvm_Free() {
  // Stopping comes first, because the context points into the record that is freed below.
  musvm_Stop();
  if (!g_file) return;
  mem_FreeMem(g_file->data);
  mem_FreeMem(g_file);
  g_file = nullptr;
}

void musvm_Start(const char* name) {
  musvm_Stop();
  if (!g_file || g_file->scriptCount == 0) return;
  // The first script is the fallback when `name` is null or matches none.
  const MusicScript* script = &g_file->scripts[0];
  for (uint32_t i = 0; name && i < g_file->scriptCount; ++i)
    if (std::strcmp(g_file->scripts[i].name, name) == 0) {
      script = &g_file->scripts[i];
      break;
    }
  // One block holds the globals followed by the locals. A script with neither still gets 4 bytes,
  // so its block pointer is not null.
  const size_t size = size_t{script->globalSize} + script->localSize;
  auto* block = static_cast<uint8_t*>(mem_GetMemEx(size ? size : 4, 4, 0, "MU Block"));
  if (!block) return;  // no memory: no script runs
  std::memset(block, 0, size ? size : 4);
  g_context.script = script;
  g_context.block = block;
  g_context.globals = block;
  g_context.locals = block + script->globalSize;
  g_context.entry = script->initialEntry;
  g_context.position = EntryPosition(*script, script->initialEntry);
  g_context.running = 1;
}

void musvm_Stop() {
  if (g_context.block) mem_FreeMem(g_context.block);
  // With the pointers cleared, a second call finds no block to free, and the accessors below
  // report nothing.
  g_context = MusicScriptContext{};
}

void musvm_RunSlice() {
  if (!g_context.running || !g_context.script || !g_file) return;
  // Leftover values and return addresses do not carry over into the new slice.
  g_depth = 0;
  g_returnDepth = 0;
  Machine().RunSlice();
}

const MusicScriptContext& musvm_Context() { return g_context; }

bool musvm_SetGlobal(uint32_t index, int32_t value) {
  // The index counts ints, so index 3 is bytes 12 to 15. A script that stopped itself keeps its
  // context, so its globals stay reachable until musvm_Stop.
  if (!g_context.script || !Inside(uint64_t{index} * 4, 4, g_context.script->globalSize)) return false;
  Store(g_context.globals + 4 * index, value);
  return true;
}

bool musvm_GetGlobal(uint32_t index, int32_t* value) {
  if (!g_context.script || !Inside(uint64_t{index} * 4, 4, g_context.script->globalSize)) return false;
  *value = I32(g_context.globals + 4 * index);
  return true;
}

int32_t musvm_LocalValue(uint32_t offset) {
  // Unlike the globals above, locals are addressed by byte offset here.
  if (!g_context.script || !Inside(offset, 4, g_context.script->localSize)) return 0;
  return I32(g_context.locals + offset);
}

// A state of 0 maps to itself, so the random function then returns its lower bound on each call.
void musvm_SetRandomState(uint32_t state) { g_random = state; }
int musvm_StackDepth() { return g_depth; }
int32_t musvm_StackValue(int i) { return i >= 0 && i < g_depth ? g_stack[static_cast<size_t>(i)].v : 0; }

}  // namespace ks2
