// fpga FILE: the host reads the image and the USB board's driver downloads
// it with command 57 over the in-process device simulator, whose FPGA
// loader saw every byte; boards that load no FPGA from the host and files
// the host cannot read are refused before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "hostTestSupport.h"

namespace {

constexpr const char* kBoards =
    "[Jasper]\nmodel = USB-K114\n"
    "[Onyx]\nmodel = USB-K111\n"
    "[Quartz1]\nmodel = PXIe-K134\n"
    "[Dev1]\nmodel = VQ Simulated DAQ Device\n";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class VqtessFpga : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.made());
    list = dir.write("boards.txt", kBoards);
  }
  nHostTest::tRun run(const std::string& board, const std::string& file) {
    return nHostTest::runVqtess({"--boards", list, "--board", board, "fpga", file});
  }
  nHostTest::tTempDir dir;
  std::string list;
};

TEST_F(VqtessFpga, TheImageReachesTheDevicesLoaderWhole) {
  std::string image(100, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + 5);
  const nHostTest::tRun r = run("Jasper", dir.write("jasper.bin", image));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "driver nVQTESSL100::tBraidQuartzDriver")) << r.out;
  EXPECT_TRUE(has(r.out, "command 57: status 0, 100 bytes\n")) << r.out;
  EXPECT_TRUE(has(r.out, "device: declared length 100, 100 bytes received in 2 chunks of at most 64, loaded\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "unloaded; the pool holds 0 entries\n")) << r.out;
}

TEST_F(VqtessFpga, WhatCannotBeDownloadedIsRefusedWithItsReason) {
  struct tCase {
    const char* name;
    const char* board;
    bool imageExists;
    const char* says;
  };
  const tCase cases[] = {
      {"a USB board that loads no FPGA", "Onyx", true, "its product record names no FPGA image"},
      {"a bridge board", "Quartz1", true, "it is no USB board"},
      {"the simulated device", "Dev1", true, "it is no USB board"},
      {"a file the host cannot read", "Jasper", false, "FPGA image"},
  };
  const std::string image = dir.write("image.bin", std::string(10, 'x'));
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const nHostTest::tRun r = run(c.board, c.imageExists ? image : dir.path() + "/missing.bin");
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    EXPECT_FALSE(has(r.out, "command 57")) << r.out;
  }
}

}  // namespace
