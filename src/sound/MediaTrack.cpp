/*
 * Gives MediaTrack its constructor, which ignores the name, its destructor, and its path list,
 * read and appended under m_pathMutex.
 */
#include "sound/MediaTrack.h"

MediaTrack::MediaTrack(const std::string&) {}

MediaTrack::~MediaTrack() = default;

std::vector<std::string> MediaTrack::mediaPathArray() const {
    std::lock_guard lock(m_pathMutex);
    return m_mediaPathArray;
}

void MediaTrack::addPath(const std::string& name) {
    std::lock_guard lock(m_pathMutex);
    m_mediaPathArray.push_back(name);
}
