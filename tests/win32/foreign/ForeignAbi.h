// Objects as a library built by another compiler lays them out and calls them: no C++ class of
// ours, only a pointer to a table of plain functions, each taking the object explicitly. The
// foreign doubles of the base library, the local engine and the cloud library build their
// objects by hand this way, in the slot order of the contract, and call the module's objects
// (output buffers, callbacks) by slot number. None of them includes the module's interface
// headers: a mistake there must show as a disagreement with these doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A member function of the other compiler, seen as a free function taking the object first:
// on 32-bit Windows the object travels in ECX and the callee pops its arguments (thiscall);
// on 64-bit Windows the object is simply the first argument of the one calling convention.
#if defined(__i386__)
#define FOREIGN_METHOD __attribute__((thiscall))
#else
#define FOREIGN_METHOD
#endif

namespace Foreign {

using Entry = const void*;

// What every foreign object starts with: its table, then the name the traps report.
struct Header {
    const Entry* table;
    const char* name;
};
static_assert(offsetof(Header, table) == 0, "the table pointer is the object's first word");

// A boolean answer as that compiler may leave it: only AL holds the answer, the rest of the
// register is whatever it held before.
inline uint32_t Answer(bool value) { return 0xA5A5A500u | (value ? 1u : 0u); }
// A boolean argument as that compiler may pass it: the low byte is the value.
inline uint32_t BoolArgument(bool value) { return 0x5A5A5A00u | (value ? 1u : 0u); }
inline bool ReadBool(uint32_t argument) { return (argument & 0xFFu) != 0; }

// Calls slot n of one of the module's objects, the object first.
template <class R, class... Args>
R CallSlot(void* object, int slot, Args... args) {
    using Fn = R(FOREIGN_METHOD*)(void*, Args...);
    const Entry* table = *static_cast<const Entry* const*>(object);
    return reinterpret_cast<Fn>(const_cast<void*>(table[slot]))(object, args...);
}

template <class Fn>
Entry Slot(Fn* function) {
    return reinterpret_cast<Entry>(function);
}

// Records that the module called a slot outside the contract, then ends the process: its
// arguments are unknown, so returning (and popping them) cannot be done right.
[[noreturn]] void Trapped(const Header* object, int slot);

template <int N>
void FOREIGN_METHOD TrapSlot(void* object) {
    Trapped(static_cast<const Header*>(object), N);
}

}  // namespace Foreign

#define FOREIGN_TRAP(n) ::Foreign::Slot(&::Foreign::TrapSlot<n>)
