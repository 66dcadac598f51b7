// topo: a routing topography as the module carries it and the routing
// module reads it: its class and registrar, the sizes of its two streams
// compressed and inflated, its vertices, routes and terminal sets; --dump
// adds every vertex and route of the inflated graph. Without NAME the
// board's (the topography its product record's registrar is bound to);
// `list` gives all twelve, one a line.
#include <cstdio>
#include <cstring>
#include <string>

#include "../command.h"
#include "../host.h"
#include "caps/tProductCapsRecord.h"
#include "drivers/routing/routableRegistrars.h"
#include "objects/tClass.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "topo";

using nVQTESSL100::kRegistrarTopographies;
using nVQTESSL100::tRegistrarTopography;
using nVQTESSL100::tTopographyData;

// By class name, its namespace alone, or the registrar's name.
const tRegistrarTopography* find(const std::string& name) {
  // The table is scanned in order and the first match wins, so a name that fits two entries gives
  // the earlier one. When a class name has no "::", find returns npos and substr keeps the whole
  // name.
  for (const tRegistrarTopography& entry : kRegistrarTopographies) {
    const std::string className = entry.topography->className;
    if (name == className || name == className.substr(0, className.find("::")) || name == entry.registrar)
      return &entry;
  }
  return nullptr;
}

// A tag with a zero top byte prints as a decimal number, any other as four characters in quotes,
// highest byte first. So 0x41424344 gives 'ABCD', while 0x00414243 falls below the limit and gives
// 4276803.
std::string tagText(uint32_t tag) {
  if (tag < 0x01000000u) return std::to_string(tag);
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>((tag >> shift) & 0xFF));
  return text + "'";
}

// Prints one line for `list` from the static table alone, so it needs no loaded module and no
// inflated graph.
void printSizes(const tRegistrarTopography& entry) {
  const tTopographyData& data = *entry.topography;
  std::printf("%-38s %-54s graph %5zu -> %6u  components %5zu -> %6u  table %u\n", data.className, entry.registrar,
              data.graph.size(), data.graphInflatedSize, data.components.size(), data.componentsInflatedSize,
              static_cast<unsigned>(data.componentTable.size()));
}

// Sizes, registrar and set names come from the static entry, vertices and routes from the inflated
// graph. The graph belongs to the topography object, so run calls this between acquire and
// release.
void printGraph(const tRegistrarTopography& entry, const nVQTOV210::tTopographyInformation& graph, bool dump) {
  const tTopographyData& data = *entry.topography;
  std::printf("topography %s\n  registrar %s\n", data.className, entry.registrar);
  std::printf("  graph: %zu bytes compressed, %u inflated\n", data.graph.size(), data.graphInflatedSize);
  std::printf("  components: %zu bytes compressed, %u inflated, table of %zu entries, %u records over %zu routables\n",
              data.components.size(), data.componentsInflatedSize, data.componentTable.size(),
              nVQTESSL100::recordsReached(data.slices), data.slices.size());
  std::printf("  vertices %u, routes %u\n", graph.vertexCount, graph.edgeCount);
  std::printf("  terminal sets (bit name: vertices):\n");
  for (uint32_t bit = 0; bit < nVQTESSL100::kTerminalSetNameCount; ++bit) {
    // Unused bits carry a marker text in place of a name. The texts are compared, not the
    // pointers, and a bit with the marker gets no line.
    if (std::strcmp(data.terminalSets[bit], nVQTESSL100::kNotATerminalSet) == 0) continue;
    uint32_t count = 0;
    // A vertex stores the number of one set, not a mask, so it counts towards at most one line. A
    // named set that no vertex uses still prints, with 0.
    for (uint32_t v = 0; v < graph.vertexCount; ++v) count += graph.vertices[v].terminalSet == bit ? 1 : 0;
    std::printf("    %2u %-14s %u\n", bit, data.terminalSets[bit], count);
  }
  if (!dump) return;
  std::printf("  vertices:\n");
  for (uint32_t v = 0; v < graph.vertexCount; ++v) {
    const nVQTOV210::tTopographyVertex& vertex = graph.vertices[v];
    // The no-set value has to be tested before the lookup, because it is not an index into the
    // name table.
    std::printf("    %3u %-24s set %-14s tag %s\n", v, vertex.name,
                vertex.terminalSet == nVQTOV210::kNoTerminalSet ? "-" : data.terminalSets[vertex.terminalSet],
                tagText(vertex.tag).c_str());
  }
  std::printf("  routes:\n");
  for (uint32_t e = 0; e < graph.edgeCount; ++e) {
    // Routes hold vertex numbers, so both end names are looked up in the same graph's vertex
    // array.
    const nVQTOV210::tTopographyEdge& edge = graph.edges[e];
    std::printf("    %-24s -> %-24s place %2u record %u\n", graph.vertices[edge.from].name, graph.vertices[edge.to].name,
                edge.place, edge.record);
  }
}

// Resolves a name to a table entry, then has the loaded module build and inflate that topography.
// The table supplies the names and compressed sizes, the module the graph.
class tTopoCommand final : public tCommand {
 public:
  const char* name() const override { return "topo"; }
  const char* description() const override {
    return "a routing topography: class, registrar, stream sizes, vertices, routes and terminal sets";
  }
  void addOptions(CLI::App& command) override {
    command.add_option("NAME", _name,
                       "a topography (class name, its namespace, or its registrar), or list; default: the board's");
    command.add_flag("--dump", _dump, "every vertex and route of the inflated graph");
  }

  tOutcome run(tContext& context) override {
    // Answered before the board or the module is touched, so listing works whatever the board's
    // product record holds.
    if (_name == "list") {
      std::printf("routing topographies (%zu):\n", std::size(kRegistrarTopographies));
      for (const tRegistrarTopography& entry : kRegistrarTopographies) printSizes(entry);
      return tOutcome::done();
    }
    std::string wanted = _name;
    if (wanted.empty()) {
      const tRoutingRecord* routing = context.board->product->routing;
      if (routing == nullptr || routing->registrarClass == nullptr)
        return refuseBoard(*context.board, name(), "its product record names no routable registrar", kSource,
                           __LINE__);
      wanted = routing->registrarClass;
      // The table's registrar names are matched whole, so a record's bare class name gets the
      // namespace first: tX becomes nVQTESSL100::tX. A name that already has "::" is left as it
      // is.
      if (wanted.find("::") == std::string::npos) wanted = "nVQTESSL100::" + wanted;
    }
    const tRegistrarTopography* entry = find(wanted);
    if (entry == nullptr)
      return tOutcome::refused(
          hostError(kErrInvalidArgument, kSource, __LINE__, "no routing topography " + quoteText(wanted)));

    // The topography's class and locks are the loaded module's.
    tModuleHost host(context.boards.boards());
    host.load();
    if (!host.loaded()) return tOutcome::failed(hostError(kErrSystemError, kSource, __LINE__, "the module did not load"));
    int32_t code = 0;
    // From here each step runs only if the one before gave an object, and code carries the
    // module's status along. A failure at any step leaves graph null, which is the one thing
    // tested at the end.
    tClass* type = tClass::forName(entry->topography->className, code);
    tObject* object = type == nullptr ? nullptr : type->newInstance(code);
    auto* topography = objectCast<nVQTOV230::iReferenceCountingTopography>(object);
    if (topography != nullptr) topography->acquire(code);
    const nVQTOV210::tTopographyInformation* graph =
        topography == nullptr ? nullptr : topography->getTopographyInformation();
    if (graph != nullptr) printGraph(*entry, *graph, _dump);
    // Clean-up reports into its own variable, so that it cannot overwrite the code of the failure
    // returned below.
    int32_t released = 0;
    if (graph != nullptr) topography->release(released);
    // The order matters: the graph is printed first, then the reference is released, the instance
    // deleted through its class, and only then the module unloaded, since class and object are
    // both the module's.
    if (object != nullptr) type->deleteInstance(object, released);
    host.unload();
    // After the unload graph is only compared with null, never followed. If the module left no
    // negative code, kErrMissingObject stands in, so a missing graph never comes out as a success
    // code.
    if (graph == nullptr)
      return tOutcome::failed(hostError(code < 0 ? code : kErrMissingObject, kSource, __LINE__,
                                        std::string("the topography did not inflate: ") + entry->topography->className));
    return tOutcome::done();
  }

 private:
  // Empty means that no NAME was given, which makes run take the board's own registrar.
  std::string _name;
  bool _dump = false;
};

// Must stay above the registration: objects in one source file are constructed in order, and the
// registration is handed this command.
tTopoCommand gTopoCommand;
tCommandRegistration gRegistration(gTopoCommand);

}  // namespace
}  // namespace nVqtess
