// SPDX-License-Identifier: MIT
// elf_hash through the shared library, as users call it, against the plain
// rule compiled here at the same optimisation level, on the dynamic symbol
// names of a real library, on synthetic names and on adversarial bytes; and
// elfhash::gnu_hash, eight bytes a step, against the GNU hash's plain rule
// on the same names.
//
//   bench_elf_hash [--elf=FILE]... [benchmark flags]
//
// The FILEs default to the C++ and the C standard libraries the compiler
// links with: long mangled names, and the short C names a loader looks up
// most.  After
// the usual table it prints, per input, plain/library: the speed-up, of
// elf_hash and of gnu_hash.
#include "elfhash.h"
#include "elfhash.hpp"
#include "plain_elf_hash.hpp"
#include "plain_gnu_hash.hpp"

#include "elf_file.hpp"
#include "input_file.hpp"
#include "symbol_table.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct input {
    std::string label;
    std::vector<std::string> names;
    std::size_t bytes = 0;
};

// Kept out of line, so that the baseline pays for a call as the library does.
__attribute__((noinline)) unsigned long plain_call(const char *name)
{
    return plain_elf_hash(reinterpret_cast<const unsigned char *>(name));
}

template <unsigned long (*hash)(const char *)>
void hash_all(benchmark::State &state, const input *in)
{
    for (auto _ : state) {
        for (const std::string &name : in->names)
            benchmark::DoNotOptimize(hash(name.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in->bytes));
}

unsigned long library_call(const char *name) { return elf_hash(name); }

// Both GNU forms out of line, the library's given the name's length as a
// view is.
__attribute__((noinline)) unsigned long plain_gnu_call(const std::string &name)
{
    return plain_gnu_hash(reinterpret_cast<const unsigned char *>(name.c_str()));
}
__attribute__((noinline)) unsigned long gnu_call(const std::string &name)
{
    return elfhash::gnu_hash(name);
}

template <unsigned long (*hash)(const std::string &)>
void gnu_hash_all(benchmark::State &state, const input *in)
{
    for (auto _ : state) {
        for (const std::string &name : in->names)
            benchmark::DoNotOptimize(hash(name));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in->bytes));
}

input make_input(std::string label, std::vector<std::string> names)
{
    input in{std::move(label), std::move(names), 0};
    for (const std::string &n : in.names)
        in.bytes += n.size();
    return in;
}

// Identifier-like names of one length, many of them, so that no branch
// learns one name.
std::vector<std::string> identifiers(std::size_t length, std::size_t count, std::mt19937 &rng)
{
    static const char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::vector<std::string> names(count, std::string(length, ' '));
    for (std::string &n : names)
        for (char &c : n)
            c = alphabet[pick(rng)];
    return names;
}

std::vector<std::string> pattern(std::size_t length, std::size_t count, const char *unit)
{
    std::string name;
    while (name.size() < length)
        name += unit;
    name.resize(length);
    return std::vector<std::string>(count, name);
}

std::vector<std::string> random_bytes(std::size_t length, std::size_t count, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> byte(1, 255);
    std::vector<std::string> names(count, std::string(length, ' '));
    for (std::string &n : names)
        for (char &c : n)
            c = static_cast<char>(byte(rng));
    return names;
}

// Collects the median (or the single run) of each benchmark for the ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds_per_iteration;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                seconds_per_iteration[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> elfs;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--elf=", 6) == 0)
            elfs.emplace_back(argv[i] + 6);
        else
            args.push_back(argv[i]);
    }
    if (elfs.empty())
        elfs = {ELFHASH_BENCH_CXX_LIBRARY, ELFHASH_BENCH_C_LIBRARY};
    int nargs = static_cast<int>(args.size());
    benchmark::Initialize(&nargs, args.data());

    std::vector<input> inputs;
    for (const std::string &elf : elfs) {
        try {
            elfhash::cli::input_file bytes(elf);
            bytes.load();
            elfhash::cli::elf_file file(bytes.data(), bytes.size());
            std::string base = elf.substr(elf.find_last_of('/') + 1);
            inputs.push_back(
                make_input(base.substr(0, 16), elfhash::cli::dynamic_symbol_names(file)));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_elf_hash: %s: %s\n", elf.c_str(), e.what());
            return 2;
        }
    }
    std::mt19937 rng(1u);
    for (std::size_t length :
         {std::size_t{8}, std::size_t{32}, std::size_t{256}, std::size_t{4096}})
        inputs.push_back(make_input(std::to_string(length) + " bytes",
                                    identifiers(length, 65536 / length + 16, rng)));
    inputs.push_back(make_input("all 0xFF", pattern(4096, 16, "\xFF")));
    inputs.push_back(make_input("0xFF 0x0F ...", pattern(4096, 16, "\xFF\x0F")));
    std::vector<std::string> one_ff = pattern(4096, 16, "\x0F");
    for (std::string &n : one_ff)
        n[0] = '\xFF';
    inputs.push_back(make_input("0xFF 0x0F 0x0F..", std::move(one_ff)));
    // Carries through the predicted bits as often as bytes allow.
    inputs.push_back(
        make_input("lost carry ...", pattern(4096, 16, "\xFF\x0F\x0F\x0F\x0F\x0F\x10")));
    inputs.push_back(make_input("random 1-255", random_bytes(4096, 16, rng)));

    for (const input &in : inputs) {
        benchmark::RegisterBenchmark(("plain/" + in.label).c_str(), hash_all<plain_call>, &in);
        benchmark::RegisterBenchmark(("library/" + in.label).c_str(), hash_all<library_call>, &in);
        benchmark::RegisterBenchmark(("gnu plain/" + in.label).c_str(),
                                     gnu_hash_all<plain_gnu_call>, &in);
        benchmark::RegisterBenchmark(("gnu_hash/" + in.label).c_str(), gnu_hash_all<gnu_call>, &in);
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-17s %8s %14s %14s %8s %14s %14s %8s\n", "input", "names", "plain ns/name",
                "library ns/name", "ratio", "GNU plain", "gnu_hash", "ratio");
    auto seconds = [&](const std::string &name) {
        auto found = reporter.seconds_per_iteration.find(name);
        return found == reporter.seconds_per_iteration.end() ? 0.0 : found->second;
    };
    for (const input &in : inputs) {
        const double plain = seconds("plain/" + in.label), lib = seconds("library/" + in.label);
        const double gnu_plain = seconds("gnu plain/" + in.label),
                     gnu = seconds("gnu_hash/" + in.label);
        if (plain == 0 || lib == 0 || gnu_plain == 0 || gnu == 0)
            continue;
        const double ns = 1e9 / static_cast<double>(in.names.size());
        std::printf("%-17s %8zu %14.2f %14.2f %7.2fx %14.2f %14.2f %7.2fx\n", in.label.c_str(),
                    in.names.size(), plain * ns, lib * ns, plain / lib, gnu_plain * ns, gnu * ns,
                    gnu_plain / gnu);
    }
    benchmark::Shutdown();
    return 0;
}
