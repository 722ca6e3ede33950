#include "platform/WebBrowser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TempDir.h"

namespace {

TEST(WebBrowser, OnlyHttpAddressesWithAHostAndNoBlanksAreOpenable) {
    struct Case {
        const char* address;
        bool openable;
    };
    const Case cases[] = {
        {"https://www.example.com/j5", true},
        {"http://m.example.com/", true},
        {"http://maps.example.com/maps?q=QOR%20Dealer", true},
        {"", false},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-h", false},
        {"--version https://example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\nrm", false},
        {"HTTPS://EXAMPLE.COM", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isOpenableWebAddress(c.address), c.openable) << c.address;
    }
}

TEST(WebBrowser, WithoutARunningApplicationPagesAreRecordedNotOpened) {
    const auto before = platform::recordedWebPages().size();
    EXPECT_TRUE(platform::openWebPage("https://www.example.com/j5"));
    EXPECT_FALSE(platform::openWebPage("file:///etc/passwd"));
    platform::openWebPageAndQuit("https://www.example.com/mobile/about.html");
    const auto pages = platform::recordedWebPages();
    ASSERT_EQ(pages.size(), before + 2);
    EXPECT_EQ(pages[before], "https://www.example.com/j5");
    EXPECT_EQ(pages[before + 1], "https://www.example.com/mobile/about.html");
}

TEST(WebBrowser, ATestOpenerReplacesTheBrowserAndSeesOnlyOpenableAddresses) {
    std::vector<std::string> seen;
    platform::setWebPageOpener([&](const std::string& address) {
        seen.push_back(address);
        return false;
    });
    EXPECT_FALSE(platform::openWebPage("https://a.example.com/"));
    EXPECT_FALSE(platform::openWebPage("ftp://a.example.com/"));
    platform::setWebPageOpener(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"https://a.example.com/"});
}

// The browser starter runs xdg-open from PATH with the address as its one argument, no shell:
// a stand-in records its arguments.
TEST(WebBrowser, TheAddressReachesTheOpenerAsOneArgumentWithoutAShell) {
    TempDir dir;
    const std::string out = dir.file("args.txt");
    dir.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out + "'\n");
    ::chmod(dir.file("xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
    const std::string address = "https://example.com/a;touch${IFS}x&b=$(id)'\"";
    const int pid = platform::startWebBrowser(address);
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + address + "\n");
}

}  // namespace
