#include <gtest/gtest.h>

#include <vector>

#include "Core/Parse.h"
#include "Launch/LaunchOptions.h"

namespace
{
TEST(LaunchOptionsTest, ReadsHostOptionsAndPassesEverythingButTheIniOn)
{
    FLaunchOptions Options;
    FString Error;
    ASSERT_TRUE(ParseLaunchArguments({"-ini=/tmp/a.ini", "-exec=script.zorhost", "-fps=30",
                                      "-log=LogOnline:Verbose", "-LOG=LogHttp:Warning", "-server",
                                      "LOGIN=demo", "-NOZOR", "-domain=localhost:18999"},
                                     Options, Error))
        << *Error;
    EXPECT_EQ(Options.IniPath, "/tmp/a.ini");
    EXPECT_EQ(Options.Domain, "localhost:18999");
    EXPECT_EQ(Options.ExecPath, "script.zorhost");
    EXPECT_EQ(Options.FramesPerSecond, 30);
    ASSERT_EQ(Options.LogSettings.Num(), 2);
    EXPECT_EQ(Options.LogSettings[1], "LogHttp:Warning");
    EXPECT_TRUE(Options.bDedicatedServer);
    EXPECT_STREQ(
        *Options.EngineCommandLine,
        "-exec=script.zorhost -fps=30 -log=LogOnline:Verbose -LOG=LogHttp:Warning -server LOGIN=demo -NOZOR "
        "-domain=localhost:18999");
    EXPECT_TRUE(FParse::Param(*Options.EngineCommandLine, "NOZOR"));
    EXPECT_FALSE(FParse::Param(*Options.EngineCommandLine, "ini"));
}

TEST(LaunchOptionsTest, DefaultsWithoutArguments)
{
    FLaunchOptions Options;
    FString Error;
    ASSERT_TRUE(ParseLaunchArguments({}, Options, Error));
    EXPECT_TRUE(Options.IniPath.IsEmpty());
    EXPECT_TRUE(Options.ExecPath.IsEmpty());
    EXPECT_EQ(Options.FramesPerSecond, 60);
    EXPECT_FALSE(Options.bDedicatedServer);
    EXPECT_TRUE(Options.EngineCommandLine.IsEmpty());
}

TEST(LaunchOptionsTest, RefusesMalformedHostOptions)
{
    for (const char* Argument : {"-fps=0",
                                 "-fps=1001",
                                 "-fps=12x",
                                 "-fps=",
                                 "-fps=-5",
                                 "-ini=",
                                 "-exec=",
                                 "-domain=",
                                 "-domain=18999",
                                 "-domain=:18999",
                                 "-domain=127.0.0.1:0",
                                 "-domain=127.0.0.1:65536",
                                 "-domain=http://127.0.0.1:18999",
                                 "-domain=127.0.0.1:+80",
                                 "-domain=user:password@127.0.0.1:18999",
                                 "-domain=127.0.0.1#:18999",
                                 "-domain=127.0.0.1/x:18999",
                                 "-domain=127.0.0.1?:18999",
                                 "-domain=127.0.0.1 :18999",
                                 "-domain=::1:18999",
                                 "-domain=[::1:18999",
                                 "-domain=[127.0.0.1]:18999",
                                 "-domain=[]:18999"})
    {
        FLaunchOptions Options;
        FString Error;
        EXPECT_FALSE(ParseLaunchArguments({"LOGIN=demo", Argument}, Options, Error)) << Argument;
        EXPECT_FALSE(Error.IsEmpty()) << Argument;
    }
}

TEST(LaunchOptionsTest, TakesHostNamesAndAddressesOfEachKind)
{
    for (const char* Domain : {"localhost:18999", "127.0.0.1:1", "[::1]:65535", "zor-host_1.example.com:443"})
    {
        FLaunchOptions Options;
        FString Error;
        EXPECT_TRUE(ParseLaunchArguments({FString("-domain=") + Domain}, Options, Error)) << *Error;
        EXPECT_EQ(Options.Domain, Domain);
    }
}

TEST(LaunchOptionsTest, ARefusalNamesTheOptionButNoSecretItCarries)
{
    for (const char* Argument :
         {"-domain=user:hunter2pw@127.0.0.1:18999", "--domain=user:hunter2pw@127.0.0.1:1",
          "-domain=http://user:hunter2pw@127.0.0.1:1", "-domain=user%3Ahunter2pw%40127.0.0.1:1",
          "-domain=user%3ahunter2pw@127.0.0.1:1", "-domain=http://h:1/?access_token=hunter2pw",
          "-domain=h:1?access_token=hunter2pw", "-domain=h:1#hunter2pw", "--ini=/tmp/hunter2pw",
          "-server=hunter2pw", "--h=hunter2pw"})
    {
        FLaunchOptions Options;
        FString Error;
        EXPECT_FALSE(ParseLaunchArguments({"LOGIN=demo", Argument}, Options, Error)) << Argument;
        EXPECT_FALSE(Error.Contains("hunter2")) << *Error;
        FString Name;
        FString(Argument).Replace("-", "").Split("=", &Name, nullptr);
        EXPECT_TRUE(Error.Contains(FString("-") + Name)) << *Error;
    }
}

namespace
{
struct FRefusesTheHostsOwnOptionsInAnyOtherFormRow
{
    std::vector<FString> Arguments;
    const char* Expected;
};
const FRefusesTheHostsOwnOptionsInAnyOtherFormRow RefusesTheHostsOwnOptionsInAnyOtherFormRows[] = {
    {{"-exec", "Config/Demo.zorhost"}, "expected -exec=PATH, not -exec"},
    {{"-ini", "/x"}, "expected -ini=PATH, not -ini"},
    {{"--ini=/x"}, "expected -ini=PATH, not --ini="},
    {{"-log", "LogOnline:Verbose"}, "expected -log=Category:Verbosity, not -log"},
    {{"--fps=30"}, "expected -fps=N, not --fps="},
    {{"-domain", "127.0.0.1:18999"}, "expected -domain=HOST:PORT, not -domain"},
    {{"-server=1"}, "expected -server, not -server="},
    {{"--server"}, "expected -server, not --server"},
    {{"--h"}, "expected -h, not --h"},
};

using FRefusesTheHostsOwnOptionsInAnyOtherFormTest = ::testing::TestWithParam<size_t>;
} // namespace

TEST_P(FRefusesTheHostsOwnOptionsInAnyOtherFormTest, RefusesTheHostsOwnOptionsInAnyOtherForm)
{
    const FRefusesTheHostsOwnOptionsInAnyOtherFormRow& Case =
        RefusesTheHostsOwnOptionsInAnyOtherFormRows[GetParam()];
    TArray<FString> Arguments = {"LOGIN=demo"};
    for (const FString& Argument : Case.Arguments)
    {
        Arguments.Add(Argument);
    }
    FLaunchOptions Options;
    FString Error;
    EXPECT_FALSE(ParseLaunchArguments(Arguments, Options, Error)) << *Case.Arguments[0];
    EXPECT_STREQ(*Error, Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, FRefusesTheHostsOwnOptionsInAnyOtherFormTest,
                         ::testing::Range(size_t{0}, std::size(RefusesTheHostsOwnOptionsInAnyOtherFormRows)));

TEST(LaunchOptionsTest, HelpAndEngineSwitchesThatOnlyLookAlike)
{
    for (const char* Help : {"--help", "-help", "-h", "--HELP"})
    {
        FLaunchOptions Options;
        FString Error;
        ASSERT_TRUE(ParseLaunchArguments({Help}, Options, Error)) << Help << ": " << *Error;
        EXPECT_TRUE(Options.bShowHelp) << Help;
    }
    FLaunchOptions Options;
    FString Error;
    ASSERT_TRUE(
        ParseLaunchArguments({"-logfile=x", "-execute", "-hint", "-NOZOR", "exec", "-"}, Options, Error))
        << *Error;
    EXPECT_FALSE(Options.bShowHelp);
    EXPECT_TRUE(Options.ExecPath.IsEmpty());
    EXPECT_EQ(Options.LogSettings.Num(), 0);
    EXPECT_STREQ(*Options.EngineCommandLine, "-logfile=x -execute -hint -NOZOR exec -");
}

TEST(LaunchOptionsTest, QuotesArgumentsWithBlanksSoTheEngineReadsThemWhole)
{
    const FString Line = JoinCommandLine({"LOGIN=demo user@example.com", "PASSWORD=two\twords", "TYPE=tavo",
                                          "free text", "-exec=/tmp/my dir/x"});
    EXPECT_STREQ(*Line, "LOGIN=\"demo user@example.com\" PASSWORD=\"two\twords\" TYPE=tavo \"free text\" "
                        "-exec=\"/tmp/my dir/x\"");

    FString Value;
    ASSERT_TRUE(FParse::Value(*Line, "LOGIN=", Value));
    EXPECT_STREQ(*Value, "demo user@example.com");
    ASSERT_TRUE(FParse::Value(*Line, "PASSWORD=", Value));
    EXPECT_STREQ(*Value, "two\twords");
    ASSERT_TRUE(FParse::Value(*Line, "TYPE=", Value));
    EXPECT_STREQ(*Value, "tavo");
    // An equals sign after the first blank does not make a key.
    EXPECT_STREQ(*JoinCommandLine({"say a=b"}), "\"say a=b\"");

    // Commas and closing parentheses would end an unquoted value too.
    const FString Punctuated = JoinCommandLine({"PASSWORD=x,y)z", "TYPE=tavo"});
    ASSERT_TRUE(FParse::Value(*Punctuated, "PASSWORD=", Value));
    EXPECT_STREQ(*Value, "x,y)z");
}

} // namespace
