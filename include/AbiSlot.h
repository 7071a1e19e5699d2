// Binary layout helpers for interfaces that cross the library boundary.
#pragma once

// The closed Windows libraries are built by a compiler that gives a virtual destructor one
// vtable slot, while GCC gives it two. An interface that has a virtual destructor there
// therefore declares, in its place, exactly one virtual operation of the same shape (a deleting
// destructor taking its flags), so that every later operation keeps its position on every
// compiler. Nobody destroys such an object through the interface.
#define VOR_DESTRUCTOR_SLOT() virtual void* DestructorSlot(unsigned int flags) = 0

// The implementing side of that slot: deletes the object when asked to, like the deleting
// destructor it stands for, and answers the object.
#define VOR_DESTRUCTOR_SLOT_IMPL(Class)                        \
    void* DestructorSlot(unsigned int flags) override {        \
        this->~Class();                                        \
        if (flags & 1u) ::operator delete(this);               \
        return this;                                           \
    }
