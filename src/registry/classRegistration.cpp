/*
 * Backs the registry's release and abstract-class entries; a status already negative passes
 * through unchanged, keeping the earlier error.
 */
#include "registry/classRegistration.h"

void commonRelease(tObject* object, int32_t& status) {
  if (status < 0 || object == nullptr) return;
  delete object;
}

tObject* abstractCreate(int32_t& status) {
  if (status >= 0) status = kErrAbstractClass;
  return nullptr;
}

void abstractRelease(tObject*, int32_t& status) {
  if (status >= 0) status = kErrAbstractClass;
}
