// SPDX-License-Identifier: MIT
// How far real files stay from the budget of work that bounds a check: for
// each FILE, the bytes its checks hash, and their ratio to the file's size.
//   check_work FILE...
// Then the median and the largest ratio of the files with hash tables.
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
            double ratio = static_cast<double>(tables.budget().spent()) / static_cast<double>(in.size());
            ratios.push_back(ratio);
            std::printf("%.4f  %llu bytes hashed  %s\n", ratio,
                        static_cast<unsigned long long>(tables.budget().spent()), argv[i]);
        } catch (const std::exception &e) {
            std::printf("-  %s: cannot be checked\n", argv[i]);
        }
    }
    if (ratios.empty())
        return 1;
    std::sort(ratios.begin(), ratios.end());
    std::printf("%zu files: median %.4f, largest %.4f bytes hashed per byte of the file (budget %llu)\n",
                ratios.size(), ratios[ratios.size() / 2], ratios.back(),
                static_cast<unsigned long long>(elfhash::cli::work_budget::per_file_byte));
    return 0;
}
