#pragma once

#include <vector>

#include "engine3d/M3DNode.h"

class M3DTextureNode;

// Fixed-function material colours, opacity and the owned texture list (entry 0 is drawn).
class M3DMaterialNode : public M3DNode {
  public:
    M3DMaterialNode();
    // From the material resource `resourceId` (holds one reference on it).
    explicit M3DMaterialNode(int resourceId);
    // Null colour arrays keep the default colour.
    M3DMaterialNode(float opacity, float* ambient, float* diffuse, float* specular, float shininess,
                    unsigned int face);
    ~M3DMaterialNode() override;

    void Render(M3DCameraNode* camera) override;
    using M3DNode::Update;
    virtual void Update() {}

    float getOpacity() const { return m_fOpacity; }
    void setOpacity(float opacity);
    // An unlit material is drawn with lighting off: its mesh shows its texture as it stands.
    bool isUnlit() const { return m_bUnlit; }
    void setUnlit(bool unlit) { m_bUnlit = unlit; }
    const float* getAmbient() const { return m_fAmbient; }
    const float* getDiffuse() const { return m_fDiffuse; }
    const float* getSpecular() const { return m_fSpecular; }
    float getShininess() const { return m_fShininess; }
    unsigned int getFace() const { return m_nFace; }

    M3DTextureNode* getTextureNode(unsigned int i) const;
    // Replaces the whole list with this one entry (null allowed); the material owns it.
    void setTextureNode(M3DTextureNode* texture);
    void clearTexList();
    std::size_t getTextureCount() const { return m_textures.size(); }

  protected:
    void setDefaults();

    float m_fOpacity = 1.0f;
    bool m_bUnlit = false;
    float m_fAmbient[4];
    float m_fDiffuse[4];
    float m_fSpecular[4];
    float m_fShininess = 0.9f;
    unsigned int m_nFace;
    std::vector<M3DTextureNode*> m_textures;
};
