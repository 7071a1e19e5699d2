// The module's output buffers: filled by the base library during one call, read afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "ExportBuffer.h"

namespace ExportBuffer {

struct DataBlock {
    uint32_t size = 0;        // data bytes last stored
    uint32_t capacity = 0;    // bytes of the heap block: size + 4 once data is stored
    uint8_t* data = nullptr;  // the copied bytes followed by four zero bytes
    bool owns = true;         // the block is freed at destruction only when set
};

class HvOutputDataImpl final : public HvOutputData {
public:
    HvOutputDataImpl() = default;
    ~HvOutputDataImpl();
    HvOutputDataImpl(const HvOutputDataImpl&) = delete;
    HvOutputDataImpl& operator=(const HvOutputDataImpl&) = delete;

    VOR_DESTRUCTOR_SLOT_IMPL(HvOutputDataImpl)
    // The base library's operations: never throw, an exhausted allocation stores nothing.
    void SetData(const void* data, int32_t size) noexcept override;
    void* GetData(uint32_t* size) noexcept override;
    int32_t Check() noexcept override;

    // The block as it stands, for inspection.
    const DataBlock& Block() const { return m_block; }
    // True once a store was refused for want of memory: what the buffer holds is not the
    // library's answer.
    bool Refused() const { return m_refused; }

private:
    DataBlock m_block;
    bool m_refused = false;
};

template <class T>
class HvOutputVecImpl final : public HvOutputVec<T> {
public:
    HvOutputVecImpl() = default;
    ~HvOutputVecImpl() {
        for (T* element : m_values) delete[] element;
    }
    HvOutputVecImpl(const HvOutputVecImpl&) = delete;
    HvOutputVecImpl& operator=(const HvOutputVecImpl&) = delete;

    VOR_DESTRUCTOR_SLOT_IMPL(HvOutputVecImpl)

    // The base library's operations: like the data buffer's, they never throw, and a value
    // that cannot be stored for want of memory is left out.
    bool IsType(int32_t type) noexcept override { return type == 1; }

    void PushValue(const T* value) noexcept override {
        if (value == nullptr) return;
        T* element = new (std::nothrow) T[2];
        if (element == nullptr) {
            m_refused = true;
            return;
        }
        element[0] = *value;
        element[1] = T();
        Append(element);
    }

    void PushArray(const T* values, uint32_t count) noexcept override {
        if (values == nullptr) return;
        // count + 1 elements must be countable in bytes, also where size_t is 32 bits wide.
        if (static_cast<size_t>(count) >= std::numeric_limits<size_t>::max() / sizeof(T)) {
            m_refused = true;
            return;
        }
        T* element = new (std::nothrow) T[static_cast<size_t>(count) + 1];
        if (element == nullptr) {
            m_refused = true;
            return;
        }
        for (uint32_t i = 0; i < count; ++i) element[i] = values[i];  // exactly count read
        element[count] = T();
        Append(element);
    }

    std::vector<T*>& GetVector() noexcept override { return m_values; }
    // True once a value was left out for want of memory: the list is not the library's answer.
    bool Refused() const { return m_refused; }

private:
    void Append(T* element) noexcept {
        try {
            m_values.push_back(element);
        } catch (...) {
            delete[] element;  // the list could not grow: the value is left out
            m_refused = true;
        }
    }

    std::vector<T*> m_values;
    bool m_refused = false;
};

}  // namespace ExportBuffer
