#pragma once
// Entry object of the 3D engine: holds the managers, runs the frame's traversal of every scene
// layer and its rendering, and tears a scene down between screens (clean). Never destroyed.
// The managers are looked up on each call, so one destroyed through its own DestroyInstance is
// never used through the root afterwards.

class M3DEventManager;
class M3DRenderManager;
class M3DResourceManager;
class M3DSceneManager;
class M3DSceneNodeFactory;

class M3DRoot {
  public:
    static M3DRoot* Instance();

    int startTraversalAllLayers();
    // The time reaches the nodes with float precision.
    int startTraversalAllLayers(double time);
    int startRender();
    // Deletes every layer, node, resource and queued event and makes fresh managers.
    void clean();

    M3DRenderManager* getRenderManager() const;
    M3DResourceManager* getResourceManager() const;
    M3DSceneManager* getSceneManager() const;
    M3DSceneNodeFactory* getSceneNodeFactory() const { return m_pSceneNodeFactory; }
    M3DEventManager* getEventManager() const;

  private:
    M3DRoot();

    M3DSceneNodeFactory* m_pSceneNodeFactory;
};
