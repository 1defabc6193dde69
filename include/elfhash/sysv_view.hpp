// SPDX-License-Identifier: MIT
// A view of a SysV hash table (SHT_HASH, DT_HASH): nbucket, nchain, then
// nbucket bucket words and nchain chain words.  The words are 4 bytes, but
// 8 on 64-bit s390 and on Alpha, whose ABIs say so (sysv_word_size).  A
// lookup of a name starts at symbol bucket[elf_hash(name) % nbucket] and
// follows chain[] until index 0; nchain is the number of symbols the table
// covers.
#ifndef ELFHASH_SYSV_VIEW_HPP
#define ELFHASH_SYSV_VIEW_HPP

#include "bytes.hpp"
#include "table_error.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash {

// The size of a SysV table's words for a file of this machine (e_machine)
// and class.
constexpr unsigned sysv_word_size(unsigned machine, bool is64) noexcept
{
    constexpr unsigned em_s390 = 22, em_alpha = 41, em_alpha_linux = 0x9026;
    return (machine == em_s390 && is64) || machine == em_alpha || machine == em_alpha_linux ? 8 : 4;
}

class sysv_view {
public:
    struct opened;

    // A view of the table at the start of `bytes` (which may run on past
    // it): an error unless they hold the header and the words it counts,
    // and nbucket is not zero.
    static opened open(byte_span bytes, unsigned word_size, byte_order order) noexcept;

    constexpr sysv_view() noexcept = default;
    bool valid() const noexcept { return words_ != nullptr; }

    std::uint64_t nbucket() const noexcept { return nbucket_; }
    std::uint64_t nchain() const noexcept { return nchain_; }
    unsigned word_size() const noexcept { return w_; }
    // The bytes of the table, header and words.
    std::uint64_t size() const noexcept { return (2 + nbucket_ + nchain_) * w_; }

    // The words, for b < nbucket() and i < nchain().
    std::uint64_t bucket(std::uint64_t b) const noexcept { return word(2 + b); }
    std::uint64_t chain(std::uint64_t i) const noexcept { return word(2 + nbucket_ + i); }

    // The walk of a lookup of a name of this ELF hash: meet(i) for each
    // symbol index i of its chain, in order, until meet returns false or
    // the chain ends.  An error for an index at or past nchain, or a chain
    // longer than nchain (which loops).
    template <class Meet>
    table_error walk(std::uint32_t hash, Meet &&meet) const noexcept
    {
        std::uint64_t i = bucket(hash % nbucket_);
        for (std::uint64_t steps = 0; i != 0; ++steps) {
            if (i >= nchain_)
                return table_error::index_out_of_range;
            if (steps == nchain_)
                return table_error::chain_loops;
            if (!meet(static_cast<std::size_t>(i)))
                return table_error::none;
            i = chain(i);
        }
        return table_error::none;
    }

private:
    std::uint64_t word(std::uint64_t k) const noexcept
    {
        return load_word(words_ + k * w_, w_, order_);
    }

    const unsigned char *words_ = nullptr;
    std::uint64_t nbucket_ = 0, nchain_ = 0;
    unsigned w_ = 4;
    byte_order order_ = byte_order::little;
};

struct sysv_view::opened {
    sysv_view view;
    table_error error;
    // The header's counts as read, whatever the error (0 where the bytes
    // do not hold them): what a message about counts that do not fit says.
    std::uint64_t nbucket = 0, nchain = 0;
};

inline sysv_view::opened sysv_view::open(byte_span bytes, unsigned word_size,
                                         byte_order order) noexcept
{
    opened r{sysv_view{}, table_error::none, 0, 0};
    const std::uint64_t w = word_size == 8 ? 8 : 4;
    const std::uint64_t words = bytes.size / w;
    if (words < 2) {
        r.error = table_error::too_small;
        return r;
    }
    const std::uint64_t nbucket = load_word(bytes.data, static_cast<unsigned>(w), order);
    const std::uint64_t nchain = load_word(bytes.data + w, static_cast<unsigned>(w), order);
    r.nbucket = nbucket;
    r.nchain = nchain;
    if (nbucket == 0)
        r.error = table_error::no_buckets;
    else if (nbucket > words - 2 || nchain > words - 2 - nbucket)
        r.error = table_error::counts_too_large;
    if (r.error != table_error::none)
        return r;
    r.view.words_ = bytes.data;
    r.view.nbucket_ = nbucket;
    r.view.nchain_ = nchain;
    r.view.w_ = static_cast<unsigned>(w);
    r.view.order_ = order;
    return r;
}

} // namespace elfhash

#endif // ELFHASH_SYSV_VIEW_HPP
