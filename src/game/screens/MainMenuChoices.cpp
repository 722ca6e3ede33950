/*
 * Maps a menu choice on the current menu file to its effect. choose turns (title, item) into a
 * code, changes the public state fields and calls the Host, and slideOut starts the bar's exit.
 * Once the bar has gone, the panel asks nextMenuFile which file to show and lockedItems which
 * items to lock on it. m_slid and m_asked are reset by each choose and decide whether that choice
 * also picks a new background.
 */
#include "game/screens/MainMenuChoices.h"

#include <algorithm>
#include <cstdlib>

void MainMenuChoices::slideOut() {
    // The panel watches isMenuFadingOut and swaps the menu file once the bar is hidden.
    isMenuFadingOut = true;
    m_slid = true;
    m_host.slideBarOut();
}

void MainMenuChoices::post(const std::string& name, std::any data) {
    m_host.postEvent(name, std::move(data));
}

void MainMenuChoices::choose(int title, int item) {
    // Item -1 stands for the title itself: title 1 alone gives 100, title 2 item 0 gives 201, and
    // title 0 item 0 gives 1.
    const int code = title * 100 + item + 1;
    // Panel mode 3 is the record page, so on the cone and colour files the same code can act
    // differently while it is open.
    const bool recordsOpen = panelMode == 3;
    m_slid = false;
    m_asked = false;
    // flow becomes mode, which nextMenuFile turns into the sub-menu: 6 the colour file, 2 the cone
    // file, 3 the navigation file.
    auto tutorial = [&](int tutorialMode, int flow) {
        m_host.tutorialSetMode(tutorialMode);
        m_host.tutorialReset();
        isEnterTutorialPage = true;
        m_asked = true;
        slideOut();
        mode = flow;
    };
    auto records = [&](int recordMode, int recordLevel) {
        // The record page only has to be entered from the plain menu; when it is already open,
        // setting the mode and level is enough.
        if (panelMode == 0) {
            isEnterRecordPage = true;
        }
        m_asked = true;
        m_host.recordSetMode(recordMode, recordLevel);
    };
    auto drive = [&](const char* car) {
        // mode was set by the earlier choice on the main file: 0 for free driving, 1 otherwise.
        post(mode == 0 ? "freedrive" : "artworkdrive", std::string(car));
    };

    if (menuFile == kMainFile) {
        switch (code) {
            case 1:
                post("customize");
                break;
            case 2:
                mode = 1;
                slideOut();
                break;
            case 6:  // free driving (the unused slot of the table)
            case 99:
                mode = 0;
                slideOut();
                break;
            case 3:
                tutorial(2, 6);
                break;
            case 4:
                tutorial(0, 2);
                break;
            case 5:
                tutorial(1, 3);
                break;
            case 7:
                m_host.playTutorialFilm(m_host.preferGerman() ? "qorDe_tutorial.m4v"
                                                              : "qorEN_tutorial.m4v");
                break;
            case 100:
                post("gallery");
                break;
            case 201:
                post("makingof");
                break;
            case 202:
                post("media");
                break;
            case 300:
                m_host.goOptionMenu();
                m_slid = true;
                break;
            case 400:
                m_host.goAboutMenu();
                m_slid = true;
                break;
            case 500:
                m_host.goLeaderboardMenu();
                m_slid = true;
                break;
            default:
                break;
        }
    } else if (menuFile == kCarFileDefault) {
        // On the car files code 0 is title 0 on its own. Sliding out of any file other than the
        // main one leads back to the main file.
        if (code == 0) {
            drive("default car");
        } else if (code == 100) {
            slideOut();
        }
    } else if (menuFile == kCarFileSaved) {
        if (code == 0) {
            drive("saved car");
        } else if (code == 100) {
            drive("default car");
        } else if (code == 200) {
            slideOut();
        }
    } else if (menuFile == kConeFile) {
        if (title == 0 && item >= 0 && item <= 4) {
            // Items 0-4 become levels 1-5; setPreviousGame(1) lets the panel reopen this file on
            // its next load.
            level = item + 1;
            mode = 2;
            post("cone",
                 std::vector<std::any>{std::any(level), std::any(std::string("default car"))});
            m_host.setPreviousGame(1);
        } else if (code >= 101 && code <= 105) {
            // Codes 101-105 open the record page for levels 0-4.
            records(2, code - 101);
        } else if (code == 0 && recordsOpen) {
            isEnterMainMenuPage = isEnterTutorialPage = true;
            m_asked = true;
        } else if (code == 100) {
            if (recordsOpen) {
                isEnterMainMenuPage = isEnterTutorialPage = true;
                m_asked = true;
            }
            if (panelMode == 0) {
                // From the plain menu this code only resets the records.
                m_host.recordReset();
            }
        } else if (code == 200) {
            if (recordsOpen) {
                isEnterMainMenuPage = true;
            }
            slideOut();
        } else if (code == 400 && recordsOpen) {
            isEnterMainMenuPage = true;
        }
    } else if (menuFile == kColorFile) {
        if (code == 1 || code == 2) {
            mode = 4;
            // Codes 1 and 2 become levels 2 and 3, sent as text.
            level = code + 1;
            post("color", std::vector<std::any>{std::any(std::string("default car")),
                                                std::any(std::to_string(level))});
            m_host.setPreviousGame(2);
        } else if (code == 101 || code == 102) {
            // Codes 101 and 102 give record levels 1 and 2, unlike the cone file's code - 101.
            records(1, code - 100);
        } else if ((code == 0 || code == 300) && recordsOpen) {
            isEnterMainMenuPage = isEnterTutorialPage = true;
            m_asked = true;
        } else if (code == 100) {
            if (recordsOpen) {
                isEnterMainMenuPage = true;
            }
            if (panelMode == 0) {
                m_host.recordReset();
            }
        } else if (code == 200) {
            if (recordsOpen) {
                isEnterMainMenuPage = true;
            }
            slideOut();
        }
    } else if (menuFile == kNavigationFile) {
        if (title == 0 && item >= 0) {
            // Any item of title 0 is posted with its index as text, e.g. item 12 as "12".
            post("tjm", std::vector<std::any>{std::any(std::to_string(item))});
            m_host.setTjmIsPlayMovie(true);
            m_host.setPreviousGame(3);
        } else if (title == 1) {
            if (recordsOpen) {
                m_host.recordReset();
                isEnterMainMenuPage = true;
            }
            slideOut();
        }
    }

    // The background rule.
    if (!isDrawTutorial || m_slid || m_asked) {
        // Runs when no tutorial is drawn, or when this choice slid the bar out or asked for a
        // page.
        const int count = m_host.backgroundCount();
        if (count > 0) {
            int n = std::abs(m_host.randomNumber() % count);
            // A repeat of the current picture moves on by one, wrapping: with 3 pictures a draw of
            // 2 becomes 0. With a single picture it stays 0, and the host starts no cross-fade for
            // an unchanged index.
            if (n == nextBackgroundIndex) {
                n = n + 1 >= count ? 0 : n + 1;
            }
            m_host.setNextBackgroundImage(n);
        }
    }
}

std::string MainMenuChoices::nextMenuFile(bool hasSavedCar) const {
    // Any file but the main one leads back to it.
    if (menuFile != kMainFile) {
        return kMainFile;
    }
    // Tutorial flow 6 opens the colour file; mode 4, set by a colour game, falls through to the
    // main file.
    switch (mode) {
        case 0:
        case 1:
            return hasSavedCar ? kCarFileSaved : kCarFileDefault;
        case 2:
            return kConeFile;
        case 6:
            return kColorFile;
        case 3:
            return kNavigationFile;
        default:
            return kMainFile;
    }
}

std::vector<int> MainMenuChoices::lockedItems(int coneChallengeCurLevel, int tjmOpenedLevel) const {
    std::vector<int> out;
    if (mode == 3 && menuFile == kNavigationFile) {
        // Items above tjmOpenedLevel are locked up to item 29: 3 locks 4-29, and a negative value
        // locks everything from 0.
        for (int i = std::max(0, tjmOpenedLevel + 1); i <= 29; ++i) {
            out.push_back(i);
        }
    } else if (mode == 2 && menuFile == kConeFile) {
        // The current cone level and above are locked: 2 locks items 2, 3 and 4, and 5 or more
        // locks none.
        for (int i = std::max(0, coneChallengeCurLevel); i <= 4; ++i) {
            out.push_back(i);
        }
    }
    return out;
}
