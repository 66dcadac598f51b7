// vqtess fpga FILE: the FPGA image of a USB board that loads its FPGA from
// the host. The host reads the file (the module opens none) and hands it to
// the board's driver, nVQTESSL100::tBraidQuartzDriver, loaded as the driver
// stack loads it over the in-process device simulator, as driver command 57
// with the in block {u32 n, n bytes}; then it shows the command's status and
// what the device's FPGA loader saw, and unloads the driver. With --usbsim
// the device is the simulator program's, which prints what its loader saw.
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../command.h"
#include "../host.h"
#include "boundedRead.h"
#include "braid/drivers/tBraidQuartzDriver.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "braiddevice/simFPGALoader.h"
#include "caps/tProductCapsRecord.h"
#include "fpgaLoaderLine.h"
#include "framework/parameterBlock.h"
#include "loadedDriver.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "support/statusCodes.h"
#include "usbDriverBoard.h"
#include "usbDriverClass.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "fpga";
// The largest image the host reads: well above any board's bitstream.
constexpr size_t kImageCap = 32u * 1024 * 1024;


// Runs one driver command with the in block's bytes.
void runCommand(nVQTESSL100::tTesselDriver& driver, uint32_t code, const std::vector<uint8_t>& inBytes,
                tStatus2& status) {
  tControlParameterBlock in;
  if (!in.assign(inBytes.data(), static_cast<uint32_t>(inBytes.size())))
    return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  driver.control(code, &in, nullptr, status);
}

class tFpgaCommand final : public tCommand {
 public:
  const char* name() const override { return "fpga"; }
  const char* description() const override {
    return "download an FPGA image FILE to a USB board whose product record names one, through its driver "
           "(nVQTESSL100::tBraidQuartzDriver, command 57) over the in-process device simulator, and show what "
           "the device's FPGA loader received";
  }
  void addOptions(CLI::App& command) override {
    command.add_option("FILE", _path, "the FPGA image (at most 32 MiB)")->required();
    command.add_option("--usbsim", _simulator,
                       "the board's device is the simulator program's at this address (vqtess-usbsim serve "
                       "--model), which prints what its FPGA loader received");
  }

  tOutcome run(tContext& context) override {
    const tBoard& board = *context.board;
    const char* image = usbFPGAImageOf(board);
    if (boardBus(board) != tBoardBus::kUsb || image == nullptr) {
      return refuseBoard(board, "fpga",
                         boardBus(board) != tBoardBus::kUsb
                             ? "it is no USB board (only a USB board's FPGA is loaded from the host)"
                             : "its product record names no FPGA image",
                         kSource, __LINE__);
    }
    std::string text;
    tHostError error;
    if (!readBounded(_path, kImageCap, "FPGA image", text, error)) return tOutcome::refused(std::move(error));

    tModuleHost host(context.boards.boards());
    if (!NT_SUCCESS(host.load())) return tOutcome::notYet(kSource, __LINE__, "the module did not load");
    tStatus2 reached;
    tUsbDriverBoard attached(board, host.tree(), _simulator, reached);
    nSim::tSimBraidBoard* device = attached.inProcessDevice();
    if (reached.isFatal()) {
      return tOutcome::failed(reached, _simulator.empty() ? std::string("attaching the simulated device")
                                                          : "reaching the simulator program at " + _simulator);
    }
    std::optional<nSim::tSimFPGALoader> loader;
    if (device != nullptr) loader.emplace(*device);
    tFrameworkPools pools;

    const char* className = usbDriverClass(board);
    tStatus2 made;
    tDriverByName byName(className, kSource, made);
    // Made by the registered name, so it is the Quartz USB driver; its
    // commands go through the base's control.
    nVQTESSL100::tTesselDriver* driver = byName.driver();
    if (driver == nullptr) return tOutcome::failed(made, std::string("creating ") + className);
    std::printf("%s, driver %s, image %s (the product's: %s)\n", boardTitle(board).c_str(), className,
                _path.c_str(), image);
    tStatus2 status;
    loadUsbDriver(*driver, board.node, usbBoardGuid(board), kSource, status);
    if (status.isFatal()) return tOutcome::failed(status, "loading the driver of board " + board.name);

    const auto length = static_cast<uint32_t>(text.size());
    std::vector<uint8_t> in{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    in.insert(in.end(), text.begin(), text.end());
    tStatus2 downloaded;
    runCommand(*driver, nVQTESSL100::tBraidQuartzDriver::kFPGADownloadCommand, in, downloaded);
    std::printf("command 57: status %" PRId32 ", %" PRIu32 " bytes\n", downloaded.getCode(), length);
    if (loader)
      std::printf("device: %s\n", fpgaLoaderLine(*loader).c_str());
    else
      std::printf("device: the simulator program's log shows what its FPGA loader received\n");
    byName.release();
    std::printf("unloaded; the pool holds %u entries\n", pools.pool.entryCount());
    if (downloaded.isFatal()) return tOutcome::failed(downloaded, "downloading the FPGA image to board " + board.name);
    return tOutcome::done();
  }

 private:
  std::string _path;
  std::string _simulator;
};

tFpgaCommand gFpgaCommand;
tCommandRegistration gRegistration(gFpgaCommand);

}  // namespace

const char* usbFPGAImageOf(const tBoard& board) {
  const tFPGARecord* fpga = board.product == nullptr ? nullptr : board.product->fpga;
  return fpga == nullptr || fpga->imageName == nullptr || fpga->imageName[0] == '\0' ? nullptr : fpga->imageName;
}

const char* usbDriverClass(const tBoard& board) {
  // The simulated device has no USB device object and so no bulk pipe for
  // an image, whatever its record names.
  return boardBus(board) == tBoardBus::kUsb && usbFPGAImageOf(board) != nullptr
             ? nVQTESSL100::tBraidQuartzDriver::kRegisteredName
             : nVQTESSL100::tBraidTesselDriver::kRegisteredName;
}
}  // namespace nVqtess
