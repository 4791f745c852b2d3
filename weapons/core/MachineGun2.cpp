#include "weapons/core/MachineGun2.h"

namespace rd {

void MachineGun2::describe(ClassBuilder<MachineGun2>& /*c*/) {}

}  // namespace rd
