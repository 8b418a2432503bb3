/*
 * Tests the uploader's option parser. Each test builds a fresh parser, declares its options with
 * Setup and parses an argument list. It then checks the parsed values, the fallback rules of Get,
 * and the warnings and errors written to standard error. Expected messages are compared as UTF-8
 * after the captured GBK output is converted.
 */
#include "CommandLineParser.h"
#include "UploaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct Parsed {
    bool ok;
    std::string err;
};

Parsed ParseArgs(CommandLineParser& parser, std::vector<std::string> args)
{
    // Parse sees the list as argv, so the program name goes first and is what ProgramName returns.
    args.insert(args.begin(), "Wrenlow32");
    parser.Setup();
    testing::internal::CaptureStderr();
    // The count passed must match the list, here including the program name.
    const bool ok = parser.Parse(static_cast<int>(args.size()), args);
    return {ok, FromGbk(testing::internal::GetCapturedStderr())};
}

} // namespace

TEST(CommandLineParser, ReadsEveryFormOfAnOption)
{
    const std::vector<std::vector<std::string>> forms = {
        {"--dump_path", "D", "--oss_key", "K", "--oss_type", "T"},
        {"--dump_path=D", "--oss_key=K", "--oss_type=T"},
        {"-dump_path", "D", "-oss_key", "K", "-oss_type", "T"},
        {"positional", "--dump_path", "D", "--oss_key=K", "-oss_type", "T"},
    };
    // Each form gets its own parser, so no value carries over from the previous form; the bare
    // word positional is skipped without a warning.
    for (const auto& form : forms) {
        CommandLineParser parser;
        const Parsed parsed = ParseArgs(parser, form);
        EXPECT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.err, "");
        EXPECT_EQ(parser.Get("dump_path", "-"), "D");
        EXPECT_EQ(parser.Get("oss_key", "-"), "K");
        EXPECT_EQ(parser.Get("oss_type", "-"), "T");
        EXPECT_TRUE(parser.IsParsed());
        EXPECT_EQ(parser.ProgramName(), "Wrenlow32");
    }
}

TEST(CommandLineParser, ValueAfterEqualsMayHoldEqualsAndDashes)
{
    CommandLineParser parser;
    ASSERT_TRUE(ParseArgs(parser, {"--dump_path=a=b", "--oss_key=-k"}).ok);
    EXPECT_EQ(parser.Get("dump_path", ""), "a=b");
    EXPECT_EQ(parser.Get("oss_key", ""), "-k");
}

TEST(CommandLineParser, NextArgumentWithDashIsNotAValue)
{
    CommandLineParser parser;
    // A name followed by another option takes the value "true", also when it is the last argument.
    ASSERT_TRUE(ParseArgs(parser, {"--dump_path", "--oss_key", "K"}).ok);
    EXPECT_EQ(parser.Get("dump_path", ""), "true");
    EXPECT_EQ(parser.Get("oss_key", ""), "K");

    CommandLineParser last;
    ASSERT_TRUE(ParseArgs(last, {"--oss_key", "K", "--dump_path"}).ok);
    EXPECT_EQ(last.Get("dump_path", ""), "true");
}

TEST(CommandLineParser, NamesEveryMissingRequiredOption)
{
    CommandLineParser parser;
    Parsed parsed = ParseArgs(parser, {"--dump_path", "D"});
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.err, "错误: 必需参数 --oss_key 缺失\n");

    CommandLineParser none;
    parsed = ParseArgs(none, {});
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.err, "错误: 必需参数 --dump_path 缺失\n错误: 必需参数 --oss_key 缺失\n");

    CommandLineParser empty;
    // An empty value after = counts as missing, like an absent option; with no arguments at all,
    // dump_path is reported first, then oss_key.
    parsed = ParseArgs(empty, {"--dump_path=", "--oss_key", "K"});
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.err, "错误: 必需参数 --dump_path 缺失\n");
}

TEST(CommandLineParser, WarnsOfUnknownOptionsAndGoesOn)
{
    CommandLineParser parser;
    // Unknown names are reported with two dashes even when given with one, as -x=1 shows, and
    // parsing still succeeds.
    const Parsed parsed = ParseArgs(parser, {"--dump_path", "D", "--verbose", "--oss_key", "K", "-x=1"});
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.err, "警告: 未知参数 --verbose\n警告: 未知参数 --x=1\n");
    EXPECT_EQ(parser.Get("oss_key", ""), "K");
}

TEST(CommandLineParser, GetFallsBackForEmptyAndUndeclared)
{
    CommandLineParser parser;
    // An empty value makes Get return the fallback, as does an undeclared name; the declared
    // default "2" is returned when oss_type is not given.
    ASSERT_TRUE(ParseArgs(parser, {"--dump_path", "D", "--oss_key", "K", "--oss_type="}).ok);
    EXPECT_EQ(parser.Get("oss_type", "fallback"), "fallback");
    EXPECT_EQ(parser.Get("nothing", "fallback"), "fallback");

    CommandLineParser defaults;
    ASSERT_TRUE(ParseArgs(defaults, {"--dump_path", "D", "--oss_key", "K"}).ok);
    EXPECT_EQ(defaults.Get("oss_type", ""), "2");
}

TEST(CommandLineParser, AddOptionOverwritesADeclaredName)
{
    CommandLineParser parser;
    parser.Setup();
    // Redeclaring oss_key as optional with a default replaces the required declaration, so parsing
    // without it succeeds and prints nothing.
    parser.AddOption("oss_key", "string", false, "default-key", "");
    std::vector<std::string> args = {"Wrenlow32", "--dump_path", "D"};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(parser.Parse(3, args));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(parser.Get("oss_key", ""), "default-key");
}
