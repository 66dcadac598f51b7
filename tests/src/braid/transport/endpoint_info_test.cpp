// Discovery of a USB board's data endpoints: what the device describes,
// what the product's defaults give, and the descriptions that must not make
// a board look ready.
#include <gtest/gtest.h>

#include <string>

#include "braid/transport/tUSB_DMAEndpointInfo.h"
#include "transportTestSupport.h"

namespace nTransportTest {
namespace {

using nVQTESSP100::tUSB_DMAEndpointInfo;
using nVQTESSP100::tUSBEndpointRecord;

// Writes each record as id/interface/non-zero-mode setting/mode 0 setting/value, separated by
// blanks, so a whole result compares as one string. The value is printed in decimal: 0x81 appears
// as 129. No records give an empty string.
std::string recordsOf(const tUSB_DMAEndpointInfo& info) {
  std::string text;
  for (size_t i = 0; i < info.records().size(); ++i) {
    const tUSBEndpointRecord& r = info.records()[i];
    text += (i == 0 ? "" : " ") + std::to_string(r.endpointId) + "/" + std::to_string(r.interfaceNumber) + "/" +
            std::to_string(r.nonZeroModeSetting) + "/" + std::to_string(r.modeZeroSetting) + "/" +
            std::to_string(r.value);
  }
  return text;
}

class EndpointInfo : public tTransportFixture {};

// Each row changes one thing on a fresh link and states the code, the records and the number of
// requests that must follow. A refusal goes with an empty record string, so a partly read
// description never shows. Of the two scripted device errors, -225229 ends in the defaults with
// code 0, while -50256 is passed on.
TEST_F(EndpointInfo, RecordsComeFromTheDeviceOrTheProductsDefaults) {
  struct tCase {
    const char* name;
    bool simulatedNode;
    // Runs after the link is built and before the discovery, so it can alter both the device's
    // answers and the product record.
    void (*prepare)(tUsbLink&);
    int32_t code;
    const char* records;
    // Tells defaults taken without asking (0) from defaults taken after the device declined (1).
    // It is also 0 when no transfer id is free, since the request is then never sent.
    uint32_t descriptionRequests;
  };
  const tCase cases[] = {
      {"a simulated node takes the defaults and asks nothing", true, [](tUsbLink&) {}, 0, "4/0/0/0/0 9/0/0/0/0", 0},
      {"equal arrays give one record each", false,
       [](tUsbLink& l) {
         // The arrays are matched by index. Index 1 gives id 2 from A, interface 1 from B,
         // settings 2 and 1 from C and D, and value 2 from the words: "2/1/2/1/2".
         l.board.control().endpointWords = {0x81, 0x02};
         l.board.control().endpointA = {1, 2};
         l.board.control().endpointB = {0, 1};
         l.board.control().endpointC = {0, 2};
         l.board.control().endpointD = {0, 1};
       },
       0, "1/0/0/0/129 2/1/2/1/2", 1},
      {"an interface setting the device does not have is refused whole", false,
       [](tUsbLink& l) { l.board.control().endpointC = {2, 5}; }, -50005, "", 1},
      {"an interface the device does not have is refused whole", false,
       [](tUsbLink& l) { l.board.usb().interfaces.erase(2); }, -50005, "", 1},
      {"interface 0 is not looked for", false,
       [](tUsbLink& l) {
         // With no interfaces left on the device, a lookup would fail as in the row above; the
         // records still come through because both name interface 0.
         l.board.control().endpointB = {0, 0};
         l.board.usb().interfaces.clear();
       },
       0, "1/0/2/1/129 2/0/2/1/2", 1},
      {"off a USB bus the interfaces are not looked for", false,
       [](tUsbLink& l) {
         // The interfaces are emptied here too, but the records keep interfaces 1 and 2 and are
         // accepted, so the bus kind alone decides whether the check is made.
         l.product.bus.kind = 9;
         l.board.usb().interfaces.clear();
       },
       0, "1/1/2/1/129 2/2/2/1/2", 1},
      {"a value array one short is refused whole", false,
       [](tUsbLink& l) { l.board.control().endpointWords = {0x81}; }, -50150, "", 1},
      {"a device that does not describe its endpoints has the defaults", false,
       [](tUsbLink& l) { l.board.script(nSim::tSimScript::boardStatus(766, -225229).onMethod(19)); }, 0,
       "4/0/0/0/0 9/0/0/0/0", 1},
      {"two records for one endpoint are refused whole", false,
       [](tUsbLink& l) { l.board.control().endpointA = {2, 2}; }, -50150, "", 1},
      {"no free transfer id is the pool's code, not a board without endpoints", false,
       [](tUsbLink& l) { nVQBXL100::tBTIDPoolFactory::setNoFreeId(l.pool, true); }, -88710, "", 0},
      {"any other refusal of the device stays", false,
       [](tUsbLink& l) { l.board.script(nSim::tSimScript::boardStatus(766, -50256).onMethod(19)); }, -50256, "", 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new link per row keeps one row's changes and request count out of the next.
    tUsbLink link(c.simulatedNode);
    c.prepare(link);
    tStatus2 status;
    tUSB_DMAEndpointInfo info(link.dispatcher(), link.pool, &link.product.record, link.node, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(recordsOf(info), c.records);
    EXPECT_EQ(link.requestsTo(766), c.descriptionRequests);
    // Undoes the switch set by the no-free-id row before the free count is read; done for every
    // row so the loop needs no special case.
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(link.pool, false);
    EXPECT_EQ(link.pool->freeCount(), 6u) << "the id is given back";
  }
}

TEST_F(EndpointInfo, WithoutAPoolOrAfterAnErrorNothingIsAsked) {
  tUsbLink link;
  tStatus2 noPool;
  tUSB_DMAEndpointInfo without(link.dispatcher(), nullptr, &link.product.record, link.node, noPool);
  EXPECT_EQ(noPool.getCode(), -50004);
  // Starts with an error already set. The constructor must leave that code as it is and do nothing
  // else.
  tStatus2 earlier(-50150);
  tUSB_DMAEndpointInfo after(link.dispatcher(), link.pool, &link.product.record, link.node, earlier);
  EXPECT_EQ(earlier.getCode(), -50150);
  // Covers both objects, as they share the link.
  EXPECT_EQ(link.requestsTo(766), 0u);
  EXPECT_TRUE(without.records().empty());
  EXPECT_TRUE(after.records().empty());
}

TEST_F(EndpointInfo, EveryFailedAllocationEndsInAnErrorWithoutRecordsOrInAllOfThem) {
  // Shared by all runs, so an id lost in any one of them would still be missing from the final
  // count.
  tUsbLink link;
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    tUSB_DMAEndpointInfo info(link.dispatcher(), link.pool, &link.product.record, link.node, status);
    // Either outcome is allowed for a failed allocation, since discovery may get by without it;
    // what is ruled out is an error with records, or success with only some of them.
    if (failed(status))
      EXPECT_EQ(recordsOf(info), "");
    else
      EXPECT_EQ(recordsOf(info), "1/1/2/1/129 2/2/2/1/2");
  });
  // Guards against a sweep that ends almost at once and so proves nothing.
  EXPECT_GT(runs, 3u);
  EXPECT_EQ(link.pool->freeCount(), 6u);
}

}  // namespace
}  // namespace nTransportTest
