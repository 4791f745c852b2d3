// MoveToCamera: each time it is enabled its object drifts towards the camera (z to 250 over
// 26 s) and sinks to the ground (y to 0 over 20 s).
#pragma once

#include "platform/framework.h"

namespace rd {

class MoveToCamera : public Component {
public:
    static constexpr std::string_view kClassName = "MoveToCamera";
    static void describe(ClassBuilder<MoveToCamera>& c) { c.recyclable(); }

    void onEnable() override;
};

}  // namespace rd
