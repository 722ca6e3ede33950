#pragma once
// A POD model file parsed into memory ("AB.POD.2.0", a tree of tagged blocks), with its node
// transforms and the 16.16 fixed-point conversion.
//
// Reading checks the file against itself and refuses it whole (ReadFromFile returns 0, the scene
// stays empty and GetError() tells why) when a block length differs from its table length, a
// record count differs from the records present, an index points outside its array, a parent
// chain loops, a stream holds fewer bytes than its vertices need or the data ends early. Streams
// of an interleaved mesh are copied out of the interleaved block into arrays of their own (straight
// from the file's bytes, so the mesh keeps no copy of the block; pInterleaved stays null); one
// with 0 components is absent. What exporters leave is read as the plain form: a one-value
// position, rotation, scale or field-of-view track becomes the static value (any frame count),
// a material index in a scene without materials becomes none, and so does a light's target
// index to a node the file does not hold. Other tracks must cover every frame.

#include <cstddef>
#include <string>
#include <vector>

#include "engine3d/CStreamResource.h"
#include "engine3d/MATRIXf.h"
#include "engine3d/SPODScene.h"

class M3DCPODScene : public SPODScene {
  public:
    M3DCPODScene() = default;
    ~M3DCPODScene();
    M3DCPODScene(const M3DCPODScene&) = delete;
    M3DCPODScene& operator=(const M3DCPODScene&) = delete;

    // 1 on success, 0 on failure. With exportOptions null the scene is read; with a buffer only
    // the export-options block is copied into it (at most size bytes).
    int ReadFromFile(const char* fileName, char* exportOptions = nullptr, unsigned long size = 0);
    // The same over bytes in memory.
    int ReadFromMemory(const void* data, std::size_t length, char* exportOptions = nullptr,
                       unsigned long size = 0);
    // Why the last read failed; empty after a success.
    const std::string& GetError() const { return m_strError; }

    // Builds the frame cache; 0 when it cannot.
    int InitImpl();
    // Frame 0 and every node's frame-0 world matrix.
    void FlushCache();

    // The node's transform pieces at the cached frame.
    void GetTranslationMatrix(MATRIXf& out, const SPODNode& node) const;
    void GetRotationMatrix(MATRIXf& out, const SPODNode& node) const;
    void GetScalingMatrix(MATRIXf& out, const SPODNode& node) const;
    // scaling, rotation, translation, then the parent's world matrix, up to the root.
    void GetWorldMatrixNoCache(MATRIXf& out, const SPODNode& node) const;

    // Frees every array and text and the cache; the scene is empty again.
    void Destroy();

    bool HasCache() const { return m_bCache; }
    const MATRIXf& GetFrameZeroWorldMatrix(unsigned node) const { return m_pWmZeroCache[node]; }

  private:
    int read(class CSourceStream& stream, char* exportOptions, unsigned long size);

    float m_fFrame = 0.0f;
    float m_fBlend = 0.0f;
    int m_nFrame = 0;
    bool m_bCache = false;
    std::vector<float> m_pfCache;
    std::vector<MATRIXf> m_pWmCache;
    std::vector<MATRIXf> m_pWmZeroCache;
    std::string m_strError;
};

// Reads one stream block (opened by tag). Without validData the 4-byte offset of the stream in
// the interleaved block goes to *offset and pData stays null. size receives the data's bytes.
bool ReadCPODData(CPODData& data, CStreamResource& src, unsigned tag, bool validData,
                  unsigned* offset = nullptr, unsigned* size = nullptr);

// Bytes of one value of a POD stream type; 0 for an unknown type.
unsigned PODDataTypeSize(int eType);

// Converts the scene's fixed-point values to floats when flags bit 0 is set, else the other way;
// flips the bit. Mesh streams are left alone.
void M3DModelPODToggleFixedPoint(SPODScene& scene);
// In place allowed (out == in); a null array is left alone.
void M3DFixedToFloat(float* out, const int* in, unsigned count);
void M3DFloatToFixed(int* out, const float* in, unsigned count);
