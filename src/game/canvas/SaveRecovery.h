#pragma once
// Picture saves and what one cut short (a crash or a kill) leaves, put right at start.
//
// A save records itself: before its first file it writes ".NAME.jpg.saving" in the documents
// folder (whole: written aside, flushed, renamed), naming the picture and the album file its
// copy goes to; then the picture, the album copy (and the record, written whole again, says
// so) and the index entry; then it removes the record. A start finishes exactly the saves it
// has a record of: the album copy, unless the record says it was written or the named album
// file is there, then the index entry, then the record goes. A record whose album file is not
// right in the album folder in use is damaged. A copy the start cannot make keeps the record
// until a later start makes it or the picture is gone. A start killed on the way leaves the
// record, and the next start finishes the job.
//
// At start also:
// - temporary files of atomic writes in the photo album when it lies outside the documents
//   folder (the documents folder and its subfolders are swept by the application);
// - a picture of our names ("YYMMDD_HHMMSS" and "YYMMDD_HHMMSS_N" artwork, "carImageN"
//   captured cars), decodable, that no record names and the index does not list is put back in
//   the gallery; the album is left alone;
// - index entries whose picture is gone are dropped (one log line for them all);
// - a gallery delete cut short: ".NAME.jpg.deleting" goes back to NAME.jpg while the index still
//   lists NAME (or there is no index to tell), and is removed once it does not;
// - a gallery index that opens but does not parse whole (empty, cut short, garbage), or a whole
//   document of another kind in its place: kept aside as "artworkMenu.xml.bad" and written anew
//   with every whole picture of our names, a picture whose delete had not finished included.
// The index is written at most once per start. A gallery index that cannot be opened at all
// (permissions, I/O) is left alone, and so are the records: nothing is adopted or finished. So
// is everything when a quit comes while the index is read: the next start mends it.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace saverecovery {

struct Report {
    std::vector<std::string> removed;      // leftovers, paths relative to their folder
    std::vector<std::string> adopted;      // picture names added to (or rebuilt into) the index
    std::vector<std::string> restored;     // pictures whose delete had not finished
    std::vector<std::string> albumCopies;  // recorded saves whose album copy was made here
    std::vector<std::string> finished;     // pictures of the recorded saves finished here
    std::size_t dropped = 0;               // index entries whose picture was gone
    bool rebuilt = false;                  // the index was damaged and written anew
};

Report recoverInterruptedSaves(const std::string& galleryIndex, const std::string& photoAlbumDir);

// The steps of a picture save, in the order it takes them.
enum class SaveStep { Started, Recorded, PictureWritten, AlbumCopied, Indexed, Finished };

struct SaveResult {
    bool picture = false;  // the picture is in the documents folder
    bool album = false;    // its album copy was written
    bool indexed = false;  // the index lists it
};

// Saves the picture of that name: records the save, writes the picture (writePicture), its album
// copy as a free file of the album (writeAlbumCopy with the file's path), its index entry, and
// removes the record. Without a record nothing is written. The record goes once the save has
// run its course, copies missed or not; only a save cut short leaves it.
SaveResult savePicture(const std::string& galleryIndex, const std::string& photoAlbumDir,
                       const std::string& name, bool capturedCar,
                       const std::function<bool()>& writePicture,
                       const std::function<bool(const std::string& albumFile)>& writeAlbumCopy);
// Called after each step a save has taken (tests stop a save there). None by default.
void setSaveStepHook(std::function<void(SaveStep)> hook);

// Adds a written picture to the gallery index. An index found damaged (it opens but does not
// parse whole, or is no gallery index) is kept aside and rebuilt from the pictures at once, as
// at start, the new picture included; records are left to the next start. False, with a console
// line, when the index does not list the picture.
bool addToGallery(const std::string& galleryIndex, const std::string& name, bool capturedCar);
// The copies a save missed, for its log line: "not copied to the photo album", "not added to
// <index>" or both.
std::string missedCopies(bool album, bool indexed, const std::string& galleryIndex);

bool isArtworkName(const std::string& name);
bool isCapturedCarName(const std::string& name);

}  // namespace saverecovery
