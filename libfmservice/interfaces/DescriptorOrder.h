// The order in which the library's static initialisers build the interface
// descriptors at load: the service's first, then the client's. The two live
// in different translation units, whose default order is the link order, so
// both are given a priority; both run before any initialiser of default
// priority, which may therefore use them.
#pragma once

namespace android {

constexpr int kServiceDescriptorInitPriority = 101;
constexpr int kClientDescriptorInitPriority = 102;

}  // namespace android
