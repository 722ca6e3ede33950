#pragma once
// What the free and art driving screen asks of the tyre painting and the floor captures: the
// tyres' paint colour and visibility, the corner and floor captures copied into a picture's
// texture, the JPEG export into the documents folder and the photo-album copy. This base paints
// and captures nothing and writes no file; the scene's painting binds the real one.

#include <string>

class RaceArtwork {
  public:
    virtual ~RaceArtwork() = default;
    // Whether tyres paint and captures are taken (false for this base).
    virtual bool paints() const { return false; }
    // Tyre 0 rear right, 1 rear left.
    virtual void setColourWithIdx(int tyre, float r, float g, float b) {
        (void)tyre, (void)r, (void)g, (void)b;
    }
    virtual void setVisibleWithIdx(int tyre, bool visible) { (void)tyre, (void)visible; }
    // The corner capture (floor around the car, car included) into a texture.
    virtual void captureCornerTo(unsigned int texture) { (void)texture; }
    // The floor capture (the whole painted floor) into a texture.
    virtual void captureFloorTo(unsigned int texture) { (void)texture; }
    // The floor capture's corner view into a texture (the preview).
    virtual void capturePreviewTo(unsigned int texture) { (void)texture; }
    // Writes the last floor capture as a JPEG of that name in the documents folder, turned a
    // right angle anticlockwise; false when the file was not written.
    virtual bool saveToJPGWithName(const std::string& fileName) {
        (void)fileName;
        return false;
    }
    // The photo-album copy of the last floor capture, written as that file of the album (a
    // file already there is never written over); false when it was not written.
    virtual bool saveToGallery(const std::string& albumFile) {
        (void)albumFile;
        return false;
    }
    virtual void setCaptureToGallery() {}
};
