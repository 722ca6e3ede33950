#pragma once
// The outcome of a closed navigation tour: win or lose on whole map pixels, the time texts,
// the record and the progress the canvas is given, and the result menu and message.

#include <string>

struct TSPResult {
    bool isGameWin = false;
    bool isNewRecord = false;
    int loseBy = 0;                 // lost: by how many whole pixels the tour was too long
    std::string strFinishTimeDraw;  // "hh:mm:ss"
    std::string strBestTimeDraw;    // the previous record, "--------" when none
    std::string menuFile;
    std::string messageKey;  // "TSP Win", "TSP Lose" (one %d: loseBy) or "Winning content"
    float finishGameTextRatio = 1.0f;
    // Won only: the progress to store in the canvas (current stage and level after the win),
    // the bonus popup (the last level, bonus never claimed) and the social-network post's level
    // (0 for none).
    int nextStage = 0;
    int nextLevel = 0;
    bool showBonus = false;
    int socialLevel = 0;

    // stage 0..2, level 0..9, time in whole seconds, previousRecord 0 for none.
    static TSPResult evaluate(int stage, int level, int time, float shortDistance,
                              float travelled, int previousRecord, bool bonusClaimed);
    // "%02d:%02d:%02d" of hours, minutes below 60 and seconds.
    static std::string timeText(int seconds);
    // The localised template with its first "%d" replaced by the number (the template is a
    // resource and never used as a format string).
    static std::string formatCount(const std::string& templ, int value);
};
