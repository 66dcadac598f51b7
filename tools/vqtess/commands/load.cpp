// load: the module's load as the stack runs it, then its unload: package
// events, version, boards, what the initializer table built (classes,
// resource-type names, locks), and the undo order.
#include <cstdio>

#include "../command.h"
#include "../host.h"
#include "caps/tCapsList.h"
#include "hob/module.h"
#include "objects/tClass.h"
#include "package/windows/clientPkgExportDriver.h"
#include "package/windows/moduleLifetime.h"
#include "package/windows/version.h"
#include "registry/resourceTypeNames.h"
#include "support/deviceTree.h"
#include "support/status.h"

namespace nVqtess {
namespace {

// Takes the module through one load and one unload and prints what each half did. run() builds a
// host from the context's boards, prints the boards and loads; a load that fails ends there as an
// outcome naming the initializer that stopped it. After a good load the version, classes and
// resource-type names are read while the module is still up, and only then comes the unload with
// its undo list. The harness's package event list spans both halves, so run() remembers its length
// and printEvents starts from a given index.
void printEvents(size_t from) {
  const auto& events = nPlatformHarness::tHobModuleControl::packageEvents();
  for (size_t i = from; i < events.size(); ++i) {
    std::printf("package event %u: %s, %s, entry %s\n", events[i].event, events[i].moduleFile.c_str(),
                events[i].buildLine.c_str(), events[i].entryName.c_str());
  }
}

// The board --board selects is marked with '*'.
void printBoards(const tBoardList& boards, const tBoard* selected) {
  std::printf("boards in the device tree (%zu):\n", boards.size());
  for (const tBoard& board : boards.boards()) {
    int32_t code = 0;
    // The lookup's status is dropped on purpose of the printout: a null result or a record other
    // than the board's own both show up as the suffix at the end of the line.
    const tProductCapsRecord* found = tCapsList::findForDevice(board.node, tStatusRef::of(code));
    // The mark compares addresses, so `selected` has to point into this same list; a copy of a
    // board would never be marked, and null marks none.
    std::printf("%c %-8s node %-3u %-28s product 0x%08X  %-4s  serial 0x%08X%s\n", &board == selected ? '*' : ' ',
                board.name.c_str(), board.node, board.product->modelName, board.product->productId,
                busKindName(board.product->busKind()), board.serial,
                found == board.product ? "" : "  (not found by the module)");
  }
}

class tLoadCommand final : public tCommand {
 public:
  const char* name() const override { return "load"; }
  const char* description() const override {
    return "load the module (package events, version, registered classes and names), then unload it";
  }

  tOutcome run(tContext& context) override {
    tModuleHost host(context.boards.boards());
    printBoards(context.boards, context.board);
    const NTSTATUS status = host.load();
    // Printed before the status is looked at, so that a failed load still shows the events it got
    // as far as.
    printEvents(0);
    if (!NT_SUCCESS(status)) {
      // A kernel status: its module code, and the initializer entry that
      // could not be built (its place in the table stands for the line).
      char what[160];
      std::snprintf(what, sizeof what, "DllInitialize answered 0x%08X", static_cast<unsigned>(status));
      std::string text = what;
      uint32_t entry = 0;
      if (host.failed() != nullptr) {
        text += std::string(" at ") + initializerKindName(host.failed()->kind) + " " + host.failed()->name;
        // One past the initializers already built: with 5 built, the failing one is entry 6. It
        // stays 0 when the host names no failed initializer.
        entry = static_cast<uint32_t>(host.built().size() + 1);
      }
      return tOutcome::failed(tHostError{npingpong::translatedCode(status),
                                         sourceText(kModuleComponent, "staticInitializerTable", entry), text});
    }

    int32_t ignored = 0;
    char current[tSSVersion::kTextSize];
    char oldest[tSSVersion::kTextSize];
    nVQTESSL100::getCurrentVersion(ignored).toString(current);
    nVQTESSL100::getOldestCompatibleVersion(ignored).toString(oldest);
    std::printf("loaded %s, version %s (compatible back to %s), %zu initializers, %u user(s)\n", kModuleFileName,
                current, oldest, host.built().size(), initializerCount());

    std::printf("registered classes (%u):\n", nPlatformHarness::brokerClassCount());
    // The lambda captures nothing, which lets it convert to a plain function pointer; its context
    // argument is unused, hence the null.
    nPlatformHarness::forEachBrokerClass(
        [](const tClass& entry, void*) { std::printf("  %s\n", entry.getName()); }, nullptr);
    std::printf("resource-type names (%u):\n", static_cast<unsigned>(kResourceTypeCount));
    for (uint32_t t = 0; t < kResourceTypeCount; ++t) {
      std::printf("  %s\n", resourceTypeNameOf(static_cast<tResourceType>(t)).c_str());
    }

    // Taken before the unload so that its events can be told from the load's: if 3 are present now
    // and the unload adds 2, the last call prints indexes 3 and 4.
    const size_t eventsBefore = nPlatformHarness::tHobModuleControl::packageEvents().size();
    host.unload();
    std::printf("unloaded; undone in this order (%zu):\n", host.undone().size());
    for (size_t i = 0; i < host.undone().size(); ++i) {
      const tInitializerEntry& entry = *host.undone()[i];
      std::printf("  %3zu  %-20s %s\n", i + 1, initializerKindName(entry.kind), entry.name);
    }
    printEvents(eventsBefore);
    return tOutcome::done();
  }
};

tLoadCommand gLoadCommand;
// Has to stay below gLoadCommand: objects of one source file are constructed in order of
// definition, so the command exists before it is registered.
tCommandRegistration gRegistration(gLoadCommand);

}  // namespace
}  // namespace nVqtess
