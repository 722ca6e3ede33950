#include "game/canvas/SaveRecovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "engine2d/M2DImageExporter.h"
#include "kit/DataLoader.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"
#include "platform/SetAside.h"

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

bool isOurName(const std::string& name) {
    return isArtworkName(name) || isCapturedCarName(name);
}

constexpr std::string_view kCarPrefix = "carImage";
constexpr std::string_view kDeleting = ".jpg.deleting";
constexpr std::string_view kSaving = ".jpg.saving";

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// Pictures in the order they were taken: artwork by time then counter, cars by number.
std::tuple<bool, std::string, long> order(const std::string& name) {
    if (isCapturedCarName(name)) {
        return {true, "", std::stol(name.substr(kCarPrefix.size()))};
    }
    const std::string base = name.substr(0, 13);
    return {false, base, name.size() > 13 ? std::stol(name.substr(14)) : 0};
}

void sortByOrder(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return order(a) < order(b); });
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

bool decodable(const std::string& path, const std::string& name) {
    const auto bytes = platform::readFile(path, platform::bounds::kGalleryPicture);
    return bytes && platform::decodeJpeg(bytes->data(), bytes->size(), name).has_value();
}

std::mutex g_hookMutex;
std::function<void(SaveStep)> g_stepHook;

void stepTaken(SaveStep step) {
    std::function<void(SaveStep)> hook;
    {
        const std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_stepHook;
    }
    if (hook) {
        hook(step);
    }
}

// A save's record: ".NAME.jpg.saving" holding "picture NAME\nalbum PATH\n" (PATH empty when the
// save had no album file to write), then "copied\n" once the album copy is written.
constexpr std::string_view kCopied = "\ncopied";

std::string recordText(const std::string& name, const std::string& albumFile, bool copied) {
    return "picture " + name + "\nalbum " + albumFile + (copied ? std::string(kCopied) : "") +
           "\n";
}

// The path made absolute and plain (no "//", "." or "..", no "/" at the end), as a record names
// its album file; none when it cannot be made absolute.
std::optional<std::string> plainAbsolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path plain = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec) {
        return std::nullopt;
    }
    if (!plain.has_filename() && plain.has_relative_path()) {
        plain = plain.parent_path();
    }
    return plain.string();
}

// The same folder under two names, a link on the way to either or both: the folders are compared
// where both are there; where neither is yet, their parents are, with the same name below.
bool sameFolder(std::filesystem::path a, std::filesystem::path b) {
    for (;;) {
        if (a == b) {
            return true;
        }
        struct stat first;
        struct stat second;
        const bool hasFirst = ::stat(a.c_str(), &first) == 0;
        const bool hasSecond = ::stat(b.c_str(), &second) == 0;
        if (hasFirst || hasSecond) {
            return hasFirst && hasSecond && S_ISDIR(first.st_mode) && S_ISDIR(second.st_mode) &&
                   first.st_dev == second.st_dev && first.st_ino == second.st_ino;
        }
        if (a.filename() != b.filename() || a.parent_path() == a || b.parent_path() == b) {
            return false;
        }
        a = a.parent_path();
        b = b.parent_path();
    }
}

// The album file a record may name for that picture: "<name>.jpg" or "<name> (N).jpg", as the
// album's free names go, right in the album folder in use (a plain absolute path).
bool isAlbumFileFor(const std::string& path, const std::string& name) {
    const std::filesystem::path file(path);
    if (!file.is_absolute() || file.lexically_normal() != file || !file.has_parent_path()) {
        return false;
    }
    const std::string base = file.filename().string();
    if (base == name + ".jpg") {
        return true;
    }
    const std::string head = name + " (";
    return base.size() > head.size() + 5 && base.compare(0, head.size(), head) == 0 &&
           endsWith(base, ").jpg") &&
           isCounter(std::string_view(base).substr(head.size(), base.size() - head.size() - 5));
}

struct Record {
    std::string path;       // the record file
    std::string name;       // the picture
    std::string albumFile;  // where its album copy goes; empty: none
    bool copied = false;    // the save wrote that copy
};

// The record at that path for the picture its file name gives, its album file in that album
// folder (plain and absolute; none: no album in use), or why it cannot be read.
std::optional<Record> readRecord(const std::string& path, const std::string& name,
                                 const std::optional<std::string>& albumDir, std::string& why) {
    platform::ReadFailure failure;
    const auto text = platform::readTextFile(path, platform::bounds::kSavingRecord, &failure);
    if (!text) {
        why = "it cannot be read (" + failure.reason + ")";
        return std::nullopt;
    }
    const std::string picture = "picture " + name + "\n";
    const std::string album = "album ";
    if (!isOurName(name) || text->compare(0, picture.size(), picture) != 0 ||
        text->compare(picture.size(), album.size(), album) != 0 || text->back() != '\n') {
        why = "it does not name its picture and album file";
        return std::nullopt;
    }
    Record record{path, name, text->substr(picture.size() + album.size())};
    record.albumFile.pop_back();
    record.copied = endsWith(record.albumFile, kCopied);
    if (record.copied) {
        record.albumFile.resize(record.albumFile.size() - kCopied.size());
    }
    if (record.albumFile.empty()) {
        return record;
    }
    if (!isAlbumFileFor(record.albumFile, name)) {
        why = "it names no album file of that picture";
        return std::nullopt;
    }
    if (!albumDir ||
        !sameFolder(std::filesystem::path(record.albumFile).parent_path(), *albumDir)) {
        why = "its album file is not in the photo album in use (" + albumDir.value_or("none") +
              ")";
        return std::nullopt;
    }
    // Named as the album in use is named, also when the record reached it through a link.
    record.albumFile =
        *albumDir + "/" + std::filesystem::path(record.albumFile).filename().string();
    return record;
}

// The record says its album copy is written: a start does not write it again, also when the
// player has deleted it since.
void markCopied(const std::string& path, const std::string& name, const std::string& albumFile) {
    if (!platform::writeFileAtomically(path, recordText(name, albumFile, true))) {
        debuglog("saves: the save record " + path + " cannot be updated (" +
                 std::strerror(errno) + ")");
    }
}

void removeRecord(const std::string& path) {
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        debuglog("saves: the save record " + path + " cannot be removed (" + std::strerror(errno) +
                 ")");
    }
}

// The album copy of a picture, upright as the save makes it: artwork is kept in the documents
// folder turned a right angle anticlockwise, a captured car as it is.
bool copyToAlbum(const std::string& name, const std::string& albumFile) {
    const auto bytes = platform::readFile(platform::documentsDir() + "/" + name + ".jpg",
                                          platform::bounds::kGalleryPicture);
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
    return exporter && exporter->renderToPhotoAlbumFile(albumFile);
}

enum class IndexState { Read, Missing, Unreachable, Damaged, NotAnIndex, Stopped };

// The index as it stands, read once. Unreachable: it cannot be opened (left alone); damaged: it
// opens but does not parse whole (empty, cut short, not XML); not an index: a whole document of
// another kind stands in its place.
IndexState readIndex(const std::string& path, std::vector<std::string>& artworks,
                     std::vector<std::string>& cars) {
    if (!platform::pathExists(path)) {
        return IndexState::Missing;
    }
    if (const auto failure = platform::readFileFailure(path, platform::bounds::kGalleryIndex)) {
        if (failure->kind == platform::ReadFailure::Kind::TooLarge) {
            debuglog("saves: gallery index " + path + " is damaged (" + failure->reason + ")");
            return IndexState::Damaged;
        }
        debuglog("saves: gallery index " + path + " cannot be opened (" + failure->reason +
                 "); no picture adopted");
        return IndexState::Unreachable;
    }
    const DataLoader loader(path, platform::bounds::kGalleryIndex);
    if (loader.stoppedByQuit()) {
        return IndexState::Stopped;
    }
    if (!loader.parsedToEnd()) {
        return IndexState::Damaged;
    }
    const auto data = loader.createDictionaryWithResults();
    if (!XmlRWer::isGalleryIndex(data)) {
        return IndexState::NotAnIndex;
    }
    artworks = XmlRWer::itemsOfIndexData(data, "Artwork");
    cars = XmlRWer::itemsOfIndexData(data, "Captured Car");
    return IndexState::Read;
}

// What the documents folder holds, read in one walk.
struct Folder {
    bool whole = false;                    // the walk saw every entry
    std::unordered_set<std::string> jpgs;  // names of every "*.jpg" entry, without ".jpg"
    std::vector<std::string> pictures;     // regular files of our names, without ".jpg"
    std::vector<std::string> deleting;     // ".NAME.jpg.deleting" files
    std::vector<std::string> records;      // ".NAME.jpg.saving" files
};

Folder walk(const std::string& dir) {
    Folder folder;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        const std::string file = entry.path().filename().string();
        if (endsWith(file, ".jpg")) {
            const std::string name = file.substr(0, file.size() - 4);
            folder.jpgs.insert(name);
            std::error_code kindError;
            if (isOurName(name) && entry.is_regular_file(kindError) &&
                !entry.is_symlink(kindError)) {
                folder.pictures.push_back(name);
            }
        } else if (file.size() > 1 && file[0] == '.' && endsWith(file, kDeleting)) {
            folder.deleting.push_back(file);
        } else if (file.size() > 1 && file[0] == '.' && endsWith(file, kSaving)) {
            folder.records.push_back(file);
        }
    }
    folder.whole = !ec;
    if (ec) {
        debuglog("saves: the documents folder " + dir + " cannot be looked through (" +
                 ec.message() + "); no index entry dropped");
    }
    return folder;
}

// A delete moves the picture aside, rewrites the index, then removes the picture. Without an
// index to tell how far it got, the picture stays.
void finishDeletes(const std::string& dir, Folder& folder, bool noIndex,
                   const std::unordered_set<std::string>& listed, Report& report) {
    for (const std::string& file : folder.deleting) {
        const std::string name = file.substr(1, file.size() - 1 - kDeleting.size());
        const std::string picture = dir + "/" + name + ".jpg";
        const std::string aside = dir + "/" + file;
        if (!noIndex && !listed.contains(name)) {
            if (std::remove(aside.c_str()) != 0) {
                debuglog("saves: " + aside + " cannot be removed (" + std::strerror(errno) + ")");
            }
        } else if (platform::renameNoReplace(aside, picture)) {
            debuglog("saves: " + name + ".jpg put back: its delete did not finish");
            report.restored.push_back(name);
            folder.jpgs.insert(name);
            if (isOurName(name)) {
                folder.pictures.push_back(name);
            }
        }
    }
}

// The records of saves cut short whose picture is there and whole. The others are done with:
// removed, a damaged one with a log line (its picture, if any, is then one no record names).
std::vector<Record> pendingSaves(const std::string& dir, const Folder& folder,
                                 const std::optional<std::string>& albumDir) {
    std::vector<Record> pending;
    for (const std::string& file : folder.records) {
        const std::string name = file.substr(1, file.size() - 1 - kSaving.size());
        const std::string path = dir + "/" + file;
        std::string why;
        auto record = readRecord(path, name, albumDir, why);
        if (!record) {
            debuglog("saves: the save record " + path + " is damaged: " + why + "; removed");
            removeRecord(path);
            continue;
        }
        if (!folder.jpgs.contains(name)) {
            // Cut short before its picture was written: nothing was saved.
            removeRecord(path);
            continue;
        }
        if (!decodable(dir + "/" + name + ".jpg", name + ".jpg")) {
            debuglog("saves: " + name + ".jpg is not a whole picture; not added to the gallery");
            removeRecord(path);
            continue;
        }
        pending.push_back(std::move(*record));
    }
    return pending;
}

Report recover(const std::string& galleryIndex, const std::string& photoAlbumDir,
               bool finishRecords) {
    Report report;
    if (!photoAlbumDir.empty()) {
        report.removed = platform::removeInterruptedWrites(photoAlbumDir);
        for (const std::string& name : report.removed) {
            debuglog("saves: removed " + name + " in " + photoAlbumDir +
                     ", left by an interrupted save");
        }
    }
    const auto indexPath = XmlRWer::getPathFromDomainFile(galleryIndex);
    if (!indexPath) {
        return report;
    }
    const std::string path = *indexPath;
    std::vector<std::string> lists[2];  // artworks, captured cars
    const IndexState state = readIndex(path, lists[0], lists[1]);
    if (state == IndexState::Unreachable) {
        return report;
    }
    if (state == IndexState::Stopped || platform::quitRequested()) {
        // Nothing is mended on the way out: the next start does it.
        debuglog("saves: the run is ending; the gallery index " + path + " is left as it is");
        return report;
    }
    const bool rebuild = state == IndexState::Damaged || state == IndexState::NotAnIndex;
    const std::string dir = platform::documentsDir();
    std::unordered_set<std::string> listed;
    for (const auto& list : lists) {
        listed.insert(list.begin(), list.end());
    }
    Folder folder = walk(dir);
    finishDeletes(dir, folder, state != IndexState::Read, listed, report);
    const std::optional<std::string> albumDir =
        photoAlbumDir.empty() ? std::nullopt : plainAbsolute(photoAlbumDir);
    const std::vector<Record> pending =
        finishRecords ? pendingSaves(dir, folder, albumDir) : std::vector<Record>{};
    std::unordered_set<std::string> recorded;
    for (const Record& record : pending) {
        recorded.insert(record.name);
    }

    // As a save: the album copy first, then the index entry, then the record goes. Whether the
    // copy was made is told by the record, else by the file it names. A copy that cannot be
    // made keeps its record for the next start.
    std::unordered_set<std::string> copyMissed;
    for (const Record& record : pending) {
        if (record.albumFile.empty() || record.copied || platform::pathExists(record.albumFile)) {
            continue;
        }
        if (copyToAlbum(record.name, record.albumFile)) {
            markCopied(record.path, record.name, record.albumFile);
            debuglog("saves: " + record.name + ".jpg copied to the photo album as " +
                     record.albumFile + ": its save did not finish");
            report.albumCopies.push_back(record.name);
        } else {
            debuglog("saves: " + record.name + ".jpg could not be copied to the photo album as " +
                     record.albumFile + "; tried again at the next start");
            copyMissed.insert(record.name);
        }
    }

    // The pictures the index is to list that it does not.
    std::vector<std::string> unlisted;
    for (const std::string& name : folder.pictures) {
        if (rebuild || !listed.contains(name)) {
            unlisted.push_back(name);
        }
    }
    sortByOrder(unlisted);
    std::vector<std::string> added[2];
    for (const std::string& name : unlisted) {
        if (!recorded.contains(name) && !decodable(dir + "/" + name + ".jpg", name + ".jpg")) {
            debuglog("saves: " + name + ".jpg is not a whole picture; not added to the gallery");
            continue;
        }
        added[isCapturedCarName(name) ? 1 : 0].push_back(name);
    }

    std::size_t dropped = 0;
    if (!rebuild && folder.whole) {
        for (auto& list : lists) {
            const auto gone = std::remove_if(list.begin(), list.end(), [&folder](const auto& n) {
                return !folder.jpgs.contains(n);
            });
            dropped += std::size_t(list.end() - gone);
            list.erase(gone, list.end());
        }
    }
    const bool addsAny = !added[0].empty() || !added[1].empty();
    if (rebuild) {
        const std::string was =
            state == IndexState::NotAnIndex ? " was no gallery index" : " was unreadable";
        const platform::SetAside aside = platform::setAside(path);
        if (!aside.path) {
            debuglog("saves: gallery index " + path + was + " and cannot be set aside (" +
                     aside.reason + "); kept as it is, not rebuilt");
            return report;
        }
        if (!platform::writeFileAtomically(
                path, XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(
                          &added[0], &added[1]))) {
            debuglog("saves: gallery index " + path + was + " (kept as " + *aside.path +
                     ") and could not be rebuilt");
            return report;
        }
        debuglog("saves: gallery index " + path + was + " (kept as " + *aside.path +
                 "); rebuilt from the pictures in the documents folder: " +
                 std::to_string(added[0].size()) + " artworks, " + std::to_string(added[1].size()) +
                 " captured cars");
        report.rebuilt = true;
    } else if (addsAny || dropped > 0) {
        for (int t = 0; t < 2; ++t) {
            lists[t].insert(lists[t].end(), added[t].begin(), added[t].end());
        }
        if (!platform::writeFileAtomically(
                path, XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(
                          &lists[0], &lists[1]))) {
            debuglog("saves: gallery index " + path + " could not be written; " +
                     std::to_string(added[0].size() + added[1].size()) + " pictures not added");
            return report;
        }
        if (dropped > 0) {
            debuglog("saves: gallery index " + path + " listed " + std::to_string(dropped) +
                     " pictures that are gone; their entries are dropped");
        }
        for (const auto& list : added) {
            for (const std::string& name : list) {
                debuglog("saves: " + name + ".jpg added to the gallery" +
                         (recorded.contains(name) ? ": its save did not finish"
                                                  : ": the index did not list it"));
            }
        }
    }
    report.dropped = dropped;
    for (const auto& list : added) {
        report.adopted.insert(report.adopted.end(), list.begin(), list.end());
    }
    for (const Record& record : pending) {
        if (!copyMissed.contains(record.name)) {
            removeRecord(record.path);
            report.finished.push_back(record.name);
        }
    }
    return report;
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
    return recover(galleryIndex, photoAlbumDir, true);
}

void setSaveStepHook(std::function<void(SaveStep)> hook) {
    const std::lock_guard<std::mutex> lock(g_hookMutex);
    g_stepHook = std::move(hook);
}

SaveResult savePicture(const std::string& galleryIndex, const std::string& photoAlbumDir,
                       const std::string& name, bool capturedCar,
                       const std::function<bool()>& writePicture,
                       const std::function<bool(const std::string& albumFile)>& writeAlbumCopy) {
    SaveResult result;
    stepTaken(SaveStep::Started);
    const auto record = platform::documentsPath("." + name + std::string(kSaving));
    if (!record) {
        debuglog("saves: \"" + name + "\" is no picture name; nothing saved");
        return result;
    }
    // The record names the album file as an absolute, plain path.
    auto albumFile = M2DImageExporter::freeAlbumCopyPath(photoAlbumDir, name);
    if (albumFile) {
        albumFile = plainAbsolute(*albumFile);
    }
    if (!platform::writeFileAtomically(*record,
                                       recordText(name, albumFile.value_or(""), false))) {
        debuglog("saves: the save record " + *record + " cannot be written; nothing saved");
        return result;
    }
    stepTaken(SaveStep::Recorded);
    result.picture = writePicture();
    if (!result.picture) {
        removeRecord(*record);
        return result;
    }
    stepTaken(SaveStep::PictureWritten);
    result.album = albumFile && writeAlbumCopy(*albumFile);
    if (result.album) {
        markCopied(*record, name, *albumFile);
    }
    stepTaken(SaveStep::AlbumCopied);
    result.indexed = addToGallery(galleryIndex, name, capturedCar);
    stepTaken(SaveStep::Indexed);
    removeRecord(*record);
    stepTaken(SaveStep::Finished);
    return result;
}

bool addToGallery(const std::string& galleryIndex, const std::string& name, bool capturedCar) {
    const XmlRWer::IndexAdd added = XmlRWer::addNameToIndex(galleryIndex, name, capturedCar);
    if (added != XmlRWer::IndexAdd::Damaged) {
        return added == XmlRWer::IndexAdd::Added;
    }
    debuglog("saves: gallery index " + galleryIndex + " found unreadable while adding " + name +
             ".jpg; rebuilding it from the pictures now");
    recover(galleryIndex, "", false);
    const auto listedNow = XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(
        galleryIndex, capturedCar ? "Captured Car" : "Artwork");
    if (std::find(listedNow.begin(), listedNow.end(), name) == listedNow.end()) {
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
