// regs BLOCK: one register block's map as it stands after reset, register by
// register and field by field, then its first flush (what a flush writes
// before anything was programmed); "regs list" names the blocks. The map
// runs over a simulated window, so --trace shows what reset and the flush
// put on the bus.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "../command.h"
#include "qtm3/engine/registerBus.h"
#include "qtm3/engine/registerMap.h"
#include "regdump.h"
#include "regmapCatalog.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "regs";

bool sameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// A configuration port whose window is the simulated one: the maps behind
// it reach the same bus as every other map here.
class tSimulatedPort final : public iRegisterBusHolder {
 public:
  explicit tSimulatedPort(iRegisterBus& bus) : _bus(bus) {}
  iRegisterBus* holderBus() override { return &_bus; }
  bool holderIsSimulated() override { return false; }

 private:
  iRegisterBus& _bus;
};

// The map and each block embedded in it, in that order; `summary` gets the
// register writes each flush made.
bool flushBlocks(tRegisterMap& map, const nSim::tSimRegisterWindow& window, tStatus2* status, std::string& summary) {
  const size_t before = window.writes().size();
  map.flushAll(status);
  if (status->isFatal()) return false;
  summary += (summary.empty() ? "" : ", ") + std::string(map.layout().name) + " " +
             std::to_string(window.writes().size() - before) + " writes";
  for (uint32_t e = 0; e < map.embeddedCount(); ++e) {
    tRegisterMap* block = map.embedded(e);
    if (block != nullptr && !flushBlocks(*block, window, status, summary)) return false;
  }
  return true;
}

// The family whose boards alone have this board map; null for the QTM3 and
// bridge blocks and for the maps the families share.
const char* familyOfMap(const nRegDump::tCatalogEntry& entry) {
  struct tOwner {
    const char* className;
    const char* family;
  };
  static constexpr tOwner kOwners[] = {
      {"tQuartz", "Quartz"}, {"tJasper", "Jasper"}, {"tGarnet", "Garnet"},
      {"tBerylBoardMap", "Beryl"}, {"tBerylSyeoRegMap", "Beryl"},
  };
  for (const tOwner& owner : kOwners) {
    if (std::string(entry.className) == owner.className) return owner.family;
  }
  return nullptr;
}

class tRegsCommand final : public tCommand {
 public:
  const char* name() const override { return "regs"; }
  const char* description() const override {
    return "print a register map (a QTM3 or bridge block, or a board map) after reset, field by field, and flush "
           "it once (BLOCK \"list\" names them all)";
  }

  void addOptions(CLI::App& command) override {
    command.add_option("BLOCK", _block, "the block, by name or map class (case does not matter)")->required();
  }

  tOutcome run(tContext& context) override {
    const tBoard& board = *context.board;
    if (boardBus(board) == tBoardBus::kUsb) {
      return refuseBoard(board, name(), "its registers are remote, and regs prints the bridge boards' maps", kSource,
                         __LINE__);
    }
    if (_block == "list") {
      std::printf("QTM3 and bridge blocks:\n");
      for (size_t i = 0; i < nRegDump::kCatalogSize; ++i) std::printf("  %s\n", nRegDump::kCatalog[i].block);
      std::printf("board maps:\n");
      for (size_t i = 0; i < nRegDump::kBoardCatalogSize; ++i) {
        const nRegDump::tCatalogEntry& entry = nRegDump::kBoardCatalog[i];
        const char* owner = familyOfMap(entry);
        if (owner == nullptr) std::printf("  %s\n", entry.block);
        if (owner != nullptr) std::printf("  %-14s(%s boards)\n", entry.block, owner);
      }
      return tOutcome::done();
    }
    const nRegDump::tCatalogEntry* entry = nullptr;
    for (size_t i = 0; i < nRegDump::catalogSize(); ++i) {
      const nRegDump::tCatalogEntry& candidate = *nRegDump::catalogEntry(i);
      if (sameName(_block, candidate.block) || sameName(_block, candidate.className)) entry = &candidate;
    }
    if (entry == nullptr) {
      return tOutcome::refused(hostError(kErrIndexOutOfRange, kSource, __LINE__,
                                         "no register block " + quoteText(_block) + " (vqtess regs list)"));
    }
    // A family's own map is printed for a board of that family (or the
    // simulated board, which stands for each).
    const char* owner = familyOfMap(*entry);
    if (owner != nullptr && boardBus(board) == tBoardBus::kBridge && std::string(boardFamily(board)) != owner) {
      return refuseBoard(board, name(), std::string("the ") + entry->block + " map is " + aBoardOf(owner) + "'s",
                         kSource, __LINE__);
    }
    std::printf("%s map of %s, over a simulated window\n", entry->className, boardTitle(board).c_str());

    nSim::tSimRegisterWindow& window = context.traffic.openWindow(entry->windowSize, std::string(entry->block) + " block");
    tStatus2 status;
    tMemoryMappedRegisterBus bus(window.base(), entry->windowSize, 0, &status);
    tSimulatedPort port(bus);
    std::unique_ptr<tRegisterMap> map(entry->make(&bus, &port, &status));
    if (map == nullptr || status.isFatal()) {
      return tOutcome::failed(status, std::string("the map of block ") + entry->block + " could not be built");
    }
    context.traffic.describe(window, *map);
    printRegisterMapState(*map, stdout);

    std::string summary;
    const bool flushed = flushBlocks(*map, window, &status, summary);
    std::printf("\nfirst flush: %s\n", summary.empty() ? "nothing written" : summary.c_str());
    if (!flushed) return tOutcome::failed(status, std::string("the first flush of ") + entry->className);
    return tOutcome::done();
  }

 private:
  std::string _block;
};

tRegsCommand gRegsCommand;
tCommandRegistration gRegistration(gRegsCommand);

}  // namespace
}  // namespace nVqtess
