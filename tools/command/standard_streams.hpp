// SPDX-License-Identifier: MIT
// The sink of a run's printers: standard output, and standard error after
// what standard output holds, so that a terminal shows both in order.
#ifndef ELFHASH_TOOLS_COMMAND_STANDARD_STREAMS_HPP
#define ELFHASH_TOOLS_COMMAND_STANDARD_STREAMS_HPP

#include "printer.hpp"

namespace elfhash::cli {

class standard_streams final : public sink {
public:
    // Where the reports are all that says which files a run replaced, each
    // is written out at once: a report that cannot be written is known.
    explicit standard_streams(bool replaces = false) : replaces_(replaces) {}
    void out(std::string_view text) override;
    void err(std::string_view text) override;
    // Reports appear as they are made where someone reads them so.
    void flush() override;

private:
    bool replaces_;
};

} // namespace elfhash::cli

#endif
