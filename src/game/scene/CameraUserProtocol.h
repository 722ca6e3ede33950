#pragma once
// What a scene camera needs of the scene that owns it.

class M3DNode;
class M3DSceneLayer;

class CameraUserProtocol {
  public:
    virtual ~CameraUserProtocol() = default;
    virtual M3DSceneLayer* getSceneLayer() { return nullptr; }
    virtual M3DNode* getRootNode() { return nullptr; }
};
