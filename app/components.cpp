#include "app/components.h"

#include "ads/AdController2.h"
#include "app/demo.h"
#include "weapons/core/GenericShooter2.h"
#include "platform/framework.h"

namespace rd {

void registerGameComponents(ComponentRegistry& registry) {
    registry.add<DemoProbe>();
    registry.add<AdController2>();
    registry.add<GenericShooter2>();
}

}  // namespace rd
