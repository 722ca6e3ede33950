#include "game/canvas/SaveRecovery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine2d/M2DImageExporter.h"
#include "kit/DataLoader.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"

namespace saverecovery {

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A counter as the game writes it: 1 or more, no leading zero.
bool isCounter(std::string_view text) {
    return allDigits(text) && text.size() <= 9 && text[0] != '0';
}

constexpr std::string_view kCarPrefix = "carImage";
constexpr std::string_view kDeleting = ".jpg.deleting";

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

bool listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Pictures in the order they were taken: artwork by time then counter, cars by number.
std::tuple<bool, std::string, long> order(const std::string& name) {
    if (isCapturedCarName(name)) {
        return {true, "", std::stol(name.substr(kCarPrefix.size()))};
    }
    const std::string base = name.substr(0, 13);
    return {false, base, name.size() > 13 ? std::stol(name.substr(14)) : 0};
}

bool decodable(const std::string& path, const std::string& name) {
    const auto bytes = platform::readFile(path);
    return bytes && platform::decodeJpeg(bytes->data(), bytes->size(), name).has_value();
}

enum class IndexState { Read, Unreachable, Damaged, NotAnIndex };

// The index as it stands (a missing one is empty). Unreachable: it cannot be opened (left
// alone); damaged: it opens but does not parse whole (empty, cut short, not XML); not an index:
// a whole document of another kind stands in its place.
IndexState readIndex(const std::string& index, std::vector<std::string>& artworks,
                     std::vector<std::string>& cars) {
    const auto path = XmlRWer::getPathFromDomainFile(index);
    if (!path) {
        return IndexState::Unreachable;
    }
    if (platform::pathExists(*path)) {
        if (!platform::readFile(*path)) {
            debuglog("saves: gallery index " + *path + " cannot be opened; no picture adopted");
            return IndexState::Unreachable;
        }
        const DataLoader loader(*path);
        if (!loader.parsedToEnd()) {
            return IndexState::Damaged;
        }
        if (!XmlRWer::isGalleryIndex(loader.createDictionaryWithResults())) {
            return IndexState::NotAnIndex;
        }
    }
    artworks = XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(index, "Artwork");
    cars = XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(index, "Captured Car");
    return IndexState::Read;
}

// The album copy of an adopted picture, upright as the save makes it: artwork is kept in the
// documents folder turned a right angle anticlockwise, a captured car as it is. It takes a free
// name in the album ("<name>.jpg", else "<name> (2).jpg", ...), never one that is taken.
bool copyToAlbum(const std::string& name, const std::string& albumDir) {
    const auto bytes = platform::readFile(platform::documentsDir() + "/" + name + ".jpg");
    const auto image =
        bytes ? platform::decodeJpeg(bytes->data(), bytes->size(), name + ".jpg") : std::nullopt;
    if (!image) {
        return false;
    }
    // The exporter takes pixels as read back from GL: rows from the bottom up.
    const bool turned = isArtworkName(name);
    const int w = turned ? image->height : image->width;
    const int h = turned ? image->width : image->height;
    std::vector<std::uint8_t> buffer(std::size_t(w) * std::size_t(h) * 4);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const std::uint8_t* p = turned ? image->at(r, c) : image->at(c, h - 1 - r);
            std::copy(p, p + 4, &buffer[(std::size_t(r) * std::size_t(w) + std::size_t(c)) * 4]);
        }
    }
    const auto exporter = M2DImageExporter::initWithDataWithWidthWithHeight(buffer.data(), w, h);
    return exporter && exporter->renderToPhotoAlbumAs(name, albumDir);
}

// The album copies of adopted pictures. A picture has its own copy when the album holds one of
// its name ("<name>.jpg" or a numbered "<name> (N).jpg") written no earlier than the picture
// itself: the save and the recovery both write the copy after the picture. A copy of the same
// name from before is an older picture's (car names are used again after a gallery delete, and
// album copies outlive it).
class AlbumCopies {
  public:
    explicit AlbumCopies(std::string albumDir) : m_dir(std::move(albumDir)) {
        std::error_code ec;
        std::filesystem::directory_iterator it(m_dir, ec);
        for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code fileError;
            if (!it->is_regular_file(fileError) || it->path().extension() != ".jpg") {
                continue;
            }
            const auto time = it->last_write_time(fileError);
            if (fileError) {
                continue;
            }
            std::string stem = it->path().stem().string();
            if (const auto open = stem.rfind(" (");
                open != std::string::npos && stem.back() == ')' &&
                isCounter(std::string_view(stem).substr(open + 2, stem.size() - open - 3))) {
                stem.resize(open);
            }
            auto [at, added] = m_newest.emplace(stem, time);
            if (!added && at->second < time) {
                at->second = time;
            }
        }
    }

    // Makes the picture's album copy unless the album holds it already; logs and reports it.
    void give(const std::string& name, Report& report) {
        if (m_dir.empty() || hasOwnCopy(name)) {
            return;
        }
        if (copyToAlbum(name, m_dir)) {
            debuglog("saves: " + name + ".jpg copied to the photo album " + m_dir +
                     ": its save did not finish");
            report.albumCopies.push_back(name);
        } else {
            debuglog("saves: " + name + ".jpg could not be copied to the photo album " + m_dir);
        }
    }

  private:
    bool hasOwnCopy(const std::string& name) const {
        const auto copy = m_newest.find(name);
        if (copy == m_newest.end()) {
            return false;
        }
        std::error_code ec;
        const auto written =
            std::filesystem::last_write_time(platform::documentsDir() + "/" + name + ".jpg", ec);
        // A little slack for an album on a file system that keeps coarse times.
        return !ec && copy->second >= written - std::chrono::seconds(2);
    }

    std::string m_dir;
    std::map<std::string, std::filesystem::file_time_type> m_newest;
};

// A damaged index is kept aside and written anew from the whole pictures of our names. Each
// picture the damaged text does not name (its save never reached the index) first gets its album
// copy: a start killed on the way finds the index still damaged and does the rest.
void rebuildIndex(const std::string& index, IndexState state,
                  const std::vector<std::string>& pictures, AlbumCopies& album, Report& report) {
    const std::string path = *XmlRWer::getPathFromDomainFile(index);
    const std::string dir = platform::documentsDir();
    const auto damaged = platform::readFile(path);
    const std::string text = damaged ? std::string(damaged->begin(), damaged->end()) : "";
    std::vector<std::string> artworks, cars;
    for (const std::string& name : pictures) {
        if (!decodable(dir + "/" + name + ".jpg", name + ".jpg")) {
            debuglog("saves: " + name + ".jpg is not a whole picture; not added to the gallery");
            continue;
        }
        if (text.find(">" + name + "<") == std::string::npos) {
            album.give(name, report);
        }
        (isCapturedCarName(name) ? cars : artworks).push_back(name);
    }
    const std::string was =
        state == IndexState::NotAnIndex ? " was no gallery index" : " was unreadable";
    const auto aside = XmlRWer::moveIndexAside(path);
    if (!aside) {
        debuglog("saves: gallery index " + path + was + " and cannot be moved aside (" +
                 std::strerror(errno) + "); not rebuilt");
        return;
    }
    const std::string rebuilt =
        XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&artworks, &cars);
    if (!platform::writeFileAtomically(path, rebuilt)) {
        debuglog("saves: gallery index " + path + was + " (kept as " + *aside +
                 ") and could not be rebuilt");
        return;
    }
    debuglog(
        "saves: gallery index " + path + was + " (kept as " + *aside +
        "); rebuilt from the pictures in the documents folder: " + std::to_string(artworks.size()) +
        " artworks, " + std::to_string(cars.size()) + " captured cars");
    for (const auto* list : {&artworks, &cars}) {
        report.adopted.insert(report.adopted.end(), list->begin(), list->end());
    }
    report.rebuilt = true;
}

}  // namespace

bool isArtworkName(const std::string& name) {
    // "%y%m%d_%H%M%S", then "_N" for a second picture in the same second.
    if (name.size() < 13 || !allDigits(std::string_view(name).substr(0, 6)) || name[6] != '_' ||
        !allDigits(std::string_view(name).substr(7, 6))) {
        return false;
    }
    return name.size() == 13 || (name[13] == '_' && isCounter(std::string_view(name).substr(14)));
}

bool isCapturedCarName(const std::string& name) {
    return name.size() > kCarPrefix.size() && name.compare(0, kCarPrefix.size(), kCarPrefix) == 0 &&
           isCounter(std::string_view(name).substr(kCarPrefix.size()));
}

Report recoverInterruptedSaves(const std::string& galleryIndex, const std::string& photoAlbumDir) {
    Report report;
    if (!photoAlbumDir.empty()) {
        report.removed = platform::removeInterruptedWrites(photoAlbumDir);
        for (const std::string& name : report.removed) {
            debuglog("saves: removed " + name + " in " + photoAlbumDir +
                     ", left by an interrupted save");
        }
    }
    std::vector<std::string> artworks, cars;
    const IndexState state = readIndex(galleryIndex, artworks, cars);
    if (state == IndexState::Unreachable) {
        return report;
    }
    const bool rebuild = state == IndexState::Damaged || state == IndexState::NotAnIndex;
    const std::string dir = platform::documentsDir();
    std::vector<std::string> orphans;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        std::error_code kindError;
        if (!entry.is_regular_file(kindError) || entry.is_symlink(kindError)) {
            continue;
        }
        const std::string file = entry.path().filename().string();
        if (file.size() > 1 && file[0] == '.' && endsWith(file, kDeleting)) {
            // A delete moves the picture aside, rewrites the index, then removes the picture.
            // Without a readable index there is no telling how far it got: the picture stays.
            const std::string name = file.substr(1, file.size() - 1 - kDeleting.size());
            const std::string picture = dir + "/" + name + ".jpg";
            const std::string aside = entry.path().string();
            if (!rebuild && !listed(artworks, name) && !listed(cars, name)) {
                if (std::remove(aside.c_str()) != 0) {
                    debuglog("saves: " + aside + " cannot be removed (" + std::strerror(errno) +
                             ")");
                }
            } else if (!platform::pathExists(picture) &&
                       std::rename(aside.c_str(), picture.c_str()) == 0) {
                debuglog("saves: " + name + ".jpg put back: its delete did not finish");
                report.restored.push_back(name);
                if (rebuild && (isArtworkName(name) || isCapturedCarName(name))) {
                    orphans.push_back(name);
                }
            }
            continue;
        }
        if (!endsWith(file, ".jpg")) {
            continue;
        }
        const std::string name = file.substr(0, file.size() - 4);
        if ((isArtworkName(name) || isCapturedCarName(name)) && !listed(artworks, name) &&
            !listed(cars, name)) {
            orphans.push_back(name);
        }
    }
    std::sort(orphans.begin(), orphans.end(),
              [](const std::string& a, const std::string& b) { return order(a) < order(b); });
    // A picture put back above may be listed again by the folder walk.
    orphans.erase(std::unique(orphans.begin(), orphans.end()), orphans.end());
    AlbumCopies album(photoAlbumDir);
    if (rebuild) {
        rebuildIndex(galleryIndex, state, orphans, album, report);
        return report;
    }
    // As a save: the album copy before the index entry, so that a start killed between the two
    // finds the picture unlisted again, with its copy.
    for (const std::string& name : orphans) {
        if (!decodable(dir + "/" + name + ".jpg", name + ".jpg")) {
            debuglog("saves: " + name + ".jpg is not a whole picture; not added to the gallery");
            continue;
        }
        album.give(name, report);
        const bool added =
            isCapturedCarName(name)
                ? XmlRWer::writeCapturedCarNameToXMLWithAddFileName(galleryIndex, name)
                : XmlRWer::writeArtWorkNameToXMLWithAddFileName(galleryIndex, name);
        if (!added) {
            debuglog("saves: " + name + ".jpg could not be added to the gallery");
            break;
        }
        debuglog("saves: " + name + ".jpg added to the gallery: its save did not finish");
        report.adopted.push_back(name);
    }
    return report;
}

bool addToGallery(const std::string& galleryIndex, const std::string& name, bool capturedCar) {
    const XmlRWer::IndexAdd added = XmlRWer::addNameToIndex(galleryIndex, name, capturedCar);
    if (added != XmlRWer::IndexAdd::Damaged) {
        return added == XmlRWer::IndexAdd::Added;
    }
    debuglog("saves: gallery index " + galleryIndex + " found unreadable while adding " + name +
             ".jpg; rebuilding it from the pictures now");
    recoverInterruptedSaves(galleryIndex, "");
    const auto listedNow = XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(
        galleryIndex, capturedCar ? "Captured Car" : "Artwork");
    if (!listed(listedNow, name)) {
        debuglog("saves: " + name + ".jpg is not in the rebuilt gallery index");
        return false;
    }
    return true;
}

std::string missedCopies(bool album, bool indexed, const std::string& galleryIndex) {
    std::string text = album ? "" : "not copied to the photo album";
    if (!indexed) {
        text += (album ? "" : " and ") + std::string("not added to ") + galleryIndex;
    }
    return text;
}

}  // namespace saverecovery
