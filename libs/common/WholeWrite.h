// Writes that land whole: shared by the log writer and the base library's file object.
#pragma once

#include <cstddef>

namespace VorFile {

// Writes all size bytes, going on after short writes and interruptions.
bool WriteAll(int fd, const void* data, size_t size);

// Appends size bytes to fd, opened with O_APPEND, as one record: whole or not at all. After a
// short or failed write the file is cut back to where the record began, as long as it still
// ends with what this call wrote (nothing else appended meanwhile); errno is that of the write.
bool AppendRecord(int fd, const void* data, size_t size);

}  // namespace VorFile
