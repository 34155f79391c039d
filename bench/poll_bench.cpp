// One poll of the sensor unit (connect with a 2000 ms limit, four GETs, parse) against
// tools/unit-sim on loopback, beside libcurl doing the same four GETs with the same headers on
// one connection, and beside a raw-socket client that sends the same heads and reads the same
// answers (the floor). Each is run against a unit that keeps its connections open and one
// that closes after every answer. The time the 1 ms peer-close probe costs before every reused
// request is measured on its own.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "monitor/sensor_poll.h"
#include "support/unit_sim_process.h"
#include "tcp/net_tcp_client.h"
#include "text/string_list.h"

namespace {

using quorvane::testing::UnitSimProcess;

const char* const kCommands[] = {"GetVolt", "GetTemp", "GetFan", "GetInput16"};
const std::string kAuthorization = "Authorization: Basic YWRtaW46NTcyMDM5NDE=";

UnitSimProcess& Simulator(bool closeAfterAnswer) {
    static UnitSimProcess keepAlive({}, 3600);
    static UnitSimProcess closing({"--close"}, 3600);
    UnitSimProcess& sim = closeAfterAnswer ? closing : keepAlive;
    if (sim.Port() == 0) {
        std::fprintf(stderr, "unit-sim did not start: %s\n", sim.Error().c_str());
        std::exit(1);
    }
    return sim;
}

void Parse(int index, const std::string& body) {
    quorvane::TStringList answer;
    answer.SplitCommaText(body);
    switch (index) {
        case 0: quorvane::ParseVolt(answer); break;
        case 1: quorvane::ParseTemp(answer); break;
        case 2: quorvane::ParseFan(answer); break;
        default: quorvane::ParseInput(answer); break;
    }
}

void BM_Poll(benchmark::State& state) {
    const uint16_t port = Simulator(state.range(0) != 0).Port();
    for (auto _ : state) {
        if (quorvane::PollStatus("127.0.0.1", "admin", "57203941", port, 2000, 10000) != 200) {
            state.SkipWithError("poll failed");
            break;
        }
    }
}

size_t CollectBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void BM_Curl(benchmark::State& state) {
    const uint16_t port = Simulator(state.range(0) != 0).Port();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: text/html, */*");
    headers = curl_slist_append(headers, "User-Agent: Mozilla/3.0 (compatible; Quorvane Net Library)");
    headers = curl_slist_append(headers, kAuthorization.c_str());
    for (auto _ : state) {
        // A handle per poll: like the monitor, each poll opens its own connection.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
        for (int i = 0; i < 4; ++i) {
            std::string body;
            const std::string url =
                "http://127.0.0.1:" + std::to_string(port) + "/Set.cmd?cmd=" + kCommands[i];
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
            if (curl_easy_perform(curl) != CURLE_OK) {
                state.SkipWithError("curl failed");
                break;
            }
            Parse(i, body);
        }
        curl_easy_cleanup(curl);
    }
    curl_slist_free_all(headers);
}

int Connect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one answer with a Content-Length; returns its body, empty on failure.
std::string ReadAnswer(int fd, std::string& pending) {
    char chunk[4096];
    for (;;) {
        const size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            const size_t at = pending.find("Content-Length: ");
            const size_t length = at == std::string::npos ? 0 : std::strtoul(pending.c_str() + at + 16, nullptr, 10);
            if (pending.size() >= end + 4 + length) {
                std::string body = pending.substr(end + 4, length);
                pending.erase(0, end + 4 + length);
                return body;
            }
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return {};
        pending.append(chunk, static_cast<size_t>(n));
    }
}

void BM_RawSocket(benchmark::State& state) {
    const bool closing = state.range(0) != 0;
    const uint16_t port = Simulator(closing).Port();
    for (auto _ : state) {
        int fd = -1;
        std::string pending;
        for (int i = 0; i < 4; ++i) {
            if (fd < 0) fd = Connect(port);
            const std::string head = std::string("GET /Set.cmd?cmd=") + kCommands[i] +
                                     " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                     "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Quorvane Net "
                                     "Library)\r\n" + kAuthorization + "\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            Parse(i, ReadAnswer(fd, pending));
            if (closing) {
                ::close(fd);
                fd = -1;
                pending.clear();
            }
        }
        if (fd >= 0) ::close(fd);
    }
}

// The 1 ms probe the client makes before each request on a connection it reuses.
void BM_PeerCloseProbe(benchmark::State& state) {
    quorvane::TNetTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(Simulator(false).Port());
    client.OpenConnection(2000);
    for (auto _ : state) client.PollPeerClose(false);
    client.Disconnect();
}

}  // namespace

BENCHMARK(BM_Poll)->Arg(0)->Arg(1)->ArgName("close")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Curl)->Arg(0)->Arg(1)->ArgName("close")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawSocket)->Arg(0)->Arg(1)->ArgName("close")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PeerCloseProbe)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
