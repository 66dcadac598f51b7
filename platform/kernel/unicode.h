// Kernel stand-in: counted UTF-16 strings. The string type and
// RtlInitUnicodeString come with the registry calls (kernel/registry.h);
// the copy lives here.
#pragma once

#include "kernel/registry.h"
#include "kernel/types.h"

// Copies as much of the source as the destination's maximum length holds
// (whole bytes of the count; an odd maximum keeps whole units only), sets
// the destination's length, and terminates when room is left. A null source
// gives the empty string.
void RtlCopyUnicodeString(UNICODE_STRING* destination, const UNICODE_STRING* source);
