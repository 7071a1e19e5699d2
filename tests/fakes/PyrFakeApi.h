// Control interface of the recording test double of the local engine library (libpyrcore). The
// double exports these beside CreateEngineObject; tests and the Lua control module find them by
// name in the loaded double.
#pragma once

#include <cstddef>

extern "C" {
typedef void (*PyrFakeSink)(void* context, const char* line);
// Calls sink once per record line, oldest first.
typedef void (*PyrFakeCallsFn)(PyrFakeSink sink, void* context);
// Makes something fail from now on (see PyrEngineFake.cpp for the names).
typedef void (*PyrFakeFailFn)(const char* what);
// Sets a named setting; value may hold zero bytes.
typedef void (*PyrFakeSetFn)(const char* key, const char* value, size_t length);
// Forgets the record, every failure and every setting (engines alive stay alive).
typedef void (*PyrFakeResetFn)();
// The number of engine objects alive.
typedef int (*PyrFakeAliveFn)();
// The most scans that ran at the same time since the last reset.
typedef int (*PyrFakeMostAtOnceFn)();
}

#define PYRFAKE_CALLS "PyrFake_Calls"
#define PYRFAKE_FAIL "PyrFake_Fail"
#define PYRFAKE_SET "PyrFake_Set"
#define PYRFAKE_RESET "PyrFake_Reset"
#define PYRFAKE_ALIVE "PyrFake_Alive"
#define PYRFAKE_MOST_AT_ONCE "PyrFake_MostAtOnce"
