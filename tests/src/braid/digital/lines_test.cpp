// The USB board's static digital lines against the simulated digital
// controller: what each operation of port 0, the PFI port and the
// software-cached line sends and answers, the power-up states, the
// hand-over of lines to the correlated output, the device's refusals and a
// pool without free transfer ids.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "braid/digital/tBraidSoftwareCachedImmedDigPrimitive.h"
#include "braid/digital/tBraidTesselImmedDigPrimitive.h"
#include "braid/digital/tBraidTesselPFIImmedDigPrimitive.h"
#include "braidDigitalTestSupport.h"
#include "support/statusCodes.h"
#include "testkit/caseNames.h"

using namespace nBraidDigitalTest;
using nVQTESSP100::iBraidCDOLineControl;
using nVQTESSP100::tBraidSoftwareCachedImmedDigPrimitive;
using nVQTESSP100::tBraidTesselImmedDigPrimitive;
using nVQTESSP100::tBraidTesselPFIImmedDigPrimitive;
using nVQHUQ100::tLineStateGroup;
using nVQHUQ100::tLineStateRecord;

namespace {

// The correlated output's side of the hand-over.
class tRecordingCDO final : public iBraidCDOLineControl {
 public:
  // A call that arrives with a fatal status leaves no mask, so an empty list also covers a
  // hand-over attempted under a failed status.
  void setCorrelatedLines(uint32_t mask, tStatus2& status) override {
    if (!status.isFatal()) masks.push_back(mask);
  }
  std::vector<uint32_t> masks;
};

// Both ports are built over the rig's one transport and one id pool, so their requests land in the
// same log and a shortage of ids hits both. Port 0 alone is given the recorder.
struct tPorts {
  explicit tPorts(tRig& rig)
      : port0(rig.transport, rig.pool, setup), pfi(rig.transport, rig.pool, setup) {
    port0.setCDOTimingController(&cdo);
  }
  // Members are initialised in declaration order, so this status must stand above the ports whose
  // constructors take it.
  tStatus2 setup;
  tBraidTesselImmedDigPrimitive port0;
  tBraidTesselPFIImmedDigPrimitive pfi;
  tRecordingCDO cdo;
};

// One row of the table: arrange prepares pin levels or a fault once the ports are built, act runs
// the operation, and the remaining fields are what must be seen afterwards.
struct tLineCase {
  const char* name;
  std::function<void(tRig&)> arrange;
  // What the operation answers (or 0 for none) and the value it read.
  std::function<uint32_t(tPorts&, uint32_t& value, tStatus2&)> act;
  uint32_t answer;
  // Compared only when the operation stored something; writes and kind changes leave the test's
  // marker in place.
  uint32_t value;
  int32_t code;
  // Requests in sending order, written as class.method@object; object 0 is port 0 and object 1 the
  // PFI port.
  std::vector<std::string> calls;
  // One entry per request, in hex with the high byte first; a request without arguments gives an
  // empty string.
  std::vector<std::string> payloads;
  std::vector<uint32_t> handedOver = {};
};

// The second word marks the lines kept from being outputs, the third the levels of the lines that
// are driven.
const tLineStateGroup kPort0Record[] = {{1, 0x0F, 0xFF}};
// Words wider than a group's eight lines: only their low bytes count.
const tLineStateGroup kWidePFIRecord[] = {{1, 0x1F0, 0x30F}, {1, 0x10F, 0xFFF0}};

// In the first row pins 0xA5 under mask 0x0F give 0x05. The request's payload is empty, so the
// mask is applied to the reply and never reaches the device. Rows without a free transfer id
// expect no request at all, since an id is needed before anything can be sent.
const tLineCase kLineCases[] = {
    {"ReadMasksTheDevicesLevels", [](tRig& rig) { rig.device.port(0).pins = 0xA5; },
     [](tPorts& p, uint32_t& v, tStatus2& s) { return p.port0.readLines(0x0F, &v, s); }, 1, 0x05, 0, {"1328.8@0"},
     {""}},
    {"PFIReadTheDeviceRefuses",
     [](tRig& rig) {
       // The pins are set to a nonzero level so that a value leaking past the refusal would differ
       // from the expected 0.
       rig.device.port(1).pins = 0xA5;
       rig.board.script(nSim::tSimScript::boardStatus(1328, -201003).onObject(1).onMethod(8));
     },
     [](tPorts& p, uint32_t& v, tStatus2& s) { return p.pfi.readLines(0xFF, &v, s); }, 0, 0, -201003, {"1328.8@1"},
     {""}},
    // A refused read on port 0 answers no value either: a read-modify-write
    // over it would drive 0 onto the other lines.
    {"Port0ReadTheDeviceRefuses",
     [](tRig& rig) {
       rig.device.port(0).pins = 0xA5;
       rig.board.script(nSim::tSimScript::boardStatus(1328, -201003).onObject(0).onMethod(8));
     },
     [](tPorts& p, uint32_t& v, tStatus2& s) { return p.port0.readLines(0xFF, &v, s); }, 0, 0, -201003, {"1328.8@0"},
     {""}},
    {"ReadWithoutFreeTransferId", [](tRig& rig) { rig.noFreeIds(true); },
     [](tPorts& p, uint32_t& v, tStatus2& s) { return p.port0.readLines(0xFF, &v, s); }, 0, 0, kErrBraidNoTransferId,
     {}, {}},
    {"WriteSendsMaskThenValue", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) { return p.port0.writeLines(0x03, 0x01, s); }, 1, 0, 0, {"1328.9@0"},
     {"00 00 00 03 00 00 00 01"}},
    {"WriteWithoutFreeTransferId", [](tRig& rig) { rig.noFreeIds(true); },
     [](tPorts& p, uint32_t&, tStatus2& s) { return p.pfi.writeLines(0x03, 0x01, s); }, 0, 0, kErrBraidNoTransferId,
     {}, {}},
    {"CorrelatedKindIsHandedOver", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) {
       // The mask goes out as four bytes and the kind as one, here 7; the same mask 0x10 must then
       // reach the recorder.
       p.port0.setLineKind(0x10, nVQHUQ100::kLineKindCorrelatedOutput, s);
       return 0u;
     },
     0, 0, 0, {"1328.10@0"}, {"00 00 00 10 07"}, {0x10}},
    {"OutputKindIsNotHandedOver", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) {
       p.port0.setLineKind(0x10, nVQHUQ100::kLineKindOutput, s);
       return 0u;
     },
     0, 0, 0, {"1328.10@0"}, {"00 00 00 10 01"}},
    // The device's refusal of the kind reaches the caller and nothing is
    // handed over.
    {"RefusedCorrelatedKindIsNotHandedOver",
     [](tRig& rig) { rig.board.script(nSim::tSimScript::boardStatus(1328, -201005).onMethod(10)); },
     [](tPorts& p, uint32_t&, tStatus2& s) {
       // The request is still logged, because the refusal comes back as its answer; the hand-over
       // therefore has to wait for that answer.
       p.port0.setLineKind(0x10, nVQHUQ100::kLineKindCorrelatedOutput, s);
       return 0u;
     },
     0, 0, -201005, {"1328.10@0"}, {"00 00 00 10 07"}},
    {"PFIPowerUpDefaults", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) { return p.pfi.resetLines(nullptr, 0, s); }, 0, 0, 0,
     {"1328.10@1", "1328.9@1", "1328.10@1"},
     {"00 00 FF FF 00", "FF FF 00 00 00 00 00 00", "FF FF 00 00 01"}},
    {"Port0PowerUpRecord", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) {
       // Mask 0x0F first goes out with kind 0. The other 32-bit lines, 0xFFFFFFF0, get their
       // levels, 0xFF cut to 0xF0, and only then kind 1, so the levels are already written when
       // the lines become outputs.
       const tLineStateRecord record{kPort0Record, 1};
       return p.port0.resetLines(&record, 1, s);
     },
     0, 0, 0, {"1328.10@0", "1328.9@0", "1328.10@0"},
     {"00 00 00 0F 00", "FF FF FF F0 00 00 00 F0", "FF FF FF F0 01"}},
    {"PFIPowerUpWordsKeepToTheirGroup", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) {
       // The low bytes 0xF0 and 0x0F join to 0x0FF0 for kind 0, leaving 0xFFFFF00F as outputs. The
       // levels 0x0F and 0xF0 join to 0xF00F. Were the words not cut to eight bits, the first
       // group's 0x1F0 would spill into the second group's lines.
       const tLineStateRecord record{kWidePFIRecord, 2};
       return p.pfi.resetLines(&record, 1, s);
     },
     0, 0, 0, {"1328.10@1", "1328.9@1", "1328.10@1"},
     {"00 00 0F F0 00", "FF FF F0 0F 00 00 F0 0F", "FF FF F0 0F 01"}},
    {"PFIPowerUpRecordOfOneGroup", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) {
       // One group describes eight lines and the PFI port needs two groups, so the record is
       // refused before the first request, leaving no line half configured.
       const tLineStateRecord record{kPort0Record, 1};
       return p.pfi.resetLines(&record, 1, s);
     },
     0, 0, kErrValueTooLarge, {}, {}},
    {"ExpirySendsNothing", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) {
       p.port0.expire(s);
       p.pfi.expire(s);
       return 0u;
     },
     0, 0, 0, {}, {}},
    {"ClearExpiryAndMasks", [](tRig&) {},
     [](tPorts& p, uint32_t&, tStatus2& s) {
       // Clearing takes no arguments, while the masks travel as two four-byte words, affected
       // lines before driven ones.
       p.pfi.clearExpiry(s);
       p.port0.setExpiryMasks(0x07, 0x04, s);
       return 0u;
     },
     0, 0, 0, {"1328.11@1", "1328.13@0"}, {"", "00 00 00 07 00 00 00 04"}},
};

class BraidDigitalLines : public testing::TestWithParam<tLineCase> {};

TEST_P(BraidDigitalLines, SendsAndAnswers) {
  const tLineCase& c = GetParam();
  tRig rig;
  tPorts ports(rig);
  ASSERT_EQ(ports.setup.getCode(), 0);
  // Faults are arranged only after the ports were built and checked, so a refusal can come from
  // the operation alone.
  c.arrange(rig);
  tStatus2 status;
  // A marker that no row expects as a value, telling a stored 0 from a variable left alone.
  uint32_t value = 0xDEAD;
  const uint32_t answer = c.act(ports, value, status);
  EXPECT_EQ(status.getCode(), c.code) << whereOf(status);
  EXPECT_EQ(answer, c.answer);
  if (value != 0xDEAD) {
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(rig.calls(), c.calls);
  EXPECT_EQ(rig.payloads(), c.payloads);
  EXPECT_EQ(ports.cdo.masks, c.handedOver);
}

// The prefix makes the table's suite Cases/BraidDigitalLines, which keeps it apart from the plain
// tests below that use the same suite name.
INSTANTIATE_TEST_SUITE_P(Cases, BraidDigitalLines, testing::ValuesIn(kLineCases), nTestSupport::tCaseNameOf{});

TEST(BraidDigitalLines, AHeldErrorSendsNothing) {
  tRig rig;
  tPorts ports(rig);
  tStatus2 status;
  // From here the status carries an error, and the operations below must each return without
  // sending or handing over.
  fail(status);
  uint32_t value = 0xDEAD;
  EXPECT_EQ(ports.port0.readLines(0xFF, &value, status), 0u);
  // A read under a held error still overwrites the caller's variable, so stale data cannot pass
  // for levels.
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(ports.pfi.writeLines(0xFF, 1, status), 0u);
  ports.port0.setLineKind(0xFF, nVQHUQ100::kLineKindCorrelatedOutput, status);
  ports.pfi.resetLines(nullptr, 0, status);
  ports.port0.clearExpiry(status);
  EXPECT_TRUE(rig.calls().empty());
  EXPECT_TRUE(ports.cdo.masks.empty());
}

TEST(BraidDigitalLines, UnsupportedSlotsRefuse) {
  tRig rig;
  tPorts ports(rig);
  const std::vector<std::pair<const char*, std::function<void(tStatus2&)>>> refusals = {
      {"port 0 resetCorrelatedOutput", [&](tStatus2& s) { ports.port0.resetCorrelatedOutput(s); }},
      {"PFI setCorrelatedFormat", [&](tStatus2& s) { ports.pfi.setCorrelatedFormat(1, 0, 7, s); }},
      {"PFI resetCorrelatedOutput", [&](tStatus2& s) { ports.pfi.resetCorrelatedOutput(s); }},
  };
  for (const auto& [name, refuse] : refusals) {
    // A fresh status for each call, since an error held from the previous refusal would hide a
    // missing one.
    tStatus2 status;
    refuse(status);
    EXPECT_EQ(status.getCode(), kErrUnsupported) << name;
  }
  tStatus2 status;
  // Port 0 accepts these two without an error, yet they send nothing; the empty log covers the
  // refusals above as well.
  ports.port0.setCorrelatedFormat(1, 0, 7, status);
  ports.port0.resyncOutputValue(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(rig.calls().empty());
}

TEST(BraidDigitalLines, SoftwareCachedLineAnswersFromItsValue) {
  tBraidSoftwareCachedImmedDigPrimitive cached;
  cached.setCachedValue(0x5678);
  tStatus2 status;
  uint32_t value = 0;
  // The mask selects bits without shifting them: 0x5678 under 0xFF00 gives 0x5600, not 0x56.
  EXPECT_EQ(cached.readLines(0xFF00, &value, status), 1u);
  EXPECT_EQ(value, 0x5600u);
  EXPECT_EQ(cached.writeLines(0xFF, 1, status), 0u);
  EXPECT_EQ(status.getCode(), kErrUnsupported);
  // A read answers whatever the status holds.
  EXPECT_EQ(cached.readLines(0x00FF, &value, status), 1u);
  EXPECT_EQ(value, 0x78u);
  // The old status still holds the refused write, so the reset needs its own to show that it
  // refuses too.
  tStatus2 fresh;
  cached.resetLines(nullptr, 0, fresh);
  EXPECT_EQ(fresh.getCode(), kErrUnsupported);
}

TEST(BraidDigitalLines, CastsAnswerTheLineInterfaceOnly) {
  tRig rig;
  tPorts ports(rig);
  tBraidSoftwareCachedImmedDigPrimitive cached;
  // The three classes are reached through the interface pointer, and the cast must give back that
  // same pointer.
  for (nVQHUQ100::iImmedDigPrim* port : std::vector<nVQHUQ100::iImmedDigPrim*>{&ports.port0, &ports.pfi, &cached}) {
    EXPECT_EQ(nVQHUQ100::immedDigCast<nVQHUQ100::iImmedDigPrim>(port), port);
  }
}

}  // namespace
