// SPDX-License-Identifier: MIT
// Why a table, or a lookup through it, cannot be used: each a value that
// the views and lookups return where a loader would fault, hang or read
// past what the file holds.
#ifndef ELFHASH_TABLE_ERROR_HPP
#define ELFHASH_TABLE_ERROR_HPP

namespace elfhash {

enum class table_error : unsigned char {
    none,
    too_small,           // the bytes cannot hold the header
    no_buckets,          // nbucket (SysV) or nbuckets (GNU) is zero
    counts_too_large,    // the header's counts need more bytes than there are
    bloom_size,          // GNU: bloom_size is not a power of two
    bloom_shift,         // GNU: bloom_shift is 32 or more
    symoffset_past_end,  // GNU: symoffset past the symbol table
    index_out_of_range,  // a bucket, chain or translation entry names no symbol
    chain_loops,         // SysV: a chain longer than the chain array
    chain_past_table,    // GNU: a run reaches past the chain words
    chain_without_mark,  // GNU: a run reaches the end of the symbol table unended
    symbol_outside,      // a symbol entry lies outside the symbol table's bytes
    name_outside,        // a name lies outside the string table
    versym_outside,      // a symbol has no versym entry in the bytes given
    version_outside,     // a version record lies outside its table, or its chain loops
    no_table,            // the object has no hash table to look up through
    storage_too_small,   // a builder's storage cannot hold the table
    not_grouped,         // GNU builder: the hashes are not in bucket order
};

// The reason, as a short English phrase (for messages of the caller's).
constexpr const char *describe(table_error e) noexcept
{
    switch (e) {
    case table_error::none: return "no error";
    case table_error::too_small: return "too small for its header";
    case table_error::no_buckets: return "no buckets";
    case table_error::counts_too_large: return "its counts do not fit in its bytes";
    case table_error::bloom_size: return "bloom_size is not a power of two";
    case table_error::bloom_shift: return "bloom_shift is 32 or more";
    case table_error::symoffset_past_end: return "symoffset is past the symbol table";
    case table_error::index_out_of_range: return "a symbol index out of range";
    case table_error::chain_loops: return "a chain loops";
    case table_error::chain_past_table: return "a chain runs past the end of the table";
    case table_error::chain_without_mark:
        return "a chain runs off the symbol table without its last-symbol mark";
    case table_error::symbol_outside: return "a symbol outside the symbol table";
    case table_error::name_outside: return "a name outside the string table";
    case table_error::versym_outside: return "a symbol without a versym entry";
    case table_error::version_outside: return "a version record outside its table";
    case table_error::no_table: return "no hash table";
    case table_error::storage_too_small: return "the storage is too small for the table";
    case table_error::not_grouped: return "the hashes are not in bucket order";
    }
    return "unknown error";
}

} // namespace elfhash

#endif // ELFHASH_TABLE_ERROR_HPP
