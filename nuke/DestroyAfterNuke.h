// DestroyAfterNuke: an effect object that goes 4 s of scaled time after its first frame.
#pragma once

#include "platform/framework.h"

namespace rd {

class DestroyAfterNuke : public Component {
public:
    static constexpr std::string_view kClassName = "DestroyAfterNuke";
    static void describe(ClassBuilder<DestroyAfterNuke>& c) { c.recyclable(); }

    void onStart() override;
};

}  // namespace rd
