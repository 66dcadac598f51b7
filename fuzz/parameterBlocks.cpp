// A control call's parameter blocks are the caller's: any size, any bytes.
// Over arbitrary blocks this runs what reads them: the framework block's
// cursors (every width, past the end, after a short read), the supervisors'
// checks of them (checkReads, dataAfter, the out region that is delivered
// once a call succeeded), and the supervisors' own codes that read an in
// block and fill an out block: the temperature sensor's readings (code 256),
// the output timing controller's update interval (257), status and count
// (258) and count ('hhom'), the AI front end's channel range and inputs
// (0x1007, 0x1008), and the input timing controller's position ('hhom'),
// trigger wait ('hhon') and clock-rate change ('inpu'), on a task set up
// once over recording primitives and kept running.
//
// Input: byte 0 picks the part (mod 6: the block's cursors, the checks, the
// temperature sensor, the output timing, the AI front end, the input
// timing); for the cursors
// the rest is the block's size (2 bytes), its bytes, and a list of
// operations; for the checks an offset, sizes and a block; for a supervisor
// a code byte, the out block's size (2 bytes, little-endian; 0xFFFF: none;
// not for the front end), whether there is an in block (bit 0), and the in
// block.
//
// What must hold: a value is read little-endian where it lies and never
// past the block; a read or write that does not fit moves nothing, reads 0
// and leaves the short-block warning, and so does every later one; a check
// never lets a short block pass as success; a code that succeeded read a
// whole value and wrote exactly what it answers into an out block that
// holds it, and a refused one changed nothing; nothing leaks.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/identifiers.h"
#include "framework/parameterBlock.h"
#include "fuzzInput.h"
#include "harness/faults.h"
#include "moduleConfigurers.h"
#include "objects/tClass.h"
#include "registry/initializerTable.h"
#include "src/supervisors/outputSupervisorTestSupport.h"
#include "supervisors/tAIScanningFrontEndSettings.h"
#include "supervisors/tBaseAIScanningFrontEndSupervisor.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "supervisors/tParameterBlockValidateHelper.h"
#include "supervisors/tTemperatureSensorSupervisor.h"
#include "support/status.h"
#include "taskHarness.h"

using nVQTESSL100::tParameterBlockOutRegion;
using nVQTESSL100::tParameterBlockValidateHelper;

namespace {

using nFuzzInput::broken;
using nFuzzInput::tReader;

// ---- the block's cursors against a model of them

uint64_t littleAt(const std::vector<uint8_t>& bytes, size_t at, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

void checkCursors(tReader& in) {
  std::vector<uint8_t> bytes(in.little16() % 64);
  for (uint8_t& b : bytes) b = in.byte();
  tControlParameterBlock block;
  if (!block.assign(bytes.data(), static_cast<uint32_t>(bytes.size()))) broken();
  std::vector<uint8_t> written(bytes);
  size_t readAt = 0, writeAt = 0;
  bool readShort = false, writeShort = false;
  int32_t readStatus = 0, writeStatus = 0;
  static constexpr uint32_t kWidths[] = {1, 2, 2, 4, 4, 8};
  for (uint32_t step = 0; step < 64 && in.more(); ++step) {
    const uint8_t op = in.byte();
    if (op % 2 == 0) {
      const uint32_t width = kWidths[op / 2 % 6];
      uint64_t got = 0;
      switch (op / 2 % 6) {
        case 0: got = block.getU8(readStatus); break;
        case 1: got = block.getU16(readStatus); break;
        case 2: got = static_cast<uint16_t>(block.getI16(readStatus)); break;
        case 3: got = block.getU32(readStatus); break;
        case 4: got = static_cast<uint32_t>(block.getI32(readStatus)); break;
        default: got = block.getU64(readStatus); break;
      }
      readShort = readShort || bytes.size() - readAt < width;
      // One run of bytes under both cursors: a read sees what was written.
      const uint64_t want = readShort ? 0 : littleAt(written, readAt, width);
      if (!readShort) readAt += width;
      if (got != want || block.readPosition() != readAt || block.readOverran() != readShort) broken();
      if (readStatus != (readShort ? kWarnParameterBlockShort : 0)) broken();
    } else {
      static constexpr uint32_t kSetWidths[] = {1, 2, 4, 4, 8};
      const uint32_t width = kSetWidths[op / 2 % 5];
      const uint64_t value = uint64_t{in.little32()} << 32 | in.little32();
      switch (op / 2 % 5) {
        case 0: block.setU8(static_cast<uint8_t>(value), writeStatus); break;
        case 1: block.setU16(static_cast<uint16_t>(value), writeStatus); break;
        case 2: block.setI32(static_cast<int32_t>(static_cast<uint32_t>(value)), writeStatus); break;
        case 3: block.setU32(static_cast<uint32_t>(value), writeStatus); break;
        default: block.setU64(value, writeStatus); break;
      }
      writeShort = writeShort || written.size() - writeAt < width;
      if (!writeShort) {
        for (uint32_t i = 0; i < width; ++i) written[writeAt + i] = static_cast<uint8_t>(value >> (8 * i));
        writeAt += width;
      }
      if (block.writePosition() != writeAt || block.writeOverran() != writeShort) broken();
      if (writeStatus != (writeShort ? kWarnParameterBlockShort : 0)) broken();
    }
  }
  // Writes change only what they wrote.
  if (!written.empty() && std::memcmp(block.getData(), written.data(), written.size()) != 0) broken();
}

// ---- the supervisors' checks

void checkChecks(tReader& in) {
  const uint32_t offset = in.little32() % 80;
  const uint64_t size = in.byte() < 16 ? uint64_t{in.little32()} << 32 | in.little32() : in.byte() % 80;
  const uint32_t outSize = in.byte() % 80;
  std::vector<uint8_t> bytes(in.byte() % 80);
  for (uint8_t& b : bytes) b = in.byte();
  tControlParameterBlock block, out;
  if (!block.assign(bytes.data(), static_cast<uint32_t>(bytes.size())) || !out.resize(outSize)) broken();

  {
    tStatus2 status;
    const uint8_t* data = tParameterBlockValidateHelper::dataAfter(block, offset, size, status);
    const bool holds = offset <= bytes.size() && bytes.size() - offset >= size;
    if (holds != (data != nullptr) || holds != (status.getCode() == 0)) broken();
    if (!holds && status.getCode() != kErrNotAllowed) broken();
    if (holds && !bytes.empty() && data != block.getData() + offset) broken();
  }
  {
    // What a code reads for its out block: only a block that holds it gets
    // it, and only once the call succeeded.
    tStatus2 status;
    tParameterBlockOutRegion region(out, size, status);
    const bool holds = size <= outSize;
    if (holds != (status.getCode() == 0)) broken();
    if (holds) {
      for (uint64_t i = 0; i < size; ++i) region.data()[i] = static_cast<uint8_t>(i + 1);
      region.deliver(status);
      if (status.getCode() != 0 || out.writePosition() != size) broken();
      for (uint64_t i = 0; i < size; ++i)
        if (out.getData()[i] != static_cast<uint8_t>(i + 1)) broken();
    } else {
      region.deliver(status);
      if (out.writePosition() != 0) broken();
    }
  }
  {
    // A short block is never success; an error is handed on; another
    // warning changes nothing.
    const int32_t scratch = static_cast<int32_t>(in.little32());
    tStatus2 status;
    tParameterBlockValidateHelper::checkReads(scratch, status);
    const int32_t want = scratch < 0 ? scratch : (scratch == kWarnParameterBlockShort ? kErrNotAllowed : 0);
    if (status.getCode() != want) broken();
  }
}

// ---- the supervisors' codes

class tCountingSensor final : public nVQTESSP100::iTemperatureSensorPrimitive {
 public:
  VQ_OBJECT_CASTS(tCountingSensor, iTemperatureSensorPrimitive)
  uint32_t read(uint32_t* values, uint32_t count, tStatus2& status) override {
    if (!wantsReading(values, count, status, "tCountingSensor", 1)) return 0;
    values[0] = 0x7A5 + reads++;
    return 1;
  }
  uint32_t reads = 0;
};

// A front end that does nothing of its own: the base keeps the channel
// list the codes edit.
class tQuietFrontEnd final : public nVQTESSP100::tBaseAIScanningFrontEndPrimitive {
 public:
  tQuietFrontEnd() : tBaseAIScanningFrontEndPrimitive(nullptr) {}
  void reservedControlStep1(tStatus2&) override {}
  void commit(tStatus2&) override {}
  void reservedControlStep2(tStatus2&) override {}
  void onControl4100(tStatus2&) override {}
  void onControl4101(tStatus2&) override {}
  void reservedControlStep3(tStatus2&) override {}
  void uncommit(tStatus2&) override {}
  void reservedControlStep4(tStatus2&) override {}
};

constexpr uint32_t kFrontEndChannels = 4;

// An input timing controller whose trigger has always come: the wait
// answers at once (whatever timeout the caller gave) with its position.
class tTriggeredFIFO final : public nVQTESSP100::iInputFIFOPrimitive {
 public:
  uint32_t isEmpty(tStatus2&) override { return 1; }
  uint32_t readStatusBit14(tStatus2&) override { return 0; }
  uint32_t readStatusBit13(tStatus2&) override { return 0; }
  uint32_t readStatusBit1(tStatus2&) override { return 0; }
  uint32_t clear(tStatus2&) override { return 0; }
  uint16_t readSample16(tStatus2&) override { return 0; }
  uint32_t readSample32(tStatus2&) override { return 0; }
  void unsupported9(tStatus2&) override {}
  void setSettingsSource(const tInputFIFOSettingsData*) override {}
  void program(tStatus2&) override {}
  void enableInterrupt(tStatus2&) override {}
  void disableInterrupt(tStatus2&) override {}
  void unregisterCallbacks(tStatus2&) override {}
  void setObserver(nVQTESSP100::iInputTimingEventSink*) override {}
  void clearObserver() override {}
  void setEventNotifier(nVQQTM3R100::iPLLObserver*) override {}
  void clearEventNotifier() override {}
  void unsupported19(tStatus2&) override {}
};

class tTriggeredController final : public nVQTESSP100::iInputTimingControllerPrimitive {
 public:
  void setSource9Observer(nVQTESSP100::iInputTimingEventSink*) override {}
  void clearSource9Observer() override {}
  uint32_t hasSource9Fired() override { return 0; }
  void setSource12Observer(nVQTESSP100::iInputTimingEventSink*) override {}
  void clearSource12Observer() override {}
  void setSource12Counter(nVQTESSP100::iInputTimingEventCounter*, uint32_t) override {}
  void setBlockSource13Observer(nVQTESSP100::iInputTimingEventSink*) override {}
  void clearBlockSource13Observer() override {}
  void setBlockSource13Counter(nVQTESSP100::iInputTimingEventCounter*) override {}
  void setSource14Observer(nVQTESSP100::iInputTimingEventSink*) override {}
  void clearSource14Observer() override {}
  int32_t errorForStatusBit11() override { return 0; }
  void setBlockSource8Observer(nVQTESSP100::iInputTimingEventSink*) override {}
  void clearBlockSource8Observer() override {}
  int32_t errorForStatusBit15() override { return 0; }
  nVQTESSP100::tInputHardwareEventNotifier* getEventNotifier() override { return nullptr; }
  bool waitForTrigger(uint32_t timeout, uint64_t& p, tStatus2& s) override {
    if (failed(s)) return false;
    waits.push_back(timeout);
    p = position;
    return true;
  }
  void setStoppedByError(uint32_t) override {}
  void setSettings(const tInputTimingSettingsData&) override {}
  void commit(tStatus2&) override {}
  void arm(tStatus2&) override {}
  void start(tStatus2&) override {}
  uint32_t stop(tStatus2&) override { return 0; }
  void disarm(tStatus2&) override {}
  void uncommit(tStatus2&) override {}
  uint32_t setClockAReloadCount(uint32_t count, tStatus2& s) override {
    if (!failed(s)) reloads.push_back(count);
    return count - 1;
  }
  void checkStatus(tStatus2&) override {}
  nVQTESSP100::iInputFIFOPrimitive* getFIFO() override { return &fifo; }
  uint64_t getPosition(tStatus2&) override { return position; }
  bool isFiniteWithoutRepeat() override { return true; }
  void startTimeout(uint64_t, int32_t, tStatus2&) override {}
  bool isTimeoutRunning(tStatus2&) override { return false; }
  void abort(tStatus2&) override {}

  uint64_t position = 0x1234567890ull;
  std::vector<uint32_t> waits;
  std::vector<uint32_t> reloads;
  tTriggeredFIFO fifo;
};

const tGUID kBoard{{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
const char* const kBoardText = "11111111222222223333333344444444";

// The module's classes the task creates, registered from their own lines of
// the initializer table as the module's load registers them.
struct tWorld {
  tWorld() {
    for (const char* name :
         {"nVQTESSL100::tTemperatureSensorSettings", "nVQTESSL100::tTemperatureSensorSupervisor",
          "nVQTESSL100::tOutputTimingControllerSettings", "nVQTESSL100::tOutputTimingControllerSupervisor",
          nVQTESSL100::tAIScanningFrontEndSettings::kRegisteredName,
          nVQTESSL100::tBaseAIScanningFrontEndSupervisor::kRegisteredName,
          "nVQTESSL100::tInputTimingControllerSettings", "nVQTESSL100::tInputTimingControllerSupervisor"}) {
      const tInitializerEntry* found = nullptr;
      for (const tInitializerEntry& e : staticInitializerTable())
        if (e.kind == tInitializerKind::kClassRegistration && std::strcmp(e.name, name) == 0) found = &e;
      if (found == nullptr) broken();
      classes.push_back(std::make_unique<tClassImplementation>(nVQJEX100::tString(found->name), found->create,
                                                               found->release, found->token));
    }
    nTaskHarness::addModuleConfigurers(harness);
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, "TemperatureSensor", 0), sensorPool, status);
    harness.park(tGeneralIdentifier(kBoard, "AOTiming", 0), timingPool, status);
    harness.park(tGeneralIdentifier(kBoard, "AIScanningFrontEnd", 0), frontEndPool, status);
    harness.park(tGeneralIdentifier(kBoard, "AITimingController", 0), inputTimingPool, status);
    const std::string board = std::string(" board=") + kBoardText;
    const std::string script =
        "settings ts nVQTESSL100::tTemperatureSensorSettings\nset ts" + board + " type=TemperatureSensor index=0\n" +
        "supervisor temp nVQTESSL100::tTemperatureSensorSupervisor ts\n" +
        "settings s nVQTESSL100::tOutputTimingControllerSettings\nset s" + board + " type=AOTiming index=0\n" +
        "supervisor t nVQTESSL100::tOutputTimingControllerSupervisor s\n" + "settings fs " +
        nVQTESSL100::tAIScanningFrontEndSettings::kRegisteredName + "\nset fs" + board +
        " type=AIScanningFrontEnd index=0 channels=" + std::to_string(kFrontEndChannels) + " controlEnabled=1\n" +
        "supervisor fe " + nVQTESSL100::tBaseAIScanningFrontEndSupervisor::kRegisteredName + " fs\n" +
        "settings is nVQTESSL100::tInputTimingControllerSettings\nset is" + board +
        " type=AITimingController index=0 startOnArm=0\nsupervisor it nVQTESSL100::tInputTimingControllerSupervisor is\n" +
        "setup\ncontrol t commit\ncontrol t arm\ncontrol t start\n"
        "control it commit\ncontrol it arm\ncontrol it start\n";
    if (failed(status) || !harness.runScript(script, status)) {
      std::fprintf(stderr, "parameterBlocks: the task did not come up: %s (%d)\n", harness.why().c_str(),
                   status.getCode());
      broken();
    }
    temperature = harness.findSupervisor("temp");
    timing = harness.findSupervisor("t");
    frontEndSupervisor = harness.findSupervisor("fe");
    inputTiming = harness.findSupervisor("it");
    if (temperature == nullptr || timing == nullptr || frontEndSupervisor == nullptr || inputTiming == nullptr)
      broken();
    if (frontEnd.channelList().size() != kFrontEndChannels) broken();
  }
  std::vector<std::unique_ptr<tClassImplementation>> classes;
  tCountingSensor sensor;
  nVQTESSL100::tTemperatureSensorLeafPool sensorPool{&sensor};
  nOutputSupervisorTests::tJournal journal;
  nOutputSupervisorTests::tRecordingTimingController controller{journal};
  nVQTESSL100::tOutputTimingLeafPool timingPool{&controller};
  tQuietFrontEnd frontEnd;
  nVQTESSL100::tAIFrontEndLeafPool frontEndPool{&frontEnd};
  tTriggeredController inputTimingController;
  nVQTESSL100::tInputTimingLeafPool inputTimingPool{&inputTimingController};
  nTaskHarness::tTaskHarness harness;
  iPrimitiveSupervisor* inputTiming = nullptr;
  iPrimitiveSupervisor* temperature = nullptr;
  iPrimitiveSupervisor* timing = nullptr;
  iPrimitiveSupervisor* frontEndSupervisor = nullptr;
};

uint32_t wordAt(const tControlParameterBlock& block, uint32_t at) {
  uint32_t value = 0;
  std::memcpy(&value, block.getData() + at, sizeof value);
  return value;
}

// One call's blocks as the input gives them: the out block's size (2 bytes,
// little-endian, taken mod 256; 0xFFFF: none), whether there is an in block
// (bit 0 of a byte), and the in block (the rest of the input).
struct tCall {
  explicit tCall(tReader& in) {
    const uint16_t outSize = in.little16();
    hasOut = outSize != 0xFFFF;
    hasIn = (in.byte() & 1) != 0;
    inSize = static_cast<uint32_t>(in.size - in.at);
    if (hasIn && !inBlock.assign(in.data + in.at, inSize)) broken();
    if (hasOut && !outBlock.resize(outSize % 256)) broken();
    given = hasIn && inSize >= 4 ? wordAt(inBlock, 0) : 0;
  }
  // Nothing is written past the out block.
  void run(iPrimitiveSupervisor& supervisor, uint32_t code, tStatus2& status) {
    supervisor.control(code, hasIn ? &inBlock : nullptr, hasOut ? &outBlock : nullptr, status);
    if (hasOut && outBlock.writePosition() > outBlock.getSize()) broken();
  }
  bool hasOut = false;
  bool hasIn = false;
  uint32_t inSize = 0;
  uint32_t given = 0;  // the in block's first u32, or 0
  tControlParameterBlock inBlock, outBlock;
};

// The input timing controller's codes that read or answer blocks: the
// position ('hhom'), the trigger wait with its timeout ('hhon') and the
// clock-rate change ('inpu').
void checkInputTiming(tWorld& world, tReader& in) {
  using tSupervisor = nVQTESSL100::tInputTimingControllerSupervisor;
  static constexpr uint32_t kCodes[] = {tSupervisor::kPosition, tSupervisor::kWaitForTrigger,
                                        tSupervisor::kChangeClockRate};
  const uint8_t pick = in.byte();
  const uint32_t code = kCodes[pick % 3];
  tCall call(in);
  tTriggeredController& controller = world.inputTimingController;
  controller.waits.clear();
  controller.reloads.clear();
  tStatus2 status;
  call.run(*world.inputTiming, code, status);
  const bool whole = call.hasIn && call.inSize >= 4;
  // The controller is asked only with a whole value from a block that holds
  // the answer's room.
  if (code == tSupervisor::kWaitForTrigger && !controller.waits.empty() &&
      (!whole || !call.hasOut || controller.waits != std::vector<uint32_t>{call.given}))
    broken();
  if (code == tSupervisor::kChangeClockRate && !controller.reloads.empty() &&
      (!whole || !call.hasOut || call.given == 0 || controller.reloads != std::vector<uint32_t>{call.given}))
    broken();
  if (failed(status)) return;
  if (!call.hasOut) broken();
  switch (pick % 3) {
    case 0:
      if (call.outBlock.writePosition() != 8) broken();
      break;
    case 1: {
      // Triggered (0), then the position.
      if (!whole || call.outBlock.writePosition() != 12 || wordAt(call.outBlock, 0) != 0) broken();
      uint64_t position = 0;
      std::memcpy(&position, call.outBlock.getData() + 4, sizeof position);
      if (position != controller.position) broken();
      break;
    }
    default: {
      // 1: the running controller took the count, as call.given; 0: it was not
      // asked (a count of 0 has no reload value).
      if (!whole || call.outBlock.writePosition() != 4) broken();
      const uint32_t changed = wordAt(call.outBlock, 0);
      if (changed != (call.given != 0 ? 1u : 0u) || controller.reloads.size() != changed) broken();
      break;
    }
  }
}

void checkSupervisor(tWorld& world, bool temperatureSensor, tReader& in) {
  static constexpr uint32_t kTimingCodes[] = {nVQTESSL100::tOutputTimingControllerSupervisor::kSetUpdateInterval,
                                              nVQTESSL100::tOutputTimingControllerSupervisor::kStatusAndCount,
                                              nVQTESSL100::tOutputTimingControllerSupervisor::kSampleCount};
  const uint8_t pick = in.byte();
  const uint32_t code = temperatureSensor ? (pick < 0xF0 ? 256u : 256u + pick % 8) : kTimingCodes[pick % 3];
  tCall call(in);

  world.journal.clear();
  world.controller.generated = uint64_t{call.given} << 20 | pick;
  const uint32_t readsBefore = world.sensor.reads;
  tStatus2 status;
  call.run(*(temperatureSensor ? world.temperature : world.timing), code, status);
  if (failed(status)) {
    // Nothing was asked of the primitive for a block the code refused.
    if (temperatureSensor && (!call.hasIn || call.inSize < 4 || call.given > 16) && world.sensor.reads != readsBefore) broken();
    return;
  }
  if (!call.hasOut) broken();  // every one of these codes answers
  if (temperatureSensor) {
    if (code != 256 || !call.hasIn || call.inSize < 4 || call.given > 16) broken();
    const uint32_t taken = wordAt(call.outBlock, 0);
    if (taken > call.given || call.outBlock.writePosition() != 4 + 4 * taken) broken();
    if (taken != world.sensor.reads - readsBefore) broken();
    return;
  }
  switch (pick % 3) {
    case 0: {
      if (!call.hasIn || call.inSize < 4 || call.outBlock.writePosition() != 4) broken();
      // 1: the running controller took the interval, as call.given; 0: it was
      // not asked.
      const uint32_t changed = wordAt(call.outBlock, 0);
      const nOutputSupervisorTests::tJournal asked =
          changed == 1 ? nOutputSupervisorTests::tJournal{"setUpdateInterval " + std::to_string(call.given)}
                       : nOutputSupervisorTests::tJournal{};
      if (changed > 1 || world.journal != asked) broken();
      break;
    }
    case 1:
      if (call.outBlock.writePosition() != 12) broken();
      break;
    default:
      if (call.outBlock.writePosition() != 8) broken();
      break;
  }
}

// The channel-editing codes: an index, then a range (two values of
// mantissa i32, exponent i16, unit u16) or two input selectors (u32 each).
void checkFrontEnd(tWorld& world, tReader& in) {
  using tSupervisor = nVQTESSL100::tBaseAIScanningFrontEndSupervisor;
  const uint8_t pick = in.byte();
  const uint32_t code = pick < 0xF8 ? (pick % 2 == 0 ? tSupervisor::kSetChannelRange : tSupervisor::kSetChannelInputs)
                                    : 0x1000u + pick % 16;
  const bool hasIn = (in.byte() & 1) != 0;
  const uint32_t inSize = static_cast<uint32_t>(in.size - in.at);
  tControlParameterBlock inBlock;
  if (hasIn && !inBlock.assign(in.data + in.at, inSize)) broken();
  tReader values{in.data + in.at, inSize};
  const uint32_t index = values.little32();
  nVQTESSP100::tAIChannelList before;
  if (!before.assign(world.frontEnd.channelList())) broken();
  tStatus2 status;
  world.frontEndSupervisor->control(code, hasIn ? &inBlock : nullptr, nullptr, status);
  const nVQTESSP100::tAIChannelList& after = world.frontEnd.channelList();
  if (after.size() != before.size()) broken();
  const uint32_t needed = code == tSupervisor::kSetChannelRange ? 20 : 12;
  const bool whole = hasIn && inSize >= needed;
  const bool known = code == tSupervisor::kSetChannelRange || code == tSupervisor::kSetChannelInputs;
  if (!failed(status) && (!known || !whole || index >= kFrontEndChannels)) broken();
  for (uint32_t c = 0; c < after.size(); ++c) {
    const bool edited = !failed(status) && c == index;
    if (!edited) {
      if (after[c].range.low.mantissa != before[c].range.low.mantissa ||
          after[c].range.high.mantissa != before[c].range.high.mantissa ||
          after[c].firstInput != before[c].firstInput || after[c].secondInput != before[c].secondInput)
        broken();  // a refused call changed a channel, or another one
      continue;
    }
    if (code == tSupervisor::kSetChannelRange) {
      const tPhysicalValueRange& r = after[c].range;
      const int32_t lowMantissa = static_cast<int32_t>(values.little32());
      const int16_t lowExponent = static_cast<int16_t>(values.little16());
      const uint16_t lowUnit = values.little16();
      const int32_t highMantissa = static_cast<int32_t>(values.little32());
      const int16_t highExponent = static_cast<int16_t>(values.little16());
      const uint16_t highUnit = values.little16();
      if (r.low.mantissa != lowMantissa || r.low.exponent != lowExponent || r.low.unit != lowUnit ||
          r.high.mantissa != highMantissa || r.high.exponent != highExponent || r.high.unit != highUnit)
        broken();
    } else {
      const int32_t first = static_cast<int32_t>(values.little32());
      const int32_t second = static_cast<int32_t>(values.little32());
      if (after[c].firstInput != first || after[c].secondInput != second) broken();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit the allocator's bookkeeping may already be
  // gone, and the world's blocks would be handed back to it.
  static tWorld& world = *new tWorld;
  tReader in{data, size};
  const int64_t liveBefore = nPlatformHarness::tAllocationFaults::liveTotal();
  switch (in.byte() % 6) {
    case 0: checkCursors(in); break;
    case 1: checkChecks(in); break;
    case 2: checkSupervisor(world, true, in); break;
    case 3: checkSupervisor(world, false, in); break;
    case 4: checkFrontEnd(world, in); break;
    default: checkInputTiming(world, in); break;
  }
  if (nPlatformHarness::tAllocationFaults::liveTotal() != liveBefore) broken();
  return 0;
}
