#pragma once
// The how-to-play lists of the cone challenge, navigation puzzle and colour mode: titles, wrapped
// paragraphs and pictures in a 250-point column right of the main menu's bar, dragged up and
// down with momentum, with a scroll bar at the right edge.
//
// Threads: the touch handlers (main thread) only record the drag under a small lock; the frame,
// drawing and text reloads run on the game thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/screens/MainMenuPages.h"
#include "game/ui/MomentumScroll.h"
#include "platform/Geometry.h"

class GameCanvas;
class M2DSpriteMotion;
class M2DTextDrawer;
class MainMenuPanel;

class TutorialItem {
  public:
    enum Type { Text = 0, Image = 1 };
    // A text item (the text wrapped to the 250-point column) or, without text, a spacer.
    TutorialItem(const std::string* text, M2DTextDrawer* drawer, float ratio, float space);
    // An image item: one animation of the sprite.
    TutorialItem(M2DSpriteMotion* sprite, int animation, float space);

    void drawAtPosXYAlpha(float x, float y, float alpha) const;
    int type() const { return m_type; }
    float height() const { return m_height; }
    float space() const { return m_space; }
    const std::vector<std::string>& lines() const { return m_text; }
    int animation() const { return m_animation; }

    static constexpr int kColumnWidth = 250;

  private:
    int m_type = Text;
    M2DTextDrawer* m_textDrawer = nullptr;  // not owned
    std::vector<std::string> m_text;
    M2DSpriteMotion* m_mw = nullptr;  // not owned
    int m_animation = 0;
    float m_ratio = 1;
    float m_space = 0;
    float m_height = 0;
};

class TutorialObject : public MainMenuPage {
  public:
    enum Mode { Cone = 0, Navigation = 1, Colour = 2 };

    TutorialObject(GameCanvas* canvas, MainMenuPanel* panel);
    ~TutorialObject() override;

    void load();
    void unload();
    void reloadText() override;
    void setMode(int mode);
    int mode() const { return m_mode; }
    void resetTutorial();
    void setMenuBarPosX(float x) override;
    void cycle() override;
    void draw() override { drawWithAlpha(1); }
    void drawWithAlpha(float alpha) override;

    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    // The drag by landscape points (what the handlers do with the first touch).
    void dragBegan(platform::Point p);
    void dragMoved(platform::Point p);

    // State, for the host and tests.
    const std::vector<std::unique_ptr<TutorialItem>>& list(int mode) const;
    float listHeight(int mode) const;
    float currentHeight() const { return m_currentHeight; }
    platform::Point masterPos() const { return m_masterPos; }
    float playerScrollSpeed() const;
    void setPlayerScrollSpeed(float speed);
    void setMasterPosY(float y) { m_masterPos.y = y; }
    float scrollBarY() const { return MomentumScroll::barY(m_masterPos.y, m_currentHeight, 300); }
    // The items drawn by the last drawWithAlpha, in order.
    const std::vector<const TutorialItem*>& drawnItems() const { return m_drawn; }

  private:
    void readTexts();
    void buildLists(float bottomSpace);
    float heightFor(int mode) const;

    GameCanvas* gCanvas;      // not owned
    MainMenuPanel* basePanel;  // not owned; kept only
    int m_mode = Cone;
    bool m_modeSet = false;
    std::unique_ptr<M2DSpriteMotion> mwTutorial, scrollBarMW;
    std::vector<std::string> coneTitle, coneContent, tjmTitle, tjmContent, colorTitle, colorContent;
    std::string bonusText;
    std::vector<std::unique_ptr<TutorialItem>> coneList, tjmList, colorList;
    float coneHeight = 0, tjmHeight = 0, colorHeight = 0;
    float m_currentHeight = 0;
    platform::Point m_masterPos{220, 10};
    M2DTextDrawer* titleTextDrawer = nullptr;  // the canvas's, not owned
    M2DTextDrawer* bodyTextDrawer = nullptr;
    platform::Rect menuBarDefaultRect{10, 0, 140, 320};
    // Shared with the touch handlers.
    mutable std::mutex m_dragMutex;
    float menubarX = 10;
    platform::Point previousPoint{0, 0};
    float playerScrollSpeedValue = 0;
    std::vector<const TutorialItem*> m_drawn;
};
