#include "http/net_http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/net_cookie_manager.h"
#include "support/io/memory_io_handler.h"
#include "support/scripted_server.h"

namespace quorvane {
namespace {

using ::testing::Property;
using ::testing::Throws;
using testing::MemoryIOHandler;
using testing::ScriptedPeer;
using testing::ScriptedServer;
using namespace std::chrono_literals;

const std::string kUrl = "http://127.0.0.1/Set.cmd?cmd=GetVolt";

// A client wired to an in-memory peer that plays `incoming` in pieces of `piece` bytes.
struct MemoryExchange {
    explicit MemoryExchange(std::string incoming, size_t piece = 0) : io(std::move(incoming), piece) {
        client.SetIOHandler(&io);
        client.SetReadTimeout(500);
    }
    MemoryIOHandler io;
    TNetHTTP client;
};

std::string Ok(const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Counts the request heads a connection received.
int Heads(const std::string& transcript) {
    int count = 0;
    for (size_t at = transcript.find("\r\n\r\n"); at != std::string::npos; at = transcript.find("\r\n\r\n", at + 4)) {
        ++count;
    }
    return count;
}

// Serves up to `limit` requests on one connection, answering each with `answer`.
ScriptedServer::Script Repeat(const std::string& answer, int limit = 50) {
    return [answer, limit](ScriptedPeer& peer) {
        for (int i = 0; i < limit; ++i) {
            if (peer.ReceiveUntil().empty()) return;
            if (!peer.Send(answer)) return;
        }
    };
}

// Answers the requests of one connection with the answers in turn, then waits for the client
// to hang up.
ScriptedServer::Script AnswerInTurn(std::vector<std::string> answers) {
    return [answers = std::move(answers)](ScriptedPeer& peer) {
        for (const std::string& answer : answers) {
            peer.ReceiveUntil();
            peer.Send(answer);
        }
        peer.WaitForClose(2000ms);
    };
}

std::string ServerUrl(const ScriptedServer& server, const std::string& path = "/Set.cmd?cmd=GetVolt") {
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

// ---------------------------------------------------------------------------------------------
// Response parsing through every split point
// ---------------------------------------------------------------------------------------------

struct FramingCase {
    const char* name;
    std::string response;
    std::string body;
    int32_t code;
};

class ResponseSplitTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(ResponseSplitTest, EveryPieceSizeGivesTheSameResult) {
    const FramingCase& c = GetParam();
    for (size_t piece = 1; piece <= c.response.size(); ++piece) {
        MemoryExchange exchange(c.response, piece);
        std::string body;
        ASSERT_NO_THROW(body = exchange.client.Get(kUrl)) << "piece " << piece;
        EXPECT_EQ(body, c.body) << "piece " << piece;
        EXPECT_EQ(exchange.client.StatusCode(), c.code) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Framings, ResponseSplitTest,
    ::testing::Values(
        FramingCase{"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello", 200},
        FramingCase{"BareLineFeeds", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", "abc", 200},
        FramingCase{"MalformedLengthReadsUntilClose", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nxyz", "xyz", 200},
        FramingCase{"ContinueThenOk",
                    "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                    "ok", 200},
        FramingCase{"EarlyHintsThenOk",
                    "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                    "ok", 200},
        FramingCase{"NoContentSkipsItsLength", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", "", 204},
        FramingCase{"FoldedHeaderLine", "HTTP/1.1 200 OK\r\nX-Long: a\r\n b\r\nContent-Length: 2\r\n\r\nhi", "hi",
                    200}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    std::string response;
    int32_t code;
    std::string replyBody;
};

class ErrorSplitTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorSplitTest, EveryPieceSizeRaisesTheSameProtocolException) {
    const ErrorCase& c = GetParam();
    for (size_t piece = 1; piece <= c.response.size(); ++piece) {
        MemoryExchange exchange(c.response, piece);
        try {
            exchange.client.Get(kUrl);
            ADD_FAILURE() << "no exception, piece " << piece;
        } catch (const ENetHTTPProtocolException& e) {
            EXPECT_EQ(e.ReplyCode(), c.code) << "piece " << piece;
            EXPECT_EQ(e.ReplyBody(), c.replyBody) << "piece " << piece;
            EXPECT_EQ(e.Message(), c.response.substr(0, c.response.find('\r'))) << "piece " << piece;
        }
        EXPECT_EQ(exchange.client.StatusCode(), c.code);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorSplitTest,
    ::testing::Values(
        ErrorCase{"NotFound", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", 404, "nope"},
        ErrorCase{"Unauthorized",
                  "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Q\"\r\nContent-Length: 4\r\n\r\ndeny", 401,
                  "deny"},
        ErrorCase{"NotModified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n", 304, ""},
        ErrorCase{"OkWithLocation", "HTTP/1.1 200 OK\r\nLocation: /elsewhere\r\nContent-Length: 2\r\n\r\nok", 200, "ok"},
        ErrorCase{"RedirectNotFollowed", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 3\r\n\r\nabc", 302,
                  "abc"},
        ErrorCase{"StatusWithoutNumber", "HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", -1, "x"},
        ErrorCase{"HexIsNoStatus", "HTTP/1.1 0xC8 OK\r\nContent-Length: 1\r\n\r\nx", -1, "x"},
        ErrorCase{"OtherInterimCode", "HTTP/1.1 101 Switching\r\nContent-Length: 0\r\n\r\n", 101, ""},
        ErrorCase{"ServerError", "HTTP/1.0 500 Oops\r\n\r\nall of it", 500, "all of it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseSplitTest, PeerCloseBeforeAndAfterTheFirstHeaderLine) {
    {
        MemoryExchange exchange("HTTP/1.1 200 OK\r\n");
        EXPECT_THROW(exchange.client.Get(kUrl), ENetConnClosedGracefully);
        EXPECT_EQ(exchange.client.StatusCode(), 200);
    }
    {
        MemoryExchange exchange("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n");
        try {
            exchange.client.Get(kUrl);
            FAIL() << "a 2xx cut off in its headers must fail";
        } catch (const ENetHTTPProtocolException&) {
            FAIL() << "wrong class";
        } catch (const ENetException& e) {
            EXPECT_EQ(e.Message(), "Undefined situation");
        }
        EXPECT_FALSE(exchange.client.IsOpen());
    }
}

TEST(ResponseSplitTest, UnaskedProtocolSwitchEndsTheExchangeAndTheConnection) {
    MemoryExchange exchange("HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\n\r\n" + Ok("not for us"));
    exchange.io.SetCloseAtEnd(false);
    EXPECT_THROW(exchange.client.Get(kUrl), ENetException);
    EXPECT_FALSE(exchange.client.IsOpen());
}

TEST(ResponseSplitTest, SilentPeerRunsIntoTheReadLimitOnStatusLineAndBody) {
    for (const std::string& incoming : {std::string(), std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")}) {
        MemoryExchange exchange(incoming);
        exchange.io.SetCloseAtEnd(false);
        EXPECT_THROW(exchange.client.Get(kUrl), ENetReadTimeout);
        // The rest of that answer may still come; it must not greet the next request.
        EXPECT_FALSE(exchange.client.IsOpen());
    }
}

TEST(ResponseSplitTest, FailedReceiveRaisesTheSocketError) {
    MemoryExchange exchange("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 8);
    exchange.io.FailReceive(2, 10060);
    EXPECT_THAT([&] { exchange.client.Get(kUrl); },
                Throws<ENetSocketError>(Property(&ENetSocketError::LastError, 10060)));
}

TEST(ResponseSplitTest, FailedSendOfTheHeadRaisesAndSendsNothingLater) {
    MemoryExchange exchange(Ok("x") + Ok("y"));
    exchange.io.FailSend(1, 10054);
    EXPECT_THAT([&] { exchange.client.Get(kUrl); },
                Throws<ENetSocketError>(Property(&ENetSocketError::LastError, 10054)));
    EXPECT_FALSE(exchange.client.IsOpen()) << "a reset peer is dropped";
    // The half-sent head is not left in a cache to precede the next request's head.
    EXPECT_EQ(exchange.client.WriteCache(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Request heads
// ---------------------------------------------------------------------------------------------

TEST(RequestHeadTest, NewClientHoldsNoStatus) {
    TNetHTTP client;
    EXPECT_EQ(client.StatusCode(), -1);
    EXPECT_EQ(client.StatusLine(), "");
    EXPECT_EQ(client.Port(), 80);
    EXPECT_EQ(client.CurrentURL().Port, "80");
}

TEST(RequestHeadTest, PortEightyGivesABareHostAndCredentialsComeFromTheUrl) {
    MemoryExchange exchange(Ok("x"));
    exchange.client.Request().BasicAuthentication = true;
    exchange.client.Get("http://admin:57203941@127.0.0.1:80/Set.cmd?cmd=GetFan");
    EXPECT_EQ(exchange.io.Sent(),
              "GET /Set.cmd?cmd=GetFan HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Quorvane Net Library)\r\n"
              "Authorization: Basic YWRtaW46NTcyMDM5NDE=\r\n\r\n");
    EXPECT_EQ(exchange.io.SendCalls(), 1);
}

TEST(RequestHeadTest, EmptyUserNameKeepsTheRecordsCredentials) {
    MemoryExchange exchange(Ok("x"));
    exchange.client.Request().BasicAuthentication = true;
    exchange.client.Request().Username = "u";
    exchange.client.Request().Password = "p";
    exchange.client.Get("http://127.0.0.1:8080/a");
    EXPECT_NE(exchange.io.Sent().find("Host: 127.0.0.1:8080\r\n"), std::string::npos);
    EXPECT_NE(exchange.io.Sent().find("Authorization: Basic dTpw\r\n"), std::string::npos);
}

TEST(RequestHeadTest, VersionOneZeroAsksForKeepAliveRelativeUrlsResolveAndPortsAreNormalised) {
    // Version 1.0 keeps the connection only for an answer that asks for it.
    MemoryExchange exchange(Ok("1", "Connection: Keep-Alive\r\n") + Ok("2", "Connection: keep-alive\r\n"));
    exchange.io.SetCloseAtEnd(false);  // the probe before the second request must not see a close
    exchange.client.ProtocolVersion = TNetHTTPProtocolVersion::pv1_0;
    exchange.client.Get("http://127.0.0.1:0081/a/b.cmd");
    EXPECT_EQ(exchange.client.Get("c.cmd?x=1"), "2");
    EXPECT_EQ(exchange.client.Request().Host, "127.0.0.1:81");
    const std::string sent = exchange.io.Sent();
    EXPECT_EQ(sent.substr(0, 25), "GET /a/b.cmd HTTP/1.0\r\nCo");
    EXPECT_NE(sent.find("Connection: keep-alive\r\n"), std::string::npos);
    EXPECT_NE(sent.find("GET /a/c.cmd?x=1 HTTP/1.0\r\n"), std::string::npos);
    EXPECT_EQ(exchange.client.CurrentURL().Port, "81");
}

TEST(RequestHeadTest, HostCarriesTheDecimalPortTheConnectionUses) {
    const std::pair<std::string, int32_t> ports[] = {{"+33337", 33337}, {"$8239", 0x8239}, {"0x8239", 0x8239}};
    for (const auto& [text, number] : ports) {
        MemoryExchange exchange(Ok("x"));
        exchange.client.Get("http://127.0.0.1:" + text + "/a");
        EXPECT_EQ(exchange.io.ConnectedPort(), number) << text;
        EXPECT_NE(exchange.io.Sent().find("\r\nHost: 127.0.0.1:" + std::to_string(number) + "\r\n"),
                  std::string::npos)
            << text;
    }
    MemoryExchange eighty(Ok("x"));
    eighty.client.Get("http://127.0.0.1:+80/a");
    EXPECT_NE(eighty.io.Sent().find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
}

TEST(RequestHeadTest, MethodsNeedingVersionOneOneFailBeforeAnyByteIsSent) {
    MemoryExchange exchange(Ok("x"));
    exchange.client.ProtocolVersion = TNetHTTPProtocolVersion::pv1_0;
    for (TNetHTTPMethod method : {TNetHTTPMethod::hmTrace, TNetHTTPMethod::hmOptions, TNetHTTPMethod::hmPut}) {
        try {
            exchange.client.PerformRequest(method, kUrl, nullptr, nullptr);
            FAIL() << "must fail";
        } catch (const ENetException& e) {
            EXPECT_EQ(e.Message(), "This request method is supported in HTTP 1.1");
        }
    }
    EXPECT_EQ(exchange.io.Sent(), "");
}

TEST(RequestHeadTest, HttpsWithoutASecureHandlerIsRefused) {
    MemoryExchange exchange(Ok("x"));
    try {
        exchange.client.Get("https://127.0.0.1/secret");
        FAIL() << "must fail";
    } catch (const ENetIOHandlerPropInvalid& e) {
        EXPECT_EQ(e.Message(), "IOHandler value is not valid");
    }
    EXPECT_EQ(exchange.io.Sent(), "");
    EXPECT_EQ(exchange.client.CurrentURL().Port, "443");
}

TEST(RequestHeadTest, PostSendsItsSourceAfterTheHeadWithItsLength) {
    MemoryExchange exchange(Ok("done"));
    TStringStream source("a=1&b=2");
    TMemoryStream answer;
    exchange.client.PerformRequest(TNetHTTPMethod::hmPost, kUrl, &source, &answer);
    EXPECT_EQ(answer.DataString(), "done");
    const std::string sent = exchange.io.Sent();
    EXPECT_NE(sent.find("POST /Set.cmd?cmd=GetVolt HTTP/1.1\r\nContent-Length: 7\r\n"), std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - 11), "\r\n\r\na=1&b=2");
}

TEST(RequestHeadTest, HeadAnswerAnnouncingALengthHasNoBodyToWaitFor) {
    MemoryExchange exchange("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" + Ok("after"));
    exchange.io.SetCloseAtEnd(false);
    TMemoryStream content;
    exchange.client.PerformRequest(TNetHTTPMethod::hmHead, kUrl, nullptr, &content);
    EXPECT_EQ(content.Size(), 0);
    EXPECT_EQ(exchange.client.Response().ContentLength, 5);
    EXPECT_EQ(exchange.client.Get(kUrl), "after");
    EXPECT_EQ(exchange.io.Sent().substr(0, 5), "HEAD ");
}

TEST(RequestHeadTest, BodiesThatCannotExistAreNotWaitedFor) {
    // A 304 without a length on a kept connection raises at once, and the connection serves on.
    MemoryExchange notModified("HTTP/1.1 304 Not Modified\r\n\r\n" + Ok("after"));
    notModified.io.SetCloseAtEnd(false);
    EXPECT_THROW(notModified.client.Get(kUrl), ENetHTTPProtocolException);
    EXPECT_EQ(notModified.client.Get(kUrl), "after");

    // A HEAD answered by a redirection announcing a length: the hook turns the follow-up into
    // a GET, but the announced body never existed.
    MemoryExchange redirected("HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 20\r\n\r\n" + Ok("ok"));
    redirected.io.SetCloseAtEnd(false);
    redirected.client.HandleRedirects = true;
    redirected.client.OnRedirect = [](TComponent*, std::string&, int32_t&, bool&, TNetHTTPMethod& method) {
        method = TNetHTTPMethod::hmGet;
    };
    TMemoryStream content;
    redirected.client.PerformRequest(TNetHTTPMethod::hmHead, kUrl, nullptr, &content);
    EXPECT_EQ(content.DataString(), "ok");
    EXPECT_EQ(redirected.io.OpenCount(), 1);
}

TEST(RequestHeadTest, ChunkedInAnyCaseWithTrailersLeavesTheConnectionInStep) {
    MemoryExchange exchange("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n"
                            "X-Sum: 1\r\nX-Other: 2\r\n\r\n" +
                            Ok("next"));
    exchange.io.SetCloseAtEnd(false);
    EXPECT_EQ(exchange.client.Get(kUrl), "abc");
    EXPECT_EQ(exchange.client.Get(kUrl), "next");
}

TEST(RequestHeadTest, StreamFormAppendsAtThePosition) {
    MemoryExchange exchange(Ok("new"));
    TStringStream stream("old");
    stream.Seek(0, TSeekOrigin::soEnd);
    exchange.client.Get(kUrl, stream);
    EXPECT_EQ(stream.DataString(), "oldnew");
}

// ---------------------------------------------------------------------------------------------
// Limits on what a peer can make the client hold
// ---------------------------------------------------------------------------------------------

TEST(ResponseLimitTest, DefaultsAreOneMebibyteTenThousandLinesAndSixteenMebibytes) {
    TNetHTTP client;
    EXPECT_EQ(client.MaxHeaderBytes, 1024 * 1024);
    EXPECT_EQ(client.MaxHeaderLines, 10000);
    EXPECT_EQ(client.MaxBodyBytes, 16 * 1024 * 1024);
}

struct LimitCase {
    const char* name;
    std::string response;
    const char* message;
};

class ResponseLimitTest : public ::testing::TestWithParam<LimitCase> {};

std::string ManyLines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

TEST_P(ResponseLimitTest, OversizedAnswerFailsAndClosesTheConnection) {
    MemoryExchange exchange(GetParam().response);
    exchange.io.SetCloseAtEnd(false);
    exchange.client.MaxBodyBytes = 1000;  // the header limits stay at their defaults
    try {
        exchange.client.Get(kUrl);
        FAIL() << "must fail";
    } catch (const ENetHTTPResponseTooLarge& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
    EXPECT_FALSE(exchange.client.IsOpen());
    EXPECT_EQ(exchange.io.CloseCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResponseLimitTest,
    ::testing::Values(
        LimitCase{"TooManyHeaderLines", "HTTP/1.1 200 OK\r\n" + ManyLines(10001, "X: 1\r\n"),
                  "Response header block exceeds 10000 lines"},
        LimitCase{"EndlessInterimAnswers",
                  ManyLines(3000, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n"),
                  "Response header block exceeds 10000 lines"},
        LimitCase{"HeaderBlockTooLarge", "HTTP/1.1 200 OK\r\n" + ManyLines(70, "X: " + std::string(16000, 'a') + "\r\n"),
                  "Response header block exceeds 1048576 bytes"},
        LimitCase{"ErrorBodyToo", "HTTP/1.1 500 Oops\r\nContent-Length: 2147483647\r\n\r\n",
                  "Response body of 2147483647 bytes exceeds 1000 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseLimitTest2, DefaultBodyLimitRefusesAnAnnouncementBeyondSixteenMebibytes) {
    MemoryExchange exchange("HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n");
    EXPECT_THROW(exchange.client.Get(kUrl), ENetHTTPResponseTooLarge);
}

TEST(ResponseLimitTest2, ExchangeDeadlineEndsAWaitWithoutItsOwnLimit) {
    MemoryExchange exchange("HTTP/1.1 200 OK\r\n");
    exchange.io.SetCloseAtEnd(false);
    exchange.client.SetReadTimeout(0);  // reads alone would wait for ever
    exchange.client.SetExchangeDeadline(200);
    try {
        exchange.client.Get(kUrl);
        FAIL() << "must fail";
    } catch (const ENetHTTPDeadlineExceeded& e) {
        EXPECT_EQ(e.Message(), "Exchange time limit of 200 ms exceeded");
    }
    EXPECT_FALSE(exchange.client.IsOpen());
}

// ---------------------------------------------------------------------------------------------
// Connection reuse over loopback
// ---------------------------------------------------------------------------------------------

TEST(ConnectionReuseTest, KeepAliveAnswersShareOneSocket) {
    ScriptedServer server({Repeat(Ok("hello"), 3)});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client.Get(ServerUrl(server)), "hello");
    EXPECT_TRUE(client.IsOpen());
    client.Disconnect();
    server.Stop();
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_EQ(Heads(server.Transcripts().at(0)), 3);
    EXPECT_EQ(server.ReceiveCallCounts().at(0), 3);
}

// Records, for every wait for incoming bytes, its limit and how many heads had been sent.
class ProbeRecordingIOHandler : public MemoryIOHandler {
public:
    using MemoryIOHandler::MemoryIOHandler;
    std::vector<std::pair<int32_t, int>> waits;

    bool WaitReadable(int32_t timeout) override {
        waits.emplace_back(timeout, Heads(Sent()));
        return MemoryIOHandler::WaitReadable(timeout);
    }
};

TEST(ConnectionReuseTest, AFreshConnectionIsProbedWithoutWaiting) {
    ProbeRecordingIOHandler io(Ok("1") + Ok("2"));
    io.SetCloseAtEnd(false);
    TNetHTTP client;
    client.SetIOHandler(&io);
    client.SetReadTimeout(500);
    // As the poll does: the connection is made to the URL's own host and port first.
    client.SetHost("127.0.0.1");
    client.SetPort(80);
    client.OpenConnection(0);
    EXPECT_EQ(client.Get(kUrl), "1");
    EXPECT_EQ(client.Get(kUrl), "2");
    std::vector<std::pair<int32_t, int>> probes;
    for (const auto& wait : io.waits) {
        if (wait.first <= 1) probes.push_back(wait);
    }
    // A zero-wait probe before the first request on the fresh connection, 1 ms before reuse.
    EXPECT_EQ(probes, (std::vector<std::pair<int32_t, int>>{{0, 0}, {1, 1}}));
    EXPECT_EQ(io.OpenCount(), 1);
}

TEST(ConnectionReuseTest, AUnitThatAcceptsAndClosesAtOnceIsConnectedAgain) {
    ScriptedServer server({[](ScriptedPeer& peer) { peer.Close(); }, Repeat(Ok("fine"), 1)});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection(2000);
    std::this_thread::sleep_for(100ms);  // the close is on its way back
    EXPECT_EQ(client.Get(ServerUrl(server)), "fine");
    client.Disconnect();
    server.Stop();
    EXPECT_EQ(server.Accepted(), 2);
}

class ConnectionCloseTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ConnectionCloseTest, CloseInAnyCaseMakesTheNextRequestConnectAgain) {
    const std::string answer = Ok("bye", std::string("Connection: ") + GetParam() + "\r\n");
    ScriptedServer server({Repeat(answer, 1), Repeat(answer, 1)});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    EXPECT_EQ(client.Get(ServerUrl(server)), "bye");
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.Get(ServerUrl(server)), "bye");
    server.Stop();
    EXPECT_EQ(server.Accepted(), 2);
}

INSTANTIATE_TEST_SUITE_P(Spellings, ConnectionCloseTest, ::testing::Values("close", "CLOSE", " cLoSe "));

TEST(ConnectionReuseTest, BodyUntilCloseLeavesTheConnectionClosed) {
    auto script = [](ScriptedPeer& peer) {
        peer.ReceiveUntil();
        peer.Send("HTTP/1.1 200 OK\r\n\r\n" + std::string(70000, 'z'));
        peer.Close();
    };
    ScriptedServer server({script, script});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    EXPECT_EQ(client.Get(ServerUrl(server)), std::string(70000, 'z'));
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.Get(ServerUrl(server)).size(), 70000u);
    server.Stop();
    EXPECT_EQ(server.Accepted(), 2);
}

TEST(ConnectionReuseTest, HalfReadAnswersNeverReachTheNextRequest) {
    // The body stalls past the read limit; what arrives after the client gave up would pass
    // for the answer to the next request on the same socket.
    ScriptedServer server({[](ScriptedPeer& peer) {
                               peer.ReceiveUntil();
                               peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
                               std::this_thread::sleep_for(300ms);
                               peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlate");
                               peer.WaitForClose(3000ms);
                           },
                           Repeat(Ok("fine"), 1)});
    TNetHTTP client;
    client.SetReadTimeout(200);
    EXPECT_THROW(client.Get(ServerUrl(server)), ENetReadTimeout);
    EXPECT_FALSE(client.IsOpen());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(client.Get(ServerUrl(server)), "fine");
    client.Disconnect();
    server.Stop();
    EXPECT_EQ(server.Accepted(), 2);
}

// ---------------------------------------------------------------------------------------------
// Response evaluation over loopback
// ---------------------------------------------------------------------------------------------

TEST(EvaluationTest, UnauthorizedWithBodyIsOneRequestAndOneException) {
    ScriptedServer server({Repeat("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Q\"\r\n"
                                  "Content-Length: 9\r\n\r\nnot today")});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    client.Request().BasicAuthentication = true;
    try {
        client.Get("http://admin:bad@127.0.0.1:" + std::to_string(server.Port()) + "/x");
        FAIL() << "must fail";
    } catch (const ENetHTTPProtocolException& e) {
        EXPECT_EQ(e.ReplyCode(), 401);
        EXPECT_EQ(e.Message(), "HTTP/1.1 401 Unauthorized");
        EXPECT_EQ(e.ReplyBody(), "not today");
    }
    EXPECT_EQ(client.StatusCode(), 401);
    client.Disconnect();
    server.Stop();
    EXPECT_EQ(Heads(server.Transcripts().at(0)), 1);
}

TEST(EvaluationTest, InProcessAuthSendsTheRequestFourTimes) {
    ScriptedServer server({Repeat("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Q\"\r\n"
                                  "Content-Length: 4\r\n\r\ndeny")});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    client.Request().BasicAuthentication = true;
    client.HTTPOptions.Include(TNetHTTPOption::hoInProcessAuth);
    try {
        client.Get("http://admin:bad@127.0.0.1:" + std::to_string(server.Port()) + "/x");
        FAIL() << "must fail";
    } catch (const ENetHTTPProtocolException& e) {
        EXPECT_EQ(e.ReplyCode(), 401);
        EXPECT_EQ(e.ReplyBody(), "deny");
    }
    ASSERT_NE(client.Request().Authentication, nullptr);
    EXPECT_EQ(client.Request().Authentication->AttemptCount, 0) << "the last 401 resets the scheme";
    EXPECT_EQ(client.RedirectsMade(), 1) << "authorization rounds are not redirections";
    client.Disconnect();
    server.Stop();
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_EQ(Heads(server.Transcripts().at(0)), 4);
}

TEST(EvaluationTest, RedirectChainEndsAfterFifteenRequestsWithoutAnException) {
    ScriptedServer server({Repeat("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 3\r\n\r\nabc")});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    client.HandleRedirects = true;
    TStringStream content;
    client.Get(ServerUrl(server, "/start"), content);
    EXPECT_EQ(client.StatusCode(), 302);
    EXPECT_EQ(content.DataString(), "");
    EXPECT_EQ(client.Response().Location, "/next");
    EXPECT_EQ(client.RedirectsMade(), 0);
    client.Disconnect();
    server.Stop();
    EXPECT_EQ(Heads(server.Transcripts().at(0)), 15);
}

TEST(EvaluationTest, RedirectHookDecidesAndCanRewriteTheTarget) {
    ScriptedServer server(
        {AnswerInTurn({"HTTP/1.1 301 Moved\r\nLocation: /old\r\nContent-Length: 0\r\n\r\n", Ok("arrived")})});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    client.HandleRedirects = true;
    int calls = 0;
    client.OnRedirect = [&](TComponent*, std::string& dest, int32_t& count, bool& handled, TNetHTTPMethod&) {
        ++calls;
        EXPECT_EQ(count, 1);
        EXPECT_TRUE(handled);
        dest = "/new";
    };
    EXPECT_EQ(client.Get(ServerUrl(server, "/start")), "arrived");
    client.Disconnect();
    server.Stop();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(server.Transcripts().at(0).find("GET /new HTTP/1.1\r\n"), std::string::npos);
}

TEST(EvaluationTest, CookieOfOneAnswerGoesWithTheNextRequestOfThatClientOnly) {
    ScriptedServer server(
        {AnswerInTurn({Ok("1", "Set-Cookie: session=abc; path=/\r\n"), Ok("2")}), Repeat(Ok("3"), 1)});
    {
        TNetHTTP client;
        client.SetReadTimeout(2000);
        client.Get(ServerUrl(server));
        EXPECT_TRUE(client.OwnsCookieManager());
        client.Get(ServerUrl(server));
    }
    TNetHTTP other;
    other.SetReadTimeout(2000);
    other.Get(ServerUrl(server));
    other.Disconnect();
    server.Stop();
    const std::vector<std::string> transcripts = server.Transcripts();
    ASSERT_EQ(transcripts.size(), 2u);
    const std::string first = transcripts[0].substr(0, transcripts[0].find("\r\n\r\n"));
    const std::string second = transcripts[0].substr(first.size() + 4);
    EXPECT_EQ(first.find("Cookie:"), std::string::npos);
    EXPECT_NE(second.find("\r\nCookie: session=abc\r\n"), std::string::npos) << second;
    EXPECT_EQ(transcripts[1].find("Cookie:"), std::string::npos);
}

TEST(EvaluationTest, UnreadableCookiePortListOrContentRangeFailsAsANetworkErrorAndCloses) {
    for (const char* header : {"Set-cookie2: a=1; Version=1; Port=\"80,x\"\r\n", "Content-Range: bytes 0-x/10\r\n"}) {
        MemoryExchange exchange(Ok("x", header) + Ok("y"));
        exchange.io.SetCloseAtEnd(false);
        exchange.client.SetHost("127.0.0.1");
        exchange.client.SetPort(80);
        exchange.client.OpenConnection(0);
        try {
            exchange.client.Get(kUrl);
            ADD_FAILURE() << header;
        } catch (const ENetException& e) {
            EXPECT_EQ(e.Message(), "'x' is not a valid integer value") << header;
        }
        EXPECT_FALSE(exchange.client.IsOpen()) << header;
    }
}

TEST(EvaluationTest, ProtocolExceptionKeepsAKeepAliveConnectionUsable) {
    ScriptedServer server({AnswerInTurn({"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", Ok("fine")})});
    TNetHTTP client;
    client.SetReadTimeout(2000);
    EXPECT_THROW(client.Get(ServerUrl(server)), ENetHTTPProtocolException);
    EXPECT_EQ(client.Get(ServerUrl(server)), "fine");
    client.Disconnect();
    server.Stop();
    EXPECT_EQ(server.Accepted(), 1);
}

}  // namespace
}  // namespace quorvane
