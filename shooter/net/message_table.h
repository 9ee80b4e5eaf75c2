// The message table: for every message id whether its payload has a fixed
// size or a length field of its own, and whether it is sent reliably. The
// client and the game server read every packet by it; during the join the
// server's table replaces the client's, block by block.
#pragma once

#include <cstdint>
#include <span>

namespace ks2 {

// Flag bits of a row.
inline constexpr uint8_t kMessageVariable = 1;      // a 16-bit length leads the payload
inline constexpr uint8_t kMessageReliable = 2;      // sent up to 1001 times until acknowledged
inline constexpr uint8_t kMessageReliableFew = 4;   // sent up to 45 times until acknowledged
inline constexpr uint8_t kMessageKnownFlags = 7;
// The payload room of one queued message.
inline constexpr int kMessagePayloadMax = 602;

struct MessageRow {
  uint8_t id;
  uint8_t flags;
  int16_t size;  // fixed payload size; 0 for no payload and for variable lengths
};

struct MessageTable {
  MessageRow rows[256];
  const MessageRow& operator[](int id) const { return rows[id & 0xff]; }
  MessageRow& operator[](int id) { return rows[id & 0xff]; }
};

// The table both sides start from: the defined rows in id order, the rest zeros.
extern MessageTable com_MessageTable;
// The defined rows as the program ships them (88 of them).
std::span<const MessageRow> DefinedMessageRows();

inline bool IsReliable(const MessageRow& row) { return (row.flags & (kMessageReliable | kMessageReliableFew)) != 0; }
inline bool IsVariable(const MessageRow& row) { return (row.flags & kMessageVariable) != 0; }

// Moves every row to the position of its id: for each position i, the first
// row carrying id i is swapped in when the row there carries another id.
void SortMessageTable(MessageTable& table);
// The start-up sort of the program's own table.
void SortMessageTable();

// Message 1: the server's rows for ids 32 x block .. 32 x block + 31, four
// bytes each, written over the same rows of `table`. A row with flag bits
// outside the known three, or a size outside 0..602, would make the client
// misread or overrun every later message: it is refused and the client's own
// row stays. Answers the number of rows refused, or -1 for a block number
// outside 0..7 or a block shorter than its 32 rows (nothing is written then).
int ApplyMessageTableBlock(MessageTable& table, int block, std::span<const uint8_t> rows);

}  // namespace ks2
