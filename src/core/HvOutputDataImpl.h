// The module's output buffers: filled by the base library during one call, read afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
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
    void SetData(const void* data, int32_t size) override;
    void* GetData(uint32_t* size) override;
    int32_t Check() override;

    // The block as it stands, for inspection.
    const DataBlock& Block() const { return m_block; }

private:
    DataBlock m_block;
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

    bool IsType(int32_t type) override { return type == 1; }

    void PushValue(const T* value) override {
        if (value == nullptr) return;
        T* element = new T[2];
        element[0] = *value;
        element[1] = T();
        Append(element);
    }

    void PushArray(const T* values, uint32_t count) override {
        if (values == nullptr) return;
        T* element = new T[static_cast<size_t>(count) + 1]();
        for (uint32_t i = 0; i < count; ++i) element[i] = values[i];  // exactly count read
        Append(element);
    }

    std::vector<T*>& GetVector() override { return m_values; }

private:
    void Append(T* element) {
        try {
            m_values.push_back(element);
        } catch (...) {
            delete[] element;
            throw;
        }
    }

    std::vector<T*> m_values;
};

}  // namespace ExportBuffer
