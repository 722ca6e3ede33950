#pragma once
// What a save cut short (a crash or a kill) leaves, put right at start:
// - temporary files of atomic writes in the photo album when it lies outside the documents
//   folder (the documents folder and its subfolders are swept by the application);
// - pictures written but never added to the gallery index: our own names ("YYMMDD_HHMMSS" and
//   "YYMMDD_HHMMSS_N" artwork, "carImageN" captured cars), decodable, are appended to it, each
//   after its photo-album copy unless the album holds its own copy already (one of its name
//   written no earlier than the picture: an older copy of a reused name is another picture's).
//   A save writes the picture, then its album copy, then its index entry; so does this, so a
//   start killed half way leaves the picture unlisted, to be finished by the next;
// - a gallery delete cut short: ".NAME.jpg.deleting" goes back to NAME.jpg while the index still
//   lists NAME, and is removed once it does not.
// - a gallery index that opens but does not parse whole (empty, cut short, garbage), or a whole
//   document of another kind in its place: kept aside as "artworkMenu.xml.bad" and written anew
//   with every whole picture of our names, a picture whose delete had not finished included;
//   those the damaged text does not name get their album copies first, as above.
// A gallery index that cannot be opened at all (permissions, I/O) is left alone and nothing is
// adopted.

#include <string>
#include <vector>

namespace saverecovery {

struct Report {
    std::vector<std::string> removed;   // leftovers, paths relative to their folder
    std::vector<std::string> adopted;   // picture names added to (or rebuilt into) the index
    std::vector<std::string> restored;  // pictures whose delete had not finished
    std::vector<std::string> albumCopies;  // adopted pictures given their album copy
    bool rebuilt = false;               // the index was damaged and written anew
};

// No album folder: no sweep and no album copies.
Report recoverInterruptedSaves(const std::string& galleryIndex, const std::string& photoAlbumDir);

// Adds a written picture to the gallery index. An index found damaged (it opens but does not
// parse whole, or is no gallery index) is kept aside and rebuilt from the pictures at once, as at start, the new
// picture included. False, with a console line, when the index does not list the picture.
bool addToGallery(const std::string& galleryIndex, const std::string& name, bool capturedCar);
// The copies a save missed, for its log line: "not copied to the photo album", "not added to
// <index>" or both.
std::string missedCopies(bool album, bool indexed, const std::string& galleryIndex);

bool isArtworkName(const std::string& name);
bool isCapturedCarName(const std::string& name);

}  // namespace saverecovery
