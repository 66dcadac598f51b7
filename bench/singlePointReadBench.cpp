// One single-point record read from a ready ring through the input
// single-point primitive's read (schedule, timeout, short-read checks),
// against the bus-level controller's read it wraps, in the same run. The
// board is the bridge model with a stream engine; the controller runs in
// offset-counter mode, so with no new sample each read returns the newest
// record again without waiting and the ring stays ready. Read the ratio as
// time(SinglePointPrimitiveRead) / time(SinglePointBusControllerRead);
// the target is at most 1.3.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "harness/clock.h"
#include "lintelBridgeModel.h"
#include "objects/tClass.h"
#include "objects/tString.h"
#include "primitives/qtm3/ai/tQTM3AISubsystem.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3runtime/pll.h"
#include "registry/classRegistration.h"
#include "streamEngineModel.h"

namespace {

using namespace nVQTESSP100;

struct tReadyRing {
  tReadyRing() {
    nPlatformHarness::tClock::setVirtual(true);
    tStatus2 s;
    const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
    bus.reset(new tLintelQTM3Bus(0, &model.device(), tQTM3DescriptorList{descriptors, 1}, tGUID{{1, 0, 0, 1}}, s));
    tStatusPushMemoryManager* manager = bus->getStatusPushMemoryManager(s);
    pushMemory.allocate(manager->totalBytes(), tStatusRef::of(s));
    manager->attachMemory(&pushMemory, s);
    dispatcher = std::make_unique<tQTM3AIInterruptDispatcher>(bus->getAI(s), s);
    aiSubsystem.frontEnd = &frontEnd;
    aiSubsystem.frontEndClass = "nVQTESSP100::tOnyxAIScanningFrontEndPrimitive";
    ai.subsystem = &aiSubsystem;
    product.aiCaps = &ai;
    product.bus = &busKind;
    subsystem.reset(new tQTM3AISubsystem(&product, bus.get(), 512, 8, dispatcher.get(), &pll, s));
    primitive = subsystem->singlePointController();
    tInputHWTSPSettingsData settings;
    settings.samplesPerRecord = 2;
    settings.sampleBytes = 4;
    settings.slotBytes = 4;
    settings.waitForNew = 1;
    primitive->configure(settings, s);
    nSim::tStreamEngineModel::tOptions options;
    options.slot = 0;
    options.sampleBytes = 8;
    engine = std::make_unique<nSim::tStreamEngineModel>(model, options);
    primitive->busController()->attachDMAChannel(s);
    ring.allocate(primitive->busController()->ringBytes(), tStatusRef::of(s));
    primitive->busController()->attachHostBuffer(ring, s);
    primitive->commit(s);
    primitive->start(s);
    engine->advance(options.periodNanoseconds);
    // The first read takes the sample; every later one finds no new one.
    primitive->read(1, 0xFFFFFFFFu, buffer, sizeof buffer, nullptr, s);
    ok = !failed(s);
  }
  ~tReadyRing() {
    tStatus2 s;
    if (primitive != nullptr) {
      primitive->stop(s);
      primitive->uncommit(s);
    }
    subsystem.reset();
    engine.reset();
    dispatcher.reset();
    bus.reset();
    nPlatformHarness::tClock::setVirtual(false);
  }

  nVQJEX100::tClassImplementation onyx{nVQJEX100::tString("nVQTESSP100::tOnyxAIScanningFrontEndPrimitive"),
                                       &createInstance<tOnyxAIScanningFrontEndPrimitive>, &commonRelease,
                                       classTokenOf<tOnyxAIScanningFrontEndPrimitive>()};
  nSim::tLintelBridgeModel model;
  tModulePtr<tLintelQTM3Bus> bus;
  tQTM3PageList pushMemory;
  tQTM3PageList ring;
  std::unique_ptr<tQTM3AIInterruptDispatcher> dispatcher;
  nVQQTM3R100::tPLLPrimitive pll;
  tAIFrontEndCaps frontEnd{};
  tAISubsystemCaps aiSubsystem{};
  tAICaps ai{};
  tBusDescriptor busKind{kBusKindPCIe};
  tProductCapsRecord product{};
  tModulePtr<tQTM3AISubsystem> subsystem;
  tQTM3InputHWTSPControllerPrimitive* primitive = nullptr;
  std::unique_ptr<nSim::tStreamEngineModel> engine;
  uint8_t buffer[64] = {};
  bool ok = false;
};

void SinglePointPrimitiveRead(benchmark::State& state) {
  tReadyRing ring;
  if (!ring.ok) {
    state.SkipWithError("the ring did not come up");
    return;
  }
  for (auto _ : state) {
    tStatus2 s;
    benchmark::DoNotOptimize(ring.primitive->read(1, 0xFFFFFFFFu, ring.buffer, sizeof ring.buffer, nullptr, s));
  }
}
BENCHMARK(SinglePointPrimitiveRead);

void SinglePointBusControllerRead(benchmark::State& state) {
  tReadyRing ring;
  if (!ring.ok) {
    state.SkipWithError("the ring did not come up");
    return;
  }
  tLintelInputHWTSPController& controller = *ring.primitive->busController();
  for (auto _ : state) {
    tStatus2 s;
    benchmark::DoNotOptimize(controller.read(ring.buffer, 0xFFFFFFFFu, s));
  }
}
BENCHMARK(SinglePointBusControllerRead);

}  // namespace
