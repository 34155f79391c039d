#include "http/net_http_header_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "http/net_global.h"
#include "platform/clock.h"
#include "platform/time_zone.h"
#include "rtl/date_time.h"
#include "rtl/exception.h"
#include "support/list_lines.h"

namespace quorvane {
namespace {

using Lines = std::vector<std::string>;

using testing::Fill;
using testing::LinesOf;

const std::string kAccept = "Accept: text/html, */*";
const std::string kUserAgent = "User-Agent: Mozilla/3.0 (compatible; Quorvane Net Library)";

// Dates are written and read in a fixed zone and at a fixed moment, so that results do not
// depend on the machine.
class HeaderInfoTest : public ::testing::Test {
protected:
    platform::ScopedTimeZone zone_{540};
    platform::ScopedClock clock_{platform::LocalDateTime{2026, 12, 8, 9, 30, 0, 0}};
};

// ---------------------------------------------------------------------------------------------
// Request: writing
// ---------------------------------------------------------------------------------------------

// Sets basic authentication with the credentials and writes the request's lines.
void WriteAuthenticated(TNetRequestHeaderInfo& request, const std::string& username, const std::string& password) {
    request.BasicAuthentication = true;
    request.Username = username;
    request.Password = password;
    request.WriteHeaderFields();
}

TEST_F(HeaderInfoTest, MonitorRequestHeadersInExactOrder) {
    TNetRequestHeaderInfo request;
    WriteAuthenticated(request, "admin", "57203941");
    EXPECT_EQ(LinesOf(request.HeaderLines),
              (Lines{kAccept, kUserAgent, "Authorization: Basic YWRtaW46NTcyMDM5NDE="}));

    request.Host = "127.0.0.1:8080";
    request.WriteHeaderFields();
    EXPECT_EQ(LinesOf(request.HeaderLines), (Lines{"Host: 127.0.0.1:8080", kAccept, kUserAgent,
                                                   "Authorization: Basic YWRtaW46NTcyMDM5NDE="}));
}

TEST_F(HeaderInfoTest, AuthenticationObjectIsKeptWithItsFirstCredentials) {
    TNetRequestHeaderInfo request;
    request.WriteHeaderFields();
    EXPECT_EQ(request.HeaderLines.FindName("Authorization"), -1);
    EXPECT_EQ(request.Authentication, nullptr);

    WriteAuthenticated(request, "admin", "p@ss:w");
    EXPECT_EQ(request.HeaderLines.ValueOf("Authorization"), "Basic YWRtaW46cEBzczp3");
    ASSERT_NE(request.Authentication, nullptr);

    request.Username = "other";
    request.BasicAuthentication = false;
    request.WriteHeaderFields();
    EXPECT_EQ(request.HeaderLines.ValueOf("Authorization"), "Basic YWRtaW46cEBzczp3");
}

TEST_F(HeaderInfoTest, EntityFieldsComeFirstInTheirOrderThenCustomThenRequest) {
    TNetRequestHeaderInfo request;
    request.Connection = "keep-alive";
    request.ContentVersion = "1";
    request.ContentEncoding = "gzip";
    request.ContentLanguage = "ja";
    request.ContentType = "text/plain";
    request.SetContentLength(0);
    request.CacheControl = "no-cache";
    request.Date = EncodeDate(2026, 12, 7) + EncodeTime(9, 5, 3, 0);
    request.Expires = EncodeDate(2026, 12, 9);
    request.LastModified = EncodeDate(2026, 1, 2);
    request.Pragma = "no-cache";
    Fill(request.CustomHeaders, {"X-Custom: 1", " folded", "Content-Type: custom"});
    request.ProxyConnection = "keep-alive";
    request.Host = "h";
    request.AcceptCharSet = "utf-8";
    request.AcceptEncoding = "identity";
    request.AcceptLanguage = "en";
    request.From = "me@example.org";
    request.Referer = "http://h/";
    request.ContentRangeStart = 500;
    request.WriteHeaderFields();

    EXPECT_EQ(LinesOf(request.HeaderLines),
              (Lines{"Connection: keep-alive", "Content-Version: 1", "Content-Encoding: gzip", "Content-Language: ja",
                     "Content-Type: text/plain", "Content-Length: 0", "Cache-control: no-cache",
                     "Date: " + FormatInternetDate(request.Date, false),
                     "Expires: " + FormatInternetDate(request.Expires, false),
                     "Last-Modified: " + FormatHttpDate(request.LastModified), "Pragma: no-cache", "X-Custom: 1",
                     " folded", "Content-Type: custom", "Proxy-Connection: keep-alive", "Host: h", kAccept,
                     "Accept-Charset: utf-8", "Accept-Encoding: identity", "Accept-Language: en",
                     "From: me@example.org", "Referer: http://h/", kUserAgent,
                     "If-Modified-Since: " + FormatInternetDate(request.LastModified, false), "Range: bytes=500-"}));
    EXPECT_NE(request.HeaderLines.ValueOf("Date").find("+0900"), std::string::npos);
    EXPECT_NE(request.HeaderLines.ValueOf("Last-Modified").find("GMT"), std::string::npos);
}

struct RangeCase {
    int32_t contentLength;
    uint32_t start, end;
    Lines extra;
};

std::ostream& operator<<(std::ostream& out, const RangeCase& c) {
    return out << c.contentLength << " " << c.start << "-" << c.end;
}

class RequestLengthAndRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RequestLengthAndRangeTest, WritesOnlyWhatIsSet) {
    const RangeCase& c = GetParam();
    TNetRequestHeaderInfo request;
    request.SetContentLength(c.contentLength);
    request.ContentRangeStart = c.start;
    request.ContentRangeEnd = c.end;
    request.WriteHeaderFields();
    Lines lines = LinesOf(request.HeaderLines);
    lines.erase(std::remove(lines.begin(), lines.end(), kAccept), lines.end());
    lines.erase(std::remove(lines.begin(), lines.end(), kUserAgent), lines.end());
    EXPECT_EQ(lines, c.extra);
}

INSTANTIATE_TEST_SUITE_P(Rules, RequestLengthAndRangeTest,
                         ::testing::Values(RangeCase{-1, 0, 0, {}},                                      //
                                           RangeCase{0, 0, 0, {"Content-Length: 0"}},                    //
                                           RangeCase{-7, 0, 0, {}},                                      //
                                           RangeCase{-1, 500, 0, {"Range: bytes=500-"}},                 //
                                           RangeCase{-1, 0, 99, {"Range: bytes=0-99"}},                  //
                                           RangeCase{12, 4294967295u, 4294967295u,                       //
                                                     {"Content-Length: 12", "Range: bytes=4294967295-4294967295"}}));

TEST_F(HeaderInfoTest, CustomLineOfARequestFieldIsReplacedInPlaceOnlyWhenTheFieldIsSet) {
    TNetRequestHeaderInfo request;
    Fill(request.CustomHeaders, {"USER-AGENT: custom agent", "X-Other: x"});
    request.WriteHeaderFields();
    EXPECT_EQ(LinesOf(request.HeaderLines), (Lines{kUserAgent, "X-Other: x", kAccept}));

    request.UserAgent.clear();
    request.WriteHeaderFields();
    EXPECT_EQ(LinesOf(request.HeaderLines), (Lines{"USER-AGENT: custom agent", "X-Other: x", kAccept}));
}

TEST_F(HeaderInfoTest, LongCredentialsFoldTheAuthorizationLineOnlyFrom1026Characters) {
    // "user:" + password of 748 bytes = 753 bytes -> 1004 base64 characters -> a 1025-character line.
    TNetRequestHeaderInfo request;
    WriteAuthenticated(request, "user", std::string(748, 'p'));
    EXPECT_EQ(request.HeaderLines.Count(), 3);
    EXPECT_EQ(request.HeaderLines.Get(2).size(), 1025u);

    // 754 bytes -> 1008 characters -> 1029: the line breaks after "Basic" only.
    TNetRequestHeaderInfo longer;
    WriteAuthenticated(longer, "user", std::string(749, 'p'));
    ASSERT_EQ(longer.HeaderLines.Count(), 4);
    EXPECT_EQ(longer.HeaderLines.Get(2), "Authorization: Basic");
    EXPECT_EQ(longer.HeaderLines.Get(3).size(), 1009u);
    EXPECT_EQ(longer.HeaderLines.Get(3)[0], ' ');
    EXPECT_EQ(longer.HeaderLines.ValueOf("authorization").size(), 6u + 1008u);
}

// ---------------------------------------------------------------------------------------------
// Response: reading
// ---------------------------------------------------------------------------------------------

// The fields a parse fills, by the header names they come from, so that one comparison shows
// every field a parse got wrong. A range is "start-end".
using Fields = std::map<std::string, std::string>;

std::string RangeOf(const TNetEntityHeaderInfo& record) {
    return std::to_string(record.ContentRangeStart) + "-" + std::to_string(record.ContentRangeEnd);
}

Fields FieldsOf(const TNetResponseHeaderInfo& response) {
    return {{"Server", response.Server}, {"Location", response.Location},
            {"Proxy-Connection", response.ProxyConnection}, {"Connection", response.Connection},
            {"Pragma", response.Pragma}, {"Content-Type", response.ContentType},
            {"Content-Range", RangeOf(response)}};
}

Fields FieldsOf(const TNetRequestHeaderInfo& request) {
    return {{"Host", request.Host}, {"Accept", request.Accept}, {"User-Agent", request.UserAgent},
            {"From", request.From}, {"Range", RangeOf(request)}};
}

struct LengthCase {
    const char* label;
    std::vector<std::string> lines;
    int32_t length;
    bool given;
};

std::ostream& operator<<(std::ostream& out, const LengthCase& c) { return out << c.label; }

class ResponseLengthTest : public ::testing::TestWithParam<LengthCase> {
protected:
    platform::ScopedTimeZone zone_{0};
};

TEST_P(ResponseLengthTest, ReadsTheLengthOrNone) {
    const LengthCase& c = GetParam();
    TNetResponseHeaderInfo response;
    for (const std::string& line : c.lines) {
        response.HeaderLines.Add(line);
    }
    response.ReadHeaderFields();
    EXPECT_EQ(response.ContentLength, c.length);
    EXPECT_EQ(response.LengthGiven, c.given);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ResponseLengthTest,
    ::testing::Values(LengthCase{"Plain", {"Content-Length: 42"}, 42, true},
                      LengthCase{"Blanks", {"Content-Length:  42 \t"}, 42, true},
                      LengthCase{"Zero", {"content-length: 0"}, 0, true},
                      LengthCase{"Letters", {"Content-Length: abc"}, -1, false},
                      LengthCase{"TrailingJunk", {"Content-Length: 42abc"}, -1, false},
                      LengthCase{"Missing", {"Server: x"}, -1, false},
                      LengthCase{"Empty", {"Content-Length:"}, -1, false},
                      LengthCase{"Negative", {"Content-Length: -5"}, -1, false},
                      LengthCase{"Beyond32Bits", {"Content-Length: 4294967338"}, -1, false},
                      LengthCase{"FirstOfTwo", {"Content-Length: 7", "Content-Length: 9"}, 7, true}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.label); });

TEST_F(HeaderInfoTest, ResponseFieldsAndRepeatedChallenges) {
    TNetResponseHeaderInfo response;
    EXPECT_EQ(response.ContentType, "text/html");
    EXPECT_EQ(response.ContentLength, -1);
    Fill(response.HeaderLines, {"Server: unit/1.0", "Location: /next", "WWW-Authenticate: Basic realm=\"one\"",
                                "Proxy-Connection: close", "www-authenticate: Digest realm=\"two\",",
                                "  nonce=\"abc\"", "Proxy-Authenticate: Basic realm=\"proxy\"",
                                "Connection: close", "Content-Range: bytes 10-20/100", "Pragma: no-cache"});
    response.ReadHeaderFields();
    EXPECT_EQ(FieldsOf(response), (Fields{{"Server", "unit/1.0"},
                                          {"Location", "/next"},
                                          {"Proxy-Connection", "close"},
                                          {"Connection", "close"},
                                          {"Pragma", "no-cache"},
                                          {"Content-Type", ""},
                                          {"Content-Range", "10-20"}}));
    EXPECT_EQ(LinesOf(response.WWWAuthenticate),
              (Lines{"Basic realm=\"one\"", "Digest realm=\"two\", nonce=\"abc\""}));
    EXPECT_EQ(LinesOf(response.ProxyAuthenticate), (Lines{"Basic realm=\"proxy\""}));

    // A second parse starts every field and the challenge lists afresh.
    Fill(response.HeaderLines, {"Content-Type: text/plain"});
    response.ReadHeaderFields();
    EXPECT_EQ(response.WWWAuthenticate.Count(), 0);
    EXPECT_EQ(response.ProxyAuthenticate.Count(), 0);
    EXPECT_EQ(FieldsOf(response), (Fields{{"Server", ""},
                                          {"Location", ""},
                                          {"Proxy-Connection", ""},
                                          {"Connection", ""},
                                          {"Pragma", ""},
                                          {"Content-Type", "text/plain"},
                                          {"Content-Range", "0-0"}}));

    response.Clear();
    EXPECT_EQ(response.ContentType, "text/html");
    EXPECT_EQ(response.HeaderLines.Count(), 0);
}

class ContentRangeTest : public ::testing::TestWithParam<std::string> {
protected:
    platform::ScopedTimeZone zone_{0};
};

TEST_P(ContentRangeTest, BoundThatIsNoNumberRaisesTheConversionError) {
    TNetResponseHeaderInfo response;
    response.HeaderLines.Add("Content-Range: " + GetParam());
    EXPECT_THROW(response.ReadHeaderFields(), EConvertError);
}

INSTANTIATE_TEST_SUITE_P(Rules, ContentRangeTest,
                         ::testing::Values("bytes x-20/100", "bytes 10-y/100", "bytes 10", "bytes -5-3/10",
                                           "bytes 4294967296-1/2", "10-20/30"));

TEST_F(HeaderInfoTest, ExpiresAsSecondsOrDate) {
    const TDateTime now = Now();
    TNetResponseHeaderInfo response;
    Fill(response.HeaderLines, {"Expires: 0"});
    response.ReadHeaderFields();
    EXPECT_DOUBLE_EQ(response.Expires, now);

    Fill(response.HeaderLines, {"Expires: 172800"});
    response.ReadHeaderFields();
    EXPECT_NEAR(response.Expires, now + 2.0, 1e-6);

    const std::string text = "Tue, 08 Dec 2026 00:00:00 GMT";
    Fill(response.HeaderLines, {"Expires: " + text, "Date: " + text, "Last-Modified: " + text});
    response.ReadHeaderFields();
    const TDateTime local = EncodeDate(2026, 12, 8) + 9.0 / 24;  // +0900
    EXPECT_NEAR(response.Expires, local, 1e-6);
    EXPECT_NEAR(response.Date, local, 1e-6);
    EXPECT_NEAR(response.LastModified, local, 1e-6);

    // "-1" is no number of seconds: it is read as a date, and an unreadable date gives the
    // local offset itself.
    Fill(response.HeaderLines, {"Expires: -1"});
    response.ReadHeaderFields();
    EXPECT_NEAR(response.Expires, 9.0 / 24, 1e-6);
    EXPECT_NEAR(response.Date, 9.0 / 24, 1e-6);
}

TEST(HeaderInfoZoneTest, MissingZoneInformationFailsReadingAndWritingDates) {
    const auto failing = platform::ScopedTimeZone::Failing();
    TNetResponseHeaderInfo response;
    response.HeaderLines.Add("Content-Length: 1");
    EXPECT_THROW(response.ReadHeaderFields(), ENetFailedToRetreiveTimeZoneInfo);

    TNetRequestHeaderInfo request;
    request.WriteHeaderFields();  // no date to write: no zone needed
    request.Date = 1000;
    EXPECT_THROW(request.WriteHeaderFields(), ENetFailedToRetreiveTimeZoneInfo);
}

TEST_F(HeaderInfoTest, RequestRecordReadsReceivedLines) {
    TNetRequestHeaderInfo request;
    Fill(request.HeaderLines, {"Host: h:81", "Accept: a", "User-Agent: u", "Range: bytes=10-20", "From: f"});
    request.ReadHeaderFields();
    EXPECT_EQ(FieldsOf(request),
              (Fields{{"Host", "h:81"}, {"Accept", "a"}, {"User-Agent", "u"}, {"From", "f"}, {"Range", "10-20"}}));

    Fill(request.HeaderLines, {"Range: bytes=x-99999999999 y"});
    request.ReadHeaderFields();
    EXPECT_EQ(FieldsOf(request),
              (Fields{{"Host", ""}, {"Accept", ""}, {"User-Agent", ""}, {"From", ""}, {"Range", "0-0"}}));
}

// ---------------------------------------------------------------------------------------------
// Clearing and assignment
// ---------------------------------------------------------------------------------------------

TEST_F(HeaderInfoTest, ClearResetsDefaultsButKeepsCredentialsAndCustomLines) {
    TNetRequestHeaderInfo request;
    request.UserAgent = "y";
    request.BasicAuthentication = true;
    request.Username = "u";
    request.SetContentLength(5);
    request.CustomHeaders.Add("X: 1");
    request.Clear();
    EXPECT_EQ(request.UserAgent, TNetRequestHeaderInfo::kDefaultUserAgent);
    EXPECT_FALSE(request.BasicAuthentication);
    EXPECT_EQ(request.Username, "u");
    EXPECT_EQ(request.CustomHeaders.Count(), 1);
    EXPECT_EQ(request.ContentLength, -1);
    EXPECT_TRUE(request.LengthGiven);  // cleared directly, not through the setter
}

TEST_F(HeaderInfoTest, AssigningRequestsCopiesOnlyTheClientSettings) {
    TNetRequestHeaderInfo source;
    source.Accept = "a";
    source.Username = "u";
    source.Password = "p";
    source.BasicAuthentication = true;
    source.Host = "source-host";
    source.ContentType = "source/type";
    source.CustomHeaders.Add("X-Source: 1");

    TNetRequestHeaderInfo target;
    target.Host = "target-host";
    target.ContentType = "target/type";
    target.CustomHeaders.Add("X-Target: 1");
    target.Assign(source);
    EXPECT_EQ(target.Accept, "a");
    EXPECT_EQ(target.Username, "u");
    EXPECT_EQ(target.Password, "p");
    EXPECT_TRUE(target.BasicAuthentication);
    EXPECT_EQ(target.Host, "target-host");
    EXPECT_EQ(target.ContentType, "target/type");
    EXPECT_EQ(LinesOf(target.CustomHeaders), (Lines{"X-Target: 1"}));
}

TEST_F(HeaderInfoTest, AssigningEntityPartsAndForeignObjects) {
    TNetResponseHeaderInfo source;
    Fill(source.HeaderLines, {"A: 1"});
    source.ContentType = "t";
    source.ContentLength = 9;
    source.ContentRangeStart = 3;
    source.Date = 2;
    source.Connection = "close";
    source.Pragma = "p";

    TNetResponseHeaderInfo target;
    target.Assign(source);
    EXPECT_EQ(LinesOf(target.HeaderLines), (Lines{"A: 1"}));
    EXPECT_EQ(target.ContentType, "t");
    EXPECT_EQ(target.ContentLength, 9);
    EXPECT_EQ(target.ContentRangeStart, 3u);
    EXPECT_EQ(target.Date, 2);
    EXPECT_EQ(target.Connection, "");
    EXPECT_EQ(target.Pragma, "");
    EXPECT_FALSE(target.LengthGiven);

    TNetRequestHeaderInfo request;
    request.Assign(source);  // not a request: its entity part
    EXPECT_EQ(request.ContentType, "t");

    TNetProxyConnectionInfo proxy;
    EXPECT_THROW(request.Assign(proxy), EAssignError);
    EXPECT_THROW(proxy.Assign(request), EAssignError);
    const TObject plain;
    EXPECT_THROW(target.Assign(plain), EAssignError);
}

// ---------------------------------------------------------------------------------------------
// Proxy
// ---------------------------------------------------------------------------------------------

TEST_F(HeaderInfoTest, ProxyCredentialsAndAuthenticationLifetime) {
    TNetProxyConnectionInfo proxy;
    EXPECT_EQ(proxy.ProxyServer(), "");
    EXPECT_EQ(proxy.ProxyPort(), 0);

    TNetHeaderList headers;
    proxy.WriteHeaderFields(headers);
    EXPECT_EQ(headers.Count(), 0);

    proxy.SetProxyServer("Proxy.Example");
    proxy.SetProxyPort(3128);
    proxy.BasicAuthentication = true;
    proxy.ProxyUsername = "admin";
    proxy.ProxyPassword = "57203941";
    proxy.WriteHeaderFields(headers);
    EXPECT_EQ(LinesOf(headers), (Lines{"Proxy-Authorization: Basic YWRtaW46NTcyMDM5NDE="}));
    ASSERT_NE(proxy.Authentication, nullptr);

    proxy.SetProxyServer("proxy.example");  // same server, other case
    proxy.SetProxyPort(3128);
    EXPECT_NE(proxy.Authentication, nullptr);
    proxy.SetProxyPort(8080);
    EXPECT_EQ(proxy.Authentication, nullptr);
    proxy.WriteHeaderFields(headers);
    proxy.SetProxyServer("other");
    EXPECT_EQ(proxy.Authentication, nullptr);

    TNetProxyConnectionInfo copy;
    copy.Assign(proxy);
    EXPECT_EQ(copy.ProxyServer(), "other");
    EXPECT_EQ(copy.ProxyPort(), 8080);
    EXPECT_EQ(copy.ProxyUsername, "admin");
    EXPECT_EQ(copy.ProxyPassword, "57203941");
    EXPECT_TRUE(copy.BasicAuthentication);

    copy.Clear();
    EXPECT_EQ(copy.ProxyServer(), "");
    EXPECT_EQ(copy.ProxyPort(), 0);
    EXPECT_EQ(copy.ProxyUsername, "");
    EXPECT_TRUE(copy.BasicAuthentication);
}

}  // namespace
}  // namespace quorvane
