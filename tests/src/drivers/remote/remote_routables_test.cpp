// The remote routables of a USB board against the simulated device: the
// firmware routing maps row by row, what each routable sends to the
// device's routing objects (batches, bytes, transfer ids), what it refuses,
// the trigger routable's two guards, and a link lost under a route.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "braiddevice/simBoardSocketServer.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simRoutable.h"
#include "braidtransport/socketPeer.h"
#include "braidtransport/transport.h"
#include "drivers/packedFieldHandle.h"
#include "drivers/remote/tBraidBrdServicesRoutable.h"
#include "drivers/remote/tBraidCounterRoutable.h"
#include "drivers/remote/tBraidInTimerRoutable.h"
#include "drivers/remote/tBraidTriggersRoutable.h"
#include "routemaps/firmwareRoutingMaps.h"
#include "staticdigital/iWatchdogPrim.h"
#include "status/tStatus2Description.h"
#include "support/statusCodes.h"
#include "testkit/statusProbes.h"
#include "testkit/sweep.h"
#include "testkit/tempDir.h"

namespace {

using namespace nVQTESSL100;
using nTestStatus::descriptionOf;
using nTestStatus::fail;
using tBytes = std::vector<uint8_t>;

// The trigger routable gets this identity, and the watchdog guard test searches the refusal's
// description for its formatted text.
constexpr tGUID kDevice{{0x00C0FFEE, 0x12345678, 0x9ABCDEF0, 7}};
// The register takes the low 25 bits and the field the top seven, its low five bits first: field 1
// is 0x08000000, while field bit 5 lands on bit 26. So h(46, 4) is 0x2000002E and h(1, 32) is
// 0x04000001.
constexpr uint32_t h(uint32_t registerIndex, uint32_t field) { return makeFieldHandle(registerIndex, field); }

// --- The maps -----------------------------------------------------------------------

static_assert(tqtm3_brdservices_routingmap.count == 57 && tqtm3_counter_routingmap.count == 18 &&
              tqtm3_intimer_routingmap.count == 12 && tqtm3_triggers_routingmap.count == 152);
// The order is that of the packed handle, not of register and then field: field bits sit on top,
// so 1.32 (0x04000001) comes before 1.1 (0x08000001). Checked at compile time, so a table out of
// order does not build.
static_assert(tqtm3_brdservices_routingmap.sortedByHandle() && tqtm3_counter_routingmap.sortedByHandle() &&
              tqtm3_intimer_routingmap.sortedByHandle() && tqtm3_triggers_routingmap.sortedByHandle());

// Decodes each row's handle, packs it again and looks it up, so a row that is packed wrongly, or
// that the lookup cannot reach, shows up with its register and field.
TEST(FirmwareRoutingMaps, EveryRowRoundTrips) {
  uint32_t rows = 0;
  for (const tFirmwareRoutingMap* map : kFirmwareRoutingMaps) {
    SCOPED_TRACE(map->name);
    for (uint32_t i = 0; i < map->count; ++i) {
      const tFirmwareRoute& row = map->rows[i];
      const tPackedFieldHandle field = tPackedFieldHandle::decode(row.handle);
      EXPECT_NE(field.fieldId, 0u) << "no map routes a whole register";
      EXPECT_EQ(field.encode(), row.handle) << "the generator packs handles as the module does";
      // A new status for each row keeps one row's lookup error from failing the rows after it.
      tStatus2 status;
      EXPECT_EQ(map->routeOf(row.handle, status), row.routeId) << field.registerIndex << "." << field.fieldId;
      EXPECT_EQ(status.getCode(), 0);
      ++rows;
    }
  }
  // 239 rows in all. The total also notices a map left out of the list the loop walks, which the
  // per-row checks alone would miss.
  EXPECT_EQ(rows, 57u + 18 + 12 + 152);
}

// Rows read off the firmware's tables by hand, apart from the generator: the
// first and last of each map, the one id given in decimal, and a handle whose
// field needs bit 5.
TEST(FirmwareRoutingMaps, RowsAsTheFirmwareTablesGiveThem) {
  struct tCase {
    const tFirmwareRoutingMap& map;
    uint32_t registerIndex;
    uint32_t field;
    uint32_t routeId;
  };
  // These ids are literals, so they catch a generator that writes a consistent but wrong table,
  // which the round trip above would accept. Row 1.32 has the handle 0x04000001.
  const tCase cases[] = {
      {tqtm3_brdservices_routingmap, 1, 1, 0x9C8F1DB2},  {tqtm3_brdservices_routingmap, 1, 32, 0x8D02E1C9},
      {tqtm3_brdservices_routingmap, 46, 5, 0x416A2B93}, {tqtm3_counter_routingmap, 1, 5, 0xB22013EF},
      {tqtm3_counter_routingmap, 6, 1, 0x11F9BE17},      {tqtm3_counter_routingmap, 25, 5, 0x3DA647A3},
      {tqtm3_intimer_routingmap, 2, 1, 0xBC413F4E},      {tqtm3_intimer_routingmap, 17, 8, 0x8176D527},
      {tqtm3_triggers_routingmap, 0, 1, 0x17D692FF},     {tqtm3_triggers_routingmap, 37, 7, 834757445},
      {tqtm3_triggers_routingmap, 98, 3, 0x4E433597},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.map.name) + " " + std::to_string(c.registerIndex) + "." + std::to_string(c.field));
    tStatus2 status;
    EXPECT_EQ(c.map.routeOf(h(c.registerIndex, c.field), status), c.routeId);
    EXPECT_EQ(status.getCode(), 0);
  }
}

// An unknown handle gives route id 0 together with kErrNoFirmwareRoute. The cases fall inside a
// table's range, in another block's numbering and at the highest possible handle, so both a gap
// and the end of the search are tried.
TEST(FirmwareRoutingMaps, AHandleOutsideTheMapHasNoRoute) {
  struct tCase {
    const char* name;
    const tFirmwareRoutingMap& map;
    uint32_t handle;
  };
  const tCase cases[] = {
      {"counter 6.7", tqtm3_counter_routingmap, h(6, 7)},
      {"counter register 6 whole", tqtm3_counter_routingmap, h(6, 0)},
      {"triggers 26.17", tqtm3_triggers_routingmap, h(26, 17)},
      {"triggers 24.1, between rows", tqtm3_triggers_routingmap, h(24, 1)},
      {"a board-services handle on the input timer", tqtm3_intimer_routingmap, h(46, 1)},
      {"all ones", tqtm3_brdservices_routingmap, 0xFFFFFFFFu},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    EXPECT_EQ(c.map.routeOf(c.handle, status), 0u);
    EXPECT_EQ(status.getCode(), kErrNoFirmwareRoute);
  }
  // The lookup still answers 0 on a status that already failed, but must not replace the caller's
  // first error (-50150 from fail) with its own.
  tStatus2 earlier;
  fail(earlier);
  EXPECT_EQ(tqtm3_counter_routingmap.routeOf(h(6, 7), earlier), 0u);
  EXPECT_EQ(earlier.getCode(), -50150) << "an error already held stays";
}

// --- The routables ------------------------------------------------------------------

// A pool of one transfer id that counts what its reservers take and give.
class tCountingPool final : public nVQBXL100::iBTIDPool {
 public:
  // The code is what the pool reports when it has no id to give. Passing 0 makes a pool that
  // refuses without saying why.
  explicit tCountingPool(int32_t code = kErrBraidNoTransferId) : _code(code) {}
  void initialize(const uint8_t*, uint32_t, int32_t, tStatus2&) override {}
  uint32_t freeCount() const override { return noFreeId || _taken ? 0 : 1; }
  // Only a successful take is counted, so takes and gives are equal exactly when nothing is held.
  // With a single id, one that is not given back makes the next take fail.
  bool take(uint8_t* id) override {
    if (noFreeId || _taken) return false;
    _taken = true;
    ++takes;
    *id = kId;
    return true;
  }
  void give(uint8_t) override {
    _taken = false;
    ++gives;
  }
  int32_t unavailableCode() const override { return _code; }

  // The request test expects this value as the first byte on the wire.
  static constexpr uint8_t kId = 5;
  bool noFreeId = false;
  uint32_t takes = 0;
  uint32_t gives = 0;

 private:
  int32_t _code;
  bool _taken = false;
};

// What the board services tell the watchdog, in order.
class tRecordingWatchdog final : public nVQKAZ000::iWatchdogPrim {
 public:
  // The journal is the rig's own and is only referenced. The device's hook writes to the same one,
  // which is what makes the order of watchdog call and request visible.
  explicit tRecordingWatchdog(std::vector<std::string>& journal) : _journal(journal) {}
  uint32_t setEnabled(uint32_t, tStatus2&) override { return 0; }
  uint32_t setTimeout(uint32_t, tStatus2&) override { return 0; }
  void writeExpiryStates(const nVQKAZ000::tWatchdogExpiryEntry*, uint32_t, tStatus2&) override {}
  uint32_t service(tStatus2&) override { return 0; }
  void resetState(tStatus2&) override {}
  uint32_t isExpired(tStatus2&) override { return 0; }
  // Printed as signed, so the all-ones value that stands for no line reads as -1 in the expected
  // journals. The other calls leave no trace.
  void setTimerParameter(uint32_t parameter, tStatus2&) override {
    _journal.push_back("watchdog line " + std::to_string(static_cast<int32_t>(parameter)));
  }
  void arm(tStatus2&) override {}
  void disarm(tStatus2&) override {}
  void reset(tStatus2&) override {}

 private:
  std::vector<std::string>& _journal;
};

// A route as the device's log holds it: "object:routeId=value".
std::string route(uint16_t objectId, uint32_t routeId, uint32_t value) {
  // The longest text is five digits, a colon, eight hex digits, an equals sign and eight more, 23
  // characters and the terminator.
  char text[48];
  std::snprintf(text, sizeof text, "%u:%08X=%X", objectId, routeId, value);
  return text;
}

// The counter kind is built for counter 2, whose routing object has id 3; the byte test below sees
// that 3 in the request.
enum class tKind : uint8_t { brdServices, counter2, inTimer, triggers };

// The simulated device with its routing objects, the transport in this
// process, and the four routables as the driver builds them.
struct tRig {
  explicit tRig(int32_t poolCode = kErrBraidNoTransferId) : pool(poolCode) {
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(board, {}, status);
    EXPECT_EQ(status.getCode(), 0);
    // Runs for a request before its routes are applied, numbered from 0. Returning true lets the
    // device apply them; the lost-link test returns false to stop that.
    device.setBeforeApply([this](uint32_t request) {
      journal.push_back("request " + std::to_string(request));
      return true;
    });
  }
  // The routable goes first because it keeps the transport's pointer. Both go before the members
  // they lean on, the pool and the board, which are destroyed after this body.
  ~tRig() {
    routable.reset();
    nVQBXL100::tBraidTransport::destroy(transport);
  }

  // Replaces the rig's routable, so a reference from an earlier call is dead after the next one.
  // Leaving out the transport or the watchdog hands the constructor a null pointer.
  tRoutable& make(tKind kind, bool withTransport = true, bool withWatchdog = true) {
    tStatus2 status;
    nVQBXL100::iMessageDispatcher* t = withTransport ? transport : nullptr;
    switch (kind) {
      case tKind::brdServices:
        routable.reset(new tBraidBrdServicesRoutable(t, &pool, withWatchdog ? &watchdog : nullptr, status));
        break;
      case tKind::counter2:
        routable.reset(new tBraidCounterRoutable(tBraidCounterRoutable::objectIdOf(2), t, &pool, status));
        break;
      case tKind::inTimer:
        routable.reset(new tBraidInTimerRoutable(tBraidInTimerRoutable::kObjectId, t, &pool, status));
        break;
      case tKind::triggers:
        routable.reset(new tBraidTriggersRoutable(t, &pool, kDevice, status));
        break;
    }
    // This also holds when there is no transport: building such a routable succeeds, and the error
    // comes only with the first write.
    EXPECT_EQ(status.getCode(), 0);
    return *routable;
  }
  // The cast is sound because make has just built this very kind.
  tBraidTriggersRoutable& triggers() { return static_cast<tBraidTriggersRoutable&>(make(tKind::triggers)); }

  std::vector<std::string> routes() const {
    std::vector<std::string> all;
    for (const nSim::tSimRoute& r : device.routes()) all.push_back(route(r.objectId, r.routeId, r.value));
    return all;
  }

  // Declaration order matters: the device is built on the board and the watchdog on the journal,
  // so each must come after what it refers to and is destroyed before it.
  nSim::tSimBraidBoard board;
  nSim::tSimRoutable device{board};
  nVQBXL100::tBraidTransport* transport = nullptr;
  tCountingPool pool;
  std::vector<std::string> journal;
  tRecordingWatchdog watchdog{journal};
  std::unique_ptr<tRoutable> routable;
};

// n valid pairs of the map, its rows in turn, value k for pair k.
std::vector<tRoutingFieldPair> pairsOf(const tFirmwareRoutingMap& map, uint32_t n) {
  std::vector<tRoutingFieldPair> pairs;
  // Longer lists wrap round the map: the counter map has 18 rows, so pair 18 is row 0 again with
  // value 18. As values count up, a lost or swapped pair shows in the device's log.
  for (uint32_t k = 0; k < n; ++k) pairs.push_back({map.rows[k % map.count].handle, k});
  return pairs;
}

void writeAll(tRoutable& routable, const std::vector<tRoutingFieldPair>& pairs, tStatus2& status) {
  // The end pointer is one past the last pair, so an empty vector gives an empty range.
  routable.writeFields(pairs.data(), pairs.data() + pairs.size(), status);
}

// A list goes out in requests of 61 pairs, the last one shorter, under one
// transfer id; the board services send a request per pair.
TEST(RemoteRoutables, ListsGoOutInBatchesOf61UnderOneTransferId) {
  struct tCase {
    const char* name;
    tKind kind;
    uint32_t pairs;
    std::vector<uint32_t> requests;
    uint32_t takes;
  };
  // 122 is exactly two batches and must not leave an empty third request; 123 spills one pair. An
  // empty list sends nothing, yet the batching routables still take an id for it, while the board
  // services take one per pair and so none.
  const tCase cases[] = {
      {"triggers, 122 pairs", tKind::triggers, 122, {61, 61}, 1},
      {"triggers, 123 pairs", tKind::triggers, 123, {61, 61, 1}, 1},
      {"counter, 61 pairs", tKind::counter2, 61, {61}, 1},
      {"counter, 62 pairs", tKind::counter2, 62, {61, 1}, 1},
      {"input timer, 1 pair", tKind::inTimer, 1, {1}, 1},
      {"board services, 3 pairs", tKind::brdServices, 3, {1, 1, 1}, 3},
      {"triggers, none", tKind::triggers, 0, {}, 1},
      {"counter, none", tKind::counter2, 0, {}, 1},
      {"board services, none", tKind::brdServices, 0, {}, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tRoutable& routable = rig.make(c.kind);
    const std::vector<tRoutingFieldPair> pairs = pairsOf(routable.map(), c.pairs);
    tStatus2 status;
    writeAll(routable, pairs, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(rig.device.requestSizes(), c.requests);
    EXPECT_EQ(rig.pool.takes, c.takes);
    EXPECT_EQ(rig.pool.gives, c.takes) << "every transfer id is given back";
    std::vector<std::string> expected;
    for (const tRoutingFieldPair& pair : pairs) {
      // The expected ids come from the routable's own map. That map is checked by the tests above;
      // here only object, order and values are at stake.
      tStatus2 lookup;
      expected.push_back(route(routable.objectId(), routable.map().routeOf(pair.handle, lookup), pair.value));
    }
    EXPECT_EQ(rig.routes(), expected) << "every pair, in order";
  }
}

// One pair: two one-element arrays behind the header, the same bytes from
// writeField and from a list of one.
TEST(RemoteRoutables, OnePairIsA24ByteRequestToTheCountersObject) {
  for (bool list : {false, true}) {
    SCOPED_TRACE(list ? "writeFields" : "writeField");
    tRig rig;
    tRoutable& counter = rig.make(tKind::counter2);
    tStatus2 status;
    // Register 6, field 1, whose route id the hand-read rows give as 0x11F9BE17. The value has
    // four different bytes, so a wrong byte order would show.
    const tRoutingFieldPair pair{0x08000006, 0x12345678};
    if (list) {
      counter.writeFields(&pair, &pair + 1, status);
    } else {
      counter.writeField(pair.handle, pair.value, status);
    }
    EXPECT_EQ(status.getCode(), 0);
    const std::vector<nSim::tSimExchange> exchanges = rig.board.exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    const tBytes& request = exchanges[0].request;
    // Two bytes for transfer id and flags, six for the rest of the header, then eight for each of
    // the two arrays: 2 + 6 + 8 + 8.
    ASSERT_EQ(request.size(), 24u);
    EXPECT_EQ(request[0], tCountingPool::kId) << "the reserved transfer id";
    EXPECT_EQ(request[1] & 3u, 0u) << "no padding";
    // Numbers go out high byte first: 0x05, 0x01 is class 1281.
    const tBytes expected = {0x01, 0x09, 0x05, 0x01, 0x00, 0x03,  // reply wanted, method 9, class 1281, object 3
                             0x00, 0x00, 0x00, 0x06, 0x11, 0xF9, 0xBE, 0x17,  // route ids
                             0x00, 0x00, 0x00, 0x06, 0x12, 0x34, 0x56, 0x78};
    // The first two bytes are left out here, as they were checked on their own above.
    EXPECT_EQ(tBytes(request.begin() + 2, request.end()), expected);
  }
}

// A handle the map lacks: nothing of it is sent; in a list, what waits in
// the batch is not sent either, the batches before stay applied.
TEST(RemoteRoutables, AnUnknownHandleIsRefusedAndStopsTheList) {
  tRig rig;
  tRoutable& counter = rig.make(tKind::counter2);
  tStatus2 single;
  // Register 7, field 1, which the counter map does not have.
  counter.writeField(0x08000007, 1, single);
  EXPECT_EQ(single.getCode(), kErrNoFirmwareRoute);
  EXPECT_TRUE(rig.board.exchanges().empty());

  std::vector<tRoutingFieldPair> pairs = pairsOf(counter.map(), 70);
  // The unknown handle sits at index 65. Pairs 0 to 60 have gone out as a full batch by then, and
  // pairs 61 to 64 are waiting in the second one when the lookup fails.
  pairs.insert(pairs.begin() + 65, tRoutingFieldPair{0x08000007, 1});
  tStatus2 list;
  writeAll(counter, pairs, list);
  EXPECT_EQ(list.getCode(), kErrNoFirmwareRoute);
  EXPECT_EQ(rig.device.requestSizes(), (std::vector<uint32_t>{61})) << "the four after the first batch stay home";
  // One for the list and one for the single write: even a write refused for its handle takes an id
  // first and gives it back.
  EXPECT_EQ(rig.pool.takes, 2u);
  EXPECT_EQ(rig.pool.gives, 2u);
}

// Nothing sent must never look written: no transfer id, no transport and no
// reserver are each an error, and a held id is given back.
TEST(RemoteRoutables, WhatKeepsARouteFromTheDeviceIsAnError) {
  struct tCase {
    const char* name;
    int32_t poolCode;
    bool noFreeId;
    bool withTransport;
    int32_t code;
    uint32_t takes;
  };
  // With a pool code of 0 the routable must put in kErrBraidNoTransferId itself, or the unsent
  // route would pass for success. Without a transport the id is already taken when the error
  // arises, hence one take that must be matched by a give.
  const tCase cases[] = {
      {"no free transfer id", kErrBraidNoTransferId, true, true, kErrBraidNoTransferId, 0},
      {"no free id, and the pool says nothing", 0, true, true, kErrBraidNoTransferId, 0},
      {"no transport", kErrBraidNoTransferId, false, false, kErrMissingObject, 1},
  };
  for (const tCase& c : cases) {
    for (bool list : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (list ? ", writeFields" : ", writeField"));
      tRig rig(c.poolCode);
      tRoutable& triggers = rig.make(tKind::triggers, c.withTransport);
      // Set only now, after the routable is built, so it is the write that meets the empty pool.
      rig.pool.noFreeId = c.noFreeId;
      const std::vector<tRoutingFieldPair> pairs = pairsOf(triggers.map(), 2);
      tStatus2 status;
      if (list) {
        writeAll(triggers, pairs, status);
      } else {
        triggers.writeField(pairs[0].handle, pairs[0].value, status);
      }
      EXPECT_EQ(status.getCode(), c.code);
      EXPECT_TRUE(rig.board.exchanges().empty());
      EXPECT_EQ(rig.pool.takes, c.takes);
      EXPECT_EQ(rig.pool.gives, c.takes);
    }
  }

  // Without a pool the reserver is never made.
  tRig rig;
  tStatus2 built;
  // Built outside the rig's make, which expects construction to succeed; here the constructor
  // itself reports the missing pool.
  tBraidCounterRoutable orphan(1, rig.transport, nullptr, built);
  EXPECT_EQ(built.getCode(), kErrMissingObject);
  EXPECT_EQ(orphan.reserver(), nullptr);
  // A new status, as a caller might use after dropping the constructor's: the write has to find
  // out by itself that there is no reserver.
  tStatus2 status;
  orphan.writeField(0x08000006, 1, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  const tRoutingFieldPair none{0, 0};
  tStatus2 empty;
  // Both pointers are the same, so the list is empty. It is an error all the same, since a list
  // needs its transfer id even when it has no pairs.
  orphan.writeFields(&none, &none, empty);
  EXPECT_EQ(empty.getCode(), kErrMissingObject);
  EXPECT_TRUE(rig.board.exchanges().empty());
}

TEST(RemoteRoutables, TheDevicesStatusJoinsTheCallersAndAHeldErrorStopsEverything) {
  tRig rig;
  tRoutable& counter = rig.make(tKind::counter2);
  // The simulated board answers the routing class with this error code, which has to reach the
  // caller unchanged.
  rig.board.script(nSim::tSimScript::boardStatus(nSim::tSimRoutable::kClass, -225999));
  tStatus2 status;
  // 70 pairs would make two requests, 61 and 9, so a second exchange would show that the list went
  // on after the failure.
  writeAll(counter, pairsOf(counter.map(), 70), status);
  EXPECT_EQ(status.getCode(), -225999);
  EXPECT_EQ(rig.board.exchanges().size(), 1u) << "the first batch failed: no second";

  rig.board.clearLog();
  // The pool outlives the routables made below and keeps counting, so the check is against this
  // starting value.
  const uint32_t takes = rig.pool.takes;
  for (tKind kind : {tKind::brdServices, tKind::counter2, tKind::triggers}) {
    // This destroys the counter routable from above; its reference must not be used from here on.
    tRoutable& routable = rig.make(kind);
    tStatus2 earlier;
    fail(earlier);
    routable.writeField(routable.map().rows[0].handle, 1, earlier);
    writeAll(routable, pairsOf(routable.map(), 3), earlier);
    // Both writes must leave the first error in place instead of adding one of their own.
    EXPECT_EQ(earlier.getCode(), -50150);
  }
  EXPECT_TRUE(rig.board.exchanges().empty());
  EXPECT_EQ(rig.pool.takes, takes) << "no transfer id taken";
}

// Under each failed allocation (the routable's reserver, a batch that
// cannot grow, the transport's request): a route either reaches the device
// whole, or the status says it did not; nothing is left behind.
TEST(RemoteRoutables, AFailedAllocationNeverPassesForAWrittenRoute) {
  // Rig and transport are built outside the swept function, so the failures hit only the routable
  // and its writes. The rig is shared by all runs, and an id kept by one of them would starve the
  // next.
  tRig rig;
  const auto run = [&](const nTestSupport::tSweepRun&) {
    rig.device.clear();
    tStatus2 status;
    std::unique_ptr<tBraidTriggersRoutable> triggers(
        new tBraidTriggersRoutable(rig.transport, &rig.pool, kDevice, status));
    // When the routable itself could not be allocated there is nothing to write with, and no claim
    // about routes to check.
    if (triggers == nullptr) return;
    writeAll(*triggers, pairsOf(triggers->map(), 123), status);
    // Success is held to its word: all 123 pairs must be at the device. After an error a part may
    // be there, since batches already sent stay applied.
    if (status.getCode() == 0) {
      EXPECT_EQ(rig.device.routes().size(), 123u);
    }
    EXPECT_LE(status.getCode(), 0);
  };
  EXPECT_GT(nTestSupport::sweepAllocationFailures(run), 4u) << "the reserver, the batches and each request allocate";
  // Memory that stays gone: both sequences of a batch fail to grow at once.
  EXPECT_GT(nTestSupport::sweepStickyAllocationFailures(run), 4u);
  EXPECT_EQ(rig.pool.takes, rig.pool.gives) << "every transfer id is back";
}

// Register 46: the watchdog hears of the line just before the route is
// sent; a line above 7 is refused before either.
TEST(RemoteRoutables, BoardServicesTellTheWatchdogBeforeTheRoute) {
  struct tCase {
    const char* name;
    bool withWatchdog;
    uint32_t handle;
    uint32_t value;
    int32_t code;
    std::vector<std::string> journal;
  };
  const tCase cases[] = {
      {"line 3", true, 0x0800002E, 3, 0, {"watchdog line 3", "request 0"}},
      {"line 8 refused", true, 0x0800002E, 8, kErrNotAllowed, {}},
      {"the switch names no line", true, 0x2000002E, 1, 0, {"watchdog line -1", "request 0"}},
      {"another field of register 46", true, 0x1800002E, 1, 0, {"request 0"}},
      {"no watchdog: line 8 is a plain route", false, 0x0800002E, 8, 0, {"request 0"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tRoutable& services = rig.make(tKind::brdServices, true, c.withWatchdog);
    tStatus2 status;
    services.writeField(c.handle, c.value, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(rig.journal, c.journal);
  }

  // A list: pair by pair, and the bad line stops it.
  tRig rig;
  tRoutable& services = rig.make(tKind::brdServices);
  const tRoutingFieldPair pairs[] = {{0x0800002E, 2}, {0x0800002E, 9}, {0x2000002E, 1}};
  tStatus2 status;
  services.writeFields(pairs, pairs + 3, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_EQ(rig.journal, (std::vector<std::string>{"watchdog line 2", "request 0"}));
  EXPECT_EQ(rig.routes(), (std::vector<std::string>{route(1, 0xE0D8672E, 2)}));
}

// --- The trigger routable's guards ---------------------------------------------------

TEST(RemoteTriggersRoutable, ProtectsThePfiLineConfigurationDuringSetUp) {
  tRig rig;
  tBraidTriggersRoutable& triggers = rig.triggers();
  for (uint32_t handle : tBraidTriggersRoutable::kProtectedHandles) EXPECT_TRUE(triggers.isSetupProtected(handle));
  // Protection goes by exact handle, so close neighbours must stay free: register 57 lies just
  // past the last line select, and register 27 has protected fields (field 9 below) but field 2 is
  // not one of them.
  EXPECT_FALSE(triggers.isSetupProtected(0x08000006));
  EXPECT_FALSE(triggers.isSetupProtected(0x08000039)) << "register 57";
  EXPECT_FALSE(triggers.isSetupProtected(0x1000001B)) << "register 27, field 2";

  triggers.beginRoutingSetup();
  struct tCase {
    const char* name;
    std::vector<tRoutingFieldPair> pairs;
    std::vector<std::string> routes;
  };
  // 0x08000029 is register 41 field 1, 0x8000001A register 26 field 16, 0x4800001B register 27
  // field 9 and 0x08000023 register 35 field 1. A protected pair is dropped from the batch without
  // an error, and the pairs on either side of it still share one request.
  const tCase cases[] = {
      {"a select after a free handle", {{0x08000006, 1}, {0x08000029, 2}}, {route(1, 0xFEB537CA, 1)}},
      {"a skipped pair between two", {{0x08000006, 1}, {0x8000001A, 2}, {0x08000001, 3}},
       {route(1, 0xFEB537CA, 1), route(1, 0x60D1A269, 3)}},
      {"only protected pairs", {{0x4800001B, 1}, {0x08000023, 2}}, {}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    rig.device.clear();
    rig.board.clearLog();
    tStatus2 status;
    writeAll(triggers, c.pairs, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(rig.routes(), c.routes);
    EXPECT_LE(rig.board.exchanges().size(), 1u) << "one request at most";
  }
  tStatus2 single;
  triggers.writeField(0x0800001A, 1, single);
  // A skipped write reports success, so the caller cannot tell it from a sent one; only the
  // device's log can.
  EXPECT_EQ(single.getCode(), 0);
  triggers.endRoutingSetup();
  triggers.writeField(0x0800001A, 1, single);
  EXPECT_EQ(single.getCode(), 0);
  EXPECT_EQ(rig.routes().back(), route(1, 0x8E309935, 1)) << "written once set-up is over";
}

// The remote watchdog hands its expiry to the routable through the expiry
// target face; a select of a line the watchdog drives is then refused,
// naming the board.
TEST(RemoteTriggersRoutable, RefusesToReRouteALineAnExpiredWatchdogDrives) {
  tRig rig;
  tBraidTriggersRoutable& triggers = rig.triggers();
  iWatchdogExpiryTarget& target = triggers;
  tStatus2 status;
  target.setExpiryMasks(0x8000, 0x0001, status);
  target.expire(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(triggers.watchdogLines(), 0x8000u) << "the lines it affects, not the ones it drives";

  tStatus2 refused;
  triggers.writeField(0x08000038, 1, refused);
  EXPECT_EQ(refused.getCode(), kErrRouteOnWatchdogLine);
  char guid[tGUIDReportable::kTextLength + 1] = {};
  tGUIDReportable(kDevice).format(guid, sizeof guid);
  EXPECT_NE(descriptionOf(refused).find(guid), std::string::npos) << descriptionOf(refused);
  triggers.writeField(0x08000029, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.routes(), (std::vector<std::string>{route(1, 0xC51CC492, 1)}));

  // In a list the watchdog guard comes first, even during set-up, where a
  // single write of the same handle is skipped.
  triggers.beginRoutingSetup();
  // The first pair is free and already waits in the batch when the second is refused. It must not
  // be sent either, which the count of one route below confirms.
  const tRoutingFieldPair pairs[] = {{0x08000006, 1}, {0x08000038, 1}, {0x08000001, 1}};
  tStatus2 list;
  triggers.writeFields(pairs, pairs + 3, list);
  EXPECT_EQ(list.getCode(), kErrRouteOnWatchdogLine);
  tStatus2 skipped;
  // A single write asks about set-up first and skips the handle before the watchdog guard sees it,
  // so this returns 0 where the list failed.
  triggers.writeField(0x08000038, 1, skipped);
  EXPECT_EQ(skipped.getCode(), 0);
  triggers.endRoutingSetup();
  EXPECT_EQ(rig.routes().size(), 1u) << "nothing more reached the device";

  // A held error changes no flag; a clear lets the route through.
  tStatus2 earlier;
  fail(earlier);
  target.clearExpiry(earlier);
  EXPECT_TRUE(triggers.watchdogExpired());
  target.clearExpiry(status);
  triggers.writeField(0x08000038, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.routes().back(), route(1, 0x836EF443, 1));
}

// --- Against the simulator program ---------------------------------------------------

// The device served over a local socket, as the simulator program serves it.
class RemoteRoutablesOverSocket : public testing::Test {
 protected:
  // Each step needs the one before: a directory for the socket, a listening server, a peer
  // connected to it, a transport over the peer and the routable on top.
  void SetUp() override {
    ASSERT_TRUE(directory.made());
    std::string error;
    ASSERT_TRUE(server.start("unix:" + directory.path() + "/board.sock", error)) << error;
    int32_t code = 0;
    peer = nVQBXL100::tSocketBoardPeer::connect(server.address(), 2000, &code);
    ASSERT_NE(peer, nullptr) << code;
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(*peer, {}, status);
    routable.reset(new tBraidTriggersRoutable(transport, &pool, kDevice, status));
    ASSERT_EQ(status.getCode(), 0);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp, so nothing loses what it still points to: the
    // routable uses the transport, and the transport uses the peer.
    routable.reset();
    nVQBXL100::tBraidTransport::destroy(transport);
    nVQBXL100::tSocketBoardPeer::destroy(peer);
    server.stop();
  }

  // Declared first and so destroyed last: the socket lies in this directory, which has to outlast
  // the server.
  nTestSupport::tTempDir directory{"remote-routables"};
  nSim::tSimBraidBoard board;
  nSim::tSimRoutable device{board};
  nSim::tSimBoardSocketServer server{board};
  // These start as null because TearDown runs even when an assertion ends SetUp early.
  nVQBXL100::tSocketBoardPeer* peer = nullptr;
  nVQBXL100::tBraidTransport* transport = nullptr;
  tCountingPool pool;
  std::unique_ptr<tBraidTriggersRoutable> routable;
};

TEST_F(RemoteRoutablesOverSocket, ARouteOfManyPairsArrivesInBatches) {
  tStatus2 status;
  writeAll(*routable, pairsOf(routable->map(), 123), status);
  EXPECT_EQ(status.getCode(), 0);
  // The same split as in the test without a socket: the batches do not depend on how the requests
  // travel.
  EXPECT_EQ(device.requestSizes(), (std::vector<uint32_t>{61, 61, 1}));
  EXPECT_EQ(device.routes().size(), 123u);
  EXPECT_EQ(server.malformedFrames(), 0u);
}

TEST_F(RemoteRoutablesOverSocket, ALinkLostMidRouteIsReportedAndEarlierBatchesStay) {
  // Request 0 is applied as usual. During request 1 the server cuts the connection, and false
  // keeps that batch from being applied, so the routable is left waiting for a reply that never
  // comes.
  device.setBeforeApply([this](uint32_t request) {
    if (request == 0) return true;
    server.dropConnection();
    return false;
  });
  tStatus2 status;
  writeAll(*routable, pairsOf(routable->map(), 123), status);
  EXPECT_EQ(status.getCode(), kErrCancelled);
  // The second size is listed though its routes were not applied: the device notes a request
  // before the hook decides about it.
  EXPECT_EQ(device.requestSizes(), (std::vector<uint32_t>{61, 61})) << "no third batch after the cut";
  const std::vector<nSim::tSimRoute> routes = device.routes();
  ASSERT_EQ(routes.size(), 61u) << "the first batch stays applied";
  // Values count from 0, so the last pair of the first batch carries 60.
  EXPECT_EQ(routes.back().value, 60u);
  // The id has to come back after a cut link too, or a later write would find the pool empty.
  EXPECT_EQ(pool.takes, pool.gives);
}

}  // namespace
