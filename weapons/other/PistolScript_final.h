// PistolScript_final: a pistol component with no fields and no behaviour. A scene object that
// carries it is unaffected by it; the multi-flash pistol's behaviour lives in PistolScript.
#pragma once

#include "platform/framework.h"

namespace rd {

class PistolScript_final : public Component {
public:
    static constexpr std::string_view kClassName = "PistolScript_final";
    static void describe(ClassBuilder<PistolScript_final>& c);
};

}  // namespace rd
