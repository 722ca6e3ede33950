#pragma once
// XML file utility: bundle and documents-folder paths, XML documents from either place, the car
// description loader and the gallery index "artworkMenu.xml" in the documents folder.
//
// The gallery index is a menu file with three titles, "Artwork" (index 0), "Captured Car" (1) and
// "Main Menu" (2); each picture is one item whose text is the picture's name without ".jpg".
// Loading the listed pictures as images belongs to the gallery (it needs the 2D engine).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/CarProperties.h"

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
    // that cannot be parsed to its end is moved aside rather than rebuilt from part of it; one
    // that cannot be opened (permissions, I/O) is left in place and not written over.
    static bool writeArtWorkNameToXMLWithAddFileName(const std::string& indexName,
                                                     const std::string& name);
    static bool writeCapturedCarNameToXMLWithAddFileName(const std::string& indexName,
                                                         const std::string& name);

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

  private:
    static bool writeNameToIndex(const std::string& indexName, const std::string& name,
                                 bool capturedCar);
};
