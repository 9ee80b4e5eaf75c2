/*
 * Pins down how short text codes turn into routines and how an object's handler opens its turn.
 * Names are looked up for thinking and moving, packed 32-bit codes for drawing and part posing,
 * and a miss in either yields a do-nothing routine rather than a null pointer. The start-up test
 * feeds the same names through the item table that app_BindItemHandlers reads. The last tests call
 * ai_Begin, ai_Settle, ai_Sleep and ai_Wait on bare objects, with the global game_Setup choosing
 * between client and host.
 */
#include "shooter/world/behaviour.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shooter/system/app.h"
#include "shooter/world/destructible.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace {

TEST(Behaviour, TablesHaveTheirRowsAndCodes) {
  EXPECT_EQ(ai_FunctionTable().size(), 41u);
  EXPECT_EQ(move_FunctionTable().size(), 20u);
  EXPECT_EQ(draw_GraphicTable().size(), 24u);
  EXPECT_STREQ(ai_FunctionTable()[40].tag, "vtrg");
  EXPECT_EQ(ai_FunctionTable()[0].routine, ai_null);
  EXPECT_EQ(ai_FunctionTable()[4].routine, ai_DoNothing);  // org0
  EXPECT_STREQ(move_FunctionTable()[19].tag, "shck");
  EXPECT_STREQ(draw_GraphicTable()[23].tag, "tree");
  // The first character in the top byte: little-endian memory reads "1gro".
  EXPECT_EQ(ai_FunctionTable()[5].code, 0x6F726731u);
  // A code is its four characters packed with the first one highest, so "tree" must give
  // 0x74726565. Checking it row by row catches a tag and a code that were edited apart.
  for (const GraphicRow& row : draw_GraphicTable())
    EXPECT_EQ(row.code, static_cast<uint32_t>(row.tag[0]) << 24 | static_cast<uint32_t>(row.tag[1]) << 16 |
                            static_cast<uint32_t>(row.tag[2]) << 8 | static_cast<uint32_t>(row.tag[3]))
        << row.tag;
}

// A name has to match as a whole apart from case: "org" and "org10" both miss although "org1"
// exists. The two lookups are separate, so "SHCK" finds a mover and still gets ai_null. A null
// pointer is accepted like an unknown name.
TEST(Behaviour, LookupsIgnoreCaseAndFallBackToTheNullRow) {
  struct Case {
    const char* name;
    AiHandler ai;
    MoveHandler move;
  } cases[] = {
      {"org1", ai_org1, move_DoNothing},   {"ORG1", ai_org1, move_DoNothing}, {"Helo", ai_helo, move_helo},
      {"Null", ai_null, move_DoNothing},   {"", ai_null, move_DoNothing},     {"humn", ai_null, move_DoNothing},
      {"org", ai_null, move_DoNothing},    {"org10", ai_null, move_DoNothing}, {"SHCK", ai_null, move_shck},
      {"vtrg", ai_vtrg, move_DoNothing},   {nullptr, ai_null, move_DoNothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindAiFunction(c.name), c.ai) << (c.name ? c.name : "null");
    EXPECT_EQ(FindMoveFunction(c.name), c.move) << (c.name ? c.name : "null");
  }
}

TEST(Behaviour, GraphicsBindByCodeAndUnknownCodesDrawNothing) {
  EXPECT_EQ(FindGraphicDraw(ClassCode("tank")), draw_tank);
  EXPECT_EQ(FindGraphicParts(ClassCode("tank")), parts_rigid);
  EXPECT_EQ(FindGraphicParts(ClassCode("efct")), parts_ReturnZero);
  EXPECT_EQ(FindGraphicDraw(ClassCode("TANK")), draw_DoNothing);  // codes compare exactly
  EXPECT_EQ(FindGraphicDraw(0x6B6E6174u), draw_DoNothing);         // "tank" the other way round
  // Each of the four codes fills its own draw slot, but there is one parts routine and it follows
  // the first code, here parts_helo and not the one for "hind".
  const uint32_t codes[4] = {ClassCode("helo"), ClassCode("hind"), 0, ClassCode("xxxx")};
  DrawRoutine draw[4] = {};
  PartsRoutine parts = nullptr;
  model_BindGraphics(codes, draw, &parts);
  EXPECT_EQ(draw[0], draw_helo);
  EXPECT_EQ(draw[1], draw_hind);
  EXPECT_EQ(draw[2], draw_DoNothing);
  EXPECT_EQ(draw[3], draw_DoNothing);
  EXPECT_EQ(parts, parts_helo);
  // An unknown first code must not stop the second slot from binding, and parts must stay
  // callable, because the check calls through it without testing for null.
  const uint32_t unknown[4] = {ClassCode("zzzz"), ClassCode("tank"), 0, 0};
  model_BindGraphics(unknown, draw, &parts);
  EXPECT_EQ(draw[1], draw_tank);
  EXPECT_EQ(parts(nullptr, nullptr, 0), nullptr);  // no part table
}

TEST(Behaviour, StartUpBindsEveryItemTypeByItsCodes) {
  ItemDef items[4] = {};
  std::snprintf(items[1].aiFunction, sizeof items[1].aiFunction, "%s", "PLYR");
  std::snprintf(items[1].moveFunction, sizeof items[1].moveFunction, "%s", "veh0");
  std::snprintf(items[2].aiFunction, sizeof items[2].aiFunction, "%s", "nope");
  std::snprintf(items[2].moveFunction, sizeof items[2].moveFunction, "%s", "nope");
  // Binding works on the current item table, so the table has to be set before the call. It is
  // cleared again straight afterwards because items lives on this test's stack.
  itemdef_SetTable(items, 4);
  app_BindItemHandlers();
  itemdef_SetTable(nullptr, 0);
  EXPECT_EQ(items[0].aiHandler, ai_null);  // empty: "Null"
  EXPECT_EQ(items[0].moveHandler, move_DoNothing);
  EXPECT_EQ(items[1].aiHandler, ai_plyr);
  EXPECT_EQ(items[1].moveHandler, move_veh0);
  EXPECT_EQ(items[2].aiHandler, ai_null);
  EXPECT_EQ(items[2].moveHandler, move_DoNothing);
}

TEST(Behaviour, NullHandlerSleepsAndWaitAdvancesTheTimers) {
  DCB dcb{};
  ai_null(&dcb, kAiThink);
  EXPECT_EQ(dcb.thinkDelay, 1 << 24);
  AiState ai{};
  dcb.ai = &ai;
  ai.unseenTime = 5;
  ai_Wait(&dcb, 32);
  EXPECT_EQ(dcb.thinkDelay, 32);
  EXPECT_EQ(dcb.flags & kDcbChanged, kDcbChanged);
  EXPECT_EQ(ai.modeTime, 32);
  EXPECT_EQ(ai.searchTime, 32);
  EXPECT_EQ(ai.phraseTime, 32);
  EXPECT_EQ(ai.sightTime, 32);
  EXPECT_EQ(ai.unseenTime, 37);
  EXPECT_EQ(ai.seenTime, 0);
  // Seen and unseen time exclude each other: with the flag set, 10 more ticks give seenTime 10 and
  // throw away the 37 unseen ones, while modeTime runs on from 32 to 42.
  ai.flags |= kAiTargetInSight;
  ai_Wait(&dcb, 10);
  EXPECT_EQ(ai.seenTime, 10);
  EXPECT_EQ(ai.unseenTime, 0);
  EXPECT_EQ(ai.modeTime, 42);
}

// A client takes no hit points and runs no destruction except on event 4;
// the host goes through settled, destroyed, hit points gone and alive.
TEST(Behaviour, SkeletonOnClientAndHost) {
  // game_Setup is shared by the whole program, so it is put back at the end. The checks in between
  // are EXPECTs, which do not return early and skip that.
  const GameSetup saved = game_Setup;
  game_Setup = GameSetup{};
  for (int32_t event : {kAiThink, kAiDamaged, kAiBlast, kAiStun, kAiSting}) {
    DCB dcb{};
    dcb.hitPoints = -5;
    EXPECT_EQ(ai_Begin(&dcb, event, 10), AiTurn::kClientIdle) << event;
    EXPECT_EQ(dcb.flags, 0u) << event;
    EXPECT_EQ(dcb.hitPoints, -5) << event;
    EXPECT_EQ(dcb.thinkDelay, 1024) << event;
  }
  // The destroyed event is an order to a client: it takes effect although 50 hit points remain,
  // and ai_Settle sets both flags without touching them.
  DCB told{};
  told.hitPoints = 50;
  EXPECT_EQ(ai_Begin(&told, kAiDestroyed, 10), AiTurn::kClientDestroy);
  ai_Settle(&told, 1024);
  EXPECT_EQ(told.flags & (kDcbDestroyed | kDcbSettled), kDcbDestroyed | kDcbSettled);
  EXPECT_EQ(told.hitPoints, 50);

  game_Setup.isHost = 1;
  struct Case {
    uint32_t flags;
    int16_t hitPoints;
    AiTurn turn;
    uint32_t flagsAfter;
    int32_t delay;
  } cases[] = {
      {kDcbDestroyed | kDcbSettled, 0, AiTurn::kDone, kDcbDestroyed | kDcbSettled, 1024},
      {kDcbDestroyed, 0, AiTurn::kDestroy, kDcbDestroyed, 7},
      {0, 0, AiTurn::kMarked, kDcbDestroyed | kDcbChanged, 16},
      {0, 1, AiTurn::kLive, 0, 7},
  };
  for (const Case& c : cases) {
    DCB dcb{};
    dcb.flags = c.flags;
    dcb.hitPoints = c.hitPoints;
    // The 7 is a marker that shows whether ai_Begin wrote the delay. It survives for kDestroy and
    // kLive, becomes the passed 16 when the object is first marked, and 1024 once it is settled.
    dcb.thinkDelay = 7;
    EXPECT_EQ(ai_Begin(&dcb, kAiThink, 16), c.turn);
    EXPECT_EQ(dcb.flags, c.flagsAfter);
    EXPECT_EQ(dcb.thinkDelay, c.delay);
  }
  DCB alive{};
  ai_Sleep(&alive);
  EXPECT_EQ(alive.thinkDelay, 1920);
  game_Setup = saved;
}

}  // namespace
}  // namespace ks2
