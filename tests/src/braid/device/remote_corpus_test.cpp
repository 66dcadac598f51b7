// The remoteEeprom fuzz target's seed corpus is made by the image builder:
// each seed is a named input (the remote sample under each content map,
// with a commit and a whole-image write, and the device faults and frames
// the store must refuse). The files in fuzz/corpus/remoteEeprom/ must be
// exactly these; to make them anew, run this test with
// VQ_WRITE_REMOTE_EEPROM_CORPUS set to that folder.
#include <gtest/gtest.h>

#include <string>

#include "../../../../fuzz/remoteEepromInput.h"
#include "eepromImageBuilder.h"
#include "testkit/seedCorpus.h"

namespace nCalStorageTest {
namespace {

using namespace nRemoteEepromInput;
using nSim::nSampleImages::remoteImage;
using nSim::nSampleImages::tRemoteLayout;

using nTestSupport::tSeed;

std::vector<uint8_t> sample(bool student = false) {
  tRemoteLayout layout;
  layout.student = student;
  return remoteImage(layout).bytes();
}

std::vector<tSeed> seeds() {
  const uint8_t none = fault(kNoFault, 0);
  std::vector<tSeed> out;
  out.push_back({"onyx_sample", encode(kMapOnyx, 493, 500, none, 2, sample())});
  out.push_back({"student_sample", encode(kMapStudent, 512, 512, none, 2, sample(true))});
  out.push_back({"usb_jasper_sample", encode(kMapUSBJasper, 64, 512, none, 2, sample())});
  out.push_back({"store_commit", encode(kMapNone | kCommit, 64, 512, none, 0, sample())});
  out.push_back({"onyx_commit_and_image", encode(kMapOnyx | kCommit | kWriteImage, 100, 300, none, 2, sample())});
  out.push_back({"write_image_no_switch",
                 encode(kMapNone | kWriteImage, 512, 512, fault(0, kFaultNoSwitch), 0, sample())});
  out.push_back({"short_read_reply", encode(kMapOnyx, 64, 512, fault(1, kFaultShort), 2, sample())});
  out.push_back({"long_read_reply", encode(kMapOnyx, 64, 512, fault(0, kFaultLong), 2, sample())});
  out.push_back({"length_past_frame", encode(kMapOnyx, 64, 512, fault(2, kFaultLengthPastFrame), 2, sample())});
  out.push_back({"status_past_frame", encode(kMapOnyx, 64, 512, fault(0, kFaultStatusPastFrame), 2, sample())});
  out.push_back({"warning_reply", encode(kMapStudent, 512, 512, fault(1, kFaultWarning), 2, sample(true))});
  // 2048 bytes in chunks of 512: four reads, then begin (reply 4) and the
  // first write (reply 5), which the device refuses.
  out.push_back({"write_refused", encode(kMapNone | kCommit, 512, 512, fault(5, kFaultRefused), 0, sample())});
  out.push_back({"read_chunk_zero", encode(kMapOnyx, 0, 512, none, 2, sample())});
  out.push_back({"erased_commit", encode(kMapNone | kCommit | kWriteImage, 512, 512, none, 0,
                                         std::vector<uint8_t>(2048, 0xFF))});
  {
    std::vector<uint8_t> w6 = sample();
    w6[0] = 6;
    w6[1] = 0;
    out.push_back({"w_six_commit", encode(kMapOnyx | kCommit | kWriteImage, 512, 512, none, 2, w6)});
  }
  {
    // An erased header over good content: W + 4 would wrap onto the header.
    std::vector<uint8_t> erasedW = sample();
    for (int i = 0; i < 4; ++i) erasedW[i] = 0xFF;
    out.push_back({"w_erased_commit", encode(kMapNone | kCommit | kWriteImage, 512, 512, none, 0, erasedW)});
  }
  {
    // W + 9 is the store's last byte: the CRC's second byte would lie outside.
    std::vector<uint8_t> tight = sample();
    const uint32_t w = 2048 - 9;
    tight[0] = static_cast<uint8_t>(w);
    tight[1] = static_cast<uint8_t>(w >> 8);
    out.push_back({"w_at_the_end", encode(kMapNone | kCommit | kWriteImage, 512, 512, none, 0, tight)});
  }
  return out;
}

std::string corpusDir() { return std::string(VQ_SOURCE_DIR) + "/fuzz/corpus/remoteEeprom"; }

TEST(RemoteEepromCorpus, TheSeedsAreTheImageBuildersOwn) {
  nTestSupport::expectCorpusHoldsTheSeeds(seeds(), corpusDir(), "VQ_WRITE_REMOTE_EEPROM_CORPUS");
}

}  // namespace
}  // namespace nCalStorageTest
