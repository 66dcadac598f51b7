// The remote AI front ends against the simulated board: what each commit
// sends, in how many requests, and the settle time it asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "braid/ai/tBraidQTM3AINonScanningFrontEndPrimitive.h"
#include "braid/ai/tBraidQTM3AIScanningFrontEndPrimitive.h"
#include "src/braid/ai/remoteAnalogRig.h"
#include "testkit/statusProbes.h"

namespace {

using namespace nVQTESSP100;
using nRemoteAnalogTest::tTestList;
using nRemoteAnalogTest::kOneVolt;
using nRemoteAnalogTest::kTenVolts;
using nRemoteAnalogTest::tRig;
using tLines = std::vector<std::string>;

// Commits channel lists through the two AI front ends and compares the requests that reach the
// simulated board, per class number, with the expected lines. A rig builds its front end on the
// shared transport and id pool; commit() hands over a list and sends it. The front end remembers
// what it sent last, so a second commit on the same rig can send less and asks for a settle time
// that fits the change. Tests of one change therefore use a new rig per case. Failures are set on
// the board, the pool or the payload size, and must leave the front end uncommitted or unbuilt.
constexpr uint16_t kNonScanning = 1303;
// Matched against the class number in bytes 4 and 5 of each request, so traffic to other classes
// does not show up in a test's lines.
constexpr uint16_t kScanning = 1298;
// A differential pair (channel 0 against 8), and two internal sources
// (selectors 0 and 1).
constexpr int32_t kPairFirst = 0, kPairSecond = 8;
// kReference has the same number as kSourceA, so source A is given as 257 against 257. Going from
// the pair to source A changes the mode but keeps selector 0.
constexpr int32_t kSourceA = 257, kSourceB = 261, kReference = 257;

// Picks the front end by family and keeps either one behind the QTM3 pointer. frontEnd_ is a
// member of the derived struct, so it is destroyed before the base destructor gives back the pool
// and the transport it was built on.
struct tNonScanningRig : tRig {
  // The family is a reference to an array of five characters, four letters and the terminator, so
  // a literal of another length does not compile.
  explicit tNonScanningRig(const char (&family)[5] = "qrtz", uint32_t payload = 10) : tRig(family) {
    tStatus2 status;
    if (caps.familyIs("jspr"))
      frontEnd_.reset(new tBraidJasperAINonScanningFrontEndPrimitive(&caps, messages(), pool, payload, status));
    else
      frontEnd_.reset(new tBraidQTM3AINonScanningFrontEndPrimitive(&caps, messages(), pool, payload, status));
    EXPECT_EQ(status.getCode(), 0);
    // Construction already sends a selector, and the tests should see just what their own commits
    // send.
    board.clearLog();
  }
  void commit(const tAIChannelList& list, tStatus2& status) {
    frontEnd_->setChannelList(list, status);
    frontEnd_->commit(status);
  }
  tLines requests() const { return requestsTo(kNonScanning); }
  std::unique_ptr<tBraidQTM3AINonScanningFrontEndPrimitive> frontEnd_;
};

TEST(RemoteNonScanningFrontEnd, ATableGoesInChunksAsLargeAsThePayloadHolds) {
  tNonScanningRig rig("qrtz", 10);  // four entries a request
  rig.board.analog().maxPayload = 10;  // the device refuses anything longer
  tStatus2 status;
  rig.commit(tTestList({0, 1, 2, 3, 4, 5, 6, 7, 8}, kPairFirst, kPairSecond), status);
  ASSERT_EQ(status.getCode(), 0);
  // A chunk starts with a two-byte length that counts itself, then two bytes per entry: four
  // entries make 2 + 4 * 2 = 10, or 00 0A, and the ninth goes alone with length 4. Selector 0 is
  // sent here although construction sent it too, because that one does not count as the last
  // selector.
  EXPECT_EQ(rig.requests(), (tLines{"method 8:",
                                    "method 9: 00 0A 00 03 01 03 02 03 03 03",
                                    "method 9: 00 0A 04 03 05 03 06 03 07 03",
                                    "method 9: 00 04 08 03",
                                    "method 10: 00",
                                    "method 11: 00"}))
      << "channel in the high byte, range code in the low byte";
  EXPECT_EQ(rig.board.analog().nonScanning.table.size(), 9u);
  // State 2 is committed; the failure tests below expect 1 after an uncommit.
  EXPECT_EQ(rig.frontEnd_->state(), 2u);
}

TEST(RemoteNonScanningFrontEnd, TheSameListAgainSendsNoSelectorOrModeAndNeedsNoSettling) {
  tNonScanningRig rig;
  tStatus2 status;
  const tTestList list = tTestList({0, 1}, kPairFirst, kPairSecond);
  rig.commit(list, status);
  rig.board.clearLog();
  rig.commit(list, status);
  ASSERT_EQ(status.getCode(), 0);
  // The table itself is sent again even when it is unchanged; what the front end leaves out is
  // method 10, the selector, and method 11, the mode. Two entries give length 2 + 2 * 2 = 6.
  EXPECT_EQ(rig.requests(), (tLines{"method 8:", "method 9: 00 06 00 03 01 03"}));
  EXPECT_EQ(rig.frontEnd_->settleMicroseconds(), 0u);
  EXPECT_TRUE(rig.frontEnd_->settleStarted());
}

TEST(RemoteNonScanningFrontEnd, AJasperBoardSendsMode1AtEveryCommitAndMode0OnlyWhenItChanges) {
  struct tCase {
    const char* name;
    int32_t first, second;
    size_t modeRequests;
  };
  // Each case commits the same list twice. Mode 1 goes out both times, while mode 0 is new at the
  // first commit and left out at the second, hence 2 and 1.
  const tCase cases[] = {{"an internal source, mode 1", 274, kReference, 2}, {"a pair, mode 0", kPairFirst, kPairSecond, 1}};
  for (const tCase& c : cases) {
    tNonScanningRig rig("jspr");
    tStatus2 status;
    const tTestList list = tTestList({0}, c.first, c.second);
    rig.commit(list, status);
    rig.commit(list, status);
    ASSERT_EQ(status.getCode(), 0) << c.name;
    EXPECT_EQ(rig.board.analog().nonScanning.modes.size(), c.modeRequests) << c.name;
  }
}

// The times are compared, not added: a new range (100) together with mode 1 (20) asks for 100, not
// 120. Each case commits list A to set the remembered state, then list B, and checks what the step
// from A to B needs.
TEST(RemoteNonScanningFrontEnd, TheSettleTimeIsTheLargestThatWhatChangedNeeds) {
  struct tCase {
    const char* name;
    int32_t firstA, secondA;
    const tPhysicalValueRange* rangeA;
    int32_t firstB, secondB;
    const tPhysicalValueRange* rangeB;
    uint64_t settle;  // the rig's s0 100, s1 20, s2 30, s3 400
  };
  const tCase cases[] = {
      {"nothing changed", kPairFirst, kPairSecond, &kTenVolts, kPairFirst, kPairSecond, &kTenVolts, 0},
      {"a range changed: s0", kPairFirst, kPairSecond, &kTenVolts, kPairFirst, kPairSecond, &kOneVolt, 100},
      {"the mode went to 1: s1", kPairFirst, kPairSecond, &kTenVolts, kSourceA, kReference, &kTenVolts, 20},
      {"the mode went to 0: s2", kSourceA, kReference, &kTenVolts, kPairFirst, kPairSecond, &kTenVolts, 30},
      {"the selector changed: s3", kSourceA, kReference, &kTenVolts, kSourceB, kReference, &kTenVolts, 400},
      {"a range and the mode: the larger", kPairFirst, kPairSecond, &kTenVolts, kSourceA, kReference, &kOneVolt, 100},
  };
  for (const tCase& c : cases) {
    // A new rig per case, because the front end's memory of the last range, mode and selector
    // would otherwise carry over from the case before.
    tNonScanningRig rig;
    tStatus2 status;
    rig.commit(tTestList({0}, c.firstA, c.secondA, *c.rangeA), status);
    rig.commit(tTestList({0}, c.firstB, c.secondB, *c.rangeB), status);
    ASSERT_EQ(status.getCode(), 0) << c.name;
    EXPECT_EQ(rig.frontEnd_->settleMicroseconds(), c.settle) << c.name;
  }
  // The first commit of all: every range, the selector and the mode are new.
  tNonScanningRig fresh;
  tStatus2 status;
  fresh.commit(tTestList({0}, kPairFirst, kPairSecond), status);
  // A range needs 100, mode 0 needs 30 and the selector 400, so the largest is 400.
  EXPECT_EQ(fresh.frontEnd_->settleMicroseconds(), 400u);
  fresh.frontEnd_->onControl4100(status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(RemoteNonScanningFrontEnd, ATranslatorFailureSendsOnlyTheTableStartAndUncommits) {
  // Limits of -7 and 7 match neither of the rig's two ranges, so no range code can be found for
  // them.
  const tPhysicalValueRange unknown = {{-7, 0, 1}, {7, 0, 1}};
  struct tCase {
    const char* name;
    uint32_t channel;
    const tPhysicalValueRange* range;
    int32_t code;
  };
  // The rig's channel count is 16, which makes channel 16 the first one out of range.
  const tCase cases[] = {
      {"a range the front end does not offer", 0, &unknown, -50150},
      {"a channel at the front end's channel count", 16, &kTenVolts, -50003},
      {"a channel far beyond it", 200, &kTenVolts, -50003},
  };
  for (const tCase& c : cases) {
    tNonScanningRig rig;
    tStatus2 status;
    rig.commit(tTestList({c.channel}, kPairFirst, kPairSecond, *c.range), status);
    EXPECT_EQ(status.getCode(), c.code) << c.name;
    // The table start goes out before the first entry is translated, so it is on the wire when the
    // failure appears. No method 9 follows, and the uncommit puts selector 0 back.
    EXPECT_EQ(rig.requests(), (tLines{"method 8:", "method 10: 00"})) << c.name << ": the table start, then the uncommit";
    // Forgetting the selector makes the next commit send it again, whatever it is.
    EXPECT_EQ(rig.frontEnd_->lastSelector(), tBraidQTM3AINonScanningFrontEndPrimitive::kNoSelector) << c.name;
    EXPECT_EQ(rig.frontEnd_->state(), 1u) << c.name;
  }
}

TEST(RemoteNonScanningFrontEnd, ConstructionSendsSelector0AndJasperAddsTheTableStart) {
  struct tCase {
    const char family[5];
    tLines built, uncommitted;
  };
  // Jasper sends the same two requests in both cases but in opposite order: selector then table
  // start when built, table start then selector when uncommitted.
  const tCase cases[] = {
      {"qrtz", {"method 10: 00"}, {"method 10: 00"}},
      {"jspr", {"method 10: 00", "method 8:"}, {"method 8:", "method 10: 00"}},
  };
  for (const tCase& c : cases) {
    tNonScanningRig rig(c.family);
    // Cleared before the old front end goes, so the expected lines also show that destroying it
    // sends nothing to this class.
    rig.board.clearLog();
    tStatus2 status;
    // Destroys the old front end first. A single reset(new ...) would build the new one while the
    // old one still existed.
    rig.frontEnd_.reset();
    rig.frontEnd_.reset(rig.caps.familyIs("jspr")
                            ? new tBraidJasperAINonScanningFrontEndPrimitive(&rig.caps, rig.messages(), rig.pool, 10,
                                                                             status)
                            : new tBraidQTM3AINonScanningFrontEndPrimitive(&rig.caps, rig.messages(), rig.pool, 10,
                                                                           status));
    EXPECT_EQ(status.getCode(), 0) << c.family;
    EXPECT_EQ(rig.requests(), c.built) << c.family;
    rig.board.clearLog();
    rig.frontEnd_->uncommit(status);
    EXPECT_EQ(rig.requests(), c.uncommitted) << c.family;
  }
}

// --- The scanning front end --------------------------------------------------------

struct tScanningRig : tRig {
  explicit tScanningRig(uint32_t payload = 10) : tRig("onyx") {
    frontEnd.words[7] = 32;
    tStatus2 status;
    frontEnd_.reset(new tBraidQTM3AIScanningFrontEndPrimitive(&frontEnd, messages(), pool, payload, status));
    EXPECT_EQ(status.getCode(), 0);
  }
  void commit(const tAIChannelList& list, tStatus2& status) {
    frontEnd_->setChannelList(list, status);
    frontEnd_->commit(status);
  }
  tLines requests() const { return requestsTo(kScanning); }
  std::unique_ptr<tBraidQTM3AIScanningFrontEndPrimitive> frontEnd_;
};

// Channels measured against the reference 257; channel 0 against 274 is
// one of the one-channel measurements.
constexpr int32_t kChannelReference = 257;

TEST(RemoteScanningFrontEnd, EightWordsGoInTwoFullChunksThenTheTokenIsAsked) {
  tScanningRig rig(10);  // four words a request
  rig.board.analog().maxPayload = 10;
  tStatus2 status;
  rig.commit(tTestList({0, 1, 2, 3, 4, 5, 6, 7}, -1, kChannelReference), status);
  ASSERT_EQ(status.getCode(), 0);
  const tLines sent = rig.requests();
  // Eight words fill two chunks of four exactly, the case where a loop could send a third one with
  // no words. An assertion that stops the test is needed because the lines below index sent[0] to
  // sent[3].
  ASSERT_EQ(sent.size(), 4u) << "start, two chunks, the token; no empty third chunk";
  EXPECT_EQ(sent[0], "method 11:");
  // The first 16 characters end after the length bytes, here 2 + 4 * 2 = 10; the words themselves
  // are compared as a whole further down.
  EXPECT_EQ(sent[1].substr(0, 16), "method 10: 00 0A");
  EXPECT_EQ(sent[2].substr(0, 16), "method 10: 00 0A");
  EXPECT_EQ(sent[3], "method 12:");
  EXPECT_EQ(rig.board.analog().scanning.words, std::vector<uint16_t>(rig.frontEnd_->keptWords().begin(),
                                                                     rig.frontEnd_->keptWords().end()));
  // The token the device gave for this configuration is kept, so that a later check can tell
  // whether the device still holds it.
  EXPECT_EQ(rig.frontEnd_->keptToken(), rig.board.analog().scanning.token);
  EXPECT_TRUE(rig.frontEnd_->programmed());
  EXPECT_EQ(rig.frontEnd_->state(), 2u);
}

TEST(RemoteScanningFrontEnd, AWordPacksEachFieldMaskedToItsWidth) {
  struct tCase {
    const char* name;
    bool a, b, c;
    uint16_t d;
    uint32_t e, f;
    uint16_t g;
    uint16_t word;
  };
  // The rows fix the layout: a is bit 14, b 13, c 12, d bits 9 to 11, e 6 to 8, f 4 and 5, g 0 to
  // 3, and bit 15 stays 0. So d = 5 gives 5 << 9 = 0x0A00, and f = 7 is cut to 3, giving 3 << 4 =
  // 0x0030.
  const tCase cases[] = {
      {"every field all ones", true, true, true, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0x7FFF},
      {"only g, wider than its four bits", false, false, false, 0, 0, 0, 0x1F, 0x000F},
      {"only a", true, false, false, 0, 0, 0, 0, 0x4000},
      {"only c", false, false, true, 0, 0, 0, 0, 0x1000},
      {"only d = 5", false, false, false, 5, 0, 0, 0, 0x0A00},
      {"only e = 2", false, false, false, 0, 2, 0, 0, 0x0080},
      {"only f = 7", false, false, false, 0, 0, 7, 0, 0x0030},
  };
  for (const tCase& c : cases)
    EXPECT_EQ(tBraidQTM3AIScanningFrontEndPrimitive::packWord(c.a, c.b, c.c, c.d, c.e, c.f, c.g), c.word) << c.name;
}

TEST(RemoteScanningFrontEnd, ADeviceThatLostItsConfigurationGetsTheWordsAgainAtSettle) {
  tScanningRig rig;
  tStatus2 status;
  rig.commit(tTestList({0, 1, 2}, -1, kChannelReference), status);
  ASSERT_EQ(status.getCode(), 0);
  const std::vector<uint16_t> words = rig.board.analog().scanning.words;

  rig.board.clearLog();
  // Control 4101 asks for the device's present token with method 13, and 4100 acts on the answer,
  // so they must run in this order.
  rig.frontEnd_->onControl4101(status);
  rig.frontEnd_->onControl4100(status);
  EXPECT_EQ(rig.requests(), (tLines{"method 13:"})) << "the device still holds it: nothing sent again";

  rig.board.analog().scanning.presentTokenDiffers = true;
  rig.board.clearLog();
  rig.frontEnd_->onControl4101(status);
  // A differing token just marks the front end as not programmed; the words are sent again in the
  // next step, at 4100.
  EXPECT_FALSE(rig.frontEnd_->programmed());
  rig.frontEnd_->onControl4100(status);
  ASSERT_EQ(status.getCode(), 0);
  // Three words give length 2 + 3 * 2 = 8. The first is 3 << 9 | 3 << 6 | 0 = 0x06C0, and the
  // channel in the low bits makes the next two 0x06C1 and 0x06C2.
  EXPECT_EQ(rig.requests(), (tLines{"method 13:", "method 11:", "method 10: 00 08 06 C0 06 C1 06 C2", "method 12:"}));
  EXPECT_EQ(rig.board.analog().scanning.words, words) << "range code 3 in d, reference mode 3 in e, the channel in g";
  EXPECT_TRUE(rig.frontEnd_->programmed());
}

TEST(RemoteScanningFrontEnd, TheExtraFlagIsSentOnceAndKeptOnlyWhenTheDeviceTookIt) {
  tScanningRig rig;
  rig.frontEnd.words[6] = 1;
  tTestList list = tTestList({0}, -1, kChannelReference);
  list[0].field9 = 1;
  tStatus2 status;
  rig.commit(list, status);
  rig.commit(list, status);
  ASSERT_EQ(status.getCode(), 0);
  // Two commits of the same list leave one flag at the device, so the second commit saw that it
  // had been sent.
  EXPECT_EQ(rig.board.analog().scanning.extraFlags, std::vector<uint8_t>{1});

  // A send the device refused is not taken as sent: the next commit tries it
  // again.
  tScanningRig refused;
  refused.frontEnd.words[6] = 1;
  // Makes method 8 of the scanning class, the one that carries the extra flag, fail with this
  // code.
  refused.board.analog().statusFor(kScanning, 8, -225000);
  status.clear();
  refused.commit(list, status);
  EXPECT_EQ(status.getCode(), -225000);
  // The flag is remembered after the device accepts it, not when it is sent; otherwise the retry
  // below would leave it out.
  EXPECT_EQ(refused.frontEnd_->lastExtraFlag(), tBraidQTM3AIScanningFrontEndPrimitive::kNoExtraFlag);
  refused.board.analog().methodStatus.clear();
  status.clear();
  refused.commit(list, status);
  EXPECT_EQ(status.getCode(), 0);
  // The board records the refused send as well as the accepted one, hence two entries.
  EXPECT_EQ(refused.board.analog().scanning.extraFlags, (std::vector<uint8_t>{1, 1}));
}

TEST(RemoteScanningFrontEnd, AOneChannelInternalMeasurementIsOneEntryOfNineBytes) {
  tScanningRig rig;
  tStatus2 status;
  rig.commit(tTestList({0}, 0, 274), status);  // one of the one-channel measurements
  ASSERT_EQ(status.getCode(), 0);
  // The measurement's six fixed fields, the range's second code and code,
  // then 0; no configuration word.
  EXPECT_EQ(rig.requests(), (tLines{"method 11:", "method 9: 00 01 02 06 07 07 00 03 00", "method 12:"}));
}

// The board's own limit is what catches a chunk too long for it.
TEST(RemoteFrontEnds, ADeviceWithASmallerPayloadThanTheFrontEndWasToldRefusesTheChunk) {
  // The front end sizes its chunks by the payload it was built with: (12 - 2) / 2 = 5 entries make
  // one chunk of 12 bytes, two more than the board takes.
  tNonScanningRig rig("qrtz", 12);  // five entries a request
  rig.board.analog().maxPayload = 10;
  tStatus2 status;
  rig.commit(tTestList({0, 1, 2, 3, 4}, kPairFirst, kPairSecond), status);
  EXPECT_EQ(status.getCode(), nSim::kSimPayloadTooLarge);
  EXPECT_EQ(rig.frontEnd_->state(), 1u) << "uncommitted again";
}

// A payload with no room for one entry or word would make every chunk
// empty: both front ends refuse it when built.
TEST(RemoteFrontEnds, APayloadTooSmallForOneElementIsRefusedAtConstruction) {
  // Two length bytes and one two-byte element need 4 bytes, so 3 is the largest size refused and
  // 4, tried below, the smallest that works.
  for (uint32_t payload : {0u, 2u, 3u}) {
    tRig rig;
    tStatus2 status;
    tBraidQTM3AINonScanningFrontEndPrimitive table(&rig.caps, rig.messages(), rig.pool, payload, status);
    EXPECT_EQ(status.getCode(), -50150) << payload;
    // A second status, so the first constructor's failure cannot be taken for the second's.
    tStatus2 other;
    tBraidQTM3AIScanningFrontEndPrimitive scanning(&rig.frontEnd, rig.messages(), rig.pool, payload, other);
    EXPECT_EQ(other.getCode(), -50150) << payload;
    // No request at all, not even the selector that the non-scanning front end otherwise sends
    // while it is built.
    EXPECT_EQ(rig.requestCount(), 0u) << payload;
  }
  tRig rig;
  tStatus2 status;
  tBraidQTM3AIScanningFrontEndPrimitive smallest(&rig.frontEnd, rig.messages(), rig.pool, 4, status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(RemoteFrontEnds, WithNoFreeTransferIdNothingIsSentAndThePoolsCodeIsReported) {
  tNonScanningRig rig;
  // Set after the rig is built, because construction sends a request and needs a free id for it.
  nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, true);
  rig.board.clearLog();
  tStatus2 status;
  rig.commit(tTestList({0}, kPairFirst, kPairSecond), status);
  // This is the code the rig gave the pool in initialize(), passed on unchanged. The uncommit
  // after the failure finds no id either, so the request count stays 0.
  EXPECT_EQ(status.getCode(), -88710);
  EXPECT_EQ(rig.requestCount(), 0u);
  // Gives the ids back before the rig and its front end are torn down.
  nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, false);
}

}  // namespace
