/*
 * Turns the accesses logged by simulated register windows into readable lines. A caller opens a
 * window, then describes register maps for it, which files each register under its offset in that
 * window. When the lines are asked for, each logged access is matched by offset, direction and
 * width, and printed with its value and nonzero fields. Names are kept per window, so one offset
 * may mean different registers in two windows. The names point at the maps' register layouts,
 * which must therefore still exist when the log is decoded.
 */
#include "registerTraffic.h"

#include <cinttypes>
#include <cstdio>

#include "qtm3/engine/registerMap.h"

namespace nVqtess {
namespace {

// A kind that neither test excludes counts as both readable and writable, so a new one-way kind
// must be added to the matching test.
bool readable(tRegisterKind kind) { return kind != tRegisterKind::writeOnly && kind != tRegisterKind::strobe; }
bool writable(tRegisterKind kind) { return kind != tRegisterKind::readOnly && kind != tRegisterKind::directRead; }

}  // namespace

std::string registerName(const std::string& map, const tRegisterLayout& layout) {
  // Appended piece by piece: gcc 12 at -O3 takes the chain of temporaries
  // of `map + "." + ...` for overlapping copies and warns (-Wrestrict).
  std::string name = map;
  name.append(".").append(layout.className);
  if (layout.group != 0) name.append("[").append(std::to_string(layout.element)).append("]");
  return name;
}

std::string registerFieldsText(const tRegisterLayout& layout, uint64_t value) {
  std::string text;
  // Entry 0 of the field table is skipped, and the index shown for an unnamed field is its place
  // in that table.
  for (uint32_t f = 1; f < layout.fieldCount; ++f) {
    const tFieldLayout& field = layout.fields[f];
    if (field.mask == 0) continue;
    // With mask 0xF0 and shift 4, the value 0x35 gives 0x3.
    const uint64_t v = (value & field.mask) >> field.shift;
    if (v == 0) continue;
    char part[64];
    if (field.name != nullptr) {
      std::snprintf(part, sizeof part, "%s=0x%" PRIX64, field.name, v);
    } else {
      std::snprintf(part, sizeof part, "field %" PRIu32 "=0x%" PRIX64, f, v);
    }
    text += text.empty() ? " (" : " ";
    text += part;
  }
  return text.empty() ? text : text + ")";
}

void tRegisterNames::describe(const tRegisterMap& map, uint32_t at) {
  const tMapLayout& layout = map.layout();
  for (uint32_t id = 0; id < layout.registerCount; ++id) {
    const tRegisterLayout& reg = layout.registers[id];
    // With `at` 0x1000, base 0x20 and offset 0x4 the key is 0x1024. The multimap keeps every
    // register that shares an offset; find() chooses between them.
    _names.emplace(at + map.base() + reg.offset, tName{layout.name, &reg});
  }
  for (uint32_t e = 0; e < map.embeddedCount(); ++e) {
    // `at` is passed on unchanged because the recursive call adds the block's own base.
    if (const tRegisterMap* block = map.embedded(e)) describe(*block, at);
  }
}

const tRegisterNames::tName* tRegisterNames::find(const nSim::tSimRegisterWindow::tAccess& access) const {
  // Read and write views may share an offset: the access's direction and
  // width pick the register it reached.
  auto [first, last] = _names.equal_range(access.offset);
  for (auto it = first; it != last; ++it) {
    const tRegisterLayout& reg = *it->second.layout;
    // The layout counts bits and the access counts bytes, so a 32-bit register fits a 4-byte
    // access.
    if (reg.width / 8u == access.width && (access.write ? writable(reg.kind) : readable(reg.kind))) return &it->second;
  }
  return nullptr;
}

bool tRegisterNames::names(const nSim::tSimRegisterWindow::tAccess& access) const { return find(access) != nullptr; }

std::string tRegisterNames::decode(const std::string& label, const nSim::tSimRegisterWindow::tAccess& access) const {
  const tName* name = find(access);
  char head[96];
  std::snprintf(head, sizeof head, "%s: %-5s 0x%04" PRIX32 " %2" PRIu32 " ", label.c_str(),
                access.write ? "write" : "read", access.offset, access.width * 8);
  char value[24];
  // Two hex digits per byte: a 4-byte access is padded to eight digits.
  std::snprintf(value, sizeof value, "0x%0*" PRIX64, static_cast<int>(access.width * 2), access.value);
  if (name == nullptr) return std::string(head) + "(no register) = " + value;
  return std::string(head) + registerName(name->map, *name->layout) + " = " + value +
         registerFieldsText(*name->layout, access.value);
}

nSim::tSimRegisterWindow& tRegisterTraffic::openWindow(size_t size, std::string label) {
  tWindow window;
  window.window = std::make_unique<nSim::tSimRegisterWindow>(size);
  window.label = std::move(label);
  _windows.push_back(std::move(window));
  // The window is held by pointer, so this reference stays valid when later calls make the vector
  // grow.
  return *_windows.back().window;
}

void tRegisterTraffic::describe(const nSim::tSimRegisterWindow& window, const tRegisterMap& map, uint32_t at) {
  // Windows are matched by address; describing one that was not opened here does nothing.
  for (tWindow& w : _windows) {
    if (w.window.get() == &window) w.names.describe(map, at);
  }
}

size_t tRegisterTraffic::accessCount() const {
  size_t count = 0;
  for (const tWindow& w : _windows) count += w.window->accessCount();
  return count;
}

std::vector<std::string> tRegisterTraffic::decoded() const {
  std::vector<std::string> lines;
  for (const tWindow& w : _windows) {
    for (const nSim::tSimRegisterWindow::tAccess& access : w.window->log())
      lines.push_back(w.names.decode(w.label, access));
  }
  return lines;
}

}  // namespace nVqtess
