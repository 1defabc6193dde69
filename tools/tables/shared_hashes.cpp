// SPDX-License-Identifier: MIT
#include "shared_hashes.hpp"

namespace elfhash::cli {

// Holds one entry per hash function, so that one table's check can hash names for another's: add()
// registers a function, also() offers it, keep() fills its entry and take() empties it.
shared_hashes::entry *shared_hashes::find(name_hash f)
{
    for (entry &e : functions_)
        if (e.function.whole == f.whole)
            return &e;
    return nullptr;
}

const shared_hashes::entry *shared_hashes::find(name_hash f) const
{
    return const_cast<shared_hashes *>(this)->find(f);
}

void shared_hashes::add(name_hash f)
{
    // Growing the vector invalidates the pointers find() gave before.
    if (!find(f))
        functions_.push_back({f, false, false, nullptr, {}});
}

bool shared_hashes::made(name_hash f, hashed_symbols wanted) const
{
    const entry *e = find(f);
    return e && e->made && !e->taken && e->wanted == wanted;
}

std::optional<std::vector<std::uint32_t>> shared_hashes::take(name_hash f, hashed_symbols wanted)
{
    entry *e = find(f);
    // False where find() gave null, so e points to an entry below.
    if (!made(f, wanted))
        return std::nullopt;
    e->taken = true;
    return std::move(e->hashes);
}

std::optional<name_hash> shared_hashes::also(name_hash f) const
{
    // A taken entry stays made, so it is not offered again.
    for (const entry &e : functions_)
        if (e.function.whole != f.whole && !e.made)
            return e.function;
    return std::nullopt;
}

void shared_hashes::keep(name_hash f, hashed_symbols wanted, std::vector<std::uint32_t> hashes)
{
    // Hashes by a function that was not added are dropped.
    if (entry *e = find(f)) {
        e->made = true;
        e->wanted = wanted;
        e->hashes = std::move(hashes);
    }
}

} // namespace elfhash::cli
