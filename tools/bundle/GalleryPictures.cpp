#include "GalleryPictures.h"

#include "Raster.h"

namespace bundle {

namespace {

// An empty picture frame the size of a saved picture at the gallery's ratio (410 x 205, the
// board's opening): a pale sky over green hills with a sun, as a landscape placeholder.
platform::Image emptyPicture() {
    const int w = 410, h = 205;
    platform::Image img(w, h);
    Raster r(img);
    r.rectGradient(0, 0, float(w), float(h), 0, {0.86f, 0.9f, 0.95f, 1}, {0.95f, 0.96f, 0.97f, 1});
    r.circle(300, 62, 22, {0.98f, 0.83f, 0.35f, 1});
    r.circle(120, 250, 120, {0.62f, 0.75f, 0.6f, 1});
    r.circle(300, 270, 130, {0.52f, 0.67f, 0.52f, 1});
    r.triangle(150, 150, 205, 70, 260, 150, {0.6f, 0.65f, 0.72f, 1});
    return img;
}

}  // namespace

bool makeGalleryAssets(const std::string&, BundleOutput& out, std::string* error) {
    return out.putPng("artwork_image03.png", emptyPicture(), error);
}

}  // namespace bundle
