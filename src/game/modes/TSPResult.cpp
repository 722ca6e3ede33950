/*
 * Turns a finished tour into the result screen's data. Comparing the tour with the optimum in
 * whole pixels decides win or lose. A win then picks the menu, message, record flag, next
 * progress, bonus and social-post level from the stage and level.
 */
#include "game/modes/TSPResult.h"

#include "game/canvas/Timer.h"

TSPResult TSPResult::evaluate(int stage, int level, int time, float shortDistance,
                              float travelled, int previousRecord, bool bonusClaimed) {
    TSPResult r;
    r.strFinishTimeDraw = timeText(time);
    r.strBestTimeDraw = previousRecord != 0 ? timeText(previousRecord) : "--------";
    r.nextStage = stage;
    r.nextLevel = level;
    // Both lengths are truncated before the comparison. A tour of 412.9 against 412.3 wins (412 vs
    // 412); a tour of 413.0 loses by 1.
    const int optimum = static_cast<int>(shortDistance);
    const int tour = static_cast<int>(travelled);
    if (optimum < tour) {
        r.menuFile = "TravellingJ5Man_0.xml";
        r.messageKey = "TSP Lose";
        r.loseBy = tour - optimum;
        return r;
    }
    r.isGameWin = true;
    // Only a strictly lower time beats the record; an equal time does not.
    r.isNewRecord = previousRecord == 0 || time < previousRecord;
    if (stage == 2 && level == 9) {
        r.menuFile = "makingOfMenu.xml";
        r.messageKey = "Winning content";
        r.finishGameTextRatio = 0.8f;
    } else {
        r.menuFile = "TravellingJ5Man_1.xml";
        r.messageKey = "TSP Win";
    }
    // In stage 2 the level keeps counting past 9, to 10. In earlier stages, level 9 rolls over to
    // level 0 of the next stage.
    if (stage >= 2) {
        r.showBonus = level == 9 && !bonusClaimed;
        r.nextLevel = level + 1;
    } else if (level == 9) {
        r.nextStage = stage + 1;
        r.nextLevel = 0;
    } else {
        r.nextLevel = level + 1;
    }
    // Levels 4 and 9 set the social-post level to 5 and 10.
    if ((level + 1) % 5 == 0) {
        r.socialLevel = level + 1;
    }
    return r;
}

std::string TSPResult::timeText(int seconds) {
    return Timer::hoursText(seconds);  // the clock's text; below 0 reads 0
}

std::string TSPResult::formatCount(const std::string& templ, int value) {
    const std::size_t at = templ.find("%d");
    if (at == std::string::npos) {
        return templ;
    }
    return templ.substr(0, at) + std::to_string(value) + templ.substr(at + 2);
}
