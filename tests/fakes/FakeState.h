// The shared state of the base-library double: the store every double keeps, the objects it
// keeps alive, and what its component objects share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeStore.h"

namespace HvFake {

class State : public Fakes::Store {
public:
    static State& Instance();

    // Appends to the record, and to the file HVFAKE_RECORD names when it is set.
    void Record(const std::string& line);
    void Calls(void (*sink)(void*, const char*), void* context);

    // Keeps an object alive until it is released (or "release_all").
    void Adopt(void* object, const std::string& id, std::function<void()> destroy);
    // "#n" for a live object of that id, "wrong-id" for one of another id, "object" otherwise.
    std::string Release(const std::string& id, void* object);
    void ReleaseAll();

private:
    struct Alive {
        std::string id;
        int serial;
        std::function<void()> destroy;
    };
    std::map<void*, Alive> m_alive;
    int m_serial = 0;
};

using Fakes::Text;

// What the component objects of both doubles share: "<id>#<position>", recording an
// operation (false when it is told to fail), the entries an enumeration reports, the answers
// a callback gave.
std::string Key(const char* id, int position);
bool Op(const char* id, int position, const std::string& args = std::string());
std::string Flag(bool flag);
std::vector<std::string> Split(const std::string& text, char separator);
std::wstring Wide(const std::string& text);
std::vector<std::vector<std::string>> Entries(const char* id, int position);
void NoteAnswer(const char* id, int position, uint32_t answer);

// Makes the object of a component id, or null for an id the double does not know.
void* MakeComponent(const std::string& id);

}  // namespace HvFake
