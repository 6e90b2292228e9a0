// Main: the main function every benchmark program shares.
//
// It runs a child role when asked to (see Children.h); otherwise it places
// the run on its CPUs (Placement.h), waits for the machine to be quiet
// (MachineLoad.h), runs the program's benchmarks with Google Benchmark's own
// flags in `rounds` rounds (--fm_rounds=N asks for N instead: one gives a
// quick look, with no spread), each benchmark once per round, tears down what
// the program set up, prints the program's rows and appends them to the
// file given with --fm_table=PATH. When other work was over the limit before
// or during any round, every row's verdict is marked VOID and a loud line
// says so. The exit status is non-zero only when a benchmark could not run,
// never because a figure missed its goal or was void.
#pragma once

#include <functional>
#include <vector>

#include "common/Children.h"
#include "common/Figures.h"

namespace fmbench {

struct Program {
    // What the program's children may run as (Children.h).
    std::vector<Role> roles;
    // Ends the children and connections the benchmarks started.
    std::function<void()> teardown;
    std::function<std::vector<Row>(const Results&)> rows;
    // How often every benchmark runs; a figure is the median over its runs.
    int rounds;
    // Registers the benchmarks that depend on the binder driver this process
    // runs on; called once, after the socket directory is set (the choice is
    // made at the first ProcessState::self()) and before the first round.
    // Null where there are none.
    std::function<void()> registerDriverBenchmarks;
};

int benchMain(int argc, char** argv, const Program& program);

}  // namespace fmbench
