#include "common/Main.h"

#include <ftw.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Children.h"

namespace fmbench {

namespace {

constexpr const char* kTableFlag = "--fm_table=";

// Takes --fm_table=PATH out of argv, leaving the rest to Google Benchmark.
std::string takeTableFlag(int* argc, char** argv) {
    std::string path;
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        if (std::strncmp(argv[i], kTableFlag, std::strlen(kTableFlag)) == 0) {
            path = argv[i] + std::strlen(kTableFlag);
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return path;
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

    const std::string table = takeTableFlag(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    const std::string sockets = makeSocketDirectory();
    if (sockets.empty()) {
        std::fprintf(stderr, "bench: cannot make a socket directory\n");
        return 1;
    }
    Results results;
    benchmark::RunSpecifiedBenchmarks(&results);
    benchmark::Shutdown();
    program.teardown();
    removeSocketDirectory(sockets);

    const std::vector<Row> rows = program.rows(results);
    std::printf("\n");
    for (const Row& row : rows) {
        std::printf("%-4s %-44s %-12s %-30s %-7s %-22s %-8s %s\n", row.figure.c_str(),
                    row.measure.c_str(), row.value.c_str(), row.baseline.c_str(),
                    row.ratio.c_str(), row.goal.c_str(), row.verdict.c_str(),
                    row.spread.c_str());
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
