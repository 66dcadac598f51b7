// The digital rigs of the task scripts. Each builds a board's digital I/O
// as its board device does and parks what a driver parks for the digital
// tasks (tools/taskharness/digitalResources.h): port 0 shared by lines, the
// PFI port, the write redirector, the change-detection primitive. After
// every step it prints what the step did to the board: each redirector
// call (mask, value, kind) in order with the register writes of the
// digital blocks, decoded, and the PFI terminals the step took from
// routing or gave back.
//
// cdio: a simulated bridge board with correlated digital I/O: the DIO
// bundle (port 0 of 32 lines, the PFI port) and the correlated-digital
// bundle over the bridge's QTM3 blocks, wired as the board device wires
// them; the write redirector is the bundle's immediate port. Port 0's lines
// read back what it drives.
//
// dio: a simulated bridge board's four digital blocks over the
// digital-blocks model with change detection on the DI block: the DIO
// bundle and the change-detection primitive. The board has no correlated
// output, so no redirector of its own: the one parked hands the static
// writes straight to port 0. `lines` drives its undriven lines.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "changeDetectionModel.h"
#include "digitalResources.h"
#include "dioBlocks.h"
#include "harness/clock.h"
#include "kernel/physicalMemory.h"
#include "lintelBridgeModel.h"
#include "outTimerModel.h"
#include "primitives/qtm3/cdio/tQTM3CDIOSubsystem.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3runtime/pll.h"
#include "registerTraffic.h"
#include "support/status.h"
#include "support/tDMAMemory.h"
#include "taskRigs.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "dioRigs";
constexpr uint32_t kPort0Lines = 32;
constexpr uint32_t kPFILines = 16;

const char* kindName(int32_t kind) {
  switch (kind) {
    case nVQHUQ100::kLineKindInput:
      return "input";
    case nVQHUQ100::kLineKindOutput:
      return "output";
    case nVQHUQ100::kLineKindCorrelatedInput:
      return "correlated input";
    case nVQHUQ100::kLineKindCorrelatedOutput:
      return "correlated output";
    default:
      return "unknown";
  }
}

// One trace line, and where in the board's register traffic it came.
struct tTraceLine {
  size_t access;
  std::string text;
};

// The write redirector as the tasks reach it: every call printed, then
// handed on to the board's redirector, or, on a board without one, to the
// port it was attached to.
class tRedirectorTrace final : public nVQTESSP100::iImmedDigWriteRedirector {
 public:
  tRedirectorTrace(nVQTESSP100::iImmedDigWriteRedirector* inner, const nSim::tSimRegisterWindow& window,
                   std::vector<tTraceLine>& lines)
      : _inner(inner), _window(window), _lines(lines) {}

  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override {
    if (failed(status)) return 0;
    const size_t at = _window.accessCount();
    uint32_t read = 0;
    const uint32_t done = target(status) != nullptr ? target(status)->readLines(mask, &read, status) : 0;
    if (value != nullptr) *value = read;
    char text[96];
    std::snprintf(text, sizeof text, "redirector: read 0x%08" PRIX32 " -> 0x%08" PRIX32, mask, read);
    add(at, text, status);
    return done;
  }
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override {
    if (failed(status)) return 0;
    const size_t at = _window.accessCount();
    const uint32_t done = target(status) != nullptr ? target(status)->writeLines(mask, value, status) : 0;
    char text[96];
    std::snprintf(text, sizeof text, "redirector: write mask 0x%08" PRIX32 " value 0x%08" PRIX32, mask, value);
    add(at, text, status);
    return done;
  }
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override {
    if (failed(status)) return;
    const size_t at = _window.accessCount();
    if (target(status) != nullptr) target(status)->setLineKind(mask, kind, status);
    char text[96];
    std::snprintf(text, sizeof text, "redirector: kind mask 0x%08" PRIX32 " kind %" PRId32 " (%s)", mask, kind,
                  kindName(kind));
    add(at, text, status);
  }
  void attachPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) override {
    if (failed(status)) return;
    _port = primitive;
    if (_inner != nullptr) _inner->attachPrimitive(primitive, status);
  }

 private:
  // What a call goes to: kErrMissingObject when there is nothing.
  struct tTarget {
    nVQTESSP100::iImmedDigWriteRedirector* redirector;
    nVQHUQ100::iImmedDigPrim* port;
    uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) {
      return redirector != nullptr ? redirector->readLines(mask, value, status) : port->readLines(mask, value, status);
    }
    uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) {
      return redirector != nullptr ? redirector->writeLines(mask, value, status)
                                   : port->writeLines(mask, value, status);
    }
    void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) {
      if (redirector != nullptr) {
        redirector->setLineKind(mask, kind, status);
      } else {
        port->setLineKind(mask, kind, status);
      }
    }
  };
  tTarget* target(tStatus2& status) {
    _target = {_inner, _port};
    if (_inner != nullptr || _port != nullptr) return &_target;
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return nullptr;
  }
  void add(size_t at, std::string text, const tStatus2& status) {
    if (failed(status)) text += ": " + codeText(status.getCode());
    _lines.push_back({at, std::move(text)});
  }

  nVQTESSP100::iImmedDigWriteRedirector* _inner;
  nVQHUQ100::iImmedDigPrim* _port = nullptr;
  tTarget _target{};
  const nSim::tSimRegisterWindow& _window;
  std::vector<tTraceLine>& _lines;
};

// What both rigs share: the parking, and what each step did to the board.
class tDigitalRig : public tRig {
 public:
  void stepDetail(std::string& detail) override {
    if (_window == nullptr) return;
    const std::vector<nSim::tSimRegisterWindow::tAccess> log = _window->log();
    size_t line = 0;
    auto flushTo = [&](size_t access) {
      for (; line < _trace.size() && _trace[line].access <= access; ++line) detail += "       " + _trace[line].text + "\n";
    };
    for (size_t k = _seen; k < log.size(); ++k) {
      flushTo(k);
      if (log[k].write && _names.names(log[k])) detail += "       " + _names.decode(_label, log[k]) + "\n";
    }
    flushTo(SIZE_MAX);
    _trace.clear();
    _seen = log.size();
    if (_harness != nullptr) pfiTerminalChanges(*_harness, _taken, detail);
  }
  void report() override {
    if (_resources == nullptr) return;
    // The task's own teardown, after the script's last step.
    std::string last;
    stepDetail(last);
    if (!last.empty()) std::printf("  the task's teardown:\n%s", last.c_str());
    uint32_t taken = 0;
    for (bool t : _taken) taken += t ? 1 : 0;
    std::printf("  port 0 lines held 0x%08" PRIX32 "; %" PRIu32 " PFI terminal(s) taken\n",
                _resources->port0Reserved(), taken);
  }

 protected:
  // The board's window, and its label in the decoded writes.
  void watch(const nSim::tSimRegisterWindow& window, std::string label) {
    _window = &window;
    _label = std::move(label);
  }
  // What the board's DIO bundle has, the redirector, and the change
  // detection where there is one.
  void parkBoard(nTaskHarness::tTaskHarness& harness, nVQTESSP100::tQTM3ChangeDetectionPrimitive* changeDetection,
                 tStatus2& status) {
    nTaskHarness::tDigitalParts parts;
    parts.device = kRigBoard;
    parts.port0 = _dio->getPort0();
    parts.pfi = _dio->getPFIPort();
    parts.redirector = _redirector.get();
    parts.changeDetection = changeDetection;
    _resources = std::make_unique<nTaskHarness::tDigitalResources>(parts);
    _resources->parkIn(harness, status);
    _harness = &harness;
    markSeen();
  }
  // What the board did so far is the board's building, not a step's.
  void markSeen() {
    _seen = _window->accessCount();
    _trace.clear();
  }

  const nSim::tSimRegisterWindow* _window = nullptr;
  std::string _label;
  tRegisterNames _names;
  std::vector<tTraceLine> _trace;
  tModulePtr<nVQTESSP100::tQTM3DIOSubsystem> _dio;
  std::unique_ptr<tRedirectorTrace> _redirector;

 private:
  size_t _seen = 0;
  std::unique_ptr<nTaskHarness::tDigitalResources> _resources;
  nTaskHarness::tTaskHarness* _harness = nullptr;
  bool _taken[kPFITerminals] = {};
};

// The digital block of a product record: port 0 and the PFI port.
struct tDigitalCaps {
  tDigitalCaps() {
    port0.lineCount = kPort0Lines;
    // The PFI record counts one of the port's two groups of eight lines.
    pfi.lineCount = kPFILines / 2;
    table[0] = &port0;
    table[1] = &pfi;
    ports = {table, 0, 2};
    bus.kind = kBusKindPCIe;
    caps.bus = &bus;
    caps.dioPorts = &ports;
  }
  tDigitalCaps(const tDigitalCaps&) = delete;
  tDigitalCaps& operator=(const tDigitalCaps&) = delete;
  tDigitalPortRecord port0{};
  tDigitalPortRecord pfi{};
  const tDigitalPortRecord* table[3] = {};
  tDigitalPorts ports{};
  tBusDescriptor bus{};
  tProductCapsRecord caps{};
};

constexpr uint32_t kQtm3 = 0x20000;
constexpr uint32_t kDOBlock = 0x4AC;
constexpr uint32_t kDIBlock = 0x530;
constexpr uint32_t kTriggersBlock = 0x0;

class tCDIORig final : public tDigitalRig {
 public:
  explicit tCDIORig(tStatus2& status) {
    watch(_model->window(), "bridge");
    nPlatformHarness::tPhysicalMemory::resetPlacement();
    const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
    _bus.reset(new tLintelQTM3Bus(0, &_model->device(), tQTM3DescriptorList{descriptors, 1}, kRigBoard, status));
    if (!_bus && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _model->device().connectInterrupt(
        [](void* c) { return static_cast<tLintelInterruptController*>(c)->claim(); },
        [](void* c) { static_cast<tLintelInterruptController*>(c)->service(); }, _bus->interruptController());
    _connected = true;
    tStatusPushMemoryManager* manager = _bus->getStatusPushMemoryManager(status);
    if (failed(status)) return;
    _pushMemory.allocate(manager->totalBytes(), tStatusRef::of(status));
    manager->attachMemory(&_pushMemory, status);
    tDI* di = _bus->getDI(status);
    tDO* outputs = _bus->getDO(status);
    tTriggers* triggers = _bus->getTriggers(status);
    tBrdServices* services = _bus->getBrdServices(status);
    if (failed(status)) return;
    _outTimer = std::make_unique<nSim::tOutTimerModel>(_model->window(),
                                                       nSim::tOutTimerModel::tLayout::dO(kQtm3 + kDOBlock));
    // Each block's bus starts at its place in the QTM3 window.
    _names.describe(*di, kQtm3 + kDIBlock);
    _names.describe(*outputs, kQtm3 + kDOBlock);
    _names.describe(*triggers, kQtm3 + kTriggersBlock);
    // The lines read back what port 0 drives on them.
    _model->window().onRead(kQtm3 + kDIBlock, [](nSim::tSimRegisterWindow& w, uint32_t, uint32_t) -> uint64_t {
      return w.writtenValue(kQtm3 + kDOBlock + 0x04, 4);
    });
    _diDispatcher.reset(new tQTM3DIInterruptDispatcher(di, status));
    _doDispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&outputs->outTimer, status));
    _general.reset(new tQTM3GeneralInterruptDispatcher(services, status));
    if (!failed(status) && (!_diDispatcher || !_doDispatcher || !_general))
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _cdio.reset(new nVQTESSP100::tQTM3CDIOSubsystem(&_caps.caps, _bus.get(), 4096, 64, _diDispatcher.get(),
                                                    _doDispatcher.get(), &_pll, status));
    if (!failed(status) && !_cdio) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _dio.reset(new nVQTESSP100::tQTM3DIOSubsystem(_general.get(), di, outputs, triggers, services, &_caps.caps,
                                                  kRigBoard, 1, status));
    if (!failed(status) && !_dio) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    nVQTESSP100::wireCDIOSubsystem(*_cdio, *_dio, status);
    _redirector = std::make_unique<tRedirectorTrace>(_cdio->getCDIOImmedDigPort(), _model->window(), _trace);
  }
  ~tCDIORig() override {
    _cdio.reset();
    _dio.reset();
    _general.reset();
    _doDispatcher.reset();
    _diDispatcher.reset();
    _outTimer.reset();
    if (_connected) _model->device().disconnectInterrupt();
    _bus.reset();
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    parkBoard(harness, nullptr, status);
    // The bridge's log would only grow with the bring-up's traffic.
    _model->window().clearLog();
    markSeen();
  }

 private:
  nPlatformHarness::tVirtualClockScope _clock;
  std::unique_ptr<nSim::tLintelBridgeModel> _model = std::make_unique<nSim::tLintelBridgeModel>();
  tModulePtr<tLintelQTM3Bus> _bus;
  tQTM3PageList _pushMemory;
  std::unique_ptr<nSim::tOutTimerModel> _outTimer;
  tDigitalCaps _caps;
  nVQQTM3R100::tPLLPrimitive _pll;
  tModulePtr<tQTM3DIInterruptDispatcher> _diDispatcher;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> _doDispatcher;
  tModulePtr<tQTM3GeneralInterruptDispatcher> _general;
  tModulePtr<nVQTESSP100::tQTM3CDIOSubsystem> _cdio;
  bool _connected = false;
};

class tDIORig final : public tDigitalRig {
 public:
  tDIORig(tContext& context, tStatus2& status)
      : _blocks(std::make_unique<tBoardBlocks>(context.traffic, nSim::tDigitalBlocksModel::tOptions{})),
        _changes(_blocks->model) {
    watch(_blocks->window, "digital blocks");
    if (failed(_blocks->status)) {
      mergeStatus(status, _blocks->status);
      return;
    }
    for (const tRegisterMap* map :
         std::initializer_list<const tRegisterMap*>{_blocks->inputs.get(), _blocks->outputs.get(),
                                                    _blocks->triggers.get()})
      _names.describe(*map, map == _blocks->inputs.get()     ? nSim::tDigitalBlocksModel::kDI
                            : map == _blocks->outputs.get() ? nSim::tDigitalBlocksModel::kDO
                                                            : nSim::tDigitalBlocksModel::kTriggers);
    _general.reset(new tQTM3GeneralInterruptDispatcher(_blocks->services.get(), status));
    _diDispatcher.reset(new tQTM3DIInterruptDispatcher(_blocks->inputs.get(), status));
    if (!failed(status) && (!_general || !_diDispatcher)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _changes.onDIInterrupt([this](uint32_t word) {
      tStatus2 dispatched;
      _diDispatcher->dispatch(word, dispatched);
    });
    _dio.reset(new nVQTESSP100::tQTM3DIOSubsystem(_general.get(), _blocks->inputs.get(), _blocks->outputs.get(),
                                                  _blocks->triggers.get(), _blocks->services.get(), &_caps.caps,
                                                  kRigBoard, 1, status));
    if (!failed(status) && !_dio) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _change.reset(new nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive(_blocks->inputs.get(), _diDispatcher.get(),
                                                                       status));
    if (!failed(status) && !_change) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    _redirector = std::make_unique<tRedirectorTrace>(nullptr, _blocks->window, _trace);
  }
  ~tDIORig() override {
    _change.reset();
    _dio.reset();
    _diDispatcher.reset();
    _general.reset();
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    parkBoard(harness, _change.get(), status);
  }
  bool driveLines(uint32_t port0, uint32_t pfi, std::string& detail) override {
    driveOutsideLines(_changes, _changesSeen, port0, pfi, detail);
    return true;
  }

 private:
  nPlatformHarness::tVirtualClockScope _clock;
  std::unique_ptr<tBoardBlocks> _blocks;
  nSim::tChangeDetectionModel _changes;
  tDigitalCaps _caps;
  tModulePtr<tQTM3GeneralInterruptDispatcher> _general;
  tModulePtr<tQTM3DIInterruptDispatcher> _diDispatcher;
  tModulePtr<nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive> _change;
  size_t _changesSeen = 0;
};

}  // namespace

void driveOutsideLines(nSim::tChangeDetectionModel& changes, size_t& seen, uint32_t port0, uint32_t pfi,
                       std::string& detail) {
  changes.setLines(port0, static_cast<uint16_t>(pfi));
  const std::vector<nSim::tChangeDetectionModel::tChange> now = changes.changes();
  char text[160];
  std::snprintf(text, sizeof text, "       the outside drives port 0 0x%08" PRIX32 ", PFI 0x%04" PRIX32 "%s\n", port0, pfi,
                now.empty() || now.size() == seen ? ""
                : now.back().overflow             ? ": a change, overflowed"
                : now.back().matched              ? ": a change"
                                                  : ": no change the masks select");
  seen = now.size();
  detail += text;
}

void pfiTerminalChanges(nTaskHarness::tTaskHarness& harness, bool (&taken)[kPFITerminals], std::string& detail) {
  std::string took, gave;
  for (uint32_t t = 0; t < kPFITerminals; ++t) {
    const std::string name = "PFI" + std::to_string(t);
    const bool now = harness.routing().isTaken(kRigBoard, name.c_str());
    if (now == taken[t]) continue;
    (now ? took : gave) += " " + name;
    taken[t] = now;
  }
  if (!took.empty()) detail += "       terminals taken from routing:" + took + "\n";
  if (!gave.empty()) detail += "       terminals given back:" + gave + "\n";
}

std::unique_ptr<tRig> makeCDIORig(tContext&, tStatus2& status) { return madeRig<tCDIORig>(status, status); }

std::unique_ptr<tRig> makeDIORig(tContext& context, tStatus2& status) {
  return madeRig<tDIORig>(status, context, status);
}

}  // namespace nVqtess
