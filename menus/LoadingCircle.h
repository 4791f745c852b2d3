// LoadingCircle: turns the loading indicator it sits on about its z axis, on scaled time (it
// stands still at a time scale of 0).
#pragma once

#include "platform/framework.h"

namespace rd {

class LoadingCircle : public Component {
public:
    static constexpr std::string_view kClassName = "LoadingCircle";
    static void describe(ClassBuilder<LoadingCircle>& c);

    void onStart() override;
    void onUpdate() override;

private:
    Transform* rectComponent = nullptr;
    float rotateSpeed = 200.0f;  // degrees per second
};

}  // namespace rd
