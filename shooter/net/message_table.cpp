/*
 * Holds the default rows of the message table and the operations that reorder or replace them. The
 * defined rows are spread by id into a 256-entry table at start-up; sorting moves rows that lie
 * elsewhere, and received blocks overwrite 32 positions at a time. Lookups go by position, not by
 * the id a row carries, which is why the order matters.
 */
#include "shooter/net/message_table.h"

#include <utility>

#include "platform/core/bytes.h"

namespace ks2 {

namespace {

// In {18, 3, 0} the flags 3 mean reliable plus a length of its own, so the size stays 0. Ids 22
// and 49 have no row.
constexpr MessageRow kDefined[] = {
    {1, 2, 132},  {2, 2, 0},    {3, 2, 520},  {4, 2, 0},    {5, 2, 18},   {6, 2, 0},    {7, 2, 52},
    {8, 2, 55},   {9, 0, 15},   {10, 0, 16},  {11, 2, 178}, {12, 2, 244}, {13, 2, 0},   {14, 0, 18},
    {15, 0, 14},  {16, 2, 2},   {17, 2, 4},   {18, 3, 0},   {19, 2, 16},  {20, 0, 2},   {21, 0, 105},
    {23, 2, 2},   {24, 2, 52},  {25, 2, 0},   {26, 2, 4},   {27, 2, 4},   {28, 0, 4},   {29, 2, 0},
    {30, 2, 559}, {31, 2, 0},   {32, 2, 7},   {33, 0, 12},  {34, 2, 40},  {35, 2, 20},  {36, 0, 2},
    {37, 0, 2},   {38, 2, 244}, {39, 2, 18},  {40, 2, 0},   {41, 0, 16},  {42, 2, 15},  {43, 2, 43},
    {44, 2, 0},   {45, 2, 0},   {46, 2, 0},   {47, 0, 4},   {48, 0, 1},   {50, 0, 0},   {51, 2, 0},
    {52, 0, 24},  {53, 0, 28},  {54, 0, 28},  {55, 0, 24},  {56, 0, 20},  {57, 2, 4},   {58, 0, 16},
    {59, 0, 18},  {60, 2, 10},  {61, 2, 256}, {62, 0, 3},   {63, 2, 10},  {64, 3, 0},   {65, 2, 2},
    {66, 2, 64},  {67, 0, 3},   {68, 2, 0},   {69, 2, 2},   {70, 2, 8},   {71, 2, 0},   {72, 0, 15},
    {73, 0, 256}, {74, 0, 13},  {75, 0, 1},   {76, 0, 7},   {77, 0, 1},   {78, 0, 3},   {79, 2, 16},
    {80, 0, 2},   {81, 2, 32},  {82, 2, 34},  {83, 2, 6},   {84, 2, 18},  {85, 2, 6},   {86, 2, 6},
    {87, 2, 128}, {88, 2, 32},  {89, 2, 2},   {90, 2, 9},
};

MessageTable StartingTable() {
  MessageTable t{};
  for (const MessageRow& row : kDefined) t.rows[row.id] = row;
  return t;
}

}  // namespace

MessageTable com_MessageTable = StartingTable();

std::span<const MessageRow> DefinedMessageRows() { return kDefined; }

void SortMessageTable(MessageTable& table) {
  for (int i = 0; i < 256; ++i) {
    if (table.rows[i].id == i) continue;
    // The search starts at 0 because a position whose id no row carries can hold a row needed
    // later. A swap can't dislodge a placed row, since row j carries id i, not j.
    for (int j = 0; j < 256; ++j) {
      if (table.rows[j].id == i) {
        std::swap(table.rows[i], table.rows[j]);
        break;
      }
    }
  }
}

void SortMessageTable() { SortMessageTable(com_MessageTable); }

int ApplyMessageTableBlock(MessageTable& table, int block, std::span<const uint8_t> rows) {
  if (block < 0 || block > 7 || rows.size() < 32 * 4) return -1;
  plat::ByteReader r(rows);
  int refused = 0;
  // A row is read whole before it is judged, so a refused one still uses up its four bytes and the
  // next is read correctly. Block 2 with i = 6 writes row 70.
  for (int i = 0; i < 32; ++i) {
    MessageRow row;
    row.id = r.u8();
    row.flags = r.u8();
    row.size = r.i16();
    if ((row.flags & ~kMessageKnownFlags) != 0 || row.size < 0 || row.size > kMessagePayloadMax) {
      ++refused;
      continue;
    }
    table.rows[block * 32 + i] = row;
  }
  return refused;
}

}  // namespace ks2
