// Load bookkeeping of the module: the use count, the flag that the
// initializer table has run, and the exit list of undo steps, newest first.
#pragma once

#include <cstdint>

// 0 registered, 1 out of memory (the handler is then not registered).
uint32_t addExitHandler(void (*handler)());
// The same, for an undo step that needs to know what it undoes.
uint32_t addExitHandlerWithContext(void (*handler)(const void* context), const void* context);

// With no user yet, runs the initializer table; otherwise adds a user. False
// when the table could not be built completely: the caller then unwinds with
// runExitList.
bool runStaticInitializers();

// With one user left, runs the exit list (which ends by taking the count to
// 0); with more, drops a user; with none, does nothing.
void runExitList();

uint32_t initializerCount();
bool initializersRan();

// For the use-count entry of the table.
void addInitializerUser();
void dropInitializerUser();
