// dio: the static digital ports of a simulated bridge board (port 0 on the
// DI and DO blocks, port 1 the PFI lines of the trigger block) and its
// digital watchdog, over the digital-blocks model: the board's DIO bundle
// (tQTM3DIOSubsystem) built from its product record as the board device
// builds it, with its ports and watchdog. The logic (runDio) only
// gathers a report; printDioReport is the one place that prints it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "objects/tGUID.h"

struct tProductCapsRecord;

namespace nVqtess {

class tRegisterTraffic;

enum class tDioOperation { read, write, direction, watchdog };

struct tDioRequest {
  tDioOperation operation = tDioOperation::read;
  uint32_t port = 0;
  uint32_t mask = 0;
  uint32_t value = 0;
  bool output = false;   // dir: out
  uint32_t timeout = 0;  // watchdog: counts of one microsecond
  uint32_t port0Lines = 32;
  tGUID device;
  // The board's record: its DIO bundle is built from it as the board
  // device builds it (no record, or one without the two port records: the
  // bundle refuses).
  const tProductCapsRecord* product = nullptr;
  std::string board = "the simulated board";  // as the report names it
};

// A port's lines as the board shows them.
struct tDioLines {
  uint32_t levels = 0;
  uint32_t driven = 0;
};

// What the module reported where something failed (code 0: nothing).
struct tDioFailure {
  int32_t code = 0;
  std::string component;
  std::string file;
  uint32_t line = 0;
  std::string what;
};

struct tDioReport {
  tDioRequest request;
  uint32_t lineCount = 0;
  uint32_t outside = 0;  // what the simulated world drives on undriven lines
  // read, write, dir
  uint32_t value = 0;    // read: the lines read
  uint32_t outputs = 0;  // the port's outputs afterwards
  tDioLines lines;
  // watchdog
  bool ranOut = false;
  uint64_t ranOutAfterNanoseconds = 0;
  uint32_t stateAtExpiry = 0;
  uint32_t raised = 0;
  uint32_t expired = 0;  // the handler's answer
  tDioLines port0Expired;
  tDioLines pfiExpired;
  int32_t refusedCode = 0;
  std::string refusedDevice;
  uint32_t enableAnswer = 0;  // setEnabled while expired
  tDioLines port0Cleared;
  tDioLines pfiCleared;
  uint32_t port0Outputs = 0;
  uint32_t port0Locked = 0;
  uint32_t pfiOutputs = 0;
  uint32_t pfiLocked = 0;
  std::vector<std::string> commands;
  tDioFailure failure;
};

tDioReport runDio(const tDioRequest& request, tRegisterTraffic& traffic);
void printDioReport(const tDioReport& report, FILE* out);

}  // namespace nVqtess
