#include "common/Main.h"

#include <ftw.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Children.h"
#include "common/MachineLoad.h"
#include "common/Placement.h"

namespace fmbench {

namespace {

// Takes `flag`VALUE out of argv, leaving the rest to Google Benchmark; the
// last value given, or "" when none is.
std::string takeFlag(const char* flag, int* argc, char** argv) {
    std::string value;
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            value = argv[i] + std::strlen(flag);
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return value;
}

// The rounds asked for with --fm_rounds=N, else the program's; 0 for a
// value that is no count of rounds.
int roundsOf(const std::string& flag, int programRounds) {
    if (flag.empty()) return programRounds;
    char* end = nullptr;
    const long rounds = std::strtol(flag.c_str(), &end, 10);
    return *end == '\0' && rounds >= 1 && rounds <= 1000 ? static_cast<int>(rounds) : 0;
}

// A directory of the run's own for the binder sockets, so the services
// published by the children meet nothing of another run; every process
// started from here inherits it.
std::string makeSocketDirectory() {
    char dir[] = "/tmp/fmbench-binder.XXXXXX";
    if (mkdtemp(dir) == nullptr) return "";
    setenv("BINDER_SOCKET_DIR", dir, 1);
    return dir;
}

// What cannot be removed is left behind; the walk goes on.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP) {
        rmdir(path);
    } else {
        unlink(path);
    }
    return 0;
}

void removeSocketDirectory(const std::string& path) {
    if (!path.empty()) nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Runs the rounds and judges the machine's load around them:
// true when other work stayed within the policy before and during them all.
bool runRounds(int rounds, Results* results) {
    const QuietPolicy policy = quietPolicy();
    const double before = waitForQuiet(policy);
    std::printf("bench: before the run: %s\n", describeLoad(before).c_str());
    double worst = 0;
    int worstRound = 0;
    for (int round = 1; round <= rounds; ++round) {
        const CpuSample start = sampleCpu();
        benchmark::RunSpecifiedBenchmarks(results);
        const double during = otherBusyCores(start, sampleCpu());
        if (during >= worst) {
            worst = during;
            worstRound = round;
        }
    }
    std::printf("bench: during the run, at most (round %d of %d): %s\n", worstRound, rounds,
                describeLoad(worst).c_str());
    const bool quiet = before <= policy.maxOtherCores && worst <= policy.maxOtherCores;
    if (!quiet) {
        std::printf(
            "bench: *** THE FIGURES ARE VOID: other work kept more than %.2f cores busy "
            "(FM_BENCH_QUIET_CORES) ***\n",
            policy.maxOtherCores);
    }
    return quiet;
}

}  // namespace

int benchMain(int argc, char** argv, const Program& program) {
    signal(SIGPIPE, SIG_IGN);
    int status = 0;
    if (runRole(argc, argv, program.roles, &status)) {
        // A child ends without static destructors, which its threads (the
        // binder pool, the simulator's) may still be using.
        std::fflush(nullptr);
        _exit(status);
    }

    const std::string table = takeFlag("--fm_table=", &argc, argv);
    const int rounds = roundsOf(takeFlag("--fm_rounds=", &argc, argv), program.rounds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    if (rounds == 0) {
        std::fprintf(stderr, "bench: --fm_rounds wants a count of rounds, 1 to 1000\n");
        return 2;
    }
    placeRun();
    std::printf("bench: placement: %s\n", describePlacement().c_str());

    const std::string sockets = makeSocketDirectory();
    if (sockets.empty()) {
        std::fprintf(stderr, "bench: cannot make a socket directory\n");
        return 1;
    }
    if (program.registerDriverBenchmarks) program.registerDriverBenchmarks();
    Results results;
    const bool quiet = runRounds(rounds, &results);
    benchmark::Shutdown();
    program.teardown();
    removeSocketDirectory(sockets);

    std::vector<Row> rows = program.rows(results);
    if (!quiet) {
        for (Row& row : rows) row.verdict = "VOID (" + row.verdict + ")";
    }
    std::printf("\n");
    for (const Row& row : rows) {
        std::printf("%-4s %-44s %-12s %-30s %-7s %-22s %-8s %s\n", row.figure.c_str(),
                    row.measure.c_str(), row.value.c_str(), row.baseline.c_str(), row.ratio.c_str(),
                    row.goal.c_str(), row.verdict.c_str(), row.spread.c_str());
    }
    int failed = 0;
    for (const std::string& failure : results.failures()) {
        std::fprintf(stderr, "could not run %s\n", failure.c_str());
        failed = 1;
    }
    if (!table.empty() && !appendRows(table, rows)) {
        std::fprintf(stderr, "bench: cannot write %s\n", table.c_str());
        failed = 1;
    }
    return failed;
}

}  // namespace fmbench
