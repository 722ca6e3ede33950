/*
 * Holds effect pointers in a multimap by id, so duplicate ids can coexist and iteration runs in
 * ascending id order.
 */
#include "sound/SoundEngineEffectMap.h"

#include <iterator>

SoundEngineEffect* SoundEngineEffectMap::Get(std::uint32_t id) const {
    auto it = m_map.find(id);
    return it == m_map.end() ? nullptr : it->second;
}

void SoundEngineEffectMap::Add(std::uint32_t id, SoundEngineEffect* effect) {
    m_map.emplace(id, effect);
}

void SoundEngineEffectMap::Remove(std::uint32_t id) {
    auto it = m_map.find(id);
    if (it != m_map.end()) {
        m_map.erase(it);
    }
}

SoundEngineEffect* SoundEngineEffectMap::GetEffectByIndex(std::size_t i) const {
    if (i >= m_map.size()) {
        return nullptr;
    }
    // std::next steps through the map one entry at a time, so the cost grows with i.
    return std::next(m_map.begin(), static_cast<std::ptrdiff_t>(i))->second;
}
