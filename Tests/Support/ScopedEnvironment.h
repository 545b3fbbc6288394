#pragma once
// An environment variable set (or unset) for the life of the object; the value it
// had before comes back at the end. Plain C++, so that the tests of every layer
// and the host's tests can use it.
#include <cstdlib>
#include <optional>
#include <string>

namespace kortest {

class ScopedEnvironment {
public:
    // A null value unsets the variable for the object's life.
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ScopedEnvironment(const char* name, const std::string& value) : ScopedEnvironment(name, value.c_str()) {}
    ~ScopedEnvironment() {
        if (m_previous)
            ::setenv(m_name.c_str(), m_previous->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace kortest
