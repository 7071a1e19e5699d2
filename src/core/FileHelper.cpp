/*
 * Forwards file operations to one base-library object, created in the constructor and given back
 * in the destructor under the same id. A failed creation is not reported to the caller; it leaves
 * the pointer null, which each operation checks before forwarding its arguments unchanged.
 */
#include "FileHelper.h"

#include "ComponentObject.h"

namespace HvBase {

FileHelper::FileHelper() { Create(); }

FileHelper::~FileHelper() { ReleaseComponent(ComponentId::kFile, m_pFile); }

bool FileHelper::Create() {
    uint32_t word = 0;  // the library's extra word; never read back
    return CreateComponent(ComponentId::kFile, m_pFile, &word);
}

bool FileHelper::PathIsFile(const wchar_t* path) {
    if (m_pFile == nullptr) return false;
    return m_pFile->PathIsFile(path);
}

bool FileHelper::IsFileExist(const wchar_t* path) {
    if (m_pFile == nullptr) return false;
    return m_pFile->IsFileExist(path);
}

bool FileHelper::WriteFile(const wchar_t* path, const void* data, uint32_t size, WriteMode mode) {
    if (m_pFile == nullptr) return false;
    // The library takes a flag instead of the enum: Replace becomes true, Append false.
    return m_pFile->WriteFile(path, data, size, mode == WriteMode::Replace);
}

bool FileHelper::DeleteFile(const wchar_t* path) {
    if (m_pFile == nullptr) return false;
    return m_pFile->DeleteFile(path);
}

int64_t FileHelper::GetFileSize(const wchar_t* path, int64_t defaultSize) {
    // Without an object the size looks like the library's own use of the default:
    // GetFileSize(path, -1) gives -1, so choose a default that no real size can equal.
    if (m_pFile == nullptr) return defaultSize;
    return m_pFile->GetFileSize(path, defaultSize);
}

bool FileHelper::CopyFile(const wchar_t* source, const wchar_t* destination, bool flag) {
    if (m_pFile == nullptr) return false;
    return m_pFile->CopyFile(source, destination, flag);
}

bool FileHelper::GetFileInfo(const wchar_t* path, const char* key, ExportBuffer::HvOutputData* out) {
    if (m_pFile == nullptr) return false;
    return m_pFile->GetFileInfo(path, key, out);
}

bool FileHelper::SetFileInfo(const wchar_t* path, const char* key, const wchar_t* value, uint32_t length) {
    if (m_pFile == nullptr) return false;
    return m_pFile->SetFileInfo(path, key, value, length);
}

}  // namespace HvBase
