// eeprom on simulated USB boards: the store is the device's flash data
// store, fetched in chunks through the remote store; the frame (W,
// generation, CRC) and the node at 4 are listed, verify runs the board's
// calibration subsystem and holds the image to its own CRC, and a set
// commits the whole image with the next generation, read back by a fresh
// store. Each test runs in a temporary directory of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "eepromImageBuilder.h"
#include "hostTestSupport.h"
#include "primitives/eeprom/tCRC.h"
#include "status/tStatus2.h"

using nHostTest::runVqtess;

namespace {

// One board of each USB store kind: the default simulated board (kind 3,
// 4096 bytes), a USB Onyx (kind 3, 2048), the student device (kind 9,
// 2048) and a USB Jasper (kind 11, 4096).
constexpr const char* kBoards =
    "[Dev1]\nmodel = VQ Simulated DAQ Device\n"
    "[Onyx]\nmodel = USB-K111\n"
    "[Edu]\nmodel = eduLAB\n"
    "[Jasper]\nmodel = USB-K114\n";

using nHostTest::lastLine;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The built-in sample of a 4096-byte store (W 1536, generation 7).
std::vector<uint8_t> sample4096() {
  nSim::nSampleImages::tRemoteLayout layout;
  layout.storeSize = 4096;
  return nSim::nSampleImages::remoteImage(layout).bytes();
}

std::string hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

uint16_t crcOf(const std::vector<uint8_t>& image, uint32_t w) {
  tStatus2 status;
  return tCRC::of(image.data(), image.data() + w + 8, status);
}

class VqtessEepromUsb : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.made());
    list = dir.write("boards.txt", kBoards);
  }
  nHostTest::tRun run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--boards", list});
    return runVqtess(arguments);
  }
  nHostTest::tTempDir dir;
  std::string list;
};

// The sample loads clean on every kind: the whole store fetched in chunks
// of the device's reply limit (the last one short), the frame's CRC right,
// the node at 4 and the map of the product's EEPROM kind.
TEST_F(VqtessEepromUsb, DumpAndVerifyListTheFrameTheNodeAndTheMap) {
  const std::vector<uint8_t> image = sample4096();
  const nHostTest::tRun dump = run({"eeprom", "dump", "--trace"});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  const std::string crc = hex4(crcOf(image, 1536));
  EXPECT_TRUE(has(dump.out, "remote store of 4096 bytes in the device's flash data store, built-in sample image"))
      << dump.out;
  EXPECT_TRUE(has(dump.out, "  fetched      9 read requests of at most 493 bytes\n")) << dump.out;
  EXPECT_TRUE(has(dump.out, "    read 3451 493\n    read 3944 152\n")) << "the last chunk is the rest: " << dump.out;
  EXPECT_TRUE(has(dump.out, "  frame        W = 1536, generation 7, CRC stored " + crc + " computed " + crc + ": ok"))
      << dump.out;
  EXPECT_TRUE(has(dump.out, "  device node  at 4: ")) << dump.out;
  EXPECT_TRUE(has(dump.out, "    field 66    = 0x200\n")) << dump.out;
  EXPECT_TRUE(has(dump.out, "    region 0  data at 514, 128 bytes\n")) << dump.out;
  EXPECT_TRUE(has(dump.out, "load: status 0, 0 bytes written")) << dump.out;
  EXPECT_EQ(dump.err, "");

  struct tCase {
    const char* board;
    const char* fetched;
    const char* map;
  };
  const tCase cases[] = {
      {"Dev1", "  fetched      9 read requests", "  content map  Onyx layout, read from the cache\n"},
      {"Onyx", "  fetched      5 read requests", "  content map  Onyx layout, read from the cache\n"},
      {"Edu", "  fetched      5 read requests", "  content map  student device (calibration and multimeter areas)\n"},
      {"Jasper", "  fetched      9 read requests", "  content map  USB Jasper layout\n"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.board);
    const nHostTest::tRun verify = run({"--board", c.board, "eeprom", "verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_TRUE(has(verify.out, c.fetched)) << verify.out;
    EXPECT_TRUE(has(verify.out, c.map)) << verify.out;
    EXPECT_TRUE(has(verify.out, "bring-up: status 0, 0 bytes written")) << "verify writes nothing: " << verify.out;
  }
}

// Images a board may carry: a content byte changed after the CRC was made
// (the bring-up reads it; verify refuses it), an erased store (W refused,
// no node), a W that is no multiple of 4 over good content (only the
// frame check sees it), and a file larger than the store.
TEST_F(VqtessEepromUsb, VerifyHoldsTheImageToItsFrame) {
  std::vector<uint8_t> corrupt = sample4096();
  const uint16_t stored = crcOf(corrupt, 1536);
  corrupt[nSim::nSampleImages::kRemoteRegion0Field + 9] ^= 0x10;
  const std::string computed = hex4(crcOf(corrupt, 1536));
  const std::string corruptFile = dir.write("corrupt.bin", asText(corrupt));

  const nHostTest::tRun dumped = run({"eeprom", "dump", "--image", corruptFile});
  EXPECT_EQ(dumped.exitCode, 0) << "a dump shows the mismatch and does not fail on it: " << dumped.err;
  EXPECT_TRUE(has(dumped.out, "CRC stored " + hex4(stored) + " computed " + computed + ": mismatch")) << dumped.out;
  const nHostTest::tRun verified = run({"eeprom", "verify", "--image", corruptFile});
  EXPECT_EQ(verified.exitCode, 1);
  EXPECT_TRUE(has(verified.out, "bring-up: status 0, 0 bytes written")) << verified.out;
  const std::string line = lastLine(verified.err);
  EXPECT_TRUE(line.starts_with("vqtess: eeprom: status -200152 (kErrStorageInvalid) from vqtess:eeprom:")) << line;
  EXPECT_TRUE(line.ends_with("the image of board Dev1 does not match its CRC: stored " + hex4(stored) +
                             ", computed " + computed))
      << line;

  const std::string erased = dir.write("erased.bin", std::string(4096, '\xFF'));
  for (const char* action : {"dump", "verify"}) {
    SCOPED_TRACE(action);
    const nHostTest::tRun r = run({"eeprom", action, "--image", erased});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(r.out, "  frame        W = 0xFFFFFFFF refused: status -50005\n")) << r.out;
    EXPECT_TRUE(has(r.out, "  device node  none at 4: status -200152\n")) << r.out;
    EXPECT_TRUE(lastLine(r.err).starts_with("vqtess: eeprom: status -200152 (kErrStorageInvalid) from vqtesslk:"))
        << r.err;
  }

  std::vector<uint8_t> w6 = sample4096();
  w6[0] = 6;
  w6[1] = 0;
  const nHostTest::tRun misaligned = run({"eeprom", "verify", "--image", dir.write("w6.bin", asText(w6))});
  EXPECT_EQ(misaligned.exitCode, 1);
  EXPECT_TRUE(has(misaligned.out, "  frame        W = 0x00000006 refused: status -50007\n")) << misaligned.out;
  EXPECT_TRUE(has(misaligned.out, "bring-up: status 0,")) << "the node at 4 still reads: " << misaligned.out;
  EXPECT_TRUE(lastLine(misaligned.err).ends_with("the image of board Dev1 has no usable frame: W = 0x00000006"))
      << misaligned.err;

  const nHostTest::tRun big = run({"--board", "Onyx", "eeprom", "dump", "--image", dir.write("big.bin", std::string(2049, '\0'))});
  EXPECT_EQ(big.exitCode, 2);
  EXPECT_TRUE(lastLine(big.err).ends_with("the EEPROM image is larger than 2048 bytes")) << big.err;
  EXPECT_EQ(big.out, "");
}

// get and set through the subsystem's map and facade: a set commits the
// whole store (in write chunks of the device's request limit) with the
// generation raised by one, and a fresh store reads the value back.
TEST_F(VqtessEepromUsb, GetAndSetNamedFieldsCommitTheWholeImage) {
  const std::string erased = dir.write("erased.bin", std::string(4096, '\xFF'));
  struct tCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> expect;  // in standard output
    const char* failure;              // the end of the failure line
  };
  const tCase cases[] = {
      {"FieldOnTheDefaultBoard",
       {"eeprom", "set", "ai.0.mode.1.15", "0x12345678"},
       0,
       {"  after reload  78563412\n", "  generation    7 -> 8 on the device, 9 write requests\n",
        "set: status 0, 4096 bytes written\n"},
       ""},
      {"StringOnAUsbOnyx",
       {"--board", "Onyx", "eeprom", "set", "string.14692", "K101"},
       0,
       {"  after reload  \"K101\"\n", "  generation    7 -> 8 on the device, 5 write requests\n",
        "set: status 0, 2048 bytes written\n"},
       ""},
      {"GetOnTheStudentDevice",
       {"--board", "Edu", "eeprom", "get", "ai.0.mode.1.15"},
       0,
       {"  stored        5D5E5F60\n", "get: status 0, 0 bytes written\n"},
       ""},
      {"SetOnAnErasedStoreWritesNothing",
       {"eeprom", "set", "ai.0.mode.1.15", "1", "--image", erased},
       1,
       {"set: status -200152, 0 bytes written\n"},
       "the field ai.0.mode.1.15 of board Dev1 could not be written"},
      {"ValueTooWide", {"--board", "Onyx", "eeprom", "set", "ai.0.mode.1.19", "300"}, 2, {}, "the value does not fit the field's 1 bytes"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const nHostTest::tRun r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const std::string& part : c.expect) EXPECT_TRUE(has(r.out, part)) << part << " in: " << r.out;
    if (c.exitCode != 0) {
      EXPECT_TRUE(lastLine(r.err).ends_with(c.failure)) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
