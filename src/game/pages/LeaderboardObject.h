#pragma once
// The main menu's leaderboard page: the cone-challenge ranking of one level, the global top
// twenty or the player's social-network friends, with the player's own row picked out (and
// appended after a gap when it ranks below the list). The page asks the canvas to upload the
// player's pending record and then for the ranking, and polls the canvas's two request codes;
// it copies the rank tables under the canvas's rank-table lock once both codes are idle.
//
// Threads: picks, cycle and drawing on the game thread; touches (drag scrolling) on the main
// thread, through atomics.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/canvas/RequestFailure.h"
#include "game/screens/MainMenuPages.h"
#include "net/GCSocialManager.h"
#include "net/RankTable.h"
#include "platform/Geometry.h"

class GameCanvas;
class M2DOpenGLImage;
class M2DSpriteMotion;
class M2DTextDrawer;
class MainMenuPanel;

// One row of the page as built from the tables (what a LeaderboardItem draws).
struct LeaderboardRow {
    enum Type { Global = 0, Friend = 1, Spacer = 2 };
    int type = Spacer;
    std::optional<std::string> score, name, rank;
    float space = 0;
    bool isSelf = false;
    bool hasPicture = false;  // friend rows: the profile picture (or the no-profile one) and badge
    std::string pictureAddress;  // friend rows: the profile picture's address; empty: none
    bool operator==(const LeaderboardRow&) const = default;
};

class LeaderboardItem {
  public:
    static constexpr int kAnimation = 55;
    // Row background heights when the sprite is missing (friend, global).
    static constexpr float kFriendFrameHeight = 72, kGlobalFrameHeight = 34;

    LeaderboardItem(const LeaderboardRow& row, M2DTextDrawer* textDrawer,
                    M2DTextDrawer* numTextDrawer, M2DSpriteMotion* mw);
    void setSNImageIcon(M2DOpenGLImage* picture, M2DOpenGLImage* icon);
    // The profile picture from the network, fetched in the background: drawn in place of the
    // picture above (scaled into its box) once it has arrived and decoded.
    void setSNPicture(std::unique_ptr<M2DOpenGLImage> picture);
    // Whether the network picture is what the row shows now.
    bool showsNetworkPicture() const;
    void drawAtPosXYAlpha(float x, float y, float alpha);

    const LeaderboardRow& row() const { return m_row; }
    int type() const { return m_row.type; }
    float height() const { return m_height; }
    bool isSelf() const { return m_row.isSelf; }
    void setIsSelf(bool self) { m_row.isSelf = self; }

  private:
    LeaderboardRow m_row;
    M2DTextDrawer* textDrawer;       // canvas's, not owned
    M2DTextDrawer* scoreTextDrawer;  // canvas's, not owned
    M2DSpriteMotion* mw;             // the page's, not owned
    M2DOpenGLImage* snImg = nullptr;
    M2DOpenGLImage* snIconImg = nullptr;
    std::unique_ptr<M2DOpenGLImage> m_networkPicture;
    float m_height = 0;
};

class LeaderboardObject : public MainMenuPage {
  public:
    static constexpr int kMaxRows = 20;
    static constexpr float kHeadSpace = 15, kGlobalSpace = 9, kGapSpace = 25, kFriendSpace = 6,
                           kTailSpace = 50;
    // Cycles a request may take before the page gives up, told as a time-out. Never while the
    // high-score client still owes the request its callback (the client's verdict is the one
    // told); this ends only a wait whose reply never comes.
    static constexpr int kWaitCycles = 60 * 20;

    LeaderboardObject(GameCanvas* canvas, MainMenuPanel* host);
    ~LeaderboardObject() override;

    void load();
    void unload();
    void reloadText() override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu) override;
    void cycle() override;
    void setMenuBarPosX(float x) override;
    void drawWithAlpha(float alpha) override;
    void draw() override { drawWithAlpha(1); }
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void setupRankPage();
    void cycleScroll();
    void releaseRankList();

    // Formatting and layout.
    // "%02d:%02d:%02d" of minutes, seconds, hundredths from hundredths as decimal text
    // (negative or unreadable -> 0).
    static std::string timeText(const std::string& rankResult);
    static std::vector<LeaderboardRow> globalRows(const std::vector<RankTable>& rows,
                                                  const RankTable& self,
                                                  const std::optional<std::string>& profileName);
    // Whether the friends page appends the player's own row after the friends' rows.
    static bool ownRowAfterList(const std::vector<SocialNetworkRankTable>& rows,
                                const SocialNetworkRankTable& self);
    // A profile picture address the page fetches (http only); none for anything else.
    static bool isPictureAddress(const std::string& address);
    // Friend profiles are matched to rows by social-network id.
    static std::vector<LeaderboardRow> friendRows(const std::vector<SocialNetworkRankTable>& rows,
                                                  const SocialNetworkRankTable& self,
                                                  const std::optional<GCSocialAccount>& own,
                                                  const std::vector<GCSocialAccount>& profiles);
    // One frame of the list's inertia: y and speed change, y clamped to [-(height - 320), 0].
    static void scrollStep(float& y, float& speed, float height);
    static float scrollBarY(float y, float height);
    // Page and message x for the menu bar's x.
    static float pagePosX(float menubarX) { return 210 + (10 - menubarX) * -0.5f; }

    // State, read by tests and the host.
    int leaderboardMode() const { return m_leaderboardMode; }
    int leaderboardState() const { return m_leaderboardState; }
    int currentDisplayLevel() const { return m_currentDisplayLevel; }
    // What the failed page (state 5) says: the lines of the canvas's failure that ended it.
    const std::vector<std::string>& failureLines() const;
    const std::vector<std::unique_ptr<LeaderboardItem>>& rankList() const { return m_rankList; }
    float currentHeight() const { return m_currentHeight; }
    platform::Point masterPos() const { return {m_masterPosX, m_masterPosY}; }
    void setMasterPosY(float y) { m_masterPosY = y; }
    float playerScrollSpeed() const { return m_playerScrollSpeed.load(); }
    void setPlayerScrollSpeed(float s) { m_playerScrollSpeed.store(s); }
    // The message lines the page shows instead of rows (none while it shows rows or nothing).
    std::vector<std::string> notice() const;

  private:
    bool isLoggedIn() const;
    bool hostReleasing() const;
    // The ranking request of the current mode and level; false when it could not be sent.
    bool sendRankRequest();
    // State 5, telling the canvas's failure when a request failed, else that the server could
    // not be reached.
    void fail();
    void fail(RequestFailure failure);
    // The request of the page in flight, or its reply shown: the same pick asks nothing.
    bool inFlightOrAnswered() const;
    // The page's own give-up after kWaitCycles, unless the client still owes the callback.
    bool waitedTooLong();
    void startRequest(int level, int mode);
    void touchPoint(const platform::TouchSet& touches, bool moved);

    GameCanvas* gCanvas;    // not owned
    MainMenuPanel* currentPanel;  // not owned
    M2DTextDrawer* titleTextDrawer = nullptr;
    M2DTextDrawer* bodyTextDrawer = nullptr;
    M2DTextDrawer* numTextDrawer = nullptr;
    int m_leaderboardMode = 0;
    int m_leaderboardState = 0;
    int m_currentDisplayLevel = -1;
    int m_waitCycles = 0;
    float m_currentPosX = 210;
    std::unique_ptr<M2DSpriteMotion> scrollBarMW, bgMW;
    std::vector<std::unique_ptr<LeaderboardItem>> m_rankList;
    float m_masterPosX = 210, m_masterPosY = 0;
    std::atomic<float> m_menubarX{10};
    std::atomic<float> m_previousY{0};
    std::atomic<float> m_playerScrollSpeed{0};
    float m_currentHeight = 0;
    std::unique_ptr<M2DOpenGLImage> imgNoProfileImg, imgSNIcon;
    std::string strLogin;
    std::vector<std::string> strNoRecord;
    std::vector<std::string> strSocialUnreachable;  // a logged-in player's service is down
    std::vector<std::vector<std::string>> strFailures;  // by RequestFailure
    bool m_answered = false;  // state 4 shows the reply of a request
    RequestFailure m_failure = RequestFailure::Unreachable;
};
