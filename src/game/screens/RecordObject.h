#pragma once
// The records page the main menu hosts: the five best times of a cone level with their medals,
// or the score table of a colour-mode game kind. Follows the sliding menu bar; takes no touches.

#include <memory>
#include <string>

class GameCanvas;
class GCPanel;
class M2DSpriteMotion;
class M2DTextDrawer;

class RecordObject {
  public:
    RecordObject(const std::string& name, GameCanvas* canvas, GCPanel* currentPanel);
    ~RecordObject();

    void load();
    void unload();
    void reloadText();
    void setRecordModeWithLevel(int mode, int level);
    void resetRecordObject();
    void setMenuBarPosX(int x) { menuBarPosX = x; }
    void cycle();
    void drawRecordPage() { draw(); }
    void draw();

    // Formatting of the tables.
    // A cone record (medal x 100000 + seconds, negative when empty): "mm:ss:hh" or " --:--:--".
    static std::string coneTimeText(double record);
    // The medal animation of a record: 11 gold, 12 silver, 13 bronze; current for a higher
    // medal; -1 for none.
    static int medalAnimation(double record, int current);
    // A survival time in seconds: "mm:ss:hh", or " --:--:--" when not above 0.
    static std::string survivalTimeText(double seconds);
    // The page's left edge for the bar's x.
    static int pagePosX(int barX) { return static_cast<int>((10 - barX) * -0.5 + 210); }

    int recordMode = 0, recordLevel = 0;
    int preRecordMode = 0, preRecordLevel = 0;
    int menuBarPosX = 10;
    int currentPosX = 211;
    float alphaValue = 0;
    bool isFadeOut = false, isFadeIn = false;

  private:
    GameCanvas* gCanvas;    // not owned
    GCPanel* currentPanel;  // not owned
    std::unique_ptr<M2DSpriteMotion> recordBg, mwMedal;
    M2DTextDrawer* titleTextDrawer = nullptr;
    M2DTextDrawer* resultTextDrawer = nullptr;
    std::string highScoreString;
};
