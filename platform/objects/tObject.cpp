/*
 * The root of the cast walk: it has no bases to ask, so a token other than its own comes back as
 * null.
 */
#include "objects/tObject.h"

#include "objects/tClass.h"

namespace nVQJEX100 {

const void* tObject::___OBJRTCast(tClassToken token) const {
  return token == classTokenOf<tObject>() ? static_cast<const void*>(this) : nullptr;
}

void* tObject::___OBJRTDynamicCast(tClassToken token) {
  return token == classTokenOf<tObject>() ? static_cast<void*>(this) : nullptr;
}

tClass* tObject::getClass(int32_t& status) const { return tClass::forToken(classTokenOf<tObject>(), status); }

}  // namespace nVQJEX100
