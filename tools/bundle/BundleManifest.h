#pragma once
// What the finished bundle must hold, checked by the validator. Each screen that adds assets
// adds its entries here.

#include <string>
#include <vector>

namespace bundle {

struct PodEntry {
    std::string file;
    std::vector<std::string> nodes;                            // must exist, names unique
    std::vector<std::string> nodesWithMaterial;                // mesh nodes that need a material
    std::vector<std::string> materials;                        // must exist by name
    std::vector<std::pair<std::string, std::string>> parents;  // node, its parent
};

struct MenuEntry {
    std::string file;
    std::vector<int> items;  // item count of each title, titles 0, 1, ...
};

struct AnuEntry {
    std::string file;
    std::vector<std::string> pictures;        // texture images in image-index order
    int animations = 0;                       // at least
    std::vector<std::pair<int, int>> frames;  // animation, at least that many frames
    std::vector<std::pair<int, std::vector<int>>> hitFrames;  // animation, frames with a hit area
};

struct FontEntry {
    std::string picture;
    int minWidth, minHeight;
};

struct BundleManifest {
    std::vector<std::string> files;  // every one must exist
    std::vector<PodEntry> models;
    std::vector<MenuEntry> menus;
    std::vector<AnuEntry> sprites;
    std::vector<FontEntry> fonts;
    std::vector<std::string> languages;   // string tables "<language>/Localizable.strings"
    std::vector<std::string> stringKeys;  // besides every menu text
    // Texts drawn with the effect font: capitals, digits, blanks, "!", "+", "-".
    std::vector<std::string> capitalsOnlyKeys;
    // Characters "font.xml" must list.
    std::string requiredSpecials;
};

const BundleManifest& bundleManifest();

}  // namespace bundle
