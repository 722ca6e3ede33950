#pragma once
// XML file utility: bundle and documents-folder paths, XML documents from either place, the car
// description loader and the gallery index "artworkMenu.xml" in the documents folder.
//
// The gallery index is a menu file with three titles, "Artwork" (index 0), "Captured Car" (1) and
// "Main Menu" (2); each picture is one item whose text is the picture's name without ".jpg".
// The pictures live in the documents folder as the name + ".jpg". The index and the files can
// disagree (a crash between the two writes, a file removed by hand): the reads below that look
// at files skip an entry without its picture.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/CarProperties.h"
#include "platform/Image.h"

class CXMLDocument;
class CXMLNode;

class XmlRWer {
  public:
    XmlRWer() = delete;

    // The bundle file of that name, when it exists.
    static std::optional<std::string> getPathFromBundleFile(const std::string& name);
    // The documents-folder path of a plain file name; nothing for any other name.
    static std::optional<std::string> getPathFromDomainFile(const std::string& name);
    // The document of the file name + ".xml"; none when it is missing or cannot be parsed.
    static std::unique_ptr<CXMLDocument> getCXMLDocumentFromBundleFile(const std::string& name);
    static std::unique_ptr<CXMLDocument> getCXMLDocumentFromDomainFile(const std::string& name);

    // The first "car" element of the bundle file "carinfo_<id>.xml". Nothing, with a console
    // line, when the file is missing, has no car or the car lacks one of its elements.
    static std::optional<CarProperties> readCarFromXML(int carId);

    // The whole index text. Names are escaped; a missing list gives a title without items.
    static std::string prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(
        const std::vector<std::string>* artworks, const std::vector<std::string>* cars);
    // The items of every title with that text, in order; empty for a missing index. Names that
    // are not plain file names are left out.
    static std::vector<std::string> readAllItemInSubMenuWithXmlPathSubMenu(
        const std::string& indexName, const std::string& title);
    // Appends a name to "Artwork" (or "Captured Car") and rewrites the index atomically. False,
    // with a console line, when the name is refused or the index was not written. An index
    // that cannot be parsed to its end, or another document in its place, is set aside
    // (platform::setAside) rather than written over; one that cannot be set aside, or cannot be
    // opened (permissions, I/O), is left in place and not written over.
    static bool writeArtWorkNameToXMLWithAddFileName(const std::string& indexName,
                                                     const std::string& name);
    static bool writeCapturedCarNameToXMLWithAddFileName(const std::string& indexName,
                                                         const std::string& name);
    // The same without touching a damaged index: Damaged when the index opens but cannot be
    // parsed to its end or is no gallery index (nothing written; the caller rebuilds it), Failed
    // as false above.
    enum class IndexAdd { Added, Damaged, Failed };
    static IndexAdd addNameToIndex(const std::string& indexName, const std::string& name,
                                   bool capturedCar);
    // Whether parsed index data (dotted keys) is a gallery index: a menu with an "Artwork" or a
    // "Captured Car" title. Any other document in the index's place counts as damaged.
    static bool isGalleryIndex(const std::map<std::string, std::string>& data);
    // The items of every title with that text in parsed index data, as the read above gives them.
    static std::vector<std::string> itemsOfIndexData(const std::map<std::string, std::string>& data,
                                                     const std::string& title);

    static int readNumOfItemInSubMenuWithXmlPathSubMenu(const std::string& indexName,
                                                        const std::string& title);
    static bool isSubMenuNameExistSubMenuSubMenuItem(const std::string& indexName,
                                                     const std::string& title,
                                                     const std::string& item);
    // Appends the node as indented XML text (depth tabs per level) and returns the text.
    static std::string parseFromXMLNodeToStringIndentation(const CXMLNode& node, std::string text,
                                                           int depth);
    // The bundle document "scene_<n>.xml".
    static std::unique_ptr<CXMLDocument> readSceneFromXml(int n);
    static void writeSceneToXml() {}

    // A name the index may hold: a plain file name of printable UTF-8 text.
    static bool isAcceptableName(const std::string& name);

    // The documents-folder path of the picture name + ".jpg"; none for a name the index may not
    // hold, so no name leaves the documents folder.
    static std::optional<std::string> picturePathForName(const std::string& name);
    // The items of the title whose picture file is there, in order.
    static std::vector<std::string> readExistingItemsInSubMenu(const std::string& indexName,
                                                               const std::string& title);
    // Menu data (dotted keys, as the menu reader gives them) of an index with these lists.
    static std::map<std::string, std::string> artworkMenuData(
        const std::vector<std::string>& artworks, const std::vector<std::string>& cars);

    // A listed picture decoded, at ratio 0.4 and centred on the 480 x 320 screen; "Artwork"
    // pictures are shown turned by 90 degrees (paintings are stored on their side).
    struct PlayerArtwork {
        std::string name;
        platform::Image image;
        float ratio = 0.4f;
        bool rotated = false;
        int x = 0, y = 0;
    };
    // Every picture of every title with that text, in order; an entry whose file is missing or
    // is not a JPEG is skipped with a console line.
    static std::vector<PlayerArtwork> readPlayerArtworkWithXmlPathSubMenu(
        const std::string& indexName, const std::string& title);

    // Removes a picture of a list ("Artwork" or "Captured Car"): its file and its entries
    // together. The file is first moved aside, then the index is rewritten atomically, then the
    // moved file is removed; when the index cannot be rewritten the file is put back. False,
    // with a console line, when the name is not listed, the index is damaged or out of reach,
    // or a step failed: the file and the index are then as they were. A listed picture whose
    // file is already gone just loses its entry.
    static bool deletePictureFromIndex(const std::string& indexName, const std::string& title,
                                       const std::string& name);

  private:
    static bool writeNameToIndex(const std::string& indexName, const std::string& name,
                                 bool capturedCar);
};
