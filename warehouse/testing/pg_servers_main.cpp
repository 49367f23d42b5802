// The CTest fixture of the PostgreSQL tests: `start <dir>` starts the test
// servers and describes them in <dir>/servers.env (or records why they
// cannot run here); `stop <dir>` stops them. A start first stops servers
// left over from an interrupted run.
#include "warehouse/testing/pg_test_server.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace warehouse::testing;

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: {} start|stop <state folder>\n", argv[0]);
        return 2;
    }
    std::string cmd = argv[1];
    std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    std::string file = (dir / "servers.env").string();
    auto stop_recorded = [&] {
        std::string unavailable;
        if (auto old = read_pg_cluster_file(file, &unavailable)) stop_pg_cluster(*old);
        std::filesystem::remove(file);
    };
    if (cmd == "stop") {
        stop_recorded();
        return 0;
    }
    if (cmd != "start") return 2;
    stop_recorded();
    if (auto why = postgres_unavailable_reason(); !why.empty()) {
        std::ofstream(file) << "unavailable=" << why << "\n";
        fmt::print("PostgreSQL tests will be skipped: {}\n", why);
        return 0;
    }
    auto cluster = start_pg_cluster(false);
    if (!cluster) {
        fmt::print(stderr, "{}\n", cluster.message());
        return 1;
    }
    if (auto w = write_pg_cluster_file(*cluster, file); !w) {
        stop_pg_cluster(*cluster);
        fmt::print(stderr, "{}\n", w.message());
        return 1;
    }
    fmt::print("PostgreSQL test servers: plain :{}, TLS :{}, untrusted TLS :{}\n", cluster->plain.port,
               cluster->tls.port, cluster->untrusted.port);
    return 0;
}
