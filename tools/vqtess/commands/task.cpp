// task SCRIPT: runs a whole task from a task script (format:
// tools/vqtess/tasks/README.md): SCRIPT is a path, or the name of a
// shipped script in tools/vqtess/tasks/ (`task ao-write` runs
// ao-write.task). The script is read and checked in full first; then the
// task harness runs its steps in order, the host's step kinds (one handler
// per row of the script format's table) among the harness's own. Each step
// is printed as it ends, with what it wrote; at the end the rigs print
// what the board saw, and the pool and the task's sources their balance.
// On a bridge board the task runs over the board's loaded driver, as under
// the framework, and the rig steps put their parts' models behind the
// board's registers; --rigs builds the simulated parts there instead.
// A USB board's driver runs over the device simulator in this process or,
// with --usbsim, the simulator program at an address: there the rig steps,
// whose models sit in this process's device, are refused, and the link's
// faults are asked of the program.
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../command.h"
#include "../host.h"
#include "boardRig.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "hob/module.h"
#include "loadedDriver.h"
#include "objects/tClass.h"
#include "framework/parameterBlock.h"
#include "harness/clock.h"
#include "hob/time.h"
#include "kernel/process.h"
#include "moduleConfigurers.h"
#include "stream/scheduler.h"
#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"
#include "qtm3runtime/resources.h"
#include "supervisors/tAOImmedTransferPrimitive.h"
#include "supervisors/tInputHWTSPControllerSupervisor.h"
#include "supervisors/tInputImmediateTransferSupervisor.h"
#include "supervisors/tOutputFIFOTransferSupervisor.h"
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"
#include "support/status.h"
#include "support/statusCodes.h"
#include "runSummary.h"
#include "taskRigs.h"
#include "taskScript.h"
#include "usbDriverBoard.h"
#include "usbDriverClass.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "task";
constexpr uint32_t kDefaultTimeoutMs = 100;
// The most values, sets or scans one step moves.
constexpr uint64_t kMostValues = 4096;

using nTaskHarness::tStep;
using nTaskHarness::tTaskHarness;

uint64_t u64At(const std::vector<uint8_t>& bytes, size_t at) {
  uint64_t v = 0;
  for (int b = 7; b >= 0; --b) v = v << 8 | bytes[at + static_cast<size_t>(b)];
  return v;
}
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
}

// What a control code wrote into its out block: its bytes, and the first
// word as a number when there is one.
std::string outBlockText(const std::vector<uint8_t>& out) {
  std::string text = "       out block:";
  for (size_t k = 0; k < out.size() && k < 16; ++k) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02X", out[k]);
    text += byte;
  }
  if (out.size() > 16) text += " ...";
  if (out.size() >= 4) {
    char word[32];
    std::snprintf(word, sizeof word, " (u32 0x%08" PRIX32 ")", u32At(out, 0));
    text += word;
  }
  return text + "\n";
}

// One run of a script: the rigs (they outlive the harness: its pool holds
// their leaf pools), the harness, and the host's step handlers.
class tScriptRun {
 public:
  explicit tScriptRun(tContext& context) : _context(context) {}

  // The board's driver made by its class name and loaded into the
  // harness's pools under the scripts' board GUID, so the supervisors
  // reserve what it parked, as under the framework; the script's rig steps
  // build nothing. `load` initialises it over the board and sends the load.
  using tLoad = std::function<void(nVQTESSL100::tTesselDriver& driver, tStatus2& status)>;
  bool loadDriver(const char* className, const tLoad& load, tStatus2& status) {
    _byName = std::make_unique<tDriverByName>(className, kSource, status);
    _driver = _byName->driver();
    if (_driver == nullptr) return false;
    load(*_driver, status);
    if (status.isFatal()) return false;
    _destroyedAtLoad = destroyedResources();
    if (!_context.quiet) {
      std::printf("  driver %s loaded: the pool holds %u entries\n", className, _harness->pool().entryCount());
      std::printf("  runtime resources live after the load: %u\n", nVQQTM3R100::tQTM3Resources::liveTotal());
    }
    return true;
  }
  // A bridge board's driver over the board rig's bridge model.
  bool loadBridge(tBoardRig& rig, const char* className, tStatus2& status) {
    _loadedBoard = &rig;
    return loadDriver(className, [&](nVQTESSL100::tTesselDriver& driver, tStatus2& s) {
      auto* bridge = objectCast<nVQTESSL100::tBridgeBoardDriver>(&driver);
      if (bridge == nullptr) return void(setStatus(s, kErrWrongClass, kSource, __LINE__));
      loadBridgeDriver(*bridge, rig, kRigBoard, kSource, s);
    }, status);
  }
  // A USB board's driver over the board's node, whose device object the
  // host attached.
  bool loadUsb(tUsbDriverBoard& attached, const tBoard& board, tStatus2& status) {
    _usbBoard = &attached;
    return loadDriver(usbDriverClass(board),
                      [&](nVQTESSL100::tTesselDriver& driver, tStatus2& s) {
                        loadUsbDriver(driver, board.node, kRigBoard, kSource, s);
                      },
                      status);
  }
  void unloadDriver() {
    if (_byName == nullptr) return;
    if (_driver != nullptr) undoRoutes();
    _byName.reset();
    const bool wasLoaded = _driver != nullptr;
    _driver = nullptr;
    if (_context.quiet || !wasLoaded) return;
    std::printf("  driver unloaded: the pool holds %u entries\n", _harness->pool().entryCount());
    std::printf("  runtime resources live after the unload: %u\n", nVQQTM3R100::tQTM3Resources::liveTotal());
  }

  bool run(const tTaskScript& script, tStatus2& status) {
    startSummary(script);
    tTaskHarness& harness = *_harness;
    nTaskHarness::addModuleConfigurers(harness);
    for (const tHostStepKind& kind : hostStepKinds()) {
      auto handler = handlerOf(kind.verb);
      if (!handler) {
        setStatus(status, kErrUnsupported, kSource, __LINE__);
        return false;
      }
      harness.addStepKind(kind.verb, [this, handler](const tStep& step, std::vector<uint8_t>& out, tStatus2& s) {
        (this->*handler)(step, out, s);
      });
    }
    harness.setStepObserver([this](const tStep& step, const nTaskHarness::tStepResult& result) {
      // The task's routes go with its teardown, as the framework's do.
      if (step.verb == "teardown") undoRoutes();
      if (_context.quiet) {
        _detail.clear();
        return;
      }
      std::string shown = step.verb;
      for (const std::string& a : step.arguments) shown += " " + a;
      for (size_t p = shown.find("nVQTESSL100::"); p != std::string::npos; p = shown.find("nVQTESSL100::"))
        shown.erase(p, 13);
      std::printf("  %3u  %-52.52s %s\n", step.line, shown.c_str(), codeText(result.code).c_str());
      if (step.verb == "control" && !result.out.empty()) _detail += outBlockText(result.out);
      for (auto& rig : _rigs) rig->stepDetail(_detail);
      if (!_detail.empty()) std::printf("%s", _detail.c_str());
      _detail.clear();
      for (auto& rig : _rigs) std::printf("%s", rig->afterStep(*_harness, step, result).c_str());
    });
    return harness.run(script.steps, status);
  }

  // The task's end: the framework's teardown, then what the rigs saw.
  void finish(tStatus2& status) {
    undoRoutes();
    _harness->teardown(status);
    unloadDriver();
    if (_summary != nullptr) std::fflush(stdout);
    if (_context.quiet) {
      if (_summary != nullptr) std::printf("%s\n", _summary->line(_ended - _began).c_str());
      return;
    }
    std::printf("  teardown: %s; the pool holds %u reservation(s); done sources %d; done actions %u\n",
                codeText(status.getCode()).c_str(), _harness->pool().reservationCount(),
                _harness->facade().actions().sources(1), _harness->facade().actions().isDoneEvents());
    for (auto& rig : _rigs) rig->report();
    if (_summary != nullptr) std::printf("%s\n", _summary->line(_ended - _began).c_str());
  }

  const std::string& why() const { return _harness->why(); }

 private:
  using tHandler = void (tScriptRun::*)(const tStep& step, std::vector<uint8_t>& out, tStatus2& status);

  // A script that reads ends with the summary of its scans; one that only
  // writes, of its sets. `expected` is what the steps ask for.
  void startSummary(const tTaskScript& script) {
    bool reads = false;
    for (const tStep& step : script.steps) reads = reads || step.verb == "read";
    _summaryVerb = reads ? "read" : "write";
    uint64_t expected = 0;
    bool any = false;
    for (const tStep& step : script.steps) {
      uint64_t asked = 0;
      if (step.verb != _summaryVerb) continue;
      any = true;
      const std::vector<std::string> plain = plainArguments(step);
      if (plain.size() > 1 && nTaskHarness::parseNumber(plain[1], kMostValues, asked)) expected += asked;
    }
    if (any) _summary = std::make_unique<tRunSummary>(reads ? "scans" : "sets", expected, _context.quiet);
  }
  // One transfer step's scans or sets: `shown(k)` is the k-th one's values.
  template <typename tShown>
  void summarize(const char* verb, uint64_t asked, uint64_t moved, bool late, uint64_t begun, tShown shown) {
    if (_summary == nullptr || _summaryVerb != verb) return;
    if (!_timed) _began = begun;
    _timed = true;
    for (uint64_t k = 0; k < moved && k < asked; ++k) _summary->update(shown(k), late, false);
    if (moved < asked) _summary->miss(asked - moved);
    _ended = nPlatformHarness::tClock::nowNanoseconds();
  }

  // One handler per host step kind.
  static tHandler handlerOf(const std::string& verb) {
    static const std::pair<const char*, tHandler> kHandlers[] = {
        {"rig", &tScriptRun::rig},         {"write", &tScriptRun::write}, {"read", &tScriptRun::read},
        {"process", &tScriptRun::process}, {"map", &tScriptRun::map},     {"unmap", &tScriptRun::unmap},
        {"count", &tScriptRun::count},     {"wait", &tScriptRun::wait},
        {"lines", &tScriptRun::lines},     {"samples", &tScriptRun::samples},
        {"cue", &tScriptRun::cue},         {"route", &tScriptRun::route}, {"driver", &tScriptRun::driver},
        {"fault", &tScriptRun::fault},     {"mendPort", &tScriptRun::mendPort},
    };
    for (const auto& [name, handler] : kHandlers)
      if (verb == name) return handler;
    return nullptr;
  }

  bool number(const tStep& step, const std::string& text, uint64_t most, uint64_t& value, tStatus2& status) {
    if (nTaskHarness::parseNumber(text, most, value)) return true;
    _harness->refuseStep(status, kErrInvalidArgument, step, numberRefusal(0, most, quoteText(text)));
    return false;
  }
  uint32_t timeoutOf(const tStep& step, tStatus2& status) {
    std::string text;
    uint64_t value = kDefaultTimeoutMs;
    if (stepSetting(step, "timeout", text)) number(step, text, UINT32_MAX, value, status);
    return static_cast<uint32_t>(value);
  }
  iPrimitiveSupervisor* supervisorOf(const tStep& step, tStatus2& status) {
    iPrimitiveSupervisor* found = _harness->findSupervisor(plainArguments(step)[0]);
    if (found == nullptr) _harness->refuseStep(status, kErrMissingObject, step, "no such supervisor");
    return found;
  }

  // On a driver-loaded board the driver built the part: the step puts the
  // part's models behind the board's registers, where the kind has them.
  void rig(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    const std::string name = plainArguments(step)[0];
    const tRigKind* kind = findRigKind(name);
    if (kind == nullptr) {
      _harness->refuseStep(status, kErrInvalidArgument, step, "no rig " + quoteText(name));
      return;
    }
    if ((_usbBoard != nullptr && kind->onUsbDriver == nullptr) ||
        (_loadedBoard != nullptr && kind->onLoadedBoard == nullptr)) {
      _harness->refuseStep(status, kErrUnsupported, step, "no model of it on a driver-loaded board");
      return;
    }
    std::unique_ptr<tRig> made = _usbBoard != nullptr      ? kind->onUsbDriver(_context, *_usbBoard, status)
                                 : _loadedBoard != nullptr ? kind->onLoadedBoard(_context, *_loadedBoard, status)
                                                           : kind->make(_context, status);
    if (made == nullptr) return;
    made->park(*_harness, status);
    _rigs.push_back(std::move(made));
  }

  void write(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    iPrimitiveSupervisor* found = supervisorOf(step, status);
    uint64_t sets = 0;
    if (found == nullptr || !number(step, plainArguments(step)[1], kMostValues, sets, status)) return;
    std::vector<int16_t> values;
    std::string text;
    if (stepSetting(step, "values", text)) {
      size_t at = 0;
      while (at <= text.size() && values.size() < kMostValues) {
        const size_t comma = std::min(text.find(',', at), text.size());
        int64_t v = 0;
        if (!nTaskHarness::parseSigned(text.substr(at, comma - at), INT16_MIN, INT16_MAX, v)) {
          _harness->refuseStep(status, kErrInvalidArgument, step, "values are 16-bit numbers");
          return;
        }
        values.push_back(static_cast<int16_t>(v));
        at = comma + 1;
      }
    }
    const uint32_t timeout = timeoutOf(step, status);
    if (failed(status)) return;
    const uint64_t begun = nPlatformHarness::tClock::nowNanoseconds();
    auto* supervisor = objectCast<iOutputStreamPrimitiveSupervisor>(static_cast<tObject*>(found));
    iOutputStream* stream = supervisor == nullptr ? nullptr : supervisor->getOutputStream(status);
    // What the stream reads of the values must be there: the script is
    // outside input.
    const size_t have = values.size() * sizeof(int16_t);
    uint32_t written = 0;
    if (auto* immediate = objectCast<nVQTESSL100::iAOImmedTransferPrimitive>(static_cast<tObject*>(stream))) {
      auto* base = objectCast<nVQTESSL100::tAOImmedTransferPrimitiveBase>(static_cast<tObject*>(immediate));
      const uint64_t channels = base != nullptr && base->getChannelArray() ? base->getChannelArray()->count : 0;
      const uint64_t need = sets * channels * (base == nullptr ? 0 : base->getStride());
      if (base == nullptr || need > have || (base->getStride() != 0 && base->getStride() < sizeof(int16_t))) {
        _harness->refuseStep(status, kErrValueTooLarge, step,
                             "the values hold " + std::to_string(have) + " bytes, the write reads " +
                                 std::to_string(need));
        return;
      }
      written = immediate->write(static_cast<uint32_t>(sets), timeout, values.data(), 0, status);
    } else if (auto* fifo = objectCast<nVQTESSL100::tOutputFIFOTransferPrimitive>(static_cast<tObject*>(stream))) {
      const uint64_t need = sets * fifo->bytesPerSet();
      if (need > have) {
        _harness->refuseStep(status, kErrValueTooLarge, step,
                             "the values hold " + std::to_string(have) + " bytes, the write reads " +
                                 std::to_string(need));
        return;
      }
      written = fifo->write(static_cast<uint32_t>(sets), timeout, values.data(), status);
    } else if (auto* single = objectCast<nVQTESSP100::tQTM3OutputHWTSPControllerPrimitive>(
                   static_cast<tObject*>(stream))) {
      // One 16-bit value per channel of the settings and update.
      const uint64_t need = sets * single->settings().channels.size() * sizeof(int16_t);
      if (need > have) {
        _harness->refuseStep(status, kErrValueTooLarge, step,
                             "the values hold " + std::to_string(have) + " bytes, the write reads " +
                                 std::to_string(need));
        return;
      }
      written = single->write(static_cast<uint32_t>(sets), timeout, values.data(), nullptr, status);
    } else {
      if (!failed(status)) _harness->refuseStep(status, kErrWrongClass, step, "no output stream the host writes");
      return;
    }
    _detail = "       wrote " + std::to_string(written) + " of " + std::to_string(sets) + " sets\n";
    const size_t perSet = sets == 0 ? 0 : values.size() / static_cast<size_t>(sets);
    summarize("write", sets, written, status.isWarning(), begun, [&](uint64_t k) {
      std::string text;
      for (size_t v = 0; v < perSet; ++v)
        text += (v == 0 ? "" : ",") + std::to_string(values[static_cast<size_t>(k) * perSet + v]);
      return text;
    });
  }

  void read(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    iPrimitiveSupervisor* found = supervisorOf(step, status);
    uint64_t scans = 0, channels = 1;
    std::string text;
    if (found == nullptr || !number(step, plainArguments(step)[1], kMostValues, scans, status)) return;
    if (stepSetting(step, "channels", text) && !number(step, text, 64, channels, status)) return;
    const uint32_t timeout = timeoutOf(step, status);
    if (failed(status)) return;
    if (scans * channels > kMostValues || channels == 0) {
      _harness->refuseStep(status, kErrValueTooLarge, step, "at most " + std::to_string(kMostValues) + " values");
      return;
    }
    std::vector<uint16_t> buffer(static_cast<size_t>(scans * channels));
    const uint64_t begun = nPlatformHarness::tClock::nowNanoseconds();
    tStreamScheduler scheduler;
    uint32_t got = 0;
    // The buffer's size goes with every read: the stream never writes past it.
    if (auto* transfer = objectCast<nVQTESSL100::tBaseInputImmediateTransferSupervisor>(static_cast<tObject*>(found));
        transfer != nullptr && transfer->getPrimitive() != nullptr) {
      got = transfer->getPrimitive()->read(static_cast<uint32_t>(scans), timeout, buffer.data(),
                                           buffer.size() * sizeof(uint16_t), &scheduler, status);
    } else if (auto* single = objectCast<nVQTESSL100::tInputHWTSPControllerSupervisor>(static_cast<tObject*>(found));
               single != nullptr && single->getPrimitive() != nullptr) {
      got = single->getPrimitive()->read(static_cast<uint32_t>(scans), timeout, buffer.data(),
                                         buffer.size() * sizeof(uint16_t), &scheduler, status);
    } else {
      _harness->refuseStep(status, kErrWrongClass, step, "no input stream the host reads");
      return;
    }
    _detail = "       read " + std::to_string(got) + " of " + std::to_string(scans) + " scans\n";
    auto valuesOf = [&](uint64_t k) {
      std::string text;
      for (uint64_t c = 0; c < channels; ++c) {
        char value[16];
        std::snprintf(value, sizeof value, "%s0x%04X", c == 0 ? "" : " ", buffer[static_cast<size_t>(k * channels + c)]);
        text += value;
      }
      return text;
    };
    summarize("read", scans, got, status.isWarning(), begun, valuesOf);
    for (uint32_t k = 0; k < got && k < scans; ++k) {
      char row[32];
      std::snprintf(row, sizeof row, "       %4u", k);
      _detail += row;
      for (uint64_t c = 0; c < channels; ++c) {
        char value[32];
        std::snprintf(value, sizeof value, "  0x%04X", buffer[static_cast<size_t>(k * channels + c)]);
        _detail += value;
      }
      _detail += "\n";
    }
  }

  void process(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    uint64_t id = 0;
    if (!number(step, plainArguments(step)[0], UINT32_MAX, id, status)) return;
    nPlatformHarness::tProcesses::setCurrent(id);
  }

  void wait(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    uint64_t milliseconds = 0;
    if (!number(step, plainArguments(step)[0], 60'000, milliseconds, status)) return;
    tThreadUtility::sleep(milliseconds, kTimerMilliseconds);
  }

  // CODE on SUP with an out block of `bytes`; the code's status.
  bool controlWithOut(const tStep& step, uint32_t bytes, std::vector<uint8_t>& out, tStatus2& status) {
    iPrimitiveSupervisor* found = supervisorOf(step, status);
    uint32_t code = 0;
    if (found == nullptr) return false;
    if (!nTaskHarness::parseControlCode(plainArguments(step)[1], code)) {
      _harness->refuseStep(status, kErrInvalidArgument, step, "no control code");
      return false;
    }
    tControlParameterBlock block;
    if (bytes != 0 && !block.resize(bytes)) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return false;
    }
    found->control(code, nullptr, bytes == 0 ? nullptr : &block, status);
    out.assign(block.getData(), block.getData() + bytes);
    return !failed(status);
  }

  void map(const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    std::string text;
    uint64_t bytes = 0;
    if (!stepSetting(step, "out", text) || !number(step, text, 64, bytes, status)) {
      if (!failed(status)) _harness->refuseStep(status, kErrInvalidArgument, step, "takes out=BYTES");
      return;
    }
    if (!controlWithOut(step, static_cast<uint32_t>(bytes), out, status)) return;
    const uint64_t process = nPlatformHarness::tProcesses::current();
    char line[160];
    // The layouts of the three users: the status-push area's address, then
    // its size and the slot's offset; the input's host ring after them.
    auto mapping = [&](const char* what, size_t at, bool withOffset) {
      if (at + 12 > out.size() && !(at + 8 == out.size())) return;
      const uint64_t address = u64At(out, at);
      std::string more;
      if (at + 12 <= out.size()) more += ", " + std::to_string(u32At(out, at + 8)) + " bytes";
      if (withOffset && at + 16 <= out.size()) more += ", slot at byte " + std::to_string(u32At(out, at + 12));
      std::snprintf(line, sizeof line, "       %s %s for process 0x%" PRIX64 "%s\n", what,
                    address == 0 ? "not mapped" : "mapped", process, more.c_str());
      _detail += line;
    };
    mapping("status-push area", 0, true);
    if (out.size() >= 28) mapping("host ring", 16, false);
    std::snprintf(line, sizeof line, "       process 0x%" PRIX64 " holds %" PRIu64 " user mapping(s)\n", process,
                  nPlatformHarness::tProcesses::liveUserMappings(process));
    _detail += line;
  }

  void unmap(const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    if (!controlWithOut(step, 0, out, status)) return;
    const uint64_t process = nPlatformHarness::tProcesses::current();
    char line[128];
    std::snprintf(line, sizeof line, "       unmap from process 0x%" PRIX64 ": it holds %" PRIu64 " user mapping(s)\n",
                  process, nPlatformHarness::tProcesses::liveUserMappings(process));
    _detail += line;
  }

  void count(const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    tStep asked = step;
    asked.arguments.insert(asked.arguments.begin() + 1, "258");
    if (!controlWithOut(asked, 12, out, status)) return;
    _detail = "       generated " + std::to_string(u64At(out, 0)) + " samples, status " +
              codeText(static_cast<int32_t>(u32At(out, 8))) + "\n";
  }

  void lines(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    uint64_t port0 = 0, pfi = 0;
    std::string text;
    if (!number(step, plainArguments(step)[0], UINT32_MAX, port0, status)) return;
    if (stepSetting(step, "pfi", text) && !number(step, text, UINT16_MAX, pfi, status)) return;
    for (auto& rig : _rigs)
      if (rig->driveLines(static_cast<uint32_t>(port0), static_cast<uint32_t>(pfi), _detail)) return;
    _harness->refuseStep(status, kErrMissingObject, step, "no rig whose lines the outside drives");
  }

  // The most bytes one `samples` step reads.
  static constexpr uint64_t kMostSampleBytes = 64 * 1024;

  void samples(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    iPrimitiveSupervisor* found = supervisorOf(step, status);
    uint64_t count = 0;
    if (found == nullptr || !number(step, plainArguments(step)[1], kMostValues, count, status)) return;
    const uint32_t timeout = timeoutOf(step, status);
    if (failed(status)) return;
    auto* detector = objectCast<nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor>(static_cast<tObject*>(found));
    nVQTESSP100::tQTM3ChangeDetectionPrimitive* primitive = detector == nullptr ? nullptr : detector->getPrimitive();
    if (primitive == nullptr) {
      _harness->refuseStep(status, kErrWrongClass, step, "no change-detection stream the host reads");
      return;
    }
    // The sample's size is the settings' (outside input): the buffer holds
    // every byte the read may write.
    const uint64_t size = primitive->settings().sampleSize;
    if (size == 0 || count * size > kMostSampleBytes) {
      _harness->refuseStep(status, kErrValueTooLarge, step,
                           "samples of " + std::to_string(size) + " bytes: at most " +
                               std::to_string(kMostSampleBytes) + " bytes in all");
      return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(count * size));
    const uint32_t got =
        primitive->read(static_cast<uint32_t>(count), timeout, buffer.data(), nullptr, nullptr, status);
    _detail = "       read " + std::to_string(got) + " of " + std::to_string(count) + " samples\n";
    for (uint32_t k = 0; k < got && k < count; ++k) {
      char row[32];
      std::snprintf(row, sizeof row, "       %4u  0x", k);
      _detail += row;
      for (uint64_t b = size; b-- > 0;) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", buffer[static_cast<size_t>(k * size + b)]);
        _detail += byte;
      }
      _detail += "\n";
    }
  }

  // The first rig that takes the cue fires or shows it.
  void cue(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    const std::vector<std::string> words = plainArguments(step);
    for (auto& made : _rigs)
      if (made->cue(words, *_harness, _detail, status)) return;
    _harness->refuseStep(status, kErrInvalidArgument, step, "no rig takes the cue " + quoteText(words[0]));
  }

  // The route and driver steps need the loaded driver.
  bool loaded(const tStep& step, tStatus2& status) {
    if (_driver != nullptr) return true;
    _harness->refuseStep(status, kErrUnsupported, step,
                         "runs on a driver-loaded board (a bridge or USB board's task without --rigs)");
    return false;
  }

  // The fault steps need a USB board under its loaded driver.
  tUsbDriverBoard* usbBoard(const tStep& step, tStatus2& status) {
    if (_usbBoard == nullptr) {
      _harness->refuseStep(status, kErrUnsupported, step, "plays on a USB board's link, under its loaded driver");
    }
    return _usbBoard;
  }

  void fault(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    const std::string name = plainArguments(step)[0];
    tUsbFault fault = tUsbFault::kNone;
    tUsbDriverBoard* board = usbBoard(step, status);
    if (board == nullptr) return;
    if (!parseUsbFault(name, fault)) {
      _harness->refuseStep(status, kErrInvalidArgument, step,
                           "a fault is lost-link, reset-fails or reboot, not " + quoteText(name));
      return;
    }
    if (!board->play(fault)) {
      _harness->refuseStep(status, kErrUnsupported, step, "the board's node has no port for the fault");
      return;
    }
    _detail = fault == tUsbFault::kLostLink     ? "       the board's link is cut\n"
              : fault == tUsbFault::kResetFails ? "       the board's link is cut, and its port's resets fail\n"
                                                : "       the board's link is cut; a reset brings it back as it "
                                                  "first came up\n";
  }

  // The port's resets work again; the port is reset when the driver asks.
  void mendPort(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    tUsbDriverBoard* board = usbBoard(step, status);
    if (board == nullptr) return;
    board->allowResets();
    _detail = "       the port's resets work again\n";
  }

  void route(const tStep& step, std::vector<uint8_t>&, tStatus2& status) {
    if (!loaded(step, status)) return;
    const std::vector<std::string> ends = plainArguments(step);
    tPoolOfRoutingPools::connect(_driver->identifier(), ends[0].c_str(), ends[1].c_str(), status);
    if (failed(status)) return;
    _routes.emplace_back(ends[0], ends[1]);
    _detail = "       routed " + ends[0] + " -> " + ends[1] + "\n";
  }

  // Newest first; what a disconnect reports is the teardown's to drop.
  void undoRoutes() {
    while (!_routes.empty()) {
      const auto [source, destination] = _routes.back();
      _routes.pop_back();
      tStatus2 dropped;
      tPoolOfRoutingPools::disconnect(_driver->identifier(), source.c_str(), destination.c_str(), dropped);
      if (!_context.quiet) {
        std::printf("       route %s -> %s undone: %s\n", source.c_str(), destination.c_str(),
                    codeText(dropped.getCode()).c_str());
      }
    }
  }

  static uint32_t destroyedResources() {
    uint32_t destroyed = 0;
    for (uint32_t kind = 0; kind < nVQQTM3R100::kQTM3ResourceKinds; ++kind)
      destroyed += nVQQTM3R100::tQTM3Resources::destroyed(static_cast<nVQQTM3R100::tQTM3ResourceKind>(kind));
    return destroyed;
  }

  void driver(const tStep& step, std::vector<uint8_t>& out, tStatus2& status) {
    uint64_t code = 0;
    if (!loaded(step, status) || !number(step, plainArguments(step)[0], UINT32_MAX, code, status)) return;
    // The in block, in the control step's form (TYPE:VALUE,...).
    std::string text, why;
    std::vector<uint8_t> bytes;
    const bool hasIn = stepSetting(step, "in", text);
    if (hasIn && !nTaskHarness::parseBlockValues(text, bytes, why)) {
      _harness->refuseStep(status, kErrInvalidArgument, step, why);
      return;
    }
    tControlParameterBlock in, block;
    if ((hasIn && !in.assign(bytes.data(), static_cast<uint32_t>(bytes.size()))) || !block.resize(kDriverOutBytes)) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return;
    }
    const auto& events = nPlatformHarness::tHobModuleControl::logEntries();
    const size_t seen = events.size();
    _driver->control(static_cast<uint32_t>(code), hasIn ? &in : nullptr, &block, status);
    out.assign(block.getData(), block.getData() + block.writePosition());
    for (size_t k = seen; k < events.size(); ++k) _detail += "       event: " + events[k].message + "\n";
    _detail += "       the pool holds " + std::to_string(_harness->pool().entryCount()) + " entries; runtime resources " +
               std::to_string(nVQQTM3R100::tQTM3Resources::liveTotal()) + " live, " +
               std::to_string(destroyedResources() - _destroyedAtLoad) + " destroyed since the load\n";
    // A USB board's link and the failure its driver holds, which command 1
    // drops when it brings the board back.
    if (const auto* usb = objectCast<nVQTESSL100::tBraidTesselDriver>(_driver); usb != nullptr) {
      const int32_t held = driverHeldFailure(*usb);
      _detail += "       link " + std::string(usb->link().dispatcher != nullptr ? "open" : "closed") +
                 ", held failure " + (held == 0 ? std::string("none") : codeText(held)) + "\n";
    }
  }

  static constexpr uint32_t kDriverOutBytes = 64;

  tContext& _context;
  uint32_t _destroyedAtLoad = 0;
  std::vector<std::pair<std::string, std::string>> _routes;
  std::unique_ptr<tDriverByName> _byName;
  nVQTESSL100::tTesselDriver* _driver = nullptr;
  tBoardRig* _loadedBoard = nullptr;     // a bridge board's
  tUsbDriverBoard* _usbBoard = nullptr;  // a USB board's
  std::vector<std::unique_ptr<tRig>> _rigs;
  std::unique_ptr<tTaskHarness> _harness = std::make_unique<tTaskHarness>();
  std::string _detail;
  std::unique_ptr<tRunSummary> _summary;
  std::string _summaryVerb;
  bool _timed = false;
  uint64_t _began = 0;
  uint64_t _ended = 0;

 public:
  ~tScriptRun() {
    // The driver goes before the pools it parked in; the harness before the
    // rigs: its pool holds the rigs' leaf pools.
    unloadDriver();
    _harness.reset();
    _rigs.clear();
  }
};

class tTaskCommand final : public tCommand {
 public:
  const char* name() const override { return "task"; }
  const char* description() const override {
    return "run a task script: a path, or a shipped script by name (tools/vqtess/tasks/NAME.task)";
  }

  void addOptions(CLI::App& command) override {
    command.add_option("SCRIPT", _path, "the task script's path, or a shipped script's name (ao-write, ...)")
        ->required();
    CLI::Option* driver = command.add_flag(
        "--driver", _driver,
        "run over the board's loaded driver, whose pools the supervisors reserve from (a bridge or USB board's "
        "default; refused on a board without a driver)");
    CLI::Option* rigs =
        command.add_flag("--rigs", _rigs,
                         "on a bridge or USB board: build the script's rigs and park their primitives in place of "
                         "loading the board's driver")
            ->excludes(driver);
    command.add_option("--usbsim", _simulator,
                       "a USB board's device is the simulator program's at this address (vqtess-usbsim serve "
                       "--model), not the one in this process; its rig steps are refused")
        ->excludes(rigs);
  }

  tOutcome run(tContext& context) override {
    std::string path = _path;
    const bool named = _path.find('/') == std::string::npos && _path.find('.') == std::string::npos;
    if (named && !shippedScriptPath(_path, VQTESS_TASKS_DIR, path)) {
      return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                         "no shipped task script " + quoteText(_path)));
    }
    tTaskScript script;
    tHostError error;
    if (!readTaskScript(path, script, error)) return tOutcome::refused(error);
    const std::string label = "task " + (named ? _path : path);
    // The board named is the board the rigs build, or whose driver is
    // loaded: each rig the script names serves it, or has models for its
    // driver-loaded part, or nothing runs.
    const tBoard& board = *context.board;
    // A bridge or USB board (the simulated device among them) runs over its
    // loaded driver unless --rigs asks for the rigs.
    const bool usb = !_rigs && board.product != nullptr && board.product->busKind() == kBusKindUSB;
    const char* driverClass = boardBus(board) == tBoardBus::kBridge && !_rigs
                                  ? bridgeDriverClass(boardFamily(board))
                                  : nullptr;
    if (_driver && driverClass == nullptr && !usb) {
      return refuseBoard(board, label.c_str(), "--driver: it has no driver of its family", kSource, __LINE__);
    }
    const bool overProgram = !_simulator.empty();
    if (overProgram && !usb) {
      return refuseBoard(board, label.c_str(), "--usbsim: it is no USB board", kSource, __LINE__);
    }
    for (const tStep& step : script.steps) {
      const tRigKind* kind = step.verb == "rig" ? findRigKind(plainArguments(step)[0]) : nullptr;
      std::string why = kind == nullptr              ? std::string()
                        : usb                        ? usbDriverRigRefusal(*kind, overProgram)
                        : driverClass != nullptr     ? loadedRigRefusal(*kind, board)
                                                     : rigRefusal(*kind, board);
      if (!usb && (step.verb == "fault" || step.verb == "mendPort")) {
        why = step.verb + ": it plays on a USB board's link, under its loaded driver";
      }
      tUsbFault fault = tUsbFault::kNone;
      if (step.verb == "fault" && !parseUsbFault(plainArguments(step)[0], fault)) {
        return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                           "line " + std::to_string(step.line) +
                                               ": a fault is lost-link, reset-fails or reboot, not " +
                                               quoteText(plainArguments(step)[0])));
      }
      if (!why.empty()) {
        return refuseBoard(board, label.c_str(), why + " (line " + std::to_string(step.line) + ")", kSource,
                           __LINE__);
      }
    }
    if (!context.quiet) {
      std::printf("%s on %s: %zu steps\n", label.c_str(), boardTitle(board).c_str(), script.steps.size());
    }

    // A driver-loaded board runs over the loaded module, whose load
    // registers the classes (the board rig after it: it registers the ones
    // the load does not); elsewhere the script's classes are made from the
    // initializer table alone.
    const bool loaded = driverClass != nullptr || usb;
    tModuleHost host(context.boards.boards());
    if (loaded && !NT_SUCCESS(host.load())) {
      return tOutcome::notYet(kSource, __LINE__, "the module did not load");
    }
    std::string rigWhy;
    tBoardRigPtr boardRig = driverClass != nullptr ? makeBoardRig(board, false, rigWhy) : nullptr;
    // A USB board's device on the board's node: in this process, or the
    // simulator program's.
    tStatus2 reached;
    std::optional<tUsbDriverBoard> attached;
    if (usb) attached.emplace(board, host.tree(), _simulator, reached);
    if (reached.isFatal()) return tOutcome::failed(reached, "reaching the simulator program at " + _simulator);
    const std::vector<std::unique_ptr<tClassImplementation>> classes =
        loaded ? std::vector<std::unique_ptr<tClassImplementation>>{} : moduleClasses();
    const uint64_t process = nPlatformHarness::tProcesses::current();
    tStatus2 status;
    bool ran = false;
    std::string why;
    {
      tScriptRun run(context);
      const bool up = attached ? run.loadUsb(*attached, board, status)
                      : boardRig ? run.loadBridge(*boardRig, driverClass, status)
                                 : true;
      if (!up) {
        run.unloadDriver();
        return tOutcome::failed(status, "loading the driver of board " + board.name);
      }
      ran = run.run(script, status);
      why = run.why();
      nPlatformHarness::tProcesses::setCurrent(process);
      tStatus2 end;
      run.finish(end);
      if (ran && failed(end)) {
        ran = false;
        mergeStatus(status, end);
        why = "the teardown failed";
      }
    }
    nPlatformHarness::tProcesses::setCurrent(process);
    context.tracePrinted = false;
    // A script written for the rigs may ask the driver's parts for what only
    // a rig's part does: say where it ran.
    if (usb && !ran) why += " (over the board's loaded driver; task --rigs builds the rigs' simulated parts)";
    if (!ran) return tOutcome::failed(status, "the task stopped: " + why);
    return tOutcome::done();
  }

 private:
  std::string _path;
  bool _driver = false;
  bool _rigs = false;
  std::string _simulator;
};

tTaskCommand gTaskCommand;
tCommandRegistration gRegistration(gTaskCommand);

}  // namespace
}  // namespace nVqtess
