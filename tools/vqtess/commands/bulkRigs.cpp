// The USB bulk rigs of the task scripts.
//
// Both build a simulated USB board, the transport and a pool of transfer
// ids over it, and three bulk endpoints of the device (numbers 1, 2 and 3)
// in an interchangeable pool under BraidEndpointManager 0, the first held
// by another task, so a reservation gets the second. The endpoint managers
// are recording doubles of their four operations until the real ones come
// with the USB driver; the task's transfer coordinator is the
// DMA-coordination stand-in's recording coordinator, reached through the
// supervisor class nVqtess::tRecordingCoordinatorSupervisor that the rig
// registers for the run (one bulk rig a script).
//
// usb-bulk-in parks the Braid input timing controller (with its FIFO and
// event notifier) as AITimingController 0; `cue source9` fires the timing
// object's trigger (source 9) on a thread of its own, as the device's event
// context delivers it. usb-bulk-out parks the Braid output timing
// controller (with its FIFO) as AOTiming 0 on the virtual clock; `cue
// dataMoved` has the coordinator report the first data moved, from a
// thread of its own. `cue endpoint SUP` shows the endpoint SUP holds. The
// report: every request the board got (class, object, method), the
// endpoint operations and the coordinator's calls with each completion
// status.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "braid/bulk/iBraidEndpointManager.h"
#include "braid/input/tBraidInputBulkTransferSupervisor.h"
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "braid/output/tBraidOutputBulkTransferSupervisor.h"
#include "braid/output/tBraidQTM3OutputFIFOPrimitive.h"
#include "braid/output/tBraidQTM3OutputTimingControllerPrimitive.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simEndpoints.h"
#include "braiddevice/simInputTiming.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "dmacoordination/transferCoordinator.h"
#include "harness/clock.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "qtm3runtime/pll.h"
#include "registry/classRegistration.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tInterchangeableResourcePool.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "support/moduleNew.h"
#include "support/status.h"
#include "support/statusCodes.h"
#include "taskRigs.h"
#include "usbDriverBoard.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "bulkRigs";
constexpr uint16_t kTimingObject = 2;
constexpr uint32_t kEndpoints = 3;
constexpr const char* kCoordinatorClass = "nVqtess::tRecordingCoordinatorSupervisor";

// The coordinator of the run (one bulk rig at a time).
tRecordingTransferCoordinator* gCoordinator = nullptr;

// The task's transfer coordinator supervisor: it hands out the rig's
// recording coordinator and has nothing of its own to set up.
class tRecordingCoordinatorSupervisor final : public iDMATransferCoordinatorSupervisor {
 public:
  void initialize(const iPrimitiveSettings&, iRuntimeFacade*, tStatus2&) override {}
  void deploy(const iPrimitiveSettings&, tStatus2&) override {}
  void link(iPrimitiveSupervisorMap&, tStatus2&) override {}
  void reserveResource(tStatus2&) override {}
  void linkResource(tStatus2&) override {}
  void unlinkResource(tStatus2&) override {}
  void releaseResource(tStatus2&) override {}
  void unlink(tStatus2&) override {}
  void control(uint32_t, iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) override {
    setStatus(status, kErrUnsupported, kSource, __LINE__);
  }
  void requestCancel(tStatus2&) override {}
  void commitCancel(tStatus2&) override {}
  iTransferCoordinator* getTransferCoordinator(tStatus2& status) override {
    if (failed(status)) return nullptr;
    if (gCoordinator == nullptr) setStatus(status, kErrMissingObject, kSource, __LINE__);
    return gCoordinator;
  }

  VQ_OBJECT_CASTS(tRecordingCoordinatorSupervisor, iDMATransferCoordinatorSupervisor)
};

// The task's recording coordinator and the class of its supervisor,
// registered while this lives (one at a time).
class tCoordinatorHome {
 public:
  explicit tCoordinatorHome(tStatus2& status) {
    if (gCoordinator != nullptr) {
      setStatus(status, kErrNotAllowed, kSource, __LINE__);
      return;
    }
    _class = std::make_unique<tClassImplementation>(nVQJEX100::tString(kCoordinatorClass),
                                                    &createInstance<tRecordingCoordinatorSupervisor>,
                                                    &commonRelease, classTokenOf<tRecordingCoordinatorSupervisor>());
    if (!_class->isRegistered()) {
      setStatus(status, kErrNotAllowed, kSource, __LINE__);
      return;
    }
    gCoordinator = &coordinator;
    _owner = true;
  }
  ~tCoordinatorHome() {
    if (_owner) gCoordinator = nullptr;
    _class.reset();
  }
  tCoordinatorHome(const tCoordinatorHome&) = delete;
  tCoordinatorHome& operator=(const tCoordinatorHome&) = delete;

  void report() const {
    std::printf("\n  coordinator calls:");
    for (const std::string& call : coordinator.calls()) std::printf(" %s;", call.c_str());
    std::printf("\n  completions told: %zu\n", coordinator.completions().size());
  }

  tRecordingTransferCoordinator coordinator;

 private:
  std::unique_ptr<tClassImplementation> _class;
  bool _owner = false;
};

// `cue endpoint SUP`: the endpoint SUP holds (`endpointOf` finds it), with
// `what` naming it; false when the cue is another.
template <class tEndpointOf>
bool showEndpoint(const std::vector<std::string>& words, nTaskHarness::tTaskHarness& harness, std::string& detail,
                  tStatus2& status, tEndpointOf endpointOf) {
  if (words[0] != "endpoint" || words.size() != 2) return false;
  iPrimitiveSupervisor* found = harness.findSupervisor(words[1]);
  nVQTESSP100::iBraidEndpointManager* endpoint = found == nullptr ? nullptr : endpointOf(*found);
  if (endpoint == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    detail = "       " + words[1] + " holds no endpoint\n";
    return true;
  }
  char line[160];
  std::snprintf(line, sizeof line,
                "number %u, context 0x%" PRIX64 ", direction %u, width %u bits, streaming linked %u\n",
                endpoint->endpointNumber, endpoint->context, endpoint->direction, endpoint->width,
                endpoint->streaming.linked);
  detail = line;
  return true;
}

// `cue dataMoved`: the coordinator reports, from a thread of its own, that
// the first data has moved.
bool cueDataMoved(tRecordingTransferCoordinator& coordinator, std::string& detail) {
  bool told = false;
  std::thread reporter([&coordinator, &told] { told = coordinator.fireDataMovement(); });
  reporter.join();
  detail = told ? "       the coordinator reported the first data moved\n"
                : "       the coordinator has no observer to tell\n";
  return true;
}

// One bulk endpoint of the device: its four operations are journaled as
// "open 2", "activate 2", ...
class tRecordingEndpoint final : public nVQTESSP100::iBraidEndpointManager {
 public:
  tRecordingEndpoint(std::vector<std::string>& journal, uint32_t number) : _journal(journal) {
    endpointNumber = number;
    context = 0x100 + number;
  }
  void open(tStatus2& status) override { step("open", status); }
  void activate(tStatus2& status) override { step("activate", status); }
  void deactivate(tStatus2& status) override { step("deactivate", status); }
  void close(tStatus2& status) override { step("close", status); }

 private:
  void step(const char* what, tStatus2& status) {
    if (!failed(status)) _journal.push_back(std::string(what) + " " + std::to_string(endpointNumber));
  }
  std::vector<std::string>& _journal;
};

// What both bulk rigs share: the board, the transport and its transfer ids,
// the three recording endpoints in their interchangeable pool (the first
// held by another task), the recording coordinator and the class of its
// supervisor, the `endpoint SUP` cue and the report.
class tBulkRig : public tRig {
 public:
  explicit tBulkRig(tStatus2& status) : _home(status) {
    if (failed(status)) return;
    _product.bus = &_bus;
    _transport = nVQBXL100::tBraidTransport::create(_board, nVQBXL100::tTransportParameters{}, status);
    _ids = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4};
    if (_ids != nullptr) _ids->initialize(ids, 4, kErrBraidNoTransferId, status);
    for (uint32_t k = 0; k < kEndpoints && !failed(status); ++k) {
      _endpoints.push_back(std::make_unique<tRecordingEndpoint>(_journal, k + 1));
      _leaves.push_back(std::make_unique<nVQTESSP100::tBraidEndpointLeafPool>(_endpoints.back().get()));
      _endpointPool.addMemberPool(_leaves.back().get(), status);
    }
    if (failed(status)) return;
    // Another task holds the first endpoint for the whole run.
    _leaves[0]->reserveResource(nullptr, nullptr, status);
    _held = !failed(status);
  }
  ~tBulkRig() override {
    if (_held) {
      tStatus2 dropped;
      _leaves[0]->releaseResource(nullptr, nullptr, dropped);
    }
    // The derived rig's primitives are gone by now.
    if (_ids != nullptr) nVQBXL100::tBTIDPoolFactory::destroy(_ids);
    if (_transport != nullptr) nVQBXL100::tBraidTransport::destroy(_transport);
  }
  tBulkRig(const tBulkRig&) = delete;
  tBulkRig& operator=(const tBulkRig&) = delete;

  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, "BraidEndpointManager", 0), _endpointPool, status);
  }

  bool cue(const std::vector<std::string>& words, nTaskHarness::tTaskHarness& harness, std::string& detail,
           tStatus2& status) override {
    uint32_t member = kEndpoints;
    const bool shown = showEndpoint(words, harness, detail, status, [&](iPrimitiveSupervisor& supervisor) {
      nVQTESSP100::iBraidEndpointManager* endpoint = endpointOf(supervisor);
      for (uint32_t k = 0; k < kEndpoints; ++k)
        if (_endpoints[k].get() == endpoint) member = k;
      return endpoint;
    });
    if (shown && !failed(status)) {
      detail = member == kEndpoints ? std::string() : "       endpoint member " + std::to_string(member) + ": " + detail;
    }
    return shown;
  }

  void report() override {
    std::printf("  requests the board got (class, object, method):\n");
    for (const nSim::tSimExchange& e : _board.exchanges()) {
      const std::vector<uint8_t>& r = e.request;
      if (r.size() < 8) continue;
      std::printf("    class %u, object %u, method %u\n", r[4] << 8 | r[5], r[6] << 8 | r[7], r[3]);
    }
    std::printf("  endpoint operations:");
    for (const std::string& entry : _journal) std::printf(" %s;", entry.c_str());
    _home.report();
  }

 protected:
  // The endpoint SUP holds, if SUP is this rig's kind of bulk supervisor.
  virtual nVQTESSP100::iBraidEndpointManager* endpointOf(iPrimitiveSupervisor& supervisor) = 0;

  tCoordinatorHome _home;
  nSim::tSimBraidBoard _board;
  tBusDescriptor _bus{4};
  tProductCapsRecord _product{};
  nVQBXL100::tBraidTransport* _transport = nullptr;
  nVQBXL100::iBTIDPool* _ids = nullptr;
  nVQQTM3R100::tPLLPrimitive _pll;
  tRecordingTransferCoordinator& _coordinator = _home.coordinator;

 private:
  std::vector<std::string> _journal;
  std::vector<std::unique_ptr<tRecordingEndpoint>> _endpoints;
  std::vector<std::unique_ptr<nVQTESSP100::tBraidEndpointLeafPool>> _leaves;
  nVQTESSL100::tInterchangeableResourcePool _endpointPool;
  bool _held = false;
};

template <class tSupervisor>
nVQTESSP100::iBraidEndpointManager* endpointOfClass(iPrimitiveSupervisor& supervisor) {
  auto* bulk = objectCast<tSupervisor>(static_cast<tObject*>(&supervisor));
  return bulk == nullptr ? nullptr : bulk->getEndpointManager();
}

// usb-bulk-in: the Braid input timing controller (its FIFO and notifier) as
// AITimingController 0; `cue source9` fires the timing object's trigger.
class tBulkInRig final : public tBulkRig {
 public:
  explicit tBulkInRig(tStatus2& status) : tBulkRig(status) {
    if (failed(status)) return;
    _fifo.reset(new nVQTESSP100::tBraidQTM3InputFIFOPrimitive(_transport, _transport, _ids, kTimingObject, &_product,
                                                              status));
    if (_fifo.get() == nullptr && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _controller.reset(new nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive(_transport, _transport, _ids,
                                                                                _fifo.get(), kTimingObject, &_pll,
                                                                                status));
    if (_controller.get() == nullptr && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _notifier = std::make_unique<nVQTESSP100::tInputHardwareEventNotifier>(_controller.get(), &_product);
    _controller->bindDevice(&_product, status);
    _controller->attachEventNotifier(_notifier.get(), status);
    _timingPool.setResource(_controller.get());
  }
  ~tBulkInRig() override {
    _controller.reset();
    _fifo.reset();
  }

  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    tBulkRig::park(harness, status);
    harness.park(tGeneralIdentifier(kRigBoard, "AITimingController", 0), _timingPool, status);
  }

  bool cue(const std::vector<std::string>& words, nTaskHarness::tTaskHarness& harness, std::string& detail,
           tStatus2& status) override {
    if (words[0] != "source9" || words.size() != 1) return tBulkRig::cue(words, harness, detail, status);
    std::thread device([this] { _device.fireTrigger(kTimingObject); });
    device.join();
    detail = "       the timing object's trigger (source 9) fired; source 9 seen: " +
             std::to_string(_controller->hasSource9Fired()) + "\n";
    return true;
  }

 private:
  nVQTESSP100::iBraidEndpointManager* endpointOf(iPrimitiveSupervisor& supervisor) override {
    return endpointOfClass<nVQTESSL100::tBraidInputBulkTransferSupervisor>(supervisor);
  }

  nSim::tSimInputTimingDevice _device{_board, {0, 1, 2, 3, 4, 5}};
  tModulePtr<nVQTESSP100::tBraidQTM3InputFIFOPrimitive> _fifo;
  tModulePtr<nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive> _controller;
  std::unique_ptr<nVQTESSP100::tInputHardwareEventNotifier> _notifier;
  nVQTESSL100::tInputTimingLeafPool _timingPool;
};

// usb-bulk-out: the Braid output timing controller (its FIFO, and the
// notifier it builds) as AOTiming 0, on the virtual clock; `cue dataMoved`
// has the coordinator report, from its own thread, that the first data
// has moved.
class tBulkOutRig final : public tBulkRig {
 public:
  explicit tBulkOutRig(tStatus2& status) : tBulkRig(status) {
    if (failed(status)) return;
    _fifo.reset(new nVQTESSP100::tBraidQTM3OutputFIFOPrimitive(_transport, _transport, _ids, kOutputObject,
                                                               &_product, status));
    if (_fifo.get() == nullptr && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _controller.reset(new nVQTESSP100::tBraidQTM3OutputTimingControllerPrimitive(
        &_product, _transport, _transport, _ids, _fifo.get(), &kRigBoard, kOutputObject, &_pll, status));
    if (_controller.get() == nullptr && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    _timingPool.setResource(_controller.get());
  }
  ~tBulkOutRig() override {
    _controller.reset();
    _fifo.reset();
  }

  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    tBulkRig::park(harness, status);
    harness.park(tGeneralIdentifier(kRigBoard, "AOTiming", 0), _timingPool, status);
  }

  bool cue(const std::vector<std::string>& words, nTaskHarness::tTaskHarness& harness, std::string& detail,
           tStatus2& status) override {
    if (words[0] != "dataMoved" || words.size() != 1) return tBulkRig::cue(words, harness, detail, status);
    return cueDataMoved(_coordinator, detail);
  }

 private:
  static constexpr uint16_t kOutputObject = 0;

  nVQTESSP100::iBraidEndpointManager* endpointOf(iPrimitiveSupervisor& supervisor) override {
    return endpointOfClass<nVQTESSL100::tBraidOutputBulkTransferSupervisor>(supervisor);
  }

  nPlatformHarness::tVirtualClockScope _clock;
  tModulePtr<nVQTESSP100::tBraidQTM3OutputFIFOPrimitive> _fifo;
  tModulePtr<nVQTESSP100::tBraidQTM3OutputTimingControllerPrimitive> _controller;
  nVQTESSL100::tOutputTimingLeafPool _timingPool;
};

// What both bulk models under a USB board's loaded driver share: the
// driver parked the Braid timing controller and the board's bulk
// endpoints; the model puts the device's endpoint managers behind them,
// holds the recording coordinator, and shows the endpoint a bulk supervisor
// holds (`cue endpoint SUP`).
class tUsbBulk : public tRig {
 public:
  // The endpoint managers go behind the device only with the coordinator:
  // a second bulk rig, refused, leaves the first one's in place.
  tUsbBulk(tUsbDriverBoard& board, tStatus2& status) : _home(status) {
    if (!failed(status)) _endpoints.emplace(*board.inProcessDevice(), std::set<uint16_t>{1, 2});
  }
  // The driver parked the parts.
  void park(nTaskHarness::tTaskHarness&, tStatus2&) override {}

  void report() override {
    std::printf("  the device's endpoint managers:");
    for (uint16_t id : {1, 2}) {
      const nSim::tSimEndpoint endpoint = _endpoints->endpoint(id);
      std::printf(" %u opened %" PRIu32 ", closed %" PRIu32 " (%s);", id, endpoint.opens, endpoint.closes,
                  endpoint.state == nSim::tSimEndpointState::kClosed ? "closed"
                  : endpoint.state == nSim::tSimEndpointState::kOpen ? "open"
                                                                      : "started");
    }
    _home.report();
  }

 protected:
  template <class tSupervisor>
  static bool cueEndpoint(const std::vector<std::string>& words, nTaskHarness::tTaskHarness& harness,
                          std::string& detail, tStatus2& status) {
    const bool shown = showEndpoint(words, harness, detail, status, &endpointOfClass<tSupervisor>);
    if (shown && !failed(status)) detail = "       endpoint " + detail;
    return shown;
  }

  tCoordinatorHome _home;

 private:
  std::optional<nSim::tSimEndpoints> _endpoints;
};

// usb-bulk-in under the driver: `cue source9` fires the timing object's
// trigger from the device's thread.
class tUsbBulkIn final : public tUsbBulk {
 public:
  tUsbBulkIn(tUsbDriverBoard& board, tStatus2& status)
      : tUsbBulk(board, status), _timing(board.inProcessAnalog()->inputTiming) {}

  bool cue(const std::vector<std::string>& words, nTaskHarness::tTaskHarness& harness, std::string& detail,
           tStatus2& status) override {
    if (words[0] == "source9" && words.size() == 1) {
      std::thread device([this] { _timing.fireTrigger(kTimingObject); });
      device.join();
      detail = "       the timing object's trigger (source 9) fired\n";
      return true;
    }
    return cueEndpoint<nVQTESSL100::tBraidInputBulkTransferSupervisor>(words, harness, detail, status);
  }

 private:
  nSim::tSimInputTimingDevice& _timing;
};

// usb-bulk-out under the driver: `cue dataMoved` has the coordinator report
// the first data moved, from a thread of its own.
class tUsbBulkOut final : public tUsbBulk {
 public:
  using tUsbBulk::tUsbBulk;

  bool cue(const std::vector<std::string>& words, nTaskHarness::tTaskHarness& harness, std::string& detail,
           tStatus2& status) override {
    if (words[0] == "dataMoved" && words.size() == 1) return cueDataMoved(_home.coordinator, detail);
    return cueEndpoint<nVQTESSL100::tBraidOutputBulkTransferSupervisor>(words, harness, detail, status);
  }
};

// A bulk model, over the device in this process only.
template <class tModel>
std::unique_ptr<tRig> usbBulkModel(tUsbDriverBoard& board, tStatus2& status) {
  if (board.inProcessDevice() == nullptr) {
    setStatus(status, kErrUnsupported, kSource, __LINE__);
    return nullptr;
  }
  return madeRig<tModel>(status, board, status);
}

}  // namespace

std::unique_ptr<tRig> usbBulkIn(tContext&, tUsbDriverBoard& board, tStatus2& status) {
  return usbBulkModel<tUsbBulkIn>(board, status);
}

std::unique_ptr<tRig> usbBulkOut(tContext&, tUsbDriverBoard& board, tStatus2& status) {
  return usbBulkModel<tUsbBulkOut>(board, status);
}

std::unique_ptr<tRig> makeBulkInRig(tContext&, tStatus2& status) {
  auto rig = std::make_unique<tBulkInRig>(status);
  return failed(status) ? nullptr : std::move(rig);
}

std::unique_ptr<tRig> makeBulkOutRig(tContext&, tStatus2& status) {
  auto rig = std::make_unique<tBulkOutRig>(status);
  return failed(status) ? nullptr : std::move(rig);
}

}  // namespace nVqtess
