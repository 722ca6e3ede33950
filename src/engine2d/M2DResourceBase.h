#pragma once
// A shared 2D resource (texture or sprite-animation data), kept by M2DResourceManager and
// counted by the clients that hold its identifier.

#include <optional>
#include <string>

enum M2DResourceType {
    M2DResourceType_Texture = 1,
    M2DResourceType_SpriteMotion = 3,
};

class M2DResourceBase {
  public:
    // path = the bundle file of exactly that name (none when the bundle has none).
    M2DResourceBase(int resourceID, std::string name, int type);
    // path = directory + name, joined as they are (no separator added).
    M2DResourceBase(int resourceID, const std::string& directory, std::string name, int type);
    virtual ~M2DResourceBase();
    M2DResourceBase(const M2DResourceBase&) = delete;
    M2DResourceBase& operator=(const M2DResourceBase&) = delete;

    // Gives up filename and path.
    virtual void release();
    virtual void reload() {}
    virtual void unload() {}

    int getResourceID() const { return m_nResourceID; }
    // 1 while the resource holds its data, else 0.
    int getStatus() const { return m_nStatus; }
    const std::string& getFilename() const { return m_strFilename; }
    const std::optional<std::string>& getPath() const { return m_strPath; }
    int getType() const { return m_nType; }
    int getRefCount() const { return m_nRefCount; }

    void addRefCountByOne() { ++m_nRefCount; }
    void subtractRefCountByOne() { --m_nRefCount; }

  protected:
    int m_nStatus = 0;
    std::optional<std::string> m_strPath;  // none when the file cannot be located
    std::string m_strFilename;
    int m_nResourceID;
    int m_nType;
    int m_nRefCount = 0;
};
