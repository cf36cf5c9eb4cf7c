// Splitting the URL setting: what is connected to, and the exact bytes that
// go into the request line and the Host header.
#include "platform/http_url.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vornix7 {
namespace {

struct SplitCase {
    const char* name;
    std::string url;
    std::string host;
    bool ipv6;
    int port;
    std::string hostHeader;
    std::string pathAndQuery;
};

std::vector<SplitCase> SplitCases()
{
    return {
        {"Plain", "http://192.168.1.100/", "192.168.1.100", false, 80, "192.168.1.100", "/"},
        {"PathAndQueryUnchanged", "http://dev:8080/status.html?a=1&b=%20&c=%61", "dev", false, 8080,
         "dev:8080", "/status.html?a=1&b=%20&c=%61"},
        {"EscapesAndDotSegmentsUnchanged", "http://dev/a/./b/../%2b%2F?x=%7e#top", "dev", false, 80, "dev",
         "/a/./b/../%2b%2F?x=%7e"},
        {"OddButVisibleBytesUnchanged", "http://dev/a|b/%zz/{x}", "dev", false, 80, "dev", "/a|b/%zz/{x}"},
        {"SchemeAnyCase", "HtTp://Dev.Local/Status", "Dev.Local", false, 80, "Dev.Local", "/Status"},
        {"Ipv6WithPort", "http://[::1]:8080/s", "::1", true, 8080, "[::1]:8080", "/s"},
        {"Ipv6WithoutPort", "http://[fe80::a:1]/", "fe80::a:1", true, 80, "[fe80::a:1]", "/"},
        {"Ipv4MappedIpv6", "http://[::ffff:10.0.0.7]:81", "::ffff:10.0.0.7", true, 81, "[::ffff:10.0.0.7]:81",
         "/"},
        {"NoPath", "http://dev", "dev", false, 80, "dev", "/"},
        {"NoPathWithPort", "http://dev:65535", "dev", false, 65535, "dev:65535", "/"},
        {"QueryWithoutPath", "http://dev?x=1", "dev", false, 80, "dev", "/?x=1"},
        {"FragmentNotSent", "http://dev/a?b=1#frag", "dev", false, 80, "dev", "/a?b=1"},
        {"OnlyFragment", "http://dev#frag", "dev", false, 80, "dev", "/"},
        {"PortAsWrittenInHost", "http://dev:080/", "dev", false, 80, "dev:080", "/"},
        {"NameWithDashAndUnderscore", "http://my-dev_1.lan/", "my-dev_1.lan", false, 80, "my-dev_1.lan", "/"},
    };
}

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, TakesTheUrlApartAsWritten)
{
    const SplitCase& c = GetParam();
    const std::optional<HttpTarget> target = SplitHttpUrl(c.url);
    ASSERT_TRUE(target.has_value()) << c.url;
    EXPECT_EQ(target->host, c.host);
    EXPECT_EQ(target->ipv6Literal, c.ipv6);
    EXPECT_EQ(target->port, c.port);
    EXPECT_EQ(target->hostHeader, c.hostHeader);
    EXPECT_EQ(target->pathAndQuery, c.pathAndQuery);
}

INSTANTIATE_TEST_SUITE_P(Urls, Split, ::testing::ValuesIn(SplitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string url;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, IsNotFetched)
{
    EXPECT_EQ(SplitHttpUrl(GetParam().url), std::nullopt) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, Refused,
    ::testing::Values(
        // Only plain HTTP: the device serves no TLS.
        RefusedCase{"Https", "https://dev/status.html"}, RefusedCase{"Ftp", "ftp://dev/x"},
        RefusedCase{"File", "file:///etc/hostname"}, RefusedCase{"Data", "data:text/plain,T=21.5"},
        RefusedCase{"NoScheme", "dev/status.html"}, RefusedCase{"OneSlash", "http:/dev/"},
        RefusedCase{"NoSlashes", "http:dev"}, RefusedCase{"Empty", ""}, RefusedCase{"SchemeOnly", "http://"},
        RefusedCase{"EmptyHost", "http:///status.html"}, RefusedCase{"EmptyHostWithPort", "http://:80/"},
        RefusedCase{"UserInfo", "http://admin:secret@dev/"}, RefusedCase{"UserOnly", "http://admin@dev/"},
        RefusedCase{"PortZero", "http://dev:0/"}, RefusedCase{"PortTooLarge", "http://dev:65536/"},
        RefusedCase{"PortEmpty", "http://dev:/"}, RefusedCase{"PortNotNumeric", "http://dev:8o/"},
        RefusedCase{"PortWrapsToEighty", "http://dev:4294967376/"},
        RefusedCase{"TwoColons", "http://dev:80:81/"}, RefusedCase{"EscapedHost", "http://d%65v/"},
        RefusedCase{"HostWithSubDelims", "http://dev!/"}, RefusedCase{"Ipv6Unclosed", "http://[::1/"},
        RefusedCase{"Ipv6NoColon", "http://[127.0.0.1]/"}, RefusedCase{"Ipv6BadChars", "http://[::g]/"},
        RefusedCase{"Ipv6Zone", "http://[fe80::1%25eth0]/"}, RefusedCase{"Ipv6JunkAfter", "http://[::1]x/"},
        RefusedCase{"Ipv6Unbracketed", "http://::1/"},
        // Bytes that cannot stand in a request line as written.
        RefusedCase{"SpaceInPath", "http://dev/a b"}, RefusedCase{"SpaceInQuery", "http://dev/?a= 1"},
        RefusedCase{"LeadingSpace", " http://dev/"}, RefusedCase{"TrailingSpace", "http://dev/ "},
        RefusedCase{"Tab", "http://dev/a\tb"}, RefusedCase{"HeaderInjection", "http://dev/\r\nX-Evil: 1"},
        RefusedCase{"NulByte", std::string("http://dev/a\0b", 14)}, RefusedCase{"Delete", "http://dev/\x7f"},
        RefusedCase{"NonAscii", "http://dev/caf\xc3\xa9"}, RefusedCase{"SpaceInFragment", "http://dev/#a b"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vornix7
