#include "http/net_uri.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace quorvane {
namespace {

// ---------------------------------------------------------------------------------------------
// Splitting
// ---------------------------------------------------------------------------------------------

// Every part a split gives, so that one comparison shows all the parts that differ.
struct UriParts {
    std::string protocol, username, password, host, port, path, document, params, fragment;
    bool operator==(const UriParts&) const = default;
};

UriParts PartsOf(const TNetURI& uri) {
    return {uri.Protocol, uri.Username, uri.Password, uri.Host, uri.Port, uri.Path, uri.Document, uri.Params,
            uri.Fragment};
}

void PrintTo(const UriParts& p, std::ostream* out) {
    *out << ::testing::PrintToString(std::vector<std::string>{p.protocol, p.username, p.password, p.host, p.port,
                                                              p.path, p.document, p.params, p.fragment});
}

struct SplitCase {
    const char* label;
    std::string text;
    std::string protocol, username, password, host, port, path, document, params, fragment;
    UriParts Parts() const { return {protocol, username, password, host, port, path, document, params, fragment}; }
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.label; }

class UriSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(UriSplitTest, SplitsIntoItsParts) { EXPECT_EQ(PartsOf(TNetURI(GetParam().text)), GetParam().Parts()); }

// protocol, username, password, host, port, path, document, params, fragment
INSTANTIATE_TEST_SUITE_P(
    Rules, UriSplitTest,
    ::testing::Values(
        SplitCase{"MonitorUrl", "http://admin:57203941@192.168.0.20:8080/Set.cmd?cmd=GetVolt", "http", "admin",
                  "57203941", "192.168.0.20", "8080", "/", "Set.cmd", "?cmd=GetVolt", ""},
        SplitCase{"PasswordWithColon", "http://admin:ab:cd@10.0.0.5:80/Set.cmd?cmd=GetTemp", "http", "admin",
                  "ab:cd", "10.0.0.5", "80", "/", "Set.cmd", "?cmd=GetTemp", ""},
        // The user information ends at the last "@": the password keeps its own "@".
        SplitCase{"PasswordWithAt", "http://admin:p@ss@192.168.1.10:8080/Set.cmd?cmd=GetVolt", "http", "admin",
                  "p@ss", "192.168.1.10", "8080", "/", "Set.cmd", "?cmd=GetVolt", ""},
        SplitCase{"PasswordEndingInAt", "http://admin:1234567@@127.0.0.1:81/Set.cmd?cmd=GetFan", "http", "admin",
                  "1234567@", "127.0.0.1", "81", "/", "Set.cmd", "?cmd=GetFan", ""},
        SplitCase{"PasswordOfAtsAndColons", "http://u:@:@:@h:1/", "http", "u", "@:@:", "h", "1", "/", "", "", ""},
        SplitCase{"UserAndPasswordWithAt", "http://a@b:c@d@host/", "http", "a@b", "c@d", "host", "", "/", "", "",
                  ""},
        SplitCase{"UserInfoWithoutColon", "http://bob@h/", "http", "bob", "", "h", "", "/", "", "", ""},
        SplitCase{"UserInfoStartingWithColon", "http://:secret@h/", "http", "", "", "h", "", "/", "", "", ""},
        // A slash (or a backslash turned into one) ends the authority inside the password.
        SplitCase{"SlashInPassword", "http://u:a/b@h/p", "http", "", "", "u", "a", "/b@h/", "p", "", ""},
        SplitCase{"BackslashInPassword", "http://u:a\\b@h/p", "http", "", "", "u", "a", "/b@h/", "p", "", ""},
        SplitCase{"BackslashesInPath", "http://h\\dir\\file.txt", "http", "", "", "h", "", "/dir/", "file.txt",
                  "", ""},
        SplitCase{"PercentEscapesStay", "http://u%40x:p%3A@h/", "http", "u%40x", "p%3A", "h", "", "/", "", "", ""},
        SplitCase{"NoPath", "http://example.org", "http", "", "", "example.org", "", "/", "", "", ""},
        SplitCase{"NoPathWithPort", "http://example.org:8080", "http", "", "", "example.org", "8080", "/", "", "",
                  ""},
        SplitCase{"NonNumericPort", "http://h:abc/x", "http", "", "", "h", "abc", "/", "x", "", ""},
        SplitCase{"BracketedIpv6NotRecognised", "http://[::1]:8080/", "http", "", "", "[", ":1]:8080", "/", "", "",
                  ""},
        SplitCase{"QueryDoesNotEndAuthority", "http://h?x=1", "http", "", "", "h?x=1", "", "/", "", "", ""},
        SplitCase{"EqualsWithoutQuestionMark", "http://h/x/b=v", "http", "", "", "h", "", "/x/", "b", "=v", ""},
        SplitCase{"AbsoluteWithQueryAndFragment", "http://h/x/y/page.cgi?k=1#top", "http", "", "", "h", "",
                  "/x/y/", "page.cgi", "?k=1", "top"},
        SplitCase{"AbsoluteFragmentWithoutQuery", "http://h/a/doc.html#sec", "http", "", "", "h", "", "/a/",
                  "doc.html", "", "sec"},
        SplitCase{"AbsoluteHashInQueryAndPath", "http://h/a#b?c#d", "http", "", "", "h", "", "/", "a", "?c#d",
                  "b"},
        SplitCase{"RelativeFragmentStaysInDocument", "a/b.html#frag", "", "", "", "", "", "a/", "b.html#frag", "",
                  ""},
        SplitCase{"RelativeQueryAndFragment", "/dir/page?q=1#f", "", "", "", "", "", "/dir/", "page", "?q=1", "f"},
        SplitCase{"RelativeEqualsOnly", "page=1", "", "", "", "", "", "", "page", "=1", ""},
        SplitCase{"RelativeSlashAfterQuery", "a/b?c/d", "", "", "", "", "", "a/", "b", "?c/d", ""},
        SplitCase{"Empty", "", "", "", "", "", "", "", "", "", ""},
        SplitCase{"SchemeOnly", "http://", "http", "", "", "", "", "/", "", "", ""},
        SplitCase{"SeparatorOnly", "://", "", "", "", "", "", "/", "", "", ""},
        SplitCase{"SchemeSeparatorLater", "a/b://c/d", "a/b", "", "", "c", "", "/", "d", "", ""}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.label); });

TEST(UriTest, ParseReplacesEveryFieldAndKeepsTheSlashedText) {
    TNetURI uri("http://u:p@h:1/a/b?c#d");
    uri.ParseURI("x\\y");
    EXPECT_EQ(uri.URI, "x/y");
    EXPECT_EQ(PartsOf(uri), (UriParts{"", "", "", "", "", "x/", "y", "", ""}));
}

TEST(UriTest, HostileTextStillSplits) {
    std::string text = "http://";
    for (int i = 0; i < 5000; ++i) {
        text += "@:/\\?#=";
    }
    text.push_back('\0');
    text += "\xFF\x81";
    const TNetURI uri(text);
    EXPECT_EQ(uri.Protocol, "http");
    EXPECT_EQ(uri.URI.size(), text.size());
}

// ---------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------

struct RoundTripCase {
    const char* label;
    std::string text;
    std::string bare;
};

std::ostream& operator<<(std::ostream& out, const RoundTripCase& c) { return out << c.label; }

class UriRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(UriRoundTripTest, BuildGivesTheTextBackAndBareDropsCredentialsAndFragment) {
    const RoundTripCase& c = GetParam();
    TNetURI uri(c.text);
    EXPECT_EQ(uri.BuildURI(), c.text);
    EXPECT_EQ(uri.BareURI(), c.bare);
    EXPECT_EQ(uri.URI, c.text);
    // The built text parses into the same parts again.
    EXPECT_EQ(PartsOf(TNetURI(uri.BuildURI())), PartsOf(uri));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UriRoundTripTest,
    ::testing::Values(
        RoundTripCase{"Monitor", "http://admin:57203941@127.0.0.1:8080/Set.cmd?cmd=GetVolt",
                      "http://127.0.0.1:8080/Set.cmd?cmd=GetVolt"},
        RoundTripCase{"PasswordWithAt", "http://admin:p@ss:w@127.0.0.1:80/Set.cmd?cmd=GetInput16",
                      "http://127.0.0.1:80/Set.cmd?cmd=GetInput16"},
        RoundTripCase{"UserOnly", "http://bob@h/x/", "http://h/x/"},
        RoundTripCase{"Fragment", "https://h:443/x/y/page.cgi?k=1#top", "https://h:443/x/y/page.cgi?k=1"},
        RoundTripCase{"Plain", "http://h/", "http://h/"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.label); });

TEST(UriBuildTest, OptionsChooseCredentialsAndFragment) {
    const TNetURI uri("http://u:p@h/d#f");
    EXPECT_EQ(uri.BuildURI({true, false}), "http://u:p@h/d");
    EXPECT_EQ(uri.BuildURI({false, true}), "http://h/d#f");
}

TEST(UriBuildTest, MissingSchemeOrHostRaises) {
    TNetURI uri("relative/page.html");
    try {
        uri.BuildURI();
        FAIL() << "no exception";
    } catch (const ENetURIException& error) {
        EXPECT_STREQ(error.what(), "Protocol field is empty");
    }
    uri.Protocol = "http";
    try {
        uri.BareURI();
        FAIL() << "no exception";
    } catch (const ENetURIException& error) {
        EXPECT_STREQ(error.what(), "Host field is empty");
    }
    EXPECT_EQ(uri.URI, "relative/page.html");
}

// ---------------------------------------------------------------------------------------------
// Path merging
// ---------------------------------------------------------------------------------------------

struct MergeCase {
    std::string base, path, expected;
};

std::ostream& operator<<(std::ostream& out, const MergeCase& c) { return out << c.base << " + " << c.path; }

class MergePathTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergePathTest, Resolves) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(MergePath(c.base, c.path, "/"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, MergePathTest,
                         ::testing::Values(MergeCase{"/x/y/", "../z", "/x/z"},           //
                                           MergeCase{"/x/", "./z", "/x/./z"},            //
                                           MergeCase{"/x/y/", "/abs/", "/abs/"},         //
                                           MergeCase{"/x/y", "z", "/x/y/z"},             //
                                           MergeCase{"/x/", "", "/x/"},                  //
                                           MergeCase{"", "a/b", "a/b"},                  //
                                           MergeCase{"", "", ""},                        //
                                           MergeCase{"/x//y/", "z//w/", "/x/y/z/w/"},    //
                                           MergeCase{"/a/b/c/", "../../d/", "/a/d/"},    //
                                           MergeCase{"/x/", "..", "/"},                  //
                                           MergeCase{"/", "../../a", "/a"},              //
                                           MergeCase{"/a/", "..b", "/b"},                //
                                           MergeCase{"/a/", "b..", "/a/b.."}));

// ---------------------------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------------------------

TEST(TakeTokenTest, CutsBeforeTheDelimiter) {
    std::string input = "Host: example";
    EXPECT_EQ(TakeToken(input, ": "), "Host");
    EXPECT_EQ(input, "example");

    EXPECT_EQ(TakeToken(input, ";"), "example");
    EXPECT_EQ(input, "");

    input = "a=b";
    EXPECT_EQ(TakeToken(input, "=", false), "a");
    EXPECT_EQ(input, "a=b");
    EXPECT_EQ(TakeToken(input, "#", false), "a=b");
    EXPECT_EQ(input, "a=b");

    input = "abcXydef";
    EXPECT_EQ(TakeToken(input, "xY"), "abcXydef");
    input = "abcXydef";
    EXPECT_EQ(TakeToken(input, "xY", true, false), "abc");
    EXPECT_EQ(input, "def");

    input = std::string("ab\0cd", 5);
    EXPECT_EQ(TakeToken(input, std::string(1, '\0')), "ab");
    EXPECT_EQ(input, "cd");

    input = "abc";
    EXPECT_EQ(TakeToken(input, ""), "abc");
    EXPECT_EQ(input, "");
}

TEST(FindLastTest, FindsTheLastOccurrenceAtOrBeforeStart) {
    EXPECT_EQ(FindLast("/", "a/b/c", -1), 4);
    EXPECT_EQ(FindLast("/", "a/b/c", 3), 2);
    EXPECT_EQ(FindLast("/", "a/b/c", 1), 0);
    EXPECT_EQ(FindLast("/", "a/b/c", 0), 0);
    EXPECT_EQ(FindLast("bc", "abcabc", 100), 5);
    EXPECT_EQ(FindLast("BC", "abcabc", 4), 2);
    EXPECT_EQ(FindLast("x", "abc", -1), 0);
    EXPECT_EQ(FindLast("abcd", "abc", -1), 0);
    EXPECT_EQ(FindLast("", "abc", -1), 0);
}

// Shift-JIS trail bytes run from 0x40 ("@") through 0xFC and include "\" and ASCII letters;
// a search must never start a match on one.
TEST(DoubleByteTest, SubPosMatchesOnlyAtCharacterBoundaries) {
    const std::string text = "\x81\x40@";  // full-width space, then a real "@"
    {
        const platform::ScopedCodePage sjis(932);
        EXPECT_EQ(SubPos("@", text), 3);
        EXPECT_EQ(SubPos("\x40@", text), 0);
        EXPECT_EQ(LastSubPos("@", "\x81\x40"), 0);
        // A lead byte at the very end has no trail byte and is searched as itself.
        EXPECT_EQ(SubPos("\x81", "ab\x81"), 3);
    }
    const platform::ScopedCodePage utf8(65001);
    EXPECT_EQ(SubPos("@", text), 2);
}

TEST(DoubleByteTest, ForwardSlashesLeavesTrailBytes) {
    const std::string text = "C:\\\x95\x5C\\x";  // "\x95\x5C" is one character ending in "\"
    {
        const platform::ScopedCodePage sjis(932);
        EXPECT_EQ(ForwardSlashes(text), "C:/\x95\x5C/x");
        EXPECT_EQ(ForwardSlashes("\x81"), "\x81");
    }
    const platform::ScopedCodePage utf8(65001);
    EXPECT_EQ(ForwardSlashes(text), "C:/\x95//x");
}

TEST(DoubleByteTest, CaseInsensitiveTakeTokenSkipsTrailLetters) {
    const platform::ScopedCodePage sjis(932);
    std::string input = "\x82\x61xaY";  // the pair's trail byte is "a"
    EXPECT_EQ(TakeToken(input, "A", true, false), "\x82\x61x");
    EXPECT_EQ(input, "Y");
}

TEST(DoubleByteTest, CredentialsWithDoubleByteCharactersSplitWhole) {
    // The password holds a character whose trail byte is "\" and one whose trail byte is "@".
    const std::string text = "http://user:\x95\x5C\x81\x40@10.1.2.3:8080/Set.cmd?cmd=GetVolt";
    const platform::ScopedCodePage sjis(932);
    EXPECT_EQ(PartsOf(TNetURI(text)),
              (UriParts{"http", "user", "\x95\x5C\x81\x40", "10.1.2.3", "8080", "/", "Set.cmd", "?cmd=GetVolt", ""}));
}

}  // namespace
}  // namespace quorvane
