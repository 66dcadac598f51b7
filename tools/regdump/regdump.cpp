/*
 * Prints a register map as a table, either one already built by the caller or one built here from
 * the catalog by block name. For a catalog block, printRegisterMap finds the entry, makes the map
 * over zeroed memory with a holder that has no bus, and passes it to printMap.
 * printRegisterMapState enters at printMap directly. printMap writes a row per register and a row
 * per field with a mask, then calls itself for the embedded maps. Values come from the soft
 * copies, so printing does not read through the bus here.
 */
#include "regdump.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qtm3/engine/registerBus.h"
#include "qtm3/engine/registerMap.h"
#include "regmapCatalog.h"

namespace {

const char* kindName(tRegisterKind kind) {
  switch (kind) {
    case tRegisterKind::readWrite:
      return "read/write";
    case tRegisterKind::writeOnly:
      return "write-only";
    case tRegisterKind::readOnly:
      return "read-only";
    case tRegisterKind::strobe:
      return "strobe";
    case tRegisterKind::directReadWrite:
      return "direct r/w";
    case tRegisterKind::directRead:
      return "direct read";
  }
  // Reached just for a value outside the enumerators; without a default label the compiler can
  // still warn about a new kind that has no case.
  return "?";
}

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    // The casts matter because tolower is undefined for a negative char other than EOF.
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  // The loop ends with the shorter name, so this is true only if both ended together: "ai" against
  // "aim" compares '\0' with 'm' and fails.
  return *a == *b;
}

void printBits(const tFieldLayout& field, FILE* out) {
  unsigned lo = field.shift;
  // The mask must not be 0, for which __builtin_clzll is undefined; printMap skips such fields
  // first. A mask of 0xF0 has 56 leading zeros, so hi is 63 - 56 = 7, and with shift 4 the text is
  // "bits 4..7".
  unsigned hi = 63 - static_cast<unsigned>(__builtin_clzll(field.mask));
  char text[16];
  if (lo == hi) {
    std::snprintf(text, sizeof text, "bit %u", lo);
  } else {
    std::snprintf(text, sizeof text, "bits %u..%u", lo, hi);
  }
  std::fprintf(out, "%-12s", text);
}

// A null member marks the outermost map, whose heading gives the window size. An embedded map is
// headed by its member name and base instead.
void printMap(const tRegisterMap& map, const char* member, FILE* out) {
  const tMapLayout& layout = map.layout();
  if (member == nullptr) {
    std::fprintf(out, "%s: %" PRIu32 " registers, window 0x%" PRIX32 "\n", layout.name, layout.registerCount,
                 layout.windowSize);
  } else {
    std::fprintf(out, "%s (%s) at 0x%" PRIX32 ": %" PRIu32 " registers\n", layout.name, member, map.base(),
                 layout.registerCount);
  }
  std::fprintf(out, "  %3s  %-16s %-6s %5s  %-11s  %-18s  %s\n", "id", "register", "offset", "width", "kind",
               "soft copy", "dirty");
  for (uint32_t id = 0; id < layout.registerCount; ++id) {
    const tRegisterLayout& reg = layout.registers[id];
    tMapRegister* object = map.registerById(id);
    char name[40];
    if (reg.group != 0) {
      std::snprintf(name, sizeof name, "%s[%u]", reg.className, static_cast<unsigned>(reg.element));
    } else {
      std::snprintf(name, sizeof name, "%s", reg.className);
    }
    char soft[24] = "-";
    bool hasSoft = object != nullptr && object->hasSoftCopy();
    if (hasSoft) {
      // One hexadecimal digit stands for four bits, so a 16-bit register is padded to 4 digits.
      // Even 64 bits need 2 + 16 characters and the terminator, which fits the buffer.
      int digits = reg.width / 4;
      std::snprintf(soft, sizeof soft, "0x%0*" PRIX64, digits, object->softValue());
    }
    // The offset shown includes the map's base, so rows of an embedded map give their place in the
    // whole window. The dirty column is "-" for a read-only register or one without a soft copy.
    std::fprintf(out, "  %3" PRIu32 "  %-16s 0x%04" PRIX32 " %5u  %-11s  %-18s  %s\n", id, name, map.base() + reg.offset,
                 static_cast<unsigned>(reg.width), kindName(reg.kind), soft,
                 hasSoft && reg.kind != tRegisterKind::readOnly ? (map.dirtyByte(id) ? "1" : "0") : "-");
    // Field ids count from 1 here; entry 0 of the layout is passed over.
    for (uint32_t f = 1; f < reg.fieldCount; ++f) {
      const tFieldLayout& field = reg.fields[f];
      if (field.mask == 0) continue;
      std::fprintf(out, "         ");
      if (field.name != nullptr) {
        std::fprintf(out, "%-10s", field.name);
      } else {
        std::fprintf(out, "field %-4" PRIu32, f);
      }
      printBits(field, out);
      if (hasSoft) {
        // Cuts the field out and moves it to bit 0: a soft value of 0x0103 with mask 0x0100 and
        // shift 8 prints 0x1.
        std::fprintf(out, " = 0x%" PRIX64 "\n", (object->softValue() & field.mask) >> field.shift);
      } else {
        std::fprintf(out, " = -\n");
      }
    }
  }
  for (uint32_t e = 0; e < map.embeddedCount(); ++e) {
    std::fprintf(out, "\n");
    printMap(*map.embedded(e), layout.embedded[e].member, out);
  }
}

// Stands in for a configuration port with no device behind it.
class tNoHardwareHolder final : public iRegisterBusHolder {
 public:
  iRegisterBus* holderBus() override { return nullptr; }
  bool holderIsSimulated() override { return true; }
};

}  // namespace

size_t registerMapBlockCount() { return nRegDump::catalogSize(); }

const char* registerMapBlockName(size_t index) {
  const nRegDump::tCatalogEntry* entry = nRegDump::catalogEntry(index);
  return entry != nullptr ? entry->block : nullptr;
}

void printRegisterMapState(const tRegisterMap& map, FILE* out) { printMap(map, nullptr, out); }

int printRegisterMap(const char* block, FILE* out) {
  if (block == nullptr || out == nullptr) return 1;
  const nRegDump::tCatalogEntry* entry = nullptr;
  for (size_t i = 0; i < nRegDump::catalogSize(); ++i) {
    const nRegDump::tCatalogEntry& candidate = *nRegDump::catalogEntry(i);
    // Either name selects the entry. The scan runs on after a match, so of two matching entries
    // the later one is used.
    if (sameName(block, candidate.block) || sameName(block, candidate.className)) entry = &candidate;
  }
  if (entry == nullptr) return 1;

  // A window of plain memory: the map is built and reset without any model
  // behind it, exactly as it stands before its first flush.
  std::unique_ptr<uint8_t[]> memory(new uint8_t[entry->windowSize + 8]());
  tStatus2 status;
  tMemoryMappedRegisterBus bus(memory.get(), entry->windowSize, 0, &status);
  tNoHardwareHolder holder;
  // Declared last so that it is destroyed first, while the bus, the holder and the memory it was
  // built over still exist.
  std::unique_ptr<tRegisterMap> map(entry->make(&bus, &holder, &status));
  if (map == nullptr || status.isFatal()) {
    char text[200];
    status.toString(text, sizeof text);
    std::fprintf(out, "%s: the map could not be built (%s)\n", entry->className, text);
    return 2;
  }
  printMap(*map, nullptr, out);
  return 0;
}
