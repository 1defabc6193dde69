// SPDX-License-Identifier: MIT
#include "link_target.hpp"

#include <climits>
#include <unistd.h>

namespace elfhash::cli {

std::string link_target(int directory, const std::string &name)
{
    // A link the system follows holds less than PATH_MAX bytes.
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(directory, name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size())
        return {};
    target.resize(static_cast<std::size_t>(n));
    return target;
}

} // namespace elfhash::cli
