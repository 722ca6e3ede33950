#include "kit/XmlRWer.h"

#include <libxml/xmlstring.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "kit/CXMLDocument.h"
#include "kit/CXMLElement.h"
#include "kit/CarInfo.h"
#include "kit/DataLoader.h"
#include "kit/GCDebugLog.h"
#include "kit/TextUtil.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"
#include "platform/SetAside.h"

namespace {

const char* const kArtworkTitle = "Artwork";
const char* const kCapturedCarTitle = "Captured Car";

std::string titleKey(int i) {
    return ".Menu.Title[" + std::to_string(i) + "].Titletext";
}

std::string escaped(const std::string& text, bool attribute) {
    std::string out;
    appendXmlEscaped(out, text, attribute);
    return out;
}

std::string itemKey(int i, int j) {
    return ".Menu.Title[" + std::to_string(i) + "].Subtitlelevel1[" + std::to_string(j) +
           "].Subtitlelevel1text";
}

// Every item of every title with that text, in order.
std::vector<std::string> itemsOf(const DataLoader::Dictionary& data, const std::string& title) {
    std::vector<std::string> items;
    for (int i = 0;; ++i) {
        auto t = data.find(titleKey(i));
        if (t == data.end()) {
            break;
        }
        if (t->second != title) {
            continue;
        }
        for (int j = 0;; ++j) {
            auto item = data.find(itemKey(i, j));
            if (item == data.end()) {
                break;
            }
            if (!XmlRWer::isAcceptableName(item->second)) {
                debuglog("gallery index item \"" + item->second + "\" ignored");
                continue;
            }
            items.push_back(item->second);
        }
    }
    return items;
}

void appendTitle(std::string& text, int index, const char* title,
                 const std::vector<std::string>* items) {
    text += "\t<Title index=\"" + std::to_string(index) + "\">\n";
    text += "\t\t<Titletext>" + std::string(title) + "</Titletext>\n";
    if (items) {
        for (std::size_t i = 0; i < items->size(); ++i) {
            text += "\t\t<Subtitlelevel1 index=\"" + std::to_string(i) + "\">\n";
            text += "\t\t<Subtitlelevel1text>" + escaped((*items)[i], false) +
                    "</Subtitlelevel1text>\n";
            text += "\t\t</Subtitlelevel1>\n";
        }
    }
    text += "\t</Title>\n";
}

// What stands at the index's path: nothing, a file out of reach (left alone and never written
// over), one too large to be an index (damaged, its size logged) or one to read.
enum class IndexFile { Absent, Unreachable, TooLarge, Readable };

IndexFile lookAtIndex(const std::string& path, std::string& why) {
    if (!platform::pathExists(path)) {
        return IndexFile::Absent;
    }
    const auto failure = platform::readFileFailure(path, platform::bounds::kGalleryIndex);
    if (!failure) {
        return IndexFile::Readable;
    }
    why = failure->reason;
    return failure->kind == platform::ReadFailure::Kind::TooLarge ? IndexFile::TooLarge
                                                                  : IndexFile::Unreachable;
}

}  // namespace

std::optional<std::string> XmlRWer::getPathFromBundleFile(const std::string& name) {
    return platform::bundlePath(name);
}

std::optional<std::string> XmlRWer::getPathFromDomainFile(const std::string& name) {
    return platform::documentsPath(name);
}

std::unique_ptr<CXMLDocument> XmlRWer::getCXMLDocumentFromBundleFile(const std::string& name) {
    auto path = getPathFromBundleFile(name + ".xml");
    if (!path) {
        return nullptr;
    }
    return CXMLDocument::initWithContentsOfURLOptionsError(*path, platform::bounds::kXmlFile, 512);
}

std::unique_ptr<CXMLDocument> XmlRWer::getCXMLDocumentFromDomainFile(const std::string& name) {
    auto path = getPathFromDomainFile(name + ".xml");
    if (!path) {
        return nullptr;
    }
    return CXMLDocument::initWithContentsOfURLOptionsError(*path, platform::bounds::kXmlFile, 512);
}

std::optional<CarProperties> XmlRWer::readCarFromXML(int carId) {
    std::string name = "carinfo_" + std::to_string(carId);
    auto document = getCXMLDocumentFromBundleFile(name);
    if (!document) {
        debuglog("car description " + name + ".xml cannot be read");
        return std::nullopt;
    }
    for (CXMLNode* node : document->nodesForXPathError(".//car")) {
        if (auto* car = dynamic_cast<CXMLElement*>(node)) {
            return CarInfo::readCarXmlNode(*car);
        }
    }
    debuglog("car description " + name + ".xml has no car");
    return std::nullopt;
}

std::string XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(
    const std::vector<std::string>* artworks, const std::vector<std::string>* cars) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Menu>\n";
    appendTitle(text, 0, kArtworkTitle, artworks);
    appendTitle(text, 1, kCapturedCarTitle, cars);
    text += "\t<Title index=\"2\">\n";
    text += "\t\t<Titletext>Main Menu</Titletext>\n";
    text += "\t</Title>\n";
    text += "</Menu>";
    return text;
}

std::vector<std::string> XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(
    const std::string& indexName, const std::string& title) {
    auto path = getPathFromDomainFile(indexName);
    if (!path) {
        debuglog("gallery index name is not a plain file name: " + indexName);
        return {};
    }
    std::string why;
    switch (lookAtIndex(*path, why)) {
        case IndexFile::Unreachable:
            debuglog("gallery index " + *path + " cannot be opened (" + why + "); no items");
            return {};
        case IndexFile::TooLarge:
            debuglog("gallery index " + *path + " is damaged (" + why + "); no items");
            return {};
        case IndexFile::Absent:
        case IndexFile::Readable:
            break;
    }
    DataLoader loader(*path, platform::bounds::kGalleryIndex);
    return itemsOf(loader.createDictionaryWithResults(), title);
}

bool XmlRWer::isAcceptableName(const std::string& name) {
    if (!platform::isPlainFileName(name)) {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return xmlCheckUTF8(reinterpret_cast<const xmlChar*>(name.c_str())) != 0;
}

bool XmlRWer::isGalleryIndex(const std::map<std::string, std::string>& data) {
    for (int i = 0;; ++i) {
        const auto t = data.find(titleKey(i));
        if (t == data.end()) {
            return false;
        }
        if (t->second == kArtworkTitle || t->second == kCapturedCarTitle) {
            return true;
        }
    }
}

std::vector<std::string> XmlRWer::itemsOfIndexData(const std::map<std::string, std::string>& data,
                                                  const std::string& title) {
    return itemsOf(data, title);
}

XmlRWer::IndexAdd XmlRWer::addNameToIndex(const std::string& indexName, const std::string& name,
                                          bool capturedCar) {
    if (!isAcceptableName(name)) {
        debuglog("picture name \"" + name + "\" refused for the gallery index");
        return IndexAdd::Failed;
    }
    auto path = getPathFromDomainFile(indexName);
    if (!path) {
        debuglog("gallery index name is not a plain file name: " + indexName);
        return IndexAdd::Failed;
    }
    std::vector<std::string> artworks;
    std::vector<std::string> cars;
    std::string why;
    switch (lookAtIndex(*path, why)) {
        case IndexFile::Unreachable:
            // Out of reach, not corrupt: left where it is and not written over.
            debuglog("gallery index " + *path + " cannot be opened (" + why +
                     "): kept as it is; the name could not be written");
            return IndexAdd::Failed;
        case IndexFile::TooLarge:
            debuglog("gallery index " + *path + " is damaged (" + why + ")");
            return IndexAdd::Damaged;
        case IndexFile::Absent:
        case IndexFile::Readable:
            break;
    }
    if (platform::fileExists(*path)) {
        DataLoader loader(*path, platform::bounds::kGalleryIndex);
        if (loader.stoppedByQuit()) {
            debuglog("gallery index " + *path + " not read: the run is ending; the name could "
                     "not be written");
            return IndexAdd::Failed;
        }
        if (!loader.parsedToEnd()) {
            return IndexAdd::Damaged;
        }
        auto data = loader.createDictionaryWithResults();
        if (!isGalleryIndex(data)) {
            return IndexAdd::Damaged;
        }
        artworks = itemsOf(data, kArtworkTitle);
        cars = itemsOf(data, kCapturedCarTitle);
    }
    (capturedCar ? cars : artworks).push_back(name);
    std::string text = prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&artworks, &cars);
    if (!platform::writeFileAtomically(*path, text)) {
        debuglog("gallery index " + *path + " could not be written");
        return IndexAdd::Failed;
    }
    return IndexAdd::Added;
}

bool XmlRWer::writeNameToIndex(const std::string& indexName, const std::string& name,
                               bool capturedCar) {
    const IndexAdd added = addNameToIndex(indexName, name, capturedCar);
    if (added != IndexAdd::Damaged) {
        return added == IndexAdd::Added;
    }
    // Never rebuild the index from the part read before an error.
    const std::string path = *getPathFromDomainFile(indexName);
    const platform::SetAside aside = platform::setAside(path);
    if (!aside.path) {
        debuglog("gallery index " + path + " cannot be read and cannot be set aside (" +
                 aside.reason + "); kept as it is, not written");
        return false;
    }
    debuglog("gallery index " + path + " cannot be read as a gallery index; kept as " +
             *aside.path);
    return addNameToIndex(indexName, name, capturedCar) == IndexAdd::Added;
}

bool XmlRWer::writeArtWorkNameToXMLWithAddFileName(const std::string& indexName,
                                                   const std::string& name) {
    return writeNameToIndex(indexName, name, false);
}

bool XmlRWer::writeCapturedCarNameToXMLWithAddFileName(const std::string& indexName,
                                                       const std::string& name) {
    return writeNameToIndex(indexName, name, true);
}

int XmlRWer::readNumOfItemInSubMenuWithXmlPathSubMenu(const std::string& indexName,
                                                      const std::string& title) {
    return static_cast<int>(readAllItemInSubMenuWithXmlPathSubMenu(indexName, title).size());
}

bool XmlRWer::isSubMenuNameExistSubMenuSubMenuItem(const std::string& indexName,
                                                   const std::string& title,
                                                   const std::string& item) {
    for (const auto& name : readAllItemInSubMenuWithXmlPathSubMenu(indexName, title)) {
        if (name == item) {
            return true;
        }
    }
    return false;
}

std::string XmlRWer::parseFromXMLNodeToStringIndentation(const CXMLNode& node, std::string text,
                                                         int depth) {
    std::string tabs(static_cast<std::size_t>(depth > 0 ? depth : 0), '\t');
    std::string name = node.name().value_or("");
    text += tabs + "<" + name;
    if (auto* element = dynamic_cast<const CXMLElement*>(&node)) {
        for (CXMLNode* attribute : element->attributes()) {
            text += ' ';
            text += attribute->name().value_or("");
            text += "=\"";
            text += escaped(attribute->stringValue().value_or(""), true);
            text += '"';
        }
    }
    text += ">";
    auto children = node.children();
    if (children.empty() || (children.size() == 1 && children[0]->kind() == CXMLNode::kText)) {
        text += escaped(node.stringValue().value_or(""), false);
    } else {
        text += "\n";
        for (CXMLNode* child : children) {
            text = parseFromXMLNodeToStringIndentation(*child, std::move(text), depth + 1);
        }
        text += tabs;
    }
    text += "</" + name + ">\n";
    return text;
}

std::unique_ptr<CXMLDocument> XmlRWer::readSceneFromXml(int n) {
    return getCXMLDocumentFromBundleFile("scene_" + std::to_string(n));
}

// Gallery pictures ------------------------------------------------------------------------------

std::optional<std::string> XmlRWer::picturePathForName(const std::string& name) {
    if (!isAcceptableName(name)) {
        return std::nullopt;
    }
    return getPathFromDomainFile(name + ".jpg");
}

std::vector<std::string> XmlRWer::readExistingItemsInSubMenu(const std::string& indexName,
                                                             const std::string& title) {
    std::vector<std::string> present;
    for (const auto& name : readAllItemInSubMenuWithXmlPathSubMenu(indexName, title)) {
        auto path = picturePathForName(name);
        if (path && platform::fileExists(*path)) {
            present.push_back(name);
            continue;
        }
        const auto failure =
            path ? platform::readFileFailure(*path, platform::bounds::kGalleryPicture) : std::nullopt;
        const auto odd = failure ? platform::describeUnreadable(*path, failure->reason)
                                 : std::nullopt;
        debuglog("gallery: " + name + ".jpg is " + odd.value_or("missing") + "; \"" + name +
                 "\" not shown");
    }
    return present;
}

std::map<std::string, std::string> XmlRWer::artworkMenuData(
    const std::vector<std::string>& artworks, const std::vector<std::string>& cars) {
    std::map<std::string, std::string> data;
    const std::vector<std::string>* lists[2] = {&artworks, &cars};
    const char* titles[3] = {kArtworkTitle, kCapturedCarTitle, "Main Menu"};
    for (int t = 0; t < 3; ++t) {
        data[titleKey(t)] = titles[t];
        if (t < 2) {
            for (std::size_t j = 0; j < lists[t]->size(); ++j) {
                data[itemKey(t, int(j))] = (*lists[t])[j];
            }
        }
    }
    return data;
}

std::vector<XmlRWer::PlayerArtwork> XmlRWer::readPlayerArtworkWithXmlPathSubMenu(
    const std::string& indexName, const std::string& title) {
    std::vector<PlayerArtwork> out;
    for (const auto& name : readAllItemInSubMenuWithXmlPathSubMenu(indexName, title)) {
        auto path = picturePathForName(name);
        auto bytes =
            path ? platform::readFile(*path, platform::bounds::kGalleryPicture) : std::nullopt;
        if (!bytes) {
            debuglog("gallery: " + name + ".jpg cannot be read; skipped");
            continue;
        }
        auto image = platform::decodeJpeg(bytes->data(), bytes->size(), name + ".jpg");
        if (!image) {
            debuglog("gallery: " + name + ".jpg is not a picture; skipped");
            continue;
        }
        PlayerArtwork art;
        art.name = name;
        art.rotated = title == kArtworkTitle;
        const int w = int(float(image->width) * art.ratio);
        const int h = int(float(image->height) * art.ratio);
        if (art.rotated) {
            art.x = h + (480 - h) / 2;
            art.y = (320 - w) / 2;
        } else {
            art.x = (480 - w) / 2;
            art.y = (320 - h) / 2;
        }
        art.image = std::move(*image);
        out.push_back(std::move(art));
    }
    return out;
}

bool XmlRWer::deletePictureFromIndex(const std::string& indexName, const std::string& title,
                                     const std::string& name) {
    auto path = getPathFromDomainFile(indexName);
    auto picture = picturePathForName(name);
    if (!path || !picture || (title != kArtworkTitle && title != kCapturedCarTitle)) {
        debuglog("gallery: delete of \"" + name + "\" refused");
        return false;
    }
    if (!platform::fileExists(*path)) {
        debuglog("gallery: no index " + *path + "; nothing deleted");
        return false;
    }
    std::string why;
    const IndexFile file = lookAtIndex(*path, why);
    if (file == IndexFile::Unreachable) {
        debuglog("gallery index " + *path + " cannot be opened (" + why + "); nothing deleted");
        return false;
    }
    if (file == IndexFile::TooLarge) {
        debuglog("gallery index " + *path + " is damaged (" + why + "); nothing deleted");
        return false;
    }
    const DataLoader loader(*path, platform::bounds::kGalleryIndex);
    if (loader.stoppedByQuit()) {
        debuglog("gallery index " + *path + " not read: the run is ending; nothing deleted");
        return false;
    }
    if (!loader.parsedToEnd()) {
        debuglog("gallery index " + *path + " is damaged; nothing deleted");
        return false;
    }
    const auto data = loader.createDictionaryWithResults();
    std::vector<std::string> lists[2] = {itemsOf(data, kArtworkTitle),
                                         itemsOf(data, kCapturedCarTitle)};
    auto& list = lists[title == kArtworkTitle ? 0 : 1];
    const auto& other = lists[title == kArtworkTitle ? 1 : 0];
    const auto before = list.size();
    std::erase(list, name);
    if (list.size() == before) {
        debuglog("gallery: \"" + name + "\" is not listed under " + title + "; nothing deleted");
        return false;
    }
    // The other list naming the same file keeps it.
    const bool keepFile = std::find(other.begin(), other.end(), name) != other.end();
    const std::string aside = getPathFromDomainFile("." + name + ".jpg.deleting").value_or("");
    const bool moved = !keepFile && !aside.empty() && platform::pathExists(*picture);
    if (moved && !platform::renameNoReplace(*picture, aside)) {
        debuglog("gallery: " + *picture + " cannot be removed (" + std::strerror(errno) +
                 "); nothing deleted");
        return false;
    }
    const std::string text = prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(
        &lists[0], &lists[1]);
    if (!platform::writeFileAtomically(*path, text)) {
        debuglog("gallery index " + *path + " could not be written; nothing deleted");
        if (moved && !platform::renameNoReplace(aside, *picture)) {
            debuglog("gallery: " + *picture + " could not be put back; it is kept as " + aside);
        }
        return false;
    }
    if (moved && std::remove(aside.c_str()) != 0) {
        debuglog("gallery: " + aside + " could not be removed (" + std::strerror(errno) + ")");
    }
    if (!moved && !keepFile) {
        debuglog("gallery: " + name + ".jpg was already gone; entry removed");
    }
    debuglog("gallery: " + name + " deleted");
    return true;
}
