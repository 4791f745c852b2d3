// MachineGun2: a component class that authored scenes may carry; it has no fields and does
// nothing of its own.
#pragma once

#include "platform/framework.h"

namespace rd {

class MachineGun2 : public Component {
public:
    static constexpr std::string_view kClassName = "MachineGun2";
    static void describe(ClassBuilder<MachineGun2>& c);
};

}  // namespace rd
