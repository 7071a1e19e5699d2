/*
 * Forwards folder operations to one base-library object, which the constructor obtains through
 * CreateComponent and the destructor hands back under the same id. Creation is tried once and its
 * result is dropped, so every operation tests the pointer itself. Paths pass through unchecked,
 * and a false answer can mean a missing object as well as a refusal by the library.
 */
#include "DirectoryHelper.h"

#include "ComponentObject.h"

namespace HvBase {

DirectoryHelper::DirectoryHelper() { Create(); }

DirectoryHelper::~DirectoryHelper() { ReleaseComponent(ComponentId::kDirectory, m_pDirectory); }

bool DirectoryHelper::Create() {
    uint32_t word = 0;  // the library's extra word; never read back
    return CreateComponent(ComponentId::kDirectory, m_pDirectory, &word);
}

bool DirectoryHelper::PathIsDir(const wchar_t* path) {
    if (m_pDirectory == nullptr) return false;
    return m_pDirectory->PathIsDir(path);
}

bool DirectoryHelper::CreateDirectory(const wchar_t* path) {
    if (m_pDirectory == nullptr) return false;
    return m_pDirectory->CreateDirectory(path);
}

bool DirectoryHelper::CopyDirectory(const wchar_t* source, const wchar_t* destination, bool flag) {
    if (m_pDirectory == nullptr) return false;
    return m_pDirectory->CopyDirectory(source, destination, flag);
}

bool DirectoryHelper::RemoveDirectory(const wchar_t* path, RemoveMode mode) {
    if (m_pDirectory == nullptr) return false;
    // The library takes a flag instead of the enum: WithContent becomes true, EmptyOnly false.
    return m_pDirectory->RemoveDirectory(path, mode == RemoveMode::WithContent);
}

bool DirectoryHelper::EnumFiles(const wchar_t* folder, const wchar_t* pattern, uint32_t count, FileCallback* callback) {
    if (m_pDirectory == nullptr) return false;
    return m_pDirectory->EnumFiles(folder, pattern, count, callback);
}

}  // namespace HvBase
