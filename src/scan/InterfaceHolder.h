// Holds one reference to an object in the IMyUnknown order and gives it back (Release) when the
// holder goes. It never adds a reference: a pointer stored in it brings its own.
#pragma once

template <class T>
class InterfaceHolder {
public:
    InterfaceHolder() = default;
    ~InterfaceHolder() {
        if (m_pObject != nullptr) m_pObject->Release();
        m_pObject = nullptr;
    }
    InterfaceHolder(const InterfaceHolder&) = delete;
    InterfaceHolder& operator=(const InterfaceHolder&) = delete;

    T* Get() const { return m_pObject; }
    // Where a producer writes the pointer (and its reference).
    T** Address() { return &m_pObject; }

private:
    T* m_pObject = nullptr;
};
