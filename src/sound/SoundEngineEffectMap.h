#pragma once
// The engine's effects by id, in id order. Holds pointers only: whoever removes an entry
// deletes the effect.

#include <cstddef>
#include <cstdint>
#include <map>

class SoundEngineEffect;

class SoundEngineEffectMap {
  public:
    // The first effect under the id, or null.
    SoundEngineEffect* Get(std::uint32_t id) const;
    // Inserted after any entries of equal id.
    void Add(std::uint32_t id, SoundEngineEffect* effect);
    // Erases one entry with the id, if there is one.
    void Remove(std::uint32_t id);
    // The effect at position i in id order, or null past the end.
    SoundEngineEffect* GetEffectByIndex(std::size_t i) const;
    std::size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    // The id of the first entry (the table must not be empty).
    std::uint32_t firstId() const { return m_map.begin()->first; }

  private:
    std::multimap<std::uint32_t, SoundEngineEffect*> m_map;
};
