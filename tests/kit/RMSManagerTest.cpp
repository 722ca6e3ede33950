#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "DeepDocuments.h"
#include "FileModesHold.h"
#include "TempDir.h"
#include "kit/PropertyListCheck.h"
#include "kit/RMSManager.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace fs = std::filesystem;
using Value = RMSManager::Value;

namespace {

const char* kBundleDefaults =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "\t<key>RMS_SV</key>\n\t<integer>70</integer>\n"
    "\t<key>RMS_PN</key>\n\t<string>Bundle</string>\n"
    "</dict>\n</plist>\n";

// A documents folder and a bundle folder of their own, and the console lines of the test.
class RMSManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(m_docs.path());
        platform::setDocumentsDir(m_docs.path());
        platform::setBundleDir(m_bundle.path());
        platform::setLogToStderr(false);
        platform::setLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    bool logged(const std::string& part) const {
        for (const auto& line : m_log) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string storePath() const { return m_docs.file("RMS.txt"); }
    std::string read(const std::string& path) const {
        return platform::readTextFile(path, platform::bounds::kBundleFile).value_or("<missing>");
    }
    // Loads the store from an "RMS.txt" of those bytes, the bundle holding its defaults, with no
    // kept file or console line from before.
    void loadFrom(RMSManager& store, const std::string& bytes) {
        m_bundle.write("RMS.txt", kBundleDefaults);
        fs::remove(storePath() + ".bad");
        m_log.clear();
        m_docs.write("RMS.txt", bytes);
        store.loadFromRMS();
    }
    // The file was kept aside as it was and the bundle's defaults loaded; the store saves
    // normally afterwards and the kept file stays.
    void expectKeptAside(RMSManager& store, const std::string& bytes) {
        EXPECT_EQ(store.getIntByKey("RMS_SV"), 70);
        EXPECT_FALSE(fs::exists(storePath()));
        EXPECT_TRUE(read(storePath() + ".bad") == bytes);
        EXPECT_TRUE(logged("kept as " + storePath() + ".bad"));
        store.insertIntKey(5, "RMS_AS");
        ASSERT_TRUE(store.saveIntoRMS());
        EXPECT_TRUE(read(storePath() + ".bad") == bytes);
        RMSManager again;
        again.loadFromRMS();
        EXPECT_EQ(again.getIntByKey("RMS_AS"), 5);
        fs::remove(storePath());
    }

    TempDir m_docs;
    TempDir m_bundle;
    std::vector<std::string> m_log;
};

}  // namespace

TEST_F(RMSManagerTest, FirstStartWithoutFilesReadsAbsentAndFirstSaveCreatesTheFile) {
    RMSManager store;
    store.loadFromRMS();
    EXPECT_TRUE(store.getAllKeyFromRecord().empty());
    for (const char* key : {"RMS_SV", "RMS_BV", "RMS_AS", "RMS_CCL", "RMS_SUI", "RMS_INTRO"}) {
        EXPECT_EQ(store.getIntByKey(key), -1000) << key;
    }
    EXPECT_FALSE(store.getRecordByKey("RMS_CR"));
    EXPECT_FALSE(fs::exists(storePath()));

    // The path line follows the write and tells its result.
    std::optional<bool> writtenAtPathLine;
    platform::setLogSink([this, &writtenAtPathLine](const std::string& line) {
        m_log.push_back(line);
        if (line.find("FilePath = ") != std::string::npos)
            writtenAtPathLine = fs::exists(storePath());
    });
    EXPECT_TRUE(store.saveIntoRMS());
    EXPECT_TRUE(logged("FilePath = " + storePath() + ": written"));
    EXPECT_EQ(writtenAtPathLine, std::optional<bool>(true));
    RMSManager again;
    again.loadFromRMS();
    EXPECT_TRUE(fs::exists(storePath()));
    EXPECT_TRUE(again.getAllKeyFromRecord().empty());
}

TEST_F(RMSManagerTest, BundleCopyIsTheDefaultAndIsNotCopiedUntilSaved) {
    m_bundle.write("RMS.txt", kBundleDefaults);
    RMSManager store;
    store.loadFromRMS();
    EXPECT_EQ(store.getIntByKey("RMS_SV"), 70);
    EXPECT_EQ(*store.getRecordByKey("RMS_PN")->string(), "Bundle");
    EXPECT_FALSE(fs::exists(storePath()));

    store.insertIntKey(40, "RMS_BV");
    ASSERT_TRUE(store.saveIntoRMS());
    RMSManager again;
    again.loadFromRMS();
    EXPECT_EQ(again.getIntByKey("RMS_SV"), 70);
    EXPECT_EQ(again.getIntByKey("RMS_BV"), 40);
}

TEST_F(RMSManagerTest, EveryKindRoundTripsAndStaysDistinct) {
    Value::Array coneRecords(25, Value(-1.0));
    coneRecords[5] = Value(200012.34);
    Value::Array uploadFlags(5, Value(false));
    uploadFlags[2] = Value(true);
    RMSManager::Dictionary expected = {
        {"RMS_SV", Value(100)},
        {"RMS_SUI", Value(-1)},
        {"big", Value(std::int64_t{1} << 40)},
        {"RMS_GC", Value(true)},
        {"off", Value(false)},
        {"RMS_CALIA", Value("0.50")},
        {"RMS_PN", Value("Ren\xC3\xA9 <&> \"q\"")},
        {"real", Value(0.1)},
        {"tiny", Value(-1e-300)},
        {"whole real", Value(2.0)},
        {"RMS_CR", Value(coneRecords)},
        {"RMS_UPFL", Value(uploadFlags)},
        {"RMS_TJM_RECORD_TIME", Value(Value::Array(30, Value(0)))},
        {"mixed", Value(Value::Array{Value(1), Value("1"), Value(1.0), Value(true),
                                     Value(Value::Array{Value("in")})})},
        {"empty", Value(Value::Array{})},
        {"blank", Value("")},
    };
    RMSManager store;
    store.loadFromRMS();
    for (const auto& [key, value] : expected) {
        store.insertRecordKey(value, key);
    }
    ASSERT_TRUE(store.saveIntoRMS());

    RMSManager again;
    again.loadFromRMS();
    EXPECT_EQ(again.recordStore(), expected);
    EXPECT_TRUE(again.getRecordByKey("whole real")->isReal());
    EXPECT_TRUE(again.getRecordByKey("RMS_SV")->isInt());
    EXPECT_TRUE(again.getRecordByKey("RMS_GC")->isBool());
    EXPECT_TRUE(again.getRecordByKey("RMS_CALIA")->isString());

    // The XML property-list format of the platform.
    std::string text = read(storePath());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    for (const char* part :
         {"<key>RMS_SV</key>", "<integer>100</integer>", "<integer>-1</integer>", "<true/>",
          "<false/>", "<real>", "<string>0.50</string>", "&lt;&amp;&gt;", "<array>"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

TEST_F(RMSManagerTest, TextThatXmlCannotHoldIsKeptInTheBinaryForm) {
    RMSManager store;
    store.insertRecordKey(Value(std::string("a\x01"
                                            "b\r\n")),
                          "RMS_PN");
    ASSERT_TRUE(store.saveIntoRMS());
    EXPECT_EQ(read(storePath()).rfind("bplist00", 0), 0u);
    RMSManager again;
    again.loadFromRMS();
    EXPECT_EQ(*again.getRecordByKey("RMS_PN")->string(),
              "a\x01"
              "b\r\n");
}

TEST_F(RMSManagerTest, IntegerReadingOfEveryKind) {
    struct Case {
        const char* name;
        Value value;
        int expected;
    } cases[] = {
        {"int", Value(42), 42},
        {"negative", Value(-7), -7},
        {"string 12", Value("12"), 12},
        {"string leading blanks and sign", Value("  -34abc"), -34},
        {"string without digits", Value("abc"), 0},
        {"string too large", Value("99999999999"), INT_MAX},
        {"real truncated", Value(3.9), 3},
        {"negative real truncated", Value(-3.9), -3},
        {"real too large", Value(1e12), INT_MAX},
        {"true", Value(true), 1},
        {"false", Value(false), 0},
        {"int too large", Value(std::int64_t{1} << 40), INT_MAX},
        {"stored -1000 reads as absent", Value(-1000), -1000},
        {"array is no number", Value(Value::Array{Value(1)}), -1000},
    };
    RMSManager store;
    for (const auto& c : cases) {
        store.insertRecordKey(c.value, c.name);
        EXPECT_EQ(store.getIntByKey(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(store.getIntByKey("absent"), -1000);
    // The calibration angle is stored as "%.2f" text and read back as its number.
    EXPECT_DOUBLE_EQ(*Value("0.50").doubleValue(), 0.5);
}

TEST_F(RMSManagerTest, InsertSetAndRemove) {
    RMSManager store;
    store.insertIntKey(1, "a");
    store.insertIntKey(2, "b");
    store.insertIntKey(3, "c");
    store.insertRecordKey(std::nullopt, "a");
    EXPECT_FALSE(store.getRecordByKey("a"));

    EXPECT_FALSE(store.setRecordKey(Value(5), "absent"));
    EXPECT_FALSE(store.getRecordByKey("absent"));
    EXPECT_TRUE(store.setRecordKey(Value("x"), "b"));
    EXPECT_EQ(*store.getRecordByKey("b")->string(), "x");

    store.removeRecordsByKeys({"b", "missing"});
    EXPECT_EQ(store.getAllKeyFromRecord(), std::vector<std::string>{"c"});
    store.removeRecordByKey("c");
    EXPECT_TRUE(store.getAllKeyFromRecord().empty());
}

TEST_F(RMSManagerTest, PointsAndRectsUseDottedKeys) {
    RMSManager store;
    store.insertCGRectKey({{1.5f, -2.0f}, 30.0f, 40.25f}, "frame");
    EXPECT_EQ(store.getAllKeyFromRecord(),
              (std::vector<std::string>{"frame.origin.x", "frame.origin.y", "frame.size.height",
                                        "frame.size.width"}));
    RMSManager::Rect r = store.getCGRectByKey("frame");
    EXPECT_FLOAT_EQ(r.origin.x, 1.5f);
    EXPECT_FLOAT_EQ(r.origin.y, -2.0f);
    EXPECT_FLOAT_EQ(r.width, 30.0f);
    EXPECT_FLOAT_EQ(r.height, 40.25f);

    store.insertIntKey(7, "p.x");
    RMSManager::Point p = store.getCGPointByKey("p");
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
}

TEST_F(RMSManagerTest, SavingTwiceWritesTheSameFileHoldingExactlyTheKeysInMemory) {
    RMSManager store;
    store.insertIntKey(1, "RMS_SV");
    store.insertIntKey(2, "gone");
    store.insertRecordKey(Value(Value::Array(5, Value(0))), "RMS_CNSR");
    ASSERT_TRUE(store.saveIntoRMS());
    store.removeRecordByKey("gone");
    ASSERT_TRUE(store.saveIntoRMS());
    std::string first = read(storePath());
    ASSERT_TRUE(store.saveIntoRMS());
    EXPECT_EQ(read(storePath()), first);

    RMSManager again;
    again.loadFromRMS();
    EXPECT_EQ(again.recordStore(), store.recordStore());
    EXPECT_FALSE(again.getRecordByKey("gone"));
}

TEST_F(RMSManagerTest, CrashBetweenTemporaryFileAndRenameLeavesTheOldFileWhole) {
    RMSManager store;
    store.insertIntKey(10, "RMS_SV");
    ASSERT_TRUE(store.saveIntoRMS());
    std::string old = read(storePath());

    // What a crash after writing the temporary file and before the rename leaves behind.
    store.insertIntKey(20, "RMS_SV");
    auto whole = RMSManager::propertyListFromDictionary(store.recordStore());
    ASSERT_TRUE(whole);
    m_docs.write("RMS.txt.tmp-Ab12Cd", whole->substr(0, whole->size() / 2));

    RMSManager afterCrash;
    afterCrash.loadFromRMS();
    EXPECT_EQ(afterCrash.getIntByKey("RMS_SV"), 10);
    EXPECT_EQ(read(storePath()), old);
    EXPECT_FALSE(fs::exists(storePath() + ".bad"));

    afterCrash.insertIntKey(30, "RMS_SV");
    ASSERT_TRUE(afterCrash.saveIntoRMS());
    RMSManager later;
    later.loadFromRMS();
    EXPECT_EQ(later.getIntByKey("RMS_SV"), 30);
}

TEST_F(RMSManagerTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    RMSManager store;
    store.insertIntKey(1, "RMS_SV");
    // A folder in the file's place: the final rename cannot replace it.
    fs::create_directories(storePath() + "/occupied");
    EXPECT_FALSE(store.saveIntoRMS());
    EXPECT_TRUE(logged("could not be saved"));
    EXPECT_TRUE(logged("FilePath = " + storePath() + ": not written"));
    EXPECT_FALSE(logged(": written"));
    EXPECT_TRUE(fs::is_directory(storePath() + "/occupied"));
    for (const auto& entry : fs::directory_iterator(m_docs.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "temporary file left: " << entry.path();
    }

    RMSManager badName("../RMS.txt");
    EXPECT_FALSE(badName.saveIntoRMS());
}

TEST_F(RMSManagerTest, UnreadableStoreIsKeptAsideAndTheDefaultsLoad) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not a property list", "this is not a property list"},
        {"empty file", ""},
        {"array root",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array>"
         "</plist>"},
        {"truncated dictionary",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>RMS_SV</key><integ"},
        {"broken binary", std::string("bplist00\x01\x02\x03garbage", 18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RMSManager store;
        loadFrom(store, c.bytes);
        expectKeptAside(store, c.bytes);
    }
}

TEST_F(RMSManagerTest, StoreNestedTooDeepOrTooLargeIsKeptAsideAndTheDefaultsLoad) {
    // The library reads and frees nested values recursively and copies a value for every
    // reference to it: past the bounds a store is damaged, below them it loads as it is.
    const int atBound = plistcheck::kMaxDepth - 2;  // the dictionary and the number add two
    const std::string big(plistcheck::kMaxBytes, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"XML at the bound", deepdoc::xmlStore(atBound), true},
        {"binary at the bound", deepdoc::binaryStore(atBound), true},
        {"XML one level deeper", deepdoc::xmlStore(atBound + 1), false},
        {"binary one level deeper", deepdoc::binaryStore(atBound + 1), false},
        {"XML 300,000 deep", deepdoc::xmlStore(300000), false},
        {"binary 300,000 deep", deepdoc::binaryStore(300000), false},
        // 20 levels of two references each: 2^21 copies of one number.
        {"binary shared 2^21 times", deepdoc::binaryStore(20, 2), false},
        {"larger than the bound",
         "<plist version=\"1.0\"><dict><key>RMS_PN</key><string>" + big +
             "</string></dict></plist>",
         false},
        {"binary of the bound of values", deepdoc::binaryStoreOfValues(plistcheck::kMaxNodes),
         true},
        {"XML of one value more", deepdoc::xmlStoreOfValues(plistcheck::kMaxNodes + 1), false},
        {"binary of one value more", deepdoc::binaryStoreOfValues(plistcheck::kMaxNodes + 1),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RMSManager store;
        loadFrom(store, c.bytes);
        if (c.loads) {
            // Nested arrays are no value of the store: that key alone is left out.
            EXPECT_EQ(store.getIntByKey("RMS_SV"), 42);
            EXPECT_FALSE(store.getRecordByKey("deep"));
            EXPECT_FALSE(fs::exists(storePath() + ".bad"));
            EXPECT_TRUE(fs::exists(storePath()));
            continue;
        }
        expectKeptAside(store, c.bytes);
    }
}

TEST_F(RMSManagerTest, TextsWithNulCharactersAreRefusedNotFatal) {
    // A binary list whose key "ab" became "a" + NUL; the library would stop the program on it.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "ab", plist_new_uint(1));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bin, &length);
    plist_free(dict);
    ASSERT_TRUE(bin);
    std::string bytes(bin, length);
    plist_to_bin_free(bin);
    std::size_t key = bytes.find(
        "\x52"
        "ab");
    ASSERT_NE(key, std::string::npos);
    bytes[key + 2] = '\0';
    auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_FALSE(RMSManager::dictionaryFromPropertyList(data, bytes.size()));
    // A truncated object table and a raw NUL in XML.
    EXPECT_FALSE(RMSManager::dictionaryFromPropertyList(data, bytes.size() - 40));
    std::string xml("<plist><dict><key>a\0b</key><integer>1</integer></dict></plist>", 62);
    EXPECT_FALSE(RMSManager::dictionaryFromPropertyList(
        reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));

    m_docs.write("RMS.txt", bytes);
    RMSManager store;
    store.loadFromRMS();
    EXPECT_TRUE(store.getAllKeyFromRecord().empty());
    EXPECT_EQ(read(storePath() + ".bad"), bytes);
}

TEST_F(RMSManagerTest, MalformedUtf8IsReplacedSoTheStoreCanBeSavedAgain) {
    m_docs.write("RMS.txt",
                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                 "<key>RMS_PN</key><string>a\xFF" "b\x18</string>"
                 "<key>k\xC3</key><integer>3</integer></dict></plist>");
    RMSManager store;
    store.loadFromRMS();
    EXPECT_EQ(*store.getRecordByKey("RMS_PN")->string(), "a\xEF\xBF\xBD" "b\x18");
    EXPECT_EQ(store.getIntByKey("k\xEF\xBF\xBD"), 3);
    ASSERT_TRUE(store.saveIntoRMS());
    RMSManager again;
    again.loadFromRMS();
    EXPECT_EQ(again.recordStore(), store.recordStore());
}

TEST_F(RMSManagerTest, AnEarlierKeptStoreIsNotOverwritten) {
    m_docs.write("RMS.txt.bad", "first");
    m_docs.write("RMS.txt", "second");
    RMSManager store;
    store.loadFromRMS();
    EXPECT_EQ(read(storePath() + ".bad"), "first");
    EXPECT_EQ(read(storePath() + ".bad2"), "second");
}

TEST_F(RMSManagerTest, BinaryPropertyListsAreRead) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "RMS_SV", plist_new_uint(55));
    plist_dict_set_item(dict, "RMS_PN", plist_new_string("Bin"));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bin, &length);
    plist_free(dict);
    ASSERT_TRUE(bin);
    m_docs.write("RMS.txt", std::string(bin, length));
    plist_to_bin_free(bin);

    RMSManager store;
    store.loadFromRMS();
    EXPECT_EQ(store.getIntByKey("RMS_SV"), 55);
    EXPECT_EQ(*store.getRecordByKey("RMS_PN")->string(), "Bin");
}

TEST_F(RMSManagerTest, MainAndGameThreadsSaveTogether) {
    RMSManager store;
    store.loadFromRMS();
    auto writer = [&store](const std::string& prefix) {
        for (int i = 0; i < 20; ++i) {
            store.insertIntKey(i, prefix + std::to_string(i));
            EXPECT_TRUE(store.saveIntoRMS());
        }
    };
    std::thread game(writer, "game");
    writer("main");
    game.join();

    RMSManager again;
    again.loadFromRMS();
    EXPECT_EQ(again.getAllKeyFromRecord().size(), 40u);
    EXPECT_EQ(again.getIntByKey("game19"), 19);
    EXPECT_EQ(again.getIntByKey("main19"), 19);
}

TEST_F(RMSManagerTest, StandardToolReadsTheStore) {
    if (!fs::exists("/usr/bin/plistutil")) {
        GTEST_SKIP() << "plistutil is not installed";
    }
    RMSManager store;
    store.insertIntKey(100, "RMS_SV");
    store.insertRecordKey(Value(Value::Array(25, Value(-1.0))), "RMS_CR");
    store.insertRecordKey(Value("Name & <co>"), "RMS_PN");
    ASSERT_TRUE(store.saveIntoRMS());
    std::string out = m_docs.file("converted.bin");
    std::string command = "/usr/bin/plistutil -i '" + storePath() + "' -o '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto bytes = platform::readFile(out, platform::bounds::kBundleFile);
    ASSERT_TRUE(bytes);
    auto back = RMSManager::dictionaryFromPropertyList(bytes->data(), bytes->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, store.recordStore());
}

TEST_F(RMSManagerTest, KeysOfKindsTheStoreDoesNotKeepAreSkippedAndTheRestLoads) {
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>RMS_SV</key><integer>42</integer>";
    const std::string tail = "<key>RMS_PN</key><string>Player</string></dict></plist>";
    struct Case {
        const char* name;
        std::string entry;
    } cases[] = {
        {"date", "<key>odd</key><date>2020-01-01T00:00:00Z</date>"},
        {"data", "<key>odd</key><data>AAEC</data>"},
        {"nested dictionary", "<key>odd</key><dict><key>k</key><integer>1</integer></dict>"},
        {"array holding a date", "<key>odd</key><array><integer>1</integer><date>2020-01-01T00:00:00Z</date></array>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        const std::string text = head + c.entry + tail;
        m_docs.write("RMS.txt", text);
        RMSManager store;
        store.loadFromRMS();
        EXPECT_EQ(store.getIntByKey("RMS_SV"), 42);
        EXPECT_EQ(store.getRecordByKey("RMS_PN"), Value("Player"));
        EXPECT_FALSE(store.getRecordByKey("odd"));
        EXPECT_TRUE(logged("record store key \"odd\" holds a value of a kind the store does not keep"));
        EXPECT_EQ(read(storePath()), text);
        EXPECT_FALSE(fs::exists(storePath() + ".bad"));
    }
}

TEST_F(RMSManagerTest, StoreThatCannotBeOpenedIsKeptInPlaceAndNotSavedOver) {
    m_bundle.write("RMS.txt", kBundleDefaults);
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        // A link to itself cannot be opened by anyone, root included.
        {"link loop", [&] { fs::create_symlink(storePath(), storePath()); },
         "Too many levels of symbolic links"},
        {"folder", [&] { fs::create_directories(storePath() + "/inside"); }, "a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        c.make();
        RMSManager store;
        store.loadFromRMS();
        EXPECT_EQ(store.getIntByKey("RMS_SV"), 70);  // the defaults, in memory
        EXPECT_TRUE(logged(std::string("cannot be opened (") + c.reason + ")"));
        store.insertIntKey(5, "RMS_AS");
        EXPECT_FALSE(store.saveIntoRMS());
        EXPECT_TRUE(logged("could not be read; not saved over it"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(storePath())));
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(storePath())));
        EXPECT_FALSE(fs::exists(storePath() + ".bad"));

        // Readable again: the next load reads it, and saves write as usual.
        fs::remove_all(storePath());
        m_docs.write("RMS.txt", kBundleDefaults);
        store.loadFromRMS();
        store.insertIntKey(6, "RMS_AS");
        EXPECT_TRUE(store.saveIntoRMS());
        RMSManager later;
        later.loadFromRMS();
        EXPECT_EQ(later.getIntByKey("RMS_AS"), 6);
        fs::remove(storePath());
    }
    {
        // A store its reader may not open (root too, with file modes holding).
        const FileModesHold modes;
        ASSERT_TRUE(modes.holds());
        m_docs.write("RMS.txt", kBundleDefaults);
        fs::permissions(storePath(), fs::perms::none);
        RMSManager store;
        store.loadFromRMS();
        EXPECT_TRUE(logged("cannot be opened (Permission denied)"));
        EXPECT_FALSE(store.saveIntoRMS());
        fs::permissions(storePath(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(read(storePath()), kBundleDefaults);
    }
}
