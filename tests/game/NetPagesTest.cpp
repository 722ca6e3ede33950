// The connection and profile pages, the leaderboard page and the shared text field, driven
// without a window: the canvas's requests go to a fake client that answers through the canvas
// callbacks, as the high-score client would on the main thread.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "PopupPanel.h"
#include "game/canvas/CanvasScreen.h"
#include "game/canvas/GameCanvas.h"
#include "game/pages/ConnectionObject.h"
#include "game/pages/LeaderboardObject.h"
#include "game/ui/UIBasePanel.h"
#include "kit/GCPanel.h"
#include "net/HSRankRequest.h"
#include "net/HSRankResponse.h"
#include "net/HSRegistrationRequest.h"
#include "net/HSRegistrationResponse.h"
#include "net/HSScoreHistoryRequest.h"
#include "net/HSScoreHistoryResponse.h"
#include "net/HighScoreManager.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/TextField.h"

namespace {

// Minimal panel for the page to report to, so a test can read its menu bar state and config path;
// its menu selection override does nothing, so picks reach only the page under test.
class HostPanel : public UIBasePanel {
  public:
    explicit HostPanel(GameCanvas* canvas) : UIBasePanel("host", nullptr, std::nullopt, canvas) {}
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int, int, const std::string&) override {}
};

// What the fake client was asked, by request name and the fields the pages choose.
struct Sent {
    // The requestSink in SetUp leaves level and result empty for every request that is neither a
    // rank nor a score history request.
    std::string name, userName, level, result;
    // The defaulted comparison covers all four strings, so whole vectors of Sent can be compared
    // in one EXPECT_EQ.
    bool operator==(const Sent&) const = default;
};

// Lets gtest print a Sent in a failure message instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "{" << s.name << " " << s.userName << " " << s.level << " " << s.result << "}";
}

class NetPages : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keeps the log quiet during each test; TearDown turns stderr logging back on.
        platform::setLogToStderr(false);
        // The queue is bound to the test's own thread, so runPending below runs, on this thread,
        // whatever the canvas and pages posted for the main thread.
        platform::MainQueue::shared().bindToCurrentThread();
        runMain();  // what earlier pages left for the main thread
        // The text field is shared by every page, so each test starts with it detached, empty and
        // put away.
        resetField();
        canvas->setFrameRate(20);
        // Replaces the high-score client: each request the canvas would send is recorded in sent,
        // and accept is returned as the send result; with false the canvas treats the request as
        // not sent and sets networkLoadingState to 3.
        canvas->requestSink = [this](const HSBaseRequest& r) {
            Sent s{r.requestName, r.userName, "", ""};
            // Only rank and score history requests carry a level, so dynamic_cast picks them out;
            // a rank request leaves result empty.
            if (auto* rank = dynamic_cast<const HSRankRequest*>(&r)) {
                s.level = rank->x_type_2;
            } else if (auto* up = dynamic_cast<const HSScoreHistoryRequest*>(&r)) {
                // A score history request also carries the uploaded result, e.g.
                // {"HS_SCORE_HISTORY_REQUEST", "Ann", "1", "1234"} in the leaderboard flow test.
                s.level = up->x_type_2;
                s.result = up->selfResult;
            }
            sent.push_back(s);
            // accept is read at each call, so a test can set it to false after SetUp and the next
            // request is refused.
            return accept;
        };
    }
    void TearDown() override {
        // Clears the shared field again so no delegate set by this test's pages is left on it for
        // the next test.
        resetField();
        platform::setLogToStderr(true);
    }
    // Drops the delegate before resigning and clearing, then hides the field with interaction on
    // and parks it at y = -45, where its 25-point height ends above the screen.
    static void resetField() {
        platform::TextField& f = platform::sharedTextField();
        f.setDelegate(nullptr);
        f.resignFirstResponder();
        f.setText("");
        f.setInView(false);
        f.setUserInteractionEnabled(true);
        f.setFrame({0, -45, 245, 25});
    }
    // A tap released at a landscape point.
    static platform::TouchSet tapAt(float x, float y) {
        // Maps a landscape point (x, y) to the portrait point (320 - y, x); e.g. tapAt(250, 140)
        // lands at (180, 250). The touch has no view and fixed other arguments.
        return {std::make_shared<platform::Touch>(1, platform::Point{320 - y, x}, 1, 0.0,
                                                  std::weak_ptr<platform::View>())};
    }
    void runMain() { platform::MainQueue::shared().runPending(); }
    // Runs n page cycles and only then drains the main queue once, so work posted during those
    // cycles is handled after the last of them.
    void cycles(ConnectionObject& page, int n) {
        for (int i = 0; i < n; ++i) {
            page.cycle();
        }
        runMain();
    }

    // A new canvas for each test, so its tables, flags and loading state never carry over.
    std::shared_ptr<GameCanvas> canvas = GameCanvas::init();
    HighScoreManager client{canvas.get(), true, false};  // only passed to the callbacks
    // Filled by requestSink in call order; only the tests themselves clear it.
    std::vector<Sent> sent;
    // Read by requestSink at every request; set to false to make the fake client refuse.
    bool accept = true;
};

}  // namespace

// Text field -----------------------------------------------------------------------------------

TEST_F(NetPages, TextFieldTakesPrintableAsciiOnlyWhileFirstResponder) {
    platform::TextField& f = platform::sharedTextField();
    // Before becomeFirstResponder the field ignores input and stays empty.
    f.insertText("lost");
    EXPECT_EQ(f.text(), "");
    ASSERT_TRUE(f.becomeFirstResponder());
    f.insertText("Ann\xc3\xa9\n\t_9");  // UTF-8 and controls dropped
    // Of the inserted text only "Ann" and "_9" survive: the two non-ASCII bytes, the newline and
    // the tab are all dropped.
    EXPECT_EQ(f.text(), "Ann_9");
    f.deleteBackward();
    EXPECT_EQ(f.text(), "Ann_");
    // Appending 200 characters to "Ann_" stops at kMaxLength, not at 204.
    f.insertText(std::string(200, 'x'));
    EXPECT_EQ(f.text().size(), platform::TextField::kMaxLength);
    EXPECT_EQ(f.returnKeyTitle(), "Done");
    f.setUserInteractionEnabled(false);
    // With user interaction off the field no longer asks for text input, even though it is still
    // first responder.
    EXPECT_FALSE(f.wantsTextInput());
    f.pressReturn();  // no delegate call while input is off
}

// Names ---------------------------------------------------------------------------------------

TEST_F(NetPages, NameRuleDecidesWhatIsSent) {
    using C = ConnectionObject::NameCheck;
    const struct {
        std::string name;
        C check;
    } cases[] = {
        {"", C::Invalid},          {"a b", C::Invalid},         {"\xc3\xa9", C::Invalid},
        {"A-_9", C::Ok},           {"<b>x</b>", C::Invalid},    {"a'--", C::Invalid},
        {std::string(20, 'z'), C::Ok}, {std::string(21, 'z'), C::TooLong},
        {std::string(21, ' '), C::Invalid},
        // The protocol's "no name" text is no name; other spellings are.
        {"NULL", C::Invalid},      {"Null", C::Ok},             {"NULL_", C::Ok},
    };
    // Each case runs through checkName and through the real page flow, and the send outcome must
    // match the check: e.g. 20 'z' is Ok, 21 'z' is TooLong, but 21 spaces are Invalid, so bad
    // characters win over length.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionObject::checkName(c.name), c.check);
        // A fresh page per case; it is unloaded at the end of the loop so the next one starts at
        // the profile display again.
        ConnectionObject page("connect", canvas.get());
        page.initShowProfileDisplayPage();
        page.layoutSubviews();
        page.touchesEnded(tapAt(250, 140), {});  // the profile button: create
        // Twelve cycles plus a main-queue drain bring the page from the create tap to name entry.
        cycles(page, 12);
        ASSERT_EQ(page.connectionMode(), ConnectionObject::ModeNameEntry);
        platform::TextField& f = canvas->getUITextField();
        ASSERT_TRUE(f.wantsTextInput());
        // Cleared so only the request caused by this return press is checked.
        sent.clear();
        f.setText(c.name);
        f.pressReturn();
        if (c.check == C::Ok) {
            // A valid name sends exactly one registration with the typed text, clears and removes
            // the field, and sets networkLoadingState to 1 while the reply is awaited.
            EXPECT_EQ(sent, (std::vector<Sent>{{"HS_REGISTRATION_REQUEST", c.name, "", ""}}));
            EXPECT_FALSE(page.invalidInputName());
            EXPECT_EQ(f.text(), "");
            EXPECT_FALSE(f.wantsTextInput());
            EXPECT_EQ(canvas->networkLoadingState, 1);
        } else {
            // A rejected name sends nothing and keeps the field up; nameTooLong is set only for
            // the TooLong case.
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(page.invalidInputName());
            EXPECT_EQ(page.nameTooLong(), c.check == C::TooLong);
            EXPECT_TRUE(f.wantsTextInput());  // the field stays
        }
        // The loop reuses one canvas, so the busy state from a valid case is cleared before the
        // next.
        canvas->networkLoadingState = 0;
        page.unload();
        runMain();
        // After unload and a main-queue drain the page is no longer the field's delegate, so a
        // later return press cannot reach it.
        EXPECT_EQ(f.delegate(), nullptr);
    }
}

TEST_F(NetPages, ProfileNameIsCutAndEscapedForTheScreen) {
    EXPECT_EQ(ConnectionObject::displayName("abcdefghijk"), "abcdefghijk");
    EXPECT_EQ(ConnectionObject::displayName("abcdefghijkl"), "abcdefghijkl...");
    EXPECT_EQ(ConnectionObject::displayName("abcdefghijklm"), "abcdefghijkl...");
    EXPECT_EQ(ConnectionObject::displayName("a\nb\xc3\xa9"), "a?b??");
}

// Page flow -----------------------------------------------------------------------------------

TEST_F(NetPages, UploadSwitchWithoutNameOpensTheNameEntryAndReturnsToSettings) {
    // The host is shared and the page gets only a raw pointer, so host is declared first and
    // outlives the page.
    auto host = std::make_shared<HostPanel>(canvas.get());
    ConnectionObject page("connect", canvas.get());
    page.setCurrentPanel(host.get());
    page.initShowSettingPage();
    page.layoutSubviews();
    cycles(page, 1);
    // One cycle after initShowSettingPage the settings page is fully shown.
    EXPECT_FLOAT_EQ(page.backgroundAlpha(), 1);

    const platform::Rect on = page.networkOnRect();
    // Five points inside the on switch, converted to a portrait touch by tapAt.
    page.touchesEnded(tapAt(on.x + 5, on.y + 5), {});
    EXPECT_TRUE(canvas->isAutoUploadScore());  // at once
    EXPECT_EQ(page.networkOnIndex(), 1);
    // Turning uploads on without a name leads to name entry, but only after the fade: nine cycles
    // leave the page in settings, the tenth switches it.
    cycles(page, 9);
    EXPECT_EQ(page.connectionMode(), ConnectionObject::ModeSettings);  // still fading
    cycles(page, 1);
    EXPECT_EQ(page.connectionMode(), ConnectionObject::ModeNameEntry);
    // The host's menu bar stays disabled for as long as the name is being typed.
    EXPECT_FALSE(host->isMenuBarControlEnable());
    EXPECT_TRUE(canvas->getUITextField().wantsTextInput());
    // During name entry the field is moved on screen to (86, 80, 307, 35), away from the parking
    // frame set by resetField.
    EXPECT_EQ(canvas->getUITextField().frame(), (platform::Rect{86, 80, 307, 35}));

    canvas->getUITextField().insertText("Ann");
    canvas->getUITextField().pressReturn();
    ASSERT_EQ(sent.size(), 1u);
    // Stands in for the client's main-thread callback; the reply carries the user id 42 and the
    // name "Ann".
    canvas->highScoreManagerReceiveRregisrationResponse(client,
                                                        HSRegistrationResponse(0, 42, "Ann", ""));
    // Ten cycles after the reply the page is back in settings, with the menu bar enabled again and
    // the reply's id stored on the canvas.
    cycles(page, 10);
    EXPECT_EQ(page.connectionMode(), ConnectionObject::ModeSettings);
    EXPECT_TRUE(host->isMenuBarControlEnable());
    EXPECT_EQ(canvas->userid, 42);
    EXPECT_FALSE(canvas->isProfileNeedSave);  // saved by the page's cycle

    const platform::Rect off = page.networkOffRect();
    // The off switch clears auto upload at once, with no name check.
    page.touchesEnded(tapAt(off.x + 5, off.y + 5), {});
    EXPECT_FALSE(canvas->isAutoUploadScore());
    EXPECT_EQ(page.networkOffIndex(), 1);
}

TEST_F(NetPages, LoginWithoutNameAsksForTheNameAndKeepsTheWish) {
    ConnectionObject page("connect", canvas.get());
    page.initShowSettingPage();
    page.layoutSubviews();
    const platform::Rect login = page.loginRect();
    // Logging in without a profile name records the wish and sends the page to name entry first.
    page.touchesEnded(tapAt(login.x + 5, login.y + 5), {});
    EXPECT_TRUE(page.isWaitingRegSocial());
    cycles(page, 10);
    ASSERT_EQ(page.connectionMode(), ConnectionObject::ModeNameEntry);
    canvas->getUITextField().insertText("Bo");
    canvas->getUITextField().pressReturn();
    // Once the name is sent, the waiting wish becomes a pending social registration.
    EXPECT_FALSE(page.isWaitingRegSocial());
    EXPECT_TRUE(page.isEnterRegSocial());
    cycles(page, 3);
    EXPECT_TRUE(page.isEnterRegSocial());  // the registration is still out
    // Same callback the client would make on a time-out; it ends the pending registration on the
    // next cycle.
    canvas->highScoreManagerConnectionTimeOut(client);
    cycles(page, 1);
    EXPECT_FALSE(page.isEnterRegSocial());  // over (no name, so no login dialog)
}

TEST_F(NetPages, ResetQuestionYesRegistersANewNameNoReturnsToTheProfile) {
    // With a profile name set, the profile button asks whether to reset instead of opening name
    // entry.
    canvas->setProfileName("Ann");
    auto host = std::make_shared<HostPanel>(canvas.get());
    ConnectionObject page("connect", canvas.get());
    page.setCurrentPanel(host.get());
    page.initShowProfileDisplayPage();
    page.layoutSubviews();
    page.touchesEnded(tapAt(250, 140), {});
    cycles(page, 10);
    ASSERT_EQ(page.connectionMode(), ConnectionObject::ModeEnsureReset);
    // The question is shown through the host's menu bar, switched to the yes/no menu.
    EXPECT_EQ(host->menubarConfigPath(), std::optional<std::string>("yesNo.xml"));

    // Index 1 is no: the page goes back to the profile and restores the option menu.
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(1, -1, "yesNo.xml");  // no
    cycles(page, 10);
    EXPECT_EQ(page.connectionMode(), ConnectionObject::ModeProfile);
    EXPECT_EQ(host->menubarConfigPath(), std::optional<std::string>("optionMenu.xml"));
    // A yes that arrives after the page has left the question is ignored, because the page is no
    // longer in ModeEnsureReset.
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "yesNo.xml");  // ignored now
    cycles(page, 10);
    EXPECT_EQ(page.connectionMode(), ConnectionObject::ModeProfile);

    page.touchesEnded(tapAt(250, 140), {});
    cycles(page, 10);
    // Index 0 is yes: the page opens reset entry, where a typed name registers as new.
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "yesNo.xml");  // yes
    cycles(page, 10);
    EXPECT_EQ(page.connectionMode(), ConnectionObject::ModeResetEntry);
    canvas->getUITextField().insertText("Cy");
    canvas->getUITextField().pressReturn();
    EXPECT_EQ(sent, (std::vector<Sent>{{"HS_REGISTRATION_REQUEST", "Cy", "", ""}}));
    // The page returns to the profile within ten cycles although no registration reply is given
    // here.
    cycles(page, 10);
    EXPECT_EQ(page.connectionMode(), ConnectionObject::ModeProfile);
}

TEST_F(NetPages, RegistrationThatCannotBeSentEndsTheBusyState) {
    // A refused send returns false and puts the canvas in loading state 3 instead of leaving it
    // busy.
    accept = false;
    EXPECT_FALSE(canvas->sendRegRequest("Ann"));
    EXPECT_EQ(canvas->networkLoadingState, 3);
    // With no sink at all the rank request fails the same way.
    canvas->requestSink = nullptr;  // and no client at all
    canvas->networkLoadingState = 0;
    EXPECT_FALSE(canvas->sendRankRequestTypeB("cone", "0"));
    EXPECT_EQ(canvas->networkLoadingState, 3);
}

// Canvas tables -------------------------------------------------------------------------------

TEST_F(NetPages, RankingRepliesAreCutToTwentyRowsOfLevelsZeroToFour) {
    // Rows told apart by name and place: the cut keeps the first twenty, in the reply's order.
    auto rowsOf = [](int n) {
        // Row i is named "row" plus i, with result 100 + i and rank i + 1, so each row is
        // recognisable by name and place.
        std::vector<RankTable> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({"row" + std::to_string(i), std::to_string(100 + i), i + 1, "t"});
        return rows;
    };
    auto names = [](const std::vector<RankTable>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.userName + "@" + std::to_string(r.rankIndex));
        return out;
    };
    const auto all = rowsOf(35);
    // The rows the level-2 table must hold: rows 0 to 19 of the 35 sent.
    const std::vector<RankTable> first20(all.begin(), all.begin() + 20);
    // Level "2" gets 35 rows; only the first 20 are kept, so the last kept result is 100 + 19 =
    // "119".
    canvas->highScoreManagerReceiveRankResponse(
        client, HSRankResponse("cone", "2", "NULL", {"me", "1", 30, ""}, all, -1, ""));
    canvas->highScoreManagerReceiveRankResponse(
        client, HSRankResponse("cone", "0", "NULL", {"me", "1", 30, ""}, rowsOf(5), -1, ""));
    // Set busy before a reply for level "7", outside 0 to 4; the reply still ends the busy state
    // but touches no table.
    canvas->networkLoadingState = 1;
    canvas->highScoreManagerReceiveRankResponse(
        client, HSRankResponse("cone", "7", "NULL", {"me", "1", 3, ""}, rowsOf(2), -1, ""));
    EXPECT_EQ(canvas->networkLoadingState, 0);  // answered, tables untouched
    // The callbacks may write the tables from another thread, so they are read under the canvas's
    // rank table mutex.
    std::lock_guard<std::mutex> lock(canvas->rankTableMutex());
    ASSERT_EQ(canvas->allLevelRankTalbeVector.size(), 5u);
    EXPECT_EQ(names(canvas->allLevelRankTalbeVector[2]), names(first20));
    EXPECT_EQ(canvas->allLevelRankTalbeVector[2].back().rankResult, "119");
    EXPECT_EQ(names(canvas->allLevelRankTalbeVector[0]), names(rowsOf(5)));  // short: kept whole
    // Levels 1, 3 and 4 got no reply and stay empty.
    for (std::size_t level : {1u, 3u, 4u})
        EXPECT_TRUE(canvas->allLevelRankTalbeVector[level].empty()) << level;
    // selfRank keeps 30 from the valid replies; the level-7 reply's own rank 3 was not taken.
    EXPECT_EQ(canvas->selfRank.rankIndex, 30);
}

TEST_F(NetPages, TheServersNameIsShownEscaped) {
    auto panel = std::make_shared<PopupPanel>("screen");
    // The canvas shows its popups on the current panel, which records them for the check below.
    canvas->setCurrentpanel(panel);
    canvas->nameExistString = "Taken, now";
    canvas->playerInputName = "Ann";
    canvas->highScoreManagerReceiveRregisrationResponse(
        client, HSRegistrationResponse(0, 5, "Ann\n\x1b[1m\xc3\xa9", ""));
    // The popup text is nameExistString, a space, the reply's name and a full stop; the newline,
    // the escape byte and each non-ASCII byte become "?", while the printable "[1m" stays.
    EXPECT_EQ(panel->popups(), (std::vector<std::string>{"Taken, now Ann??[1m??."}));
}

TEST_F(NetPages, SocialIdsKeepSixtyFourBits) {
    using V = RMSManager::Value;
    // Values beyond 32 bits are kept whether they arrive as 64-bit integers or as decimal text;
    // text that is not a number, or no value, gives -1.
    EXPECT_EQ(GameCanvas::socialIdOf(V(std::int64_t{100000000123})), 100000000123);
    EXPECT_EQ(GameCanvas::socialIdOf(V("100000000123")), 100000000123);
    EXPECT_EQ(GameCanvas::socialIdOf(V(7)), 7);
    EXPECT_EQ(GameCanvas::socialIdOf(V("x")), -1);
    EXPECT_EQ(GameCanvas::socialIdOf(std::nullopt), -1);
}

// Leaderboard ---------------------------------------------------------------------------------

TEST_F(NetPages, TimeTexts) {
    // The input counts hundredths of a second and the text is minutes:seconds:hundredths; e.g.
    // 123456 is 20 minutes, 3456 hundredths left, so "20:34:56". Negative and non-numeric inputs
    // show zeros.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "00:00:00"},   {"99", "00:00:99"},  {"6000", "01:00:00"},
        {"123456", "20:34:56"}, {"-5", "00:00:00"}, {"abc", "00:00:00"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(LeaderboardObject::timeText(in), out) << in;
    }
}

namespace {

// Spacer rows become "gap" plus their space as an integer; other rows their rank text, with "*"
// added on the own row.
std::vector<std::string> ranks(const std::vector<LeaderboardRow>& rows) {
    std::vector<std::string> out;
    for (const LeaderboardRow& r : rows) {
        out.push_back(r.type == LeaderboardRow::Spacer
                          ? "gap" + std::to_string(int(r.space))
                          : *r.rank + (r.isSelf ? "*" : ""));
    }
    return out;
}

// Player i + 1 is "p1", "p2" and so on, with score 1000 + i and rank i + 1.
std::vector<RankTable> globalList(int n) {
    std::vector<RankTable> rows;
    for (int i = 0; i < n; ++i) {
        rows.push_back({"p" + std::to_string(i + 1), std::to_string(1000 + i), i + 1, "t"});
    }
    return rows;
}

}  // namespace

TEST_F(NetPages, GlobalPageMarksOrAppendsTheOwnRow) {
    // Rank 7 is inside the 20 rows, so the own row is marked in place: a leading gap, 20 rows and
    // the closing gap50 make 22. Score 1000 shows as "00:10:00".
    auto seventh = LeaderboardObject::globalRows(globalList(20), {"me", "1006", 7, ""}, "me");
    ASSERT_EQ(seventh.size(), 22u);
    EXPECT_EQ(ranks(seventh)[7], "7.*");
    EXPECT_EQ(ranks(seventh).back(), "gap50");
    EXPECT_EQ(*seventh[1].score, "00:10:00");
    EXPECT_EQ(*seventh[1].name, "p1");

    // Rank 35 is outside the list, so after the 20 rows come gap25 and an appended own row
    // carrying the local name "Ann", not the server's "x", then gap50: 24 rows.
    auto below = LeaderboardObject::globalRows(globalList(20), {"x", "4321", 35, ""}, "Ann");
    const std::vector<std::string> r = ranks(below);
    ASSERT_EQ(r.size(), 24u);
    EXPECT_EQ(r[0], "gap15");
    EXPECT_EQ(r[20], "20.");
    EXPECT_EQ(r[21], "gap25");
    EXPECT_EQ(r[22], "35.*");
    EXPECT_EQ(*below[22].name, "Ann");
    EXPECT_EQ(*below[22].score, "00:43:21");
    EXPECT_EQ(r[23], "gap50");

    // An empty list yields no rows at all, even with an own rank.
    EXPECT_TRUE(LeaderboardObject::globalRows({}, {"x", "1", 3, ""}, "Ann").empty());
    // With rank -1 and no local name there is no own row, only the list between the two gaps.
    auto none = LeaderboardObject::globalRows(globalList(3), {"", "", -1, ""}, std::nullopt);
    EXPECT_EQ(ranks(none), (std::vector<std::string>{"gap15", "1.", "2.", "3.", "gap50"}));
    // More rows than a page holds, and a hostile name.
    auto big = globalList(30);
    big[0].userName = "a\x1b[2Jb";
    // Thirty rows are cut to twenty, and the escape byte in the first name is shown as "?".
    auto cut = LeaderboardObject::globalRows(big, {"", "", -1, ""}, std::nullopt);
    EXPECT_EQ(cut.size(), 22u);
    EXPECT_EQ(*cut[1].name, "a?[2Jb");
}

TEST_F(NetPages, FriendsPagePlacesTheOwnRow) {
    // Friend i is "u" plus i with score 500 + i, rank i + 1 and an id that ends in i, matching the
    // profiles below.
    auto friends = [](int n) {
        std::vector<SocialNetworkRankTable> rows;
        for (int i = 0; i < n; ++i) {
            rows.push_back({"u" + std::to_string(i), std::to_string(500 + i), i + 1, "t",
                            "10000000000" + std::to_string(i)});
        }
        return rows;
    };
    const GCSocialAccount own{"9", "Me", "", "", "", "", ""};
    // Profiles come back in another order and one is missing: matched by id.
    const std::vector<GCSocialAccount> profiles = {
        {"100000000001", "Bea", "", "", "", "", ""}, {"100000000000", "Al", "", "", "", "", ""}};
    // The own row takes place 2, so "u1" moves down and is shown as 3; names come from the
    // profiles matched by id, whatever their order.
    auto second = LeaderboardObject::friendRows(friends(2), {"me", "700", 2, "", "9"}, own,
                                                profiles);
    EXPECT_EQ(ranks(second), (std::vector<std::string>{"1.", "2.*", "3.", "gap50"}));
    EXPECT_EQ(*second[0].name, "Al");
    EXPECT_EQ(*second[1].name, "Me");
    EXPECT_EQ(*second[2].name, "Bea");

    // An own score of "0" adds no own row, and with no profiles each row keeps its own name.
    auto noTime = LeaderboardObject::friendRows(friends(2), {"me", "0", 2, "", "9"}, own, {});
    EXPECT_EQ(ranks(noTime), (std::vector<std::string>{"1.", "2.", "gap50"}));
    EXPECT_EQ(*noTime[0].name, "u0");  // no profile: the row's own name

    // Rank 4 directly follows the three friends with no gap; rank 6 leaves a gap25 before the own
    // row.
    auto fourth = LeaderboardObject::friendRows(friends(3), {"me", "700", 4, "", "9"}, own, {});
    EXPECT_EQ(ranks(fourth), (std::vector<std::string>{"1.", "2.", "3.", "4.*", "gap50"}));
    auto sixth = LeaderboardObject::friendRows(friends(3), {"me", "700", 6, "", "9"}, own, {});
    EXPECT_EQ(ranks(sixth),
              (std::vector<std::string>{"1.", "2.", "3.", "gap25", "6.*", "gap50"}));
}

TEST_F(NetPages, ScrollingFlicksDecayAndStayInsideTheList) {
    float y = 0, s = -200;
    const float height = 2000;
    std::vector<float> ys;
    // Steps until the speed reaches exactly 0, so the decay must end at 0 rather than approach it.
    while (s != 0) {
        LeaderboardObject::scrollStep(y, s, height);
        ys.push_back(y);
    }
    // 65 a frame while the speed drops by 20 (200 -> 60), then 45/65 of itself.
    for (int i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(ys[std::size_t(i)], -65.0f * float(i + 1)) << i;
    }
    // From the eighth frame y moves by the speed itself, 60, so -455 becomes -515.
    EXPECT_NEAR(ys[7], -455 - 60, 1e-3);
    EXPECT_NEAR(ys[8], -515 - 60 * 45 / 65.0, 1e-3);

    y = -10, s = 200;
    LeaderboardObject::scrollStep(y, s, height);
    // A downward flick from -10 stops at the top, 0.
    EXPECT_EQ(y, 0);  // never below the top
    y = -1670, s = -200;
    LeaderboardObject::scrollStep(y, s, height);
    // The end is height minus one 320-point screen: 2000 - 320 = 1680, so y stops at -1680.
    EXPECT_EQ(y, -1680);  // nor past the end
    y = 0, s = -200;
    // A list no taller than the screen neither moves nor loses speed.
    LeaderboardObject::scrollStep(y, s, 320);
    EXPECT_EQ(y, 0);  // short lists do not move
    EXPECT_EQ(s, -200);

    EXPECT_EQ(LeaderboardObject::scrollBarY(0, 2000), 0);
    // The bar runs from 0 at the top to 300 at the end of a 2000-point list.
    EXPECT_EQ(LeaderboardObject::scrollBarY(-1680, 2000), 300);
    EXPECT_EQ(LeaderboardObject::pagePosX(10), 210);
    EXPECT_EQ(LeaderboardObject::pagePosX(-140), 135);
}

TEST_F(NetPages, TouchesLeftOfTheBarPanelDoNotScroll) {
    LeaderboardObject page(canvas.get(), nullptr);
    // Puts the bar panel at x 10, which decides where a touch counts for scrolling.
    page.setMenuBarPosX(10);
    page.touchesBegan(tapAt(195, 100), {});
    page.touchesMoved(tapAt(195, 200), {});
    EXPECT_EQ(page.playerScrollSpeed(), 0);
    page.touchesBegan(tapAt(300, 100), {});
    // A 50-point drag inside the list gives a scroll speed of 30.
    page.touchesMoved(tapAt(300, 150), {});
    EXPECT_FLOAT_EQ(page.playerScrollSpeed(), 30);
}

TEST_F(NetPages, LeaderboardUploadsThenRanksThenShowsThePage) {
    canvas->setProfileName("Ann");
    canvas->userid = 42;
    // A pending upload for level 1 makes the page send the score before asking for the ranking.
    canvas->uploadFlag[1] = true;
    canvas->coneChallengeTimeRecords[5] = 200012.34;  // silver, 12.34 s
    LeaderboardObject page(canvas.get(), nullptr);
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 1, "leaderboardMenu.xml");
    EXPECT_EQ(page.leaderboardState(), 1);
    // Picking level 1 sends the score history request at once: the record is sent as "1234" and
    // the page is in state 1.
    EXPECT_EQ(sent, (std::vector<Sent>{{"HS_SCORE_HISTORY_REQUEST", "Ann", "1", "1234"}}));
    page.cycle();
    EXPECT_EQ(page.leaderboardState(), 1);  // the upload is out
    // The score reply clears the level's upload flag; the page then moves to 2 and on the next
    // cycle to 3, sending the rank request with the name "NULL".
    canvas->highScoreManagerReceiveScoreHistoryResponse(client, HSScoreHistoryResponse(0, -1, ""));
    EXPECT_FALSE(canvas->uploadFlag[1]);
    page.cycle();
    EXPECT_EQ(page.leaderboardState(), 2);
    page.cycle();
    EXPECT_EQ(page.leaderboardState(), 3);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (Sent{"HS_RANK_REQUEST", "NULL", "1", ""}));
    page.cycle();
    EXPECT_EQ(page.leaderboardState(), 3);
    auto rows = globalList(2);
    rows.push_back({"Ann", "1234", 3, "t"});
    canvas->highScoreManagerReceiveRankResponse(
        client, HSRankResponse("cone", "1", "NULL", {"Ann", "1234", 3, "t"}, rows, -1, ""));
    // With the rank reply in, the page builds its list in state 4: gap, p1, p2, the own row and
    // the closing gap, with "Ann" marked at index 3.
    page.cycle();
    EXPECT_EQ(page.leaderboardState(), 4);
    ASSERT_EQ(page.rankList().size(), 5u);
    EXPECT_TRUE(page.rankList()[3]->isSelf());
    EXPECT_EQ(*page.rankList()[3]->row().score, "00:12:34");
    EXPECT_TRUE(canvas->isSaveUploadFlag());
    // The upload flags are stored during the next cycle in state 4.
    page.cycle();
    EXPECT_FALSE(canvas->isSaveUploadFlag());  // stored by state 4

    // The same pick again does nothing; the other level asks at once (nothing to upload).
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 1, "");
    EXPECT_EQ(sent.size(), 2u);
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 7, "");  // no such level
    EXPECT_EQ(sent.size(), 2u);
    // Level 2 has no pending upload, so the pick goes straight to state 3 and a rank request.
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 2, "");
    EXPECT_EQ(page.leaderboardState(), 3);
    EXPECT_EQ(sent.back(), (Sent{"HS_RANK_REQUEST", "NULL", "2", ""}));
}

TEST_F(NetPages, LeaderboardFailuresEndInConnectionFailedAndCanBeRetried) {
    LeaderboardObject page(canvas.get(), nullptr);
    // Level 0 has nothing to upload, so the rank request goes out at once.
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 0, "");
    ASSERT_EQ(page.leaderboardState(), 3);
    canvas->highScoreManagerConnectionTimeOut(client);
    page.cycle();
    // A time-out callback moves the page to state 5 on its next cycle and ends the busy overlay.
    EXPECT_EQ(page.leaderboardState(), 5);
    EXPECT_NE(canvas->networkLoadingState, 1);  // no busy overlay left
    // The page says what the popup said (texts by key: no bundle here).
    using Lines = std::vector<std::string>;
    EXPECT_EQ(page.failureLines(), Lines{"Connection Time Out"});

    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 0, "");  // retry the same page
    EXPECT_EQ(page.leaderboardState(), 3);
    // The first pick and the retry each sent one rank request.
    EXPECT_EQ(sent.size(), 2u);
    canvas->highScoreManagerServerFailed(client);
    page.cycle();
    EXPECT_EQ(page.failureLines(), Lines{"Ranking Server Failed"});

    // A reply that never comes: the page gives up on its own, as a time-out.
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 0, "");
    // Running kWaitCycles + 1 cycles without a reply makes the page give up as if timed out.
    for (int i = 0; i <= LeaderboardObject::kWaitCycles; ++i) {
        page.cycle();
    }
    EXPECT_EQ(page.leaderboardState(), 5);
    EXPECT_EQ(page.failureLines(), Lines{"Connection Time Out"});

    // A request the client refuses fails at once.
    accept = false;
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 3, "");
    // A refused send fails at once: state 5, loading state 3 and the "Connection failed" text.
    EXPECT_EQ(page.leaderboardState(), 5);
    EXPECT_EQ(canvas->networkLoadingState, 3);
    EXPECT_EQ(page.failureLines(), Lines{"Connection failed"});

    // Friends without a login: the message, no request.
    const std::size_t before = sent.size();
    // Title 1 is the friends mode; without a login it shows its message in state 4 and sends
    // nothing.
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(1, 0, "");
    EXPECT_EQ(page.leaderboardState(), 4);
    EXPECT_EQ(page.leaderboardMode(), 1);
    EXPECT_EQ(sent.size(), before);

    // Title 2 returns the page to state 0 and forgets the shown level.
    page.selectedTitleIndexWithSubMenuIndexWithMenuName(2, -1, "");
    EXPECT_EQ(page.leaderboardState(), 0);
    EXPECT_EQ(page.currentDisplayLevel(), -1);
}

// The callbacks run on the main thread while the page builds on the game thread: the tables,
// the profile name and the upload flags are read under the canvas's locks or as atomics
// (ThreadSanitizer checks this case).
TEST_F(NetPages, PagesReadTheTablesWhileRepliesArrive) {
    LeaderboardObject page(canvas.get(), nullptr);
    canvas->setProfileName("Ann");
    // Writes the tables, profile name, upload flags and user id 200 times while the loop below
    // reads them.
    std::thread replies([this] {
        for (int i = 0; i < 200; ++i) {
            canvas->highScoreManagerReceiveRankResponse(
                client, HSRankResponse("cone", "0", "NULL", {"Ann", "900", 30, ""},
                                       globalList(1 + i % 25), -1, ""));
            canvas->setProfileName("Ann" + std::to_string(i));
            canvas->uploadFlag[i % 5] = i % 2 == 0;
            canvas->userid = i;
        }
    });
    // Alternates levels 0 and 1 so each round sends a new request and rebuilds the page from the
    // current tables.
    for (int i = 0; i < 200; ++i) {
        page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, i % 2, "");
        canvas->networkLoadingState = 0;
        page.cycle();  // builds the page from whatever the tables hold now
        (void)canvas->sendSHRRequestLevelBlocking("cone", i % 5, true);
        canvas->networkLoadingState = 0;
    }
    replies.join();
    // The +4 covers a leading gap, the gap before an appended own row, that row and the closing
    // gap, as in the 24-row global case above.
    EXPECT_LE(page.rankList().size(), std::size_t(LeaderboardObject::kMaxRows + 4));
}
