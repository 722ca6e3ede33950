/*
 * Builds a resource's path either by bundle lookup or by plain concatenation, and keeps identifier
 * and type; release empties filename and path but leaves status and reference count as they are.
 */
#include "engine2d/M2DResourceBase.h"

#include "platform/Files.h"

M2DResourceBase::M2DResourceBase(int resourceID, std::string name, int type)
    : m_strPath(platform::bundlePath(name)),
      m_strFilename(std::move(name)),
      m_nResourceID(resourceID),
      m_nType(type) {}

M2DResourceBase::M2DResourceBase(int resourceID, const std::string& directory, std::string name,
                                 int type)
    : m_strPath(directory + name),
      m_strFilename(std::move(name)),
      m_nResourceID(resourceID),
      m_nType(type) {}

M2DResourceBase::~M2DResourceBase() = default;

void M2DResourceBase::release() {
    m_strFilename.clear();
    m_strPath.reset();
}
