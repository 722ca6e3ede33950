#include <gtest/gtest.h>

#include "platform/CommandLine.h"
#include "platform/Script.h"

using namespace platform;

TEST(Script, ParsesEveryAction) {
    std::string error;
    auto actions = parseScript(
        "# demo\n"
        "12 down 240 160\n"
        "14 move 250.5 160 1   # second finger\n"
        "\n"
        "15 up 250 160\n"
        "30 tilt 0.1 -0.2 -0.9\n"
        "40 suspend\n41 resume\n42 resign\n43 activate\n50 quit\n51 close\n",
        error);
    ASSERT_TRUE(actions) << error;
    ASSERT_EQ(actions->size(), 10u);
    const auto& a = *actions;
    EXPECT_EQ(a[0].frame, 12);
    EXPECT_EQ(a[0].kind, ScriptAction::Kind::Down);
    EXPECT_EQ(a[0].point, (Point{240, 160}));
    EXPECT_EQ(a[1].point, (Point{250.5f, 160}));
    EXPECT_EQ(a[1].touchId, 1);
    EXPECT_EQ(a[1].line, 3);
    EXPECT_EQ(a[3].kind, ScriptAction::Kind::Tilt);
    EXPECT_FLOAT_EQ(a[3].tilt[1], -0.2f);
    EXPECT_EQ(a[8].kind, ScriptAction::Kind::Quit);
    EXPECT_EQ(a[9].kind, ScriptAction::Kind::Close);
}

TEST(Script, BadLinesNameTheirLineNumber) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"x down 1 2", "line 1: expected a frame number, got 'x'"},
        {"1 down 1 2\n2 jump", "line 2: unknown action 'jump'"},
        {"\n\n3 down 1", "line 3: 'down' takes 2 or 3 numbers"},
        {"4 tilt 1 2", "line 1: 'tilt' takes 3 numbers"},
        {"5 move 1 abc", "line 1: bad number 'abc'"},
        {"6 down 1 2 3.5", "line 1: touch id must be 0 to 9"},
        {"6 up 1 2 16016060160", "line 1: touch id must be 0 to 9"},  // past int: not converted
        {"6 move 1 2 -1e30", "line 1: touch id must be 0 to 9"},
        {"-1 quit", "line 1: expected a frame number, got '-1'"},
        {"7", "line 1: missing action after the frame number"},
        {"8 suspend now", "line 1: 'suspend' takes 0 numbers"},
        {"8 close window", "line 1: 'close' takes 0 numbers"},
        {"9 tilt nan 0 0", "line 1: bad number 'nan'"},
        {"10 web", "line 1: 'web' takes close, set ID VALUE or click ID"},
        {"10 web open", "line 1: 'web' takes close, set ID VALUE or click ID"},
        {"10 web set email", "line 1: 'web set' takes 2 words"},
        {"10 web click", "line 1: 'web click' takes 1 words"},
        {"10 web close now", "line 1: 'web close' takes 0 words"},
        {"10 web set email a'b", "line 1: 'web' takes printable ASCII without quotes or backslashes"},
        {"11 hold", "line 1: 'hold' takes one path"},
        {"11 hold /tmp/a /tmp/b", "line 1: 'hold' takes one path"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseScript(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Script, TypingAndKeysForTheTextField) {
    std::string error;
    auto actions = parseScript("5 type Ann_9\n6 key backspace\n7 key return\n", error);
    ASSERT_TRUE(actions) << error;
    ASSERT_EQ(actions->size(), 3u);
    EXPECT_EQ((*actions)[0].kind, ScriptAction::Kind::Type);
    EXPECT_EQ((*actions)[0].text, "Ann_9");
    EXPECT_EQ((*actions)[2].kind, ScriptAction::Kind::Key);
    EXPECT_EQ((*actions)[2].text, "return");
    const std::pair<const char*, const char*> bad[] = {
        {"1 type", "line 1: 'type' takes one word"},
        {"1 type a b", "line 1: 'type' takes one word"},
        {"1 key escape", "line 1: unknown key 'escape'"},
        {"1 type \xc3\xa9", "line 1: 'type' takes printable ASCII only"},
    };
    for (const auto& [text, why] : bad) {
        EXPECT_FALSE(parseScript(text, error)) << text;
        EXPECT_EQ(error, why) << text;
    }
}

TEST(CommandLine, OptionsAndErrors) {
    std::string error;
    auto options =
        parseCommandLine({"--headless", "--fast", "--frames", "40", "--capture", "20:out.png",
                          "--capture", "39:/tmp/b.png", "--scale", "2", "--bundle", "b",
                          "--documents", "d", "--script", "s.txt", "--open", "freedrive"},
                         error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->headless);
    EXPECT_TRUE(options->fast);
    EXPECT_EQ(options->frames, 40);
    ASSERT_EQ(options->captures.size(), 2u);
    EXPECT_EQ(options->captures[1].frame, 39);
    EXPECT_EQ(options->captures[1].path, "/tmp/b.png");
    EXPECT_EQ(options->scale, 2);
    EXPECT_EQ(options->bundle, "b");
    EXPECT_EQ(options->open, "freedrive");
    EXPECT_EQ(options->documents, "d");
    EXPECT_EQ(options->script, "s.txt");
    EXPECT_EQ(options->scoreServer, "");
    auto server = parseCommandLine({"--score-server", "http://127.0.0.1:9000"}, error);
    ASSERT_TRUE(server) << error;
    EXPECT_EQ(server->scoreServer, "http://127.0.0.1:9000");

    const std::vector<std::vector<std::string>> bad = {
        {"--frames"}, {"--frames", "x"}, {"--scale", "0"}, {"--capture", "20"},
        {"--capture", "a:b.png"}, {"--capture", "5:"}, {"--nope"},
        {"--score-server", "ftp://scores.test"}, {"--score-server"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(parseCommandLine(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(Script, HoldNamesTheFileItWaitsFor) {
    std::string error;
    auto actions = parseScript("170 hold /tmp/run/go\n", error);
    ASSERT_TRUE(actions) << error;
    ASSERT_EQ(actions->size(), 1u);
    EXPECT_EQ((*actions)[0].frame, 170);
    EXPECT_EQ((*actions)[0].kind, ScriptAction::Kind::Hold);
    EXPECT_EQ((*actions)[0].text, "/tmp/run/go");
}

TEST(Script, WebDialogActions) {
    std::string error;
    auto actions = parseScript("5 web close\n6 web set email ann@x.org\n7 web click login\n", error);
    ASSERT_TRUE(actions) << error;
    ASSERT_EQ(actions->size(), 3u);
    const auto& a = *actions;
    EXPECT_EQ(a[0].kind, ScriptAction::Kind::Web);
    EXPECT_EQ(a[0].text, "close");
    EXPECT_EQ(a[1].text, "set");
    EXPECT_EQ(a[1].element, "email");
    EXPECT_EQ(a[1].value, "ann@x.org");
    EXPECT_EQ(a[2].text, "click");
    EXPECT_EQ(a[2].element, "login");
}
