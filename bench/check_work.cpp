// SPDX-License-Identifier: MIT
// How far real files stay from the budget of work that bounds a check: for
// each FILE, the bytes its checks hash, their ratio to the file's size, and
// the share of the budget (less its floor) they take.
//   check_work FILE...
// Then the median and the largest ratio of the files with hash tables, and
// the most any of them spent beyond what its size and symbols allow: what
// the budget's floor must cover.
#include "elf_file.hpp"
#include "file_tables.hpp"
#include "input_file.hpp"
#include "table_check.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<double> ratios;
    std::uint64_t most_beyond = 0; // spent, less the budget without its floor
    double most_share = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            elfhash::cli::input_file in(argv[i]);
            in.load();
            elfhash::cli::elf_file file(in.data(), in.size());
            elfhash::cli::file_tables tables(file);
            if (tables.all().empty())
                continue;
            for (const auto &t : tables.all())
                elfhash::cli::check_table(*t.table);
            const elfhash::cli::work_budget &b = tables.budget();
            double ratio = static_cast<double>(b.spent()) / static_cast<double>(in.size());
            double share = static_cast<double>(b.spent()) / static_cast<double>(b.allowed());
            ratios.push_back(ratio);
            most_share = std::max(most_share, share);
            if (b.spent() > b.allowed())
                most_beyond = std::max(most_beyond, b.spent() - b.allowed());
            std::printf("%.4f  %llu bytes hashed, %.4f of the budget without its floor  %s\n",
                        ratio, static_cast<unsigned long long>(b.spent()), share, argv[i]);
        } catch (const std::exception &e) {
            std::printf("-  %s: cannot be checked\n", argv[i]);
        }
    }
    if (ratios.empty())
        return 1;
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "%zu files: median %.4f, largest %.4f bytes hashed per byte of the file (budget %llu)\n",
        ratios.size(), ratios[ratios.size() / 2], ratios.back(),
        static_cast<unsigned long long>(elfhash::cli::work_budget::per_file_byte));
    std::printf(
        "the largest share of the budget without its floor: %.4f; the most spent beyond it: "
        "%llu bytes (floor %llu)\n",
        most_share, static_cast<unsigned long long>(most_beyond),
        static_cast<unsigned long long>(elfhash::cli::work_budget::floor));
    return 0;
}
