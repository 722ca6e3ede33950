#pragma once
// The gallery: the player's saved pictures, listed by the picture index "artworkMenu.xml" in two
// groups ("Artwork", "Captured Car"), one picture at a time in the picture viewer, with a delete
// icon (confirmation menu, then the file and its index entry go together) and, while the player
// is logged in to the social network, an upload icon that sends the picture to an album.
//
// Threads: load, cycle and draw run on the game thread; the touch handlers (main thread) record
// gestures and icon taps, which the cycle acts on. Entries of the index whose picture file is
// missing are left out of the lists and the menu; a picture that cannot be decoded when picked
// shows the default picture and a popup and never reaches the viewer or the upload.

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/screens/AlbumUpload.h"
#include "game/screens/PhotoViewer.h"
#include "game/ui/UIBasePanel.h"

class M2DOpenGLImage;
class M2DSpriteMotion;

// GalleryList.
enum GalleryList { GalleryListArtwork = 0, GalleryListCar = 1, GalleryListNone = 2 };

class SavedArtworkPanel : public UIBasePanel, private AlbumUpload::Host {
  public:
    static constexpr const char* kIndexFile = "artworkMenu.xml";
    static constexpr const char* kDeleteMenu = "deleteMenu.xml";
    static constexpr const char* kTitles[2] = {"Artwork", "Captured Car"};
    static constexpr int kDeleteIconAnim = 36;
    static constexpr int kUploadIconAnim = 57;

    SavedArtworkPanel(std::string name, GameCanvas* canvas);
    ~SavedArtworkPanel() override;

    void load(int percentage) override;
    void cycle() override;
    void draw() override;
    void unload() override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& name) override;
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;

    // Deletes picture index of a list (0 "Artwork", 1 "Captured Car"): its file and its index
    // entry together. False when the index is outside the list or the deletion failed.
    bool deleteArtworkWithIndexGalleryType(int index, int list);
    // A gallery picture of the documents folder (with a directory; read within a gallery
    // picture's bound) or a picture of the bundle; none when it cannot be read.
    static std::unique_ptr<M2DOpenGLImage> loadImageWithFileNamePath(
        const std::string& fileName, const std::optional<std::string>& path);

    // State, for tests and the log.
    int galleryIndex() const { return m_galleryIndex.load(); }
    int artworkIndex() const { return m_index[0].load(); }
    int carIndex() const { return m_index[1].load(); }
    float backgroundAlpha() const { return m_backgroundAlpha; }
    bool isDeleteGallery() const { return m_isDeleteGallery.load(); }
    const std::vector<std::string>& fileNames(int list) const { return m_fileNames[list]; }
    const PhotoViewer& viewer() const { return m_viewer; }

  private:
    // AlbumUpload::Host
    void setEnableFastMenu(bool on) override { UIBasePanel::setEnableFastMenu(on); }
    void showPopupContent(const std::string& title, const std::string& content) override {
        UIBasePanel::showPopupContent(title, content);
    }

    void readLists();
    // The list menu from the lists (entries without their file left out), slid in.
    void buildListMenu(bool slideIn);
    void buildMenuFile(const std::string& file);
    void cycleFade();
    void showPicked(int list);
    void cycleDeleteMenu();
    void deleteChoice(int code);
    void pollLogin();
    // The shown list's index, or -1.
    int currentIndex() const;
    bool viewerMayAct() const;
    bool uploadIconMayAct() const;
    bool touchesIgnored() const;
    std::vector<PhotoViewer::TouchPoint> copiedPoints() const;

    int lastMenuIndex = -1;
    std::atomic<int> m_galleryIndex{GalleryListNone};
    std::array<std::atomic<int>, 2> m_index{-1, -1};      // artworkIndex, carIndex
    std::array<int, 2> m_selected{-1, -1};                // selectedArtworkIndex, selectedCarIndex
    std::array<std::vector<std::string>, 2> m_fileNames;  // artworkFileName, carFileName
    std::array<std::unique_ptr<M2DOpenGLImage>, 2> m_picture;  // artwork, capturedCar
    bool isBackgroundFadingOut = false, isBackgroundFadingIn = false;
    float m_backgroundAlpha = 0;
    std::unique_ptr<M2DOpenGLImage> bgBoardImage, defaultImage;
    std::unique_ptr<M2DSpriteMotion> deleteIconMW, uploadAblumMW;
    // Copies the touch handlers hit-test against: placed at loading and never changed after,
    // so the handlers never read a sprite the cycle is changing.
    std::unique_ptr<M2DSpriteMotion> m_deleteIconHit, m_uploadIconHit;
    M2DTextDrawer* uploadTextDrawer = nullptr;
    std::string uploadSNString;
    PhotoViewer m_viewer{PhotoViewer::kGallery};
    platform::TouchSet m_touchesList;  // main thread only
    std::atomic<bool> isEnterDeleteGallery{false};
    std::atomic<bool> m_isDeleteGallery{false};
    bool isReturnMainMenu = false;
    // Recorded by the touch handlers, acted on by the cycle.
    std::atomic<bool> m_deleteTapped{false}, m_uploadTapped{false};
    std::atomic<bool> m_deletePressed{false}, m_uploadPressed{false};
    std::atomic<bool> m_isLogin{false};
    std::atomic<bool> m_iconsReady{false};
    int m_loginPollCount = 0;
};
