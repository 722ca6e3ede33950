/*
 * Tests two parsers: parseScript, which turns lines of "FRAME ACTION ARGS" into ScriptAction
 * records or fails with an error naming the line, and parseCommandLine, which fills an Options
 * from argv and returns a status only when the run should stop. The script tests check each action
 * kind's fields, the line number kept on each action, and the exact wording of every refusal. The
 * command-line tests go through the parse helper, which puts the program name first in argv,
 * captures standard output and error in string streams, and supplies an --open checker that
 * refuses only "nope". A refusal must start with "qorj5: ", give its reason, show the usage and
 * end with status 2, while help prints the usage on standard output and ends with 0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/Script.h"

using namespace platform;

TEST(Script, ParsesEveryAction) {
    std::string error;
    // Blank lines, whole-line comments and trailing "#" comments yield no action, so these twelve
    // lines give ten actions, indexed down, move, up, tilt, suspend, resume, resign, activate,
    // quit, close.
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
    // Coordinates keep their fractions, and the third number after move is read as the touch id,
    // here 1.
    EXPECT_EQ(a[1].point, (Point{250.5f, 160}));
    EXPECT_EQ(a[1].touchId, 1);
    // Lines are counted from 1 over every line of the text, the comment line included, so the move
    // on the third line carries 3.
    EXPECT_EQ(a[1].line, 3);
    EXPECT_EQ(a[3].kind, ScriptAction::Kind::Tilt);
    EXPECT_FLOAT_EQ(a[3].tilt[1], -0.2f);
    EXPECT_EQ(a[8].kind, ScriptAction::Kind::Quit);
    EXPECT_EQ(a[9].kind, ScriptAction::Kind::Close);
}

TEST(Script, BadLinesNameTheirLineNumber) {
    // Each error is compared whole, so any change to the wording or the "line N: " prefix fails
    // here; "\n\n3 down 1" shows that blank lines still count toward the number.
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
    // The error string is fresh for each case, and the result must be empty whenever an error is
    // set.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseScript(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Script, TypingAndKeysForTheTextField) {
    std::string error;
    // An underscore and a digit are taken inside one typed word, and "backspace" and "return" are
    // accepted key names, kept in text.
    auto actions = parseScript("5 type Ann_9\n6 key backspace\n7 key return\n", error);
    ASSERT_TRUE(actions) << error;
    ASSERT_EQ(actions->size(), 3u);
    EXPECT_EQ((*actions)[0].kind, ScriptAction::Kind::Type);
    EXPECT_EQ((*actions)[0].text, "Ann_9");
    EXPECT_EQ((*actions)[2].kind, ScriptAction::Kind::Key);
    EXPECT_EQ((*actions)[2].text, "return");
    // Here the error string is reused across cases, so each EXPECT_EQ holds only if a failing
    // parse replaces the earlier text rather than appending to it; the last case uses bytes above
    // the ASCII range.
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

namespace {

// The command line read as the game reads it, with a --open check that takes every event but
// "nope": its status (nothing when the run goes on), what went to standard output and error.
struct Parsed {
    // Empty when parsing lets the run go on; otherwise the exit status the game should end with.
    std::optional<int> end;
    Options options;
    std::string out, errors;
};

Parsed parse(const std::vector<std::string>& args) {
    // The c_str pointers stay valid because args outlives the parseCommandLine call; the name
    // given here is the one expected in the error prefix and the usage line.
    std::vector<const char*> argv{"qorj5"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    Parsed p;
    std::ostringstream out, errors;
    // The checker returns the message for a refused event, which the parser prefixes with "--open:
    // ", or nullopt to accept it.
    p.end = parseCommandLine(int(argv.size()), argv.data(), p.options, out, errors,
                             [](const std::string& event) -> std::optional<std::string> {
                                 if (event == "nope") {
                                     return "unknown screen event 'nope'";
                                 }
                                 return std::nullopt;
                             });
    p.out = out.str();
    p.errors = errors.str();
    return p;
}

}  // namespace

// Every option together on one line: nothing may be written to either stream, and --score-server
// left out keeps scoreServer empty.
TEST(CommandLine, OptionsAndErrors) {
    Parsed p = parse({"--headless", "--fast", "--frames", "40", "--capture", "20:out.png",
                      "--capture", "39:/tmp/b.png", "--scale", "2", "--bundle", "b",
                      "--documents", "d", "--script", "s.txt", "--open", "freedrive",
                      "--audio-levels", "l.txt", "--record-layout"});
    ASSERT_FALSE(p.end) << p.errors;
    const Options& options = p.options;
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.fast);
    EXPECT_TRUE(options.recordLayout);
    EXPECT_EQ(options.frames, 40);
    ASSERT_EQ(options.captures.size(), 2u);
    EXPECT_EQ(options.captures[1].frame, 39);
    EXPECT_EQ(options.captures[1].path, "/tmp/b.png");
    EXPECT_EQ(options.scale, 2);
    EXPECT_EQ(options.bundle, "b");
    EXPECT_EQ(options.open, "freedrive");
    EXPECT_EQ(options.documents, "d");
    EXPECT_EQ(options.script, "s.txt");
    EXPECT_EQ(options.audioLevels, "l.txt");
    EXPECT_EQ(options.scoreServer, "");
    EXPECT_EQ(p.out + p.errors, "");
    // Scales past the largest are taken as the largest.
    EXPECT_EQ(parse({"--scale", "100"}).options.scale, 16);
    // Accepted addresses are stored exactly as given, with IPv6 brackets, an explicit port, a path
    // or a trailing slash left in place.
    for (const char* url : {"http://127.0.0.1:9000", "http://[::1]:9000", "http://localhost",
                            "https://scores.example:443/base/", "http://127.0.0.1:65535/"}) {
        Parsed server = parse({"--score-server", url});
        ASSERT_FALSE(server.end) << url << ": " << server.errors;
        EXPECT_EQ(server.options.scoreServer, url);
    }
}

// Every option of the game given empty, twice (but --capture), malformed, out of its range, or
// an address that does not parse: the line saying why and the usage on standard error, status 2.
TEST(CommandLine, EveryOptionOutOfItsFormIsRefusedWithTheUsage) {
    struct Row {
        std::vector<std::string> args;
        std::string why;
    };
    // These fixed rows are extended below by the numbers helper and by the loop over options that
    // take a value.
    std::vector<Row> rows = {
        {{"--nope"}, "unknown option '--nope'"},
        {{"plain"}, "unknown option 'plain'"},
        {{"--headless", "--fast", "--headless"}, "--headless is given twice"},
        {{"--fast", "--fast"}, "--fast is given twice"},
        {{"--record-layout", "--record-layout"}, "--record-layout is given twice"},
        {{"--capture", "20"}, "--capture: expected FRAME:FILE.png"},
        {{"--capture", "a:b.png"}, "--capture: expected FRAME:FILE.png"},
        {{"--capture", "5:"}, "--capture: expected FRAME:FILE.png"},
        {{"--capture", ":a.png"}, "--capture: expected FRAME:FILE.png"},
        {{"--capture", "0:a.png"}, "frames count from 1"},
        {{"--capture", "-1:a.png"}, "frames count from 1"},
        {{"--capture", "+2:a.png"}, "frames count from 1"},
        {{"--capture", "1000000001:a.png"}, "frames count from 1 to 1000000000"},
        {{"--capture", "2:a.png", "--capture", ""}, "--capture takes FRAME:FILE.png, not ''"},
        {{"--open", "nope"}, "--open: unknown screen event 'nope'"},
        {{"--score-server", "ftp://scores.test"}, "not an http or https address"},
        {{"--score-server", "127.0.0.1:8642"}, "not an http or https address"},
        {{"--score-server", "HTTP://x"}, "not an http or https address"},
        {{"--score-server", "http://"}, "no host"},
        {{"--score-server", "http:///x"}, "no host"},
        {{"--score-server", "http://:8642"}, "--score-server: expected an http(s) address"},
        {{"--score-server", "http://[::1"}, "--score-server: expected an http(s) address"},
        {{"--score-server", "http://[zz]:1"}, "--score-server: expected an http(s) address"},
        {{"--score-server", "http://a b"}, "--score-server: expected an http(s) address"},
        {{"--score-server", "http://[::1]x"}, "--score-server: expected an http(s) address"},
        {{"--score-server", "http://127.0.0.1:0"}, "the port is not a number from 1 to 65535"},
        {{"--score-server", "http://127.0.0.1:65536"}, "--score-server: expected an http(s)"},
        {{"--score-server", "http://127.0.0.1:-1"}, "--score-server: expected an http(s)"},
    };
    // Each malformed value (empty, letters, sign, fraction, exponent, hex, or too long for an int)
    // plus the option's own out-of-range values becomes one row.
    const auto numbers = [&](const std::string& name, const std::vector<std::string>& outside) {
        std::vector<std::string> values = {"", "x", "-1", "2.5", "1e3", "8x", "+8", "0x10",
                                           "99999999999999999999"};
        values.insert(values.end(), outside.begin(), outside.end());
        for (const std::string& value : values) {
            // Only the start of the message is matched, so the exact bounds of each range are not
            // fixed by these rows.
            rows.push_back({{name, value}, name + " takes a whole number from "});
        }
    };
    // For --scale both 0 and a value past one billion are refused; for --frames only the latter is
    // listed.
    numbers("--scale", {"0", "1000000001"});
    numbers("--frames", {"1000000001"});
    // Each option that takes a value: empty, without its value, and given twice.
    const std::pair<std::string, std::string> valued[] = {
        {"--scale", "2"},         {"--frames", "5"},           {"--script", "s.txt"},
        {"--bundle", "b"},        {"--documents", "d"},        {"--score-server", "http://x:1"},
        {"--open", "freedrive"},  {"--audio-levels", "l.txt"}, {"--capture", "2:a.png"},
    };
    // Each valued option gets an empty value and a missing value; --capture is left out of the
    // given-twice row because it may repeat.
    for (const auto& [name, good] : valued) {
        rows.push_back({{"--headless", name, ""}, name + " takes "});
        rows.push_back({{"--headless", name}, name + " needs a value"});
        if (name != "--capture") {
            rows.push_back({{name, good, "--fast", name, good}, name + " is given twice"});
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& a : row.args) {
            line += " '" + a + "'";
        }
        SCOPED_TRACE(line);
        const Parsed p = parse(row.args);
        EXPECT_EQ(p.end, std::optional<int>(2));
        EXPECT_EQ(p.out, "");
        // rfind with position 0 returning 0 means the error text starts with the program name and
        // a colon.
        EXPECT_EQ(p.errors.rfind("qorj5: ", 0), 0u) << p.errors;
        EXPECT_NE(p.errors.find(row.why), std::string::npos) << p.errors;
        // The usage must follow the reason on a new line, on standard error, not standard output.
        EXPECT_NE(p.errors.find("\nusage: qorj5 [--headless] [--scale N]"), std::string::npos)
            << p.errors;
    }
}

// --help and -h, wherever they come among options that are read: the usage on standard output,
// status 0.
TEST(CommandLine, HelpPrintsTheUsage) {
    // Help wins wherever it appears: after options that were read, and before an unknown option
    // that would otherwise be refused.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--headless", "--frames", "5", "--help"}, {"-h", "--nope"}}) {
        SCOPED_TRACE(args.back());
        const Parsed p = parse(args);
        EXPECT_EQ(p.end, std::optional<int>(0));
        EXPECT_EQ(p.errors, "");
        // Under help the usage begins the output, and each listed form must appear in it.
        EXPECT_EQ(p.out.rfind("usage: qorj5 [--headless] [--scale N]", 0), 0u) << p.out;
        for (const char* option : {"[--capture FRAME:FILE.png]...", "[--score-server URL]",
                                   "[--open EVENT[:N]]", "[--record-layout]", "[--help]"}) {
            EXPECT_NE(p.out.find(option), std::string::npos) << option << "\n" << p.out;
        }
    }
}

TEST(Script, HoldNamesTheFileItWaitsFor) {
    std::string error;
    // The path after hold is kept whole in text, slashes included.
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
