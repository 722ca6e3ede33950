/*
 * Builds and shows the leaderboard page: a global or friends ranking for one of five levels. A
 * menu pick starts a request through the canvas, and cycle moves a state value forward by polling
 * the canvas's loading states, with a cycle count as timeout: 1 waits on a first request, 2 sends
 * the rank request, 3 waits for its reply, 4 shows the page and 5 holds a failure. When the reply
 * arrives, setupRankPage copies the canvas's rank tables under its mutex. It turns them into
 * LeaderboardRow values through globalRows or friendRows and wraps each in a LeaderboardItem whose
 * heights stack into the scrolling list. Touches only add to an atomic scroll speed and last y;
 * cycleScroll applies them and drawWithAlpha draws the visible rows, or a notice in their place.
 */
#include "game/pages/LeaderboardObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "engine2d/M2DClip.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/screens/MainMenuPanel.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "kit/TextUtil.h"

namespace {

// The place label of a row, e.g. 3 gives "3.".
std::string placeText(int place) {
    return std::to_string(place) + ".";
}

// A row that draws nothing and only adds its space to the list's height, used before, between and
// after the ranked rows.
LeaderboardRow spacer(float space) {
    LeaderboardRow row;
    row.type = LeaderboardRow::Spacer;
    row.space = space;
    return row;
}

}  // namespace

// Rows ----------------------------------------------------------------------------------------

LeaderboardItem::LeaderboardItem(const LeaderboardRow& row, M2DTextDrawer* text,
                                 M2DTextDrawer* numbers, M2DSpriteMotion* sprite)
    : m_row(row), textDrawer(text), scoreTextDrawer(numbers), mw(sprite) {
    // A spacer's height is its space alone; it needs no sprite.
    if (m_row.type == LeaderboardRow::Spacer) {
        m_height = m_row.space;
        return;
    }
    // Global rows use frame 1 of the row sprite and friend rows frame 0; when the sprite exists
    // its frame height replaces the constant, so layout follows the art.
    const bool global = m_row.type == LeaderboardRow::Global;
    float frame = global ? kGlobalFrameHeight : kFriendFrameHeight;
    if (mw) {
        mw->setAnimationWithIndex(kAnimation);
        mw->setFrameWithIndex(global ? 1 : 0);
        frame = float(mw->getFrameHeight());
    }
    // The row's spacing is added below the frame, so summing item heights gives the list's total
    // height.
    m_height = frame + m_row.space;
}

void LeaderboardItem::setSNImageIcon(M2DOpenGLImage* picture, M2DOpenGLImage* icon) {
    snImg = picture;
    snIconImg = icon;
}

void LeaderboardItem::setSNPicture(std::unique_ptr<M2DOpenGLImage> picture) {
    m_networkPicture = std::move(picture);
}

// True only once the fetched picture has a texture and a nonzero size; until then the no-profile
// picture is drawn instead. The size check also keeps the ratio in drawAtPosXYAlpha from dividing
// by zero.
bool LeaderboardItem::showsNetworkPicture() const {
    return m_networkPicture && m_networkPicture->textureID() != M2DOpenGLImage::kNoTexture &&
           m_networkPicture->getFrameWidth() > 0 && m_networkPicture->getFrameHeight() > 0;
}

void LeaderboardItem::drawAtPosXYAlpha(float x, float y, float alpha) {
    if (m_row.type == LeaderboardRow::Spacer) {
        return;
    }
    const bool global = m_row.type == LeaderboardRow::Global;
    if (mw) {
        mw->setAnimationWithIndex(kAnimation);
        mw->setFrameWithIndex(global ? 1 : 0);
        mw->setAlpha(alpha);
        mw->setPositionWithXY(x, y);
        mw->draw();
    }
    // Draws one text only when both the drawer and the string are present, so a row without a
    // rank, name or score simply leaves that spot empty.
    auto put = [alpha](M2DTextDrawer* d, const std::optional<std::string>& s, float px, float py,
                       float r, float g, float b) {
        if (d && s) {
            d->setFontRGB(r, g, b);
            d->drawStringWithStringXYRatioAlpha(*s, int(px), int(py), 1.0f, alpha);
        }
    };
    // The player's own row is tinted so it stands out from the others, which use black text on
    // global rows and white text on friend rows.
    const bool self = m_row.isSelf;
    if (global) {
        const float tr = self ? 0.08f : 0, tg = self ? 0.32f : 0, tb = self ? 0.55f : 0;
        put(textDrawer, m_row.rank, x + 12, y + 12, tr, tg, tb);
        put(textDrawer, m_row.name, x + 154, y + 11, tr, tg, tb);
        put(scoreTextDrawer, m_row.score, x + 55, y + 12, self ? 0.5f : 1, self ? 0.7f : 1,
            self ? 0.88f : 1);
        return;
    }
    const float r = self ? 0.5f : 1, g = self ? 0.7f : 1, b = self ? 0.88f : 1;
    put(textDrawer, m_row.rank, x + 10, y + 6, 0, 0, 0);
    put(scoreTextDrawer, m_row.score, x + 9, y + 32, r, g, b);
    put(textDrawer, m_row.name, x + 88, y + 29, r, g, b);
    if (snImg) {
        if (showsNetworkPicture()) {
            // Into the no-profile picture's box, whatever the picture's own size.
            M2DOpenGLImage& picture = *m_networkPicture;
            const float boxW = snImg->getFrameWidth() > 0 ? snImg->getFrameWidth() : 50;
            const float boxH = snImg->getFrameHeight() > 0 ? snImg->getFrameHeight() : 50;
            // Scales to fit inside the box while keeping the aspect ratio, e.g. a 50x50 box and a
            // 100x80 picture give min(0.5, 0.625) = 0.5.
            const float ratio = std::min(boxW / picture.getFrameWidth(),
                                         boxH / picture.getFrameHeight());
            picture.setAlpha(alpha);
            picture.setPositionWithXY(int(x + 202), int(y + 10));
            picture.drawWithRatio(ratio);
        } else {
            snImg->setAlpha(alpha);
            snImg->setPositionWithXY(int(x + 202), int(y + 10));
            snImg->draw();
        }
        // The network icon sits over the picture's lower right and is drawn whether or not the
        // fetched picture has arrived.
        if (snIconImg) {
            snIconImg->setAlpha(alpha);
            snIconImg->setPositionWithXY(int(x + 239), int(y + 47));
            snIconImg->draw();
        }
    }
}

// Page ----------------------------------------------------------------------------------------

LeaderboardObject::LeaderboardObject(GameCanvas* canvas, MainMenuPanel* host)
    : gCanvas(canvas), currentPanel(host) {
    // Loading here means the images and text drawers are ready before any menu pick or cycle
    // reaches the page.
    load();
}

LeaderboardObject::~LeaderboardObject() {
    unload();
}

// Resets the page to idle with no level shown and an empty list, then loads texts and images
// again; unload undoes the image part.
void LeaderboardObject::load() {
    if (gCanvas) {
        gCanvas->loadTextDrawer();
        titleTextDrawer = gCanvas->getTextDrawerWithIndex(3).get();
        bodyTextDrawer = gCanvas->getTextDrawerWithIndex(1).get();
        numTextDrawer = gCanvas->getTextDrawerWithIndex(4).get();
    }
    // -1 means no level shown, so the first pick of any level is always sent.
    m_currentDisplayLevel = -1;
    m_leaderboardMode = 0;
    m_leaderboardState = 0;
    m_currentPosX = 210;
    m_playerScrollSpeed = 0;
    m_previousY = 0;
    m_currentHeight = 0;
    m_rankList.clear();
    reloadText();
    imgNoProfileImg = M2DOpenGLImage::initWithPathRowColData("noprofile.png", 1, 1, {});
    imgSNIcon = M2DOpenGLImage::initWithPathRowColData("sn_icon.png", 1, 1, {});
    // Both sprites come from the same menu sheet and differ only in the animation each is set to
    // below.
    for (auto* sprite : {&scrollBarMW, &bgMW}) {
        *sprite = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
            "QOR_res_menu_v01.png", "QOR_menu.anu", true);
    }
    if (scrollBarMW) {
        scrollBarMW->setAnimationWithIndex(28);
        scrollBarMW->setAnimationOffsetWithIndex(0);
        scrollBarMW->setFrameWithIndex(0);
    }
    if (bgMW) {
        bgMW->setAnimationWithIndex(LeaderboardItem::kAnimation);
        bgMW->setAnimationOffsetWithIndex(0);
        bgMW->setFrameWithIndex(0);
    }
}

void LeaderboardObject::unload() {
    releaseRankList();
    // Each sprite is unloaded before its pointer is released; sprites that failed to load are
    // skipped.
    for (auto* sprite : {&scrollBarMW, &bgMW}) {
        if (*sprite) {
            (*sprite)->unload();
            sprite->reset();
        }
    }
    imgNoProfileImg.reset();
    imgSNIcon.reset();
}

void LeaderboardObject::reloadText() {
    // Without a canvas the key itself is used as the text.
    auto text = [this](const char* key) { return gCanvas ? gCanvas->getString(key) : key; };
    strLogin = text("Please log in first");
    auto wrapped = [&](const char* key) {
        const std::string s = text(key);
        return titleTextDrawer ? titleTextDrawer->wrapStringWidthRatio(s, 250, 1.0f)
                               : std::vector<std::string>{s};
    };
    // One wrapped message per failure value from 0 through LoggedOut, so the enum value indexes
    // this vector directly.
    strFailures.clear();
    for (int f = 0; f <= int(RequestFailure::LoggedOut); ++f) {
        strFailures.push_back(wrapped(GameCanvas::failureTextKey(RequestFailure(f))));
    }
    strNoRecord = wrapped("No record");
    strSocialUnreachable = wrapped("Social Network Unreachable");
}

// A failure value outside the built range falls back to the first message instead of reading past
// the end.
const std::vector<std::string>& LeaderboardObject::failureLines() const {
    const std::size_t f = std::size_t(m_failure);
    return strFailures[f < strFailures.size() ? f : 0];
}

void LeaderboardObject::releaseRankList() {
    m_rankList.clear();
}

bool LeaderboardObject::isLoggedIn() const {
    // Logged in only when the canvas has a social manager and it reports a login; a missing canvas
    // or manager counts as logged out.
    return gCanvas && gCanvas->socialManager && gCanvas->socialManager->isLogin();
}

bool LeaderboardObject::hostReleasing() const {
    return currentPanel && currentPanel->isGoingToRelease();
}

// Requests ------------------------------------------------------------------------------------

void LeaderboardObject::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                       const std::string&) {
    // Titles 0 and 1 are the mode (global or friends) and the item is the level, 0 to 4; title 2
    // leaves the page.
    if (title == 0 || title == 1) {
        if (item < 0 || item > 4) {
            return;
        }
        // The page asked for or shown; a failed one, or a notice instead of it, may be asked
        // for again.
        if (m_leaderboardMode == title && m_currentDisplayLevel == item && inFlightOrAnswered()) {
            return;
        }
        startRequest(item, title);
    } else if (title == 2) {
        // Leaving clears the state, level and list, so the next visit starts with a fresh request.
        m_currentDisplayLevel = -1;
        m_leaderboardState = 0;
        releaseRankList();
        m_currentHeight = 0;
        if (currentPanel) {
            currentPanel->backMainMenu();
        }
    }
}

// States 1 to 3 are in flight. State 4 counts only when a reply arrived and, for friends, the
// player is still logged in; a friends page shown only as a login notice can therefore be asked
// for again.
bool LeaderboardObject::inFlightOrAnswered() const {
    if (m_leaderboardState >= 1 && m_leaderboardState <= 3) {
        return true;
    }
    // Friends without a login show a notice instead of the reply.
    return m_leaderboardState == 4 && m_answered && (m_leaderboardMode == 0 || isLoggedIn());
}

// No cycles are counted while the canvas reports it is still awaiting a high-score reply, so the
// timeout only runs once that wait is over.
bool LeaderboardObject::waitedTooLong() {
    if (gCanvas && gCanvas->highScoreReplyAwaited()) {
        return false;
    }
    return ++m_waitCycles > kWaitCycles;
}

// Records the level and mode first, because sendRankRequest and cycle read them later.
void LeaderboardObject::startRequest(int level, int mode) {
    m_currentDisplayLevel = level;
    m_leaderboardMode = mode;
    m_waitCycles = 0;
    m_answered = false;
    // Friends without a login go straight to state 4 with an empty list and m_answered false, so
    // notice shows a message and a repeat pick asks again.
    if (mode == 1 && !isLoggedIn()) {
        releaseRankList();
        m_currentHeight = 0;
        m_leaderboardState = 4;
        return;
    }
    // When this request is sent, state 1 waits for it to finish before the rank request goes out;
    // otherwise the rank request is sent at once.
    if (gCanvas && gCanvas->sendSHRRequestLevelBlocking("cone", level, true)) {
        m_leaderboardState = 1;
        return;
    }
    if (sendRankRequest()) {
        m_leaderboardState = 3;
    } else {
        fail();
    }
}

// Uses the canvas's recorded failure only when its high-score loading state is 3; any other send
// failure is shown as Unreachable.
void LeaderboardObject::fail() {
    const bool requestFailed = gCanvas && gCanvas->networkLoadingState == 3;
    fail(requestFailed ? gCanvas->networkFailure.load() : GameCanvas::RequestFailure::Unreachable);
}

void LeaderboardObject::fail(GameCanvas::RequestFailure failure) {
    m_failure = failure;
    m_leaderboardState = 5;
}

bool LeaderboardObject::sendRankRequest() {
    if (!gCanvas) {
        return false;
    }
    const std::string level = std::to_string(m_currentDisplayLevel);
    return m_leaderboardMode == 0 ? gCanvas->sendRankRequestTypeB("cone", level)
                                  : gCanvas->sendSNRankPageReqTypeB("cone", level);
}

// Reads both loading states once per cycle. Value 0 means idle and value 3 means the high-score
// side failed.
void LeaderboardObject::cycle() {
    const int hs = gCanvas ? gCanvas->networkLoadingState.load() : 0;
    const int sn = gCanvas ? gCanvas->socialNetworkLoadingState.load() : 0;
    switch (m_leaderboardState) {
        case 1:
            // The first request is done only when both the high-score and social loading states
            // are back to 0.
            if (hs == 0 && sn == 0) {
                m_leaderboardState = 2;
            } else if (hs == 3) {
                fail();
            } else if (waitedTooLong()) {
                fail(GameCanvas::RequestFailure::TimedOut);
            }
            break;
        case 2:
            // The rank request gets its own full wait budget, separate from the wait of the first
            // request.
            m_waitCycles = 0;
            if (sendRankRequest()) {
                m_leaderboardState = 3;
            } else {
                fail();
            }
            break;
        case 3:
            // Success builds the list from the canvas's tables and scrolls back to the top, and
            // m_answered marks the page as shown for inFlightOrAnswered.
            if (hs == 0 && sn == 0) {
                setupRankPage();
                m_masterPosY = 0;
                m_leaderboardState = 4;
                m_answered = true;
            } else if (hs == 3) {
                debuglog("leaderboard: connection failed");
                fail();
            } else if (waitedTooLong()) {
                debuglog("leaderboard: connection failed");
                fail(GameCanvas::RequestFailure::TimedOut);
            }
            break;
        case 4:
            cycleScroll();
            // While the page shows, a pending upload flag on the canvas is passed to
            // saveUploadFlag.
            if (gCanvas && gCanvas->isSaveUploadFlag()) {
                gCanvas->saveUploadFlag();
            }
            break;
        default:
            break;
    }
    // The page's x follows the menu bar on every cycle, in every state, so the page slides
    // together with the bar.
    if (currentPanel) {
        if (auto bar = currentPanel->getMenuBar()) {
            m_currentPosX = pagePosX(bar->getPosition().x);
        }
    }
}

// Page building -------------------------------------------------------------------------------

std::string LeaderboardObject::timeText(const std::string& rankResult) {
    return Timer::hundredthsText(std::max(0, leadingInt(rankResult)));
}

// An empty table gives no rows at all, which notice turns into "No record". Otherwise up to
// kMaxRows places are listed between a head and a tail spacer.
std::vector<LeaderboardRow> LeaderboardObject::globalRows(
    const std::vector<RankTable>& rows, const RankTable& self,
    const std::optional<std::string>& profileName) {
    std::vector<LeaderboardRow> out;
    if (rows.empty()) {
        return out;
    }
    out.push_back(spacer(kHeadSpace));
    const int count = int(std::min<std::size_t>(rows.size(), kMaxRows));
    for (int i = 0; i < count; ++i) {
        LeaderboardRow row;
        row.type = LeaderboardRow::Global;
        row.rank = placeText(i + 1);
        row.score = timeText(rows[std::size_t(i)].rankResult);
        row.name = printableAscii(rows[std::size_t(i)].userName);
        row.space = kGlobalSpace;
        // rankIndex is 1-based, e.g. rankIndex 2 tints the second row.
        row.isSelf = i + 1 == self.rankIndex;
        out.push_back(row);
    }
    // -1 means the player is unranked. A place beyond the listed rows is shown after a gap, e.g.
    // 10 rows listed and rank 15 give rows 1 to 10, a gap, then "15." with the profile name.
    if (self.rankIndex != -1 && self.rankIndex > count) {
        out.push_back(spacer(kGapSpace));
        LeaderboardRow row;
        row.type = LeaderboardRow::Global;
        row.rank = placeText(self.rankIndex);
        row.score = timeText(self.rankResult);
        row.name = printableAscii(profileName.value_or(""));
        row.space = kGlobalSpace;
        row.isSelf = true;
        out.push_back(row);
    }
    out.push_back(spacer(kTailSpace));
    return out;
}

// Friend rows take names and pictures from the social profiles matched by user id. The player's
// own row is put in at its place, and only when its time is above 0.
std::vector<LeaderboardRow> LeaderboardObject::friendRows(
    const std::vector<SocialNetworkRankTable>& rows, const SocialNetworkRankTable& self,
    const std::optional<GCSocialAccount>& own, const std::vector<GCSocialAccount>& profiles) {
    std::vector<LeaderboardRow> out;
    if (rows.empty()) {
        return out;
    }
    // The own time is clamped to 0, so an empty or negative result counts as no time and keeps the
    // own row out.
    const int ownTime = std::max(0, leadingInt(self.rankResult));
    auto ownRow = [&] {
        LeaderboardRow row;
        row.type = LeaderboardRow::Friend;
        row.rank = placeText(self.rankIndex);
        row.score = timeText(std::to_string(ownTime));
        row.name = printableAscii(own ? own->displayName : self.userName);
        row.space = kFriendSpace;
        row.isSelf = true;
        row.hasPicture = true;
        row.pictureAddress = own ? own->smallImage : std::string();
        return row;
    };
    const int count = int(std::min<std::size_t>(rows.size(), kMaxRows));
    bool added = false;
    int place = 1;
    for (int j = 0; j < count; ++j, ++place) {
        // The own row goes in just before the friend at its place.
        if (!added && ownTime > 0 && self.rankIndex == place) {
            out.push_back(ownRow());
            added = true;
        }
        const SocialNetworkRankTable& r = rows[std::size_t(j)];
        LeaderboardRow row;
        row.type = LeaderboardRow::Friend;
        // Rows after the own row are numbered one higher, e.g. own rank 3 with friends A, B, C
        // gives A "1.", B "2.", own "3.", C "4.".
        row.rank = placeText(added ? j + 2 : place);
        row.score = timeText(r.rankResult);
        // The profile with the row's id; the row's own name when the manager gave none.
        std::string name = r.userName;
        // A row with an empty id matches no profile and keeps its own name with no picture
        // address.
        for (const GCSocialAccount& p : profiles) {
            if (!r.socialNetworkUserID.empty() && p.userID == r.socialNetworkUserID) {
                name = p.displayName;
                row.pictureAddress = p.smallImage;
                break;
            }
        }
        row.name = printableAscii(name);
        row.space = kFriendSpace;
        row.hasPicture = true;
        out.push_back(row);
    }
    // Own row after the list: a gap spacer only when places lie between, e.g. 5 rows and rank 6
    // follow directly, while rank 8 gets a gap first.
    if (!added && ownTime > 0 && self.rankIndex != -1 && self.rankIndex > count) {
        if (self.rankIndex > count + 1) {
            out.push_back(spacer(kGapSpace));
        }
        out.push_back(ownRow());
    }
    out.push_back(spacer(kTailSpace));
    return out;
}

// The same condition as the own row after the list in friendRows; setupRankPage uses it to fetch
// the own profile again before building rows.
bool LeaderboardObject::ownRowAfterList(const std::vector<SocialNetworkRankTable>& rows,
                                        const SocialNetworkRankTable& self) {
    const int count = int(std::min<std::size_t>(rows.size(), kMaxRows));
    return !rows.empty() && leadingInt(self.rankResult) > 0 && self.rankIndex > count;
}

bool LeaderboardObject::isPictureAddress(const std::string& address) {
    std::string scheme = address.substr(0, 7);
    for (char& c : scheme) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme == "http://" && address.size() > 7;
}

void LeaderboardObject::setupRankPage() {
    releaseRankList();
    m_currentHeight = 0;
    if (!gCanvas) {
        return;
    }
    // The canvas's tables are copied under its mutex and the rows are built after the lock is
    // released, so the lock is held only for the copies.
    std::vector<LeaderboardRow> rows;
    if (m_leaderboardMode == 0) {
        std::vector<RankTable> table;
        RankTable self;
        {
            std::lock_guard<std::mutex> lock(gCanvas->rankTableMutex());
            // A negative level reads index 0, and a level past the tables leaves the table empty,
            // which shows "No record".
            const std::size_t level = std::size_t(std::max(0, m_currentDisplayLevel));
            if (level < gCanvas->allLevelRankTalbeVector.size()) {
                table = gCanvas->allLevelRankTalbeVector[level];
            }
            self = gCanvas->selfRank;
        }
        rows = globalRows(table, self, gCanvas->profileName());
    } else {
        std::vector<SocialNetworkRankTable> table;
        SocialNetworkRankTable self;
        {
            std::lock_guard<std::mutex> lock(gCanvas->rankTableMutex());
            table = gCanvas->snAllRankTBVector;
            self = gCanvas->snRankTable;
        }
        std::optional<GCSocialAccount> own;
        std::vector<GCSocialAccount> profiles;
        if (!table.empty() && gCanvas->socialManager) {
            own = gCanvas->socialManager->getSelfUserProfile();
            std::vector<std::string> uids;
            for (const SocialNetworkRankTable& r : table) {
                uids.push_back(r.socialNetworkUserID);
            }
            profiles = gCanvas->socialManager->getUserProfileFromUsersID(uids).value_or(
                std::vector<GCSocialAccount>());
            // The own row after the list takes its name and picture from the own profile,
            // asked for again.
            if (ownRowAfterList(table, self)) {
                if (auto again = gCanvas->socialManager->getSelfUserProfile()) {
                    own = std::move(again);
                }
            }
        }
        rows = friendRows(table, self, own, profiles);
    }
    debuglog(std::string("leaderboard: ") + (m_leaderboardMode == 0 ? "global" : "friends") +
             " level " + std::to_string(m_currentDisplayLevel) + ", " +
             std::to_string(rows.size()) + " rows");
    // Global rows use the body drawer; friend rows always use the title drawer.
    M2DTextDrawer* text = m_leaderboardMode == 0 ? bodyTextDrawer : titleTextDrawer;
    for (const LeaderboardRow& row : rows) {
        auto item = std::make_unique<LeaderboardItem>(
            row, row.type == LeaderboardRow::Friend ? titleTextDrawer : text, numTextDrawer,
            bgMW.get());
        if (row.hasPicture) {
            item->setSNImageIcon(imgNoProfileImg.get(), imgSNIcon.get());
            // Fetched in the background by the texture loader (size-capped); the no-profile
            // picture shows until it has arrived, and stays when it fails.
            if (isPictureAddress(row.pictureAddress)) {
                item->setSNPicture(
                    M2DOpenGLImage::initWithPathRowColData(row.pictureAddress, 1, 1, {}));
            } else if (!row.pictureAddress.empty()) {
                debuglog("leaderboard: profile picture address refused: not http");
            }
        }
        // The total height drives the scroll limits and decides whether the scroll bar is shown.
        m_currentHeight += item->height();
        m_rankList.push_back(std::move(item));
    }
}

// Scrolling -----------------------------------------------------------------------------------

void LeaderboardObject::scrollStep(float& y, float& speed, float height) {
    // Content that fits the 320-point screen does not scroll; the speed is left as it is.
    if (height <= 320) {
        return;
    }
    float s = speed;
    // Moves by the speed, capped at 65 per cycle, then slows by up to 20, e.g. speed 30 moves 30
    // and drops by about 9.2 to about 20.8; below 1 it stops.
    const float d = std::min(std::fabs(s), 65.0f) * 20 / 65;
    if (s > 0) {
        y += std::min(s, 65.0f);
        s = std::max(s - d, 0.0f);
        if (s < 1) {
            s = 0;
        }
    } else {
        y += std::max(s, -65.0f);
        s = std::min(s + d, 0.0f);
        if (s > -1) {
            s = 0;
        }
    }
    // Keeps the list between its top and its last screen, e.g. height 800 allows y from -480 to 0.
    y = std::clamp(y, -(height - 320), 0.0f);
    speed = s;
}

// Maps the scroll range onto 0 to 300 for the bar, e.g. height 800 and y -240 give 240 * 300 / 480
// = 150.
float LeaderboardObject::scrollBarY(float y, float height) {
    return height > 320 ? y * -300 / (height - 320) : 0;
}

void LeaderboardObject::cycleScroll() {
    // The speed is an atomic that touches add to, so it is loaded and stored around the step
    // instead of being passed by reference.
    float speed = m_playerScrollSpeed.load();
    scrollStep(m_masterPosY, speed, m_currentHeight);
    m_playerScrollSpeed.store(speed);
}

void LeaderboardObject::setMenuBarPosX(float x) {
    m_menubarX = x;
    m_masterPosX = pagePosX(x);
}

void LeaderboardObject::touchPoint(const platform::TouchSet& touches, bool moved) {
    if (hostReleasing() || touches.empty() || !touches.front()) {
        return;
    }
    const platform::Point p = UIBasePanel::landscapePoint(touches.front()->locationInView(nullptr));
    // Touches at or left of 190 points past the menu bar belong to the menu and do not scroll.
    if (p.x <= m_menubarX.load() + 190) {
        return;
    }
    if (moved) {
        // Each move adds three fifths of the drag, e.g. a 10-point drag adds 6 to the speed;
        // scrollStep then spends and slows it.
        m_playerScrollSpeed.fetch_add((p.y - m_previousY.load()) * 3 / 5);
    }
    m_previousY = p.y;
}

void LeaderboardObject::touchesBegan(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo&) {
    touchPoint(touches, false);
}

void LeaderboardObject::touchesMoved(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo&) {
    touchPoint(touches, true);
}

// Drawing -------------------------------------------------------------------------------------

void LeaderboardObject::drawWithAlpha(float) {
    screens::setup2DPass();
    // Notices are drawn in black at the page's x, 100 points from the top.
    auto message = [this](const std::vector<std::string>& lines) {
        if (titleTextDrawer) {
            titleTextDrawer->setFontRGB(0, 0, 0);
            titleTextDrawer->drawStringWithArrayXYRatioAlpha(lines, int(m_currentPosX), 100, 1.0f,
                                                             1.0f);
        }
    };
    if (m_leaderboardState == 4) {
        // A scrolling list: its rows and scroll bar are cut at the screen's top and at the brand
        // bar drawn over the bottom right.
        const M2DClip list(0, 320 - (gCanvas ? gCanvas->getQORSloganHeight() : 0.0f));
        if (const std::vector<std::string> lines = notice(); !lines.empty()) {
            message(lines);
        } else {
            float y = m_masterPosY;
            for (const auto& item : m_rankList) {
                // Only rows that overlap the 320-point screen are drawn; y still advances past the
                // hidden rows so the later ones land in the right place.
                if (y + item->height() > 0 && y < 320) {
                    item->drawAtPosXYAlpha(m_masterPosX, y, 1.0f);
                }
                y += item->height();
            }
        }
        // The bar appears only when the list is taller than the screen, at x 470 and at the y from
        // scrollBarY.
        if (m_currentHeight > 320 && scrollBarMW) {
            scrollBarMW->setPositionWithXY(470, scrollBarY(m_masterPosY, m_currentHeight));
            scrollBarMW->draw();
        }
    } else if (m_leaderboardState == 5) {
        message(notice());
    }
    if (gCanvas) {
        gCanvas->drawQORSlogan();
    }
}

// An empty result means the list itself is drawn. Failures show their message, and a friends page
// without a login shows either the unreachable text or the login request.
std::vector<std::string> LeaderboardObject::notice() const {
    if (m_leaderboardState == 5) {
        return failureLines();
    }
    if (m_leaderboardState != 4) {
        return {};
    }
    if (m_leaderboardMode == 1 && !isLoggedIn()) {
        // Logged in, but the service cannot be reached: not a matter of logging in.
        const GCSocialManager* manager = gCanvas ? gCanvas->socialManager : nullptr;
        return manager && manager->hasSession() ? strSocialUnreachable
                                                : std::vector<std::string>{strLogin};
    }
    // A reply with no rows shows "No record" in place of the list.
    return m_rankList.empty() ? strNoRecord : std::vector<std::string>{};
}
