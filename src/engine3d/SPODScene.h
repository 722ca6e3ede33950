#pragma once
// The records of a parsed POD model. Plain data: M3DCPODScene owns every array and text in them
// and frees them in Destroy().

#include "engine3d/CPODData.h"

struct SPODCamera {
    int nIdxTarget = -1;  // target node index, negative for none (also when absent)
    float fFOV = 0.0f;    // radians
    float fFar = 0.0f;
    float fNear = 0.0f;
    float* pfAnimFOV = nullptr;  // one per frame, or none
    unsigned nAnimFOVSize = 0;   // bytes of pfAnimFOV
};

struct SPODLight {
    int nIdxTarget = -1;
    float pfColour[3] = {0, 0, 0};
    int eType = 0;
};

struct SPODTexture {
    char* pszName = nullptr;
};

struct SPODMaterial {
    char* pszName = nullptr;
    int nIdxTexDiffuse = -1;  // negative for none (also when absent)
    float fMatOpacity = 0.0f;
    float pfMatAmbient[3] = {0, 0, 0};
    float pfMatDiffuse[3] = {0, 0, 0};
    float pfMatSpecular[3] = {0, 0, 0};
    float fMatShininess = 0.0f;
    char* pszEffectFile = nullptr;
    char* pszEffectName = nullptr;
};

struct SPODMesh {
    unsigned nNumVertex = 0;
    unsigned nNumFaces = 0;
    unsigned nNumUVW = 0;
    CPODData sFaces;
    unsigned* pnStripLength = nullptr;
    unsigned nNumStrips = 0;
    CPODData sVertex;
    CPODData sNormals;
    CPODData sTangents;
    CPODData sBinormals;
    CPODData* psUVW = nullptr;  // nNumUVW sets
    CPODData sVtxColours;
    CPODData sBoneIdx;
    CPODData sBoneWeight;
    unsigned char* pInterleaved = nullptr;  // only from a source that cannot show its bytes
    int* pnBatchBoneList = nullptr;
    int* pnBatchBoneCnt = nullptr;
    int* pnBatchOffset = nullptr;
    int nBatchBoneMax = 0;
    int nNumBatches = 0;
    // Bytes held by the arrays above whose length the file gives.
    unsigned nInterleavedSize = 0;
    unsigned nStripLengthSize = 0;
    unsigned nBatchBoneListSize = 0;
    unsigned nBatchBoneCntSize = 0;
    unsigned nBatchOffsetSize = 0;
};

struct SPODNode {
    int nIdx = 0;  // object index: mesh, light or camera by the node's section; negative for none
    char* pszName = nullptr;
    int nIdxMaterial = -1;  // absent index blocks read as none
    int nIdxParent = -1;
    float pfPosition[3] = {0, 0, 0};
    float pfRotation[4] = {0, 0, 0, 0};  // quaternion x, y, z, w
    float pfScale[3] = {0, 0, 0};
    float* pfAnimPosition = nullptr;  // 3 per frame
    float* pfAnimRotation = nullptr;  // 4 per frame
    float* pfAnimScale = nullptr;     // 7 per frame, scale first
    unsigned nAnimPositionSize = 0;   // bytes of the tracks
    unsigned nAnimRotationSize = 0;
    unsigned nAnimScaleSize = 0;
};

struct SPODScene {
    float pfColourBackground[3] = {0, 0, 0};
    float pfColourAmbient[3] = {0, 0, 0};
    unsigned nNumCamera = 0;
    SPODCamera* pCamera = nullptr;
    unsigned nNumLight = 0;
    SPODLight* pLight = nullptr;
    unsigned nNumMesh = 0;
    SPODMesh* pMesh = nullptr;
    unsigned nNumNode = 0;
    unsigned nNumMeshNode = 0;
    SPODNode* pNode = nullptr;
    unsigned nNumTexture = 0;
    SPODTexture* pTexture = nullptr;
    unsigned nNumMaterial = 0;
    SPODMaterial* pMaterial = nullptr;
    unsigned nNumFrame = 0;
    unsigned nFlags = 0;  // bit 0: values are 16.16 fixed point
};

// POD stream data types the engine knows the size of.
enum EPODDataType {
    EPODDataNone = 0,
    // EPODDataFloat = 1 (CPODData.h)
    EPODDataInt = 2,
    EPODDataUnsignedShort = 3,
    EPODDataRGBA = 4,
    EPODDataARGB = 5,
    EPODDataD3DCOLOR = 6,
    EPODDataUBYTE4 = 7,
    EPODDataDEC3N = 8,
    EPODDataFixed16_16 = 9,
    EPODDataUnsignedByte = 10,
    EPODDataShort = 11,
    EPODDataShortNorm = 12,
    EPODDataByte = 13,
    EPODDataByteNorm = 14,
    EPODDataUnsignedByteNorm = 15,
    EPODDataUnsignedShortNorm = 16,
    EPODDataUnsignedInt = 17,
};
