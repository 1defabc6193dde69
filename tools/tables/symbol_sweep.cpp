// SPDX-License-Identifier: MIT
#include "symbol_sweep.hpp"

#include "helper_threads.hpp"
#include "name_order.hpp"
#include "processors.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <condition_variable>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <vector>

namespace elfhash::cli {

namespace {

// The walk's outcome, which the chunks wait for before they apply the
// rule: set once, whether the walk ended or failed.  Nothing in it
// allocates, so that a walk that failed for want of memory can still tell
// the chunks, and they can end.
class walk_gate {
public:
    void open(bool walked) noexcept
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = walked ? state::walked : state::failed;
        }
        opened_.notify_all();
    }
    // Whether the walk ended rather than failed.
    bool wait() noexcept
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return state_ != state::waiting; });
        return state_ == state::walked;
    }
    bool is_open() noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_ != state::waiting;
    }
    bool failed() noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_ == state::failed;
    }

private:
    enum class state { waiting, walked, failed };
    std::mutex mutex_;
    std::condition_variable opened_;
    state state_ = state::waiting;
};

// Opens the gate as failed unless it was opened: declared after the team of
// helpers, it goes first when anything throws, so that a helper waiting for
// the walk ends before the team waits for it.
struct gate_guard {
    walk_gate &gate;
    ~gate_guard()
    {
        if (!gate.is_open())
            gate.open(false);
    }
};

// What the sweep knows of each symbol, a byte each: whether `compared`
// accepts it, whether `wanted` does, whether the walk meets it, and whether
// another symbol the walk meets has its hash, or may have.
enum symbol_flag : unsigned char {
    is_compared = class_compared,
    is_wanted = class_wanted,
    is_met = 4,
    is_shared = 8,
};

// Met symbols of one bucket that follow one another, in symbol order, as
// the rule meets them: those of one hash among them are marked shared.  A
// run of more than `most` is crowded, and marked no further: comparing
// each of its symbols with the others would take time of the square of its
// length.
class met_run {
public:
    static constexpr std::size_t most = 16;

    bool empty() const { return count_ == 0; }
    bool crowded() const { return count_ > most; }
    bool of(std::uint64_t bucket) const { return count_ != 0 && bucket_ == bucket; }
    // Symbol i, of hash h, met after the run's symbols; a symbol of
    // another bucket starts another run.
    void add(std::size_t i, std::uint32_t h, std::uint64_t bucket, unsigned char *flags)
    {
        if (!of(bucket)) {
            bucket_ = bucket;
            count_ = 0;
        }
        if (count_ >= most) {
            count_ = most + 1;
            return;
        }
        for (std::size_t k = 0; k < count_; ++k)
            if (hash_[k] == h) {
                flags[index_[k]] |= is_shared;
                flags[i] |= is_shared;
            }
        index_[count_] = i;
        hash_[count_] = h;
        ++count_;
    }
    // The symbols of run r, which is not crowded, met after this run's.
    void add(const met_run &r, unsigned char *flags)
    {
        for (std::size_t k = 0; k < std::min(r.count_, most); ++k)
            add(r.index_[k], r.hash_[k], r.bucket_, flags);
    }

private:
    std::uint64_t bucket_ = 0;
    std::size_t count_ = 0;
    std::size_t index_[most] = {};
    std::uint32_t hash_[most] = {};
};

// A symbol the walk does not meet, as a block finds it: its report's
// record is made once the blocks are done, so that a table of many such
// symbols does not keep both its blocks' records and its report's.
struct missed_symbol {
    std::size_t index;
    std::uint32_t bucket;
    miss_reason reason;
};

// What a block of the symbols gives: the symbols it checked and missed,
// and of the symbols it met, the buckets of the first and the last, the
// runs of a bucket it starts and ends with, whether the buckets of its runs
// ascend, and whether a run was crowded.
struct block_part {
    std::size_t symbols_checked = 0;
    std::vector<missed_symbol> missed;
    std::uint32_t first_bucket = 0, last_bucket = 0;
    bool ascending = true, one_run = true, crowded = false;
    met_run first, last;

    // Symbol i, of hash h, met by the walk as v says, after the block's
    // symbols before it, in `run`, the block's run so far.
    void meet(std::size_t i, std::uint32_t h, const symbol_verdict &v, met_run &run,
              unsigned char *flags)
    {
        flags[i] |= is_met;
        if (run.empty())
            first_bucket = v.bucket;
        else if (v.bucket < last_bucket)
            ascending = false;
        last_bucket = v.bucket;
        if (!run.empty() && !run.of(v.bucket) && one_run) {
            first = run;
            one_run = false;
        }
        run.add(i, h, v.bucket, flags);
        crowded |= run.crowded();
    }
    // The block's symbols are done, its last run `run`.
    void end(const met_run &run)
    {
        last = run;
        if (one_run)
            first = run;
    }
};

// The work of a table's sweep, which its threads take in turn as each is
// free: first the chunks of its names, in string table order; then, once
// they are all hashed and the walk is done, the blocks of its symbols, to
// apply the rule.  A block's findings and its first error are its own, so
// that the report, and the error thrown, are those of symbol order
// whichever thread took each block.  Nothing here allocates once made.
class sweep_blocks {
public:
    static constexpr std::size_t size = 2048;

    // symbols: how many the rule is applied to; names: how many are hashed.
    sweep_blocks(std::size_t symbols, std::size_t names)
        : symbols_(symbols), count_((symbols + size - 1) / size),
          chunks_((names + size - 1) / size), parts_(count_), errors_(count_), failed_(count_)
    {
    }
    std::size_t count() const { return count_; }
    std::size_t begin(std::size_t b) const { return b * size; }
    std::size_t end(std::size_t b) const { return std::min(symbols_, (b + 1) * size); }
    block_part &part(std::size_t b) { return parts_[b]; }
    const std::vector<block_part> &parts() const { return parts_; }

    // The next chunk of names to hash, the names c * size to (c + 1) * size
    // of the string table's order; chunks() once none is left, or hashing
    // failed.
    std::size_t chunks() const { return chunks_; }
    std::size_t next_to_hash() { return hash_failed_.load() ? chunks_ : hashing_.fetch_add(1); }
    // A chunk is hashed (or failed).
    void hashed() noexcept
    {
        if (hashed_.fetch_add(1) + 1 < chunks_ && !hash_failed_.load())
            return;
        { std::lock_guard<std::mutex> lock(mutex_); }
        all_hashed_.notify_all();
    }
    // Waits until every chunk taken is hashed, by whichever thread took it;
    // whether all were.
    bool wait_hashed() noexcept
    {
        std::unique_lock<std::mutex> lock(mutex_);
        all_hashed_.wait(lock,
                         [&] { return hashed_.load() >= std::min(hashing_.load(), chunks_); });
        return !hash_failed_.load();
    }
    // Hashing failed (the budget ran out, or memory): the first error is
    // kept, and no chunk is taken after it.
    void fail_hashing(std::exception_ptr e) noexcept
    {
        if (!hash_failed_.exchange(true))
            hash_error_ = std::move(e);
    }

    // The next block to apply the rule to; count() once none is left, or
    // all that are left come after one that failed.
    std::size_t next_to_rule()
    {
        std::size_t b = ruled_.fetch_add(1);
        return b < failed_.load() ? b : count_;
    }
    void fail(std::size_t b, std::exception_ptr e) noexcept
    {
        errors_[b] = std::move(e);
        for (std::size_t was = failed_.load(); b < was && !failed_.compare_exchange_weak(was, b);)
            ;
    }
    // Throws the error of hashing, or else of the first block that failed,
    // if one did.
    void rethrow() const
    {
        if (hash_failed_.load())
            std::rethrow_exception(hash_error_);
        if (std::size_t b = failed_.load(); b < count_)
            std::rethrow_exception(errors_[b]);
    }

private:
    std::size_t symbols_, count_, chunks_;
    std::vector<block_part> parts_;
    std::vector<std::exception_ptr> errors_;
    std::exception_ptr hash_error_;
    std::mutex mutex_;
    std::condition_variable all_hashed_;
    std::atomic<std::size_t> hashing_{0}, hashed_{0}, ruled_{0}, failed_;
    std::atomic<bool> hash_failed_{false};
};

// Adds to r.met those of the met symbols whose hash another met symbol has
// too, or may have: few, as most names have a hash of their own, and only
// they can be of one name.
//
// Symbols of one hash are of one bucket: where the met symbols of each
// bucket follow one another in symbol order, as they do where their
// buckets ascend (a GNU table that a linker sorted by bucket), each block
// of them has marked those of its runs, and the runs that blocks end and
// start with are joined here.  Whether that marked them all: the buckets
// ascend, and no run was crowded.
bool join_marked_runs(const sweep_blocks &blocks, std::vector<unsigned char> &flags)
{
    met_run run;
    std::uint32_t last = 0;
    for (const block_part &c : blocks.parts()) {
        if (c.first.empty())
            continue;
        if (!c.ascending || c.crowded || (!run.empty() && c.first_bucket < last))
            return false;
        last = c.last_bucket;
        run.add(c.first, flags.data());
        if (run.crowded())
            return false;
        if (!c.one_run)
            run = c.last;
    }
    return true;
}

// The same, where the marks do not hold: two passes over a bitmap of the
// hashes, in time linear in the number of symbols; hashes that share a slot
// of it only add to the symbols the loader's rule then sorts.
void add_shared_hashes(const sweep_rule &rule, const std::vector<unsigned char> &flags,
                       const std::vector<std::uint32_t> &hashes, table_report &r)
{
    const std::size_t n = flags.size();
    std::size_t met = 0;
    for (std::size_t i = 0; i < n; ++i)
        met += (flags[i] & is_met) != 0;
    // Of 2^bits slots, at least 32 for each symbol; a slot is the high bits of
    // the hash times 2^64 / phi, which all of the hash's bits make (the low
    // bits of an ELF hash are mostly those of a name's last letters).
    unsigned bits = 6;
    while ((std::size_t{1} << bits) < 32 * met)
        ++bits;
    const std::size_t slots = std::size_t{1} << bits;
    std::vector<std::uint64_t> once(slots / 64), twice(slots / 64);
    auto slot = [&](std::uint32_t h) {
        return static_cast<std::size_t>((h * std::uint64_t{0x9e3779b97f4a7c15}) >> (64 - bits));
    };
    for (std::size_t i = 0; i < n; ++i) {
        if ((flags[i] & is_met) == 0)
            continue;
        const std::size_t s = slot(hashes[i]);
        const std::uint64_t bit = std::uint64_t{1} << (s % 64);
        twice[s / 64] |= once[s / 64] & bit;
        once[s / 64] |= bit;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if ((flags[i] & is_met) == 0)
            continue;
        const std::size_t s = slot(hashes[i]);
        if ((twice[s / 64] >> (s % 64) & 1) != 0)
            r.met.push_back({i, hashes[i], rule.order(i)});
    }
}

// The most threads of one sweep: past them, more only wait on each other.
constexpr std::size_t most_threads = 6;

// A table's sweep, its stages in turn, each a function of its own: the
// symbols the rule applies to classified and their names put in the string
// table's order (on the calling thread, as it is made); their names hashed,
// a chunk at a time, then the rule applied to them, a block at a time (on
// every thread of the sweep, the calling one once its walk is done); and
// the blocks' findings merged into the report in symbol order (on the
// calling thread again, once the others are done).
class sweep {
public:
    // threads: how many take part in it.
    sweep(const symbol_table &symbols, const sweep_rule &rule, work_budget &budget,
          std::size_t threads);
    sweep(const sweep &) = delete;
    sweep &operator=(const sweep &) = delete;

    // The names to hash.
    std::size_t names() { return names_by_place_.offsets().size(); }
    // What each thread of the sweep does: the chunks of names it takes,
    // then, once the walk is done and every name hashed, the blocks of
    // symbols it takes.
    void work(walk_gate &walked);
    // Throws the first error, in symbol order, else adds the findings to r.
    void report(table_report &r);

private:
    void classify();
    void place_names();
    void hash_chunk(std::size_t c, name_hashes &names);
    void take_hashes(std::size_t from, std::size_t to, std::size_t end);
    void rule_block(std::size_t b);
    void add_unreachable(table_report &r);
    void add_met(table_report &r);
    void add_unread(table_report &r);

    const symbol_table &symbols_;
    const sweep_rule &rule_;
    work_budget &budget_;
    const std::size_t n_;
    // Whether another table's check over the symbol table hashed the names
    // already, and the hash of the other table's this one hashes too.
    bool hashed_before_ = false;
    std::optional<name_hash> also_;
    // The hashes of the symbols compared, by index: made here, so that a
    // thread allocates nothing of its own unless it finds something (each
    // thread that does pays for an arena of the allocator).
    std::vector<std::uint32_t> hashes_;
    std::vector<unsigned char> flags_;
    // Where each thread of several keeps its records of long names, made
    // here for the same reason, and given to each as it starts: records
    // past its room are allocated as any others.
    static constexpr std::size_t room_size = 16 * 1024;
    std::unique_ptr<unsigned char[]> rooms_;
    std::size_t room_count_;
    std::atomic<std::size_t> rooms_taken_{0};
    // The symbols before limit_ are those the rule is applied to: the
    // first whose entry fails and those after it are not, and its error
    // comes after theirs.  Those before it whose names cannot be read are
    // unread_, and the rule is not applied to them either.
    std::size_t limit_;
    std::exception_ptr entry_error_;
    std::vector<std::size_t> unread_;
    name_order names_by_place_;
    std::vector<std::uint32_t> ordered_other_, other_;
    std::optional<sweep_blocks> blocks_;
};

sweep::sweep(const symbol_table &symbols, const sweep_rule &rule, work_budget &budget,
             std::size_t threads)
    : symbols_(symbols), rule_(rule), budget_(budget), n_(symbols.size()), flags_(n_),
      rooms_(threads > 1 ? new unsigned char[threads * room_size] : nullptr),
      room_count_(threads > 1 ? threads : 0), limit_(n_), names_by_place_(0, 0)
{
    std::optional<std::vector<std::uint32_t>> shared;
    if (rule.shared && !(shared = rule.shared->take(rule.hash, rule.symbols.compared)))
        also_ = rule.shared->also(rule.hash);
    hashed_before_ = shared.has_value();
    hashes_ = hashed_before_ ? std::move(*shared) : std::vector<std::uint32_t>(n_);
    if (!hashed_before_)
        names_by_place_ = name_order(symbols.strings().terminated_below, n_);
    classify();
    if (!hashed_before_)
        place_names();
    ordered_other_.resize(also_ ? names() : 0);
    other_.resize(also_ ? n_ : 0);
    blocks_.emplace(limit_, names());
}

// Which symbols the rule applies to, in symbol order, up to the first
// whose entry fails; their names counted in the string table's order.
void sweep::classify()
{
    std::size_t entry = 0;
    try {
        for (; entry < n_; ++entry) {
            const unsigned char f = rule_.symbols.classify(symbols_, entry);
            if (f == 0)
                continue;
            if (!symbols_.name_readable(entry)) {
                unread_.push_back(entry);
                continue;
            }
            flags_[entry] = f;
            if (!hashed_before_) {
                // The offset kept where the hash goes, so that placing the
                // names reads a word a symbol rather than its entry again.
                const std::uint32_t offset = symbols_.name_offset(entry);
                hashes_[entry] = offset;
                names_by_place_.count(offset);
            }
        }
    } catch (...) {
        entry_error_ = std::current_exception();
        limit_ = entry;
    }
}

// Until the rule is applied, a symbol's hash is where its name is in the
// string table's order (there are fewer than 2^32: chain_forest refuses
// more).
void sweep::place_names()
{
    names_by_place_.counted();
    for (std::size_t i = 0; i < limit_; ++i)
        if (flags_[i] != 0)
            hashes_[i] = names_by_place_.place(hashes_[i]);
}

// The names c * size to (c + 1) * size of the string table's order,
// hashed in their places.
void sweep::hash_chunk(std::size_t c, name_hashes &names)
{
    std::vector<std::uint32_t> &ordered = names_by_place_.offsets();
    const std::size_t end = std::min(ordered.size(), (c + 1) * sweep_blocks::size);
    for (std::size_t p = c * sweep_blocks::size; p < end; ++p)
        ordered[p] = names.hash_at(ordered[p], also_ ? &ordered_other_[p] : nullptr);
    // What the chunk cost is counted before it is done, so that no thread
    // applies the rule past the budget.
    names.settle();
}

// Until the rule is applied to it, a symbol's hash is in the string table's
// order, where hashes_[i] says: then it takes its place, for the symbols
// from `from` to `to` of a block that ends at `end`.
void sweep::take_hashes(std::size_t from, std::size_t to, std::size_t end)
{
    const std::vector<std::uint32_t> &ordered = names_by_place_.offsets();
    // The hashes lie all over `ordered`, most of it out of the cache by now:
    // fetched ahead, within the block, whose symbols are this thread's alone
    // (the next block's flags and hashes another thread may be writing).
    constexpr std::size_t ahead = 16;
    for (std::size_t i = from; i < to; ++i) {
        if (flags_[i] == 0)
            continue;
        if (i + ahead < end && flags_[i + ahead] != 0)
            __builtin_prefetch(&ordered[hashes_[i + ahead]]);
        if (also_)
            other_[i] = ordered_other_[hashes_[i]];
        hashes_[i] = ordered[hashes_[i]];
    }
}

// The rule applied to block b's symbols: what it finds goes to the block's
// part.
void sweep::rule_block(std::size_t b)
{
    sweep_blocks &blocks = *blocks_;
    block_part &c = blocks.part(b);
    met_run run;
    // The rule's verdicts, a batch at a time, in room of this thread's own.
    constexpr std::size_t batch = 256;
    symbol_verdict verdicts[batch];
    for (std::size_t from = blocks.begin(b); from < blocks.end(b); from += batch) {
        const std::size_t to = std::min(blocks.end(b), from + batch);
        if (!hashed_before_)
            take_hashes(from, to, blocks.end(b));
        rule_.verdicts(from, to, flags_.data(), hashes_.data(), verdicts);
        for (std::size_t i = from; i < to; ++i) {
            if (flags_[i] == 0)
                continue;
            const symbol_verdict &v = verdicts[i - from];
            if (!v.reason)
                c.meet(i, hashes_[i], v, run, flags_.data());
            if ((flags_[i] & is_wanted) != 0) {
                ++c.symbols_checked;
                if (v.reason)
                    c.missed.push_back({i, v.bucket, *v.reason});
            }
        }
    }
    c.end(run);
}

void sweep::work(walk_gate &walked)
{
    sweep_blocks &blocks = *blocks_;
    std::optional<std::pmr::monotonic_buffer_resource> room;
    if (const std::size_t k = rooms_taken_.fetch_add(1); k < room_count_)
        room.emplace(rooms_.get() + k * room_size, room_size);
    name_hashes names(symbols_, rule_.hash, budget_, also_,
                      room ? &*room : std::pmr::get_default_resource());
    // A walk that failed ends the hashing: its error is the one thrown.
    for (std::size_t c; !walked.failed() && (c = blocks.next_to_hash()) < blocks.chunks();) {
        try {
            hash_chunk(c, names);
        } catch (...) {
            blocks.fail_hashing(std::current_exception());
        }
        blocks.hashed();
    }
    if (!walked.wait() || !blocks.wait_hashed())
        return; // the walk's error, or hashing's, is the one thrown
    for (std::size_t b; (b = blocks.next_to_rule()) < blocks.count();) {
        try {
            rule_block(b);
        } catch (...) {
            blocks.fail(b, std::current_exception());
        }
    }
}

// The report's records, made in room made for them all.
void sweep::add_unreachable(table_report &r)
{
    sweep_blocks &blocks = *blocks_;
    std::size_t unreachable = 0;
    for (std::size_t b = 0; b < blocks.count(); ++b) {
        r.symbols_checked += blocks.part(b).symbols_checked;
        unreachable += blocks.part(b).missed.size();
    }
    r.unreachable.reserve(r.unreachable.size() + unreachable);
    name_hashes names(symbols_, rule_.hash, budget_);
    for (std::size_t b = 0; b < blocks.count(); ++b) {
        std::vector<missed_symbol> &missed = blocks.part(b).missed;
        for (const missed_symbol &m : missed) {
            r.unreachable.push_back({m.index, names.name(m.index), symbols_.versions().of(m.index),
                                     symbols_.shndx(m.index) != 0, hashes_[m.index], m.bucket,
                                     m.reason});
            r.unreachable.back().fields = symbols_.at(m.index);
        }
        std::vector<missed_symbol>().swap(missed);
    }
}

void sweep::add_met(table_report &r)
{
    if (join_marked_runs(*blocks_, flags_)) {
        for (std::size_t i = 0; i < n_; ++i)
            if ((flags_[i] & is_shared) != 0)
                r.met.push_back({i, hashes_[i], rule_.order(i)});
    } else {
        add_shared_hashes(rule_, flags_, hashes_, r);
    }
}

// A name a walk would read, that cannot be, is a fault of the table, and
// so is one the loader reads as it applies a relocation that references
// its symbol; the names of other symbols no walk meets it never reads.
void sweep::add_unread(table_report &r)
{
    for (std::size_t i : unread_)
        if (!rule_.reached || rule_.reached(i) || symbols_.relocated(i))
            symbols_.name(i); // throws why it cannot be read
    if (!unread_.empty())
        r.oddities.push_back(
            {table_oddity::kind::names_unread, unread_.size(), 0, 0, unread_.front(), 0});
}

void sweep::report(table_report &r)
{
    blocks_->rethrow();
    add_unread(r);
    if (entry_error_)
        std::rethrow_exception(entry_error_);
    add_unreachable(r);
    add_met(r);
    if (also_)
        rule_.shared->keep(*also_, rule_.symbols.compared, std::move(other_));
}

} // namespace

std::size_t sweep_threads(std::size_t symbols, const thread_share &threads)
{
    // Enough symbols for each thread that it is worth starting.
    constexpr std::size_t least = 4096;
    return std::clamp<std::size_t>(std::min<std::size_t>(threads.per_table, symbols / least), 1,
                                   most_threads);
}

void start_sweep_helpers(const thread_share &threads)
{
    start_helpers((std::clamp<std::size_t>(threads.per_table, 1, most_threads) - 1) *
                  threads.files_at_once);
}

void sweep_symbols(const symbol_table &symbols, const sweep_rule &rule,
                   const std::function<void()> &walk, work_budget &budget,
                   const thread_share &threads, table_report &r)
{
    // Names another table's check hashed already leave the rule alone to
    // apply: on this thread.
    const bool hashed = rule.shared && rule.shared->made(rule.hash, rule.symbols.compared);
    const std::size_t count = hashed ? 1 : sweep_threads(symbols.size(), threads);
    if (count > 1)
        start_sweep_helpers(threads);
    // The first helper to come walks the buckets while this thread makes
    // the sweep (the symbols classified and their names put in order),
    // which this one does itself once the sweep is made if none came; the
    // names are then hashed by all.  A table too small for more than one
    // thread is checked on this one, its walk after the sweep is made.
    std::optional<sweep> s;
    walk_gate walked, made;
    std::atomic<bool> walk_taken{false};
    std::exception_ptr walk_error;
    // Whether the walk, if this thread took it, ended: a thread whose walk
    // failed hashes nothing.
    auto take_walk = [&]() noexcept {
        if (walk_taken.exchange(true))
            return true;
        try {
            walk();
            walked.open(true);
            return true;
        } catch (...) {
            walk_error = std::current_exception();
            walked.open(false);
            return false;
        }
    };
    const std::function<void()> job = [&] {
        if (take_walk() && made.wait())
            s->work(walked);
    };
    // The counts of chain lengths of most tables, in room made here, on
    // this thread, for the same reason as the forest's path.
    r.chain_lengths.reserve(32);
    helper_team helpers(count - 1, job);
    gate_guard made_guard{made}, walked_guard{walked};
    s.emplace(symbols, rule, budget, count);
    made.open(true);
    if (take_walk())
        s->work(walked);
    helpers.join();
    // A malformed table is reported as such before any bad name: the
    // helpers learn of it before their next chunk of names, and end.
    if (walk_error)
        std::rethrow_exception(walk_error);
    s->report(r);
}

} // namespace elfhash::cli
