// Scenes: the build list, loading by name or build index (at once or in the background), and
// the active scene.
//
// A load is a request: it takes effect at the end of the frame in which it was made, after every
// update of that frame. The new scene replaces the current one; only objects kept across loads
// survive. A scene file that cannot be read is refused as a whole: the error is logged and the
// current scene stays. A scene loaded at once cancels every background load still in flight, so
// the later choice of the player stands (a background load that comes in the same frame too).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

/// A background load. progress() stays below 0.9 while loading and is 1 once the scene is in.
/// It takes a fixed number of frames (three: progress 0.3, 0.6, then 0.9 as the scene comes in
/// at the end of the third), so a headless trace does not depend on the machine.
class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    /// The engine refused the load (unknown name, a file missing or damaged), or a scene loaded
    /// at once took its place before it came in; it never completes.
    bool failed() const { return failed_; }
    const std::string& sceneName() const { return scene_; }

private:
    friend class Engine;
    std::string scene_;
    float progress_ = 0.0f;
    bool done_ = false;
    bool failed_ = false;
    int framesLeft_ = 0;
};

class Scenes {
public:
    virtual ~Scenes() = default;

    /// Number of scenes in the build list.
    virtual int sceneCount() const = 0;
    /// Name at a build index, empty when out of range.
    virtual std::string nameAt(int buildIndex) const = 0;
    /// Build index of a scene name, -1 when unknown.
    virtual int indexOf(std::string_view name) const = 0;

    virtual void load(std::string_view name) = 0;
    virtual void load(int buildIndex) = 0;
    virtual std::shared_ptr<AsyncLoad> loadAsync(std::string_view name) = 0;
    virtual std::shared_ptr<AsyncLoad> loadAsync(int buildIndex) = 0;

    virtual const std::string& activeName() const = 0;
    /// The authored text of the scene `name` (its file, not loaded): for what reads a scene's
    /// data without opening it, as a menu reads its weapons' facts. False with `error` when the
    /// scene is not in the build or cannot be read.
    virtual bool sceneText(std::string_view name, std::string& text, std::string& error) const = 0;
    virtual int activeIndex() const = 0;
};

}  // namespace rd
