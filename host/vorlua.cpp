// vorlua: the bundled Lua 5.3 host. C modules are looked up first in the folder of this
// executable, where the module and its libraries sit. Its command line is the one a Lua user
// knows from the standalone interpreter:
//
//   vorlua [-e stat] [-l name] [-v] [--] [script [args]]     ("-" as script: standard input)
//
// The options run in the order given, then the script. arg holds the script at index 0, its
// arguments from 1 and everything before it (the host, the options) at negative indices.
// Errors go to standard error as "vorlua: message", and the host then exits with status 1; an
// error raised while running carries a stack traceback, one in loading (a missing script, a
// syntax error) is one line.
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LibraryNames.h"
#include "Platform.h"

namespace {

const char* const kProgram = "vorlua";

// One -e or -l of the command line, in the order given.
struct Step {
    char option;        // 'e': run the text, 'l': require the module
    const char* value;  // the text or the module name
};

struct CommandLine {
    std::vector<Step> steps;
    bool version = false;          // -v
    int script = 0;                // argv index of the script; 0 when there is none
    bool fromStandardInput = false;
    const char* refused = nullptr; // the option that could not be taken
};

bool TakesValue(char option) { return option == 'e' || option == 'l'; }

// Reads the options up to the script; false, with refused set, at an unknown option or an
// option without its value (which may not look like an option itself).
bool ReadCommandLine(int argc, char** argv, CommandLine* line) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* text = argv[i];
        if (text[0] != '-' || text[1] == '\0') break;  // the script, or "-" for standard input
        if (std::strcmp(text, "--") == 0) {
            ++i;
            break;
        }
        if (TakesValue(text[1])) {
            const char* value = text + 2;  // "-estat" as well as "-e stat"
            if (*value == '\0') {
                if (i + 1 >= argc || argv[i + 1][0] == '-') {
                    line->refused = text;
                    return false;
                }
                value = argv[++i];
            }
            line->steps.push_back({text[1], value});
        } else if (std::strcmp(text, "-v") == 0) {
            line->version = true;
        } else {
            line->refused = text;
            return false;
        }
    }
    if (i < argc) {
        line->script = i;
        // After "--", a script named "-" is a file of that name.
        line->fromStandardInput = std::strcmp(argv[i], "-") == 0 && std::strcmp(argv[i - 1], "--") != 0;
    }
    return true;
}

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: %s [options] [script [args]]\n"
                 "Options:\n"
                 "  -e stat  run the Lua text stat\n"
                 "  -l name  require the module name and keep it in the global name\n"
                 "  -v       print the version of VorBaseApi and of Lua\n"
                 "  --       stop reading options\n"
                 "  -        stop reading options and run standard input\n",
                 kProgram);
    std::fflush(stderr);
}

void PrintError(const char* message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message);
    std::fflush(stderr);
}

std::string HostFolder() { return Platform::NarrowPath(Platform::ExecutableFolder().c_str()); }

void PutHostFolderFirst(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "cpath");
    std::string cpath = HostFolder() + "?" VOR_LIB_SUFFIX ";";
    if (const char* old = lua_tostring(L, -1)) cpath += old;
    lua_pop(L, 1);
    lua_pushlstring(L, cpath.data(), cpath.size());
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
}

// arg[0] is the script and its arguments follow; without a script the host takes index 0.
void SetArgTable(lua_State* L, int argc, char** argv, int script) {
    lua_createtable(L, argc > script + 1 ? argc - script - 1 : 0, script + 1);
    for (int i = 0; i < argc; ++i) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - script);
    }
    lua_setglobal(L, "arg");
}

// The message handler of every run: a string error gets the stack traceback.
int Traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
        message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

// Calls the function under its nargs arguments with the traceback handler.
int Run(lua_State* L, int nargs, int nresults) {
    const int handler = lua_gettop(L) - nargs;
    lua_pushcfunction(L, Traceback);
    lua_insert(L, handler);
    const int status = lua_pcall(L, nargs, nresults, handler);
    lua_remove(L, handler);
    return status;
}

// Prints the error on top of the stack, if status is one; true when all went well.
bool Report(lua_State* L, int status) {
    if (status == LUA_OK) return true;
    const char* message = lua_tostring(L, -1);
    PrintError(message != nullptr ? message : "(error object is not a string)");
    lua_pop(L, 1);
    return false;
}

bool RunStep(lua_State* L, const Step& step) {
    if (step.option == 'e') {
        int status = luaL_loadbuffer(L, step.value, std::strlen(step.value), "=(command line)");
        if (status == LUA_OK) status = Run(L, 0, 0);
        return Report(L, status);
    }
    lua_getglobal(L, "require");
    lua_pushstring(L, step.value);
    const int status = Run(L, 1, 1);
    if (status == LUA_OK) lua_setglobal(L, step.value);
    return Report(L, status);
}

// What a script is called with: nothing, or the positive entries of arg as they stand when it
// runs, which the options may have changed.
enum class ScriptArguments { None, FromArg };

// Loads the script (nullptr: standard input) and runs it with its arguments.
bool RunScript(lua_State* L, const char* path, ScriptArguments arguments) {
    int status = luaL_loadfile(L, path);
    if (status == LUA_OK) {
        int count = 0;
        if (arguments == ScriptArguments::FromArg) {
            if (lua_getglobal(L, "arg") != LUA_TTABLE) {
                luaL_error(L, "'arg' is not a table");  // does not return
                return false;
            }
            count = static_cast<int>(luaL_len(L, -1));
            luaL_checkstack(L, count + 3, "too many arguments to script");
            for (int i = 1; i <= count; ++i) lua_rawgeti(L, -i, i);
            lua_remove(L, -count - 1);
        }
        status = Run(L, count, LUA_MULTRET);
    }
    return Report(L, status);
}

// Everything that may raise runs in here, under a protected call; answers whether all went well.
int HostMain(lua_State* L) {
    const int argc = static_cast<int>(lua_tointeger(L, 1));
    char** argv = static_cast<char**>(lua_touserdata(L, 2));
    const CommandLine* line = static_cast<const CommandLine*>(lua_touserdata(L, 3));
    if (line->version) {
        // The module's version first: a user reporting a fault names the build with it.
        std::fputs("VorBaseApi " VOR_VERSION ", " LUA_RELEASE "\n", stdout);
        std::fflush(stdout);
    }
    luaL_openlibs(L);
    PutHostFolderFirst(L);
    SetArgTable(L, argc, argv, line->script);
    bool ok = true;
    for (const Step& step : line->steps) {
        if (!(ok = RunStep(L, step))) break;
    }
    if (ok && line->script != 0) {
        ok = RunScript(L, line->fromStandardInput ? nullptr : argv[line->script], ScriptArguments::FromArg);
    } else if (ok && line->steps.empty() && !line->version) {
        // Nothing to run but standard input. There is no interactive mode: a terminal gets the usage.
        if (Platform::StandardInputIsTerminal()) {
            PrintUsage();
            ok = false;
        } else {
            ok = RunScript(L, nullptr, ScriptArguments::None);
        }
    }
    lua_pushboolean(L, ok);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    if (!ReadCommandLine(argc, argv, &line)) {
        const char* refused = line.refused;
        if (TakesValue(refused[1])) {
            std::fprintf(stderr, "%s: '%s' needs argument\n", kProgram, refused);
        } else {
            std::fprintf(stderr, "%s: unrecognized option '%s'\n", kProgram, refused);
        }
        PrintUsage();
        return 1;
    }
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        PrintError("cannot create the Lua state (not enough memory)");
        return 1;
    }
    lua_pushcfunction(L, HostMain);
    lua_pushinteger(L, argc);
    lua_pushlightuserdata(L, argv);
    lua_pushlightuserdata(L, &line);
    const int status = lua_pcall(L, 3, 1, 0);
    const bool ok = status == LUA_OK && lua_toboolean(L, -1);
    Report(L, status);
    std::fflush(stdout);
    lua_close(L);  // unloads the C modules the script required
    return ok ? 0 : 1;
}
