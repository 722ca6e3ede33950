/*
 * Sets up the menu tests on top of the headless 2D draw fixture. SetUp sends log lines into a list
 * guarded by a mutex, points the documents folder at a temporary directory, and writes the atlas
 * image, its animation file and the menu XML into the test bundle, all before any bar is built.
 * makeBar then builds a RecordingBar on that XML with a RecordingDelegate attached, so a test
 * reads sounds back from the bar and picks from the delegate. TearDown puts the log and the
 * documents folder back.
 */
#pragma once
// The menu tests' bundle: the stand-in atlas and menu file in a temporary bundle, a temporary
// documents folder, the console log, and a bar and delegate that record sounds and picks.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "MenuFixture.h"
#include "engine2d/Draw2DFixture.h"
#include "game/ui/MenuBar.h"
#include "game/ui/MenuBarEventHandler.h"
#include "platform/Files.h"
#include "platform/Log.h"

struct Pick {
    int title, item;
    std::string name;
    bool operator==(const Pick&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pick& p) {
    return out << "(" << p.title << ", " << p.item << ", \"" << p.name << "\")";
}

// Each pick is stored with the id of the thread that delivered it, under the mutex, so a test can
// check which thread made the call; taken() copies the list under the same lock.
class RecordingDelegate : public MenuBarEventHandler {
  public:
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int t, int j,
                                                        const std::string& name) override {
        std::lock_guard lock(mutex);
        picks.push_back({t, j, name});
        pickThreads.push_back(std::this_thread::get_id());
    }
    std::vector<Pick> taken() {
        std::lock_guard lock(mutex);
        return picks;
    }
    std::mutex mutex;
    std::vector<Pick> picks;
    std::vector<std::thread::id> pickThreads;
};

class RecordingBar : public MenuBar {
  public:
    using MenuBar::MenuBar;
    std::vector<std::string> sounds;

  protected:
    // Stores each sound name in call order instead of playing it.
    void playSound(const std::string& name) override { sounds.push_back(name); }
};

class MenuTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        // When the base fixture skips, nothing is installed and m_oldDocs stays empty, which
        // TearDown uses to leave the documents folder alone.
        if (IsSkipped())
            return;
        platform::setLogSink([this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        });
        platform::setLogToStderr(false);
        m_oldDocs = platform::documentsDir();
        platform::setDocumentsDir(docs.path());
        menufixture::write(bundle.file(MenuBar::kAtlasImage),
                           bundle.file(MenuBar::kAtlasAnimations));
        bundle.write("testMenu.xml", menufixture::kMenu);
    }
    void TearDown() override {
        platform::setLogSink({});
        platform::setLogToStderr(true);
        // The folder is restored only when SetUp got far enough to change it.
        if (!m_oldDocs.empty())
            platform::setDocumentsDir(m_oldDocs);
        Headless2DDrawTest::TearDown();
    }
    bool logged(const std::string& text) {
        std::lock_guard lock(m_logMutex);
        for (const auto& line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::unique_ptr<RecordingBar> makeBar(const std::string& file = "testMenu.xml") {
        // The frame is 140 x 320 at x 10, the same size as the fixture's bar background sprite
        // (animation 0).
        auto bar = std::make_unique<RecordingBar>(file, platform::Rect{10, 0, 140, 320}, nullptr);
        bar->setDelegate(&delegate);
        return bar;
    }

    TempDir docs;
    RecordingDelegate delegate;
    std::string m_oldDocs;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};
