#include <ChildProcess.h>
#include <Sandbox.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The demo of scripts/demo in a short form: its driver runs the real Launcher headless
// against the demo services through the main road, on a small package in a folder of
// the sandbox.
class DemoDriverTest : public ::testing::Test {
protected:
    // The demo started in the sandbox's root with its folder given relative to it.
    CChildResult RunDemo(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> argv = {"/bin/sh",    "-c",         "cd \"$1\" && shift && exec \"$@\"",
                                         "sh",         m_box.Root(), TestBinaryDir() + "/launcher_demo",
                                         "--headless", "--dir",      "demo",
                                         "--size-mb",  "2",          "--speed-kb",
                                         "1024"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunChild(argv, {}, "", 240000);
    }
    std::string Install() const { return m_folder + "/games/QARTEX Game"; }
    std::string Archive() const { return m_folder + "/services/packages/QARTEX_1.0.0.7z"; }

    CSandbox m_box;
    const std::string m_folder = m_box.Root() + "/demo";
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Every picture a step names: the file is there, is a PNG, and shows a moment of its own
// (no two alike). The pictures are named for their steps.
void ExpectPictures(const std::string& out, int atLeast)
{
    const std::regex picture("picture (\\S+\\.png)");
    std::map<std::string, std::string> seen; // content -> file
    int count = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), picture), end; it != end; ++it, ++count) {
        const std::string file = (*it)[1];
        const std::string content = Slurp(file);
        EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), content.substr(0, 8)) << file;
        const auto [where, fresh] = seen.emplace(content, file);
        EXPECT_TRUE(fresh) << file << " shows the same as " << where->second;
    }
    EXPECT_GE(count, atLeast);
    EXPECT_FALSE(Has(out, "no picture"));
}

} // namespace

TEST_F(DemoDriverTest, DrivesTheLauncherThroughTheMainRoadAndASecondRunFindsTheGame)
{
    const CChildResult first = RunDemo({"--cut-at", "40"});
    ASSERT_FALSE(first.timedOut) << first.out << first.err;
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    const std::string& out = first.out;
    EXPECT_TRUE(Has(out, "version check: Current Version: N/A Latest Version: 1.0.0")) << out;
    EXPECT_TRUE(Has(out, "main button: \"Download\" (btn_download)")) << out;
    EXPECT_TRUE(Has(out, "chose " + m_folder + "/games in the folder picker; the game goes to " + Install() + "/"))
        << out;
    // Only the demo's own lines: what the libraries print goes to the demo's file.
    EXPECT_FALSE(Has(out, "total size[")) << out;
    EXPECT_TRUE(Has(Slurp(m_folder + "/demo-output.txt"), "total size[")) << out;
    // The services cut the first transfer once, and the Launcher asks for the rest from there.
    std::smatch cut;
    ASSERT_TRUE(std::regex_search(out, cut,
                                  std::regex("package QARTEX_1\\.0\\.0\\.7z cut on the main address after "
                                             "([0-9]+) bytes")))
        << out;
    EXPECT_TRUE(Has(out, "asked from the backup address with Range bytes=" + cut[1].str() + "-")) << out;
    EXPECT_TRUE(Has(out, "download resumed: ")) << out;
    std::string md5 = Slurp(Archive() + ".md5");
    md5 = md5.substr(0, 32);
    EXPECT_TRUE(Has(out, "the package matches its MD5 " + md5)) << out;
    ExpectPictures(out, 5);

    const bool unpacks = !Has(out, "The unpack is not built");
    if (unpacks) {
        // The tree equals the packed game, and the package is gone.
        EXPECT_EQ(Slurp(m_folder + "/services/game-1.0.0/data/level1.pak"), Slurp(Install() + "/data/level1.pak"));
        EXPECT_TRUE(Slurp(Install() + "/QARTEX_1.0.0.7z").empty());
        EXPECT_TRUE(Has(out, "The game is installed in " + Install())) << out;
        // The package's game is the demo game where it is built.
        const std::string game = Slurp(TestBinaryDir() + "/fakegame");
        if (!game.empty()) EXPECT_TRUE(game == Slurp(Install() + "/QARTEX.exe"));
    } else {
        EXPECT_EQ(Slurp(Archive()), Slurp(Install() + "/QARTEX_1.0.0.7z"));
    }
    const bool plays = unpacks && !Has(out, "Play is not built");
    if (plays) {
        EXPECT_TRUE(Has(out, "] play: ")) << out;
        // The play step's picture is the demo game's own window.
        EXPECT_TRUE(std::regex_search(out, std::regex("\\] play: [^\n]*\n[^\n]*picture \\S+-play-game-window\\.png")))
            << out;
        // The Launcher's current folder is the demo's, where its program lies.
        EXPECT_TRUE(Has(out, "the game was started without arguments in the folder " + m_folder + "\n")) << out;
        EXPECT_TRUE(Has(out, "] game exit: ")) << out;
        EXPECT_TRUE(Has(out, "] re-check: Current Version: 1.0.0 Latest Version: 1.0.0")) << out;
    }

    // The second run downloads nothing: the game is up to date (or its package waits whole).
    const CChildResult second = RunDemo();
    ASSERT_FALSE(second.timedOut) << second.out << second.err;
    ASSERT_EQ(0, second.exitCode) << second.out << second.err;
    EXPECT_FALSE(Has(second.out, "] download: ")) << second.out;
    if (unpacks) {
        EXPECT_TRUE(Has(second.out, "up to date: Current Version: 1.0.0 Latest Version: 1.0.0")) << second.out;
        EXPECT_TRUE(Has(second.out, "The game is installed in " + Install())) << second.out;
    }
    if (plays) EXPECT_TRUE(Has(second.out, "] re-check: ")) << second.out;
    ExpectPictures(second.out, 3);
}

TEST_F(DemoDriverTest, HelpListsTheOptionsAndABadOptionIsRefused)
{
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {{{"--help"}, 0}, {{"--cut-at", "100"}, 2}, {{"--dir", ""}, 2}, {{"--frobnicate"}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> argv = {TestBinaryDir() + "/launcher_demo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CChildResult result = RunChild(argv);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
        const std::string& usage = c.exitCode == 0 ? result.out : result.err;
        for (const char* option : {"--dir", "--size-mb", "--speed-kb", "--cut-at", "--headless", "--help"})
            EXPECT_TRUE(Has(usage, option)) << option;
    }
}

// scripts/demo refuses a bad option before it installs, configures or builds anything.
TEST(DemoScriptTest, ChecksItsOptionsBeforeItInstallsOrBuildsAnything)
{
    CSandbox box;
    const std::string build = box.Root() + "/build";
    const std::vector<std::string> cases[] = {
        {"--bogus"}, {"--cut-at", "100"}, {"--size-mb"}, {"--speed-kb", "fast"}, {"--headless", "--dir", ""}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> argv = {"/bin/bash", std::string(LAUNCHER_SOURCE_DIR) + "/scripts/demo"};
        argv.insert(argv.end(), args.begin(), args.end());
        const CChildResult result = RunChild(argv, {"BUILD_DIR=" + build});
        EXPECT_EQ(2, result.exitCode) << result.out << result.err;
        EXPECT_TRUE(Has(result.err, "demo: bad option")) << result.err;
        EXPECT_TRUE(Has(result.err, "usage: scripts/demo")) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_FALSE(std::filesystem::exists(build));
    }
}
