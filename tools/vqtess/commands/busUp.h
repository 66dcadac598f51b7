// bus-up: brings up the QTM3 bus of the default simulated board, either in
// the module's own simulated mode or over the behavioural bridge model,
// reports what was built, and tears it down again. The logic (runBusUp)
// only gathers a report; printBusUpReport is the one place that prints it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nVqtess {

struct tBusUpOptions {
  bool model = false;  // over the bridge model instead of the module's simulated mode
  bool trace = false;  // record every register access
};

struct tBusUpBlock {
  std::string kind;
  uint32_t windowSize = 0;
  uint32_t readBack = 0;
  std::vector<uint32_t> offsets;  // in the QTM3 window, one per instance
};

struct tBusUpAccess {
  bool write = false;
  uint32_t offset = 0;  // in the board window
  uint32_t width = 0;   // bytes
  uint64_t value = 0;
  std::string where;    // block and register ("bridge.interruptControl", "endpoint.tReg2004")
  std::string fields;   // "start=1 stop=0"
  bool teardown = false;
};

// One interrupt raised on the bridge model after bring-up (--model only):
// what it reached.
struct tBusUpCallback {
  std::string source;  // "ai in-timer source 6"
  uint32_t irql = 0;
};

struct tBusUpInterrupt {
  bool raised = false;
  bool claimed = false;
  int32_t status = 0;
  std::vector<uint16_t> words;             // the eleven block words pushed
  std::vector<tBusUpCallback> callbacks;   // in the order they ran
  std::vector<tBusUpAccess> acknowledges;  // the writes into the QTM3 blocks
  std::vector<uint64_t> controlWrites;     // 0x5C, in order
};

struct tBusUpReport {
  bool model = false;
  int32_t status = 0;
  // The error the bring-up reported, as the module recorded it.
  std::string statusFile;
  uint32_t statusLine = 0;
  std::string statusComponent;
  uint64_t physicalAddress = 0;
  uint32_t windowSize = 0;
  uint32_t qtm3Offset = 0;
  uint32_t identity = 0;
  uint32_t configuration = 0;
  uint32_t bridgeBlockSize = 0;
  std::vector<tBusUpBlock> blocks;
  uint32_t dmaChannels = 0;
  uint64_t dmaChannelBlockSize = 0;
  std::vector<uint32_t> dmaChannelOffsets;  // in the bridge block
  uint32_t slots = 0;
  uint32_t wordsPerSlot = 0;
  uint32_t slotStride = 0;
  uint32_t statusPushBytes = 0;
  uint32_t configPorts = 0;
  uint32_t reportedConfigPorts = 0;
  uint32_t windowAreaStart = 0;
  uint32_t windowAreaEnd = 0;
  uint32_t windowPages = 0;
  uint64_t pushBlockAddress = 0;
  uint32_t claimMode = 0;
  tBusUpInterrupt interrupt;
  bool tornDown = false;
  uint32_t leakedBarResources = 0;
  bool traced = false;
  std::vector<tBusUpAccess> trace;
};

tBusUpReport runBusUp(const tBusUpOptions& options);
// `board` names the board the bus stands for ("Dev1 (VQ Simulated DAQ Device)").
void printBusUpReport(const tBusUpReport& report, const std::string& board, FILE* out);

}  // namespace nVqtess
