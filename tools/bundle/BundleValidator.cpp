/*
 * Walks a finished bundle folder and gathers every way it falls short of the manifest as "file":
 * reason lines, instead of stopping at the first problem. validateBundle reads the packing list,
 * which maps texture names to files. It then reports listed files and menus that are missing and
 * runs the checkers in a fixed order: models, menus, font table, strings, font pictures, sprites,
 * data files, and finally the required-file checks. checkMenu gathers the menu texts, and
 * checkStrings needs them, so menus must run first. checkModel, checkMenu, checkFontTable and
 * checkStrings return quietly when their file is absent, because those absences are already
 * reported elsewhere.
 */
#include "BundleValidator.h"

#include <map>
#include <regex>
#include <set>

#include "FontMaker.h"
#include "RequiredFiles.h"
#include "engine2d/M2DSpriteMotionFile.h"
#include "engine3d/M3DCPODScene.h"
#include "kit/DataLoader.h"
#include "kit/PackingList.h"
#include "kit/RMSManager.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"
#include "platform/StringsTable.h"

namespace bundle {

namespace {

using Table = std::map<std::string, std::string>;

// State shared by all checks: the folder, the gaps found so far, and the packing list used to turn
// texture names into file names.
struct Checker {
    std::string dir;
    std::vector<std::string> gaps;
    // Stays default-constructed when PNGpackinglist.txt cannot be read.
    PackingList packing;

    std::string path(const std::string& name) const { return dir + "/" + name; }
    bool exists(const std::string& name) const { return platform::fileExists(path(name)); }
    void gap(const std::string& file, const std::string& what) {
        gaps.push_back("\"" + file + "\": " + what);
    }

    void checkModel(const PodEntry& e) {
        if (!exists(e.file)) {
            return;  // reported with the files
        }
        M3DCPODScene scene;
        // Only a return value of 1 is taken as a readable scene.
        if (scene.ReadFromFile(path(e.file).c_str()) != 1) {
            gap(e.file, "not a readable model (" + scene.GetError() + ")");
            return;
        }
        // Node name to index. emplace keeps the first index for a repeated name, and nodes with a
        // null name all count as "", so two unnamed nodes are reported as a duplicate "".
        std::map<std::string, int> nodes;
        for (unsigned i = 0; i < scene.nNumNode; ++i) {
            const std::string name = scene.pNode[i].pszName ? scene.pNode[i].pszName : "";
            if (!nodes.emplace(name, int(i)).second) {
                gap(e.file, "node \"" + name + "\" appears twice");
            }
        }
        for (const std::string& n : e.nodes) {
            if (!nodes.count(n)) {
                gap(e.file, "no node \"" + n + "\"");
            }
        }
        for (const std::string& n : e.nodesWithMaterial) {
            auto it = nodes.find(n);
            // Nodes with an index below nNumMeshNode are taken as the mesh nodes. A name missing
            // from the scene is skipped here because it was reported above.
            if (it != nodes.end() && (unsigned(it->second) >= scene.nNumMeshNode ||
                                      scene.pNode[it->second].nIdxMaterial < 0)) {
                gap(e.file, "node \"" + n + "\" is not a mesh with a material");
            }
        }
        for (const auto& [child, parent] : e.parents) {
            auto c = nodes.find(child);
            auto p = nodes.find(parent);
            // The parent is compared by node index, so a node whose name is duplicated is judged
            // by its first occurrence.
            if (c != nodes.end() && p != nodes.end() &&
                scene.pNode[c->second].nIdxParent != p->second) {
                gap(e.file, "node \"" + child + "\" is not a child of \"" + parent + "\"");
            }
        }
        std::set<std::string> materials;
        for (unsigned i = 0; i < scene.nNumMaterial; ++i) {
            if (scene.pMaterial[i].pszName) {
                materials.insert(scene.pMaterial[i].pszName);
            }
        }
        for (const std::string& m : e.materials) {
            if (!materials.count(m)) {
                gap(e.file, "no material \"" + m + "\"");
            }
        }
        // Every texture in the scene is checked, not only those the manifest names, and each must
        // resolve through the packing list to an existing file.
        for (unsigned i = 0; i < scene.nNumTexture; ++i) {
            const std::string name = scene.pTexture[i].pszName ? scene.pTexture[i].pszName : "";
            const std::string file = packing.fileFor(name);
            if (!exists(file)) {
                gap(e.file, "texture \"" + name + "\" has no file \"" + file + "\"");
            }
        }
    }

    // Title and item keys of a menu file, checking its shape on the way.
    void checkMenu(const MenuEntry& e, std::set<std::string>& keys) {
        if (!exists(e.file)) {
            return;
        }
        // The loader flattens the XML into path keys. A parse that stops early makes the shape
        // checks meaningless, so they are skipped.
        DataLoader loader(path(e.file), platform::bounds::kXmlFile);
        const auto data = loader.createDictionaryWithResults();
        if (!loader.parsedToEnd()) {
            gap(e.file, "not well-formed XML");
            return;
        }
        // key(1, -1) is ".Menu.Title[1].Titletext" and key(1, 2) is
        // ".Menu.Title[1].Subtitlelevel1[2].Subtitlelevel1text".
        auto key = [](int t, int j) {
            std::string k = ".Menu.Title[" + std::to_string(t) + "]";
            return j < 0 ? k + ".Titletext"
                         : k + ".Subtitlelevel1[" + std::to_string(j) + "].Subtitlelevel1text";
        };
        int titles = 0;
        // Titles and items are counted up to the first missing index, so a gap in the numbering
        // ends the count there.
        while (data.count(key(titles, -1))) {
            keys.insert(data.at(key(titles, -1)));
            int items = 0;
            while (data.count(key(titles, items))) {
                keys.insert(data.at(key(titles, items)));
                ++items;
            }
            // Titles beyond the manifest's list get no item check and are caught only by the title
            // count below.
            if (titles < int(e.items.size()) && items != e.items[std::size_t(titles)]) {
                gap(e.file, "title " + std::to_string(titles) + " has " + std::to_string(items) +
                                " items, wants " + std::to_string(e.items[std::size_t(titles)]));
            }
            ++titles;
        }
        if (titles != int(e.items.size())) {
            gap(e.file,
                std::to_string(titles) + " titles, wants " + std::to_string(e.items.size()));
        }
        for (const auto& [k, v] : data) {
            // Every value whose key ends in "text" (Titletext, Subtitlelevel1text) must equal its
            // trimmed form.
            if (k.size() > 4 && (k.ends_with("text")) && v != trimmed(v)) {
                gap(e.file, "text of " + k + " has blanks at its ends");
            }
        }
    }

    // Strips space, tab, CR and LF from both ends. "  Go \n" gives b = 2 and last = 3, so
    // substr(2, 2) is "Go". An all-blank string gives "".
    static std::string trimmed(const std::string& s) {
        const auto b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) {
            return "";
        }
        return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
    }

    // Concatenates the format fields in order, so "%d of %@" gives "%d%@". Two texts match only if
    // they have the same fields in the same order, and "%%" counts as a field.
    static std::string formats(const std::string& s) {
        static const std::regex spec("%[-+ #0-9.]*(l|ll|h)?[dsifu@%]");
        std::string out;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), spec); it != std::sregex_iterator();
             ++it) {
            out += it->str();
        }
        return out;
    }

    void checkStrings(const BundleManifest& m, const std::set<std::string>& menuKeys) {
        std::map<std::string, Table> tables;
        for (const std::string& lang : m.languages) {
            const std::string file = lang + "/Localizable.strings";
            auto text = platform::readTextFile(path(file), platform::bounds::kStringsTable);
            if (!text) {
                continue;  // reported with the files
            }
            std::string why;
            // A table that fails to parse is reported with the parser's reason and then left out
            // of every comparison.
            auto table = platform::StringsTable::parse(*text, why);
            if (!table) {
                gap(file, why);
                continue;
            }
            tables[lang] = table->entries();
        }
        // Each parsed table must hold every manifest key and every menu text with a text that is
        // not blank.
        std::set<std::string> wanted(m.stringKeys.begin(), m.stringKeys.end());
        wanted.insert(menuKeys.begin(), menuKeys.end());
        for (const auto& [lang, table] : tables) {
            const std::string file = lang + "/Localizable.strings";
            for (const std::string& k : wanted) {
                auto it = table.find(k);
                if (it == table.end()) {
                    gap(file, "no key \"" + k + "\"");
                } else if (trimmed(it->second).empty()) {
                    gap(file, "key \"" + k + "\" has an empty text");
                }
            }
            // Each table is compared with every other one. Keys another table has but this one
            // lacks, and keys whose format fields differ, are reported against this table, so a
            // key missing from one of two tables is reported once, on that table.
            for (const auto& [other, otherTable] : tables) {
                for (const auto& [k, v] : otherTable) {
                    if (other != lang && !table.count(k)) {
                        gap(file, "no key \"" + k + "\" (the " + other + " table has it)");
                    } else if (other != lang && formats(v) != formats(table.at(k))) {
                        gap(file, "key \"" + k + "\" has other format fields than in " + other);
                    }
                }
            }
            // Only keys that are present are tested. An absent key is reported above only if it is
            // wanted, and an empty text passes because the pattern allows zero characters.
            for (const std::string& k : m.capitalsOnlyKeys) {
                auto it = table.find(k);
                if (it != table.end() &&
                    !std::regex_match(it->second, std::regex("[A-Z0-9 !+-]*"))) {
                    gap(file, "key \"" + k + "\" must be capitals, digits, blanks, !, + or -");
                }
            }
        }
    }

    void checkFontTable(const BundleManifest& m) {
        if (!exists("font.xml")) {
            return;
        }
        std::string why;
        // The special characters come back as UTF-32, which the required characters are compared
        // against after conversion from UTF-8.
        auto specials = readSpecialCharacters(path("font.xml"), &why);
        if (!specials) {
            gap("font.xml", why);
            return;
        }
        for (char32_t c : utf8ToUtf32(m.requiredSpecials)) {
            if (specials->find(c) == std::u32string::npos) {
                gap("font.xml", "does not list \"" + utf32ToUtf8(std::u32string(1, c)) + "\"");
            }
        }
        // The result font draws nothing for codes 128 and 182.
        for (std::size_t j : {std::size_t(0), std::size_t(54)}) {
            // Positions beyond the end of the list are not checked.
            if (j < specials->size() && (*specials)[j] >= 128) {
                gap("font.xml", "character " + std::to_string(j) + " is a real character");
            }
        }
    }

    void checkSprites(const AnuEntry& e) {
        // Unlike the other readers, this one reports a missing sprite file itself, since the
        // manifest's file list need not name it.
        auto bytes = platform::readFile(path(e.file), platform::bounds::kSpriteFile);
        if (!bytes) {
            gap(e.file, "missing");
            return;
        }
        M2DSpriteMotionTables t;
        std::string why;
        if (!M2DSpriteMotionFile::parse(bytes->data(), bytes->size(), t, why)) {
            gap(e.file, "refused by the reader: " + why);
            return;
        }
        std::vector<M2DSpriteImageSize> sizes;
        // Sizes are collected in the manifest's picture order, so they line up with the sprite
        // file's image indices.
        for (const std::string& picture : e.pictures) {
            const std::string file = path(packing.fileFor(picture));
            std::optional<platform::Image> image;
            if (auto bytes = platform::readFile(file, platform::bounds::kTexture)) {
                // The decoder by the file's first bytes: a JPEG starts FF D8.
                const bool jpeg = bytes->size() > 2 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8;
                image = jpeg ? platform::decodeJpeg(bytes->data(), bytes->size(), picture)
                             : platform::decodePng(bytes->data(), bytes->size(), file);
            }
            if (!image) {
                gap(e.file, "picture \"" + picture + "\" missing or not a PNG or JPEG");
                // The first picture that cannot be read ends the check, and the image and frame
                // checks are skipped.
                return;
            }
            sizes.push_back({image->width, image->height});
        }
        // checkImages returns an empty string when the sizes fit the tables.
        if (std::string bad = M2DSpriteMotionFile::checkImages(t, sizes); !bad.empty()) {
            gap(e.file, bad);
        }
        if (t.animationCount() < e.animations) {
            gap(e.file, std::to_string(t.animationCount()) + " animations, wants " +
                            std::to_string(e.animations));
            // Frame checks are skipped when animations are missing, because frames(a) reads
            // entries 2a and 2a + 1 of animationTable.
            return;
        }
        // animationTable holds a first and a last row for each animation, inclusive: rows 4 and 9
        // give 6 frames.
        auto frames = [&](int a) {
            return t.animationTable[std::size_t(2 * a + 1)] - t.animationTable[std::size_t(2 * a)] +
                   1;
        };
        for (const auto& [a, n] : e.frames) {
            if (frames(a) < n) {
                gap(e.file, "animation " + std::to_string(a) + " has " + std::to_string(frames(a)) +
                                " frames, wants " + std::to_string(n));
            }
        }
        for (const auto& [a, list] : e.hitFrames) {
            for (int f : list) {
                if (f >= frames(a)) {
                    // The frame-count check above already reports this frame when the animation is
                    // too short.
                    continue;  // reported as too few frames
                }
                // animationFrameTable has 4 entries per row, with the frame number first. For an
                // animation starting at row 10, frame f = 2 reads entry 4 × 12 = 48.
                const int frame = t.animationFrameTable[std::size_t(
                    4 * (t.animationTable[std::size_t(2 * a)] + f))];
                bool hit = false;
                // frameClipRangeTable gives each frame a half-open range into frameClipTable of 4
                // entries per clip, whose fourth entry holds the kind. A range of 8..16 covers two
                // clips, with kinds at entries 11 and 15.
                for (int p = t.frameClipRangeTable[std::size_t(2 * frame)];
                     p < t.frameClipRangeTable[std::size_t(2 * frame + 1)]; p += 4) {
                    hit = hit ||
                          M2DSpriteMotionFile::clipKind(t.frameClipTable[std::size_t(p + 3)]) ==
                              M2DSpriteMotionFile::ClipKind::HitArea;
                }
                if (!hit) {
                    gap(e.file, "animation " + std::to_string(a) + " frame " + std::to_string(f) +
                                    " has no hit area");
                }
            }
        }
    }

    void checkFonts(const BundleManifest& m) {
        for (const FontEntry& f : m.fonts) {
            if (!exists(f.picture)) {
                gap(f.picture, "missing");
                continue;
            }
            // Font pictures are read as PNG only, and each must be at least the manifest's width
            // and height.
            auto image = platform::readPng(path(f.picture));
            if (!image) {
                gap(f.picture, "not a PNG picture");
            } else if (image->width < f.minWidth || image->height < f.minHeight) {
                gap(f.picture, "smaller than " + std::to_string(f.minWidth) + " x " +
                                   std::to_string(f.minHeight));
            }
        }
    }

    void checkData() {
        // Each data file is checked only when it can be read, and its absence is left to the file
        // list. Info.plist must give CFBundleVersion a value whose string() is not null.
        if (auto bytes = platform::readFile(path("Info.plist"), platform::bounds::kInfoPlist)) {
            auto info = RMSManager::dictionaryFromPropertyList(bytes->data(), bytes->size());
            const auto* version = info && info->count("CFBundleVersion")
                                      ? info->at("CFBundleVersion").string()
                                      : nullptr;
            if (!version) {
                gap("Info.plist", "no CFBundleVersion text");
            }
        }
        if (auto bytes =
                platform::readFile(path("RMS.txt"), platform::bounds::kDefaultRecordStore)) {
            if (!RMSManager::dictionaryFromPropertyList(bytes->data(), bytes->size())) {
                gap("RMS.txt", "not a property-list dictionary");
            }
        }
        if (exists("backgroundMusic.xml")) {
            DataLoader music(path("backgroundMusic.xml"), platform::bounds::kXmlFile);
            const auto data = music.createDictionaryWithResults();
            int tracks = 0;
            // Tracks are counted until an index has neither Name nor Path. A track with only one
            // of them is reported, and counting goes on.
            for (;; ++tracks) {
                const std::string k = ".Music.Track[" + std::to_string(tracks) + "]";
                const bool name = data.count(k + ".Name"), file = data.count(k + ".Path");
                if (!name && !file) {
                    break;
                }
                if (!name || !file) {
                    gap("backgroundMusic.xml",
                        "track " + std::to_string(tracks) + " needs both a Name and a Path");
                }
            }
            if (tracks == 0) {
                gap("backgroundMusic.xml", "no track");
            }
        }
        if (exists("carinfo_0.xml")) {
            DataLoader car(path("carinfo_0.xml"), platform::bounds::kXmlFile);
            const auto data = car.createDictionaryWithResults();
            // Each field may sit at any depth, as long as some key ends in ".car.<field>".
            for (const char* field : {"id", "profile_name", "acceleration", "top_speed",
                                      "turning_sensitive", "color"}) {
                bool found = false;
                for (const auto& [k, v] : data) {
                    found = found || k.ends_with(std::string(".car.") + field);
                }
                if (!found) {
                    gap("carinfo_0.xml", std::string("no car element \"") + field + "\"");
                }
            }
        }
    }
};

}  // namespace

std::vector<std::string> validateBundle(const std::string& dir, const BundleManifest& manifest) {
    Checker c;
    c.dir = dir;
    // Without the packing list, the checks below use a default PackingList for texture lookups.
    if (auto list =
            platform::readTextFile(dir + "/PNGpackinglist.txt", platform::bounds::kPackingList)) {
        c.packing = PackingList::parse(*list);
    }
    for (const std::string& f : manifest.files) {
        if (!c.exists(f)) {
            c.gap(f, "missing");
        }
    }
    // Missing menus are reported here because checkMenu returns quietly on them.
    for (const MenuEntry& e : manifest.menus) {
        if (!c.exists(e.file)) {
            c.gap(e.file, "missing");
        }
    }
    for (const PodEntry& e : manifest.models) {
        c.checkModel(e);
    }
    std::set<std::string> menuKeys;
    // Menu texts are gathered before checkStrings, which needs them as required keys.
    for (const MenuEntry& e : manifest.menus) {
        c.checkMenu(e, menuKeys);
    }
    c.checkFontTable(manifest);
    c.checkStrings(manifest, menuKeys);
    c.checkFonts(manifest);
    for (const AnuEntry& e : manifest.sprites) {
        c.checkSprites(e);
    }
    c.checkData();
    // The required-file gaps come last, after all manifest checks.
    for (std::string& g : checkRequiredFiles(dir)) {
        c.gaps.push_back(std::move(g));
    }
    return c.gaps;
}

}  // namespace bundle
