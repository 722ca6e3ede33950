/*
 * Keeps textures and sprite-animation data on two lists, one per type, each entry owning its
 * resource. Each create call first looks for a shared entry and adds a reference to it. Otherwise
 * it takes the next identifier, constructs the resource and registers it only if it loaded, so a
 * failed request still uses up an identifier. Textures asked for by directory and name are matched
 * by full path, those asked for by bundle name by filename. getResource and deleteResource find by
 * identifier within the type's list.
 */
#include "engine2d/M2DResourceManager.h"

#include "engine2d/M2DResourcePackedImageData.h"
#include "engine2d/M2DResourceSpriteMotionData.h"
#include "engine2d/M2DResourceTexture.h"

M2DResourceManager* M2DResourceManager::Instance() {
    // Allocated on the first call and never deleted; the function-local static makes that
    // allocation happen once.
    static M2DResourceManager* instance = new M2DResourceManager();
    return instance;
}

void M2DResourceManager::_reset() {
    M2DResourceManager* manager = Instance();
    // Clearing a list destroys every resource on it whatever its count; textures delete their GL
    // names as they go, so the GL context must still be current.
    manager->m_textures.clear();
    manager->m_spriteMotions.clear();
    manager->m_nNextResourceID = 0;
}

// Only types 1 and 3 have a list; any other type gets null, which the callers turn into -1, null
// or 0.
std::list<M2DResourceManager::Entry>* M2DResourceManager::listFor(int type) {
    if (type == M2DResourceType_Texture) {
        return &m_textures;
    }
    if (type == M2DResourceType_SpriteMotion) {
        return &m_spriteMotions;
    }
    return nullptr;
}

const std::list<M2DResourceManager::Entry>* M2DResourceManager::listFor(int type) const {
    return const_cast<M2DResourceManager*>(this)->listFor(type);
}

int M2DResourceManager::addTexture(std::unique_ptr<M2DResourceTexture> texture,
                                   std::string directoryPath) {
    // The first reference belongs to the requester whose call created the texture.
    texture->addRefCountByOne();
    const int id = texture->getResourceID();
    m_textures.push_back(Entry{std::move(texture), std::move(directoryPath)});
    return id;
}

int M2DResourceManager::createResourceTexture(const std::string& name) {
    // The lookup key is the packed file name, so two names that the packing list maps to the same
    // file share one texture.
    const std::string packed = M2DResourcePackedImageData::resourceGetPackedImageName(name);
    const int existing = getResourceID(M2DResourceType_Texture, packed);
    if (existing != -1) {
        getResource(M2DResourceType_Texture, existing)->addRefCountByOne();
        return existing;
    }
    // Taken before construction, so a texture that fails still consumes this identifier.
    const int id = m_nNextResourceID++;
    auto texture = std::make_unique<M2DResourceTexture>(id, packed);
    // Status 1 only says a path was found (reload sets it even when decoding fails), so a bundle
    // texture whose file is broken is still registered here.
    if (texture->getStatus() != 1) {
        return -1;
    }
    return addTexture(std::move(texture), {});
}

int M2DResourceManager::createResourceTexture(const std::string& directory, const std::string& name,
                                              const platform::ReadBound& bound) {
    const std::string fullPath = directory + name;
    for (Entry& entry : m_textures) {
        // Only entries made through this overload carry a directoryPath, so a bundle texture is
        // never matched here even when it is the same file.
        if (!entry.directoryPath.empty() && entry.directoryPath == fullPath) {
            entry.resource->addRefCountByOne();
            return entry.resource->getResourceID();
        }
    }
    const int id = m_nNextResourceID++;
    auto texture = std::make_unique<M2DResourceTexture>(id, directory, name, bound);
    // A picture outside the bundle that is missing or cannot be decoded is no texture: its
    // callers must tell it from a real one.
    if (texture->getStatus() != 1 ||
        texture->getOPENGLTextureID() == M2DResourceTexture::kNoTexture) {
        return -1;
    }
    return addTexture(std::move(texture), fullPath);
}

int M2DResourceManager::createResourceSpriteMotion(const std::string& name,
                                                   const std::vector<std::string>* imageNames,
                                                   const std::vector<M2DResourceTexture*>& textures,
                                                   std::int8_t split) {
    (void)imageNames;
    // Sprite data is shared by name alone; the textures and split of a later request are ignored
    // when an entry exists.
    const int existing = getResourceID(M2DResourceType_SpriteMotion, name);
    if (existing != -1) {
        getResource(M2DResourceType_SpriteMotion, existing)->addRefCountByOne();
        return existing;
    }
    const int id = m_nNextResourceID++;
    auto data = std::make_unique<M2DResourceSpriteMotionData>(id, name, textures, split);
    if (data->getStatus() != 1) {
        return -1;
    }
    data->addRefCountByOne();
    m_spriteMotions.push_back(Entry{std::move(data), {}});
    return id;
}

int M2DResourceManager::getResourceID(int type, const std::string& filename, int) const {
    const std::list<Entry>* list = listFor(type);
    if (!list) {
        return -1;
    }
    for (const Entry& entry : *list) {
        // Entries requested by directory are skipped, so a lookup by name never returns one of
        // them even when the filename matches.
        if (entry.directoryPath.empty() && entry.resource->getType() == type &&
            entry.resource->getFilename() == filename) {
            return entry.resource->getResourceID();
        }
    }
    return -1;
}

M2DResourceBase* M2DResourceManager::getResource(int type, int resourceID) const {
    const std::list<Entry>* list = listFor(type);
    if (!list) {
        return nullptr;
    }
    for (const Entry& entry : *list) {
        // Identifiers are unique until _reset, because each creation takes the next one.
        if (entry.resource->getResourceID() == resourceID) {
            return entry.resource.get();
        }
    }
    return nullptr;
}

int M2DResourceManager::deleteResource(int type, int resourceID) {
    std::list<Entry>* list = listFor(type);
    if (!list) {
        return 0;
    }
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->resource->getResourceID() == resourceID) {
            // Each call gives back one reference; the entry, and with it the resource, is erased
            // once the count falls below 1. The result is 1 whether or not references remain.
            it->resource->subtractRefCountByOne();
            if (it->resource->getRefCount() < 1) {
                list->erase(it);
            }
            return 1;
        }
    }
    return 0;
}
