// The simulated board's USB link faults and its FPGA loader as a host sees
// them: a cut link refuses everything until the port is reset, the port's
// ping resets it or answers a scripted failure, and the loader takes bytes
// only inside a download and decodes its start strictly.
#include <gtest/gtest.h>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/client/bulkFPGADownload.h"
#include "support/deviceTree.h"
#include "testkit/braidBoardLinkRig.h"

namespace {

using nTestSupport::tBraidBoardLinkRig;

int32_t versionQuery(const tBraidBoardLinkRig& rig) {
  // Each query gets a fresh status, so an error from an earlier query cannot pass for the result
  // of this one.
  tStatus2 status;
  tBraidVersionRecord record;
  Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, rig.link().dispatcher}, record, status);
  return status.getCode();
}

TEST(SimUsbLink, ACutLinkRefusesEverythingUntilThePortIsReset) {
  tBraidBoardLinkRig rig;
  // The scripted -7 is in place before the cut, so the query below proves that a cut link answers
  // ahead of any script.
  rig.board.script(nSim::tSimScript::boardStatus(nBraidClass::kGlobal, -7).repeat(0));
  rig.board.cutLink();
  EXPECT_TRUE(rig.board.linkCut());
  EXPECT_TRUE(rig.transport->linkLost()) << "the transport heard it";
  EXPECT_EQ(versionQuery(rig), nSim::kSimLinkCut);
  uint8_t byte = 0;
  uint32_t moved = 0;
  // This transfer goes straight to the board, not through the dispatcher, so the cut is shown to
  // hold for control requests as well as for method calls.
  EXPECT_EQ(rig.board.controlTransfer(nVQBXL100::tUsbSetupPacket{0x80, 1, 0, 0, 1}, &byte, &moved),
            nSim::kSimLinkCut);

  tStatus record;
  // The ping is what resets the port. The port and the board count resets separately, and both
  // must show one.
  npingpong::sendPing(rig.port.device(), record);
  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(rig.port.resets(), 1u);
  EXPECT_EQ(rig.board.portResets(), 1u);
  // The transport has noted the loss on the host's side, so the rig is reopened before the next
  // query is sent.
  rig.reopen();
  EXPECT_EQ(versionQuery(rig), 0) << "the reset forgot the scripts, too";
}

TEST(SimUsbLink, AFailingPortAnswersItsStatusAndResetsNothing) {
  tBraidBoardLinkRig rig;
  rig.board.cutLink();
  // The ping still reaches the port and is counted, but no reset follows, so the link stays cut.
  // The caller gets the translated code, not the raw one set here.
  rig.port.failResets(kStatusNotSupported);
  tStatus record;
  npingpong::sendPing(rig.port.device(), record);
  EXPECT_EQ(record.code, npingpong::translatedCode(kStatusNotSupported));
  EXPECT_EQ(rig.port.pings(), 1u);
  EXPECT_EQ(rig.port.resets(), 0u);
  EXPECT_TRUE(rig.board.linkCut());
}

TEST(SimFPGALoader, TakesBytesOnlyInsideADownloadAndDecodesItsStartStrictly) {
  tBraidBoardLinkRig rig;
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(rig.loader.receive(bytes, 3), nSim::kSimNoDownloadStarted);

  const tRemoteObjectProxy loader{1, 0, rig.link().dispatcher};
  // The expected failure gets a status of its own, so that the downloads below start with a clean
  // one and their final check of 0 means something.
  tStatus2 shortStart;
  // The start is sent by hand with a single argument, which the loader rejects as incomplete. A
  // refused start must not be counted either.
  callMethod(loader, nBraidClass::kBulkFPGABusLoader, 8, shortStart, uint32_t{3});
  EXPECT_EQ(shortStart.getCode(), nSim::kSimMalformedPayload);
  EXPECT_EQ(rig.loader.starts, 0u);

  tStatus2 status;
  tBulkFPGABusLoader::beginDownload(loader, 3, status);
  EXPECT_EQ(rig.loader.receive(bytes, 2), 0);
  // Ending early is not reported as an error: the status stays 0 and only the loaded flag tells
  // that a byte is missing.
  tBulkFPGABusLoader::endDownload(loader, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(rig.loader.loaded) << "two of the three declared bytes";

  // The same start again, now with all three bytes: an incomplete download does not keep the next
  // one from loading.
  tBulkFPGABusLoader::beginDownload(loader, 3, status);
  EXPECT_EQ(rig.loader.receive(bytes, 3), 0);
  tBulkFPGABusLoader::endDownload(loader, status);
  EXPECT_TRUE(rig.loader.loaded);
  rig.loader.reset();
  EXPECT_FALSE(rig.loader.loaded);
  EXPECT_TRUE(rig.loader.received.empty());
}

}  // namespace
