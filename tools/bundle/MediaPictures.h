#pragma once
// The media and making-of pages' files: eleven photographs (480 x 320) in two JPEG atlases
// "media_picture01.jpg" and "media_picture02.jpg" with "media_picture.anu" (one animation per
// photograph), the backdrop "QOR_loading_bg.png", the black logo "QOR_logo_B.png", the workbench
// picture "image_mo.jpg", the making-of text pictures in English ("text01.png".."text06.png")
// and German ("text001.png".."text006.png"). The page's films come from SceneFilms.

#include <string>
#include <vector>

#include "AnuWriter.h"
#include "BundleOutput.h"
#include "platform/Image.h"

namespace bundle {

constexpr int kMediaPhotographs = 11;

struct MediaAtlas {
    std::vector<platform::Image> pictures;  // the two atlases
    AnuFile animations;
};

MediaAtlas makeMediaAtlas();
// The making-of page's workbench picture ("image_mo.jpg").
platform::Image workbenchPicture();
// The making-of paragraphs of a language ("en" or "de"), one per text picture.
std::vector<std::pair<std::string, std::string>> makingOfTexts(const std::string& language);
platform::Image textPicture(const std::string& title, const std::string& body);

bool makeMediaAssets(const std::string& assets, BundleOutput& out, std::string* error);

}  // namespace bundle
