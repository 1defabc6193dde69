// SPDX-License-Identifier: MIT
// elfhash::loaded_object::find against dlsym over the same names: every
// defined symbol of the library that dlsym finds in it, looked up in turn.
// dlsym is given the library's handle, so both search the library first.
//
//   bench_find [--library=FILE] [benchmark flags]
//
// FILE defaults to the C library this compiler links with.  After the
// usual table it prints find/dlsym: the share of dlsym's time that find
// takes, of the median repetitions (--benchmark_repetitions).
#include <elfhash/loaded_object.hpp>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct subject {
    void *handle = nullptr;
    const link_map *map = nullptr;
    std::optional<elfhash::loaded_object> object;
    std::vector<std::string> names;
};

subject the;

int find_object(dl_phdr_info *info, std::size_t, void *)
{
    if (info->dlpi_addr == the.map->l_addr && std::strcmp(info->dlpi_name, the.map->l_name) == 0) {
        the.object.emplace(*info);
        return 1;
    }
    return 0;
}

bool load(const char *library)
{
    the.handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (the.handle == nullptr || dlinfo(the.handle, RTLD_DI_LINKMAP, &the.map) != 0)
        return false;
    dl_iterate_phdr(find_object, nullptr);
    if (!the.object || the.object->error() != elfhash::table_error::none)
        return false;
    const elfhash::dynamic_tables &t = the.object->tables();
    for (std::uint64_t i = 1; i < t.symbols.count(); ++i) {
        elfhash::symbol_entry e;
        if (!t.symbols.read(i, e) || e.shndx == 0 || e.name >= t.symbols.strings().size)
            continue;
        const char *name = reinterpret_cast<const char *>(t.symbols.strings().data + e.name);
        if (the.object->find(name) != nullptr && dlsym(the.handle, name) != nullptr)
            the.names.push_back(name);
    }
    return !the.names.empty();
}

void bm_dlsym(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &n : the.names)
            benchmark::DoNotOptimize(dlsym(the.handle, n.c_str()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(the.names.size()));
}

void bm_find(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &n : the.names)
            benchmark::DoNotOptimize(the.object->find(n));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(the.names.size()));
}

// The console's table, and each repetition's time per iteration kept for
// the ratio of the medians.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.run_name.function_name].push_back(r.real_accumulated_time /
                                                            static_cast<double>(r.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string &name)
    {
        std::vector<double> &v = seconds[name];
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> seconds;
};

} // namespace

int main(int argc, char **argv)
{
    std::string library = ELFHASH_BENCH_C_LIBRARY;
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--library=", 10) == 0)
            library = argv[i] + 10;
        else
            rest.push_back(argv[i]);
    }
    if (!load(library.c_str())) {
        std::fprintf(stderr, "bench_find: cannot look up the symbols of %s\n", library.c_str());
        return 2;
    }
    benchmark::RegisterBenchmark("dlsym", bm_dlsym);
    benchmark::RegisterBenchmark("loaded_object::find", bm_find);
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double d = reporter.median("dlsym"), f = reporter.median("loaded_object::find");
    if (d > 0)
        std::printf("%s: %zu names, find/dlsym %.3f\n", library.c_str(), the.names.size(), f / d);
    return 0;
}
