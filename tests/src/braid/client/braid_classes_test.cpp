// The device-side classes the module calls directly: the version check that
// decides on a firmware update, the update itself, the endpoint description
// and the poly-write of the AO DACs.
#include <gtest/gtest.h>

#include "braid/client/braidClasses.h"
#include "braidTestSupport.h"

using namespace nBraidTest;

namespace {

// Builds the reply text from the status block on: an empty block 00 02, two u16 values 1 and 2,
// both versions as big-endian u32, then an empty byte block 00 02. With current 6 and oldest 5 the
// middle reads 00 00 00 06 00 00 00 05.
std::string versionReply(uint32_t current, uint32_t oldest) {
  char text[128];
  // %02X is a minimum width, so each lower byte is masked; unmasked, 0x1901 would print as four
  // digits and break the byte text. The top byte needs no mask because the values are unsigned
  // 32-bit.
  std::snprintf(text, sizeof text, "00 02 00 01 00 02 %02X %02X %02X %02X %02X %02X %02X %02X 00 02", current >> 24,
                (current >> 16) & 0xFF, (current >> 8) & 0xFF, current & 0xFF, oldest >> 24, (oldest >> 16) & 0xFF,
                (oldest >> 8) & 0xFF, oldest & 0xFF);
  return text;
}

// required is the answer isUpdateRequired must return; asks tells whether it may send a request to
// reach it.
struct tUpdateCase {
  const char* what;
  uint32_t expected;
  uint32_t current;
  uint32_t oldest;
  bool required;
  bool asks;
};

TEST(GlobalClass, IsUpdateRequiredCompareTheDevicesVersionsWithTheExpectedOne) {
  // An update is due when current is below expected or oldest is above it. For expected 5, the
  // pair 6/5 passes, 6/6 fails on oldest, and 4/0 fails on current although 0 is not above 5.
  // Expected 0 settles the answer before any traffic.
  const tUpdateCase cases[] = {
      {"expected 0: no question asked", 0, 5, 5, false, false},
      {"current is the expected one", 5, 5, 5, false, true},
      {"newer and still compatible", 5, 6, 5, false, true},
      {"newer and no longer compatible", 5, 6, 6, true, true},
      {"older", 5, 4, 4, true, true},
      {"older, whatever it claims to be compatible with", 5, 4, 0, true, true},
  };
  for (const tUpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    tRecordingTransport transport;
    transport.nextReply = reply(versionReply(c.current, c.oldest));
    tStatus2 status;
    EXPECT_EQ(Global_Class::isUpdateRequired(&transport, c.expected, status), c.required);
    EXPECT_EQ(status.getCode(), 0);
    // Fatal on purpose: the checks below index the first recorded request, which must exist.
    ASSERT_EQ(transport.requests.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(hexOf(transport.request()), "01 00 00 00 00 00") << "class 0, object 0, method 0, no payload";
      EXPECT_EQ(transport.btids[0], 0) << "the version query runs under the fixed id 0";
    }
  }
}

TEST(GlobalClass, AFailedVersionQueryNeverAsksForAnUpdate) {
  tRecordingTransport transport;
  // Block length 6 covers its own two bytes and a four-byte status; FF FF 3C AC is -50004 as a
  // signed 32-bit value. The query then reports the device's error and answers false.
  transport.nextReply = reply("00 06 FF FF 3C AC");
  tStatus2 status;
  EXPECT_FALSE(Global_Class::isUpdateRequired(&transport, 5, status));
  EXPECT_EQ(status.getCode(), -50004);

  // A null transport is reported through the status, with the same code, instead of being
  // dereferenced.
  tStatus2 missing;
  EXPECT_FALSE(Global_Class::isUpdateRequired(nullptr, 5, missing));
  EXPECT_EQ(missing.getCode(), -50004);

  // An error the caller already holds stops the query before the transport is touched, so even its
  // log stays empty.
  tRecordingTransport untouched;
  tStatus2 failedAlready;
  fail(failedAlready);
  EXPECT_FALSE(Global_Class::isUpdateRequired(&untouched, 5, failedAlready));
  EXPECT_TRUE(untouched.log.empty());
}

TEST(ControlClass, BeginAutoUpdateIsMethod9OfObject0UnderId0) {
  tRecordingTransport transport;
  tStatus2 status;
  tControl::beginAutoUpdate(&transport, status);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_EQ(transport.requests.size(), 1u);
  // After the reply flag 01 and method 09 come class 0x02FE and object 0, both high byte first.
  EXPECT_EQ(hexOf(transport.request()), "01 09 02 FE 00 00");
  EXPECT_EQ(transport.btids[0], 0);

  tStatus2 missing;
  tControl::beginAutoUpdate(nullptr, missing);
  EXPECT_EQ(missing.getCode(), -50004);
}

TEST(ControlClass, TheEndpointDescriptionIsFiveArrays) {
  tRecordingTransport transport;
  // After the empty status block, the u32 array has a four-byte length, 0A = 2 + 2 * 4, and holds
  // 0x81 and 2. Four u16 arrays follow, each with a two-byte length 06 = 2 + 2 * 2: {1, 2}, {512,
  // 512}, {0, 1} and {2, 2}. Reading them in another order would still parse, so the values tell
  // the outputs apart.
  transport.nextReply = reply("00 02 00 00 00 0A 00 00 00 81 00 00 00 02 00 06 00 01 00 02 00 06 02 00 02 00 "
                              "00 06 00 00 00 01 00 06 00 02 00 02");
  tU32Vector words;
  tU16Vector a, b, c, d;
  tStatus2 status;
  tControl::getDMAEndpointDescription(tRemoteObjectProxy{2, 0, &transport}, words, a, b, c, d, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(hexOf(transport.request()), "01 13 02 FE 00 00 00 00 00 00") << "one u32 argument, 0";
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], 0x81u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1], 512);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], 2);
}

TEST(AO_DAC, WriteSeveralCarriesTheValuesThenTheObjectIds) {
  tRecordingTransport transport;
  tU32Vector values;
  values.push_back(1);
  values.push_back(2);
  tU16Vector ids;
  ids.push_back(0);
  ids.push_back(1);
  tStatus2 status;
  // The proxy names the transfer id, the object id and the transport, in that order.
  tAO_DAC::writeSeveral(tRemoteObjectProxy{1, 0, &transport}, values, ids, status);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_EQ(transport.requests.size(), 1u);
  tBytes message = transport.requests[0];
  EXPECT_EQ(hexOf(&message[3], 1), "09") << "method byte";
  EXPECT_EQ(hexOf(&message[4], 4), "05 20 00 00") << "class 1312, object 0";
  // The payload starts at byte 8: length 0A and the values 1 and 2, then length 06 and the ids 0
  // and 1. That is 12 + 6 = 18 bytes, which ends the message at 26 before padding.
  EXPECT_EQ(hexOf(&message[8], 18), "00 00 00 0A 00 00 00 01 00 00 00 02 00 06 00 00 00 01");
  EXPECT_EQ(message.size(), 28u) << "26 bytes and the sealed tail to a whole word";

  // Three ids now face two values; the mismatch must be refused before the transport sees
  // anything.
  ids.push_back(2);
  tRecordingTransport refused;
  tStatus2 mismatched;
  tAO_DAC::writeSeveral(tRemoteObjectProxy{1, 0, &refused}, values, ids, mismatched);
  EXPECT_EQ(mismatched.getCode(), -50000) << "values without their DACs would be applied to the wrong channels";
  EXPECT_TRUE(refused.log.empty());
}

TEST(BraidCatalogue, EveryClassHasItsIdAndMethods) {
  size_t count = 0;
  const tBraidClassEntry* all = braidClassCatalogue(&count);
  EXPECT_EQ(count, 25u);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(all[i].name);
    // Comparing addresses also proves the ids unique: if two entries shared one, the lookup could
    // return only one of them and the other would fail here.
    EXPECT_EQ(findBraidClass(all[i].classId), &all[i]);
    // Class 0 is exempt because it owns the low method numbers.
    for (uint8_t m = 0; m < all[i].methodCount && all[i].classId != 0; ++m) {
      EXPECT_GE(all[i].methods[m], 8) << "methods 0 to 7 belong to Global_Class alone";
    }
  }
  ASSERT_NE(findBraidClass(1312), nullptr);
  EXPECT_STREQ(findBraidClass(1312)->name, "tAO_DAC");
  EXPECT_EQ(findBraidClass(1), nullptr);
}

}  // namespace

TEST(SignalStreamingClass, TheCountIsACallOrAOneWayMessageOnTheEndpointsObject) {
  tRecordingTransport transport;
  tStatus2 status;
  SignalStreaming::reportCount(tRemoteObjectProxy{kSignalStreamingBTID, 0x82, &transport}, 0x1234, status);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(hexOf(transport.request()), "01 08 00 02 00 82 00 00 12 34") << "reply requested, class 2, u32 count";
  EXPECT_EQ(transport.btids[0], 7);

  tStatus2 setup;
  // The one-way form is only built here, not sent, so the transfer's message is inspected in
  // place.
  nVQBXL100::tRequestContext context(kSignalStreamingBTID, setup, nVQBXL100::kWaitForever);
  nVQBXL100::tRequestTransfer transfer(context, setup);
  SignalStreaming::buildOneWayCount(transfer, nBraidMethod::kSignalStreamingCountOneWay, 0x82, 5, setup);
  EXPECT_EQ(setup.getCode(), 0);
  ASSERT_NE(transfer.getMessage(), nullptr);
  // The first two bytes belong to the transport, so the comparison starts at the flag: 00 for
  // one-way, where the call above has 01.
  const uint8_t* bytes = transfer.getMessage()->start();
  EXPECT_EQ(hexOf(bytes + 2, 10), "00 09 00 02 00 82 00 00 00 05") << "no reply requested";
  EXPECT_TRUE(transfer.getMessage()->isSealed());
}

TEST(EndpointManagerClass, EachMethodIsAReservedCallOnTheEndpointsObject) {
  // Captureless lambdas convert to this plain function pointer, which gives open, with its two
  // extra arguments, the same signature as the others.
  struct tCase {
    const char* name;
    void (*call)(nVQBXL100::iBTIDReserver*, nVQBXL100::iMessageDispatcher*, tStatus2&);
    const char* request;
  };
  const tCase cases[] = {
      {"open with mode 4 and size 32",
       [](nVQBXL100::iBTIDReserver* r, nVQBXL100::iMessageDispatcher* t, tStatus2& s) {
         tEndpointManagerCall::open(r, 3, t, 4, 32, s);
       },
       "01 08 02 FC 00 03 04 20"},
      {"start",
       [](nVQBXL100::iBTIDReserver* r, nVQBXL100::iMessageDispatcher* t, tStatus2& s) {
         tEndpointManagerCall::start(r, 3, t, s);
       },
       "01 09 02 FC 00 03"},
      {"stop",
       [](nVQBXL100::iBTIDReserver* r, nVQBXL100::iMessageDispatcher* t, tStatus2& s) {
         tEndpointManagerCall::stop(r, 3, t, s);
       },
       "01 0A 02 FC 00 03"},
      {"close",
       [](nVQBXL100::iBTIDReserver* r, nVQBXL100::iMessageDispatcher* t, tStatus2& s) {
         tEndpointManagerCall::close(r, 3, t, s);
       },
       "01 0B 02 FC 00 03"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 setup;
    nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(setup);
    // With a single id in the pool, a call that kept it would show as a free count of 0. The code
    // -88710 given here is the one a failed reservation reports below.
    const uint8_t ids[] = {5};
    pool->initialize(ids, 1, -88710, setup);
    nVQBXL100::iBTIDReserver* reserver = makeAttachedReserver(pool, "test", setup);
    ASSERT_EQ(setup.getCode(), 0);

    tRecordingTransport transport;
    tStatus2 status;
    c.call(reserver, &transport, status);
    EXPECT_EQ(status.getCode(), 0);
    ASSERT_EQ(transport.requests.size(), 1u);
    // Only the expected prefix is compared, since sealing may add zero bytes: open has 10 bytes
    // before its tail is filled.
    EXPECT_EQ(hexOf(transport.request()).substr(0, std::string(c.request).size()), c.request);
    EXPECT_EQ(transport.btids[0], 5) << "under the reserved id";
    EXPECT_EQ(pool->freeCount(), 1u) << "and the id is given back";

    // The pool now refuses to hand out its id although it is free, which drives the same call into
    // its failure path.
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(pool, true);
    tRecordingTransport untouched;
    tStatus2 noId;
    c.call(reserver, &untouched, noId);
    EXPECT_EQ(noId.getCode(), -88710) << "no id, no call";
    EXPECT_TRUE(untouched.requests.empty());
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(pool, false);

    // The reserver is attached to the pool, so it goes first.
    nVQBXL100::tBTIDReserverFactory::destroy(reserver);
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
  }
}
