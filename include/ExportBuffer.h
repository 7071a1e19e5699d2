// The output objects through which the base library hands variable-length results back: the
// caller passes one into a base-library operation, the library fills it through these virtual
// operations. Their order and arguments are the contract with the library.
#pragma once

#include <cstdint>
#include <vector>

#include "AbiSlot.h"

namespace ExportBuffer {

// One byte buffer. Slot 0 is the destructor's.
class HvOutputData {
public:
    VOR_DESTRUCTOR_SLOT();
    // Replaces the content with a copy of size bytes; ignored for null data or size <= 0.
    virtual void SetData(const void* data, int32_t size) = 0;
    // The stored data and, through size, its length in bytes.
    virtual void* GetData(uint32_t* size) = 0;
    virtual int32_t Check() = 0;

protected:
    ~HvOutputData() = default;
};

// A list of values, each a terminated heap copy owned by the list. Slot 0 is the destructor's.
template <class T>
class HvOutputVec {
public:
    VOR_DESTRUCTOR_SLOT();
    virtual bool IsType(int32_t type) = 0;
    // Appends one value followed by a terminator.
    virtual void PushValue(const T* value) = 0;
    // Appends count values followed by a terminator.
    virtual void PushArray(const T* values, uint32_t count) = 0;
    virtual std::vector<T*>& GetVector() = 0;

protected:
    ~HvOutputVec() = default;
};

}  // namespace ExportBuffer
