// bus-up [--model] [--trace]: the QTM3 bus of the default simulated board,
// brought up, reported and torn down.
#include "busUp.h"

#include <cinttypes>
#include <memory>

#include "../command.h"
#include "hob/memBlock.h"
#include "hob/platformDevice.h"
#include "lintelBridgeModel.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "qtm3/bridge/tLintelDMAChannel.h"
#include "qtm3/bridge/tLintelInterruptController.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3/engine/registerMap.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tLintelConfigPort.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"
#include "status/tStatus2.h"
#include "tracingWindow.h"

namespace nVqtess {
namespace {

// ---------------------------------------------------------------------------
// Decoding an access: which block and register it reached, and its fields.

struct tRegion {
  // Offset from the start of the whole mapped window, not from the QTM3 window, so it compares
  // directly with an access's offset.
  uint32_t start;
  uint32_t size;
  std::string name;
  // Still read when the trace is decoded, which happens after the bus is destroyed; the layout
  // must therefore outlive the map it came from.
  const tMapLayout* layout;
};

// Turns a raw window offset into a register name. It starts empty and runBusUp fills it while
// walking the live bus, so an access is decoded only after that walk: the interrupt's writes at
// its end, the trace once the bus is gone.
struct tDecoder {
  std::vector<tRegion> regions;
  uint32_t firstChannel = 0;
  uint32_t channelCount = 0;
  uint64_t channelSize = 0;
  uint32_t qtm3Offset = 0;

  // Adds one region for the map and one for each map embedded directly in it, without going
  // deeper. A map "x" at 0x20000 with a member "y" at base 0x100 gives the regions "x" at 0x20000
  // and "x.y" at 0x20100. The two may overlap, which decode allows for.
  void addMap(const std::string& name, uint32_t start, const tRegisterMap& map) {
    regions.push_back({start, map.layout().windowSize, name, &map.layout()});
    for (uint32_t k = 0; k < map.embeddedCount(); ++k) {
      const tRegisterMap* inner = map.embedded(k);
      if (inner == nullptr) continue;
      std::string member = map.layout().embedded != nullptr ? map.layout().embedded[k].member : "embedded";
      regions.push_back({start + inner->base(), inner->layout().windowSize, name + "." + member, &inner->layout()});
    }
  }

  // Null for an offset that is not listed; decode takes that as the sign to try the ranges and the
  // register maps next.
  static const char* bridgeRegister(uint32_t offset) {
    switch (offset) {
      case 0x00: return "identity";
      case 0x04: return "register04";
      case 0x0C: return "configuration";
      case 0x10: return "register10";
      case 0x18: return "portCount";
      case 0x1C: return "firstChannelBlock";
      case 0x5C: return "interruptControl";
      case 0x60: return "interruptPending";
      case 0x68: return "nextStatusWord";
      case 0xA4: return "dmaControl";
      case 0x3B4: return "pushControl";
      case 0x3B8: return "pushAddress";
      case 0x1090: return "blockSize";
      default: break;
    }
    return nullptr;
  }

  // The offset counts from the start of one channel's block, so the same number means something
  // else here than in bridgeRegister: 0x60 is "status" here and "interruptPending" there.
  static const char* channelRegister(uint32_t offset) {
    switch (offset) {
      case 0x48: return "firstPageAddress";
      case 0x50: return "firstPageBytes";
      case 0x54: return "sourceEnables";
      case 0x58: return "command";
      case 0x60: return "status";
      case 0x90: return "countMark";
      case 0xA0: return "position";
      default: break;
    }
    return nullptr;
  }

  // Lists the fields of a value, separated by spaces, starting at field 1 of the layout. A field
  // without a name is shown by its bit positions: mask 0xF0 with shift 4 in the value 0xA5 gives
  // "b4-7=0xA".
  static std::string fieldsOf(const tRegisterLayout& r, uint64_t value) {
    std::string text;
    for (uint32_t f = 1; f < r.fieldCount; ++f) {
      const tFieldLayout& field = r.fields[f];
      // An empty mask has no highest bit, and __builtin_clzll is undefined for 0.
      if (field.mask == 0) continue;
      unsigned lo = field.shift;
      unsigned hi = 63 - static_cast<unsigned>(__builtin_clzll(field.mask));
      char buffer[96];
      uint64_t v = (value & field.mask) >> field.shift;
      if (field.name != nullptr) {
        std::snprintf(buffer, sizeof buffer, "%s=0x%" PRIX64, field.name, v);
      } else if (lo == hi) {
        std::snprintf(buffer, sizeof buffer, "b%u=%" PRIu64, lo, v);
      } else {
        std::snprintf(buffer, sizeof buffer, "b%u-%u=0x%" PRIX64, lo, hi, v);
      }
      if (!text.empty()) text += " ";
      text += buffer;
    }
    return text;
  }

  // Fills in access.where, and access.fields when a register map matches. The order matters: fixed
  // bridge registers come first, then the bridge's register arrays, the DMA channels and last the
  // maps, and each of the earlier kinds returns at once, so an offset claimed there never reaches
  // the maps.
  void decode(tBusUpAccess& access) const {
    const uint32_t x = access.offset;
    if (const char* name = bridgeRegister(x)) {
      access.where = std::string("bridge.") + name;
      return;
    }
    // Eight entries of 8 bytes each: 0x3D0 is pushClear2. The next two ranges work the same way
    // with 4-byte entries, so 0xC8 is windowRegister2 and 0xE4 is deviceOffset1.
    if (x >= 0x3C0 && x < 0x400) {
      access.where = "bridge.pushClear" + std::to_string((x - 0x3C0) / 8);
      return;
    }
    if (x >= 0xC0 && x < 0xE0) {
      access.where = "bridge.windowRegister" + std::to_string((x - 0xC0) / 4);
      return;
    }
    if (x >= 0xE0 && x < 0x100) {
      access.where = "bridge.deviceOffset" + std::to_string((x - 0xE0) / 4);
      return;
    }
    // The channels are taken as equal blocks laid end to end. An access 0x58 bytes into the second
    // block divides to channel 1 with remainder 0x58 and becomes "dma1.command". The test for 0
    // keeps the division valid when no channel was recorded.
    if (channelSize != 0 && x >= firstChannel && x < firstChannel + channelCount * channelSize) {
      uint64_t channel = (x - firstChannel) / channelSize;
      const char* name = channelRegister(static_cast<uint32_t>((x - firstChannel) % channelSize));
      access.where = "dma" + std::to_string(channel) + "." + (name != nullptr ? name : "?");
      return;
    }
    std::string where;
    // Every region is tried, because regions can overlap and one address can stand for several
    // registers; the matching names are joined with " | ".
    for (const tRegion& region : regions) {
      if (x < region.start || x >= region.start + region.size) continue;
      const uint32_t rel = x - region.start;
      for (uint32_t id = 0; id < region.layout->registerCount; ++id) {
        const tRegisterLayout& r = region.layout->registers[id];
        // Layout widths are in bits and access widths in bytes, so a 32-bit register matches only
        // a 4-byte access.
        if (!r.inTable || r.offset != rel || r.width / 8 != access.width) continue;
        // Registers of different direction may share an offset: a write is matched only to a
        // register that can be written, a read only to one that can be read.
        if (access.write ? !tMapRegister::writes(r.kind) : !tMapRegister::reads(r.kind)) continue;
        if (!where.empty()) where += " | ";
        where += region.name + "." + r.className;
        // With several matches the fields come from the first one that yields any, while the names
        // of all of them are kept.
        if (access.fields.empty()) access.fields = fieldsOf(r, access.value);
        break;
      }
    }
    // An offset past the start of the QTM3 window that no map names is still shown relative to
    // that window; anything else unnamed becomes "?".
    if (where.empty() && x >= qtm3Offset) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "qtm3+0x%X", x - qtm3Offset);
      where = buffer;
    }
    access.where = where.empty() ? "?" : where;
  }
};

// The module's simulated board keeps its window in a page-locked block; the
// tracer watches the first one allocated.
struct tWatch {
  nSim::tTracingWindow window;
  // The allocation hook, called with the tWatch that was registered as its context. While a window
  // is attached, further allocations are ignored, so the log stays with one block.
  static void observe(void* context, void* block, size_t bytes, bool allocated) {
    auto* watch = static_cast<tWatch*>(context);
    if (allocated && !watch->window.attached()) {
      watch->window.attach(block, bytes);
    } else if (!allocated) {
      watch->window.detach();
    }
  }
};

// A template, so that it takes the log of either the model's window or the tracing window. Entries
// from index teardownFrom on belong to the teardown: with 120, entries 0 to 119 are bring-up and
// 120 is the first of the teardown.
template <class tAccessList>
void appendTrace(tBusUpReport& report, const tAccessList& log, size_t teardownFrom, const tDecoder& decoder) {
  for (size_t k = 0; k < log.size(); ++k) {
    tBusUpAccess access;
    access.write = log[k].write;
    access.offset = log[k].offset;
    access.width = log[k].width;
    access.value = log[k].value;
    access.teardown = k >= teardownFrom;
    decoder.decode(access);
    report.trace.push_back(access);
  }
}

// A callback that notes where it ran.
class tNotingCallback final : public iQTM3InterruptCallback {
 public:
  tNotingCallback(std::string source, std::vector<tBusUpCallback>& calls) : _source(std::move(source)), _calls(calls) {}
  // The IRQL is read inside the callback, so the report shows the level at which the dispatch
  // really ran it.
  void onInterrupt() override { _calls.push_back({_source, KeGetCurrentIrql()}); }

 private:
  std::string _source;
  // Refers to the caller's list, which must outlive the callback.
  std::vector<tBusUpCallback>& _calls;
};

// The interrupt path as the board device puts it together, one interrupt
// raised on the model with two block words active (the AI block's in-timer
// source 6, the board-services block's source 0), and everything taken down
// again before the bus goes.
tBusUpInterrupt raiseOneInterrupt(tLintelQTM3Bus& bus, nSim::tLintelBridgeModel& model, const tDecoder& decoder) {
  tBusUpInterrupt report;
  tStatus2 status;
  tLintelInterruptProxy proxy(bus.interruptController(), bus.bridgeBlock(), &model.device(), 0, status);
  tQTM3InterruptDispatcher top(bus.getEndpoint(status), status);
  tQTM3AIInterruptDispatcher ai(bus.getAI(status), status);
  // The getter's result is dereferenced to reach the timer, so it is called only while no step has
  // failed fatally; the same guard protects the digital output timer and the notifiers below.
  tQTM3OutTimerInterruptDispatcher aoTimer(status.isFatal() ? nullptr : &bus.getAO(status)->outTimer, status);
  tQTM3CounterInterruptDispatcher counter0(bus.getCounter(0, status), status);
  tQTM3CounterInterruptDispatcher counter1(bus.getCounter(1, status), status);
  tQTM3CounterInterruptDispatcher counter2(bus.getCounter(2, status), status);
  tQTM3CounterInterruptDispatcher counter3(bus.getCounter(3, status), status);
  tQTM3DIInterruptDispatcher di(bus.getDI(status), status);
  tQTM3OutTimerInterruptDispatcher doTimer(status.isFatal() ? nullptr : &bus.getDO(status)->outTimer, status);
  tQTM3GeneralInterruptDispatcher general(bus.getBrdServices(status), status);
  // The index is the block's word in the pushed status: word 0 is AI, 1 the AO timer, 2 to 5 the
  // counters, 6 DI, 7 the DO timer and 10 the board services. Words 8 and 9 have no dispatcher.
  tQTM3BlockInterruptDispatcher* table[11] = {&ai, &aoTimer, &counter0, &counter1, &counter2, &counter3,
                                              &di, &doTimer, nullptr, nullptr, &general};
  for (uint32_t word = 0; word < 11; ++word) top.setBlockDispatcher(word, table[word], status);
  tNotingCallback onAI("ai in-timer source 6", report.callbacks);
  tNotingCallback onGeneral("brdservices source 0", report.callbacks);
  // Both callbacks are in place before the proxy is connected, so no interrupt can arrive without
  // them.
  if (tQTM3InterruptNotifier* n = status.isFatal() ? nullptr : ai.inTimer().notifier(6, status)) n->setCallbackA(&onAI);
  if (tQTM3InterruptNotifier* n = status.isFatal() ? nullptr : general.notifier(0, status)) n->setCallbackA(&onGeneral);
  proxy.addHandler(&top, 0, status);
  proxy.connect(status);
  if (!status.isFatal()) {
    uint8_t pushed[64] = {};
    report.words.assign(11, 0);
    report.words[0] = 1u << 6;
    report.words[10] = 1u << 0;
    // The words are packed low byte first, two bytes each: word 0 is 0x0040 and puts 0x40 in byte
    // 0, word 10 is 0x0001 and puts 0x01 in byte 20. The bytes after the 22 used stay zero.
    for (uint32_t i = 0; i < 11; ++i) {
      pushed[2 * i] = static_cast<uint8_t>(report.words[i]);
      pushed[2 * i + 1] = static_cast<uint8_t>(report.words[i] >> 8);
    }
    // Taken just before the interrupt is raised, so that the register accesses of the set-up are
    // left out of the report.
    size_t from = model.window().log().size();
    report.raised = true;
    report.claimed = model.raiseInterrupt({0}, pushed);
    std::vector<nSim::tSimRegisterWindow::tAccess> log = model.window().log();
    for (size_t k = from; k < log.size(); ++k) {
      // Reads are dropped. Writes to the control register are kept apart as bare values in their
      // order, and all other writes are decoded as acknowledges.
      if (!log[k].write) continue;
      if (log[k].offset == nLintelInterrupt::kControl) {
        report.controlWrites.push_back(log[k].value);
        continue;
      }
      tBusUpAccess access;
      access.write = true;
      access.offset = log[k].offset;
      access.width = log[k].width;
      access.value = log[k].value;
      decoder.decode(access);
      report.acknowledges.push_back(access);
    }
  }
  // A status of its own, so that a failure of the set-up is not handed to the teardown calls,
  // which run in either case.
  tStatus2 teardown;
  proxy.disconnect(teardown);
  proxy.removeHandler(&top, teardown);
  // A fatal set-up status is the one reported; otherwise the teardown's code is, so a failed
  // disconnect shows even after a served interrupt.
  report.status = status.isFatal() ? status.getCode() : teardown.getCode();
  return report;
}

}  // namespace

tBusUpReport runBusUp(const tBusUpOptions& options) {
  tBusUpReport report;
  report.model = options.model;
  report.traced = options.trace;

  std::unique_ptr<nSim::tLintelBridgeModel> model;
  nPlatformHarness::tPlatformDeviceStandIn simulatedDevice;
  tWatch watch;
  iPlatformDevice* device = &simulatedDevice;
  if (options.model) {
    model = std::make_unique<nSim::tLintelBridgeModel>();
    device = &model->device();
  } else if (options.trace) {
    // Set before the bus is constructed, since the block to watch is allocated during the
    // bring-up. The model needs no observer: its own window keeps a log.
    nPlatformHarness::setPageLockedObserver(&tWatch::observe, &watch);
  }

  const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
  tGUID guid{{0x00C0FFEE, 0, 0, 1}};
  tStatus2 status;
  tDecoder decoder;
  size_t teardownFrom = 0;
  {
    tModulePtr<tLintelQTM3Bus> bus(
        new tLintelQTM3Bus(options.model ? 0 : 1, device, tQTM3DescriptorList{descriptors, 1}, guid, status));
    // The code and its origin are copied straight after construction, so later calls that use the
    // same status do not change what is reported as the bring-up result.
    report.status = status.getCode();
    if (const iStatus2Implementation* impl = status.getImplementation()) {
      report.statusFile = impl->getFile() != nullptr ? impl->getFile() : "";
      report.statusComponent = impl->getComponent() != nullptr ? impl->getComponent() : "";
      report.statusLine = impl->getLine();
    }
    if (bus) {
      report.physicalAddress = bus->physicalAddress();
      report.windowSize = bus->windowSize();
      report.qtm3Offset = kQTM3InstanceDescriptor.qtm3Offset;
      decoder.qtm3Offset = report.qtm3Offset;
      if (const tBridgeBlock* bridge = bus->bridgeBlock()) {
        report.bridgeBlockSize = bridge->size;
        report.identity = nBridgeRegisters::read32(*bridge, 0x00);
        report.configuration = nBridgeRegisters::read32(*bridge, 0x0C);
      }
      for (uint32_t k = 0; k < kQTM3BlockKinds; ++k) {
        auto kind = static_cast<tQTM3Block>(k);
        tBusUpBlock block;
        block.kind = qtm3BlockName(kind);
        for (uint32_t j = 0; j < bus->blockCount(kind); ++j) {
          tMemoryMappedRegisterBus* view = bus->blockView(kind, j);
          // Reported relative to the QTM3 window; the decoder needs offsets in the whole window,
          // so the QTM3 offset is added again when the map is registered. Size and read-back
          // offset are overwritten by each instance, leaving those of the last.
          block.offsets.push_back(static_cast<uint32_t>(view->mappedBase() - bus->qtm3Base()));
          block.windowSize = static_cast<uint32_t>(view->windowSize());
          block.readBack = view->readBackOffset();
          // The instance number is added only when the kind has several blocks, so a single block
          // keeps its plain name in the trace.
          decoder.addMap(block.kind + (bus->blockCount(kind) > 1 ? std::to_string(j) : ""),
                         report.qtm3Offset + block.offsets.back(), *bus->blockMap(kind, j));
        }
        report.blocks.push_back(block);
      }
      report.dmaChannels = bus->dmaChannelCount();
      for (uint32_t i = 0; i < report.dmaChannels; ++i) {
        tLintelDMAChannel* channel = bus->getDMAChannel(i, status);
        report.dmaChannelBlockSize = channel->blockSize();
        // Unlike the block offsets, these count from the start of the whole mapped window, which
        // is also what the decoder expects.
        report.dmaChannelOffsets.push_back(static_cast<uint32_t>(channel->registers() - bus->mappedWindow()));
      }
      if (!report.dmaChannelOffsets.empty()) {
        decoder.firstChannel = report.dmaChannelOffsets[0];
        decoder.channelCount = report.dmaChannels;
        decoder.channelSize = report.dmaChannelBlockSize;
      }
      if (tStatusPushMemoryManager* manager = bus->statusPushManager(0)) {
        report.slots = manager->slotCount();
        report.wordsPerSlot = manager->wordsPerSlot();
        report.slotStride = manager->slotStride();
        report.statusPushBytes = manager->totalBytes();
      }
      if (tConfigPortHelper* ports = bus->configPortHelper()) {
        report.configPorts = ports->portCount();
        report.reportedConfigPorts = ports->reportedPortCount();
        report.windowAreaStart = ports->areaStart();
        report.windowAreaEnd = ports->areaEnd();
        report.windowPages = ports->pageCount();
        // These maps are registered without the QTM3 offset, as their constants already count from
        // the start of the window. The ports' registers lie 16 bytes apart, so port 2 starts 32
        // bytes after port 0.
        if (ports->blockMap() != nullptr) decoder.addMap("configport", nConfigPort::kBlockBase, *ports->blockMap());
        for (uint8_t p = 0; p < ports->portCount(); ++p) {
          if (ports->spi(p) != nullptr)
            decoder.addMap("port" + std::to_string(p) + ".spi", nConfigPort::kPortRegisters + 16 * p, *ports->spi(p));
        }
      }
      if (tLintelInterruptController* controller = bus->interruptController()) {
        report.pushBlockAddress = controller->unit().pushDeviceAddress();
        report.claimMode = controller->unit().claimMode();
      }
    }
    // Needs the live bus and a filled decoder, so it comes after the walk and before the scope
    // ends. Without the model, or after a fatal status, the report keeps raised at its default.
    if (bus && model && !status.isFatal()) report.interrupt = raiseOneInterrupt(*bus, *model, decoder);
    // Marked after the interrupt, whose own disconnect therefore counts as part of the run; only
    // what the bus does while being destroyed is shown as teardown.
    teardownFrom = model ? model->window().log().size() : watch.window.log().size();
  }
  report.tornDown = true;
  // The observer holds a pointer to the local watch and must be cleared before this function
  // returns.
  nPlatformHarness::setPageLockedObserver(nullptr, nullptr);
  // Counted once the bus is gone, so anything above zero was acquired during the run and not given
  // back.
  report.leakedBarResources = static_cast<uint32_t>(device == &simulatedDevice ? simulatedDevice.barResourcesHeld()
                                                                                : model->device().barResourcesHeld());
  if (options.trace) {
    if (model) {
      appendTrace(report, model->window().log(), teardownFrom, decoder);
    } else {
      appendTrace(report, watch.window.log(), teardownFrom, decoder);
    }
  }
  return report;
}

// Prints from the report alone, with no access to the bus, which no longer exists by then.
void printBusUpReport(const tBusUpReport& r, const std::string& board, FILE* out) {
  std::fprintf(out, "bus-up: %s, %s\n", board.c_str(),
               r.model ? "over the bridge model" : "in the module's simulated mode");
  if (r.status != 0) std::fprintf(out, "  bring-up status %d (%s)\n", r.status, r.statusFile.c_str());
  // Where the host placed the window changes from run to run: not shown.
  std::fprintf(out, "  window        0x%X bytes, QTM3 at +0x%X\n", r.windowSize, r.qtm3Offset);
  std::fprintf(out, "  bridge        identity 0x%08X, configuration 0x%08X, register block 0x%X bytes\n", r.identity,
               r.configuration, r.bridgeBlockSize);
  std::fprintf(out, "  blocks        (offsets in the QTM3 window)\n");
  for (const tBusUpBlock& b : r.blocks) {
    std::fprintf(out, "    %-15s %2zu", b.kind.c_str(), b.offsets.size());
    for (uint32_t offset : b.offsets) std::fprintf(out, " 0x%X", offset);
    // A kind with no blocks has no window size or read-back offset to show; its line ends after
    // the count 0.
    if (!b.offsets.empty()) std::fprintf(out, "  (0x%X bytes, read-back 0x%X)", b.windowSize, b.readBack);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "  DMA channels  %u of 0x%" PRIX64 " bytes at bridge", r.dmaChannels, r.dmaChannelBlockSize);
  for (uint32_t offset : r.dmaChannelOffsets) std::fprintf(out, " 0x%X", offset);
  std::fprintf(out, "\n");
  std::fprintf(out, "  status push   %u slots x %u words, stride %u words, %u bytes\n", r.slots, r.wordsPerSlot,
               r.slotStride, r.statusPushBytes);
  std::fprintf(out, "  config ports  %u (the bridge reports %u), window area 0x%X..0x%X, %u pages\n", r.configPorts,
               r.reportedConfigPorts, r.windowAreaStart, r.windowAreaEnd, r.windowPages);
  std::fprintf(out, "  interrupts    push block at device address 0x%" PRIX64 ", claim mode %u\n", r.pushBlockAddress,
               r.claimMode);
  // Printed only if the interrupt was really raised, which requires the bridge model.
  if (r.interrupt.raised) {
    const tBusUpInterrupt& irq = r.interrupt;
    std::fprintf(out, "  interrupt     raised on the model with block words");
    for (uint16_t word : irq.words) std::fprintf(out, " %04X", word);
    std::fprintf(out, ": %s, %zu callback(s), status %d\n", irq.claimed ? "claimed" : "not claimed",
                 irq.callbacks.size(), irq.status);
    for (const tBusUpCallback& c : irq.callbacks) {
      std::fprintf(out, "    callback    %s at IRQL %u\n", c.source.c_str(), c.irql);
    }
    // Widths are stored in bytes and printed in bits, so a 4-byte write appears as W32.
    for (const tBusUpAccess& a : irq.acknowledges)
      std::fprintf(out, "    acknowledge W%u 0x%05X = 0x%08" PRIX64 " %s%s%s\n", a.width * 8, a.offset, a.value,
                   a.where.c_str(), a.fields.empty() ? "" : "  ", a.fields.c_str());
    std::fprintf(out, "    0x5C        ");
    for (uint64_t value : irq.controlWrites) std::fprintf(out, " 0x%08" PRIX64, value);
    std::fprintf(out, "  (claimed, finished, done)\n");
  }
  if (r.traced) {
    std::fprintf(out, "  trace         %zu register accesses\n", r.trace.size());
    // Puts the marker once, before the first teardown access; a teardown that touched no register
    // prints none.
    bool inTeardown = false;
    for (const tBusUpAccess& a : r.trace) {
      if (a.teardown && !inTeardown) {
        std::fprintf(out, "  -- teardown\n");
        inTeardown = true;
      }
      std::fprintf(out, "    %s%-2u 0x%05X = 0x%-16" PRIX64 " %s%s%s\n", a.write ? "W" : "R", a.width * 8, a.offset,
                   a.value, a.where.c_str(), a.fields.empty() ? "" : "  ", a.fields.c_str());
    }
  }
  std::fprintf(out, "torn down; status %d; BAR resources still held: %u\n", r.status, r.leakedBarResources);
}

namespace {

class tBusUpCommand final : public tCommand {
 public:
  const char* name() const override { return "bus-up"; }
  const char* description() const override {
    return "bring up the board's QTM3 bus (a bridge board's over the bridge model), report what was built, tear "
           "it down";
  }
  void addOptions(CLI::App& command) override {
    command.add_flag("--model", _options.model,
                     "the simulated board over the behavioural bridge model (a bridge board always runs over it)");
  }
  tOutcome run(tContext& context) override {
    // The board decides: a bridge board's bus runs over the bridge model; a
    // USB board has no QTM3 bus to bring up.
    switch (boardBus(*context.board)) {
      case tBoardBus::kUsb:
        return refuseBoard(*context.board, name(), "a USB board has no QTM3 bus (its pieces are remote)", "busUp",
                           __LINE__);
      // Overrides the flag, so a bridge board gets the model even without --model; only a
      // simulated board leaves the choice to the user.
      case tBoardBus::kBridge: _options.model = true; break;
      case tBoardBus::kSimulated: break;
    }
    _options.trace = context.trace;
    context.tracePrinted = context.trace;
    // The report is printed before any check, so a failed run still shows how far it came. The
    // checks then go in order: bring-up, interrupt, leaked resources; the first that fails decides
    // the outcome.
    tBusUpReport report = runBusUp(_options);
    printBusUpReport(report, boardTitle(*context.board), stdout);
    // Only negative codes fail the command; a positive status is printed and the run continues.
    if (report.status < 0) {
      tHostError error;
      error.code = report.status;
      error.source = sourceText(report.statusComponent.c_str(), report.statusFile.c_str(), report.statusLine);
      error.what = "the bus of board " + context.board->name + " did not come up";
      return tOutcome::failed(std::move(error));
    }
    // An interrupt never raised is no failure. One that was not claimed but has status 0 carries
    // no error code of its own and is reported as kErrNotAllowed.
    if (report.interrupt.raised && (!report.interrupt.claimed || report.interrupt.status < 0)) {
      return tOutcome::failed(hostError(report.interrupt.status < 0 ? report.interrupt.status : kErrNotAllowed,
                                        "busUp", __LINE__, "the interrupt raised on the model was not served"));
    }
    if (report.leakedBarResources != 0) {
      return tOutcome::failed(hostError(kErrNotAllowed, "busUp", __LINE__,
                                        std::to_string(report.leakedBarResources) +
                                            " BAR resources still held after teardown"));
    }
    return tOutcome::done();
  }

 private:
  tBusUpOptions _options;
};

// Defined before the registration: objects in one source file are initialized in order, so the
// command is constructed by the time it is registered.
tBusUpCommand gBusUpCommand;
tCommandRegistration gRegistration(gBusUpCommand);

}  // namespace
}  // namespace nVqtess
