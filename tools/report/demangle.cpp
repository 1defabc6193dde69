// SPDX-License-Identifier: MIT
#include "demangle.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace elfhash::cli {

namespace {

bool on_ = false;

struct free_deleter {
    void operator()(char *p) const { std::free(p); }
};

} // namespace

void demangle_names(bool on)
{
    on_ = on;
}

bool demangling()
{
    return on_;
}

std::optional<std::string> demangled(std::string_view name)
{
    // A type's mangling alone ("i" is int) is no symbol's name.
    if (name.size() < 3 || name.size() > demangle_limit || name.substr(0, 2) != "_Z" ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(name);
    int status = 0;
    std::unique_ptr<char, free_deleter> out(
        abi::__cxa_demangle(terminated.c_str(), nullptr, nullptr, &status));
    if (status == -1)
        throw std::bad_alloc();
    if (status != 0 || !out)
        return std::nullopt;
    return std::string(out.get());
}

} // namespace elfhash::cli
