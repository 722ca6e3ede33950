#pragma once
// The one owner of the 2D layer's shared resources: textures (type 1) and sprite-animation data
// (type 3), handed out by integer identifier and counted by reference. Identifiers only grow,
// also past failed requests. Runs on the thread whose GL context is current (textures issue GL
// calls); no locks.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine2d/M2DResourceBase.h"
#include "platform/Files.h"

class M2DResourceTexture;

class M2DResourceManager {
  public:
    // Created on first use, never destroyed.
    static M2DResourceManager* Instance();

    // A loaded texture for the bundle file of that name (after the packing list's mapping),
    // shared with earlier requests for the same file; -1 when the bundle has no such file.
    int createResourceTexture(const std::string& name);
    // A texture for the file directory + name (outside the bundle), read within the bound of its
    // kind and shared by that full path; -1 when the file is missing or holds no picture.
    int createResourceTexture(const std::string& directory, const std::string& name,
                              const platform::ReadBound& bound);
    // Parsed sprite-animation data of the bundle file of that name, shared by name; -1 when the
    // file is missing. textures (copied) and split go to the data; imageNames is not used.
    int createResourceSpriteMotion(const std::string& name,
                                   const std::vector<std::string>* imageNames,
                                   const std::vector<M2DResourceTexture*>& textures,
                                   std::int8_t split);

    // The first resource of that type registered under filename by name (not by directory);
    // -1 when none or the type is neither 1 nor 3. The third argument has no effect.
    int getResourceID(int type, const std::string& filename, int unused = 0) const;
    // The resource with that identifier on the list of that type; null when none.
    M2DResourceBase* getResource(int type, int resourceID) const;
    // Gives back one reference; the last one destroys the resource. 0 when no such resource.
    int deleteResource(int type, int resourceID);

    // Destroys every resource and starts the identifiers at 0 again (tests).
    static void _reset();

  private:
    struct Entry {
        std::unique_ptr<M2DResourceBase> resource;
        // Full path of a texture requested by directory and name; empty for requests by name.
        std::string directoryPath;
    };

    M2DResourceManager() = default;
    std::list<Entry>* listFor(int type);
    const std::list<Entry>* listFor(int type) const;
    int addTexture(std::unique_ptr<M2DResourceTexture> texture, std::string directoryPath);

    int m_nNextResourceID = 0;
    std::list<Entry> m_textures;       // type 1, creation order
    std::list<Entry> m_spriteMotions;  // type 3, creation order
};
