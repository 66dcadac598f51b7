// The routing module's planner on a registered board: a route is found
// within the board's terminal sets around its non-routable terminals, its
// component records are written through the routables, and a disconnect
// writes them back to 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routingWorld.h"

namespace {

using namespace nRoutingTests;
using namespace nVQTESSL100;

// Fixture for one board. The log kept by the board shows which records a route wrote and in what
// order, so the tests compare whole logs rather than final values.
class Planner : public tRoutingWorld {
 protected:
  // Takes the list by value because it appends the null that ends it. A failed ASSERT_NE returns
  // from this helper only, so the calling test goes on.
  void registerWith(std::vector<const char*> sets) {
    sets.push_back(nullptr);
    ASSERT_NE(registerBoard(tQuartzPXIRoutableRegistrar::kRegisteredName, board, sets.data()), nullptr);
  }
  void TearDown() override {
    tStatus2 status;
    // A test may have unregistered the board already, as the mask test does; the node lookup skips
    // a second attempt.
    if (registrar != nullptr && pool.deviceNode(kBoardA) != nullptr) registrar->unregisterRouting(kBoardA, status);
    tRoutingWorld::TearDown();
  }
  tRecordingBoard board;
};

TEST_F(Planner, ARouteWritesEachHopsRecordAndADisconnectUndoesIt) {
  registerWith({"AI", "DI", "TRIGBUS"});
  tStatus2 status;
  // PFI3 reaches the trigger bus through the AI start trigger: two hops.
  tPoolOfRoutingPools::connect(kBoardA, "PFI3", "PXI_Trig2", status);
  ASSERT_EQ(status.getCode(), 0);
  // Records are written from the source hop to the destination hop, then each routable touched is
  // read back once.
  const std::vector<std::string> kRouted = {"ai 0x0=4", "triggers 0x2=1", "ai readBack", "triggers readBack"};
  EXPECT_EQ(board.log, kRouted);
  EXPECT_EQ(pool.routeCount(kBoardA), 1u);

  board.log.clear();
  tPoolOfRoutingPools::disconnect(kBoardA, "PFI3", "PXI_Trig2", status);
  ASSERT_EQ(status.getCode(), 0);
  // The undo writes run in reverse, destination hop first, while the read-backs keep the order
  // they had on connect.
  const std::vector<std::string> kUndone = {"triggers 0x2=0", "ai 0x0=0", "ai readBack", "triggers readBack"};
  EXPECT_EQ(board.log, kUndone);
  EXPECT_EQ(pool.routeCount(kBoardA), 0u);
}

TEST_F(Planner, RoutesStayInsideTheMaskAndAroundNonRoutableTerminals) {
  registerWith({"AI", "DI", "TRIGBUS", "CTR1"});
  struct tCase {
    const char* what;
    const char* source;
    const char* destination;
    const char* nonRoutable;  // declared before the route, or null
    int32_t expected;
  };
  // The cases share one board, and non-routable declarations stay in force for later rows. PFI99
  // thus gives the unknown-terminal code although its destination is non-routable by then, and the
  // last row needs a path clear of ai/StartTrigger.
  const tCase kCases[] = {
      {"a terminal set the board lacks", "PFI0", "ao/StartTrigger", nullptr, nVQTOV210::kRoutingNoPath},
      {"a non-routable destination", "PFI1", "PXI_Trig5", "PXI_Trig5", nVQTOV210::kRoutingNoPath},
      {"a non-routable hop", "PFI1", "PXI_Trig4", "ai/StartTrigger", nVQTOV210::kRoutingNoPath},
      {"a terminal the topography lacks", "PFI99", "ai/StartTrigger", nullptr, nVQTOV210::kRoutingUnknownTerminal},
      {"no route between them", "ai/StartTrigger", "PFI0", nullptr, nVQTOV210::kRoutingNoPath},
      {"a counter the board has", "PFI2", "ctr1/Gate", nullptr, 0},
  };
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.what);
    tStatus2 status;
    if (c.nonRoutable != nullptr) tPoolOfRoutingPools::makeTerminalNonRoutable(kBoardA, c.nonRoutable, 0, L"", status);
    board.log.clear();
    tPoolOfRoutingPools::connect(kBoardA, c.source, c.destination, status);
    EXPECT_EQ(status.getCode(), c.expected);
    // A refused route must be refused before its first write.
    if (c.expected != 0) {
      EXPECT_TRUE(board.log.empty());
    }
  }
  EXPECT_EQ(pool.routeCount(kBoardA), 1u);
  tStatus2 twice;
  // Even the identical pair is refused, because the destination already has a source.
  tPoolOfRoutingPools::connect(kBoardA, "PFI2", "ctr1/Gate", twice);
  EXPECT_EQ(twice.getCode(), nVQTOV210::kRoutingTerminalTaken);
  tStatus2 never;
  // A disconnect must name the source actually connected: ctr1/Gate is driven by PFI2, not PFI3.
  tPoolOfRoutingPools::disconnect(kBoardA, "PFI3", "ctr1/Gate", never);
  EXPECT_EQ(never.getCode(), nVQTOV210::kRoutingNotConnected);

  // The board's declarations go with its routing device.
  EXPECT_EQ(pool.nonRoutableCount(kBoardA), 2u);
  // The PFI2 route is still connected here, so unregistering has to drop it too.
  tStatus2 status;
  registrar->unregisterRouting(kBoardA, status);
  EXPECT_EQ(pool.nonRoutableCount(kBoardA), 0u);
  EXPECT_EQ(pool.routeCount(kBoardA), 0u);
}

TEST_F(Planner, AFailedWriteUndoesTheHopsBeforeIt) {
  registerWith({"AI", "DI", "TRIGBUS"});
  board.triggers.failWrites = -50003;
  tStatus2 status;
  tPoolOfRoutingPools::connect(kBoardA, "PFI3", "PXI_Trig2", status);
  EXPECT_EQ(status.getCode(), -50003);
  // The refused trigger write is logged as well, so the undo starts with it. The undo's own
  // trigger write also fails, yet the ai record is still cleared and the first error code
  // survives.
  const std::vector<std::string> kWritten = {"ai 0x0=4", "triggers 0x2=1", "triggers 0x2=0", "ai 0x0=0",
                                             "ai readBack", "triggers readBack"};
  EXPECT_EQ(board.log, kWritten) << "every hop written is written back, the refusing one too";
  EXPECT_EQ(pool.routeCount(kBoardA), 0u);
  board.triggers.failWrites = 0;
}

}  // namespace
