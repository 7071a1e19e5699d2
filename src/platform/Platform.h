// The platform seam: the few operating-system services the module needs, behind one small
// interface with a POSIX and a Win32 implementation. Everything Windows-specific that the module
// does (module loading, one-time initialisation, the executable's path, file existence) goes
// through here, so that the rest of the sources build unchanged on both.
#pragma once

#include <cstddef>
#include <string>

#if !defined(_WIN32)
#include <atomic>
#include <mutex>
#endif

namespace Platform {

// An opaque library handle; null when there is none.
using ModuleHandle = void*;

// Longest executable path the Windows host-folder code works with, terminator included.
constexpr unsigned kMaxPath = 260;

// The folder separator of the platform.
#if defined(_WIN32)
constexpr wchar_t kSeparator = L'\\';
#else
constexpr wchar_t kSeparator = L'/';
#endif

// Loads a library by path; the handle carries a reference of the caller's own.
ModuleHandle LoadModule(const wchar_t* path);
ModuleHandle LoadModuleA(const char* path);

// Finds a library already loaded in the process by its file name. Nothing is loaded and the
// handle carries no reference: the caller must not free it.
ModuleHandle FindLoadedModule(const wchar_t* name);
ModuleHandle FindLoadedModuleA(const char* name);

// Why the last LoadModule or LoadModuleA of this thread answered null, in the system's own
// words (dlerror's text, which names the path; on Windows the message of the last error).
std::string LastLoadError();

// A cause record for the log the base library writes, "operation 'object': cause", for a
// failure found before that library is there to write it. On Windows the base library is
// another vendor's and keeps its log itself: nothing is written there.
void RecordCause(const char* operation, const std::string& object, const std::string& cause) noexcept;

// Text from outside (a path, a system message) made one line that drives no terminal, for a
// line of our own on standard error.
std::string PrintableText(const std::string& text);

// Why path cannot be written by this process (the file, or the folder it would be made in),
// in the system's words; empty when nothing stands in the way that can be seen from here.
std::string WriteRefusal(const wchar_t* path);

// Resolves an exported entry point; null when the library does not export the name.
void* FindEntry(ModuleHandle module, const char* name);

// Gives back a reference obtained by LoadModule; true on success.
bool FreeModule(ModuleHandle module);

// Writes the full path of the running executable into buffer (size characters, terminator
// included), cut to fit as the Windows call does; answers the number of characters written.
unsigned GetExecutablePath(wchar_t* buffer, unsigned size);

// Drops the last path component in place; a root stays a root.
void RemoveFileSpec(wchar_t* buffer);

// Adds a final separator in place when there is none. On Windows the buffer holds kMaxPath
// characters and nothing is added beyond them; on POSIX, where paths are never cut, the caller
// leaves room for the separator.
void AddSeparator(wchar_t* buffer);

// The form in which the platform's narrow file calls (fopen, the C runtime, Lua's own loader)
// take a path: UTF-8 with the lossless byte mapping on POSIX, the ANSI code page on Windows.
std::string NarrowPath(const wchar_t* path);
std::wstring WidePath(const char* path);

// A file name between the narrow form in the code page the process uses for file names (UTF-8
// on POSIX; on Windows UTF-8 when the C runtime's locale uses it, else the ANSI or, when the file
// functions were switched to it, the OEM code page) and the wide form, strictly: false when
// the text is not valid in that code page, or cannot be converted back without loss.
bool FileNameToWide(const std::string& narrow, std::wstring& wide);
bool FileNameToNarrow(const std::wstring& wide, std::string& narrow);

// The folder of the running executable, ending in the separator: its path without the file
// name. On Windows the path is cut to kMaxPath characters first, as the system call does; on
// POSIX the whole path is used.
std::wstring ExecutableFolder();

// Reads up to size bytes from the start of the file name (in the form NarrowPath gives) into
// buffer; false when it cannot be opened. Never waits: on POSIX the open does not block and a
// pipe, a socket, a device or a folder counts as a file that cannot be opened. On Windows the
// C runtime's fopen in mode "rb".
bool ReadFileStart(const std::string& name, char* buffer, size_t size);

// True when a file or a folder exists at path.
bool PathExists(const wchar_t* path);

// The machine's fully qualified host name (UTF-8 on POSIX, the ANSI code page on Windows);
// empty when the platform cannot tell.
std::string HostFullName();

// True when the standard input of the process is a terminal (a person typing, not a file or a
// pipe).
bool StandardInputIsTerminal();

// The full path of the executable of process pid, in the form NarrowPath gives; false when the
// process does not exist or its executable cannot be read.
bool ProcessImagePath(int pid, std::string& path);

// Whether the process is ending rather than unloading the module: on Windows, the module's
// detach notification of a terminating process. The other libraries of the process may have
// been shut down already, so the module then calls into none of them and frees none. Never
// true on POSIX, where the module has no detach notification.
bool ProcessEnding();
// The module's detach notification: ending tells a terminating process from an ordinary unload.
void NoteModuleDetach(bool ending);

// A process-wide one-time-initialisation flag. OnceBegin answers false only when the
// operating system's own one-time initialisation failed; otherwise pending tells whether the
// caller must run the body (and then call OnceComplete). A body that failed (success false)
// leaves the flag unset, so that the next caller runs it again.
#if defined(_WIN32)
// Storage for the system's INIT_ONCE (one pointer, zero when unset), so that this header does
// not pull <windows.h> and its CreateDirectory/DeleteFile/... macros into the module's sources.
struct OnceFlag {
    alignas(void*) unsigned char storage[sizeof(void*)] = {};
};
#else
struct OnceFlag {
    std::mutex lock;
    std::atomic<bool> done{false};
};
#endif

bool OnceBegin(OnceFlag& flag, bool& pending);
void OnceComplete(OnceFlag& flag, bool success);

}  // namespace Platform
