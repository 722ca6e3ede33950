// Every decoder of bytes from outside (the bundle, the documents folder) against a file that names
// other things: a playlist naming a FIFO, a file or an address, a concat list, XML naming them
// through its DTD, an entity or an XInclude, and random bytes as large as its kind may be. The
// decoder reads only the file it was handed: the FIFO never gets a reader, the file is never
// opened, the listener hears nothing; the file counts as damaged with a line naming it, and the
// reader returns.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "TempDir.h"
#include "engine2d/M2DResourceTexture.h"
#include "engine3d/M3DResourceTexture.h"
#include "game/modes/TSPLevel.h"
#include "kit/DataLoader.h"
#include "kit/RMSManager.h"
#include "kit/XmlRWer.h"
#include "platform/AudioFile.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MoviePlayer.h"
#include "platform/ReadBounds.h"
#include "platform/SystemFont.h"

namespace fs = std::filesystem;
namespace bounds = platform::bounds;

namespace {

// What a hostile file names, beside it: a FIFO, a file and a loopback listener, each counting
// who reached it until released.
class Bait {
  public:
    explicit Bait(const std::string& dir) : fifo(dir + "/fifo.ts"), file(dir + "/named.ts") {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::ofstream(file) << "segment";
        m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(::inotify_add_watch(m_notify, file.c_str(), IN_OPEN | IN_ACCESS), 0);
        // A writer waits for each reader of the FIFO and leaves at once: a reader sees the end.
        m_fifoWriter = std::thread([this] {
            for (;;) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
                const bool released = m_released;
                if (fd >= 0) {
                    ::close(fd);
                }
                if (released || fd < 0) {
                    return;
                }
                ++m_fifoReaders;
            }
        });
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(m_listener, 16), 0);
        EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        this->address = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/seg.ts";
        EXPECT_EQ(::pipe2(m_wake, O_CLOEXEC), 0);
        // Every connection is taken and closed at once: a client sees the end.
        m_acceptor = std::thread([this] {
            for (;;) {
                pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                    return;
                }
                if (fds[0].revents & POLLIN) {
                    const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (connection >= 0) {
                        ++m_connections;
                        ::close(connection);
                    }
                } else if (fds[1].revents & POLLIN) {
                    return;
                }
            }
        });
    }

    ~Bait() {
        release();
        ::close(m_notify);
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    // Ends the watch; how often each was reached.
    struct Reached {
        int fifo = 0, file = 0, address = 0;
    };
    Reached release() {
        if (!m_released.exchange(true)) {
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_fifoWriter.join();
            ::close(reader);
            EXPECT_EQ(::write(m_wake[1], "x", 1), 1);
            m_acceptor.join();
            char events[4096];
            ssize_t n;
            while ((n = ::read(m_notify, events, sizeof events)) > 0) {
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                    m_fileOpens += (e->mask & (IN_OPEN | IN_ACCESS)) ? 1 : 0;
                    at += ssize_t(sizeof(inotify_event) + e->len);
                }
            }
        }
        return {m_fifoReaders, m_fileOpens, m_connections};
    }

    const std::string fifo, file;
    std::string address;

  private:
    std::atomic<bool> m_released{false};
    std::atomic<int> m_fifoReaders{0};
    std::atomic<int> m_connections{0};
    int m_fileOpens = 0;
    int m_notify = -1;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_fifoWriter;
    std::thread m_acceptor;
};

struct Decoder {
    const char* what;
    const char* file;  // in the bundle ("bundle/") or the documents folder ("docs/")
    const platform::ReadBound* bound;
    // Decodes as it reads (films, MP3), so takes random bytes as large as its kind may be; the
    // others are handed the whole file by our reader, whatever its size, and take 1 MiB.
    bool streams;
    bool xml;  // reads XML, so takes the XML rows
    // Runs the reader on the file; true when it went on as for a damaged file.
    std::function<bool(const std::string& path)> read;
};

std::vector<Decoder> decoders() {
    return {
        {"a film", "bundle/qor_j5.m4v", &bounds::kFilm, true, false,
         [](const std::string& path) {
             auto player = platform::makeMoviePlayer(path);
             int finished = 0;
             player->setFinishedHandler([&] { ++finished; });
             player->play();
             platform::MainQueue::shared().runPending();
             return finished == 1 && !player->isPlaying();
         }},
        {"an MP3", "bundle/ingame_track1.mp3", &bounds::kSound, true, false,
         [](const std::string& path) {
             std::unique_ptr<platform::AudioFile> file;
             return platform::AudioFile::open(path, file) != 0 && !file;
         }},
        {"a 2D texture", "bundle/menu.png", &bounds::kTexture, false, false,
         [](const std::string& path) {
             M2DResourceTexture texture(1, fs::path(path).parent_path().string() + "/", "menu.png",
                                       bounds::kTexture);
             return texture.getImageWidth() == 0;
         }},
        {"a 3D texture", "bundle/floor.jpg", &bounds::kTexture, false, false,
         [](const std::string&) {
             M3DResourceTexture texture(1, "floor.jpg");
             return texture.getStatus() == 0;
         }},
        {"a font", "bundle/SystemFont.ttf", &bounds::kFont, false, false,
         [](const std::string&) {
             // The system's face stands in, or none.
             platform::SystemFont::fontWithNameSize("Arial", 12);
             return true;
         }},
        {"an XML document", "bundle/carinfo_0.xml", &bounds::kXmlFile, false, true,
         [](const std::string&) { return !XmlRWer::readCarFromXML(0); }},
        {"an XML menu", "bundle/menu.xml", &bounds::kXmlFile, false, true,
         [](const std::string& path) {
             DataLoader loader(path, bounds::kXmlFile);
             return !loader.parsedToEnd();
         }},
        {"a property list", "bundle/RMS.txt", &bounds::kDefaultRecordStore, false, true,
         [](const std::string&) {
             RMSManager store("RMS.txt");
             store.loadDefaultSetting();
             return !store.getRecordByKey("RMS_VER");
         }},
        {"a navigation level", "bundle/1_1.ts", &bounds::kNavigationLevel, false, true,
         [](const std::string&) { return !TSPLevel::load(1, 1); }},
    };
}

std::string playlist(const std::string& segment) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
           "#EXTINF:10.0,\n" +
           segment + "\n#EXT-X-ENDLIST\n";
}

std::string xmlDtd(const std::string& target) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE x SYSTEM \"" + target + "\">\n<x>&e;</x>\n";
}
std::string xmlEntity(const std::string& target) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e SYSTEM \"" + target +
           "\">]>\n<x>&e;</x>\n";
}
std::string xmlParameterEntity(const std::string& target) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY % p SYSTEM \"" + target +
           "\"> %p;]>\n<x>&e;</x>\n";
}
std::string xmlInclude(const std::string& target) {
    return "<?xml version=\"1.0\"?>\n<x xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
           "<xi:include href=\"" +
           target + "\" parse=\"text\"/></x>\n";
}

struct Row {
    std::string what;
    bool xmlOnly;
    // The file's bytes; none for random bytes as large as the kind may be.
    std::function<std::optional<std::string>(const Bait&)> bytes;
    bool damaged = true;  // counted as damaged, with its line
};

std::vector<Row> rows() {
    using Text = std::optional<std::string>;
    std::vector<Row> out = {
        {"a playlist naming a FIFO", false, [](const Bait& b) -> Text { return playlist(b.fifo); }},
        {"a playlist naming a file", false, [](const Bait& b) -> Text { return playlist(b.file); }},
        {"a playlist naming an address", false,
         [](const Bait& b) -> Text { return playlist(b.address); }},
        {"a concat list", false,
         [](const Bait&) -> Text {
             return std::string("ffconcat version 1.0\nfile named.ts\nfile fifo.ts\n");
         }},
        {"random bytes", false, [](const Bait&) -> Text { return std::nullopt; }},
    };
    // XML naming the bait: the document may read as well-formed, so no verdict is asked of it.
    const std::pair<const char*, std::string (*)(const std::string&)> forms[] = {
        {"a DTD", xmlDtd},
        {"an entity", xmlEntity},
        {"a parameter entity", xmlParameterEntity},
        {"an XInclude", xmlInclude}};
    for (const auto& [form, make] : forms) {
        const auto bait = [make](auto target) {
            return [make, target](const Bait& b) -> Text { return make(b.*target); };
        };
        const std::string what = form;
        out.push_back({what + " naming a FIFO", true, bait(&Bait::fifo), false});
        out.push_back({what + " naming a file", true, bait(&Bait::file), false});
        out.push_back({what + " naming an address", true, bait(&Bait::address), false});
    }
    return out;
}

// Random bytes from the start (1 MiB at most), the rest a hole, up to `size`.
void writeRandom(const std::string& path, std::uint64_t size) {
    std::vector<std::uint8_t> head(std::min<std::uint64_t>(size, 1 << 20));
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : head) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = std::uint8_t(x >> 24);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

// Bytes this process has read so far.
std::uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

struct OutsideBytes : ::testing::Test {
    void SetUp() override {
        platform::setClock(std::make_shared<platform::VirtualClock>());
        platform::MainQueue::shared().reopen();
        platform::MainQueue::shared().bindToCurrentThread();
        platform::setMoviePlayerFactory({});
    }
    void TearDown() override {
        platform::MainQueue::shared().runPending();
        platform::setClock(nullptr);
    }
};

TEST_F(OutsideBytes, EveryDecoderReadsOnlyItsFileAndOpensNothingItNames) {
    for (const Decoder& d : decoders()) {
        for (const Row& row : rows()) {
            if (row.xmlOnly && !d.xml) {
                continue;
            }
            SCOPED_TRACE(std::string(d.what) + ", " + row.what);
            TempDir dir;
            fs::create_directories(dir.file("docs"));
            fs::create_directories(dir.file("bundle"));
            platform::setDocumentsDir(dir.file("docs"));
            platform::setBundleDir(dir.file("bundle"));
            const std::string path = dir.file(d.file);
            std::optional<Bait> bait(std::in_place, fs::path(path).parent_path().string());
            if (auto text = row.bytes(*bait)) {
                std::ofstream(path, std::ios::binary) << *text;
            } else {
                writeRandom(path, d.streams ? d.bound->maxBytes : bounds::kMiB);
            }
            std::vector<std::string> lines;
            platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
            const std::uint64_t before = bytesRead();
            const bool wentOn = d.read(path);
            const std::uint64_t read = bytesRead() - before;
            platform::setLogSink({});
            const Bait::Reached reached = bait->release();
            EXPECT_EQ(reached.fifo, 0);
            EXPECT_EQ(reached.file, 0);
            EXPECT_EQ(reached.address, 0);
            if (row.damaged) {
                EXPECT_TRUE(wentOn);
                const std::string name = fs::path(path).filename().string();
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                    return l.find(name) != std::string::npos;
                })) << ::testing::PrintToString(lines);
            }
            // A decoder that reads as it goes stops early: what it read stays far below the bound.
            if (d.streams) {
                EXPECT_LT(read, 16 * bounds::kMiB);
            }
        }
    }
}

}  // namespace
