/*
 * Forwards the process id request straight to the kernel's PsGetCurrentProcessId.
 */
#include "hob/process.h"

#include "kernel/process.h"

uint64_t tProcessUtility::getCurrentProcessId() { return PsGetCurrentProcessId(); }
