// The base library's component objects as a library of another compiler builds them: a table
// of plain functions per component id, in the slot order of the contract, each function
// taking its object explicitly. Their record, answers and settings are the ones of the C++
// double (FakeComponents.cpp), so that the same tests run over either; the difference is that
// nothing here comes from the module's interface headers. A slot the module must never call
// ends the process with an "ERROR" record line, and so does every slot past a table's end.
//
// Booleans are answered with garbage above the low byte, boolean arguments are read from their
// low byte only, and the module's own objects (output buffers, callbacks) are called by slot.
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "FakeState.h"
#include "ForeignAbi.h"
#include "ForeignRecords.h"
#include "Utf8Text.h"

namespace HvFake {
namespace {

using Foreign::Answer;
using Foreign::CallSlot;
using Foreign::Entry;
using Foreign::ReadBool;
using Foreign::Slot;

// The component ids, as the library spells them.
constexpr const char* kFile = "id.hv.file.info.001";
constexpr const char* kDirectory = "id.hv.directory.info.001";
constexpr const char* kLog = "id.hv.log.info.001";
constexpr const char* kService = "id.hv.service.info.001";
constexpr const char* kProcess = "id.hv.process.info.001";
constexpr const char* kNetInfo1 = "id.hv.net.info.001";
constexpr const char* kNetDown2 = "id.hv.net.down.002";
constexpr const char* kNetInfo3 = "id.hv.net.info.003";
constexpr const char* kNetDown4 = "id.hv.net.down.004";
constexpr const char* kUser = "id.hv.user.info.001";
constexpr const char* kWebService = "id.hv.web.service.info.001";
constexpr const char* kStringConvert = "id.hv.string.convert.001";
constexpr const char* kRWLock = "id.rw.lock.0001";
constexpr const char* kCalc = "id.calc.0001";
constexpr const char* kEnvStr = "id.hv.env.str.001";

// The slots of the module's objects that this library calls.
constexpr int kSetDataSlot = 1;    // output data: 0 destructor, 1 SetData, 2 GetData, 3 Check
constexpr int kPushArraySlot = 3;  // output list: 0 destructor, 1 IsType, 2 PushValue, 3 PushArray
constexpr int kCallbackSlot = 0;   // every enumeration callback has one operation

// One component object: the table, then the id (which the traps report), then its own state.
struct Component {
    // Has to stay the first member: a slot call finds the table through the start of the object,
    // and IdOf and LockName cast the bare object pointer straight to Component.
    Foreign::Header header;
    // Used by the lock functions only: LockSetup stores the name, and the four lock and unlock
    // calls put it in their record lines. In every other component it stays empty.
    std::string lockName;
};

// Lets one function serve two ids: the net tables are shared, so the id has to come from the
// object and not from the function. The cast holds only for objects made by Keep.
const char* IdOf(void* self) { return static_cast<Component*>(self)->header.name; }

// The size handed over counts bytes, not characters, so wide text must already be turned into raw
// bytes before it gets here.
void SetData(void* out, const std::string& bytes) {
    CallSlot<void>(out, kSetDataSlot, static_cast<const void*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

// Stores the configured bytes, or else the real result, into the module's buffer.
void Fill(const char* id, int position, void* out, const std::string& real) {
    // A null buffer only suppresses the write; the function that called Fill still records the
    // call and gives its answer.
    if (out == nullptr) return;
    std::string bytes = real;
    // The result of Get is ignored on purpose of the default: with no such setting, bytes still
    // holds the real result and that goes out.
    State::Instance().Get("fill:" + Key(id, position), bytes);
    // An empty result makes no SetData call at all, so the module sees an untouched buffer rather
    // than one set to zero bytes. A setting that is present but empty has the same effect.
    if (!bytes.empty()) SetData(out, bytes);
}

// --- "id.hv.file.info.001" ---------------------------------------------------------------------
uint32_t FOREIGN_METHOD FilePathIsFile(void*, const wchar_t* path) { return Answer(Op(kFile, 0, Text(path))); }
uint32_t FOREIGN_METHOD FileIsFileExist(void*, const wchar_t* path) { return Answer(Op(kFile, 1, Text(path))); }
// The data needs no terminator: exactly size bytes are copied, embedded zeros included. "abc" with
// size 3 is recorded as the path, then "[abc] 3" and the flag. A null pointer is recorded as
// "(null)" with the size as passed.
uint32_t FOREIGN_METHOD FileWriteFile(void*, const wchar_t* path, const void* data, uint32_t size, uint32_t flag) {
    std::string bytes = data != nullptr ? std::string(static_cast<const char*>(data), size) : "(null)";
    return Answer(Op(kFile, 2, Text(path) + " [" + bytes + "] " + std::to_string(size) + " " + Flag(ReadBool(flag))));
}
uint32_t FOREIGN_METHOD FileDeleteFile(void*, const wchar_t* path) { return Answer(Op(kFile, 5, Text(path))); }
// The size comes from the first of three sources: a setting for this path, a setting for slot 6
// whatever the path, then the caller's own default. The result is a full 64-bit number, so it
// bypasses Answer, and the value of Op is dropped because the call matters only for the record. A
// configured size must be decimal text, since std::stoll throws on anything else.
int64_t FOREIGN_METHOD FileGetFileSize(void*, const wchar_t* path, int64_t defaultSize) {
    Op(kFile, 6, Text(path) + " " + std::to_string(defaultSize));
    std::string size;
    if (State::Instance().Get("size:" + Text(path), size)) return std::stoll(size);
    return State::Instance().Get("size:" + Key(kFile, 6), size) ? std::stoll(size) : defaultSize;
}
// The flag arrives as 32 bits of which only the lowest byte counts: 0xFFFFFF00 is false and
// 0xFFFFFF01 is true. ReadBool must therefore run before Flag, because a plain comparison with
// zero would take both for true.
uint32_t FOREIGN_METHOD FileCopyFile(void*, const wchar_t* source, const wchar_t* destination, uint32_t flag) {
    return Answer(Op(kFile, 7, Text(source) + " " + Text(destination) + " " + Flag(ReadBool(flag))));
}
// No real information is looked up, so the result passed to Fill is empty and the buffer is
// written only when bytes are configured for slot 8. The buffer is filled independently of the
// answer, so a false answer can come together with data.
uint32_t FOREIGN_METHOD FileGetFileInfo(void*, const wchar_t* path, const char* key, void* out) {
    Fill(kFile, 8, out, std::string());
    return Answer(Op(kFile, 8, Text(path) + " " + Text(key)));
}
uint32_t FOREIGN_METHOD FileSetFileInfo(void*, const wchar_t* path, const char* key, const wchar_t* value,
                                        uint32_t length) {
    return Answer(Op(kFile, 9, Text(path) + " " + Text(key) + " " + Text(value) + " " + std::to_string(length)));
}
// An entry's index is its slot number and must equal the position its function gives to Op:
// FileDeleteFile stands at index 5 and records position 5. The traps also keep the later entries
// in place, so removing one would shift every slot behind it.
const Entry kFileTable[] = {
    Slot(&FilePathIsFile), Slot(&FileIsFileExist), Slot(&FileWriteFile), FOREIGN_TRAP(3), FOREIGN_TRAP(4),
    Slot(&FileDeleteFile), Slot(&FileGetFileSize), Slot(&FileCopyFile),  Slot(&FileGetFileInfo),
    Slot(&FileSetFileInfo), FOREIGN_TRAP(10), FOREIGN_TRAP(11),
};

// --- "id.hv.directory.info.001" ----------------------------------------------------------------
uint32_t FOREIGN_METHOD DirPathIsDir(void*, const wchar_t* path) { return Answer(Op(kDirectory, 0, Text(path))); }
uint32_t FOREIGN_METHOD DirCreateDirectory(void*, const wchar_t* path) { return Answer(Op(kDirectory, 1, Text(path))); }
uint32_t FOREIGN_METHOD DirCopyDirectory(void*, const wchar_t* source, const wchar_t* destination, uint32_t flag) {
    return Answer(Op(kDirectory, 4, Text(source) + " " + Text(destination) + " " + Flag(ReadBool(flag))));
}
uint32_t FOREIGN_METHOD DirRemoveDirectory(void*, const wchar_t* path, uint32_t flag) {
    return Answer(Op(kDirectory, 5, Text(path) + " " + Flag(ReadBool(flag))));
}
uint32_t FOREIGN_METHOD DirEnumFiles(void*, const wchar_t* folder, const wchar_t* pattern, uint32_t count, void* callback) {
    // Op runs before the loop, so the call is recorded ahead of the callback answers it leads to;
    // its result is held back until the enumeration is over.
    bool answer = Op(kDirectory, 6, Text(folder) + " " + Text(pattern) + " " + std::to_string(count));
    for (const auto& entry : Entries(kDirectory, 6)) {
        // An entry needs two fields, the flag and then the path. Shorter ones are skipped, and
        // with a null callback the whole list is passed over while the call still gives its
        // answer.
        if (entry.size() < 2 || callback == nullptr) continue;
        // Needs a variable of its own, because the callback receives a pointer into it. That
        // pointer is good only until this round of the loop ends.
        std::wstring path = Wide(entry[1]);
        // The callback's answer is noted but not obeyed: a false does not stop the enumeration.
        // Only the text "1" in the first field gives a true flag.
        NoteAnswer(kDirectory, 6,
                   CallSlot<uint32_t>(callback, kCallbackSlot, path.c_str(), Foreign::BoolArgument(entry[0] == "1")));
    }
    return Answer(answer);
}
const Entry kDirectoryTable[] = {
    Slot(&DirPathIsDir),       Slot(&DirCreateDirectory), FOREIGN_TRAP(2),  FOREIGN_TRAP(3), Slot(&DirCopyDirectory),
    Slot(&DirRemoveDirectory), Slot(&DirEnumFiles),       FOREIGN_TRAP(7), FOREIGN_TRAP(8),
};

// --- "id.hv.service.info.001" ------------------------------------------------------------------
uint32_t FOREIGN_METHOD ServiceEnum(void*, void* callback) {
    bool answer = Op(kService, 4);
    for (const auto& entry : Entries(kService, 4)) {
        // Three fields are needed: a narrow text, a wide text and a number. The number must be
        // decimal, since std::stoul throws on other text.
        if (entry.size() < 3 || callback == nullptr) continue;
        const std::wstring path = Wide(entry[1]);
        // The text "(null)" in either of the first two fields becomes a real null pointer for the
        // callback, which is a different case from an empty string. As in DirEnumFiles, the answer
        // does not end the loop.
        NoteAnswer(kService, 4,
                   CallSlot<uint32_t>(callback, kCallbackSlot, entry[0] == "(null)" ? nullptr : entry[0].c_str(),
                                      entry[1] == "(null)" ? nullptr : path.c_str(),
                                      static_cast<uint32_t>(std::stoul(entry[2]))));
    }
    return Answer(answer);
}
const Entry kServiceTable[] = {
    FOREIGN_TRAP(0), FOREIGN_TRAP(1), FOREIGN_TRAP(2), FOREIGN_TRAP(3), Slot(&ServiceEnum), FOREIGN_TRAP(5), FOREIGN_TRAP(6),
};

// --- "id.hv.process.info.001" ------------------------------------------------------------------
uint32_t FOREIGN_METHOD ProcessEnum(void*, void* callback) {
    bool answer = Op(kProcess, 1);
    for (const auto& entry : Entries(kProcess, 1)) {
        std::wstring line = Wide(entry[0]);
        if (callback != nullptr) NoteAnswer(kProcess, 1, CallSlot<uint32_t>(callback, kCallbackSlot, line.c_str()));
    }
    return Answer(answer);
}
const Entry kProcessTable[] = {FOREIGN_TRAP(0), Slot(&ProcessEnum), FOREIGN_TRAP(2), FOREIGN_TRAP(3)};

// --- "id.hv.net.info.001" and "id.hv.net.info.003" ---------------------------------------------
uint32_t FOREIGN_METHOD NetEnumLinks(void* self, int32_t kind, void* callback) {
    // The object's own id goes into both the record and the name of the setting, so the two
    // components that share kNetTable can be given different reports.
    const char* id = IdOf(self);
    bool answer = Op(id, 0, std::to_string(kind));
    uint32_t index = 0;
    std::string text;
    // The kind is part of the setting's name, so each kind has a list of its own. A kind without a
    // report produces no callbacks, yet the call is still recorded and answered.
    if (callback != nullptr && State::Instance().Get("report:" + Key(id, 0) + ":" + std::to_string(kind), text) &&
        !text.empty()) {
        // Each line goes out with a running index from 0: a report of "a" and "b" on two lines
        // gives the calls (0, a) and (1, b). The callback's answers are dropped and do not stop
        // the loop.
        for (const std::string& line : Split(text, '\n')) {
            std::wstring wide = Wide(line);
            CallSlot<uint32_t>(callback, kCallbackSlot, index++, wide.c_str());
        }
    }
    return Answer(answer);
}
// NetCall1, NetCall2 and NetCall3 differ only in the position they pass to Op. They have to be
// separate functions because a table function is not told through which slot it was called.
uint32_t FOREIGN_METHOD NetCall1(void* self, int32_t a, int32_t b) {
    return Answer(Op(IdOf(self), 1, std::to_string(a) + " " + std::to_string(b)));
}
uint32_t FOREIGN_METHOD NetCall2(void* self, int32_t a, int32_t b) {
    return Answer(Op(IdOf(self), 2, std::to_string(a) + " " + std::to_string(b)));
}
uint32_t FOREIGN_METHOD NetCall3(void* self, int32_t a, int32_t b) {
    return Answer(Op(IdOf(self), 3, std::to_string(a) + " " + std::to_string(b)));
}
uint32_t FOREIGN_METHOD NetCall4(void* self, int32_t a) { return Answer(Op(IdOf(self), 4, std::to_string(a))); }
const Entry kNetTable[] = {
    Slot(&NetEnumLinks), Slot(&NetCall1), Slot(&NetCall2), Slot(&NetCall3), Slot(&NetCall4), FOREIGN_TRAP(5), FOREIGN_TRAP(6),
};

// --- "id.hv.net.down.002" and "id.hv.net.down.004" ---------------------------------------------
uint32_t FOREIGN_METHOD NetDownCall1(void* self, int32_t a) { return Answer(Op(IdOf(self), 1, std::to_string(a))); }
const Entry kNetDownTable[] = {FOREIGN_TRAP(0), Slot(&NetDownCall1), FOREIGN_TRAP(2), FOREIGN_TRAP(3)};

// --- "id.hv.user.info.001" ---------------------------------------------------------------------
uint32_t FOREIGN_METHOD UserEnum(void*, void* callback) {
    bool answer = Op(kUser, 0);
    // Numbers rise by one with each call made, so the third user gets 1002. An entry of "(null)"
    // is reported with a null name and uses up a number too.
    uint32_t uid = 1000;
    for (const auto& entry : Entries(kUser, 0)) {
        const std::wstring name = Wide(entry[0]);
        if (callback != nullptr) {
            CallSlot<uint32_t>(callback, kCallbackSlot, entry[0] == "(null)" ? nullptr : name.c_str(), uid++);
        }
    }
    return Answer(answer);
}
const Entry kUserTable[] = {Slot(&UserEnum), FOREIGN_TRAP(1), FOREIGN_TRAP(2)};

// --- "id.hv.web.service.info.001" --------------------------------------------------------------
uint32_t FOREIGN_METHOD WebEnum(void*, void* callback) {
    bool answer = Op(kWebService, 0);
    for (const auto& entry : Entries(kWebService, 0)) {
        // Seven fields are needed: the 32-bit value first, then the six texts of the record.
        if (entry.size() < 7 || callback == nullptr) continue;
        const std::string* texts[Foreign::WebRecord::kTextCount];
        // The texts are the entry's own strings, not copies, because Build stores a pointer to any
        // text longer than 15 characters. They must therefore outlive the callback, which the
        // entry does.
        for (size_t i = 0; i < Foreign::WebRecord::kTextCount; ++i) texts[i] = &entry[i + 1];
        // Local memory that is filled anew for every entry, so the record's address is good only
        // until the callback returns.
        alignas(8) uint8_t record[Foreign::WebRecord::kSize];
        Foreign::WebRecord::Build(record, static_cast<uint32_t>(std::stoul(entry[0])), texts);
        CallSlot<uint32_t>(callback, kCallbackSlot, static_cast<const void*>(record));
    }
    return Answer(answer);
}
const Entry kWebServiceTable[] = {Slot(&WebEnum), FOREIGN_TRAP(1), FOREIGN_TRAP(2)};

// --- "id.hv.env.str.001" -----------------------------------------------------------------------
uint32_t FOREIGN_METHOD EnvExpand(void*, const wchar_t* text, void* out) {
    std::string paths;
    // The setting is looked up by the exact input text, and nothing is expanded for real: without
    // a setting the list receives nothing. One input may give several paths, one for each line.
    if (out != nullptr && State::Instance().Get("expand:" + Text(text), paths) && !paths.empty()) {
        for (const std::string& path : Split(paths, '\n')) {
            std::wstring wide = Wide(path);
            // The length counts wide characters without the terminator, unlike the byte count in
            // SetData: a path of 4 characters is pushed with 4, not 8.
            CallSlot<void>(out, kPushArraySlot, wide.c_str(), static_cast<uint32_t>(wide.size()));
        }
    }
    return Answer(Op(kEnvStr, 1, Text(text)));
}
const Entry kEnvStrTable[] = {FOREIGN_TRAP(0), Slot(&EnvExpand), FOREIGN_TRAP(2), FOREIGN_TRAP(3)};

// --- "id.calc.0001" ----------------------------------------------------------------------------
bool Digest(int position, const wchar_t* path, uint32_t* words, size_t count, int64_t first, int64_t second) {
    std::string bytes;
    if (words != nullptr && State::Instance().Get("fill:" + Key(kCalc, position), bytes)) {
        // Copies no more than the caller's array holds, which is 16 bytes for the 4 words of
        // CalcMd5 and 20 for the 5 of CalcSha1. A shorter setting leaves the remaining bytes as
        // the caller had them, and with no setting nothing is written. The file itself is never
        // read.
        std::memcpy(words, bytes.data(), bytes.size() < count * 4 ? bytes.size() : count * 4);
    }
    return Op(kCalc, position, Text(path) + " " + std::to_string(first) + " " + std::to_string(second));
}
uint32_t FOREIGN_METHOD CalcMd5(void*, const wchar_t* path, uint32_t* words, int64_t first, int64_t second) {
    return Answer(Digest(1, path, words, 4, first, second));
}
uint32_t FOREIGN_METHOD CalcSha1(void*, const wchar_t* path, uint32_t* words, int64_t first, int64_t second) {
    return Answer(Digest(3, path, words, 5, first, second));
}
const Entry kCalcTable[] = {FOREIGN_TRAP(0), Slot(&CalcMd5), FOREIGN_TRAP(2), Slot(&CalcSha1), FOREIGN_TRAP(4), FOREIGN_TRAP(5)};

// --- "id.hv.log.info.001" ----------------------------------------------------------------------
uint32_t FOREIGN_METHOD LogIsEnabled(void*, int32_t level) {
    bool answer = Op(kLog, 0, std::to_string(level));
    char queued = 0;
    // A value queued under "log.enabled" overrides the answer from Op: '1' is true, any other
    // character false. Op has already run by then, so the question is recorded either way.
    if (State::Instance().Next("log.enabled", queued)) answer = queued == '1';
    return Answer(answer);
}
// The contract has no result here, so the value of Op is dropped and nothing passes through
// Answer.
void FOREIGN_METHOD LogWrite(void*, int32_t level, const wchar_t* tag, const wchar_t* line) {
    Op(kLog, 3, std::to_string(level) + " " + Text(tag) + " " + Text(line));
}
const Entry kLogTable[] = {Slot(&LogIsEnabled), FOREIGN_TRAP(1), FOREIGN_TRAP(2), Slot(&LogWrite), FOREIGN_TRAP(4), FOREIGN_TRAP(5)};

// --- "id.hv.string.convert.001": the real conversions unless told otherwise ---------------------
uint32_t FOREIGN_METHOD ConvWideToNarrow(void*, const wchar_t* input, void* out) {
    // A null input is not measured but taken as an empty result, so the buffer is then written
    // only if a setting supplies bytes.
    Fill(kStringConvert, 0, out, input != nullptr ? VorText::WideToUtf8(input, std::wcslen(input)) : std::string());
    return Answer(Op(kStringConvert, 0, Text(input)));
}
uint32_t FOREIGN_METHOD ConvNarrowToWide(void*, const char* input, void* out) {
    std::wstring wide = input != nullptr ? VorText::Utf8ToWide(input, std::strlen(input)) : std::wstring();
    // Passes the characters on as raw bytes without a terminator, hence the multiplication: "ab"
    // becomes 2 wide characters and, with the 2-byte wchar_t of Windows, 4 bytes.
    Fill(kStringConvert, 1, out, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t)));
    return Answer(Op(kStringConvert, 1, Text(input)));
}
// This function and ConvNarrowToExternal hand the input on unchanged; a different result for
// either comes only from the fill setting of slot 4 or 5.
uint32_t FOREIGN_METHOD ConvExternalToNarrow(void*, const char* input, void* out) {
    Fill(kStringConvert, 4, out, input != nullptr ? input : "");
    return Answer(Op(kStringConvert, 4, Text(input)));
}
uint32_t FOREIGN_METHOD ConvNarrowToExternal(void*, const char* input, void* out) {
    Fill(kStringConvert, 5, out, input != nullptr ? input : "");
    return Answer(Op(kStringConvert, 5, Text(input)));
}
const Entry kStringConvertTable[] = {
    Slot(&ConvWideToNarrow), Slot(&ConvNarrowToWide), FOREIGN_TRAP(2), FOREIGN_TRAP(3), Slot(&ConvExternalToNarrow),
    Slot(&ConvNarrowToExternal), FOREIGN_TRAP(6), FOREIGN_TRAP(7),
};

// --- "id.rw.lock.0001" -------------------------------------------------------------------------
std::string& LockName(void* self) { return static_cast<Component*>(self)->lockName; }
// Has to come before the other lock calls if their record lines are to carry a name, and a second
// setup replaces it. None of these functions takes a real lock or blocks: they only record and
// answer, so an unbalanced order shows in the record alone.
uint32_t FOREIGN_METHOD LockSetup(void* self, const char* name, int32_t first, int32_t second) {
    LockName(self) = Text(name);
    return Answer(Op(kRWLock, 0, LockName(self) + " " + std::to_string(first) + " " + std::to_string(second)));
}
uint32_t FOREIGN_METHOD LockRead(void* self) { return Answer(Op(kRWLock, 1, LockName(self))); }
uint32_t FOREIGN_METHOD LockWrite(void* self) { return Answer(Op(kRWLock, 2, LockName(self))); }
uint32_t FOREIGN_METHOD UnlockRead(void* self) { return Answer(Op(kRWLock, 3, LockName(self))); }
uint32_t FOREIGN_METHOD UnlockWrite(void* self) { return Answer(Op(kRWLock, 4, LockName(self))); }
const Entry kLockTable[] = {
    Slot(&LockSetup), Slot(&LockRead), Slot(&LockWrite), Slot(&UnlockRead), Slot(&UnlockWrite), FOREIGN_TRAP(5), FOREIGN_TRAP(6),
};

// The State takes over the object together with the function that deletes it, so whoever receives
// the pointer must not delete it. The name is kept as a bare pointer and must outlive the object.
void* Keep(const std::string& id, const Entry* table, const char* name) {
    auto* object = new Component{{table, name}, std::string()};
    // The lambda deletes through the Component type, so the destructor of lockName runs too.
    State::Instance().Adopt(object, id, [object] { delete object; });
    return object;
}

}  // namespace

// Every successful call makes a new object, so asking twice for the lock id gives two locks with
// separate names. An unknown id gives null. A new component needs a row in kinds besides its
// table, or it cannot be reached.
void* MakeComponent(const std::string& id) {
    struct Kind {
        const char* id;
        const Entry* table;
    };
    static const Kind kinds[] = {
        {kFile, kFileTable},         {kDirectory, kDirectoryTable},   {kService, kServiceTable},
        {kProcess, kProcessTable},   {kNetInfo1, kNetTable},          {kNetInfo3, kNetTable},
        {kNetDown2, kNetDownTable},  {kNetDown4, kNetDownTable},      {kUser, kUserTable},
        {kWebService, kWebServiceTable}, {kEnvStr, kEnvStrTable},     {kLog, kLogTable},
        {kStringConvert, kStringConvertTable}, {kRWLock, kLockTable}, {kCalc, kCalcTable},
    };
    for (const Kind& kind : kinds) {
        // Passes the constant from the row as the name, not the text of the argument, because the
        // header keeps the pointer after this call has returned.
        if (id == kind.id) return Keep(id, kind.table, kind.id);
    }
    return nullptr;
}

}  // namespace HvFake
