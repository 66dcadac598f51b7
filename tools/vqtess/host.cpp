/*
 * Plays the kernel's part for the module: builds a device tree from the board list, calls the
 * module's entry and unload routines, and records which initializer entries were built, undone or
 * failed. The constructor fills the tree, load registers the observer before it enters the module,
 * and the module's events come back through observe. The observer holds a pointer to the host, so
 * the destructor withdraws it.
 */
#include "host.h"

#include "caps/tCapsList.h"
#include "kernel/unicode.h"
#include "package/windows/clientPkgExportDriver.h"

namespace nVqtess {
namespace {

// The driver's service key, as the kernel hands it to DllInitialize.
constexpr char16_t kRegistryPath[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\vqtesslk";

}  // namespace

tModuleHost::tModuleHost(const std::vector<tBoard>& boards)
    : _tree(std::make_unique<nPlatformHarness::tDeviceTreeStandIn>()) {
  for (const tBoard& board : boards) {
    const uint32_t productId = board.product->productId;
    nPlatformHarness::tDeviceTreeStandIn::tNode* node = nullptr;
    if (productId == kSimulatedDeviceId) {
      node = &_tree->addSimulatedBoard(board.node);
    } else if ((productId & 0xFFFF) == 0xC4C4) {
      // The low half marks a bridge board and the high half is passed on as its device id:
      // 0x1234C4C4 adds a bridge board with 0x1234. The simulated device's id is tested before
      // this.
      node = &_tree->addBridgeBoard(board.node, productId >> 16);
    } else {
      node = &_tree->addUsbBoard(board.node, productId);
    }
    node->setU32(kDevicePropertySerialNumber, board.serial);
    // A stable identifier per board: its node id and serial number.
    uint8_t identifier[16] = {};
    // Low byte first: node 0x01020304 fills bytes 0 to 3 with 04 03 02 01. The serial takes bytes
    // 4 to 7, and the last eight stay zero.
    for (int i = 0; i < 4; ++i) {
      identifier[i] = static_cast<uint8_t>(board.node >> (8 * i));
      identifier[4 + i] = static_cast<uint8_t>(board.serial >> (8 * i));
    }
    node->setIdentifier(identifier);
  }
}

// Unloading comes first, while the observer is still set, so that the undone entries are recorded.
tModuleHost::~tModuleHost() {
  if (_loaded) unload();
  setInitializerObserver(nullptr, nullptr);
}

// A static function, as the observer is a plain function pointer; context brings back the host
// that load passed in.
void tModuleHost::observe(const tInitializerEntry& entry, tInitializerEvent event, void* context) {
  auto* host = static_cast<tModuleHost*>(context);
  switch (event) {
    case tInitializerEvent::kBuilt: host->_built.push_back(&entry); break;
    case tInitializerEvent::kUndone: host->_undone.push_back(&entry); break;
    case tInitializerEvent::kFailed: host->_failed = &entry; break;
  }
}

NTSTATUS tModuleHost::load() {
  setInitializerObserver(&observe, this);
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, kRegistryPath);
  const NTSTATUS status = DllInitialize(&path);
  // The wrapper state is handed over only after a successful start, and unload does nothing unless
  // this is set.
  _loaded = NT_SUCCESS(status);
  if (_loaded) pkgSetWDMWrapperLoadStateAndGetGUID(1);
  return status;
}

void tModuleHost::unload() {
  if (!_loaded) return;
  DllUnload();
  _loaded = false;
}

const char* initializerKindName(tInitializerKind kind) {
  switch (kind) {
    case tInitializerKind::kUseCount: return "use count";
    case tInitializerKind::kClassRegistration: return "class";
    case tInitializerKind::kStaticInstance: return "static instance";
    case tInitializerKind::kResourceTypeName: return "resource-type name";
    case tInitializerKind::kConstantObject: return "constant object";
    case tInitializerKind::kConstructedObject: return "constructed object";
    case tInitializerKind::kTopographyLock: return "topography lock";
    case tInitializerKind::kComponentLock: return "component lock";
  }
  // Reached only by a value outside the enumeration's cases.
  return "?";
}

}  // namespace nVqtess
