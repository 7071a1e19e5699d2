#include "HvOutputDataImpl.h"

#include <cstring>
#include <new>

namespace ExportBuffer {

HvOutputDataImpl::~HvOutputDataImpl() {
    if (m_block.owns) delete[] m_block.data;
    m_block.data = nullptr;
    m_block.size = 0;
    m_block.capacity = 0;
    m_block.owns = false;
}

void HvOutputDataImpl::SetData(const void* data, int32_t size) noexcept {
    if (data == nullptr || size <= 0) return;
    uint32_t count = static_cast<uint32_t>(size);
    // The caller is a library of another compiler: nothing may be thrown into its frames.
    // Allocate first: an exhausted allocation stores nothing and leaves the previous content.
    auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(count) + 4];
    if (block == nullptr) {
        m_refused = true;
        return;
    }
    std::memset(block + count, 0, 4);
    std::memcpy(block, data, count);
    delete[] m_block.data;
    m_block.data = block;
    m_block.size = count;
    m_block.capacity = count + 4;
}

void* HvOutputDataImpl::GetData(uint32_t* size) noexcept {
    if (size != nullptr) *size = m_block.size;
    return m_block.data;
}

int32_t HvOutputDataImpl::Check() noexcept { return 1; }

}  // namespace ExportBuffer
